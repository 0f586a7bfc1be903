// The program's two faces: its own Japanese texts, and English. The texts of the catalogue
// (text_catalogue.h) are written in the Japanese face; a front end that shows another face gives
// the runs a translator, and every text they show goes through it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

enum class Language { kJapanese, kEnglish };

// Reads an environment variable; nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The face the environment asks for. CORVANE_LANG=ja or en decides; otherwise the locale for
// messages (LC_ALL, then LC_MESSAGES, then LANG, the first one set and not empty): Japanese for a
// Japanese locale ("ja", "ja_JP.UTF-8") and for the C or POSIX locale or none at all, English for
// any other language.
Language ChooseLanguage(const EnvironmentReader& env = {});

namespace texts {

// Gives a catalogue text as the face shows it: the English form, or the text itself when there
// is none. Empty: every text as it stands.
using Translator = std::function<std::string(std::string_view source)>;
void SetTranslator(Translator translator);

// A catalogue text (a message or a printf format) in the face in force.
std::string Tr(std::string_view source);

// The details behind a report (text_catalogue.h, kDetailFaces) are written in English, as the
// command-line tool prints them; the desktop program's Japanese face shows their Japanese form.
void SetDetailLanguage(Language language);
// A detail text or format in the detail language in force (English until set).
std::string_view Detail(std::string_view english);
// A detail format (an English one of the catalogue) filled in, in the detail language in force.
std::string FormatDetail(const char* english_format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace texts
}  // namespace corvane
