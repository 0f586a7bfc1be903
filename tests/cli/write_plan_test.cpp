// The write plan of corvane-cli's write and verify: the configuration word it chooses and why, the
// refusals and what they say, the simulated part's files it guards, and one plan run on several
// parts.
#include "write_plan.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_word.h"
#include "file_guards.h"
#include "operations/sim_fixture.h"
#include "part_description.h"
#include "part_text.h"
#include "sim_part_files.h"

namespace corvane::cli {
namespace {

using corvane_tests::HexOfWords;
using corvane_tests::RecordingView;
using corvane_tests::Slurp;
using corvane_tests::Spit;
using corvane_tests::TempFolder;
using corvane_tests::TestPart;
using corvane_tests::WordsOfHex;
using corvlink::kPic16c715;

constexpr int kPort = 0x378;

// A configuration word that protects no code, other than the default: another oscillator and the
// watchdog on.
constexpr std::int32_t kOtherWord = (kPic16c715.default_config & ~0x3) ^ 0x5;
// The default word with every code-protect bit cleared.
constexpr std::int32_t kProtectingWord = kPic16c715.default_config & ~kPic16c715.code_protect_bits;
static_assert(!kPic16c715.code_protected(kOtherWord) && kOtherWord != kPic16c715.default_config);
static_assert(kPic16c715.code_protected(kProtectingWord));

// A program of three words, with the configuration word and the ID words when given.
std::map<int, int> Program(std::optional<std::int32_t> config = std::nullopt,
                           std::vector<std::int32_t> ids = {}) {
  std::map<int, int> words = {{0, 0x2805}, {1, 0x1234}, {5, 0x0ABC}};
  if (config) words[kPic16c715.config_address] = *config;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    words[kPic16c715.id_address + static_cast<int>(i)] = ids[i];
  }
  return words;
}

std::shared_ptr<const HexLoader> Loaded(const std::string& text) {
  auto loader = std::make_shared<HexLoader>();
  ReportText report;
  loader->LoadHexBytes(text, report);
  return loader;
}

std::shared_ptr<const HexLoader> Loaded(const std::map<int, int>& words) {
  auto loader = Loaded(HexOfWords(words));
  EXPECT_EQ(loader->errorFlag(), 0) << loader->message();
  return loader;
}

WriteRequest Request(const std::function<void(WriteRequest&)>& ask) {
  WriteRequest request;
  request.file = "prog.hex";
  if (ask) ask(request);
  return request;
}

// --- Refusals -----------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::function<void(WriteRequest&)> ask;
  std::map<int, int> file;
  // The rule needs no file: CheckBeforeLoad refuses it too, before the file is read.
  bool before_load;
  std::vector<std::string> message_names;
};

class WritePlanRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(WritePlanRefuses, WithAMessageThatNamesTheCause) {
  const Refusal& c = GetParam();
  const WriteRequest request = Request(c.ask);
  const PlanResult result = MakeWritePlan(request, std::nullopt, Loaded(c.file));
  ASSERT_FALSE(result.plan) << "planned although it breaks a rule";
  for (const std::string& part : c.message_names) {
    EXPECT_NE(result.error.find(part), std::string::npos) << result.error << "\nlacks: " << part;
  }
  const std::string before = CheckBeforeLoad(request, std::nullopt);
  if (c.before_load) {
    EXPECT_EQ(before, result.error);
  } else {
    EXPECT_EQ(before, "") << "a rule of the file's content, checked before it was read";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WritePlanRefuses,
    ::testing::Values(
        Refusal{"ConfigOverTheWordsBits",
                [](WriteRequest& r) { r.config_text = Hex4(kPic16c715.word_mask + 1); },
                Program(),
                true,
                {"--config " + Hex4(kPic16c715.word_mask + 1), Hex4(kPic16c715.word_mask)}},
        Refusal{"ConfigNotANumber",
                [](WriteRequest& r) { r.config_text = "0x3F3G"; },
                Program(),
                true,
                {"--config 0x3F3G"}},
        Refusal{"ConfigNegative",
                [](WriteRequest& r) { r.config_text = "-1"; },
                Program(),
                true,
                {"--config -1"}},
        Refusal{"ConfigBeyondALong",
                [](WriteRequest& r) { r.config_text = "0x10000000000000000"; },
                Program(),
                true,
                {"--config 0x10000000000000000"}},
        Refusal{"ConfigAndAnOptionFlag",
                [](WriteRequest& r) {
                  r.config_text = Hex4(kOtherWord);
                  r.options["osc"] = "RC";
                },
                Program(),
                true,
                {"--config", "--osc"}},
        Refusal{"ConfigFromFileAndConfig",
                [](WriteRequest& r) {
                  r.config_from_file = true;
                  r.config_text = Hex4(kOtherWord);
                },
                Program(kOtherWord),
                true,
                {"--config-from-file", "--config"}},
        Refusal{"ConfigFromFileAndAnOptionFlag",
                [](WriteRequest& r) {
                  r.config_from_file = true;
                  r.options["wdt"] = "on";
                },
                Program(kOtherWord),
                true,
                {"--config-from-file", "option flags"}},
        Refusal{"UnknownOscillator",
                [](WriteRequest& r) { r.options["osc"] = "XX"; },
                Program(),
                true,
                {"--osc XX"}},
        Refusal{"NeitherOnNorOff",
                [](WriteRequest& r) { r.options["boden"] = "maybe"; },
                Program(),
                true,
                {"--boden maybe"}},
        Refusal{"ConfigBitsWithoutRsMode",
                [](WriteRequest& r) { r.config_bits = true; },
                Program(),
                true,
                {"--config-bits", "--rs-mode"}},
        Refusal{"ConfigFromFileInRsModeWithoutConfigBits",
                [](WriteRequest& r) {
                  r.rs_mode = true;
                  r.config_from_file = true;
                },
                Program(kOtherWord),
                true,
                {"--config-from-file", "--config-bits"}},
        Refusal{"ConfigFromFileWithoutAConfigWord",
                [](WriteRequest& r) { r.config_from_file = true; },
                Program(),
                false,
                {"prog.hex", "no configuration word", Hex4(kPic16c715.config_address),
                 Hex4(kPic16c715.byte_address(kPic16c715.config_address))}},
        Refusal{"VerifyConfigFromFileWithoutAConfigWord",
                [](WriteRequest& r) {
                  r.verify_only = true;
                  r.config_from_file = true;
                },
                Program(),
                false,
                {"prog.hex", "no configuration word"}},
        Refusal{
            "FilesWordOverTheWordsBits",
            [](WriteRequest& r) { r.config_from_file = true; },
            Program(kPic16c715.default_config | (kPic16c715.word_mask + 1)),
            false,
            {"prog.hex", Hex4(kPic16c715.default_config | (kPic16c715.word_mask + 1)), "--config"}},
        Refusal{"IdsFromFileWithoutIdWords",
                [](WriteRequest& r) { r.ids_from_file = true; },
                Program(),
                false,
                {"prog.hex", "no ID words", IdWordRange(), IdByteRange()}},
        Refusal{"VerifyIdsFromFileWithoutIdWords",
                [](WriteRequest& r) {
                  r.verify_only = true;
                  r.ids_from_file = true;
                },
                Program(),
                false,
                {"no ID words"}},
        Refusal{"ProtectingConfigWithoutCodeProtect",
                [](WriteRequest& r) { r.config_text = Hex4(kProtectingWord); },
                Program(),
                false,
                {Hex4(kProtectingWord), "code-protect=on", "--code-protect"}},
        Refusal{"FilesProtectingWordWithoutCodeProtect",
                [](WriteRequest& r) { r.config_from_file = true; },
                Program(kProtectingWord),
                false,
                {Hex4(kProtectingWord), "--code-protect"}},
        Refusal{"ProtectingConfigWithConfigBitsInRsMode",
                [](WriteRequest& r) {
                  r.rs_mode = true;
                  r.config_bits = true;
                  r.config_text = Hex4(kProtectingWord);
                },
                Program(),
                false,
                {"--code-protect"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Any one code-protect bit cleared protects the code: each is refused alone, and allowed with
// --code-protect.
TEST(WritePlanCodeProtection, EachProtectBitAloneIsRefusedUnlessAsked) {
  int bits = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if ((kPic16c715.code_protect_bits >> bit & 1) == 0) continue;
    ++bits;
    const std::int32_t word = kPic16c715.default_config & ~(1 << bit);
    WriteRequest request = Request([&](WriteRequest& r) { r.config_text = Hex4(word); });
    EXPECT_FALSE(MakeWritePlan(request, std::nullopt, Loaded(Program())).plan) << "bit " << bit;
    request.code_protect = true;
    const PlanResult allowed = MakeWritePlan(request, std::nullopt, Loaded(Program()));
    ASSERT_TRUE(allowed.plan) << allowed.error;
    EXPECT_EQ(allowed.plan->config_word, word);
    EXPECT_TRUE(allowed.plan->guards.code_protection_allowed);
  }
  EXPECT_GT(bits, 0);
}

// --- The configuration word chosen --------------------------------------------------------------

// The default word changed by the editor's clicks, as the option flags ask for them.
std::int32_t Clicked(Oscillator osc, std::initializer_list<std::pair<ConfigOption, bool>> boxes) {
  ConfigWord word;
  word.ClickOscillator(osc);
  for (const auto& [option, ticked] : boxes) word.ClickOption(option, ticked);
  return word.word();
}

struct Choice {
  const char* name;
  std::function<void(WriteRequest&)> ask;
  std::map<int, int> file;
  std::int32_t word;
  ConfigFrom from;
  bool config_in_run;
  std::vector<std::string> warning_names;  // none: no warning
};

class WritePlanChooses : public ::testing::TestWithParam<Choice> {};

TEST_P(WritePlanChooses, TheWordItsSourceAndAnyWarning) {
  const Choice& c = GetParam();
  const PlanResult result = MakeWritePlan(Request(c.ask), std::nullopt, Loaded(c.file));
  ASSERT_TRUE(result.plan) << result.error;
  EXPECT_EQ(result.plan->config_word, c.word);
  EXPECT_EQ(result.plan->config_from, c.from);
  EXPECT_EQ(result.plan->config_in_run, c.config_in_run);
  if (c.warning_names.empty()) {
    EXPECT_EQ(result.warning, "");
  } else {
    for (const std::string& part : c.warning_names) {
      EXPECT_NE(result.warning.find(part), std::string::npos)
          << result.warning << "\nlacks: " << part;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WritePlanChooses,
    ::testing::Values(Choice{"NothingChosen",
                             nullptr,
                             Program(),
                             kPic16c715.default_config,
                             ConfigFrom::kDefault,
                             true,
                             {}},
                      Choice{"NothingChosenAndTheFileAgrees",
                             nullptr,
                             Program(kPic16c715.default_config),
                             kPic16c715.default_config,
                             ConfigFrom::kDefault,
                             true,
                             {}},
                      Choice{"OptionFlags",
                             [](WriteRequest& r) {
                               r.options["osc"] = "RC";
                               r.options["wdt"] = "on";
                               r.options["pwrt"] = "off";
                               r.options["parity"] = "on";
                             },
                             Program(),
                             Clicked(Oscillator::kRC, {{ConfigOption::kWatchdogTimer, true},
                                                       {ConfigOption::kPowerUpTimer, false},
                                                       {ConfigOption::kParityCheck, true}}),
                             ConfigFrom::kOptionFlags,
                             true,
                             {}},
                      Choice{"OptionFlagsInEitherCase",
                             [](WriteRequest& r) {
                               r.options["osc"] = "lp";
                               r.options["boden"] = "ON";
                             },
                             Program(),
                             Clicked(Oscillator::kLP, {{ConfigOption::kBrownOutReset, true}}),
                             ConfigFrom::kOptionFlags,
                             true,
                             {}},
                      Choice{"ConfigInHex",
                             [](WriteRequest& r) { r.config_text = Hex4(kOtherWord); },
                             Program(),
                             kOtherWord,
                             ConfigFrom::kConfigWord,
                             true,
                             {}},
                      Choice{"ConfigInDecimal",
                             [](WriteRequest& r) { r.config_text = std::to_string(kOtherWord); },
                             Program(),
                             kOtherWord,
                             ConfigFrom::kConfigWord,
                             true,
                             {}},
                      Choice{"ConfigFromFile",
                             [](WriteRequest& r) { r.config_from_file = true; },
                             Program(kOtherWord),
                             kOtherWord,
                             ConfigFrom::kFile,
                             true,
                             {}},
                      Choice{"ConfigFromFileWithConfigBitsInRsMode",
                             [](WriteRequest& r) {
                               r.rs_mode = true;
                               r.config_bits = true;
                               r.config_from_file = true;
                             },
                             Program(kOtherWord),
                             kOtherWord,
                             ConfigFrom::kFile,
                             true,
                             {}},
                      Choice{"TheFileHoldsAnotherWord",
                             nullptr,
                             Program(kOtherWord),
                             kPic16c715.default_config,
                             ConfigFrom::kDefault,
                             true,
                             {"prog.hex", Hex4(kOtherWord), Hex4(kPic16c715.default_config),
                              "programmed", "--config-from-file"}},
                      Choice{"AVerifyAgainstAFileWithAnotherWord",
                             [](WriteRequest& r) {
                               r.verify_only = true;
                               r.config_text = Hex4(kOtherWord);
                             },
                             Program(kPic16c715.default_config),
                             kOtherWord,
                             ConfigFrom::kConfigWord,
                             true,
                             {Hex4(kPic16c715.default_config), Hex4(kOtherWord), "compared"}},
                      // Rs-Mode without the Config box leaves the configuration word alone: the
                      // file's other word is no matter, nor a word that would protect the code.
                      Choice{"RsModeLeavesTheWordAlone",
                             [](WriteRequest& r) { r.rs_mode = true; },
                             Program(kOtherWord),
                             kPic16c715.default_config,
                             ConfigFrom::kDefault,
                             false,
                             {}},
                      Choice{"RsModeWithAProtectingConfig",
                             [](WriteRequest& r) {
                               r.rs_mode = true;
                               r.config_text = Hex4(kProtectingWord);
                             },
                             Program(),
                             kProtectingWord,
                             ConfigFrom::kConfigWord,
                             false,
                             {}},
                      // A verify programs nothing: a protecting word is only compared.
                      Choice{"VerifyWithAProtectingWord",
                             [](WriteRequest& r) {
                               r.verify_only = true;
                               r.config_from_file = true;
                             },
                             Program(kProtectingWord),
                             kProtectingWord,
                             ConfigFrom::kFile,
                             true,
                             {}},
                      Choice{"ProtectingWordWithCodeProtect",
                             [](WriteRequest& r) {
                               r.config_text = Hex4(kProtectingWord);
                               r.code_protect = true;
                             },
                             Program(),
                             kProtectingWord,
                             ConfigFrom::kConfigWord,
                             true,
                             {}}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

// The guard of code protection counts only where the word is programmed.
TEST(WritePlanCodeProtection, PassedOnlyWhereTheProtectingWordIsProgrammed) {
  const auto plan = [](const std::function<void(WriteRequest&)>& ask) {
    PlanResult result = MakeWritePlan(Request(ask), std::nullopt, Loaded(Program()));
    EXPECT_TRUE(result.plan) << result.error;
    return result.plan.value_or(WritePlan{});
  };
  EXPECT_FALSE(plan(nullptr).guards.code_protection_allowed);
  EXPECT_FALSE(plan([](WriteRequest& r) { r.code_protect = true; }).guards.code_protection_allowed);
  EXPECT_FALSE(plan([](WriteRequest& r) {
                 r.verify_only = true;
                 r.config_text = Hex4(kProtectingWord);
               }).guards.code_protection_allowed);
  EXPECT_TRUE(plan([](WriteRequest& r) {
                r.config_text = Hex4(kProtectingWord);
                r.code_protect = true;
              }).guards.code_protection_allowed);
}

// --- The words the run takes --------------------------------------------------------------------

struct Words {
  const char* name;
  std::function<void(WriteRequest&)> ask;
  bool precheck;
  bool overprogram;
  bool id_words;
};

class WritePlanTakes : public ::testing::TestWithParam<Words> {};

TEST_P(WritePlanTakes, ThePrecheckOverprogrammingAndIdWordsAsAsked) {
  const Words& c = GetParam();
  const PlanResult result =
      MakeWritePlan(Request(c.ask), std::nullopt, Loaded(Program(std::nullopt, {1, 2, 3, 4})));
  ASSERT_TRUE(result.plan) << result.error;
  EXPECT_EQ(result.plan->precheck, c.precheck);
  EXPECT_EQ(result.plan->overprogram, c.overprogram);
  EXPECT_EQ(result.plan->id_words, c.id_words);
  EXPECT_EQ(result.plan->guards.id_words_in_file, c.id_words);
  const WriteSetup setup = result.plan->Setup(kPort, 0, nullptr);
  EXPECT_EQ(setup.precheck, c.precheck);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, WritePlanTakes,
    ::testing::Values(
        Words{"AWrite", nullptr, true, false, false},
        Words{"NoPrecheck", [](WriteRequest& r) { r.no_precheck = true; }, false, false, false},
        Words{"Overprogram", [](WriteRequest& r) { r.overprogram = true; }, true, true, false},
        Words{"IdWords", [](WriteRequest& r) { r.ids_from_file = true; }, true, false, true},
        // A verify programs nothing: no pre-write check, no overprogramming; it compares the ID
        // words when asked.
        Words{"AVerify",
              [](WriteRequest& r) {
                r.verify_only = true;
                r.overprogram = true;
              },
              false, false, false},
        Words{"AVerifyOfTheIdWords",
              [](WriteRequest& r) {
                r.verify_only = true;
                r.ids_from_file = true;
              },
              false, false, true}),
    [](const ::testing::TestParamInfo<Words>& info) { return std::string(info.param.name); });

// A file that did not load is left to the run, which reports it before any device call; only the
// rules that need no file refuse it.
TEST(WritePlanUnloadedFile, IsPlannedForTheRunToReport) {
  const auto broken = Loaded(std::string("020000000528D1\r\n"));
  ASSERT_NE(broken->errorFlag(), 0);
  const PlanResult result = MakeWritePlan(Request([](WriteRequest& r) {
                                            r.config_from_file = true;
                                            r.ids_from_file = true;
                                          }),
                                          std::nullopt, broken);
  ASSERT_TRUE(result.plan) << result.error;
  EXPECT_EQ(result.plan->config_word, kPic16c715.default_config);
  EXPECT_EQ(result.plan->config_from, ConfigFrom::kDefault);
  EXPECT_FALSE(result.plan->guards.id_words_in_file);
  EXPECT_EQ(result.plan->Setup(kPort, 0, nullptr).loaded, broken);

  const PlanResult protecting =
      MakeWritePlan(Request([](WriteRequest& r) { r.config_text = Hex4(kProtectingWord); }),
                    std::nullopt, broken);
  EXPECT_FALSE(protecting.plan);
  EXPECT_NE(protecting.error.find("--code-protect"), std::string::npos) << protecting.error;
}

// --- The simulated part's files ------------------------------------------------------------------

class WritePlanSimFiles : public ::testing::Test {
 protected:
  void SetUp() override { Spit(part_, HexOfWords({{0, 0x1234}})); }

  TempFolder folder_{"writeplan"};
  std::filesystem::path part_ = folder_.path() / "part.hex";
};

TEST_F(WritePlanSimFiles, TheProgramFileMayBeNoSpellingOfThePartsFile) {
  std::filesystem::create_directory(folder_.path() / "sub");
  std::filesystem::create_symlink(part_, folder_.path() / "link.hex");
  std::filesystem::create_hard_link(part_, folder_.path() / "hard.hex");
  const std::vector<std::string> spellings = {
      part_.string(), (folder_.path() / "sub" / ".." / "part.hex").string(),
      (folder_.path() / "." / "part.hex").string(), (folder_.path() / "link.hex").string(),
      (folder_.path() / "hard.hex").string()};
  for (const std::string& spelling : spellings) {
    const WriteRequest request = Request([&](WriteRequest& r) { r.file = spelling; });
    const std::string refusal = CheckBeforeLoad(request, part_);
    EXPECT_NE(refusal.find(spelling + " is the simulated part's own file"), std::string::npos)
        << spelling << ": " << refusal;
    EXPECT_FALSE(MakeWritePlan(request, part_, Loaded(Program())).plan) << spelling;
  }
}

TEST_F(WritePlanSimFiles, APartFileNotMadeYetIsGuardedToo) {
  const std::filesystem::path fresh = folder_.path() / "fresh.hex";
  std::filesystem::create_directory(folder_.path() / "sub");
  const std::string spelling = (folder_.path() / "sub" / ".." / "fresh.hex").string();
  const WriteRequest request = Request([&](WriteRequest& r) { r.file = spelling; });
  EXPECT_NE(CheckBeforeLoad(request, fresh), "");
  EXPECT_EQ(CheckBeforeLoad(request, folder_.path() / "other.hex"), "");
}

TEST_F(WritePlanSimFiles, AnotherFileAndStandardInputPass) {
  const std::string program = (folder_.path() / "prog.hex").string();
  Spit(program, HexOfWords(Program()));
  struct Case {
    std::string file;
    std::optional<std::filesystem::path> sim;
    bool apart;
  };
  for (const Case& c : {Case{program, part_, true}, Case{"-", part_, false},
                        Case{program, std::nullopt, false}, Case{"-", std::nullopt, false}}) {
    const PlanResult result =
        MakeWritePlan(Request([&](WriteRequest& r) { r.file = c.file; }), c.sim, Loaded(Program()));
    ASSERT_TRUE(result.plan) << c.file << ": " << result.error;
    EXPECT_EQ(result.plan->guards.apart_from_sim_file, c.apart) << c.file;
  }
}

TEST_F(WritePlanSimFiles, ReadsOutputMayBeNeitherThePartsFileNorItsLock) {
  const auto lock = SimLockFile(part_);
  ASSERT_TRUE(lock);
  Spit(*lock, "");
  std::filesystem::create_directory(folder_.path() / "sub");
  const std::string lock_spelled = (folder_.path() / "sub" / ".." / lock->filename()).string();
  EXPECT_NE(SimLockClash(part_, lock_spelled).find(lock_spelled + " is the lock file"),
            std::string::npos);
  EXPECT_NE(SimLockClash(part_, lock->string()), "");
  // Through a link to the part, the lock beside the file it resolves to.
  std::filesystem::create_symlink(part_, folder_.path() / "link.hex");
  EXPECT_NE(SimLockClash(folder_.path() / "link.hex", lock->string()), "");

  EXPECT_NE(SimFileClash(part_, part_.string(), "the file it reads the part into")
                .find("would overwrite the file it reads the part into"),
            std::string::npos);
  const std::string other = (folder_.path() / "out.hex").string();
  EXPECT_EQ(SimLockClash(part_, other), "");
  EXPECT_EQ(SimFileClash(part_, other, "the file it reads the part into"), "");
  EXPECT_EQ(SimLockClash(part_, part_.string()), "");
}

// --- One plan, many parts ------------------------------------------------------------------------

// A plan is made once from one load and sets up every part's run: each part gets the file's words,
// its ID words and the planned configuration word, though the file is gone after the load.
TEST(WritePlanReuse, OnePlanProgramsEveryPartFromTheOneLoad) {
  TempFolder folder("planreuse");
  const std::string program = folder / "prog.hex";
  const std::map<int, int> words = Program(kOtherWord, {0x1, 0x2, 0x3, 0x4});
  Spit(program, HexOfWords(words));
  ReportText report;
  auto loader = std::make_shared<HexLoader>();
  loader->LoadHexFile(program.c_str(), report);
  ASSERT_EQ(loader->errorFlag(), 0) << loader->message();
  std::filesystem::remove(program);

  const PlanResult result = MakeWritePlan(Request([&](WriteRequest& r) {
                                            r.file = program;
                                            r.config_from_file = true;
                                            r.ids_from_file = true;
                                          }),
                                          std::nullopt, loader);
  ASSERT_TRUE(result.plan) << result.error;
  const WritePlan plan = *result.plan;

  for (int n = 0; n < 3; ++n) {
    TestPart part;
    RecordingView view;
    WriteRun run(view, plan.Setup(kPort, 0, [](int) {}), part.device());
    ASSERT_TRUE(run.can_start()) << view.report;
    plan.Apply(run);
    EXPECT_EQ(run.StartRun(), RunOutcome::kSucceeded) << "part " << n << ": " << view.report;
    const std::map<int, int> cells = WordsOfHex(Slurp(part.part()));
    for (const auto& [address, word] : words) {
      ASSERT_EQ(cells.count(address), 1u) << "part " << n << " word " << Hex4(address);
      if (address == kPic16c715.config_address) {
        // The part reads the configuration word's two low bits as 1.
        EXPECT_EQ(cells.at(address) | kPic16c715.config_read_as_one_bits,
                  MakeParity(word) | kPic16c715.config_read_as_one_bits);
      } else {
        EXPECT_EQ(cells.at(address), MakeParity(word)) << "part " << n << " word " << Hex4(address);
      }
    }
  }
  EXPECT_EQ(plan.Setup(kPort, 0, nullptr).loaded, loader);
}

// --- The part's numbers as the messages write them ----------------------------------------------

TEST(PartText, BitListsNameSinglesAndRuns) {
  const std::pair<std::int32_t, const char*> cases[] = {{0, ""},
                                                        {0x1, "0"},
                                                        {0x3, "0, 1"},
                                                        {0x7, "0-2"},
                                                        {0x8001, "0, 15"},
                                                        {0x3F30, "4, 5, 8-13"},
                                                        {0x2D, "0, 2, 3, 5"},
                                                        {0x7FFF0000, "16-30"}};
  for (const auto& [mask, text] : cases) EXPECT_EQ(BitList(mask), text) << Hex4(mask);
}

}  // namespace
}  // namespace corvane::cli
