// The eight device operations, unchanged, driving the simulated part: what they program and read,
// how their retries meet EPROM cells that take several pulses or cannot take the word at all, the
// configuration word's fixed parity bits, the timing counts as the part sees them, and the address
// counter the callers rely on.
#include <gtest/gtest.h>

#include <vector>

#include "backends/sim_part.h"
#include "operations.h"
#include "signalling.h"

namespace corvlink {
namespace {

namespace ops = operations;

constexpr int kPort = 0x378;
constexpr int kOk = 0xFFFFF;

SimOptions Pulses(int n) {
  SimOptions o;
  o.pulses = n;
  return o;
}

SimOptions Input(int value) {
  SimOptions o;
  o.input = value;
  return o;
}

void Enter(SimPart& part, int port = kPort) {
  ops::WriterInit(part, port);
  ops::WriterModeSet(part, port);
}

class WriteAndVerify : public ::testing::TestWithParam<int> {};

// The write run's order: program from address 0 up, configuration word, off and on, read back.
TEST_P(WriteAndVerify, ReadsBackWhatWasWrittenOnEveryPort) {
  const int port = GetParam();
  const std::vector<int> words = {0x1234, 0x0000, 0x3FFF, 0xFFFF, 0x2000, 0x0155, 0x2AAA};
  SimPart part;
  Enter(part, port);
  for (int w : words) EXPECT_EQ(ops::RomCodeWrite(part, 0, port, w, 30), kOk) << w;
  EXPECT_EQ(ops::ConfigWrite(part, port, 0x3F32, 30), kOk);
  ops::WriterInit(part, port);
  Enter(part, port);
  for (std::size_t a = 0; a < words.size(); ++a) {
    const int expected = words[a] == 0xFFFF ? 0xFFFF : ops::MakeParity(words[a]);
    EXPECT_EQ(part.memory().program[a], expected) << a;
    EXPECT_EQ(ops::RomCodeRead(part, port, 30), expected) << a;
  }
  EXPECT_EQ(ops::ElseCheck(part, port, 30), kOk);  // the next word is still erased
  EXPECT_EQ(ops::ConfigRead(part, port, 30), 0xFCCB);
  ops::WriterInit(part, port);
  // One pulse for each word but the skipped 0xFFFF, and one for the configuration word.
  EXPECT_EQ(part.pulse_count(), static_cast<int>(words.size()));
  EXPECT_EQ(part.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, WriteAndVerify, ::testing::Values(0x40, 0x140, 0x278, 0x378));

// A cell preset to 0xFFFC takes MakeParity(0x1234) = 0x48D3 as 0x48D0: right data, parity bits
// cleared.
struct ModeCase {
  int mode;
  int result;
  int pulses;
};

class RomCodeWriteMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RomCodeWriteMode, ModeOneForgivesParityBitsTheCellCannotTake) {
  SimPart part;
  part.SetCell(0, 0xFFFC);
  Enter(part);
  EXPECT_EQ(ops::RomCodeWrite(part, GetParam().mode, kPort, 0x1234, 0), GetParam().result);
  EXPECT_EQ(part.pulse_count(), GetParam().pulses);
  EXPECT_EQ(part.memory().program[0], 0x48D0);
  EXPECT_EQ(part.address(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, RomCodeWriteMode,
                         ::testing::Values(ModeCase{1, kOk, 1}, ModeCase{0, 0x48D0, 25},
                                           ModeCase{2, 0x48D0, 25}, ModeCase{-1, 0x48D0, 25}));

TEST(RomCodeWriteOnSim, ACellHoldingOtherDataFailsAfter25PulsesWithWhatItReads) {
  SimPart part;
  part.SetCell(0, ops::MakeParity(0x0001));  // 0x0007
  Enter(part);
  // 0x48D3 AND 0x0007 = 0x0003; in mode 1 too the result keeps its parity bits as read.
  EXPECT_EQ(ops::RomCodeWrite(part, 1, kPort, 0x1234, 0), 0x0003);
  EXPECT_EQ(part.pulse_count(), 25);
  EXPECT_EQ(part.memory().program[0], 0x0003);
  EXPECT_EQ(part.address(), 1);                                  // stepped after a failure too
  EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x1234, 0), kOk);  // the next word is erased
  EXPECT_EQ(part.pulse_count(), 26);
}

struct PulsesCase {
  int needed;
  int result;
  int pulses;
  std::uint16_t cell;
};

class CellsNeedingPulses : public ::testing::TestWithParam<PulsesCase> {};

TEST_P(CellsNeedingPulses, RomCodeWriteKeepsPulsingUpTo25Times) {
  const PulsesCase c = GetParam();
  SimPart part(Pulses(c.needed));
  Enter(part);
  EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x1234, 10), c.result);
  EXPECT_EQ(part.pulse_count(), c.pulses);
  EXPECT_EQ(part.memory().program[0], c.cell);
  EXPECT_EQ(part.address(), 1);
}

