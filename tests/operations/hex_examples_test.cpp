// The HEX loader on the example programs that gpasm made, against an independent reader of
// Intel HEX: Python's intelhex module, or srec_cat where that is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "hex_loader.h"
#include "report_line_text.h"
#include "support/run_command.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(CORVANE_SOURCE_DIR) / "examples";
constexpr int kConfigByteAddress = 0x400E;  // where gpasm puts the __CONFIG word

using corvane_tests::Command;
using corvane_tests::RunCommand;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Both readers print "@ADDRESS BYTE BYTE ..." lines (Verilog VMem, one byte a cell); a new "@"
// starts wherever the file leaves a hole.
std::map<int, int> ParseVmem(const std::string& text) {
  std::map<int, int> bytes;
  std::istringstream in(text);
  std::string token;
  int address = 0;
  while (in >> token) {
    if (token == "/*") {
      std::getline(in, token);  // srec_cat's comment line
    } else if (token[0] == '@') {
      address = std::stoi(token.substr(1), nullptr, 16);
    } else {
      bytes[address++] = std::stoi(token, nullptr, 16);
    }
  }
  return bytes;
}

struct Reference {
  std::string tool;
  std::map<int, int> bytes;  // byte address -> byte, only those the file gives
};

// Debian's /usr/bin/python3, not the one on PATH: that one may lack intelhex.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kIntelHexDump =
    "import sys, intelhex\n"
    "h = intelhex.IntelHex(sys.argv[1])\n"
    "print('\\n'.join('@%08X %02X' % (a, h[a]) for a in h.addresses()))\n";

std::optional<Reference> ReadWithReference(const fs::path& file, std::string& why_none) {
  if (fs::exists(kPython) &&
      RunCommand(std::string(kPython) + " -c 'import intelhex'").status == 0) {
    const Command dump =
        RunCommand(std::string(kPython) + " -c \"" + kIntelHexDump + "\" " + Quoted(file));
    if (dump.status == 0) return Reference{"intelhex", ParseVmem(dump.output)};
  }
  const Command srec = RunCommand("srec_cat " + Quoted(file) + " -Intel -o - -VMem 8");
  if (srec.status == 0) return Reference{"srec_cat", ParseVmem(srec.output)};
  why_none = "neither /usr/bin/python3 with intelhex (python3-intelhex) nor srec_cat (srecord)";
  return std::nullopt;
}

std::vector<fs::path> ExampleFiles(const std::string& extension) {
  std::vector<fs::path> files;
  if (fs::is_directory(kExamples)) {
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string FileName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HexExamples, ThereAreProgramsInBothForms) {
  const auto hex = ExampleFiles(".hex");
  const auto asm_files = ExampleFiles(".asm");
  ASSERT_FALSE(asm_files.empty()) << kExamples;
  for (const fs::path& source : asm_files) {
    const std::string stem = source.stem().string();
    EXPECT_TRUE(fs::exists(kExamples / (stem + ".hex"))) << stem << ".hex (INHX8M)";
    EXPECT_TRUE(fs::exists(kExamples / (stem + "_inhx32.hex"))) << stem << "_inhx32.hex";
  }
  EXPECT_EQ(hex.size(), 2 * asm_files.size());
}

class HexExample : public testing::TestWithParam<fs::path> {};

TEST_P(HexExample, LoadsWordForWordAsReferenceReads) {
  std::string why_none;
  const auto reference = ReadWithReference(GetParam(), why_none);
  if (!reference) GTEST_SKIP() << why_none;
  ASSERT_FALSE(reference->bytes.empty()) << reference->tool << " read nothing";
  // The file holds the configuration word above the image, which the load notes beside it.
  ASSERT_TRUE(reference->bytes.contains(kConfigByteAddress)) << reference->tool;

  auto loader = std::make_unique<HexLoader>();
  ReportText report("[ example ]");
  loader->LoadHexFile(GetParam().c_str(), report);
  ASSERT_EQ(loader->errorFlag(), 0) << report.view();
  EXPECT_EQ(report.view(), "[ example ]");

  int highest = 0;
  for (const auto& [address, byte] : reference->bytes) {
    if (address < 2 * kImageWords) highest = std::max(highest, address / 2);
  }
  EXPECT_EQ(loader->image().highestAddress, highest);
  EXPECT_LT(highest, 2048);

  int given = 0;
  for (int a = 0; a < kImageWords; ++a) {
    const auto lo = reference->bytes.find(2 * a);
    const auto hi = reference->bytes.find(2 * a + 1);
    int expected = 0xFFFF;
    if (lo != reference->bytes.end() || hi != reference->bytes.end()) {
      ++given;
      expected = (lo != reference->bytes.end() ? lo->second : 0xFF) |
                 (hi != reference->bytes.end() ? hi->second : 0xFF) << 8;
    }
    ASSERT_EQ(loader->image().words[a], expected)
        << "word address " << a << " (" << reference->tool << ")";
  }
  EXPECT_GT(given, 20);
  EXPECT_EQ(loader->image().configWord, reference->bytes.at(kConfigByteAddress) |
                                            reference->bytes.at(kConfigByteAddress + 1) << 8);
}

INSTANTIATE_TEST_SUITE_P(Examples, HexExample, testing::ValuesIn(ExampleFiles(".hex")), FileName);

class AsmExample : public testing::TestWithParam<fs::path> {};

// The INHX32 file's extended address record of 0 changes nothing, so both forms give the same
// image.
TEST_P(AsmExample, BothFormsLoadTheSameImage) {
  const std::string stem = GetParam().stem().string();
  auto inhx8m = std::make_unique<HexLoader>();
  auto inhx32 = std::make_unique<HexLoader>();
  ReportText report;
  inhx8m->LoadHexFile((kExamples / (stem + ".hex")).c_str(), report);
  inhx32->LoadHexFile((kExamples / (stem + "_inhx32.hex")).c_str(), report);
  ASSERT_EQ(inhx8m->errorFlag(), 0);
  ASSERT_EQ(inhx32->errorFlag(), 0);
  EXPECT_EQ(inhx8m->image().highestAddress, inhx32->image().highestAddress);
  EXPECT_EQ(inhx8m->image().words, inhx32->image().words);
}

// The committed files are what gpasm makes of the sources today (examples/README.md).
TEST_P(AsmExample, HexFilesAreUpToDate) {
  if (RunCommand("gpasm -v").status != 0) GTEST_SKIP() << "gpasm (gputils) is not installed";
  const std::string stem = GetParam().stem().string();
  const corvane_tests::TempFolder folder("gpasm");
  const fs::path& out = folder.path();
  const struct Form {
    const char* flag;
    std::string name;
  } forms[] = {{"inhx8m", stem + ".hex"}, {"inhx32", stem + "_inhx32.hex"}};
  for (const Form& form : forms) {
    const Command made = RunCommand("gpasm -q -n -a " + std::string(form.flag) + " -o " +
                                    Quoted(out / form.name) + " " + Quoted(GetParam()));
    ASSERT_EQ(made.status, 0) << "gpasm failed on " << GetParam();
    EXPECT_EQ(ReadAll(out / form.name), ReadAll(kExamples / form.name))
        << form.name << " is stale: remake it as examples/README.md says";
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, AsmExample, testing::ValuesIn(ExampleFiles(".asm")), FileName);

}  // namespace
}  // namespace corvane
