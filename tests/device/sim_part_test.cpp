// The simulated part at the level of line bytes and protocol primitives: power and mode, the
// address counter, command and frame decoding, the read frame's timing on the data line, the
// input register, EPROM pulses, and the faults it reports.
#include "backends/sim_part.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operations.h"
#include "pacing.h"
#include "signalling.h"

namespace corvlink {
namespace {

namespace sig = signalling;
namespace ops = operations;
using Power = SimPart::Power;

constexpr int kPort = 0x378;

class CommentLog final : public TraceSink {
 public:
  void Comment(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

void Enter(SimPart& part, int port = kPort) {
  ops::WriterInit(part, port);
  ops::WriterModeSet(part, port);
}

// Puts the address counter at `address` the way the protocol can: from 0 or from 0x2000.
void GoTo(SimPart& part, int address) {
  Enter(part);
  int from = 0;
  if (address >= 0x2000) {
    sig::LoadConfiguration(part, kPort, 0xFFFF, 0);
    from = 0x2000;
  }
  for (int a = from; a < address; ++a) sig::IncrementAddress(part, kPort, 0);
  ASSERT_EQ(part.address(), address);
}

void Pulse(SimPart& part, std::uint16_t data, std::int32_t length = 100) {
  sig::LoadData(part, kPort, data, 0);
  sig::BeginProgramming(part, kPort, 0);
  part.WaitCount(length);
  sig::EndProgramming(part, kPort, 0);
}

struct PowerCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  Power power;
  int faults;
};

class PowerAndMode : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerAndMode, FollowsTheSupplyAndProgrammingLines) {
  SimPart part;
  part.Open(kPort);
  for (std::uint8_t b : GetParam().bytes) part.PortOut(kPort, b);
  EXPECT_EQ(part.power(), GetParam().power);
  EXPECT_EQ(part.faults(), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PowerAndMode,
    ::testing::Values(PowerCase{"Nothing", {}, Power::kOff, 0},
                      PowerCase{"Idle", {0x34}, Power::kOff, 0},
                      PowerCase{"SupplyStep", {0x34, 0x10}, Power::kSupply, 0},
                      PowerCase{"ModeEntry", {0x34, 0x10, 0x08}, Power::kProgramMode, 0},
                      PowerCase{"ProgrammingVoltageFirst", {0x34, 0x08}, Power::kOff, 1},
                      PowerCase{"IdleSwitchesOff", {0x10, 0x08, 0x34}, Power::kOff, 0},
                      PowerCase{"SupplyStepLeavesMode", {0x10, 0x08, 0x10}, Power::kSupply, 0},
                      PowerCase{"ReEntry", {0x10, 0x08, 0x34, 0x10, 0x08}, Power::kProgramMode, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimPartMode, EntryPutsTheAddressCounterAtZeroAgain) {
  SimPart part;
  Enter(part);
  for (int i = 0; i < 5; ++i) sig::IncrementAddress(part, kPort, 0);
  ASSERT_EQ(part.address(), 5);
  Enter(part);
  EXPECT_EQ(part.address(), 0);
  EXPECT_EQ(part.faults(), 0);
}

struct WrapCase {
  bool config;  // start from Load Configuration (0x2000) instead of 0
  int steps;
  int address;
};

class AddressCounter : public ::testing::TestWithParam<WrapCase> {};

TEST_P(AddressCounter, StepsAndWrapsWithinItsHalf) {
  SimPart part;
  Enter(part);
  if (GetParam().config) sig::LoadConfiguration(part, kPort, 0xFFFF, 0);
  for (int i = 0; i < GetParam().steps; ++i) sig::IncrementAddress(part, kPort, 0);
  EXPECT_EQ(part.address(), GetParam().address);
  EXPECT_EQ(part.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, AddressCounter,
                         ::testing::Values(WrapCase{false, 0, 0},
                                           WrapCase{false,
                                                    corvlink::kPic16c715.last_program_address(),
                                                    corvlink::kPic16c715.last_program_address()},
                                           WrapCase{false, corvlink::kPic16c715.program_words,
                                                    corvlink::kPic16c715.program_words},
                                           WrapCase{false, 0x1FFF, 0x1FFF},
                                           WrapCase{false, 0x2000, 0},  // not into the config area
                                           WrapCase{true, 0, 0x2000}, WrapCase{true, 7, 0x2007},
                                           WrapCase{true, 0x1FFF, 0x3FFF},
                                           WrapCase{true, 0x2000, 0x2000}));

class LoadDataFrame : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(LoadDataFrame, PutsTheSixteenDataBitsInTheLatch) {
  SimPart part;
  Enter(part);
  sig::LoadData(part, kPort, GetParam(), 1);
  EXPECT_EQ(part.latch(), GetParam() & 0xFFFF);
  EXPECT_EQ(part.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Words, LoadDataFrame,
                         ::testing::Values(0x0000, 0xFFFF, 0x48D3, 0x8001, 0x0002, 0x1FFFE));

TEST(SimPartRead, DrivesFrameBitNFromTheRisingEdgeOfClockNToTheNext) {
  SimPart part;
  GoTo(part, 0);
  part.SetCell(0, 0xA5C3);
  sig::SendCommand(part, kPort, sig::kReadData, 0);
  part.PortOut(kPort, kLineReadLow);
  for (int clock = 1; clock <= 18; ++clock) {
    const bool bit = clock >= 2 && clock <= 17 && ((0xA5C3 >> (clock - 2)) & 1) != 0;
    part.PortOut(kPort, kLineReadHigh);
    EXPECT_EQ(part.data_line(), bit) << "clock " << clock << " high";
    part.PortOut(kPort, kLineReadLow);
    EXPECT_EQ(part.data_line(), bit) << "clock " << clock << " low";
  }
  part.PortOut(kPort, kLineClockLowOne);  // released: the line follows the host's data bit
  EXPECT_TRUE(part.data_line());
  part.PortOut(kPort, kLineRest);
  EXPECT_FALSE(part.data_line());
  EXPECT_EQ(part.faults(), 0);
}

class ReadOnPort : public ::testing::TestWithParam<int> {};

TEST_P(ReadOnPort, ReadDataGivesTheCellThroughThatPortsInputBit) {
  const int port = GetParam();
  for (std::uint16_t word : {0x0000, 0xFFFF, 0x48D3, 0x8001, 0x5AA5}) {
    SimPart part;
    part.SetCell(0, word);
    Enter(part, port);
    EXPECT_EQ(sig::ReadData(part, port, 0), word) << port << " " << word;
    EXPECT_EQ(part.faults(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, ReadOnPort, ::testing::Values(0x40, 0x140, 0x278, 0x378, 0x3BC));

struct WordCase {
  int address;
  std::uint16_t preset;  // written with SetCell before reading
  int read;
};

class ReadAddress : public ::testing::TestWithParam<WordCase> {};

TEST_P(ReadAddress, GivesWhatThePartHoldsThere) {
  SimPart part;
  part.SetCell(GetParam().address, GetParam().preset);
  GoTo(part, GetParam().address);
  EXPECT_EQ(sig::ReadData(part, kPort, 0), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReadAddress,
    ::testing::Values(WordCase{0, 0x1234, 0x1234},
                      WordCase{corvlink::kPic16c715.last_program_address(), 0x0002, 0x0002},
                      WordCase{corvlink::kPic16c715.program_words, 0x1234,
                               0x0000},                  // not implemented
                      WordCase{0x1FFF, 0xFFFF, 0x0000},  // not implemented
                      WordCase{0x2000, 0xABCD, 0xABCD}, WordCase{0x2003, 0x0000, 0x0000},
                      WordCase{0x2004, 0xFFFF, 0x0000}, WordCase{0x2006, 0xFFFF, 0x0000},
                      WordCase{0x2007, 0xFCC8, 0xFCCB},  // bits 1..0 always read 1
                      WordCase{0x2007, 0x0000, 0x0003}, WordCase{0x2008, 0xFFFF, 0x0000}));

struct ProtectionCase {
  std::int32_t config;  // the configuration word's 14 bits the part holds
  int address;
  bool protected_word;
};

class ReadProtected : public ::testing::TestWithParam<ProtectionCase> {};

// A protected program word reads as kPic16c715.protection says and takes no more programming; an
// unprotected one, the ID words and the configuration word read as they hold.
TEST_P(ReadProtected, GivesTheProtectedReadOutOrTheCell) {
  const ProtectionCase& c = GetParam();
  SimPart part;
  const std::uint16_t cell = static_cast<std::uint16_t>(ops::MakeParity(0x1234));
  part.SetCell(c.address, cell);
  part.SetCell(kPic16c715.config_address, static_cast<std::uint16_t>(ops::MakeParity(c.config)));
  EXPECT_EQ(part.Protected(c.address), c.protected_word);
  GoTo(part, c.address);
  EXPECT_EQ(sig::ReadData(part, kPort, 0),
            c.protected_word ? kPic16c715.protection.protected_read : cell);
  if (c.address > kPic16c715.last_program_address()) return;
  // A pulse that would clear bits of the cell.
  GoTo(part, c.address);
  ops::RomCodeWrite(part, 0, kPort, 0x0000, 0);
  EXPECT_EQ(part.memory().Cell(c.address) == cell, c.protected_word);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadProtected,
    ::testing::Values(ProtectionCase{0x00CF, 0x000, true}, ProtectionCase{0x00CF, 0x7FF, true},
                      ProtectionCase{0x15DF, 0x1FF, false}, ProtectionCase{0x15DF, 0x200, true},
                      ProtectionCase{0x2AEF, 0x3FF, false}, ProtectionCase{0x2AEF, 0x400, true},
                      ProtectionCase{0x3FFF, 0x000, false}, ProtectionCase{0x3FFF, 0x7FF, false},
                      // Pairs that disagree protect as the widest of them.
                      ProtectionCase{0x3FEF, 0x400, true}, ProtectionCase{0x3FEF, 0x3FF, false},
                      ProtectionCase{0x1AEF, 0x000, true},
                      // The ID words are never protected.
                      ProtectionCase{0x00CF, 0x2000, false},
                      ProtectionCase{0x00CF, 0x2003, false}));

TEST(SimPartRead, APartThatIsOffReadsZeroAndEveryClockIsAFault) {
  CommentLog log;
  SimPart part({}, &log);
  ops::WriterInit(part, kPort);
  EXPECT_EQ(sig::ReadData(part, kPort, 0), 0x0000);
  // The programming voltage coming on without the supply step, then each of the 6 + 18 clocks.
  EXPECT_EQ(part.faults(), 1 + 6 + 18);
  ASSERT_EQ(log.lines.size(), 25u);
  EXPECT_EQ(log.lines[0].rfind("simulated part: programming voltage without the supply", 0), 0u)
      << log.lines[0];
  EXPECT_EQ(log.lines[1].rfind("simulated part: clock while the part is off", 0), 0u)
      << log.lines[1];
}

struct InputCase {
  int port;
  std::uint16_t input_register;
  std::uint8_t line_high;  // the input register while the data line is 1
  std::vector<std::uint16_t> others;
};

class InputRegister : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputRegister, InvertsTheDataLineOnItsBitAndReadsOnesElsewhere) {
  const InputCase c = GetParam();
  SimPart part;
  Enter(part, c.port);
  part.PortOut(static_cast<std::uint16_t>(c.port), kLineClockLowOne);  // host data 1, no clock
  EXPECT_EQ(part.PortIn(c.input_register), c.line_high);
  part.PortOut(static_cast<std::uint16_t>(c.port), kLineRest);
  EXPECT_EQ(part.PortIn(c.input_register), 0xFF);
  part.PortOut(static_cast<std::uint16_t>(c.port), kLineClockLowOne);
  for (std::uint16_t other : c.others) EXPECT_EQ(part.PortIn(other), 0xFF) << other;
}

INSTANTIATE_TEST_SUITE_P(Ports, InputRegister,
                         ::testing::Values(InputCase{0x40, 0x42, 0xFB, {0x40, 0x41, 0x43, 0x379}},
                                           InputCase{0x140, 0x141, 0x7F, {0x140, 0x142, 0x42}},
                                           InputCase{0x378, 0x379, 0x7F, {0x378, 0x37A, 0x279}}));

TEST(SimPartInput, TheOptionFixesTheInputBitWhateverTheLine) {
  for (int input : {0, 1}) {
    SimOptions options;
    options.input = input;
    SimPart part(options);
    Enter(part);
    for (std::uint8_t lines : {kLineRest, kLineClockLowOne}) {
      part.PortOut(kPort, lines);
      EXPECT_EQ(part.PortIn(0x379), input == 1 ? 0xFF : 0x7F) << input;
    }
  }
}

struct PulseCase {
  int address;
  std::uint16_t cell;
  std::uint16_t data;
  int read;
};

class ProgrammingPulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P(ProgrammingPulse, AndsTheLatchIntoTheCellAndNeverSetsABit) {
  const PulseCase c = GetParam();
  SimPart part;
  part.SetCell(c.address, c.cell);
  GoTo(part, c.address);
  Pulse(part, c.data, 123);
  EXPECT_EQ(part.pulse_count(), 1);
  EXPECT_EQ(part.last_pulse_length(), 123);  // bit waits of 0 add nothing
  EXPECT_EQ(part.ReadWord(c.address), c.read);
  EXPECT_EQ(sig::ReadData(part, kPort, 0), c.read);
  EXPECT_EQ(part.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cells, ProgrammingPulse,
                         ::testing::Values(PulseCase{0, 0xFFFF, 0x48D3, 0x48D3},
                                           PulseCase{5, 0xFF00, 0x0FF0, 0x0F00},
                                           PulseCase{7, 0x0000, 0xFFFF, 0x0000},
                                           PulseCase{corvlink::kPic16c715.last_program_address(),
                                                     0x48D3, 0xFFFF, 0x48D3},
                                           PulseCase{0x2001, 0xFFFF, 0x1234, 0x1234},
                                           PulseCase{0x2007, 0xFFFF, 0xFCC8, 0xFCCB},
                                           PulseCase{corvlink::kPic16c715.program_words, 0xFFFF,
                                                     0x0000, 0x0000},  // absent: nothing to program
                                           PulseCase{0x2005, 0xFFFF, 0x0000, 0x0000}));

TEST(SimPartPulse, OnAnAbsentAddressChangesNoMemory) {
  SimPart part;
  GoTo(part, corvlink::kPic16c715.program_words);
  const SimMemory before = part.memory();
  const auto generation = part.generation();
  Pulse(part, 0x0000);
  EXPECT_EQ(part.pulse_count(), 1);
  EXPECT_EQ(part.generation(), generation);
  EXPECT_EQ(part.memory(), before);
}

TEST(SimPartPulse, EachBitNeedsTheGivenNumberOfPulses) {
  SimOptions options;
  options.pulses = 3;
  SimPart part(options);
  GoTo(part, 3);
  Pulse(part, 0xFFF0);
  Pulse(part, 0xFFF0);
  EXPECT_EQ(part.ReadWord(3), 0xFFFF);
  Pulse(part, 0xFF00);  // bits 3..0 have had their third pulse, bits 7..4 their first
  EXPECT_EQ(part.ReadWord(3), 0xFFF0);
  Pulse(part, 0xFF00);
  EXPECT_EQ(part.ReadWord(3), 0xFFF0);
  Pulse(part, 0xFF00);
  EXPECT_EQ(part.ReadWord(3), 0xFF00);
  EXPECT_EQ(part.pulse_count(), 5);
}

struct MinPulseCase {
  int min_pulse_us;
  std::uint64_t pulse_ns;  // from the clock edge that completes Begin Programming to the next
  bool programs;
};

class MinPulse : public ::testing::TestWithParam<MinPulseCase> {};

// On its clock (the realtime option), the part times each pulse from the falling edge that
// completes Begin Programming to the next rising edge.
TEST_P(MinPulse, APulseShorterThanTheMinimumLeavesTheCellAsItWas) {
  const MinPulseCase& c = GetParam();
  SimOptions options;
  options.min_pulse_us = c.min_pulse_us;
  CommentLog log;
  SimPart part(options, &log);
  std::uint64_t now = 1000000;
  part.SetClock([&] { return now; });
  GoTo(part, 5);
  sig::LoadData(part, kPort, 0x48D3, 0);
  sig::BeginProgramming(part, kPort, 0);
  now += c.pulse_ns;
  sig::EndProgramming(part, kPort, 0);
  EXPECT_EQ(part.last_pulse_ns(), c.pulse_ns);
  EXPECT_EQ(part.pulse_count(), 1);
  EXPECT_EQ(part.ReadWord(5), c.programs ? 0x48D3 : 0xFFFF);
  EXPECT_EQ(part.short_pulses(), c.programs ? 0 : 1);
  EXPECT_EQ(part.faults(), 0);
  if (!c.programs) {
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("shorter than minpulse=" + std::to_string(c.min_pulse_us)),
              std::string::npos)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find("at 0x0005"), std::string::npos) << log.lines[0];
  } else {
    EXPECT_TRUE(log.lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MinPulse,
                         ::testing::Values(MinPulseCase{95, 110000, true},
                                           MinPulseCase{95, 95000, true},
                                           MinPulseCase{95, 94999, false},
                                           MinPulseCase{95, 0, false},
                                           MinPulseCase{0, 0, true}));  // off by default

TEST(SimPartMinPulse, WithoutAClockAPulseLastsWhatItsCountsStandFor) {
  SimOptions options;
  options.min_pulse_us = 95;
  Pacing pacing;  // what its context was told
  SimPart part(options, nullptr, &pacing);
  const auto pulse = [&](int address, std::int32_t counts) {
    GoTo(part, address);
    sig::LoadData(part, kPort, 0x0000, 0);
    sig::BeginProgramming(part, kPort, 0);
    part.WaitCount(counts / 10);  // a bit wait and the pulse, as the protocol has them
    part.WaitCount(counts);
    sig::EndProgramming(part, kPort, 0);
  };
  // No TimingCount given: a count is the nominal turn of 10 ns.
  pulse(0, 8000);  // 88 us
  pulse(1, 9000);  // 99 us
  pacing.SetTiming(1000);
  pulse(2, 800);  // 88 us of a TimingCount of 1000
  pulse(3, 1000);
  EXPECT_EQ(part.ReadWord(0), 0xFFFF);
  EXPECT_EQ(part.ReadWord(1), 0x0000);
  EXPECT_EQ(part.ReadWord(2), 0xFFFF);
  EXPECT_EQ(part.ReadWord(3), 0x0000);
  EXPECT_EQ(part.short_pulses(), 2);
}

TEST(SimPartMinPulse, AShortPulseGivesNoChargeTowardsTheNeededPulses) {
  SimOptions options;
  options.min_pulse_us = 50;
  options.pulses = 2;
  SimPart part(options);
  std::uint64_t now = 0;
  part.SetClock([&] { return now; });
  const auto pulse = [&](std::uint64_t ns) {
    sig::LoadData(part, kPort, 0x0000, 0);
    sig::BeginProgramming(part, kPort, 0);
    now += ns;
    sig::EndProgramming(part, kPort, 0);
  };
  GoTo(part, 7);
  pulse(100000);
  pulse(1000);
  pulse(1000);
  EXPECT_EQ(part.ReadWord(7), 0xFFFF);  // one good pulse of the two it needs
  pulse(100000);
  EXPECT_EQ(part.ReadWord(7), 0x0000);
  EXPECT_EQ(part.short_pulses(), 2);
  EXPECT_EQ(part.pulse_count(), 4);
}

TEST(SimPartMemory, ReadingAndPulsesThatChangeNothingKeepTheGeneration) {
  SimPart part;
  part.SetCell(0, 0x48D3);
  const auto generation = part.generation();
  GoTo(part, 0);
  sig::ReadData(part, kPort, 0);
  Pulse(part, 0x48D3);  // already holds it
  Pulse(part, 0xFFFF);
  EXPECT_EQ(part.generation(), generation);
  Pulse(part, 0x0000);
  EXPECT_GT(part.generation(), generation);
}

struct FaultCase {
  const char* name;
  std::function<void(SimPart&)> drive;
  int faults;
  const char* last;
};

class ProtocolFault : public ::testing::TestWithParam<FaultCase> {};

// A frame clocked in by hand, with the given start and stop bits around the data.
void Frame(SimPart& part, int code, bool start, std::uint16_t data, bool stop) {
  sig::SendCommand(part, kPort, code, 0);
  auto bit = [&](bool one) { one ? sig::SendOne(part, kPort, 0) : sig::SendZero(part, kPort, 0); };
  bit(start);
  for (int b = 0; b < 16; ++b) bit(((data >> b) & 1) != 0);
  bit(stop);
}

TEST_P(ProtocolFault, IsCountedAndCommentedInTheTrace) {
  const FaultCase& c = GetParam();
  CommentLog log;
  SimPart part({}, &log);
  Enter(part);
  c.drive(part);
  EXPECT_EQ(part.faults(), c.faults);
  EXPECT_NE(part.last_fault().find(c.last), std::string::npos) << part.last_fault();
  ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(c.faults));
  if (c.faults == 0) return;
  EXPECT_EQ(log.lines.back().rfind("simulated part: " + part.last_fault(), 0), 0u)
      << log.lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProtocolFault,
    ::testing::Values(FaultCase{"StartBitOne",
                                [](SimPart& p) {
                                  Frame(p, sig::kLoadData, true, 0x1234, false);
                                  EXPECT_EQ(p.latch(), 0xFFFF);  // the frame is not taken
                                },
                                1, "start bit is 1"},
                      FaultCase{"StopBitOne",
                                [](SimPart& p) {
                                  Frame(p, sig::kLoadData, false, 0x1234, true);
                                  EXPECT_EQ(p.latch(), 0xFFFF);
                                },
                                1, "stop bit is 1"},
                      FaultCase{"GoodFrameAfterABadOne",
                                [](SimPart& p) {
                                  Frame(p, sig::kLoadData, true, 0x1234, false);
                                  sig::LoadData(p, kPort, 0x4321, 0);
                                  EXPECT_EQ(p.latch(), 0x4321);
                                },
                                1, "start bit is 1"},
                      FaultCase{"UnknownCommand",
                                [](SimPart& p) {
                                  sig::SendCommand(p, kPort, 1, 0);
                                  sig::SendCommand(p, kPort, 63, 0);
                                },
                                2, "unknown command 63"},
                      FaultCase{"EndWithoutBegin",
                                [](SimPart& p) { sig::EndProgramming(p, kPort, 0); }, 1,
                                "End Programming without Begin"},
                      FaultCase{"BeginDuringPulse",
                                [](SimPart& p) {
                                  sig::BeginProgramming(p, kPort, 0);
                                  sig::BeginProgramming(p, kPort, 0);
                                  sig::EndProgramming(p, kPort, 0);
                                  EXPECT_EQ(p.pulse_count(), 1);
                                },
                                1, "Begin Programming (8) during a programming pulse"},
                      FaultCase{"ReadEnableOffInReadFrame",
                                [](SimPart& p) {
                                  sig::SendCommand(p, kPort, sig::kReadData, 0);
                                  for (int i = 0; i < 18; ++i) sig::SendZero(p, kPort, 0);
                                },
                                18, "read enable off during a read frame"},
                      FaultCase{"SwitchedOffInPulse",
                                [](SimPart& p) {
                                  p.SetCell(0, 0xFFFF);
                                  sig::LoadData(p, kPort, 0x0000, 0);
                                  sig::BeginProgramming(p, kPort, 0);
                                  ops::WriterInit(p, kPort);
                                  EXPECT_EQ(p.ReadWord(0), 0xFFFF);
                                  EXPECT_EQ(p.pulse_count(), 0);
                                },
                                1, "switched off during a programming pulse"},
                      FaultCase{"ClockWhileOff",
                                [](SimPart& p) {
                                  ops::WriterInit(p, kPort);
                                  sig::IncrementAddress(p, kPort, 0);
                                },
                                1 + 6, "clock while the part is off"},
                      FaultCase{"CleanSession",
                                [](SimPart& p) {
                                  ops::RomCodeWrite(p, 0, kPort, 0x1234, 0);
                                  ops::ConfigWrite(p, kPort, 0x3F32, 0);
                                  ops::WriterInit(p, kPort);
                                },
                                0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvlink
