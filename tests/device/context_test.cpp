// A context: the port its setting names and what a program chose for it. Another setting between
// runs (WriterPortSelect) puts each run on its own part; the bit wait (WriterBitWaitSet) gives
// every pause between line bytes its count.
#include "context.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backends/sim_file.h"
#include "corvlink.h"
#include "operations.h"

namespace corvlink {
namespace {

using corvane_tests::Slurp;
using corvane_tests::TempFolder;

constexpr int kPort = 0x378;
constexpr int kTiming = 10000;  // 100 us once told; bit waits of 1000 counts at the default
constexpr int kErased = 0xFFFF;

// Programs `words` from address 0 up, between a mode entry and the idle byte; how many read back.
int Program(Context& c, const std::vector<int>& words) {
  c.WriterInit(kPort);
  c.WriterModeSet(kPort);
  int ok = 0;
  for (const int word : words) ok += c.RomCodeWrite(0, kPort, word, kTiming) == kWriterOk ? 1 : 0;
  c.WriterInit(kPort);
  return ok;
}

// The words of a part's file from address 0, encoded as the part holds them.
std::vector<int> FileWords(const std::string& file, std::size_t n) {
  const SimFileLoad load = LoadSimFile(file);
  EXPECT_TRUE(load.memory.has_value()) << load.error;
  std::vector<int> words;
  for (std::size_t a = 0; a < n && load.memory; ++a) words.push_back(load.memory->program[a]);
  return words;
}

std::vector<int> Encoded(const std::vector<int>& words) {
  std::vector<int> out;
  for (const int w : words) out.push_back(operations::MakeParity(w));
  return out;
}

// Whether another user of the part's file could have it now: its lock is free.
bool LockFree(const std::string& file) {
  Context other("sim:" + file, "", Context::Backends::kSimulatedOnly);
  return other.WriterPortOpen(kPort, nullptr, 0) == kPortOpenOk;
}

std::string Reason(Context& c) {
  char reason[512];
  c.WriterPortOpen(kPort, reason, sizeof reason);
  return reason;
}

TEST(ContextPortSelect, EachSettingsRunLandsOnItsOwnPartAndTheOldOneIsLetGo) {
  const TempFolder dir("context");
  const std::string a = dir / "part-1.hex";
  const std::string b = dir / "part-2.hex";
  Context c("sim:" + a, "", Context::Backends::kSimulatedOnly);
  ASSERT_EQ(Program(c, {0x0123, 0x0456}), 2);
  EXPECT_FALSE(LockFree(a)) << "a part in use is held";

  ASSERT_EQ(c.WriterPortSelect(("sim:" + b).c_str()), kPortOpenOk);
  EXPECT_TRUE(LockFree(a)) << "the first part is let go at the select";
  ASSERT_EQ(c.WriterPortOpen(kPort, nullptr, 0), kPortOpenOk);
  ASSERT_EQ(Program(c, {0x3210, 0x0654, 0x0777}), 3);

  EXPECT_EQ(FileWords(a, 3),
            (std::vector<int>{Encoded({0x0123})[0], Encoded({0x0456})[0], kErased}));
  EXPECT_EQ(FileWords(b, 3), Encoded({0x3210, 0x0654, 0x0777}));
  EXPECT_FALSE(LockFree(b));

  // And back to the first: it holds what it was given, and takes more.
  ASSERT_EQ(c.WriterPortSelect(("sim:" + a).c_str()), kPortOpenOk);
  EXPECT_TRUE(LockFree(b));
  c.WriterInit(kPort);
  c.WriterModeSet(kPort);
  EXPECT_EQ(c.RomCodeRead(kPort, kTiming), operations::MakeParity(0x0123));
  c.WriterInit(kPort);
}

// A select while the part is still on (a run that never switched it off) switches it off first:
// the idle byte reaches the old part, which saves what it took, and the trace shows it.
TEST(ContextPortSelect, APartLeftOnIsSwitchedOffBeforeItIsLetGo) {
  const TempFolder dir("context");
  const std::string a = dir / "a.hex";
  const std::string trace = dir / "trace.txt";
  Context c("sim:" + a, trace, Context::Backends::kSimulatedOnly);
  c.WriterInit(kPort);
  c.WriterModeSet(kPort);
  ASSERT_EQ(c.RomCodeWrite(0, kPort, 0x1555, kTiming), kWriterOk);

  ASSERT_EQ(c.WriterPortSelect(("sim:" + dir / "b.hex").c_str()), kPortOpenOk);
  const std::string lines = Slurp(trace);  // flushed at the idle byte
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");
  std::size_t idle = 0;
  for (auto at = lines.find("W 0378 34\n"); at != std::string::npos;
       at = lines.find("W 0378 34\n", at + 1)) {
    ++idle;
  }
  EXPECT_EQ(idle, 2u);  // the run's first WriterInit, and the select's
  EXPECT_EQ(FileWords(a, 1), Encoded({0x1555}));
  EXPECT_TRUE(LockFree(a));

  // A part switched off is not switched off again: nothing more goes to the lines.
  const std::string after = Slurp(trace);
  ASSERT_EQ(c.WriterPortSelect(("sim:" + a).c_str()), kPortOpenOk);
  EXPECT_EQ(Slurp(trace), after);
}

struct RefusedCase {
  const char* name;
  std::string setting;  // "@" stands for the test's folder
  int code;
  const char* reason;  // a part of the reason WriterPortOpen gives afterwards
};

class ContextPortSelectRefused : public ::testing::TestWithParam<RefusedCase> {};

// A setting that gives no backend is answered with WriterPortOpen's code for it, and nothing of
// the old part is kept: its lock is free, and the runs that follow touch no part at all.
TEST_P(ContextPortSelectRefused, KeepsNothingAndDrivesNoEarlierPart) {
  const RefusedCase& rc = GetParam();
  const TempFolder dir("context");
  const std::string a = dir / "a.hex";
  std::string setting = rc.setting;
  if (const auto at = setting.find('@'); at != std::string::npos) {
    setting.replace(at, 1, dir.path().string());
  }
  Context c("sim:" + a, "", Context::Backends::kSimulatedOnly);
  ASSERT_EQ(Program(c, {0x0001}), 1);

  EXPECT_EQ(c.WriterPortSelect(setting.c_str()), rc.code);
  EXPECT_TRUE(LockFree(a));
  EXPECT_EQ(c.WriterPortOpen(kPort, nullptr, 0), rc.code);
  EXPECT_NE(Reason(c).find(rc.reason), std::string::npos) << Reason(c);
  EXPECT_EQ(Program(c, {0x0002, 0x0003}), 0);
  EXPECT_EQ(FileWords(a, 2), (std::vector<int>{Encoded({0x0001})[0], kErased}));
  EXPECT_FALSE(std::filesystem::exists(dir / "made.hex"));

  // A good setting afterwards works as ever.
  ASSERT_EQ(c.WriterPortSelect(("sim:" + dir / "c.hex").c_str()), kPortOpenOk);
  EXPECT_EQ(Program(c, {0x0004}), 1);
  EXPECT_EQ(FileWords(dir / "c.hex", 1), Encoded({0x0004}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContextPortSelectRefused,
    ::testing::Values(RefusedCase{"Unknown", "lpt1", kPortBadSetting, "\"lpt1\""},
                      RefusedCase{"NoFile", "sim:", kPortBadSetting, "names no file"},
                      RefusedCase{"BadOption", "sim:@/made.hex,pulses=0", kPortBadSetting,
                                  "pulses needs a whole number"},
                      RefusedCase{"RealPortInATest", "direct", kPortUnsupported,
                                  "only the simulated part"}),
    [](const auto& info) { return std::string(info.param.name); });

// A setuid or setgid program takes no simulated part's file from a select either; a plain one
// does. Nothing is made at the path it was given.
TEST(ContextPortSelect, ASetIdProgramTakesNoFileFromASelect) {
  struct Case {
    const char* name;
    ProcessIds ids;
    bool refused;
  };
  for (const Case& k : {Case{"plain user", {1000, 1000, 1000, 1000}, false},
                        Case{"setuid root", {1000, 0, 1000, 1000}, true},
                        Case{"setgid", {1000, 1000, 1000, 7}, true}}) {
    const TempFolder dir("context");
    const std::string part = dir / "part.hex";
    // Its first setting names no file: a port of its own, made before the select.
    Context c("sim:", "", Context::Backends::kSimulatedOnly, k.ids);
    c.WriterPortOpen(kPort, nullptr, 0);
    EXPECT_EQ(c.WriterPortSelect(("sim:" + part).c_str()),
              k.refused ? kPortBadSetting : kPortOpenOk)
        << k.name;
    EXPECT_EQ(Program(c, {0x0ABC}), k.refused ? 0 : 1) << k.name;
    if (k.refused) {
      EXPECT_NE(Reason(c).find("setuid or setgid"), std::string::npos) << Reason(c);
    }
    EXPECT_EQ(std::filesystem::exists(part), !k.refused) << k.name;
  }
}

// Before the first device call a select makes and opens nothing: no trace file, no part file; it
// only answers for the setting, which the first device call then takes.
TEST(ContextPortSelect, BeforeTheFirstDeviceCallNothingIsMade) {
  const TempFolder dir("context");
  const std::string trace = dir / "trace.txt";
  Context c("sim:" + dir / "first.hex", trace, Context::Backends::kSimulatedOnly);
  EXPECT_EQ(c.WriterPortSelect("sim:"), kPortBadSetting);
  EXPECT_EQ(c.WriterPortSelect(("sim:" + dir / "second.hex").c_str()), kPortOpenOk);
  EXPECT_FALSE(std::filesystem::exists(trace));
  EXPECT_FALSE(std::filesystem::exists(dir / "second.hex.lock"));
  ASSERT_EQ(Program(c, {0x0042}), 1);
  EXPECT_EQ(FileWords(dir / "second.hex", 1), Encoded({0x0042}));
  EXPECT_FALSE(std::filesystem::exists(dir / "first.hex"));
  EXPECT_TRUE(std::filesystem::exists(trace));
}

// Null reads CORVLINK_PORT again, as it is at the select.
TEST(ContextPortSelect, NullTakesTheEnvironmentsSettingAsItIsNow) {
  const TempFolder dir("context");
  const char* was = std::getenv("CORVLINK_PORT");
  const std::string before = was != nullptr ? was : "";
  Context c("sim:" + dir / "own.hex", "", Context::Backends::kSimulatedOnly);
  ASSERT_EQ(Program(c, {0x0011}), 1);
  setenv("CORVLINK_PORT", ("sim:" + dir / "env.hex").c_str(), 1);
  EXPECT_EQ(c.WriterPortSelect(nullptr), kPortOpenOk);
  if (was != nullptr) {
    setenv("CORVLINK_PORT", before.c_str(), 1);
  } else {
    unsetenv("CORVLINK_PORT");
  }
  ASSERT_EQ(Program(c, {0x0022}), 1);
  EXPECT_EQ(FileWords(dir / "own.hex", 1), Encoded({0x0011}));
  EXPECT_EQ(FileWords(dir / "env.hex", 1), Encoded({0x0022}));
}

// The wait counts of a text trace of one word's write, by count: how many waits had it.
std::map<int, int> WaitCounts(const std::string& trace) {
  std::map<int, int> counts;
  std::istringstream lines(Slurp(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("P ", 0) == 0) ++counts[std::stoi(line.substr(2))];
  }
  return counts;
}

struct BitWaitCase {
  const char* name;
  int set;        // what WriterBitWaitSet is given, after 3
  int answer;     // what it answers
  int bit_count;  // every wait but the pulse in the trace of a write at kTiming
};

class ContextBitWait : public ::testing::TestWithParam<BitWaitCase> {};

// The trace of a simulated part whose waits are only counted shows the count every pause got:
// timing x microseconds / 100 between line bytes, the undivided timing for the pulse. A value out
// of range changes nothing (the 3 us set before stays).
TEST_P(ContextBitWait, EveryPauseBetweenLineBytesGetsItsShareAndThePulseStays) {
  const BitWaitCase& bc = GetParam();
  const TempFolder dir("context");
  const std::string trace = dir / "trace.txt";
  Context c("sim:" + dir / "part.hex", trace, Context::Backends::kSimulatedOnly);
  ASSERT_EQ(c.WriterBitWaitSet(3), 0);
  EXPECT_EQ(c.WriterBitWaitSet(bc.set), bc.answer);
  ASSERT_EQ(Program(c, {0x2805}), 1);
  // Two waits a clock: Load Data's 24 clocks, Begin and End Programming's 6 each, Read Data's 24,
  // Increment Address's 6; and each frame's one pause with read enable between command and data.
  const std::map<int, int> expected{{bc.bit_count, 2 * (24 + 6 + 6 + 24 + 6) + 2}, {kTiming, 1}};
  EXPECT_EQ(WaitCounts(trace), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContextBitWait,
                         ::testing::Values(BitWaitCase{"Ten", 10, 0, 1000},  // the default's
                                           BitWaitCase{"One", 1, 0, 100},
                                           BitWaitCase{"Seven", 7, 0, 700},
                                           BitWaitCase{"Zero", 0, -1, 300},
                                           BitWaitCase{"Eleven", 11, -1, 300},
                                           BitWaitCase{"MinusTen", -10, -1, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContextBitWait, StartsAtTheProtocolsTenth) {
  const TempFolder dir("context");
  const std::string trace = dir / "trace.txt";
  Context c("sim:" + dir / "part.hex", trace, Context::Backends::kSimulatedOnly);
  c.WriterInit(kPort);
  c.WriterModeSet(kPort);
  c.RomCodeRead(kPort, kTiming);
  c.WriterInit(kPort);
  EXPECT_EQ(WaitCounts(trace), (std::map<int, int>{{kTiming / 10, 2 * (24 + 6) + 1}}));
}

// What one context is told reaches no other: the process's context and a test's own keep their
// timing, bit wait and overprogramming apart.
TEST(Context, TwoContextsShareNoSetting) {
  const TempFolder dir("context");
  Context one("sim:" + dir / "one.hex", dir / "one.txt", Context::Backends::kSimulatedOnly);
  Context two("sim:" + dir / "two.hex", dir / "two.txt", Context::Backends::kSimulatedOnly);
  EXPECT_EQ(one.WriterTimingSet(kTiming), 0);
  EXPECT_EQ(one.WriterBitWaitSet(1), 0);
  EXPECT_EQ(one.WriterOverprogramSet(1), 0);
  EXPECT_EQ(two.WriterTimingSet(0), 0);
  EXPECT_EQ(two.WriterOverprogramSet(0), 0);
  EXPECT_EQ(Context::Process().pacing().timing(), 0);
  ASSERT_EQ(Program(one, {0x0000}), 1);
  ASSERT_EQ(Program(two, {0x0000}), 1);
  const std::map<int, int> waits_one = WaitCounts(dir / "one.txt");
  const std::map<int, int> waits_two = WaitCounts(dir / "two.txt");
  EXPECT_EQ(waits_one.at(kTiming), 4);  // overprogrammed: the pulse that took and 3 more
  EXPECT_EQ(waits_one.count(kTiming / 10), 0u);
  EXPECT_GT(waits_one.at(kTiming / 100), 0);  // bit waits of 1 us
  EXPECT_EQ(waits_two.at(kTiming), 1);
  EXPECT_EQ(waits_two.count(kTiming / 100), 0u);
  EXPECT_GT(waits_two.at(kTiming / 10), 0);
  EXPECT_EQ(one.WriterPulseStat(kPulseCount), 4);
  EXPECT_EQ(two.WriterPulseStat(kPulseCount), 1);
}

// A simulated part that stretches its pulses tells each one as its count's time and the stretch,
// whatever the machine does meanwhile: the pulse watch of a program can be shown without loading
// the machine. The part takes the longer pulse and programs the word.
TEST(Context, AStretchedPartTellsItsPulsesAsItsOwnAccountHasThem) {
  const TempFolder dir("context");
  Context c("sim:" + dir / "part.hex" + ",stretch=4000", "", Context::Backends::kSimulatedOnly);
  c.WriterTimingSet(kTiming);
  ASSERT_EQ(Program(c, {0x1234, 0x0000}), 2);
  EXPECT_EQ(c.WriterPulseStat(kPulseCount), 2);
  EXPECT_EQ(c.WriterPulseStat(kPulseShortest), 4100000);  // 100 us of count and 4 ms held up
  EXPECT_EQ(c.WriterPulseStat(kPulseLongest), 4100000);
}

}  // namespace
}  // namespace corvlink
