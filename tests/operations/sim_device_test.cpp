// The tests' simulated parts are each a process of its own: what one is told (its TimingCount)
// times its own waits only, never another part's nor the process's port, whatever came before.
#include "sim_device.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "context.h"

namespace corvane_tests {
namespace {

constexpr int kPort = 0x378;
constexpr int kTiming = 1000;  // the pulse wait: 100 us once a part knows what 1000 stands for
// A pulse shorter than 95 us leaves its cell as it was: under the counting loop a count of 1000
// stands for 10 us, too short.
constexpr const char* kMinPulse = ",minpulse=95";

// Programs word 0 with 0x0000 at kTiming; kWriterOk when a pulse was long enough to take.
int ProgramWordZero(corvane::Device& device) {
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  const int result = device.RomCodeWrite(0, kPort, 0x0000, kTiming);
  device.WriterInit(kPort);
  return result;
}

struct TimingCase {
  const char* name;
  bool told;      // this part was told kTiming
  bool takes;     // its pulses program
  int told_back;  // what telling it 0 afterwards answers

  friend void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }
};

class SimDeviceTiming : public ::testing::TestWithParam<TimingCase> {};

// Beside each case's part stands another that was told the other way: a setting of the process
// would reach both, and one of them would program or refuse against its own setting.
TEST_P(SimDeviceTiming, PulsesLastWhatTheirOwnPartWasTold) {
  const TimingCase& c = GetParam();
  TestPart part(kMinPulse);
  TestPart other(kMinPulse);
  if (c.told) {
    EXPECT_EQ(part.device().WriterTimingSet(kTiming), 0);
  } else {
    EXPECT_EQ(other.device().WriterTimingSet(kTiming), 0);
  }
  // The other part runs first and between, so that its setting would still stand.
  ProgramWordZero(other.device());
  EXPECT_EQ(ProgramWordZero(part.device()) == kWriterOk, c.takes);
  ProgramWordZero(other.device());
  EXPECT_EQ(corvlink::Context::Process().pacing().timing(), 0) << "the process's setting moved";
  EXPECT_EQ(part.device().WriterTimingSet(0), c.told_back);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimDeviceTiming,
                         ::testing::Values(TimingCase{"Told", true, true, kTiming},
                                           TimingCase{"NotTold", false, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process's own setting, as a program gives it through WriterTimingSet, is what it was after
// every call of a part, and a part that was told nothing does not take it over.
TEST(SimDeviceTimingProcess, ProcessSettingStaysAndTimesNoTestPart) {
  TestPart told(kMinPulse);
  TestPart untold(kMinPulse);
  corvlink::Context& process = corvlink::Context::Process();
  const int before = process.WriterTimingSet(kTiming);
  EXPECT_EQ(told.device().WriterTimingSet(kTiming), 0);
  EXPECT_EQ(ProgramWordZero(told.device()), kWriterOk);
  EXPECT_EQ(process.pacing().timing(), kTiming);
  EXPECT_NE(ProgramWordZero(untold.device()), kWriterOk);
  EXPECT_EQ(process.pacing().timing(), kTiming);
  process.WriterTimingSet(before);
}

}  // namespace
}  // namespace corvane_tests