INSTANTIATE_TEST_SUITE_P(Pulses, CellsNeedingPulses,
                         ::testing::Values(PulsesCase{1, kOk, 1, 0x48D3},
                                           PulsesCase{5, kOk, 5, 0x48D3},
                                           PulsesCase{25, kOk, 25, 0x48D3},
                                           PulsesCase{26, 0xFFFF, 25, 0xFFFF}));

class OverprogrammedCells : public ::testing::TestWithParam<int> {};

// A part whose cells need N pulses: each word then takes N tries and gets 3N more.
TEST_P(OverprogrammedCells, EachWordGetsFourTimesTheTriesItTook) {
  const int needed = GetParam();
  SimPart part(Pulses(needed));
  Enter(part);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x1234 + a, 10, {ops::Algorithm::kOverprogram}),
              kOk);
    EXPECT_EQ(part.pulse_count(), 4 * needed * (a + 1));
    EXPECT_EQ(part.memory().program[a], ops::MakeParity(0x1234 + a));
    EXPECT_EQ(part.address(), a + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Pulses, OverprogrammedCells, ::testing::Values(1, 2, 25));

TEST(ConfigWriteOnSim, OverprogrammingGivesTheConfigurationWord100Pulses) {
  SimPart part(Pulses(2));
  Enter(part);
  EXPECT_EQ(ops::ConfigWrite(part, kPort, 0x3F32, 20, {ops::Algorithm::kOverprogram}), kOk);
  EXPECT_EQ(part.pulse_count(), 100);
  EXPECT_EQ(part.ReadWord(0x2007), 0xFCCB);
}

// From anywhere in program memory, the word operations then walk the four ID words.
TEST(IdWordsOnSim, AreReachedFromProgramMemoryAndWrittenAndReadLikeProgramWords) {
  SimPart part;
  Enter(part);
  for (int a = 0; a < 5; ++a) ops::RomCodeRead(part, kPort, 10);
  ops::IdAddressSet(part, kPort, 10);
  EXPECT_EQ(part.address(), 0x2000);
  const int ids[4] = {1, 2, 0xFFFF, 0x3FFF};  // 0xFFFF: not programmed, but stepped over
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, ids[i], 10), kOk);
  EXPECT_EQ(part.address(), 0x2004);
  EXPECT_EQ(part.ReadWord(0x2000), ops::MakeParity(1));
  EXPECT_EQ(part.ReadWord(0x2001), ops::MakeParity(2));
  EXPECT_EQ(part.ReadWord(0x2002), 0xFFFF);
  EXPECT_EQ(part.ReadWord(0x2003), 0xFFFD);
  EXPECT_EQ(part.ReadWord(0x2007), 0xFFFF);  // untouched
  Enter(part);
  ops::IdAddressSet(part, kPort, 10);
  EXPECT_EQ(ops::RomCodeRead(part, kPort, 10), ops::MakeParity(1));
  EXPECT_EQ(ops::ElseCheck(part, kPort, 10), ops::MakeParity(2));
  EXPECT_EQ(ops::ElseCheck(part, kPort, 10), kOk);
  EXPECT_EQ(part.faults(), 0);
}

TEST(ConfigWriteOnSim, LoadsTheEncodedWordAndSucceedsOnItsFixedParityBits) {
  SimPart part;
  Enter(part);
  EXPECT_EQ(ops::ConfigWrite(part, kPort, 0x3F32, 20), kOk);
  EXPECT_EQ(part.pulse_count(), 1);
  EXPECT_EQ(part.latch(), 0xFCC8);  // loaded without bits 1..0
  EXPECT_EQ(part.address(), 0x2007);
  EXPECT_EQ(ops::ConfigRead(part, kPort, 20), 0xFCCB);
  EXPECT_EQ(part.address(), 0x2007);
  EXPECT_EQ(part.faults(), 0);
}

TEST(ConfigWriteOnSim, FailsAfter25PulsesOnAConfigurationWordThatCannotTakeIt) {
  SimPart part;
  part.SetCell(0x2007, 0x0003);
  Enter(part);
  EXPECT_EQ(ops::ConfigWrite(part, kPort, 0x3F32, 0), 0x0003);
  EXPECT_EQ(part.pulse_count(), 25);
  EXPECT_EQ(part.address(), 0x2007);
}

struct CheckCase {
  std::uint16_t cell;
  int result;
};

class ElseCheckOnSim : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ElseCheckOnSim, IsOkOnlyForAnErasedCellAndStepsTheCounter) {
  SimPart part;
  part.SetCell(4, GetParam().cell);
  Enter(part);
  for (int a = 0; a < 4; ++a) ASSERT_EQ(ops::ElseCheck(part, kPort, 0), kOk);
  EXPECT_EQ(ops::ElseCheck(part, kPort, 0), GetParam().result);
  EXPECT_EQ(part.address(), 5);
}

