// The FTDI backend against a stand-in chip with the simulated part on its pins: what the part
// holds after a write, the line sequence compared with the parallel port's, every programming
// pulse in the chip's own clock, where the input is sampled, the pin map and the input's polarity,
// and each failure with its message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/ftdi_backend.h"
#include "backends/ftdi_standin.h"
#include "backends/sim_part.h"
#include "corvlink.h"
#include "operations.h"
#include "part_description.h"
#include "signalling.h"

namespace corvlink {
namespace {

namespace ops = operations;

constexpr int kPort = 0x378;
constexpr int kOk = 0xFFFFF;
constexpr int kTiming = 10000;  // 100 us at the nominal turn, as corvane-cli passes it

// The simulated part as the adapter sees it, every line byte it is given kept in order.
class RecordingAdapter final : public PortBackend {
 public:
  explicit RecordingAdapter(SimPart& part) : part_(part) {}
  OpenResult Open(int port) override { return part_.Open(port); }
  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (lines.empty() || lines.back() != value) lines.push_back(value);
    const int pulses = part_.pulse_count();
    part_.PortOut(address, value);
    if (part_.pulse_count() != pulses) pulse_ns.push_back(part_.last_pulse_ns());
  }
  std::uint8_t PortIn(std::uint16_t address) override { return part_.PortIn(address); }
  void WaitCount(std::int32_t count) override { part_.WaitCount(count); }

  std::vector<std::uint8_t> lines;  // consecutive repeats taken as one
  std::vector<std::uint64_t> pulse_ns;

 private:
  SimPart& part_;
};

struct Cable {
  SimPart part;
  RecordingAdapter adapter{part};
  FtdiStandIn* chip = nullptr;  // owned by the backend
  std::unique_ptr<FtdiBackend> ftdi;

  Cable(FtdiChip kind, const FtdiOptions& options, const FtdiOptions& wiring) {
    auto standin = std::make_unique<FtdiStandIn>(kind, wiring);
    chip = standin.get();
    chip->Attach(&adapter, kPort);
    part.SetClock([c = chip] { return c->now_ns(); });
    ftdi = std::make_unique<FtdiBackend>(options, std::move(standin), nullptr);
  }
  explicit Cable(FtdiChip kind, const FtdiOptions& options = {}) : Cable(kind, options, options) {}
};

// A write run's device calls: program, configuration, off and on, verify.
std::vector<int> WriteAndVerify(PortBackend& io, const std::vector<int>& words, int timing) {
  ops::Choices choices;
  ops::WriterInit(io, kPort);
  ops::WriterModeSet(io, kPort);
  for (int w : words) EXPECT_EQ(ops::RomCodeWrite(io, 0, kPort, w, timing, choices), kOk) << w;
  EXPECT_EQ(ops::ConfigWrite(io, kPort, 0x3F32, timing, choices), kOk);
  ops::WriterInit(io, kPort);
  ops::WriterModeSet(io, kPort);
  std::vector<int> read;
  for (std::size_t i = 0; i < words.size(); ++i)
    read.push_back(ops::RomCodeRead(io, kPort, timing, choices));
  read.push_back(ops::ConfigRead(io, kPort, timing, choices));
  ops::WriterInit(io, kPort);
  return read;
}

const std::vector<int> kWords = {0x1234, 0x0000, 0x3FFF, 0xFFFF, 0x2000, 0x0155, 0x2AAA, 0x3F32};

std::vector<int> Expected(const std::vector<int>& words) {
  std::vector<int> e;
  for (int w : words) e.push_back(w == 0xFFFF ? 0xFFFF : ops::MakeParity(w));
  e.push_back(ops::MakeParity(0x3F32) | kPic16c715.config_read_as_one_bits);
  return e;
}

struct ChipCase {
  const char* name;
  FtdiChip chip;
};

class FtdiWrite : public ::testing::TestWithParam<ChipCase> {};

// The part holds the words and reads them back, and the adapter saw exactly the parallel port's
// sequence of line states.
TEST_P(FtdiWrite, ThePartHoldsTheWordsAndSawTheParallelPortsSequence) {
  Cable cable(GetParam().chip);
  ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
  const std::vector<int> read = WriteAndVerify(*cable.ftdi, kWords, kTiming);
  EXPECT_EQ(read, Expected(kWords));
  for (std::size_t a = 0; a < kWords.size(); ++a) {
    EXPECT_EQ(cable.part.memory().program[a], Expected(kWords)[a]) << a;
  }
  EXPECT_EQ(cable.part.faults(), 0) << cable.part.last_fault();
  EXPECT_EQ(cable.part.power(), SimPart::Power::kOff);

  SimPart parallel_part;
  RecordingAdapter parallel(parallel_part);
  ASSERT_EQ(WriteAndVerify(parallel, kWords, kTiming), read);
  // The cable's first byte is the idle byte it starts the pins in; the run begins with another.
  ASSERT_FALSE(cable.adapter.lines.empty());
  EXPECT_EQ(cable.adapter.lines, parallel.lines);
}

// Every pulse, as the part felt it from the falling clock that ends Begin Programming to the rising
// clock that starts End Programming, is the bit wait and the 100 us pulse made of bytes: within
// one byte period, however late the host (the stand-in runs dry for a millisecond between
// transfers). A wait made of host sleeps puts no bytes there and fails.
TEST_P(FtdiWrite, EveryPulseIsItsBytesAtTheChipsClock) {
  struct Waits {
    int timing;
    int bit_wait_us;
  };
  for (const Waits w : {Waits{kTiming, 10}, Waits{kTiming, 1}, Waits{3333, 10}, Waits{7, 10}}) {
    Cable cable(GetParam().chip);
    ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
    ops::Choices choices;
    choices.bit_wait_us = w.bit_wait_us;
    ops::WriterInit(*cable.ftdi, kPort);
    ops::WriterModeSet(*cable.ftdi, kPort);
    for (int word : kWords) ops::RomCodeWrite(*cable.ftdi, 0, kPort, word, w.timing, choices);
    ops::WriterInit(*cable.ftdi, kPort);
    const std::uint64_t byte_ns = cable.ftdi->LineByteNs();
    ASSERT_EQ(byte_ns, 1'000'000'000ull / ChipTimes(GetParam().chip).clock_hz);
    const std::int32_t t = corvlink::BitWait(w.timing, w.bit_wait_us);
    const std::uint64_t meant = CountStandsForNs(nullptr, w.timing) + CountStandsForNs(nullptr, t);
    ASSERT_EQ(cable.adapter.pulse_ns.size(), kWords.size() - 1);  // 0xFFFF takes none
    for (const std::uint64_t felt : cable.adapter.pulse_ns) {
      // The byte that makes the falling edge lasts one period of its own before the waits.
      const auto pulse = static_cast<std::int64_t>(felt - byte_ns);
      EXPECT_LE(std::llabs(pulse - static_cast<std::int64_t>(meant)),
                static_cast<long long>(byte_ns))
          << "timing " << w.timing << " bit wait " << w.bit_wait_us << " felt " << felt;
    }
  }
}

// The host waits only where the protocol needs the part's answer: at most two round trips for a
// programmed word (the bytes before its pulse run dry first when they do not fit the chip's
// buffer with it), one for a word verified.
TEST_P(FtdiWrite, RoundTripsPerWordAreBounded) {
  Cable cable(GetParam().chip);
  ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
  ops::Choices choices;
  ops::WriterInit(*cable.ftdi, kPort);
  ops::WriterModeSet(*cable.ftdi, kPort);
  const std::uint64_t before = cable.chip->round_trips;
  constexpr int kWordsWritten = 20;
  for (int a = 0; a < kWordsWritten; ++a)
    ops::RomCodeWrite(*cable.ftdi, 0, kPort, a, kTiming, choices);
  const std::uint64_t writing = cable.chip->round_trips - before;
  EXPECT_GE(writing, static_cast<std::uint64_t>(kWordsWritten));
  EXPECT_LE(writing, static_cast<std::uint64_t>(2 * kWordsWritten));
  ops::WriterInit(*cable.ftdi, kPort);
  ops::WriterModeSet(*cable.ftdi, kPort);
  const std::uint64_t start = cable.chip->round_trips;
  for (int a = 0; a < kWordsWritten; ++a) ops::RomCodeRead(*cable.ftdi, kPort, kTiming, choices);
  EXPECT_EQ(cable.chip->round_trips - start, static_cast<std::uint64_t>(kWordsWritten));
}

INSTANTIATE_TEST_SUITE_P(Chips, FtdiWrite,
                         ::testing::Values(ChipCase{"FT232R", FtdiChip::kFt232r},
                                           ChipCase{"FT232H", FtdiChip::kFt232h},
                                           ChipCase{"FT2232H", FtdiChip::kFt2232h}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chip samples its pins before each byte it puts on them: the stand-in does as FTDI's
// description of the mode shows, one byte behind.
TEST(FtdiStandIn, ReadsThePinsBeforeEachByte) {
  FtdiOptions wiring;
  FtdiStandIn chip(FtdiChip::kFt232r, wiring);
  FtdiChip kind{};
  ASSERT_TRUE(chip.Open(chip.devices[0], kind).ok());
  ASSERT_TRUE(chip.Configure(0xFF, 1'000'000).ok());
  std::uint8_t in[3] = {};
  ASSERT_TRUE(chip.Exchange({{0x55, 0xAA, 0xAA}}, in).ok());
  EXPECT_EQ(in[0], 0xFF);
  EXPECT_EQ(in[1], 0x55);
  EXPECT_EQ(in[2], 0xAA);
}

// A chip whose input pin answers with the position of the byte it samples: the backend must take
// the sample of the byte after the falling edge's.
class CountingCalls final : public FtdiCalls {
 public:
  FtdiStatus Find(std::vector<FtdiDevice>& found) override {
    found = {FtdiDevice{0x0403, 0x6001, "", "X", "1-1", "", FtdiChip::kFt232r}};
    return {};
  }
  FtdiStatus Open(const FtdiDevice&, FtdiChip& chip) override {
    chip = FtdiChip::kFt232r;
    return {};
  }
  FtdiStatus Configure(std::uint8_t, std::uint32_t) override { return {}; }
  FtdiStatus Exchange(const std::vector<std::vector<std::uint8_t>>& transfers,
                      std::uint8_t* in) override {
    for (const auto& t : transfers) {
      for (std::size_t i = 0; i < t.size(); ++i) *in++ = position++ == marked ? 0x80 : 0x00;
    }
    return {};
  }
  void Close() override {}
  std::size_t position = 0;
  std::size_t marked = 0;
};

TEST(FtdiBackend, TakesTheInputFromTheByteAfterTheOneItBelongsTo) {
  auto calls = std::make_unique<CountingCalls>();
  CountingCalls* chip = calls.get();
  FtdiBackend ftdi({}, std::move(calls), nullptr);
  ASSERT_TRUE(ftdi.Open(kPort).ok());  // one byte: the idle state
  ftdi.PortOut(kPort, kLineReadHigh);  // byte 1
  ftdi.PortOut(kPort, kLineReadLow);   // byte 2: the falling edge, sampled in byte 3
  chip->marked = 3;
  std::uint8_t sample = 0;
  ftdi.SampleIn(kPort + 1, &sample);
  ftdi.Flush();
  EXPECT_EQ(sample & 0x80, 0) << "the input pin high at byte 3 is a 1 from the part";
  EXPECT_EQ(chip->position, 4u) << "the last byte sent once more to be sampled";
}

// Any map of the seven signals onto the eight pins, and either polarity, when the adapter is wired
// as the setting says; the wrong polarity reads every bit inverted.
TEST(FtdiBackend, AnyPinMapAndPolarityThatMatchTheWiring) {
  struct Map {
    std::array<int, 7> pins;
    bool high;
  };
  for (const Map m : {Map{{0, 1, 2, 3, 4, 5, 7}, true}, Map{{7, 6, 5, 4, 3, 2, 1}, false},
                      Map{{2, 0, 1, 6, 3, 4, 5}, true}, Map{{1, 3, 5, 7, 0, 2, 6}, false}}) {
    FtdiOptions options;
    options.pins = m.pins;
    options.input_high = m.high;
    Cable cable(FtdiChip::kFt232r, options);
    ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
    EXPECT_EQ(WriteAndVerify(*cable.ftdi, {0x1234, 0x0155}, kTiming), Expected({0x1234, 0x0155}));
    EXPECT_EQ(cable.part.faults(), 0) << cable.part.last_fault();
  }
  FtdiOptions wired;
  FtdiOptions told;
  told.input_high = false;
  Cable wrong(FtdiChip::kFt232r, told, wired);
  ASSERT_TRUE(wrong.ftdi->Open(kPort).ok());
  wrong.part.SetCell(0, 0x48D3);
  ops::WriterInit(*wrong.ftdi, kPort);
  ops::WriterModeSet(*wrong.ftdi, kPort);
  EXPECT_EQ(ops::RomCodeRead(*wrong.ftdi, kPort, kTiming, {}), 0x48D3 ^ 0xFFFF);
}

FtdiDevice Device(const char* serial, const char* bus) {
  return FtdiDevice{0x0403,           0x6001, "TTL232R-5V", serial, bus, "/dev/bus/usb/001/004",
                    FtdiChip::kFt232r};
}

// Each failure to open names its cause and its fix, with its code.
TEST(FtdiBackend, EachOpenFailureNamesItsCause) {
  struct Case {
    const char* name;
    std::vector<FtdiDevice> devices;
    FtdiStatus open_status;
    FtdiOptions options;
    int code;
    const char* says;
  };
  FtdiOptions by_serial;
  by_serial.which = FtdiOptions::Which::kSerial;
  by_serial.text = "B2";
  FtdiOptions first;
  first.which = FtdiOptions::Which::kFirst;
  const std::vector<Case> cases = {
      {"none", {}, {}, {}, kPortNoDevice, "no FTDI device is on the USB"},
      {"several",
       {Device("A1", "1-1"), Device("B2", "1-2")},
       {},
       {},
       kPortBadSetting,
       "names none"},
      {"named and absent", {Device("A1", "1-1")}, {}, by_serial, kPortNoDevice, "serial B2"},
      {"no permission",
       {Device("A1", "1-1")},
       {FtdiStatus::Error::kNoPermission, "LIBUSB_ERROR_ACCESS"},
       {},
       kPortNoPermission,
       "plugdev"},
      {"busy",
       {Device("A1", "1-1")},
       {FtdiStatus::Error::kBusy, "LIBUSB_ERROR_BUSY"},
       {},
       kPortBusy,
       "another program"},
  };
  for (const Case& c : cases) {
    auto standin = std::make_unique<FtdiStandIn>(FtdiChip::kFt232r, c.options);
    standin->devices = c.devices;
    standin->open_status = c.open_status;
    FtdiBackend ftdi(c.options, std::move(standin), nullptr);
    const OpenResult r = ftdi.Open(kPort);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.reason;
    EXPECT_NE(r.reason.find(c.says), std::string::npos) << c.name << ": " << r.reason;
  }
  // Several, and one named or the first taken: opened.
  for (const FtdiOptions& o : {by_serial, first}) {
    auto standin = std::make_unique<FtdiStandIn>(FtdiChip::kFt232r, o);
    standin->devices = {Device("A1", "1-1"), Device("B2", "1-2")};
    FtdiBackend ftdi(o, std::move(standin), nullptr);
    EXPECT_TRUE(ftdi.Open(kPort).ok());
  }
  // A chip that will not take the mode: no device work, and the next Open tries again.
  {
    auto refusing = std::make_unique<FtdiStandIn>(FtdiChip::kFt232r, FtdiOptions{});
    refusing->configure_status = {FtdiStatus::Error::kGone, "Unsupported baudrate"};
    FtdiStandIn* chip = refusing.get();
    FtdiBackend ftdi({}, std::move(refusing), nullptr);
    const OpenResult r = ftdi.Open(kPort);
    EXPECT_EQ(r.code, kPortSystemError) << r.reason;
    const std::string at =
        "synchronous bit-bang mode at " + std::to_string(ChipTimes(FtdiChip::kFt232r).clock_hz);
    EXPECT_NE(r.reason.find(at), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find("during the run"), std::string::npos) << r.reason;
    EXPECT_EQ(chip->bytes, 0u);
    chip->configure_status = {};
    EXPECT_TRUE(ftdi.Open(kPort).ok());
  }
  // The permission message names the rule.
  auto standin = std::make_unique<FtdiStandIn>(FtdiChip::kFt232r, FtdiOptions{});
  standin->open_status = {FtdiStatus::Error::kNoPermission, "LIBUSB_ERROR_ACCESS"};
  FtdiBackend ftdi({}, std::move(standin), nullptr);
  EXPECT_NE(ftdi.Open(kPort).reason.find("60-corvane-ftdi.rules"), std::string::npos);
}

// A cable unplugged in the middle of a write: every later read is a dead port's, and the next Open
// says why, so the run ends with the reason instead of "Ok".
TEST(FtdiBackend, AnUnplugInTheMiddleOfAWriteIsTold) {
  Cable cable(FtdiChip::kFt232r);
  ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
  cable.chip->unplug_after_bytes = 20000;
  ops::WriterInit(*cable.ftdi, kPort);
  ops::WriterModeSet(*cable.ftdi, kPort);
  int failed_at = -1;
  for (int a = 0; a < 64 && failed_at < 0; ++a) {
    if (ops::RomCodeWrite(*cable.ftdi, 0, kPort, 0x1234, kTiming, {}) != kOk) failed_at = a;
  }
  EXPECT_GE(failed_at, 0);
  const OpenResult r = cable.ftdi->Open(kPort);
  EXPECT_EQ(r.code, kPortNoDevice);
  EXPECT_NE(r.reason.find("stopped answering"), std::string::npos) << r.reason;
  EXPECT_EQ(cable.ftdi->PortIn(kPort + 1), 0xFF);
  EXPECT_EQ(cable.ftdi->LineByteNs(), 0u) << "no pulse width made up for a cable that is gone";
}

// The part is switched off when the backend goes, whatever the run left on.
TEST(FtdiBackend, ThePartIsSwitchedOffWhenTheBackendGoes) {
  Cable cable(FtdiChip::kFt232r);
  ASSERT_TRUE(cable.ftdi->Open(kPort).ok());
  ops::WriterInit(*cable.ftdi, kPort);
  ops::WriterModeSet(*cable.ftdi, kPort);
  ops::RomCodeWrite(*cable.ftdi, 0, kPort, 0x1234, kTiming, {});  // ends queued, part on
  EXPECT_NE(cable.part.power(), SimPart::Power::kOff);
  FtdiStandIn* chip = cable.chip;
  const int closes = chip->closes;
  cable.ftdi.reset();
  EXPECT_EQ(cable.part.power(), SimPart::Power::kOff);
  EXPECT_EQ(cable.adapter.lines.back(), kLineIdle);
  EXPECT_EQ(closes, 0);
}

// The setting that drives each device of a listing.
TEST(FtdiPortSetting, NamesEachDeviceByWhatTellsItApart) {
  const std::vector<FtdiDevice> two = {Device("A1", "1-1"), Device("", "1-2")};
  EXPECT_EQ(FtdiPortSetting(two[0], two), "ftdi:serial=A1");
  EXPECT_EQ(FtdiPortSetting(two[1], two), "ftdi:bus=1-2");
  const std::vector<FtdiDevice> twins = {Device("A1", "1-1"), Device("A1", "1-2")};
  EXPECT_EQ(FtdiPortSetting(twins[1], twins), "ftdi:bus=1-2");
}

}  // namespace
}  // namespace corvlink
