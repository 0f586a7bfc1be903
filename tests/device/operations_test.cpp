// The eight operations on a recording port: which primitives each one sends, in which order, with
// which wait counts, and how it judges what it reads back. The expected traffic is built from the
// primitives themselves, whose bytes signalling_test pins down.
#include "operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recording_port.h"
#include "signalling.h"

namespace corvlink {
namespace {

using corvane_tests::Access;
using corvane_tests::RecordingPort;
namespace ops = operations;
namespace sig = signalling;

constexpr int kPort = 0x378;
constexpr int kOk = 0xFFFFF;

// A port whose part answers every ReadData with the given words, one after the other.
RecordingPort Answering(std::initializer_list<std::uint16_t> words, int port = kPort) {
  RecordingPort io;
  for (std::uint16_t w : words) io.ScriptWord(w, sig::InputMask(port));
  return io;
}

// The same accesses in the same order, the bytes read aside (the scripts differ).
void ExpectSameTrafficButReads(const RecordingPort& io, const RecordingPort& expected) {
  ASSERT_EQ(io.log.size(), expected.log.size());
  for (std::size_t i = 0; i < io.log.size(); ++i) {
    if (io.log[i].kind != 'R') {
      ASSERT_EQ(io.log[i], expected.log[i]) << i;
    }
  }
}

// The traffic of one program cycle of overprogramming: a try without its read-back.
void Cycle(RecordingPort& io, int encoded, int timing, int t) {
  sig::LoadData(io, kPort, encoded, t);
  sig::BeginProgramming(io, kPort, t);
  io.WaitCount(timing);
  sig::EndProgramming(io, kPort, t);
}

// The traffic of one programming try with the pulse of `timing` and bit wait `t`: a program cycle
// and its read-back.
void Try(RecordingPort& io, int encoded, int timing, int t) {
  Cycle(io, encoded, timing, t);
  sig::ReadData(io, kPort, t);
}

TEST(RomCodeWrite, ProgramsTheEncodedWordAndStepsTheAddress) {
  RecordingPort io = Answering({0xFFFD});
  EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, 0x3FFF, 250), kOk);

  RecordingPort expected = Answering({0xFFFD});
  Try(expected, 0xFFFD, 250, 25);
  sig::IncrementAddress(expected, kPort, 25);
  EXPECT_EQ(io.log, expected.log);
}

TEST(RomCodeWrite, SkipsAWordOfExactly0xFFFFButStillStepsTheAddress) {
  RecordingPort io;
  EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, 0xFFFF, 100), kOk);
  RecordingPort expected;
  sig::IncrementAddress(expected, kPort, 10);
  EXPECT_EQ(io.log, expected.log);

  // Only the whole value counts: 0x1FFFF is programmed (as 0x3FFF).
  RecordingPort other = Answering({0xFFFD});
  EXPECT_EQ(ops::RomCodeWrite(other, 0, kPort, 0x1FFFF, 100), kOk);
  EXPECT_EQ(other.Count('R'), 16);
}

// Read-back 0x48D0 differs from MakeParity(0x1234) = 0x48D3 only in the parity bits.
struct ModeCase {
  int mode;
  int tries;
  int result;
};

class RomCodeWriteMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RomCodeWriteMode, MasksTheParityBitsOnlyForModeOne) {
  const ModeCase c = GetParam();
  RecordingPort io;
  for (int i = 0; i < 25; ++i) io.ScriptWord(0x48D0, 0x80);  // every try reads the same word
  EXPECT_EQ(ops::RomCodeWrite(io, c.mode, kPort, 0x1234, 0), c.result);
  EXPECT_EQ(io.Count('R'), 16 * c.tries);
}

INSTANTIATE_TEST_SUITE_P(Modes, RomCodeWriteMode,
                         ::testing::Values(ModeCase{1, 1, kOk}, ModeCase{0, 25, 0x48D0},
                                           ModeCase{2, 25, 0x48D0}, ModeCase{-1, 25, 0x48D0}));

