#include "face_install.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>
#include <map>
#include <string>

namespace corvane {
namespace {

// Where the build puts the English translations: a resource of this library.
constexpr char kEnglish[] = ":/i18n/corvane_en.qm";
// The context of the catalogue's texts (text_catalogue.h).
constexpr char kTextsContext[] = "corvane::texts";

QTranslator& English() {
  static QTranslator translator;
  return translator;
}

std::string TranslateText(std::string_view source) {
  // Each text is translated once; the runs ask for the same few again and again.
  static std::map<std::string, std::string, std::less<>> done;
  if (const auto found = done.find(source); found != done.end()) return found->second;
  const std::string key(source);
  const QString english = English().translate(kTextsContext, key.c_str());
  return done.emplace(key, english.isEmpty() ? key : english.toStdString()).first->second;
}

}  // namespace

Language InstallFace() {
  const Language language = ChooseLanguage();
  InstallFace(language);
  return language;
}

void InstallFace(Language language) {
  QTranslator& english = English();
  if (QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(&english);
  if (language == Language::kJapanese) {
    texts::SetTranslator({});
    texts::SetDetailLanguage(Language::kJapanese);
    return;
  }
  if (english.isEmpty() && !english.load(QString::fromLatin1(kEnglish))) {
    // Without its translations the program keeps the face its texts are written in.
    texts::SetTranslator({});
    texts::SetDetailLanguage(Language::kJapanese);
    return;
  }
  texts::SetDetailLanguage(Language::kEnglish);
  if (QCoreApplication::instance() != nullptr) QCoreApplication::installTranslator(&english);
  texts::SetTranslator(TranslateText);
}

}  // namespace corvane
