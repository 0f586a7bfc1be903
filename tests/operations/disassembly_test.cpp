// The disassembler against gputils: every instruction as gpasm assembles it comes back as its
// source line, and every one of the 16384 words reads as gpdasm reads it.

// GCC 12 with -fsanitize=address warns that std::regex's own std::function moves may read an
// uninitialized member (inside libstdc++, not this file); the warning is off for this test alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "disassembly.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "hex_loader.h"
#include "part_description.h"
#include "support/run_command.h"

namespace corvane {
namespace {

using corvlink::kPic16c715;

using corvane_tests::Command;
using corvane_tests::RunCommand;

bool HaveGputils() { return RunCommand("gpasm -v").status == 0; }

// Each line as the disassembler must give it back; gpasm assembles the lines themselves.
const char* const kEveryInstruction[] = {
    "addwf 0x20, f", "addwf 0x21, w", "andwf 0x22, f",  "clrf 0x23",     "clrw",
    "comf 0x24, w",  "decf 0x25, f",  "decfsz 0x26, f", "incf 0x27, w",  "incfsz 0x28, f",
    "iorwf 0x29, w", "movf 0x2a, f",  "movwf 0x2b",     "nop",           "rlf 0x2c, f",
    "rrf 0x2d, w",   "subwf 0x2e, f", "swapf 0x2f, w",  "xorwf 0x7f, f", "bcf 0x03, 5",
    "bsf 0x03, 0",   "btfsc 0x03, 2", "btfss 0x0b, 7",  "addlw 0x10",    "andlw 0xff",
    "call 0x0123",   "clrwdt",        "goto 0x07ff",    "iorlw 0x0f",    "movlw 0x00",
    "retfie",        "retlw 0x34",    "return",         "sleep",         "sublw 0x80",
    "xorlw 0x55",    "option",        "tris 0x06",
};

TEST(Disassembly, EveryInstructionAsGpasmAssemblesIt) {
  if (!HaveGputils()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  const corvane_tests::TempFolder folder("disasm");
  {
    std::ofstream source(folder / "all.asm");
    source << "        processor 16c715\n        org 0\n";
    for (const char* line : kEveryInstruction) source << "        " << line << "\n";
    source << "        end\n";
  }
  ASSERT_EQ(
      RunCommand("gpasm -q -w 2 -o '" + (folder / "all.hex") + "' '" + (folder / "all.asm") + "'")
          .status,
      0);
  auto loader = std::make_unique<HexLoader>();
  ReportText report;
  loader->LoadHexFile((folder / "all.hex").c_str(), report);
  ASSERT_EQ(loader->errorFlag(), 0);
  int address = 0;
  for (const char* line : kEveryInstruction) {
    EXPECT_EQ(Disassemble(loader->image().words[static_cast<std::size_t>(address)]), line)
        << "word " << address;
    ++address;
  }
}

// gpdasm's operands in this form: "0x20, 0x1" of a file register operation is "0x20, f", a bit
// number "0x5" is "5", TRIS names its register by the word's low seven bits.
std::string AsGpdasmWouldMean(const std::string& mnemonic, std::string operands) {
  static const std::regex file_op("^(0x[0-9a-f]{2}), 0x([01])$");
  static const std::regex bit_op("^(0x[0-9a-f]{2}), 0x([0-7])$");
  static const std::map<std::string, bool> byte_ops = {
      {"addwf", true}, {"andwf", true},  {"comf", true},  {"decf", true}, {"decfsz", true},
      {"incf", true},  {"incfsz", true}, {"iorwf", true}, {"movf", true}, {"rlf", true},
      {"rrf", true},   {"subwf", true},  {"swapf", true}, {"xorwf", true}};
  std::smatch match;
  if (byte_ops.count(mnemonic) != 0 && std::regex_match(operands, match, file_op)) {
    operands = match[1].str() + ", " + (match[2].str() == "1" ? "f" : "w");
  } else if (mnemonic.rfind("b", 0) == 0 && std::regex_match(operands, match, bit_op)) {
    operands = match[1].str() + ", " + match[2].str();
  } else if (mnemonic == "tris") {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", std::stoi(operands, nullptr, 16) & 0x7);
    operands = text;
  }
  return operands.empty() ? mnemonic : mnemonic + " " + operands;
}

TEST(Disassembly, EveryWordAsGpdasmReadsIt) {
  if (!HaveGputils()) GTEST_SKIP() << "gputils is not installed";
  const corvane_tests::TempFolder folder("gpdasm");
  const int chunk_words = kPic16c715.program_words;
  const int all_words = kPic16c715.word_mask + 1;
  int checked = 0;
  for (int first = 0; first < all_words; first += chunk_words) {
    // A file of `chunk_words` words whose word at address a is first + a.
    const std::string hex = folder / ("words-" + std::to_string(first) + ".hex");
    {
      std::ofstream out(hex);
      for (int a = 0; a < chunk_words; a += 8) {
        std::vector<int> bytes = {16, (2 * a) >> 8, (2 * a) & 0xFF, 0};
        for (int i = 0; i < 8; ++i) {
          bytes.push_back((first + a + i) & 0xFF);
          bytes.push_back((first + a + i) >> 8);
        }
        int sum = 0;
        char text[4];
        out << ':';
        for (int b : bytes) {
          std::snprintf(text, sizeof text, "%02X", b);
          out << text;
          sum += b;
        }
        std::snprintf(text, sizeof text, "%02X", (-sum) & 0xFF);
        out << text << "\n";
      }
      out << ":00000001FF\n";
    }
    const Command listed = RunCommand("gpdasm -p p16c715 '" + hex + "'");
    ASSERT_EQ(listed.status, 0);
    std::istringstream lines(listed.output);
    std::string line;
    static const std::regex form(R"(^([0-9a-f]{4}):\s+([0-9a-f]{4})\s+(\S+)\s*(.*?)\s*$)");
    while (std::getline(lines, line)) {
      std::smatch match;
      if (!std::regex_match(line, match, form)) continue;
      const int word = std::stoi(match[2].str(), nullptr, 16);
      const std::string mnemonic = match[3].str();
      const std::string ours = Disassemble(word);
      ++checked;
      // Where gpdasm lists a word as data that the part executes by the datasheet's don't-care
      // bits (CLRW is 00 0001 0xxx xxxx; gpdasm knows only gpasm's 0x0103), and gpdasm's HALT
      // (0x0061), which is no instruction of this core.
      if (word >= 0x0100 && word <= 0x017F && mnemonic == "dw") {
        EXPECT_EQ(ours, "clrw") << line;
        continue;
      }
      if (mnemonic == "halt") {
        EXPECT_EQ(ours, "dw 0x0061") << line;
        continue;
      }
      EXPECT_EQ(ours, AsGpdasmWouldMean(mnemonic, match[4].str())) << line;
    }
  }
  EXPECT_EQ(checked, all_words);
}

// Without gputils: a table of words from the datasheet's instruction encodings.
TEST(Disassembly, DatasheetEncodings) {
  const struct {
    std::int32_t word;
    const char* text;
  } cases[] = {
      {0x0000, "nop"},         {0x0060, "nop"},           {0x0008, "return"},
      {0x0009, "retfie"},      {0x0063, "sleep"},         {0x0064, "clrwdt"},
      {0x0001, "dw 0x0001"},   {0x00A0, "movwf 0x20"},    {0x0180, "clrf 0x00"},
      {0x0103, "clrw"},        {0x07A0, "addwf 0x20, f"}, {0x0721, "addwf 0x21, w"},
      {0x1283, "bcf 0x03, 5"}, {0x1F8B, "btfss 0x0b, 7"}, {0x2000, "call 0x0000"},
      {0x2FFF, "goto 0x07ff"}, {0x3000, "movlw 0x00"},    {0x33FF, "movlw 0xff"},
      {0x3434, "retlw 0x34"},  {0x3B00, "dw 0x3b00"},     {0x3C80, "sublw 0x80"},
      {0x3FFF, "addlw 0xff"},  {0xFFFF, "addlw 0xff"},    {0x0066, "tris 0x06"},
  };
  for (const auto& c : cases) EXPECT_EQ(Disassemble(c.word), c.text) << std::hex << c.word;
}

}  // namespace
}  // namespace corvane
