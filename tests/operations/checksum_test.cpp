// The device checksum: the programming document's rule worked by hand on its own kind of
// examples, and against an independent computation (Python's intelhex) over gpasm's output.
#include "checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "hex_loader.h"
#include "part_description.h"
#include "support/run_command.h"

namespace corvane {
namespace {

using corvlink::kPic16c715;

std::vector<std::int32_t> Blank() {
  return std::vector<std::int32_t>(static_cast<std::size_t>(kPic16c715.program_words),
                                   kPic16c715.word_mask);
}

std::array<std::int32_t, kPic16c715.id_count> BlankIds() {
  std::array<std::int32_t, kPic16c715.id_count> ids{};
  ids.fill(kPic16c715.word_mask);
  return ids;
}

// The programming document's example of SUM_ID: ID words 0x12, 0x37, 0x4, 0x26.
constexpr std::array<std::int32_t, kPic16c715.id_count> kDocumentIds = {0x12, 0x37, 0x4, 0x26};

TEST(Checksum, SumIdAsTheDocumentWorksIt) {
  // All protected: nothing of the program, the configuration word 0x00CF and SUM_ID 0x2746.
  const DeviceChecksum all = ComputeChecksum(Blank(), 0x00CF, kDocumentIds);
  EXPECT_TRUE(all.code_protected);
  EXPECT_EQ(all.summed_words, 0);
  EXPECT_EQ(all.value, 0x00CF + 0x2746);
}

// ID words in the recommended form 11 1111 1000 bbbb give the checksum their low nibbles alone:
// the same as ID words holding only the nibbles, under every protection; unprotected, the ID
// words are not in the sum at all.
TEST(Checksum, IdWordsInTheRecommendedFormCountTheirNibblesOnly) {
  const std::array<std::int32_t, kPic16c715.id_count> form = {0x3F81, 0x3F82, 0x3F8A, 0x3F8E};
  const std::array<std::int32_t, kPic16c715.id_count> bare = {0x1, 0x2, 0xA, 0xE};
  for (std::int32_t config : {0x00CF, 0x15DF, 0x2AEF, 0x3FFF, 0x3F32}) {
    const DeviceChecksum with_form = ComputeChecksum(Blank(), config, form);
    EXPECT_EQ(with_form.value, ComputeChecksum(Blank(), config, bare).value) << config;
    if (with_form.code_protected) {
      EXPECT_EQ(with_form.value,
                ((ComputeChecksum(Blank(), config, BlankIds()).value - 0xFFFF + 0x12AE) & 0xFFFF))
          << config;
    }
  }
  EXPECT_EQ(ComputeChecksum(Blank(), 0x00CF, form).value, (0x00CF + 0x12AE) & 0xFFFF);
}

// The document's two columns: a blank part, and one with 0x25E6 at address 0 and at the highest
// address the setting leaves readable; each under every code-protect setting of gpasm's header.
TEST(Checksum, WorkedValuesUnderEachProtection) {
  struct Case {
    const char* name;
    std::int32_t config;
    int readable;  // words a programmer reads
    std::uint16_t blank;
    std::uint16_t with_25e6;
  };
  const Case cases[] = {
      // 2048 x 3FFF + 3FFF = 0x20037FF; with 0x25E6 twice in place of 3FFF: 0x...03CD.
      {"_CP_OFF", 0x3FFF, kPic16c715.program_words, 0x37FF, 0x03CD},
      // 1024 x 3FFF + 2AEF + FFFF (erased ID nibbles).
      {"_CP_50", 0x2AEF, kPic16c715.program_words / 2, 0x26EE, 0xF2BC},
      // 512 x 3FFF + 15DF + FFFF.
      {"_CP_75", 0x15DF, kPic16c715.program_words / 4, 0x13DE, 0x0000},
      // 00CF + FFFF.
      {"_CP_ALL", 0x00CF, 0, 0x00CE, 0x00CE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceChecksum blank = ComputeChecksum(Blank(), c.config, BlankIds());
    EXPECT_EQ(blank.value, c.blank);
    EXPECT_EQ(blank.summed_words, c.readable);
    EXPECT_EQ(blank.code_protected, c.readable != kPic16c715.program_words);
    if (c.readable == 0 || c.readable == kPic16c715.program_words / 4) continue;
    std::vector<std::int32_t> words = Blank();
    words.front() = 0x25E6;
    words[static_cast<std::size_t>(c.readable - 1)] = 0x25E6;
    EXPECT_EQ(ComputeChecksum(words, c.config, BlankIds()).value, c.with_25e6);
  }
}

TEST(Checksum, ProtectedWordsLeaveTheSumAndIdsTakeTheirPlace) {
  std::vector<std::int32_t> words = Blank();
  // A word in the protected upper half changes nothing under _CP_50; an ID word's low nibble
  // does, its high bits do not.
  const auto base = ComputeChecksum(words, 0x2AEF, kDocumentIds).value;
  words[static_cast<std::size_t>(kPic16c715.program_words / 2)] = 0x0000;
  EXPECT_EQ(ComputeChecksum(words, 0x2AEF, kDocumentIds).value, base);
  auto ids = kDocumentIds;
  ids[0] = 0x3FF2;  // low nibble 2 as before
  EXPECT_EQ(ComputeChecksum(words, 0x2AEF, ids).value, base);
  ids[0] = 0x13;
  EXPECT_EQ(ComputeChecksum(words, 0x2AEF, ids).value, static_cast<std::uint16_t>(base + 0x1000));
  // Unprotected, the ID words are not in the sum.
  EXPECT_EQ(ComputeChecksum(Blank(), 0x3FFF, ids).value,
            ComputeChecksum(Blank(), 0x3FFF, BlankIds()).value);
}

// The code-protect bits are replicated; a copy programmed to 0 protects as the whole pair would.
TEST(Checksum, DisagreeingCopiesProtectAsTheirAnd) {
  const struct {
    std::int32_t config;
    int readable;
  } cases[] = {
      {0x3FEF, kPic16c715.program_words / 2},  // only bits 5:4 at 10
      {0x3FDF, kPic16c715.program_words / 4},  // only bits 5:4 at 01
      {0x3EFF, kPic16c715.program_words / 2},  // only bits 9:8 at 10
      {0x2ADF, 0},                             // 10 and 01: 00
      {0x3FCF, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeChecksum(Blank(), c.config, BlankIds()).summed_words, c.readable)
        << std::hex << c.config;
  }
}

TEST(Checksum, FourUpperCaseDigits) {
  DeviceChecksum checksum;
  checksum.value = 0x3cd;
  EXPECT_EQ(ChecksumDigits(checksum), "03CD");
}

using corvane_tests::Command;
using corvane_tests::RunCommand;

// An independent reading of the rule, over what intelhex reads of gpasm's file.
const std::string kIndependent =
    "/usr/bin/python3 '" CORVANE_SOURCE_DIR "/tests/support/independent_checksum.py' ";

TEST(Checksum, AgreesWithAnIndependentComputationOverGpasmOutput) {
  if (RunCommand("gpasm -v").status != 0) GTEST_SKIP() << "gpasm (gputils) is not installed";
  if (RunCommand("/usr/bin/python3 -c 'import intelhex'").status != 0) {
    GTEST_SKIP() << "python3-intelhex is not installed";
  }
  const corvane_tests::TempFolder folder("checksum");
  const struct {
    const char* name;
    const char* config;
    const char* ids;  // __IDLOCS, or empty
  } programs[] = {
      {"off", "_CP_OFF & _XT_OSC & _PWRTE_ON & _BODEN_ON & _WDT_OFF", ""},
      {"off_ids", "_CP_OFF & _HS_OSC & _WDT_ON", "0x1234"},
      {"half", "_CP_50 & _XT_OSC & _PWRTE_ON", "0x5A3C"},
      {"quarter", "_CP_75 & _RC_OSC", "0x0F0F"},
      {"all", "_CP_ALL & _LP_OSC & _WDT_OFF", "0xBEEF"},
      {"all_blank_ids", "_CP_ALL & _HS_OSC", ""},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    const std::string asm_path = folder / (std::string(program.name) + ".asm");
    const std::string hex_path = folder / (std::string(program.name) + ".hex");
    {
      std::ofstream out(asm_path);
      out << "        processor 16c715\n        #include <p16c715.inc>\n";
      out << "        __CONFIG " << program.config << "\n";
      if (*program.ids != '\0') out << "        __IDLOCS " << program.ids << "\n";
      // Words in each quarter, so that each protection leaves out some of them.
      out << "        org 0\nstart   movlw 0x25\n        movwf PORTB\n        goto start\n";
      out << "        org 0x1ff\n        retlw 0x12\n        retlw 0x34\n";
      out << "        org 0x3fe\n        call start\n        sleep\n        addlw 0x7f\n";
      out << "        org 0x7fd\n        dw 0x2a55, 0x0000, 0x3ffe\n        end\n";
    }
    ASSERT_EQ(RunCommand("gpasm -q -w 2 -o '" + hex_path + "' '" + asm_path + "'").status, 0);
    const Command independent = RunCommand(kIndependent + "'" + hex_path + "'");
    ASSERT_EQ(independent.status, 0);
    auto loader = std::make_unique<HexLoader>();
    ReportText report;
    loader->LoadHexFile(hex_path.c_str(), report);
    ASSERT_EQ(loader->errorFlag(), 0);
    ASSERT_TRUE(loader->image().configWord.has_value());
    EXPECT_EQ(ChecksumDigits(ImageChecksum(loader->image(), *loader->image().configWord)) + "\n",
              independent.output);
  }
}

}  // namespace
}  // namespace corvane