TEST(RomCodeWrite, GivesUpAfter25TriesWithTheLastReadUnmaskedEvenInModeOne) {
  RecordingPort io;
  for (int i = 0; i < 24; ++i) io.ScriptWord(0x0000, 0x80);
  io.ScriptWord(0x1235, 0x80);  // the 25th read
  io.ScriptWord(0x48D3, 0x80);  // never read: there is no 26th try
  EXPECT_EQ(ops::RomCodeWrite(io, 1, kPort, 0x1234, 40), 0x1235);

  RecordingPort expected;
  for (int i = 0; i < 25; ++i) Try(expected, 0x48D3, 40, 4);
  sig::IncrementAddress(expected, kPort, 4);
  ASSERT_NO_FATAL_FAILURE(ExpectSameTrafficButReads(io, expected));
  for (std::size_t i = 0; i < io.log.size(); ++i) {
    ASSERT_EQ(io.log[i].kind, expected.log[i].kind) << i;
  }
}

TEST(RomCodeWrite, StopsAtTheFirstMatchingRead) {
  RecordingPort io = Answering({0x0000, 0x0000, 0x48D3, 0x48D3});
  EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, 0x1234, 0), kOk);
  EXPECT_EQ(io.Count('R'), 3 * 16);
}

TEST(ConfigWrite, LoadsTheEncodedWordAndSucceedsOnlyWithBothParityBitsSet) {
  RecordingPort io = Answering({0xFCC8, 0xFCCA, 0xFCCB});
  EXPECT_EQ(ops::ConfigWrite(io, kPort, 0x3F32, 30), kOk);

  RecordingPort expected;
  sig::LoadConfiguration(expected, kPort, 0xFFFF, 3);
  for (int i = 0; i < 7; ++i) sig::IncrementAddress(expected, kPort, 3);
  for (int i = 0; i < 3; ++i) Try(expected, 0xFCC8, 30, 3);  // e, not e OR 3; no increment after
  ExpectSameTrafficButReads(io, expected);
}

TEST(ConfigWrite, ReturnsThe25thReadOnFailure) {
  RecordingPort io;
  for (int i = 0; i < 24; ++i) io.ScriptWord(0xFCC8, 0x80);
  io.ScriptWord(0xFCC9, 0x80);
  EXPECT_EQ(ops::ConfigWrite(io, kPort, 0x3F32, 0), 0xFCC9);
  EXPECT_EQ(io.Count('R'), 25 * 16);
}

// The reads a word gives before it reads back: `misses` wrong ones, then the right one.
struct OverprogramCase {
  int misses;
  int result;
  int cycles;  // further pulses after the tries
};

class RomCodeWriteOverprogram : public ::testing::TestWithParam<OverprogramCase> {};

TEST_P(RomCodeWriteOverprogram, AWordThatTookNTriesGets3NMorePulsesWithTheSameData) {
  const OverprogramCase& c = GetParam();
  RecordingPort io;
  for (int i = 0; i < c.misses; ++i) io.ScriptWord(0x0000, 0x80);
  io.ScriptWord(0x48D3, 0x80);
  EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, 0x1234, 250, {ops::Algorithm::kOverprogram}), c.result);

  const int tries = std::min(c.misses + 1, 25);
  RecordingPort expected;
  for (int i = 0; i < tries; ++i) Try(expected, 0x48D3, 250, 25);
  for (int i = 0; i < c.cycles; ++i) Cycle(expected, 0x48D3, 250, 25);
  sig::IncrementAddress(expected, kPort, 25);
  ExpectSameTrafficButReads(io, expected);
  EXPECT_EQ(io.Count('R'), 16 * tries);  // the extra pulses are not read back
}

INSTANTIATE_TEST_SUITE_P(Tries, RomCodeWriteOverprogram,
                         ::testing::Values(OverprogramCase{0, kOk, 3}, OverprogramCase{1, kOk, 6},
                                           OverprogramCase{24, kOk, 75},
                                           // never read back: a failure, no more pulses
                                           OverprogramCase{25, 0x0000, 0}));

TEST(RomCodeWriteOverprogram, AWordOf0xFFFFIsStillNotProgrammed) {
  RecordingPort io;
  EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, 0xFFFF, 100, {ops::Algorithm::kOverprogram}), kOk);
  RecordingPort expected;
  sig::IncrementAddress(expected, kPort, 10);
  EXPECT_EQ(io.log, expected.log);
}

struct ConfigOverprogramCase {
  std::uint16_t read;
  int result;
};

