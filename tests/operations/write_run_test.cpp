// The write run on a simulated part: its texts, flags, progress and what it leaves in the part.
#include "write_run.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "sim_fixture.h"

namespace corvane {
namespace {

using corvane_tests::HexOfWords;
using corvane_tests::RecordingView;
using corvane_tests::Slurp;
using corvane_tests::Spit;
using corvlink::kPic16c715;

constexpr int kPort = 0x378;

class WriteRunTest : public corvane_tests::SimPartTest {
 protected:
  // A program file with the given 14-bit words (plain words, as gpasm writes them).
  std::string Program(const std::map<int, int>& words, const std::string& name = "prog.hex") {
    Spit(file(name), HexOfWords(words));
    return file(name).string();
  }

  // Not "Setup", which gtest's Test declares to catch a misspelt SetUp: clang warns of hiding it.
  WriteSetup SetupFor(const std::string& path, int config = 0x3F32) {
    return {kPort, 0, config, path, [this](int ms) { sleeps.push_back(ms); }};
  }

  std::vector<int> sleeps;
};

TEST_F(WriteRunTest, SetUpOfAMissingFileDisablesTheRun) {
  RecordingView view;
  WriteRun run(view, SetupFor(file("nothing.hex").string()), device());
  EXPECT_EQ(view.heading, "Err Report");
  EXPECT_EQ(view.report, "[ファイルが有りません]");
  EXPECT_FALSE(view.Enabled(RunControl::kStart));
  EXPECT_FALSE(view.Enabled(RunControl::kRsMode));
  EXPECT_FALSE(view.Enabled(RunControl::kConfig));
  EXPECT_EQ(view.config_display, "FCC8 h");
  EXPECT_FALSE(run.can_start());
}

struct NameCase {
  const char* label;
  std::string file_name;
  std::string shown;
};

class WriteRunShortName : public WriteRunTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WriteRunShortName, ShowsAtMost35BytesOfTheNameAfterTheLastSlash) {
  const std::string path = Program({{0, 0x2805}}, GetParam().file_name);
  RecordingView view;
  WriteRun run(view, SetupFor(path), device());
  EXPECT_EQ(view.heading, "File Name");
  EXPECT_EQ(view.report, "[ " + GetParam().shown + " ]");
  EXPECT_LE(view.report.size(), 39u);
  EXPECT_TRUE(run.can_start());
  EXPECT_TRUE(view.Enabled(RunControl::kStart));
  EXPECT_FALSE(view.Enabled(RunControl::kConfig));  // until Rs-Mode is ticked
}

INSTANTIATE_TEST_SUITE_P(
    Names, WriteRunShortName,
    ::testing::Values(
        NameCase{"Short", "a.hex", "a.hex"},
        NameCase{"Exactly35Bytes", std::string(31, 'n') + ".hex", std::string(31, 'n') + ".hex"},
        NameCase{"36Bytes", std::string(32, 'n') + ".hex", std::string(32, 'n') + ".he"},
        // 33 bytes, then a 3-byte character that does not fit whole
        NameCase{"CutBeforeACharacter", std::string(33, 'n') + "あ.hex", std::string(33, 'n')},
        NameCase{"Japanese", "ファイル名.hex", "ファイル名.hex"}),
    [](const auto& info) { return std::string(info.param.label); });

// The power cycle's pause as a production line sets it, held to the least and the largest the
// run allows; the write verifies after each.
TEST_F(WriteRunTest, ThePowerCycleHoldsThePartOffForTheTimeGivenWithinItsBounds) {
  const std::pair<int, int> cases[] = {
      {kPowerOffMs, 1000},    {kLeastPowerOffMs, 100}, {250, 250},
      {50, kLeastPowerOffMs}, {0, kLeastPowerOffMs},   {120000, kLargestPowerOffMs}};
  const std::string path = Program({{0, 0x2805}, {1, 0x1234}});
  for (const auto& [given, held] : cases) {
    SCOPED_TRACE(given);
    sleeps.clear();
    RecordingView view;
    WriteSetup setup = SetupFor(path);
    setup.power_off_ms = given;
    setup.precheck = false;  // the same words again: the cells hold them already
    WriteRun run(view, std::move(setup), device());
    EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report;
    EXPECT_EQ(sleeps, std::vector<int>{held});
  }
  EXPECT_EQ(WriteSetup{}.power_off_ms, 1000);
}

TEST_F(WriteRunTest, ModeBoxesSetTheFlagsAndConfigNeedsRsMode) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}})), device());
  run.OnModeBoxClicked(true, false);
  EXPECT_EQ(run.rs_mode_flag(), 1);
  EXPECT_EQ(run.config_flag(), 0);
  EXPECT_TRUE(view.Enabled(RunControl::kConfig));
  run.OnModeBoxClicked(true, true);
  EXPECT_EQ(run.config_flag(), 1);
  // Unticking Rs-Mode also unticks and disables Config.
  run.OnModeBoxClicked(false, true);
  EXPECT_EQ(run.rs_mode_flag(), 0);
  EXPECT_EQ(run.config_flag(), 0);
  EXPECT_FALSE(view.Checked(RunControl::kConfig));
  EXPECT_FALSE(view.Enabled(RunControl::kConfig));
}

