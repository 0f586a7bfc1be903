// The GPIO backend on a stand-in chip with the simulated part wired to its lines: the part judges
// the traffic (what it holds after a write, the accesses beside those of the parallel port, the
// programming pulses as its own clock measures them), and the chip's answers give every refusal.
// No real GPIO chip is opened.
#include "backends/gpio_backend.h"

#include <gtest/gtest.h>
#include <linux/gpio.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/gpio_stand_in.h"
#include "backends/sim_part.h"
#include "corvlink.h"
#include "operations.h"
#include "pacing.h"
#include "part_description.h"

namespace corvlink {
namespace {

namespace ops = operations;

constexpr char kChip[] = "/dev/gpiochip0";

// Every access and wait a backend is asked for, in order, with what each read gave; the accesses
// go on to `inner`.
class LoggingPort final : public PortBackend {
 public:
  explicit LoggingPort(PortBackend& inner) : inner_(inner) {}
  struct Access {
    char kind;  // 'W', 'R', 'P'
    std::int32_t value;
    bool operator==(const Access&) const = default;
  };
  std::vector<Access> log;

  OpenResult Open(int port) override { return inner_.Open(port); }
  void PortOut(std::uint16_t address, std::uint8_t value) override {
    log.push_back({'W', value});
    inner_.PortOut(address, value);
  }
  std::uint8_t PortIn(std::uint16_t address) override {
    const std::uint8_t value = inner_.PortIn(address);
    log.push_back({'R', value});
    return value;
  }
  void WaitCount(std::int32_t count) override {
    log.push_back({'P', count});
    inner_.WaitCount(count);
  }

