// A second part through the runs: the tests' own description (common/test_parts.h, shaped from
// gputils' PIC16C71 files, with a start/stop frame and no parity bits) chosen at run time on a
// simulated part of that shape. gpasm's program for it is written, verified, read back word for
// word and blank-checked; a file for a larger part is refused before any device call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "blank_check.h"
#include "common/test_parts.h"
#include "part_choice.h"
#include "read_part.h"
#include "sim_fixture.h"
#include "support/run_command.h"
#include "write_run.h"

namespace corvane {
namespace {

using corvane_tests::kTestFixture16c71Shape;
using corvane_tests::RecordingView;
using corvane_tests::RunCommand;
using corvane_tests::Slurp;
using corvane_tests::WordsOfHex;

constexpr int kPort = 0x378;
const corvlink::PartDescription& kFixture = kTestFixture16c71Shape;

bool HaveGputils() { return RunCommand("gpasm -v").status == 0; }

// The programs' part and the device's, the PIC16C715 again at the end.
class SecondPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePart(kFixture);
    part_ = std::make_unique<corvane_tests::TestPart>("", /*traced=*/true);
    part_->device().SelectPart(kFixture);
  }
  void TearDown() override {
    part_.reset();
    UsePart(corvlink::kPic16c715);
  }

  corvane_tests::SimDevice& device() { return part_->device(); }
  std::filesystem::path file(const std::string& name) const { return part_->file(name); }

  // gpasm's output for the fixture's header part, from the lines of `body`.
  std::string Assemble(const std::string& name, const std::string& body) {
    const std::filesystem::path source = file(name + ".asm");
    corvane_tests::Spit(source, std::string("        processor ") +
                                    corvane_tests::kTestFixtureHeader + "\n        include <" +
                                    corvane_tests::kTestFixtureHeader + ".inc>\n" + body +
                                    "        end\n");
    const std::filesystem::path out = file(name + ".hex");
    const auto r = RunCommand("gpasm -q -w 2 -o '" + out.string() + "' '" + source.string() + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    return out.string();
  }

  // Every line of the trace that tells of a fault of the simulated part.
  std::string Faults() const {
    std::string faults;
    const std::string trace = Slurp(part_->trace());
    for (std::size_t at = trace.find("simulated part:"); at != std::string::npos;
         at = trace.find("simulated part:", at + 1)) {
      faults += trace.substr(at, trace.find('\n', at) - at) + "\n";
    }
    return faults;
  }

  std::unique_ptr<corvane_tests::TestPart> part_;
};

TEST_F(SecondPartTest, WritesVerifiesReadsAndBlankChecksGpasmsProgram) {
  if (!HaveGputils()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  const std::string program = Assemble("prog",
                                       "        __CONFIG _XT_OSC & _WDT_ON & _PWRTE_OFF\n"
                                       "        __IDLOCS 0x9C3E\n"
                                       "        org 0\nstart   movlw 0x5a\n        goto start\n"
                                       "        org 0x200\n        retlw 0x12\n"
                                       "        org 0x3ff\n        dw 0x2a55\n");
  const auto expected = WordsOfHex(Slurp(program));
  ASSERT_EQ(expected.at(0x2007), 0x3FF5);  // gputils' constants AND-ed

  RecordingView blank_view;
  EXPECT_EQ(BlankCheck(blank_view, kPort, 0, device()).StartCheck(), RunOutcome::kSucceeded)
      << blank_view.report;

  RecordingView view;
  WriteSetup setup{kPort, 0, expected.at(0x2007), program, [](int) {}};
  setup.precheck = true;
  WriteRun run(view, setup, device());
  run.SetIdWords(true);
  ASSERT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report << " / " << view.detail;
  // The bar runs over the part's own program memory.
  ASSERT_FALSE(view.progress.empty());
  EXPECT_LE(view.progress.back(), kFixture.last_program_address());

  // The part holds the words themselves: no parity bits in its start/stop frame.
  const auto cells = WordsOfHex(Slurp(part_->part()));
  EXPECT_EQ(cells.at(0), expected.at(0));
  EXPECT_EQ(cells.at(0x3FF), 0x2A55);
  EXPECT_EQ(cells.at(0x2007), 0x3FF5);

  RecordingView read_view;
  ReadPart read(read_view, kPort, 0, file("back.hex").string(), false, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << read_view.report << read_view.detail;
  EXPECT_EQ(WordsOfHex(Slurp(file("back.hex"))), expected);

  RecordingView after;
  EXPECT_EQ(BlankCheck(after, kPort, 0, device()).StartCheck(), RunOutcome::kFailed);
  EXPECT_EQ(Faults(), "");
}

// A file for a 2K part is refused by the load, before any device call, naming the part's size.
TEST_F(SecondPartTest, AFileBeyondThePartsProgramMemoryIsRefusedNamingItsSize) {
  if (!HaveGputils()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  const std::string program = Assemble("big", "        org 0x7ff\n        nop\n");
  RecordingView view;
  WriteRun run(view, {kPort, 0, kFixture.default_config, program, [](int) {}}, device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[データが多すぎます 2]");
  EXPECT_NE(view.detail.find("07FFh"), std::string::npos) << view.detail;
  EXPECT_NE(view.detail.find("(1024 語)"), std::string::npos) << view.detail;
  EXPECT_FALSE(std::filesystem::exists(part_->trace()));
  EXPECT_FALSE(std::filesystem::exists(part_->part()));
}

// The part's tries are its description's: a cell that never programs takes 8 pulses, not 25.
TEST_F(SecondPartTest, AWordThatNeverReadsBackTakesThePartsTries) {
  part_.reset();
  part_ = std::make_unique<corvane_tests::TestPart>(",pulses=1000", /*traced=*/true);
  part_->device().SelectPart(kFixture);
  device().WriterInit(kPort);
  device().WriterModeSet(kPort);
  const int result = device().RomCodeWrite(0, kPort, 0x0000, 0);
  device().WriterInit(kPort);
  EXPECT_EQ(result, 0x3FFF);  // the erased cell, as read at the last try
  const std::string trace = Slurp(part_->trace());
  int pulses = 0;
  for (std::size_t at = trace.find("# programming pulse"); at != std::string::npos;
       at = trace.find("# programming pulse", at + 1)) {
    ++pulses;
  }
  EXPECT_EQ(pulses, kFixture.tries);
}

}  // namespace
}  // namespace corvane