TEST_F(WriteRunTest, WritesAndVerifiesAProgramAndTheConfigurationWord) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {1, 0x3FFF}, {2, 0x0000}, {5, 0x1234}})),
               device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
  EXPECT_EQ(view.report, "[ prog.hex ]");
  EXPECT_EQ(sleeps, std::vector<int>{1000});
  EXPECT_FALSE(view.Enabled(RunControl::kStart));
  EXPECT_FALSE(view.Enabled(RunControl::kRsMode));
  EXPECT_FALSE(view.Enabled(RunControl::kConfig));

  const auto words = PartWords();
  EXPECT_EQ(words.at(0), MakeParity(0x2805));
  EXPECT_EQ(words.at(1), 0xFFFD);
  EXPECT_EQ(words.at(2), 0x0002);
  EXPECT_EQ(words.count(3), 0u);  // the gap stays erased
  EXPECT_EQ(words.at(5), 0x48D3);
  EXPECT_EQ(words.at(0x2007) | 3, 0xFCCB);

  // The set-up shows 0, then 0..2047 for programming, 0 again, 0..2047 for the verify.
  std::vector<int> expected = {0};
  for (int a = 0; a <= corvlink::kPic16c715.last_program_address(); ++a) expected.push_back(a);
  expected.push_back(0);
  for (int a = 0; a <= corvlink::kPic16c715.last_program_address(); ++a) expected.push_back(a);
  EXPECT_EQ(view.progress, expected);

  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
}

struct ModeCase {
  const char* label;
  bool rs_mode;
  bool config;
  bool config_programmed;
};