 private:
  PortBackend& inner_;
};

// A write run's device calls: program `words` from address 0, the configuration word, off and
// on, read everything back. Returns the words read.
std::vector<std::int32_t> WriteAndReadBack(PortBackend& io, int port,
                                           const std::vector<std::int32_t>& words,
                                           std::int32_t timing) {
  ops::WriterInit(io, port);
  ops::WriterModeSet(io, port);
  for (std::int32_t w : words) EXPECT_EQ(ops::RomCodeWrite(io, 0, port, w, timing), ops::kOk) << w;
  EXPECT_EQ(ops::ConfigWrite(io, port, kPic16c715.default_config, timing), ops::kOk);
  ops::WriterInit(io, port);
  ops::WriterModeSet(io, port);
  std::vector<std::int32_t> read;
  for (std::size_t i = 0; i < words.size(); ++i) read.push_back(ops::RomCodeRead(io, port, timing));
  read.push_back(ops::ConfigRead(io, port, timing));
  ops::WriterInit(io, port);
  return read;
}

// Words with every bit pattern the frames can carry: each bit alone, each bit clear, both ends.
std::vector<std::int32_t> TestWords() {
  std::vector<std::int32_t> words = {0x0000, kPic16c715.word_mask, 0x1555, 0x2AAA, 0xFFFF};
  for (int bit = 0; bit < 14; ++bit) {
    words.push_back(1 << bit);
    words.push_back(kPic16c715.word_mask & ~(1 << bit));
  }
  return words;
}

struct Wiring {
  const char* name;
  GpioLineMap lines;
  int port;
};

GpioLineMap Map(std::array<unsigned, GpioLineMap::kSignals> offsets, bool invert) {
  GpioLineMap m;
  m.offsets = offsets;
  m.invert_input = invert;
  return m;
}

class GpioWrite : public ::testing::TestWithParam<Wiring> {};

// Through the GPIO backend the part holds the words, and it was given exactly the parallel port's
// accesses: the same line bytes in the same order, the same reads and the same waits.
TEST_P(GpioWrite, ThePartHoldsTheWordsAndSawTheParallelPortsTraffic) {
  const Wiring w = GetParam();
  const std::vector<std::int32_t> words = TestWords();
  constexpr std::int32_t kTiming = 30;

  SimPart direct_part;
  LoggingPort direct(direct_part);
  ASSERT_TRUE(direct.Open(w.port).ok());
  const std::vector<std::int32_t> direct_read = WriteAndReadBack(direct, w.port, words, kTiming);

  SimPart part;
  GpioChipStandIn chip(kChip, part, w.lines);
  chip.SetPort(w.port);
  std::vector<std::uint8_t> bytes;  // what the part received on its lines
  chip.on_byte = [&](std::uint8_t b) { bytes.push_back(b); };
  auto gpio = MakeGpioBackend(kChip, w.lines, chip, nullptr, GpioWaits::kNone);
  LoggingPort logged(*gpio);
  ASSERT_TRUE(logged.Open(w.port).ok());
  EXPECT_EQ(chip.initial_byte(), kLineIdle) << "the lines come up with the part off";
  EXPECT_EQ(chip.consumer(), kGpioConsumer);
  const std::vector<std::int32_t> read = WriteAndReadBack(logged, w.port, words, kTiming);

  for (std::size_t a = 0; a < words.size(); ++a) {
    const std::int32_t expected = words[a] == 0xFFFF ? 0xFFFF : ops::MakeParity(words[a]);
    EXPECT_EQ(part.memory().program[a], expected) << a;
    EXPECT_EQ(read[a], expected) << a;
  }
  EXPECT_EQ(part.memory(), direct_part.memory());
  EXPECT_EQ(read, direct_read);
  EXPECT_EQ(part.faults(), 0) << part.last_fault();
  EXPECT_EQ(logged.log, direct.log);
  std::vector<std::uint8_t> direct_bytes;
  for (const auto& a : direct.log) {
    if (a.kind == 'W') direct_bytes.push_back(static_cast<std::uint8_t>(a.value));
  }
  EXPECT_EQ(bytes, direct_bytes) << "one change of the lines for each byte, nothing else";
  EXPECT_EQ(part.power(), SimPart::Power::kOff);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, GpioWrite,
    ::testing::Values(Wiring{"RaspberryPi", GpioLineMap{}, 0x378},
                      Wiring{"Shuffled", Map({40, 3, 12, 0, 7, 33, 21}, false), 0x378},
                      Wiring{"InvertedInput", Map({5, 6, 13, 19, 26, 12, 16}, true), 0x278},
                      // The PC-9801 adapter's port reads its input on bit 2 of 0x42.
                      Wiring{"Pc9801Port", GpioLineMap{}, 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

// The input's polarity decides what a word reads as: the same part read through a map whose
// input is inverted against the wiring reads every bit the other way round.
TEST(GpioBackend, AnInputOfTheWrongPolarityReadsEveryBitInverted) {
  SimPart part;
  GpioLineMap wired;  // the adapter's pin 11 straight to the line
  GpioChipStandIn chip(kChip, part, wired);
  GpioLineMap inverted = wired;
  inverted.invert_input = true;
  auto gpio = MakeGpioBackend(kChip, inverted, chip, nullptr, GpioWaits::kNone);
  ASSERT_TRUE(gpio->Open(0x378).ok());
  part.SetCell(0, 0x1234);
  ops::WriterInit(*gpio, 0x378);
  ops::WriterModeSet(*gpio, 0x378);
  EXPECT_EQ(ops::RomCodeRead(*gpio, 0x378, 0), 0x1234 ^ 0xFFFF);
  ops::WriterInit(*gpio, 0x378);
}

// The waits are the host's, as on the parallel port: each programming pulse, as the part's own
// clock measures it (from the falling clock edge that completes Begin Programming to the rising
// one that starts End Programming), lasts at least 100 us, and a part that takes nothing shorter
// holds every word.
TEST(GpioBackend, ProgrammingPulsesLastAtLeastTheirHundredMicroseconds) {
  constexpr std::int32_t kTiming = 10000;  // counts that stand for 100 us
  const std::uint64_t pulse_ns = CountDurationNs(kTiming, kTiming);
  Pacing pacing;
  pacing.SetTiming(kTiming);
  SimOptions options;
  options.min_pulse_us = static_cast<int>(pulse_ns / 1000);
  SimPart part(options);
  part.SetClock(MonotonicNs);
  GpioChipStandIn chip(kChip, part, GpioLineMap{});
  auto gpio = MakeGpioBackend(kChip, GpioLineMap{}, chip, &pacing, GpioWaits::kHost);
  ASSERT_TRUE(gpio->Open(0x378).ok());

  const std::vector<std::int32_t> words = {0x0000, 0x3FFF, 0x1555, 0x2AAA};
  ops::WriterInit(*gpio, 0x378);
  ops::WriterModeSet(*gpio, 0x378);
  for (std::size_t a = 0; a < words.size(); ++a) {
    EXPECT_EQ(ops::RomCodeWrite(*gpio, 0, 0x378, words[a], kTiming), ops::kOk) << a;
    EXPECT_EQ(part.pulse_count(), static_cast<int>(a) + 1);
    EXPECT_GE(part.last_pulse_ns(), pulse_ns) << a;
  }
  EXPECT_EQ(ops::ConfigWrite(*gpio, 0x378, kPic16c715.default_config, kTiming), ops::kOk);
  EXPECT_GE(part.last_pulse_ns(), pulse_ns);
  ops::WriterInit(*gpio, 0x378);
  EXPECT_EQ(part.short_pulses(), 0);
  EXPECT_EQ(part.pulse_count(), static_cast<int>(words.size()) + 1);
  for (std::size_t a = 0; a < words.size(); ++a) {
    EXPECT_EQ(part.memory().program[a], ops::MakeParity(words[a])) << a;
  }
}

// ---- refusals -------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  int code;
  std::vector<std::string> mentions;
  // The chip's answers.
  int open_error = 0;
  unsigned long failing_call = 0;
  int call_error = 0;
  unsigned line_count = 54;
  unsigned busy_line = ~0u;
  GpioLineMap lines = {};
};

GpioLineMap WithD0(unsigned offset) {
  GpioLineMap m;
  m.offsets[0] = offset;
  return m;
}

class GpioRefuses : public ::testing::TestWithParam<Refusal> {};

// Each named failure gives its code and a reason with the cause and the fix, leaves no descriptor
// open and no line requested, and nothing reaches the part afterwards.
TEST_P(GpioRefuses, WithTheCauseAndTheFixAndNothingLeftOpen) {
  const Refusal c = GetParam();
  SimPart part;
  GpioChipStandIn chip(kChip, part, c.lines, c.line_count, "pinctrl-bcm2711");
  if (c.open_error != 0) chip.open_errors[kChip] = c.open_error;
  if (c.failing_call != 0) chip.ioctl_errors[c.failing_call] = c.call_error;
  if (c.busy_line != ~0u) chip.used_by[c.busy_line] = "spi0 CS0";
  int bytes = 0;
  chip.on_byte = [&](std::uint8_t) { ++bytes; };
  auto gpio = MakeGpioBackend(kChip, c.lines, chip, nullptr, GpioWaits::kNone);

  const OpenResult r = gpio->Open(0x378);
  EXPECT_EQ(r.code, c.code) << r.reason;
  for (const std::string& m : c.mentions) {
    EXPECT_NE(r.reason.find(m), std::string::npos) << "\"" << m << "\" not in: " << r.reason;
  }
  EXPECT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
  EXPECT_EQ(chip.open_descriptors(), 0);
  EXPECT_FALSE(chip.requested());
  gpio->PortOut(0x378, kLineModeEntry);
  EXPECT_EQ(gpio->PortIn(0x379), 0xFF) << "a port that cannot be driven reads as a dead one";
  EXPECT_EQ(bytes, 0);
  // Asked again, it answers the same: nothing was half made.
  EXPECT_EQ(gpio->Open(0x378).code, c.code);
  EXPECT_EQ(chip.open_descriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GpioRefuses,
    ::testing::Values(Refusal{"NoSuchChip",
                              kPortNoDevice,
                              {"no GPIO chip /dev/gpiochip0", "corvane-cli ports"},
                              ENOENT},
                      Refusal{"NoPermissionToOpen",
                              kPortNoPermission,
                              {"/dev/gpiochip0", "gpio group", "sudo adduser $USER gpio",
                               "log in again", "udev rule", "Permission denied"},
                              EACCES},
                      Refusal{"NoPermissionToRequest",
                              kPortNoPermission,
                              {"GPIO_V2_GET_LINE_IOCTL", "sudo adduser $USER gpio"},
                              0,
                              GPIO_V2_GET_LINE_IOCTL,
                              EPERM},
                      Refusal{"NotAGpioChip",
                              kPortNoDevice,
                              {"is not a GPIO chip", "/dev/gpiochipN"},
                              0,
                              GPIO_GET_CHIPINFO_IOCTL,
                              ENOTTY},
                      Refusal{"KernelWithoutTheV2Calls",
                              kPortUnsupported,
                              {"Linux 5.10"},
                              0,
                              GPIO_V2_GET_LINEINFO_IOCTL,
                              ENOTTY},
                      Refusal{"LineBusy",
                              kPortBusy,
                              {"line 22 (GPIO22)", "D2 (pin 4)", "in use by \"spi0 CS0\"",
                               "gpioinfo", "line map"},
                              0,
                              0,
                              0,
                              54,
                              22},
                      Refusal{"LineBeyondTheChip",
                              kPortBadSetting,
                              {"line 54 for D0 (DB-25 pin 2)",
                               "beyond /dev/gpiochip0 (pinctrl-bcm2711)", "lines 0 to 53"},
                              0,
                              0,
                              0,
                              54,
                              ~0u,
                              WithD0(54)},
                      Refusal{"DefaultMapOnASmallChip",
                              kPortBadSetting,
                              {"line 17 for D0", "lines 0 to 15"},
                              0,
                              0,
                              0,
                              16}),
    [](const auto& info) { return std::string(info.param.name); });

// A call that fails mid-run ends the backend's driving for good: the lines are released (after
// the idle byte, where it can still be set) and every later Open says why.
TEST(GpioBackend, AFailureMidRunReleasesTheLinesAndIsToldAtEveryOpen) {
  SimPart part;
  GpioChipStandIn chip(kChip, part, GpioLineMap{});
  auto gpio = MakeGpioBackend(kChip, GpioLineMap{}, chip, nullptr, GpioWaits::kNone);
  ASSERT_TRUE(gpio->Open(0x378).ok());
  ops::WriterInit(*gpio, 0x378);
  ops::WriterModeSet(*gpio, 0x378);
  EXPECT_EQ(part.power(), SimPart::Power::kProgramMode);
  chip.ioctl_errors[GPIO_V2_LINE_GET_VALUES_IOCTL] = EIO;
  ops::RomCodeRead(*gpio, 0x378, 0);
  EXPECT_FALSE(chip.requested());
  EXPECT_EQ(chip.open_descriptors(), 0);
  EXPECT_EQ(part.power(), SimPart::Power::kOff) << "the idle byte went out before the release";
  for (int i = 0; i < 2; ++i) {
    const OpenResult r = gpio->Open(0x378);
    EXPECT_EQ(r.code, kPortSystemError);
    EXPECT_NE(r.reason.find("GPIO_V2_LINE_GET_VALUES_IOCTL"), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("mid-run"), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("released"), std::string::npos) << r.reason;
  }
}

// The backend that goes with the part on switches it off and releases its lines; one that finds
// a line busy at first takes the lines once they are free, without a restart.
TEST(GpioBackend, GoingSwitchesThePartOffAndReleasesAndABusyLineIsTriedAgain) {
  SimPart part;
  GpioChipStandIn chip(kChip, part, GpioLineMap{});
  chip.used_by[4] = "w1-gpio";
  auto gpio = MakeGpioBackend(kChip, GpioLineMap{}, chip, nullptr, GpioWaits::kNone);
  const OpenResult busy = gpio->Open(0x378);
  EXPECT_EQ(busy.code, kPortBusy);
  EXPECT_NE(busy.reason.find("BUSY (pin 11)"), std::string::npos) << busy.reason;
  EXPECT_NE(busy.reason.find("\"w1-gpio\""), std::string::npos) << busy.reason;
  chip.used_by.clear();
  ASSERT_TRUE(gpio->Open(0x378).ok());
  EXPECT_TRUE(chip.requested());
  EXPECT_EQ(chip.open_descriptors(), 1) << "only the request is kept, not the chip";
  ops::WriterInit(*gpio, 0x378);
  ops::WriterModeSet(*gpio, 0x378);
  ASSERT_EQ(part.power(), SimPart::Power::kProgramMode);
  gpio.reset();
  EXPECT_EQ(part.power(), SimPart::Power::kOff);
  EXPECT_FALSE(chip.requested());
  EXPECT_EQ(chip.open_descriptors(), 0);
}

// Only the data and input registers of the port opened are the adapter's; any other address is
// a fault of the caller and ends the driving.
TEST(GpioBackend, RefusesAccessesToOtherAddresses) {
  SimPart part;
  GpioChipStandIn chip(kChip, part, GpioLineMap{});
  auto gpio = MakeGpioBackend(kChip, GpioLineMap{}, chip, nullptr, GpioWaits::kNone);
  ASSERT_TRUE(gpio->Open(0x378).ok());
  gpio->PortOut(0x278, kLineModeEntry);
  const OpenResult r = gpio->Open(0x378);
  EXPECT_EQ(r.code, kPortSystemError);
  EXPECT_NE(r.reason.find("0x278"), std::string::npos) << r.reason;
  EXPECT_FALSE(chip.requested());
}

}  // namespace
}  // namespace corvlink
