// corvane-cli's option names against their one account, option_names.h: every option the command
// line declares (for every part it can be told) is named there, every name there is an option,
// and the string literals of app/ spell no option name but there, nor one the command line does
// not know.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "part_choice.h"
#include "part_list.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

struct Literal {
  int line = 0;
  std::string text;  // as it stands between the quotes, escapes unread
};

// The string literals of C++ source, comments and character literals skipped, raw strings read.
std::vector<Literal> StringLiterals(std::string_view source) {
  std::vector<Literal> literals;
  int line = 1;
  std::size_t i = 0;
  const auto advance_to = [&](std::size_t end) {
    for (; i < end && i < source.size(); ++i) {
      if (source[i] == '\n') ++line;
    }
  };
  while (i < source.size()) {
    const char c = source[i];
    const std::string_view rest = source.substr(i);
    if (rest.starts_with("//")) {
      advance_to(source.find('\n', i));
    } else if (rest.starts_with("/*")) {
      const std::size_t end = source.find("*/", i + 2);
      advance_to(end == std::string_view::npos ? source.size() : end + 2);
    } else if (rest.starts_with("R\"") &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) ||
                            source[i - 1] == '_'))) {
      const std::size_t open = source.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string close = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = source.find(close, open + 1);
      if (end == std::string_view::npos) break;
      literals.push_back({line, std::string(source.substr(open + 1, end - open - 1))});
      advance_to(end + close.size());
    } else if (c == '"' || c == '\'') {
      // A ' after a digit or a letter is a digit separator (0x3F'FF), not a character literal.
      if (c == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < source.size() && source[end] != c && source[end] != '\n') {
        end += source[end] == '\\' ? 2 : 1;
      }
      if (c == '"') literals.push_back({line, std::string(source.substr(i + 1, end - i - 1))});
      advance_to(end + 1);
    } else {
      advance_to(i + 1);
    }
  }
  return literals;
}

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The long option names a text spells: "--" and a lower-case word, hyphens inside it.
std::vector<std::string> LongNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text.substr(i, 2) != "--" || !(text[i + 2] >= 'a' && text[i + 2] <= 'z')) continue;
    if (i > 0 && (NameChar(text[i - 1]) || std::isalpha(static_cast<unsigned char>(text[i - 1]))))
      continue;
    std::size_t end = i + 2;
    while (end < text.size() && NameChar(text[end])) ++end;
    while (text[end - 1] == '-') --end;
    names.emplace_back(text.substr(i, end - i));
    i = end - 1;
  }
  return names;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const fs::path kApp = fs::path(CORVANE_SOURCE_DIR) / "app";
const fs::path kHeader = kApp / "operations" / "option_names.h";

// Every C++ source of app/, in a stable order.
std::vector<fs::path> AppSources() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kApp)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct HeaderNames {
  std::set<std::string> longs;   // "--port"
  std::set<std::string> shorts;  // "-q"
};

HeaderNames NamesOfTheHeader() {
  HeaderNames names;
  for (const Literal& literal : StringLiterals(ReadText(kHeader))) {
    const std::string& t = literal.text;
    if (t.size() == 2 && t[0] == '-' && std::isalpha(static_cast<unsigned char>(t[1]))) {
      names.shorts.insert(t);
    }
    for (const std::string& name : LongNames(t)) names.longs.insert(name);
  }
  return names;
}

struct ParserNames {
  std::set<std::string> longs;
  std::set<std::string> shorts;
  // The configuration word's flags, "--" and a name of the part's options table.
  std::set<std::string> from_options_table;
};

void Collect(CLI::App& app, ParserNames& names) {
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr()) continue;  // CLI11's own -h, --help
    for (const std::string& name : option->get_lnames()) names.longs.insert("--" + name);
    for (const std::string& name : option->get_snames()) names.shorts.insert("-" + name);
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) Collect(*sub, names);
}

// The command line as it is declared for each part of the list.
ParserNames NamesOfTheParser() {
  ParserNames names;
  for (const corvlink::PartDescription* part : corvlink::kParts) {
    UsePart(*part);
    CLI::App app;
    Options o;
    DeclareCommandLine(app, o);
    Collect(app, names);
    for (int i = 0; i < part->option_count; ++i) {
      names.from_options_table.insert(std::string("--") + part->options[i].name);
    }
  }
  UsePart(corvlink::kPic16c715);
  return names;
}