class WriteRunModes : public WriteRunTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WriteRunModes, ProgramTheConfigurationWordUnlessRsModeWithoutConfig) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x0ABC}}), 0x3F00), device());
  run.OnModeBoxClicked(GetParam().rs_mode, GetParam().config);
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
  const auto words = PartWords();
  EXPECT_EQ(words.at(0), MakeParity(0x0ABC));
  if (GetParam().config_programmed) {
    EXPECT_EQ(words.at(0x2007) | 3, MakeParity(0x3F00) | 3);
  } else {
    EXPECT_EQ(words.count(0x2007), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, WriteRunModes,
                         ::testing::Values(ModeCase{"Plain", false, false, true},
                                           ModeCase{"RsMode", true, false, false},
                                           ModeCase{"RsModeConfig", true, true, true},
                                           // Config cannot be on without Rs-Mode.
                                           ModeCase{"ConfigAlone", false, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WriteRunTest, APartHoldingOtherDataFailsAfter25TriesAndProgramsNothingAfter) {
  PresetPart({{3, 0x0000}});  // all bits cleared: nothing can be written over it
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}, {1, 2}, {2, 3}, {3, 0x1234}, {4, 5}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Write Err Report");
  EXPECT_EQ(view.report, "[0003h]-[48D3h - 0000h]");
  EXPECT_EQ(run.progress_position(), 2);  // the failing word does not move the bar
  EXPECT_EQ(view.progress.back(), 2);
  EXPECT_EQ(sleeps, std::vector<int>{1000});  // the power cycle still happens
  const auto words = PartWords();
  EXPECT_EQ(words.count(4), 0u);
  EXPECT_EQ(words.count(0x2007), 0u);  // nor the configuration word
  // 25 tries: 25 programming pulses at the failing word.
  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
}

TEST_F(WriteRunTest, AFailureAtAddressZeroLeavesTheBarAtZero) {
  PresetPart({{0, 0x0000}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x1234}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[0000h]-[48D3h - 0000h]");
  EXPECT_EQ(view.progress, std::vector<int>{0});
}

TEST_F(WriteRunTest, AConfigurationWordThatCannotBeProgrammedIsAWriteError) {
  // Every code-protect bit 1 (nothing protected), the oscillator's and the options' bits 0.
  PresetPart({{0x2007, kPic16c715.code_protect_bits << 2}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Write Err Report");
  EXPECT_EQ(view.report, "[Config  FCC8h - FCC3h]");
}

TEST_F(WriteRunTest, AWordTheFileLeavesOutIsVerifiedAsErased) {
  PresetPart({{1, 0x1230}});  // programmed before; the file leaves word 1 out
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}, {2, 3}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Verify Err Report");
  EXPECT_EQ(view.report, "[0001h]-[FFFFh - 1230h]");
  EXPECT_EQ(view.progress.back(), 0);
}

TEST_F(WriteRunTest, RsModeVerifiesWithoutTheParityBits) {
  PresetPart({{1, 0x1230}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}, {2, 3}})), device());
  run.OnModeBoxClicked(true, false);
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[0001h]-[FFFCh - 1230h]");
}

TEST_F(WriteRunTest, AFileWithOnlyTheEndRecordProgramsTheConfigurationWord) {
  Spit(file("empty.hex"), ":00000001FF\r\n");
  RecordingView view;
  WriteRun run(view, SetupFor(file("empty.hex").string()), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
  EXPECT_EQ(std::count(view.progress.begin(), view.progress.end(),
                       corvlink::kPic16c715.last_program_address()),
            2);
  EXPECT_EQ(PartWords().at(0x2007) | 3, 0xFCCB);
}

TEST_F(WriteRunTest, ALoadErrorMakesNoDeviceCall) {
  std::map<int, int> words;
  words[corvlink::kPic16c715.program_words] = 1;  // beyond the part: "[データが多すぎます 2]"
  RecordingView view;
  WriteRun run(view, SetupFor(Program(words)), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "File Err Report");
  EXPECT_EQ(view.report, "[データが多すぎます 2]");
  EXPECT_EQ(Slurp(trace()), "");
  EXPECT_TRUE(sleeps.empty());
  EXPECT_FALSE(view.Enabled(RunControl::kStart));
}

// A file loaded already (the command-line tool's one load, standard input) is what the run
// programs: the run never opens the path again, which then only names the file.
TEST_F(WriteRunTest, ALoadedFileIsWrittenWithoutOpeningItsPathAgain) {
  const std::string path = Program({{0, 0x2805}, {3, 0x0123}});
  auto loaded = std::make_shared<HexLoader>();
  ReportText scratch;
  loaded->LoadHexFile(path.c_str(), scratch);
  ASSERT_FALSE(loaded->errorFlag());
  // Another program in its place: a run that loaded the path again would write this one.
  Program({{0, 0x0001}, {1, 0x0002}});

  RecordingView view;
  WriteSetup setup = SetupFor(path);
  setup.loaded = loaded;
  WriteRun run(view, std::move(setup), device());
  EXPECT_TRUE(run.can_start());
  EXPECT_EQ(view.report, "[ prog.hex ]");
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
  const auto words = PartWords();
  EXPECT_EQ(words.at(0), MakeParity(0x2805));
  EXPECT_EQ(words.count(1), 0u);
  EXPECT_EQ(words.at(3), MakeParity(0x0123));
}

// The configuration word decided from the load at Start: a file replaced after the set-up gives
// both its program and its word, never the old file's word with the new program.
TEST_F(WriteRunTest, TheConfigurationWordIsTakenFromTheLoadAtStart) {
  const std::string path = Program({{0, 0x2805}, {0x2007, 0x3F75}});
  WriteSetup setup = SetupFor(path, 0x3F75);
  std::vector<std::int32_t> seen;
  setup.config_from_load = [&](const HexLoader& loader) {
    seen.push_back(loader.image().configWord.value_or(-1));
    return LoadedConfig{loader.image().configWord, "", "taken from the load"};
  };
  RecordingView view;
  WriteRun run(view, std::move(setup), device());
  EXPECT_EQ(view.config_display, "FDD7 h");  // MakeParity(0x3F75)
  Program({{0, 0x0001}, {0x2007, 0x3F72}});
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(seen, std::vector<std::int32_t>{0x3F72});
  EXPECT_EQ(run.config_word(), 0x3F72);
  char shown[16];
  std::snprintf(shown, sizeof shown, "%04X h", static_cast<unsigned>(MakeParity(0x3F72)));
  EXPECT_EQ(view.config_display, shown);
  const auto words = PartWords();
  EXPECT_EQ(words.at(0), MakeParity(0x0001));
  EXPECT_EQ(words.at(0x2007) | 3, MakeParity(0x3F72) | 3);
}

TEST_F(WriteRunTest, AWordRefusedAfterTheLoadMakesNoDeviceCall) {
  WriteSetup setup = SetupFor(Program({{0, 0x2805}, {0x2007, 0x0002}}));
  setup.config_from_load = [](const HexLoader&) {
    return LoadedConfig{std::nullopt, "[refused]", "why it was refused"};
  };
  RecordingView view;
  WriteRun run(view, std::move(setup), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "File Err Report");
  EXPECT_EQ(view.report, "[refused]");
  EXPECT_EQ(view.detail, "why it was refused");
  EXPECT_EQ(Slurp(trace()), "");
  EXPECT_TRUE(PartWords().empty());
}

// A load that failed is the run's own load error: no device call; one that could not open the
// file is the set-up's missing file.
TEST_F(WriteRunTest, ALoadedFileThatFailedMakesNoDeviceCall) {
  const struct {
    const char* name;
    std::optional<std::string> content;  // none: no file at all
    bool can_start;
    std::string heading;
    std::string report;
  } cases[] = {
      {"cut copy", ":020000000528D1\r\n", true, "File Err Report", "[終了レコード無し]"},
      {"word twice", ":020000000528D1\r\n:020000000528D1\r\n:00000001FF\r\n", true,
       "File Err Report", "[アドレス重複 2行目]"},
      {"missing", std::nullopt, false, "Err Report", "[ファイルが有りません]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = file("case.hex");
    std::filesystem::remove(path);
    if (c.content) Spit(path, *c.content);
    auto loaded = std::make_shared<HexLoader>();
    ReportText scratch;
    loaded->LoadHexFile(path.c_str(), scratch);
    ASSERT_TRUE(loaded->errorFlag());

    RecordingView view;
    WriteSetup setup = SetupFor(path.string());
    setup.loaded = loaded;
    WriteRun run(view, std::move(setup), device());
    EXPECT_EQ(run.can_start(), c.can_start);
    if (c.can_start) {
      EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
      EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
    }
    EXPECT_EQ(view.heading, c.heading);
    EXPECT_EQ(view.report, c.report);
    EXPECT_EQ(Slurp(trace()), "");
  }
}

TEST_F(WriteRunTest, AFileThatVanishedAfterTheSetUpIsHardwareTrouble) {
  const std::string path = Program({{0, 1}});
  RecordingView view;
  WriteRun run(view, SetupFor(path), device());
  std::filesystem::remove(path);
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "File Err Report");
  EXPECT_EQ(view.report, "[ハード トラブル]");
  EXPECT_EQ(Slurp(trace()), "");
}

TEST_F(WriteRunTest, APortThatCannotBeDrivenEndsTheRunBeforeAnyDeviceCall) {
  SetPortSetting("sim:");  // names no file
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kPortError);
  EXPECT_EQ(view.heading, "Port Err Report");
  EXPECT_EQ(view.report, "[CORVLINK_PORT 異常]");
  EXPECT_NE(view.detail.find("accepted forms"), std::string::npos) << view.detail;
  EXPECT_EQ(Slurp(trace()), "");
  EXPECT_FALSE(view.Enabled(RunControl::kStart));
}

TEST_F(WriteRunTest, AStopRequestSwitchesThePartOff) {
  RecordingView view;
  view.stop_after_progress = 100;
  WriteRun run(view, SetupFor(Program({{0, 1}, {500, 2}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kInterrupted);
  EXPECT_NE(view.heading, "File Name (Write Ok)");
  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
  EXPECT_EQ(PartWords().count(500), 0u);
}

TEST_F(WriteRunTest, VerifyAloneComparesWithoutWriting) {
  PresetPart({{0, MakeParity(0x2805)}, {1, MakeParity(0x0123)}, {0x2007, 0xFCCB}});
  RecordingView view;
  WriteRun same(view, SetupFor(Program({{0, 0x2805}, {1, 0x0123}})), device());
  EXPECT_EQ(same.StartVerify(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Verify Ok)");
  EXPECT_TRUE(sleeps.empty());

  RecordingView other;
  WriteRun differs(other, SetupFor(Program({{0, 0x2805}, {1, 0x0124}}, "other.hex")), device());
  EXPECT_EQ(differs.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(other.heading, "Verify Err Report");
  char expected[64];
  std::snprintf(expected, sizeof expected, "[0001h]-[%04Xh - %04Xh]", MakeParity(0x0124),
                MakeParity(0x0123));
  EXPECT_EQ(other.report, expected);
  EXPECT_EQ(PartWords().at(1), MakeParity(0x0123));  // nothing written
}

class WriteRunSlowPart : public WriteRunTest {
  std::string SimOptions() const override { return ",pulses=5"; }
};

TEST_F(WriteRunSlowPart, APartThatNeedsSeveralPulsesIsWrittenAndVerified) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {1, 0x1234}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
}

class WriteRunTwoPulsePart : public WriteRunTest {
  std::string SimOptions() const override { return ",pulses=2"; }
};

// The pulses of a run, as the library measured them: three words and the configuration word.
TEST_F(WriteRunTwoPulsePart, OverprogrammingGivesEveryWord8PulsesAndTheConfigurationWord100) {
  device().WriterPulseStat(kPulseClear);
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {1, 0x1234}, {2, 0x0000}})), device());
  run.SetOverprogram(true);
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
  EXPECT_EQ(view.report, "[ prog.hex ]");
  EXPECT_EQ(device().WriterPulseStat(kPulseCount), 3 * (2 + 3 * 2) + 100);
  EXPECT_EQ(PartWords().at(1), MakeParity(0x1234));
  // The choice was for this run: the library is back to plain programming.
  EXPECT_EQ(device().WriterOverprogramSet(0), 0);
}

TEST_F(WriteRunTwoPulsePart, WithoutOverprogrammingEachWordGetsTheTriesItTakes) {
  device().WriterPulseStat(kPulseClear);
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {1, 0x1234}, {2, 0x0000}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  EXPECT_EQ(device().WriterPulseStat(kPulseCount), 3 * 2 + 2);
}

TEST_F(WriteRunTest, OverprogrammingReportsAFailureAsThePlainRunDoes) {
  PresetPart({{1, MakeParity(0x0123)}});
  std::string reports[2];
  for (const bool overprogram : {false, true}) {
    RecordingView view;
    WriteRun run(view, SetupFor(Program({{0, 0x2805}, {1, 0x1234}})), device());
    run.SetOverprogram(overprogram);
    EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
    EXPECT_EQ(view.heading, "Write Err Report");
    reports[overprogram] = view.report;
  }
  EXPECT_EQ(reports[0], reports[1]);
}

// A program with words 0 and 1 and the four ID words 1, 2, 3, 4 (as __IDLOCS 0x1234 writes them).
std::map<int, int> WithIds() {
  return {{0, 0x2805}, {1, 0x1234}, {0x2000, 1}, {0x2001, 2}, {0x2002, 3}, {0x2003, 4}};
}

TEST_F(WriteRunTest, TheFilesIdWordsAreProgrammedAndVerifiedWhenAskedFor) {
  for (const bool ids : {false, true}) {
    RecordingView view;
    WriteRun run(view, SetupFor(Program(WithIds())), device());
    run.SetIdWords(ids);
    EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report;
    EXPECT_EQ(view.heading, "File Name (Write Ok)");
  }
  // Both runs wrote the same part, which keeps its memory from one run to the next: the second
  // programmed the ID words and verified them (that a run not asked to leaves them erased is the
  // next test's).
  const auto words = PartWords();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(words.at(0x2000 + i), MakeParity(i + 1)) << i;
  EXPECT_EQ(words.at(0x2007) | 3, MakeParity(0x3F32) | 3);
  EXPECT_EQ(words.at(1), MakeParity(0x1234));
}

TEST_F(WriteRunTest, WithoutTheRequestTheIdWordsAreLeftAlone) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program(WithIds())), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
  const auto words = PartWords();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(words.count(0x2000 + i), 0u) << i;
}