class ConfigWriteOverprogram : public ::testing::TestWithParam<ConfigOverprogramCase> {};

TEST_P(ConfigWriteOverprogram, Gives100PulsesThenOneReadBack) {
  RecordingPort io = Answering({GetParam().read, 0xFCCB});
  EXPECT_EQ(ops::ConfigWrite(io, kPort, 0x3F32, 30, {ops::Algorithm::kOverprogram}),
            GetParam().result);

  RecordingPort expected;
  sig::LoadConfiguration(expected, kPort, 0xFFFF, 3);
  for (int i = 0; i < 7; ++i) sig::IncrementAddress(expected, kPort, 3);
  for (int i = 0; i < 100; ++i) Cycle(expected, 0xFCC8, 30, 3);
  sig::ReadData(expected, kPort, 3);
  ExpectSameTrafficButReads(io, expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, ConfigWriteOverprogram,
                         ::testing::Values(ConfigOverprogramCase{0xFCCB, kOk},
                                           // both parity bits must read 1, as without it
                                           ConfigOverprogramCase{0xFCC8, 0xFCC8},
                                           ConfigOverprogramCase{0xFFFF, 0xFFFF}));

TEST(IdAddressSet, IsLoadConfigurationAloneWithATenthOfTheTimingForItsWaits) {
  RecordingPort io;
  ops::IdAddressSet(io, kPort, 250);
  RecordingPort expected;
  sig::LoadConfiguration(expected, kPort, 0xFFFF, 25);
  EXPECT_EQ(io.log, expected.log);
  EXPECT_EQ(io.Count('R'), 0);
}

TEST(ConfigRead, GoesToTheConfigurationWordAndReadsItWhole) {
  RecordingPort io = Answering({0xFCC9});
  EXPECT_EQ(ops::ConfigRead(io, kPort, 20), 0xFCC9);
  RecordingPort expected = Answering({0xFCC9});
  sig::LoadConfiguration(expected, kPort, 0xFFFF, 2);
  for (int i = 0; i < 7; ++i) sig::IncrementAddress(expected, kPort, 2);
  sig::ReadData(expected, kPort, 2);
  EXPECT_EQ(io.log, expected.log);
}

TEST(RomCodeRead, ReadsThenStepsTheAddress) {
  RecordingPort io = Answering({0x1234});
  EXPECT_EQ(ops::RomCodeRead(io, kPort, 10), 0x1234);
  RecordingPort expected = Answering({0x1234});
  sig::ReadData(expected, kPort, 1);
  sig::IncrementAddress(expected, kPort, 1);
  EXPECT_EQ(io.log, expected.log);
}

struct CheckCase {
  std::uint16_t read;
  int result;
};

class ElseCheckResult : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ElseCheckResult, IsOkOnlyForAnErasedWord) {
  RecordingPort io = Answering({GetParam().read});
  EXPECT_EQ(ops::ElseCheck(io, kPort, 0), GetParam().result);
  EXPECT_EQ(io.Count('W'), 51 + 14);  // ReadData, then IncrementAddress
}

INSTANTIATE_TEST_SUITE_P(Reads, ElseCheckResult,
                         ::testing::Values(CheckCase{0xFFFF, kOk}, CheckCase{0xFFFE, 0xFFFE},
                                           CheckCase{0xFFFC, 0xFFFC}, CheckCase{0x0000, 0x0000}));

struct TimingCase {
  int timing;
  int bit_wait;  // the count of every pause between line bytes
  int us = 10;   // the bit wait chosen, in microseconds of the timing's 100
};

