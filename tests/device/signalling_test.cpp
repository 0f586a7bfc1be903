// The line traffic of each protocol primitive, byte for byte, with its reads and waits.
#include "signalling.h"

#include <gtest/gtest.h>

#include <vector>

#include "recording_port.h"

namespace corvlink {
namespace {

using corvane_tests::Access;
using corvane_tests::RecordingPort;
namespace sig = signalling;

// A port whose input register is the next address, 0x379, with the input bit at 0x80.
constexpr int kPort = 0x378;
constexpr int kWait = 7;

// Builds a log of writes alone. Comparing a whole log with it therefore also proves that no read
// and no wait took place.
std::vector<Access> W(std::initializer_list<int> bytes) {
  std::vector<Access> v;
  for (int b : bytes) v.push_back({'W', kPort, b});
  return v;
}

// The line bytes of corvlink.h are the eight values of the adapter's line table, built from its
// bits.
TEST(LineTable, TheLineBytesAreTheEightOfTheAdapter) {
  EXPECT_EQ(kLineData, 0x01);
  EXPECT_EQ(kLineClock, 0x02);
  EXPECT_EQ(kLineReadEnable, 0x04);
  EXPECT_EQ(kLineVpp, 0x08);
  EXPECT_EQ(kLineSupplyStep, 0x10);
  EXPECT_EQ(kLineSupplyOff, 0x20);
  const std::vector<int> bytes(sig::kLineBytes.begin(), sig::kLineBytes.end());
  // Each byte is a sum of the bits above: 0x34 is supply off, supply step and read enable (0x20 +
  // 0x10 + 0x04), 0x0B is Vpp, clock and data (0x08 + 0x02 + 0x01). The order in the table is
  // checked as well.
  EXPECT_EQ(bytes, (std::vector<int>{0x34, 0x10, 0x08, 0x0B, 0x09, 0x0A, 0x0C, 0x0E}));
}

TEST(Signalling, SendOneHoldsDataThroughTheFallingEdgeAndEndsWithoutWait) {
  RecordingPort io;
  sig::SendOne(io, kPort, kWait);
  // The clock falls from 0x0B to 0x09 while data stays high for one more wait; then data drops to
  // 0x08. That last write has no wait behind it, so a one bit costs three writes but two waits.
  const std::vector<Access> expected = {
      {'W', kPort, 0x0B}, {'P', 0, kWait}, {'W', kPort, 0x09}, {'P', 0, kWait}, {'W', kPort, 0x08}};
  EXPECT_EQ(io.log, expected);
}

TEST(Signalling, SendZeroWaitsAfterEachWrite) {
  RecordingPort io;
  sig::SendZero(io, kPort, kWait);
  // Data is low from the start, so the falling clock already leaves the rest state 0x08 and no
  // third write is needed.
  const std::vector<Access> expected = {
      {'W', kPort, 0x0A}, {'P', 0, kWait}, {'W', kPort, 0x08}, {'P', 0, kWait}};
  EXPECT_EQ(io.log, expected);
}

// Writes, reads and waits per primitive; commands are sent bit 0 first and every one bit costs
// one write more than a zero bit.
struct CountCase {
  const char* name;
  void (*run)(PortBackend&);
  int writes;
  int reads;
  int waits;
  int last = 0x08;  // the byte the lines are left with: the rest state, or idle
};

// A command is six bits at two writes and two waits each, plus a write per one bit: 14 has three
// ones, so 12 + 3 = 15. A loaded word adds 6 writes for pause, start and stop bit, then 2 or 3 per
// data bit. Its waits are 12 for the command, 1 for the pause and 2 for each of 18 bits, 49 in
// all. ReadData is 13 writes of command, 1 to turn read enable on, 18 clocks of 2, and 1 to rest:
// 51.
const CountCase kCounts[] = {
    {"SendOne", [](PortBackend& io) { sig::SendOne(io, kPort, 1); }, 3, 0, 2},
    {"SendZero", [](PortBackend& io) { sig::SendZero(io, kPort, 1); }, 2, 0, 2},
    {"Command0", [](PortBackend& io) { sig::SendCommand(io, kPort, 0, 1); }, 12, 0, 12},
    {"Command2", [](PortBackend& io) { sig::SendCommand(io, kPort, 2, 1); }, 13, 0, 12},
    {"Command4", [](PortBackend& io) { sig::SendCommand(io, kPort, 4, 1); }, 13, 0, 12},
    {"Command8", [](PortBackend& io) { sig::SendCommand(io, kPort, 8, 1); }, 13, 0, 12},
    {"Command6", [](PortBackend& io) { sig::SendCommand(io, kPort, 6, 1); }, 14, 0, 12},
    {"Command14", [](PortBackend& io) { sig::SendCommand(io, kPort, 14, 1); }, 15, 0, 12},
    {"LoadConfigurationFFFF", [](PortBackend& io) { sig::LoadConfiguration(io, kPort, 0xFFFF, 1); },
     12 + 6 + 48, 0, 49},
    {"LoadData0", [](PortBackend& io) { sig::LoadData(io, kPort, 0, 1); }, 13 + 6 + 32, 0, 49},
    {"LoadData8000", [](PortBackend& io) { sig::LoadData(io, kPort, 0x8000, 1); }, 13 + 6 + 33, 0,
     49},
    {"ReadData", [](PortBackend& io) { sig::ReadData(io, kPort, 1); }, 51, 16, 49},
    {"IncrementAddress", [](PortBackend& io) { sig::IncrementAddress(io, kPort, 1); }, 14, 0, 12},
    {"BeginProgramming", [](PortBackend& io) { sig::BeginProgramming(io, kPort, 1); }, 13, 0, 12},
    {"EndProgramming", [](PortBackend& io) { sig::EndProgramming(io, kPort, 1); }, 15, 0, 12},
    {"Idle", [](PortBackend& io) { sig::Idle(io, kPort); }, 1, 0, 0, 0x34},
    {"EnterMode", [](PortBackend& io) { sig::EnterMode(io, kPort); }, 2, 0, 0},
};

class SignallingCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(SignallingCounts, MakeTheirNumberOfWritesReadsAndWaits) {
  RecordingPort io;
  GetParam().run(io);
  EXPECT_EQ(io.Count('W'), GetParam().writes);
  EXPECT_EQ(io.Count('R'), GetParam().reads);
  EXPECT_EQ(io.Count('P'), GetParam().waits);
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // written.
  ASSERT_FALSE(io.Writes().empty());
  EXPECT_EQ(io.Writes().back(), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(All, SignallingCounts, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Signalling, CommandsGoOutBitZeroFirstAndOnlySixBits) {
  RecordingPort a;
  sig::SendCommand(a, kPort, 14, 1);  // 0 1 1 1 0 0
  std::vector<std::uint8_t> expected = {0x0A, 0x08, 0x0B, 0x09, 0x08, 0x0B, 0x09, 0x08,
                                        0x0B, 0x09, 0x08, 0x0A, 0x08, 0x0A, 0x08};
  EXPECT_EQ(a.Writes(), expected);

  RecordingPort b;
  // Bits 6 and 12 lie above the six that are sent, so the traffic must equal that of a plain 14.
  sig::SendCommand(b, kPort, 14 | 0x40 | 0x1000, 1);
  EXPECT_EQ(b.Writes(), expected);
}

TEST(Signalling, DataFrameIsCommandPauseStartBitDataLsbFirstStopBit) {
  RecordingPort io;
  sig::LoadData(io, kPort, 0x0001, 3);
  std::vector<Access> expected;
  // These two helpers append the traffic of one bit with a wait count of 3, so the frame below
  // reads as a sequence of bits.
  auto zero = [&] {
    expected.insert(expected.end(),
                    {{'W', kPort, 0x0A}, {'P', 0, 3}, {'W', kPort, 0x08}, {'P', 0, 3}});
  };
  auto one = [&] {
    expected.insert(
        expected.end(),
        {{'W', kPort, 0x0B}, {'P', 0, 3}, {'W', kPort, 0x09}, {'P', 0, 3}, {'W', kPort, 0x08}});
  };
  zero(), one(), zero(), zero(), zero(), zero();  // command 2
  // The pause raises read enable for one wait, without a clock, and drops it again with no wait
  // after.
  expected.insert(expected.end(), {{'W', kPort, 0x0C}, {'P', 0, 3}, {'W', kPort, 0x08}});  // pause
  zero();                               // start bit
  one();                                // data bit 0
  for (int i = 1; i < 16; ++i) zero();  // data bits 1..15
  zero();                               // stop bit
  EXPECT_EQ(io.log, expected);
}

TEST(Signalling, DataBitsAbove15NeverReachTheLines) {
  RecordingPort a;
  RecordingPort b;
  // Bit 16 is set here and nowhere in 0xFFFF. The logs are compared whole, so an extra bit would
  // show in the waits as well as in the writes.
  sig::LoadData(a, kPort, 0x1FFFF, 1);
  sig::LoadData(b, kPort, 0xFFFF, 1);
  EXPECT_EQ(a.log, b.log);
}

TEST(Signalling, ReadDataSamplesJustAfterEachFallingEdgeOfTheMiddleSixteenClocks) {
  RecordingPort io;
  // With mask 0x80 a one bit is scripted as 0x7F and a zero bit as 0xFF, since the adapter inverts
  // the line.
  io.ScriptWord(0xA5C3, 0x80);
  EXPECT_EQ(sig::ReadData(io, kPort, 2), 0xA5C3);

  // After the command: read enable on, a leading clock, 16 sampled clocks, a trailing clock.
  std::vector<Access> tail(io.log.end() - (1 + 1 + 4 + 16 * 5 + 4 + 1), io.log.end());
  // The tail is 91 entries: 2 to turn read enable on, 4 for the leading clock, 16 x 5 for the
  // sampled ones, 4 for the trailing clock and 1 for the rest state. No read belongs to the
  // leading clock; a sample there would shift the word by one bit.
  std::vector<Access> expected = {{'W', kPort, 0x0C}, {'P', 0, 2},        {'W', kPort, 0x0E},
                                  {'P', 0, 2},        {'W', kPort, 0x0C}, {'P', 0, 2}};
  for (int bit = 0; bit < 16; ++bit) {
    const int input = ((0xA5C3 >> bit) & 1) != 0 ? 0x7F : 0xFF;
    expected.insert(expected.end(), {{'W', kPort, 0x0E},
                                     {'P', 0, 2},
                                     {'W', kPort, 0x0C},
                                     {'R', kPort + 1, input},
                                     {'P', 0, 2}});
  }
  // The trailing clock is not sampled either, and the return to 0x08 ends without a wait.
  expected.insert(
      expected.end(),
      {{'W', kPort, 0x0E}, {'P', 0, 2}, {'W', kPort, 0x0C}, {'P', 0, 2}, {'W', kPort, 0x08}});
  EXPECT_EQ(tail, expected);
}

// A port with the register and the bit in which its input must be looked for.
struct InputCase {
  int port;
  std::uint16_t input_register;
  std::uint8_t mask;
};

class ReadDataInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ReadDataInput, SamplesTheInputBitOfTheInputRegisterInverted) {
  const InputCase c = GetParam();
  RecordingPort io;
  // Only the input bit matters: every other bit of the register reads the opposite way.
  for (int bit = 0; bit < 16; ++bit) {
    const bool one = ((0x1234 >> bit) & 1) != 0;
    // For mask 0x04 a one is 0xFB and a zero is 0x04. Code that looked at a wrong bit, or forgot
    // the inversion, would read the complement of the word.
    io.script.push_back(one ? static_cast<std::uint8_t>(~c.mask) : c.mask);
  }
  EXPECT_EQ(sig::ReadData(io, c.port, 0), 0x1234);
  for (const Access& a : io.log) {
    if (a.kind == 'R') {
      EXPECT_EQ(a.address, c.input_register);
    }
    if (a.kind == 'W') {
      // The log holds 16-bit addresses, so port 0x10040 appears as 0x0040.
      EXPECT_EQ(a.address, c.port & 0xFFFF);
    }
  }
}

// Port 0x40 alone reads at +2 with mask 0x04; the others read at +1 with mask 0x80. 0x140 has the
// same low byte as 0x40 and must still take the second form.
INSTANTIATE_TEST_SUITE_P(Ports, ReadDataInput,
                         ::testing::Values(InputCase{0x40, 0x42, 0x04},
                                           InputCase{0x140, 0x141, 0x80},
                                           InputCase{0x378, 0x379, 0x80},
                                           InputCase{0x278, 0x279, 0x80},
                                           InputCase{0x3BC, 0x3BD, 0x80},
                                           // Compared on the whole value: not the PC-9801 port.
                                           InputCase{0x10040, 0x0041, 0x80}));

TEST(Signalling, ReadDataOfAConstantInputBit) {
  RecordingPort high;
  // No script is set, so each of the 16 reads gets idle_input.
  high.idle_input = 0xFF;  // input bit always 1: the part sends zeros
  EXPECT_EQ(sig::ReadData(high, kPort, 0), 0x0000);
  RecordingPort low;
  low.idle_input = 0x00;  // input bit always 0: the part sends ones
  EXPECT_EQ(sig::ReadData(low, kPort, 0), 0xFFFF);
}

TEST(Signalling, ModeEntryIsExactly0x10Then0x08AndIdleIs0x34) {
  RecordingPort io;
  sig::EnterMode(io, kPort);
  EXPECT_EQ(io.log, W({0x10, 0x08}));
  RecordingPort idle;
  sig::Idle(idle, kPort);
  EXPECT_EQ(idle.log, W({0x34}));
}

// Runs each command and data primitive over one log, with data words that mix ones and zeros, so
// both bit forms are covered.
TEST(Signalling, OnlyTheEightLineBytesAreEverWritten) {
  RecordingPort io;
  sig::Idle(io, kPort);
  sig::EnterMode(io, kPort);
  sig::LoadConfiguration(io, kPort, 0x5A5A, 1);
  sig::LoadData(io, kPort, 0xA5A5, 1);
  sig::ReadData(io, kPort, 1);
  sig::IncrementAddress(io, kPort, 1);
  sig::BeginProgramming(io, kPort, 1);
  sig::EndProgramming(io, kPort, 1);
  for (std::uint8_t b : io.Writes()) {
    EXPECT_TRUE(b == 0x34 || b == 0x10 || b == 0x08 || b == 0x0B || b == 0x09 || b == 0x0A ||
                b == 0x0C || b == 0x0E)
        << "byte " << int(b);
  }
}

}  // namespace
}  // namespace corvlink