TEST_F(WriteRunTest, AnIdWordTheFileLeavesOutIsLeftAloneAndVerifiedAsErased) {
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {0x2001, 0x0ABC}})), device());
  run.SetIdWords(true);
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report;
  const auto words = PartWords();
  EXPECT_EQ(words.at(0x2001), MakeParity(0x0ABC));
  EXPECT_EQ(words.count(0x2000), 0u);
  EXPECT_EQ(words.count(0x2002), 0u);
}

struct IdFailureCase {
  const char* name;
  bool precheck;
  const char* report;
};

class WriteRunIdFailure : public WriteRunTest,
                          public ::testing::WithParamInterface<IdFailureCase> {};

// ID word 0x2002 holds 0 everywhere: the file's 3 cannot be programmed over it. With the pre-write
// check the run is refused before any pulse with the report the write would give after its tries.
TEST_P(WriteRunIdFailure, AnIdWordThatCannotBeProgrammedIsAWriteErrorAtItsAddress) {
  PresetPart({{0x2002, 0x0000}});
  RecordingView view;
  WriteSetup setup = SetupFor(Program(WithIds()));
  setup.precheck = GetParam().precheck;
  WriteRun run(view, setup, device());
  run.SetIdWords(true);
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Write Err Report");
  EXPECT_EQ(view.report, GetParam().report);
  const auto words = PartWords();
  EXPECT_EQ(words.count(0x2007), 0u);  // the configuration word comes after the ID words
  EXPECT_EQ(words.count(0x2003), 0u);
  EXPECT_EQ(words.count(0), GetParam().precheck ? 0u : 1u);  // no pulse after a refusal
  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRunIdFailure,
    ::testing::Values(IdFailureCase{"AfterItsTries", false, "[2002h]-[000Dh - 0000h]"},
                      IdFailureCase{"ByThePrecheck", true, "[2002h]-[000Dh - 0000h]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteRunTest, VerifyComparesTheIdWordsWhenAskedFor) {
  PresetPart({{0, MakeParity(0x2805)},
              {1, MakeParity(0x1234)},
              {0x2000, MakeParity(1)},
              {0x2001, MakeParity(2)},
              {0x2002, MakeParity(7)},
              {0x2003, MakeParity(4)},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView plain;
  WriteRun without(plain, SetupFor(Program(WithIds())), device());
  EXPECT_EQ(without.StartVerify(), RunOutcome::kSucceeded);
  RecordingView view;
  WriteRun with(view, SetupFor(Program(WithIds())), device());
  with.SetIdWords(true);
  EXPECT_EQ(with.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Verify Err Report");
  EXPECT_EQ(view.report, "[2002h]-[000Dh - 001Ch]");  // 3 expected, 7 held
}

// The pre-write check reads the whole part. Each case: what the part holds, the file, whether
// the ID words are written, the configuration word; the refusal's report and why; and what the
// run without the check does with the same part.
struct PrecheckCase {
  const char* name;
  std::map<int, int> part;  // encoded cells
  std::map<int, int> file;  // 14-bit words
  bool ids;
  int config;
  std::string report;    // the refusal's report line
  std::string why;       // in its detail
  RunOutcome unchecked;  // the run without the check
  std::string unchecked_heading;
};

class WriteRunPrecheck : public WriteRunTest, public ::testing::WithParamInterface<PrecheckCase> {};

TEST_P(WriteRunPrecheck, RefusesThePartBeforeTheFirstPulseNamingTheFirstWord) {
  const PrecheckCase& c = GetParam();
  PresetPart(c.part);
  const auto before = PartWords();
  RecordingView view;
  WriteSetup setup = SetupFor(Program(c.file), c.config);
  setup.precheck = true;
  WriteRun run(view, setup, device());
  run.SetIdWords(c.ids);
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_TRUE(run.precheck_refused());
  EXPECT_EQ(view.heading, "Write Err Report");
  EXPECT_EQ(view.report, c.report);
  EXPECT_NE(view.detail.find(c.why), std::string::npos) << view.detail;
  EXPECT_NE(view.detail.find("no pulse was given"), std::string::npos) << view.detail;
  EXPECT_TRUE(sleeps.empty());  // no power cycle: nothing was programmed
  EXPECT_EQ(PartWords(), before);
  const std::string lines = Slurp(trace());
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
}

TEST_P(WriteRunPrecheck, WithoutTheCheckTheRunGivesItsPulsesAndVerifies) {
  const PrecheckCase& c = GetParam();
  PresetPart(c.part);
  RecordingView view;
  WriteRun run(view, SetupFor(Program(c.file), c.config), device());
  run.SetIdWords(c.ids);
  EXPECT_EQ(run.StartRun(), c.unchecked) << view.report;
  EXPECT_FALSE(run.precheck_refused());
  EXPECT_EQ(view.heading, c.unchecked_heading);
  EXPECT_EQ(sleeps, std::vector<int>{1000});  // it went as far as the power cycle
}

// 0x0000 at word 0x100 while the file leaves 0x100 empty: in a gap the verify meets it after
// every pulse; above the file's last word the old code stays and the write says Ok.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRunPrecheck,
    ::testing::Values(PrecheckCase{"WordInAGap",
                                   {{0x100, 0x0000}},
                                   {{0, 0x2805}, {0x200, 0x1234}},
                                   false,
                                   0x3F32,
                                   "[0100h]-[FFFFh - 0000h]",
                                   "a gap between the file's words",
                                   RunOutcome::kFailed,
                                   "Verify Err Report"},
                      PrecheckCase{"WordAboveTheLast",
                                   {{0x100, 0x0000}},
                                   {{0, 0x2805}, {1, 0x1234}},
                                   false,
                                   0x3F32,
                                   "[0100h]-[FFFFh - 0000h]",
                                   "above the file's last word",
                                   RunOutcome::kSucceeded,
                                   "File Name (Write Ok)"},
                      // A file of the end record alone gives no word at all: word 0 is above its
                      // last (the run without the check verifies word 0 as erased).
                      PrecheckCase{"FileWithNoWord",
                                   {{0, MakeParity(0x2805)}},
                                   {},
                                   false,
                                   0x3F32,
                                   "[0000h]-[FFFFh - A016h]",
                                   "above the file's last word",
                                   RunOutcome::kFailed,
                                   "Verify Err Report"},
                      // The first word wins: 0x0005 cannot take the file's word, 0x100 comes later.
                      PrecheckCase{"GivenWordWithCellsCleared",
                                   {{5, 0x0000}, {0x100, 0x0000}},
                                   {{5, 0x1234}, {0x300, 1}},
                                   false,
                                   0x3F32,
                                   "[0005h]-[48D3h - 0000h]",
                                   "holds 0000h",
                                   RunOutcome::kFailed,
                                   "Write Err Report"},
                      PrecheckCase{"IdWordGiven",
                                   {{0x2002, 0x0000}},
                                   WithIds(),
                                   true,
                                   0x3F32,
                                   "[2002h]-[000Dh - 0000h]",
                                   "holds 0000h",
                                   RunOutcome::kFailed,
                                   "Write Err Report"},
                      PrecheckCase{"IdWordTheFileLeavesOut",
                                   {{0x2001, MakeParity(5)}},
                                   {{0, 0x2805}, {0x2000, 1}},
                                   true,
                                   0x3F32,
                                   "[2001h]-[FFFFh - 0016h]",
                                   "a gap between the file's words",
                                   RunOutcome::kFailed,
                                   "Verify Err Report"},
                      PrecheckCase{"IdWordsNotWritten",
                                   {{0x2003, MakeParity(4)}},
                                   WithIds(),
                                   false,
                                   0x3F32,
                                   "[2003h]-[FFFFh - 0013h]",
                                   "an ID word this write does not program",
                                   RunOutcome::kSucceeded,
                                   "File Name (Write Ok)"},
                      // The part's watchdog bit (2) is 0; 0x3F36 needs it 1.
                      PrecheckCase{"ConfigurationWord",
                                   {{0x2007, MakeParity(0x3F32) | 3}},
                                   {{0, 0x2805}},
                                   false,
                                   0x3F36,
                                   "[Config  FCD9h - FCCBh]",
                                   "holds FCCBh",
                                   RunOutcome::kFailed,
                                   "Write Err Report"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteRunTest, APartHoldingTheFilesOwnWordsPassesTheCheck) {
  const std::map<int, int> program = {{0, 0x2805}, {3, 0x0000}, {7, 0x1234}};
  std::map<int, int> cells;
  for (const auto& [address, word] : program) cells[address] = MakeParity(word);
  cells[0x2007] = MakeParity(0x3F32);
  PresetPart(cells);
  RecordingView view;
  WriteSetup setup = SetupFor(Program(program));
  setup.precheck = true;
  WriteRun run(view, setup, device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
  EXPECT_EQ(view.heading, "File Name (Write Ok)");
}

TEST_F(WriteRunTest, FailuresShowTheFourteenBitWordsBesideTheEncodedOnes) {
  // goto 5 (0x2805) over a cell that holds 0x0004: the pulses cannot set its bits again.
  PresetPart({{0, 0x0004}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}})), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[0000h]-[A016h - 0004h]");
  EXPECT_EQ(view.detail, "as listed: word 0000: the file's 2805, the part's 0001");
}

TEST_F(WriteRunTest, AVerifyFailureShowsTheFourteenBitWordsAndAnEmptyWordAsNone) {
  PresetPart({{0, MakeParity(0x2805)}, {1, 0x0000}, {2, MakeParity(0x1234)}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 0x2805}, {2, 0x1234}})), device());
  EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[0001h]-[FFFFh - 0000h]");
  EXPECT_EQ(view.detail, "as listed: word 0001: the file's none, the part's 0000");
}

// The configuration word as the part holds it: encoded, the bits it reads as 1 set.
int ConfigCell(int word) { return MakeParity(word) | kPic16c715.config_read_as_one_bits; }

TEST_F(WriteRunTest, VerifyComparesTheWholeProgramMemoryUnlessOnlyTheFilesWordsAreAsked) {
  const int other = kPic16c715.last_program_address() - 0xFF;  // another program's word, 0x700
  PresetPart({{0, MakeParity(1)},
              {1, MakeParity(2)},
              {other, MakeParity(5)},
              {kPic16c715.config_address, ConfigCell(kPic16c715.default_config)}});
  const std::string prog = Program({{0, 1}, {1, 2}});
  {
    RecordingView view;
    WriteRun run(view, SetupFor(prog), device());
    EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
    EXPECT_EQ(view.heading, "Verify Err Report");
    char report[64];
    std::snprintf(report, sizeof report, "[%04Xh]-[FFFFh - %04Xh]", other, MakeParity(5));
    EXPECT_EQ(view.report, report);
    EXPECT_NE(view.detail.find("ファイルの語は 0001h までですが"), std::string::npos)
        << view.detail;
    EXPECT_TRUE(run.beyond_file_refused());
  }
  {
    RecordingView view;
    WriteRun run(view, SetupFor(prog), device());
    run.SetOnlyFileWords(true);
    EXPECT_EQ(run.StartVerify(), RunOutcome::kSucceeded);
    EXPECT_EQ(view.heading, "File Name (Verify Ok)");
    EXPECT_FALSE(run.beyond_file_refused());
  }
}

// A word of the file that differs is no word beyond it.
TEST_F(WriteRunTest, AWordOfTheFileThatDiffersIsNotTakenForOneBeyondIt) {
  PresetPart(
      {{0, MakeParity(3)}, {kPic16c715.config_address, ConfigCell(kPic16c715.default_config)}});
  const std::string prog = Program({{0, 1}, {1, 2}});
  RecordingView view;
  WriteRun run(view, SetupFor(prog), device());
  EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
  EXPECT_FALSE(run.beyond_file_refused());
  EXPECT_EQ(view.detail.find("ファイルの語は"), std::string::npos) << view.detail;
}

TEST_F(WriteRunTest, AVerifyDifferenceInTheParityBitsAloneIsNamed) {
  // The word 1 encodes to 0007h; the cell lost both parity bits (0004h): no word's encoding.
  PresetPart({{0, MakeParity(1) & ~3},
              {kPic16c715.config_address, ConfigCell(kPic16c715.default_config)}});
  RecordingView view;
  WriteRun run(view, SetupFor(Program({{0, 1}})), device());
  EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[0000h]-[0007h - 0004h]");
  EXPECT_NE(
      view.detail.find("パリティビット (1..0) だけが違います: ファイルの語の符号は 11、PIC は 00"),
      std::string::npos)
      << view.detail;
}

// Other bits differ too: no word about the parity alone.
TEST_F(WriteRunTest, ADifferenceBeyondTheParityBitsSaysNothingOfThem) {
  PresetPart(
      {{0, MakeParity(2)}, {kPic16c715.config_address, ConfigCell(kPic16c715.default_config)}});
  RecordingView other;
  WriteRun again(other, SetupFor(Program({{0, 1}})), device());
  EXPECT_EQ(again.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(other.detail.find("パリティビット"), std::string::npos) << other.detail;
}

TEST_F(WriteRunTest, IdWordsWiderThan14BitsAreRefusedWhenTheRunTakesThem) {
  Spit(file("ids.hex"), ":020000000528D1\r\n:0840000001800240030004C02E\r\n:00000001FF\r\n");
  {
    RecordingView view;
    WriteRun run(view, SetupFor(file("ids.hex").string()), device());
    run.SetIdWords(true);
    EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
    EXPECT_EQ(view.heading, "File Err Report");
    EXPECT_EQ(view.report, "[14ビット超 2行目]");
    EXPECT_EQ(view.detail, "2行目: ID 語 2000h の値 8001h は 14 ビットを超えています");
    EXPECT_EQ(Slurp(trace()), "");  // no device call
  }
  {
    RecordingView view;
    WriteRun run(view, SetupFor(file("ids.hex").string()), device());
    run.SetIdWords(true);
    EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
    EXPECT_EQ(view.report, "[14ビット超 2行目]");
  }
  // Left alone, they are never used.
  RecordingView view;
  WriteRun run(view, SetupFor(file("ids.hex").string()), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded);
}

TEST_F(WriteRunTest, ALoadErrorShowsItsLineAndCause) {
  Spit(file("short.hex"), ":04000000341256\r\n:00000001FF\r\n");
  RecordingView view;
  WriteRun run(view, SetupFor(file("short.hex").string()), device());
  EXPECT_EQ(run.StartRun(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[ファイル異常 6]");
  EXPECT_EQ(view.detail, "1行目: レコードがバイト数より短くなっています");
}

struct ProtectionCase {
  const char* name;
  int config;  // gputils' _CP_ALL, _CP_75, _CP_50
  int first;   // the first protected word
};

class WriteRunProtection : public WriteRunTest,
                           public ::testing::WithParamInterface<ProtectionCase> {};

// A write with a protecting word verifies the program before it programs that word; afterwards the
// protected words cannot be verified, and a verify says so instead of naming a word.
TEST_P(WriteRunProtection, WriteVerifiesBeforeProtectingAndAVerifyAfterItSaysItCannot) {
  const ProtectionCase& c = GetParam();
  const int last = kPic16c715.last_program_address();
  const std::string prog = Program({{c.first, 2}, {last, 3}});
  {
    RecordingView view;
    WriteRun run(view, SetupFor(prog, c.config), device());
    EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
    EXPECT_EQ(view.heading, "File Name (Write Ok)");
    EXPECT_EQ(sleeps.size(), 2u);  // off and on before the verify, and after the protecting word
  }
  const auto cells = PartWords();
  EXPECT_EQ(cells.at(c.first), MakeParity(2));  // the cells hold the program
  EXPECT_EQ(cells.at(kPic16c715.config_address) | 3, ConfigCell(c.config));

  RecordingView view;
  WriteRun run(view, SetupFor(prog, c.config), device());
  EXPECT_EQ(run.StartVerify(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "Verify Err Report");
  char report[64];
  std::snprintf(report, sizeof report, "[保護 %04Xh-%04Xh 照合不可]", c.first, last);
  EXPECT_EQ(view.report, report);
  char detail[64];
  std::snprintf(detail, sizeof detail, "PIC のコンフィグワード %04Xh は", c.config);
  EXPECT_EQ(view.detail.rfind(detail, 0), 0u) << view.detail;
}

INSTANTIATE_TEST_SUITE_P(Settings, WriteRunProtection,
                         ::testing::Values(ProtectionCase{"CpAll", 0x00CF, 0x000},
                                           ProtectionCase{"Cp75", 0x15DF, 0x200},
                                           ProtectionCase{"Cp50", 0x2AEF, 0x400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