class TimingCounts : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingCounts, BitWaitsGetTheChosenShareTruncatedTowardZeroAndThePulseTheWholeCount) {
  const TimingCase c = GetParam();
  RecordingPort io = Answering({0x48D3});
  ops::RomCodeWrite(io, 0, kPort, 0x1234, c.timing, {ops::Algorithm::kPlain, c.us});
  int pulse_waits = 0;
  for (std::size_t i = 0; i < io.log.size(); ++i) {
    if (io.log[i].kind != 'P') continue;
    if (io.log[i].value == c.timing && c.timing != c.bit_wait) {
      ++pulse_waits;
    } else {
      EXPECT_EQ(io.log[i].value, c.bit_wait) << i;
    }
  }
  EXPECT_EQ(pulse_waits, 1);
  EXPECT_EQ(io.Count('P'), 49 + 12 + 1 + 12 + 49 + 12);
  EXPECT_EQ(corvlink::BitWait(c.timing, c.us), c.bit_wait);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TimingCounts,
    ::testing::Values(TimingCase{9, 0}, TimingCase{-19, -1}, TimingCase{19, 1},
                      TimingCase{12345, 1234},
                      // Shorter bit waits: the same share of 100 us, truncated the same way.
                      TimingCase{10000, 100, 1}, TimingCase{10000, 500, 5}, TimingCase{99, 0, 1},
                      TimingCase{-199, -1, 1}, TimingCase{12345, 864, 7},
                      // The largest counts: no overflow on the way.
                      TimingCase{2147483647, 214748364}, TimingCase{2147483647, 21474836, 1},
                      TimingCase{-2147483647 - 1, -214748364}));

TEST(WriterInitAndModeSet, WriteTheirBytesOnlyWithoutWaits) {
  RecordingPort io;
  ops::WriterInit(io, 0x40);
  ops::WriterModeSet(io, 0x40);
  const std::vector<Access> expected = {{'W', 0x40, 0x34}, {'W', 0x40, 0x10}, {'W', 0x40, 0x08}};
  EXPECT_EQ(io.log, expected);
}

// Every program cycle tells the port of its programming span just before Begin Programming: its
// twelve bit waits, the pulse and the first bit wait of End Programming.
struct QuietSpanCase {
  const char* what;
  int misses;  // wrong reads before the right one
  ops::Algorithm algorithm;
  int timing;
  std::int32_t span;
};

class ProgramCycleQuietSpan : public ::testing::TestWithParam<QuietSpanCase> {};

TEST_P(ProgramCycleQuietSpan, IsAskedBeforeEveryBeginProgramming) {
  const QuietSpanCase& c = GetParam();
  RecordingPort io;
  for (int i = 0; i < c.misses; ++i) io.ScriptWord(0x0000, 0x80);
  io.ScriptWord(0x48D3, 0x80);
  ops::RomCodeWrite(io, 0, kPort, 0x1234, c.timing, {c.algorithm});

  RecordingPort begin;
  sig::BeginProgramming(begin, kPort, c.timing / 10);
  int pulses = 0;
  for (const Access& a : io.log) pulses += a.kind == 'P' && a.value == c.timing ? 1 : 0;
  ASSERT_GT(pulses, 0);
  ASSERT_EQ(io.quiet_spans.size(), static_cast<std::size_t>(pulses));
  for (const auto& asked : io.quiet_spans) {
    EXPECT_EQ(asked.count, c.span);
    ASSERT_LE(asked.at + begin.log.size() + 1, io.log.size());
    const std::vector<Access> next(
        io.log.begin() + static_cast<std::ptrdiff_t>(asked.at),
        io.log.begin() + static_cast<std::ptrdiff_t>(asked.at + begin.log.size()));
    EXPECT_EQ(next, begin.log);
    EXPECT_EQ(io.log[asked.at + begin.log.size()], (Access{'P', 0, c.timing}));  // the pulse
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCycleQuietSpan,
    ::testing::Values(
        QuietSpanCase{"first try", 0, ops::Algorithm::kPlain, 10000, 23000},
        QuietSpanCase{"third try", 2, ops::Algorithm::kPlain, 250, 575},
        QuietSpanCase{"overprogrammed", 1, ops::Algorithm::kOverprogram, 10000, 23000},
        // 13 x 214748364 + 2147483647 does not fit: the span is the largest count
        QuietSpanCase{"largest timing", 0, ops::Algorithm::kPlain, 2147483647, 2147483647}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(ConfigWriteOverprogram, AsksForAQuietSpanBeforeEachOfItsPulses) {
  RecordingPort io = Answering({0xFCCB, 0xFCCB});
  ops::ConfigWrite(io, kPort, 0x3F32, 10000, {ops::Algorithm::kOverprogram});
  ASSERT_EQ(io.quiet_spans.size(), 100u);  // its 100 pulses
  for (const auto& asked : io.quiet_spans) EXPECT_EQ(asked.count, 23000);
}

}  // namespace
}  // namespace corvlink
