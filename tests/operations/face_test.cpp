// Which face the environment chooses: CORVANE_LANG first, then the locale for messages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "face.h"

namespace corvane {
namespace {

struct FaceCase {
  const char* name;
  std::map<std::string, std::string> env;
  Language language;

  friend void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }
};

class ChooseLanguageTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(ChooseLanguageTest, GivesTheFaceTheEnvironmentAsksFor) {
  const FaceCase& c = GetParam();
  const auto env = [&c](const char* name) -> const char* {
    const auto found = c.env.find(name);
    return found != c.env.end() ? found->second.c_str() : nullptr;
  };
  EXPECT_EQ(ChooseLanguage(env), c.language);
}

using L = Language;
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguageTest,
    ::testing::Values(
        FaceCase{"NoLocale", {}, L::kJapanese}, FaceCase{"EmptyLang", {{"LANG", ""}}, L::kJapanese},
        FaceCase{"C", {{"LANG", "C"}}, L::kJapanese},
        FaceCase{"CUtf8", {{"LANG", "C.UTF-8"}}, L::kJapanese},
        FaceCase{"Posix", {{"LANG", "POSIX"}}, L::kJapanese},
        FaceCase{"Japanese", {{"LANG", "ja_JP.UTF-8"}}, L::kJapanese},
        FaceCase{"JapaneseEuc", {{"LANG", "ja_JP.eucJP"}}, L::kJapanese},
        FaceCase{"JapaneseBare", {{"LANG", "ja"}}, L::kJapanese},
        FaceCase{"English", {{"LANG", "en_US.UTF-8"}}, L::kEnglish},
        FaceCase{"German", {{"LANG", "de_DE.UTF-8"}}, L::kEnglish},
        FaceCase{"SerbianLatin", {{"LANG", "sr@latin"}}, L::kEnglish},
        // A name that only begins like Japanese is another language.
        FaceCase{"Javanese", {{"LANG", "jv_ID.UTF-8"}}, L::kEnglish},
        // LC_ALL over LC_MESSAGES over LANG, the first that is set and not empty.
        FaceCase{
            "LcAllOverLang", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, L::kEnglish},
        FaceCase{"LcAllCOverLang", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, L::kJapanese},
        FaceCase{"LcMessagesOverLang",
                 {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
                 L::kJapanese},
        FaceCase{"EmptyLcAllIsUnset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, L::kEnglish},
        // CORVANE_LANG decides over any locale; other values of it are ignored.
        FaceCase{"ForcedEnglish", {{"CORVANE_LANG", "en"}, {"LC_ALL", "ja_JP.UTF-8"}}, L::kEnglish},
        FaceCase{"ForcedJapanese", {{"CORVANE_LANG", "ja"}, {"LANG", "en_US.UTF-8"}}, L::kJapanese},
        FaceCase{
            "ForcedOtherIgnored", {{"CORVANE_LANG", "fr"}, {"LANG", "en_US.UTF-8"}}, L::kEnglish}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslatorTest, TextsGoThroughTheTranslatorInForceAndStandAsTheyAreWithout) {
  EXPECT_EQ(texts::Tr("[ハード トラブル]"), "[ハード トラブル]");
  texts::SetTranslator([](std::string_view source) {
    // Built by appending: GCC 12 at -O3 takes "<" + std::string for an overlapping copy.
    std::string text = "<";
    text.append(source).append(">");
    return text;
  });
  EXPECT_EQ(texts::Tr("x"), "<x>");
  texts::SetTranslator({});
  EXPECT_EQ(texts::Tr("x"), "x");
}

}  // namespace
}  // namespace corvane