INSTANTIATE_TEST_SUITE_P(Cells, ElseCheckOnSim,
                         ::testing::Values(CheckCase{0xFFFF, kOk}, CheckCase{0xFFFE, 0xFFFE},
                                           CheckCase{0x0000, 0x0000}));

// Between the clock that completes Begin Programming and the one that completes End Programming
// come the pulse wait and 12 bit waits: the one after Begin's last clock and 11 of End's clocking.
struct TimingCase {
  int timing;
  int bit_wait;
};

class PulseLength : public ::testing::TestWithParam<TimingCase> {};

TEST_P(PulseLength, CarriesTheWholeTimingCountAndATenthForEachBitWait) {
  const TimingCase c = GetParam();
  SimPart part;
  Enter(part);
  EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x1234, c.timing), kOk);
  EXPECT_EQ(part.pulse_count(), 1);
  EXPECT_EQ(part.last_pulse_length(), c.timing + 12 * c.bit_wait);
  EXPECT_EQ(ops::ConfigWrite(part, kPort, 0x3F32, c.timing), kOk);
  EXPECT_EQ(part.last_pulse_length(), c.timing + 12 * c.bit_wait);
}

INSTANTIATE_TEST_SUITE_P(Counts, PulseLength,
                         ::testing::Values(TimingCase{9, 0}, TimingCase{-19, -1}, TimingCase{19, 1},
                                           TimingCase{250, 25}));

TEST(AddressCounterOnSim, EveryWordOperationStepsItAndSkippedWordsToo) {
  SimPart part;
  Enter(part);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0xFFFF, 0), kOk);
  EXPECT_EQ(part.pulse_count(), 0);
  EXPECT_EQ(part.address(), 3);
  EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x3FFF, 0), kOk);  // 0x3FFF is programmed
  EXPECT_EQ(part.memory().program[3], 0xFFFD);
  EXPECT_EQ(ops::RomCodeRead(part, kPort, 0), 0xFFFF);
  EXPECT_EQ(ops::ElseCheck(part, kPort, 0), kOk);
  EXPECT_EQ(part.address(), 6);
  EXPECT_EQ(ops::ConfigRead(part, kPort, 0), 0xFFFF);
  EXPECT_EQ(part.address(), 0x2007);
  Enter(part);
  EXPECT_EQ(part.address(), 0);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(ops::RomCodeRead(part, kPort, 0), 0xFFFF);
  EXPECT_EQ(ops::RomCodeRead(part, kPort, 0), 0xFFFD);
  for (std::size_t a = 0; a < part.memory().program.size(); ++a) {
    if (a != 3) {
      ASSERT_EQ(part.memory().program[a], 0xFFFF) << a;
    }
  }
}

TEST(AddressCounterOnSim, ABlankCheckOfTheWholePartEndsAtTheLastWord) {
  SimPart part;
  part.SetCell(corvlink::kPic16c715.last_program_address(), 0x0002);
  Enter(part);
  for (int a = 0; a < corvlink::kPic16c715.last_program_address(); ++a)
    ASSERT_EQ(ops::ElseCheck(part, kPort, 0), kOk) << a;
  EXPECT_EQ(ops::ElseCheck(part, kPort, 0), 0x0002);
  EXPECT_EQ(ops::ElseCheck(part, kPort, 0), 0x0000);  // the word after the last is not implemented
}

struct InputCase {
  int input;
  int read;
  int check;
  int write;
};

class FixedInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(FixedInput, ReadsTheSameWhateverThePartHolds) {
  const InputCase c = GetParam();
  SimPart part(Input(c.input));
  part.SetCell(0, 0x48D3);
  Enter(part);
  EXPECT_EQ(ops::RomCodeRead(part, kPort, 0), c.read);
  EXPECT_EQ(ops::ElseCheck(part, kPort, 0), c.check);
  EXPECT_EQ(ops::RomCodeWrite(part, 0, kPort, 0x1234, 0), c.write);
  EXPECT_EQ(part.pulse_count(), 25);
  EXPECT_EQ(ops::ConfigRead(part, kPort, 0), c.read);
}

// input=1: no part in the adapter (the line reads 0); input=0: no adapter on the port.
INSTANTIATE_TEST_SUITE_P(Inputs, FixedInput,
                         ::testing::Values(InputCase{1, 0x0000, 0x0000, 0x0000},
                                           InputCase{0, 0xFFFF, kOk, 0xFFFF}));

TEST(SimWithoutModeEntry, ReadsZerosAndCountsTheClocksAsFaults) {
  SimPart part;
  part.SetCell(0, 0x48D3);
  ops::WriterInit(part, kPort);
  EXPECT_EQ(ops::RomCodeRead(part, kPort, 0), 0x0000);
  // The programming voltage without the supply step, then every clock of Read Data, its frame
  // and Increment Address.
  EXPECT_EQ(part.faults(), 1 + 6 + 18 + 6);
  EXPECT_EQ(part.memory().program[0], 0x48D3);
}

}  // namespace
}  // namespace corvlink