TEST(OptionNamesTest, TheScanReadsNamesOnlyInStringLiterals) {
  struct Case {
    std::string_view source;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"f(\"give --force to overwrite it\");", {"--force"}},
      {"// \"--port\" in a comment\nf(\"--sim\");", {"--sim"}},
      {"/* \"--port\"\n */ f(\"x\", \"--timing 0\");", {"--timing"}},
      {"f(\"a \\\"quoted\\\" --serial-into, --serial\");", {"--serial-into", "--serial"}},
      {"char q = '\"'; f(\"--journal\"); char r = '\"';", {"--journal"}},
      {"int n = 0x3F'FF; f(\"--count\");", {"--count"}},
      {"f(R\"x(--raw \"quoted\")x\");", {"--raw"}},
      {"f(\"--\"); f(std::string(\"--\") + name); f(\"a--b\"); f(\"-q\");", {}},
      {"f(\"(--config-bits).\"); f(\"--option-\");", {"--config-bits", "--option"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const Literal& literal : StringLiterals(c.source)) {
      for (const std::string& name : LongNames(literal.text)) found.push_back(name);
    }
    EXPECT_EQ(found, c.names) << c.source;
  }
  const std::vector<Literal> literals = StringLiterals("a\n\"one\"\n/*\n\n*/ \"two\"");
  ASSERT_EQ(literals.size(), 2U);
  EXPECT_EQ(literals[0].line, 2);
  EXPECT_EQ(literals[1].line, 5);
}

TEST(OptionNamesTest, EveryOptionOfTheCommandLineIsNamedInTheHeader) {
  const HeaderNames header = NamesOfTheHeader();
  const ParserNames parser = NamesOfTheParser();
  ASSERT_FALSE(parser.longs.empty());
  for (const std::string& name : parser.longs) {
    EXPECT_TRUE(header.longs.contains(name) || parser.from_options_table.contains(name))
        << name << " is an option of the command line that option_names.h does not name";
  }
  for (const std::string& name : parser.shorts) {
    EXPECT_TRUE(header.shorts.contains(name))
        << name << " is an option of the command line that option_names.h does not name";
  }
}

TEST(OptionNamesTest, EveryNameOfTheHeaderIsAnOptionOfTheCommandLine) {
  const HeaderNames header = NamesOfTheHeader();
  const ParserNames parser = NamesOfTheParser();
  ASSERT_FALSE(header.longs.empty());
  for (const std::string& name : header.longs) {
    EXPECT_TRUE(parser.longs.contains(name)) << name << " of option_names.h is no option";
    EXPECT_FALSE(parser.from_options_table.contains(name))
        << name << " of option_names.h is a flag of a part's options table too";
  }
  for (const std::string& name : header.shorts) {
    EXPECT_TRUE(parser.shorts.contains(name)) << name << " of option_names.h is no option";
  }
}

// A message or a help text that spells a name of its own drifts when the option is renamed.
TEST(OptionNamesTest, NoStringLiteralButTheHeaderSpellsAnOptionName) {
  const std::vector<fs::path> files = AppSources();
  ASSERT_GT(files.size(), 50U);
  for (const fs::path& file : files) {
    if (file == kHeader) continue;
    for (const Literal& literal : StringLiterals(ReadText(file))) {
      for (const std::string& name : LongNames(literal.text)) {
        ADD_FAILURE() << file.lexically_relative(CORVANE_SOURCE_DIR).string() << ":" << literal.line
                      << ": \"" << literal.text << "\" spells " << name
                      << "; take it from option_names.h";
      }
    }
  }
}

// What the texts name, the header's and the translations' too, is an option the command line
// knows: a misspelt name sends the user to an option that does not exist.
TEST(OptionNamesTest, EveryNameInTheTextsIsAnOptionOfTheCommandLine) {
  const ParserNames parser = NamesOfTheParser();
  const auto check = [&](const fs::path& file, int line, std::string_view text) {
    for (const std::string& name : LongNames(text)) {
      EXPECT_TRUE(parser.longs.contains(name))
          << file.lexically_relative(CORVANE_SOURCE_DIR).string() << ":" << line << ": " << name
          << " is no option of the command line";
    }
  };
  for (const fs::path& file : AppSources()) {
    for (const Literal& literal : StringLiterals(ReadText(file))) {
      check(file, literal.line, literal.text);
    }
  }
  int translations = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kApp / "translations")) {
    if (entry.path().extension() != ".ts") continue;
    ++translations;
    const std::string text = ReadText(entry.path());
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') ++line;
      for (const std::string_view tag : {"<source>", "<translation>"}) {
        if (text.compare(i, tag.size(), tag) != 0) continue;
        const std::size_t end = text.find('<', i + tag.size());
        check(entry.path(), line, std::string_view(text).substr(i, end - i));
      }
    }
  }
  EXPECT_GT(translations, 0);
}

}  // namespace
}  // namespace corvane::cli
