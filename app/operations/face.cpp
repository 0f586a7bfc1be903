#include "face.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_catalogue.h"

namespace corvane {
namespace {

texts::Translator& CurrentTranslator() {
  static texts::Translator translator;
  return translator;
}

// "ja_JP.UTF-8" -> "ja"; "C.UTF-8" -> "C"; "sr@latin" -> "sr".
std::string_view LanguagePart(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

}  // namespace

Language ChooseLanguage(const EnvironmentReader& env) {
  const auto read = [&env](const char* name) -> std::string_view {
    const char* value = env ? env(name) : std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
  };
  const std::string_view forced = read("CORVANE_LANG");
  if (forced == "ja") return Language::kJapanese;
  if (forced == "en") return Language::kEnglish;
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = read(name);
    if (!locale.empty()) break;
  }
  const std::string_view language = LanguagePart(locale);
  if (language.empty() || language == "C" || language == "POSIX" || language == "ja") {
    return Language::kJapanese;
  }
  return Language::kEnglish;
}

namespace texts {

void SetTranslator(Translator translator) { CurrentTranslator() = std::move(translator); }

std::string Tr(std::string_view source) {
  const Translator& translator = CurrentTranslator();
  return translator ? translator(source) : std::string(source);
}

namespace {
Language& DetailLanguage() {
  static Language language = Language::kEnglish;
  return language;
}
}  // namespace

void SetDetailLanguage(Language language) { DetailLanguage() = language; }

std::string_view Detail(std::string_view english) {
  if (DetailLanguage() != Language::kJapanese) return english;
  for (const DetailFace& face : kDetailFaces) {
    if (face.english == english) return face.japanese;
  }
  return english;
}

std::string FormatDetail(const char* english_format, ...) {
  // Every format of the table is a literal: its view ends at its terminating zero.
  const char* format = Detail(english_format).data();
  std::va_list args;
  va_start(args, english_format);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace texts
}  // namespace corvane
