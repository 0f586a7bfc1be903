#include "face.h"

#include <cstdlib>
#include <string>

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

}  // namespace texts
}  // namespace corvane
