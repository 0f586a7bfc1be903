// A full write and verify of all the part's program words through the FTDI backend on the
// stand-in chip, at the FT232R's and the FT232H's clocks: the bytes put on the pins, the round
// trips, and what the run would take on the cable (the bytes at the clock, and each round trip at
// least the USB frame it waits for), beside the parallel port's estimate (every port access a
// microsecond of ISA-style I/O, every wait what it stands for). docs/performance.md gives the
// figures; run by hand: build/bench/ftdi_bench.
#include <cstdio>
#include <memory>

#include "backends/ftdi_backend.h"
#include "backends/ftdi_standin.h"
#include "backends/sim_part.h"
#include "operations.h"
#include "part_description.h"

namespace {

using namespace corvlink;
namespace ops = operations;

constexpr int kPort = 0x378;
constexpr int kTiming = 10000;  // 100 us, as corvane-cli passes it

// The write run's device calls on `io`: every word, the configuration word, off and on, verify.
void WriteAndVerify(PortBackend& io) {
  const ops::Choices choices;
  ops::WriterInit(io, kPort);
  ops::WriterModeSet(io, kPort);
  for (int a = 0; a < kPic16c715.program_words; ++a) {
    ops::RomCodeWrite(io, 0, kPort, (a * 37) & 0x3FFF, kTiming, choices);
  }
  ops::ConfigWrite(io, kPort, 0x3F32, kTiming, choices);
  ops::WriterInit(io, kPort);
  ops::WriterModeSet(io, kPort);
  for (int a = 0; a < kPic16c715.program_words; ++a) ops::RomCodeRead(io, kPort, kTiming, choices);
  ops::ConfigRead(io, kPort, kTiming, choices);
  ops::WriterInit(io, kPort);
}

// The parallel port: counts accesses and the time its waits stand for.
class CountingPort final : public PortBackend {
 public:
  explicit CountingPort(SimPart& part) : part_(part) {}
  OpenResult Open(int port) override { return part_.Open(port); }
  void PortOut(std::uint16_t a, std::uint8_t v) override {
    ++accesses;
    part_.PortOut(a, v);
  }
  std::uint8_t PortIn(std::uint16_t a) override {
    ++accesses;
    return part_.PortIn(a);
  }
  void WaitCount(std::int32_t count) override {
    wait_ns += CountStandsForNs(nullptr, count);
    part_.WaitCount(count);
  }
  std::uint64_t accesses = 0;
  std::uint64_t wait_ns = 0;

 private:
  SimPart& part_;
};

void Cable(FtdiChip chip) {
  SimPart part;
  auto standin = std::make_unique<FtdiStandIn>(chip, FtdiOptions{});
  FtdiStandIn* s = standin.get();
  s->Attach(&part, kPort);
  part.SetClock([s] { return s->now_ns(); });
  FtdiBackend ftdi({}, std::move(standin), nullptr);
  if (!ftdi.Open(kPort).ok()) return;
  WriteAndVerify(ftdi);
  const FtdiChipTimes times = ChipTimes(chip);
  const double byte_s = 1.0 / times.clock_hz;
  const double lines_s = static_cast<double>(s->bytes) * byte_s;
  const double usb_s = static_cast<double>(s->round_trips) * times.frame_ns * 1e-9;
  const double words = 2.0 * kPic16c715.program_words;
  std::printf(
      "%-7s %.0f kHz: %llu bytes (%.2f s on the pins), %llu round trips (%.2f per word "
      "written and verified, %.2f s at %.3f ms a frame), %llu transfers: about %.2f s; "
      "faults %d\n",
      times.name, times.clock_hz / 1e3, static_cast<unsigned long long>(s->bytes), lines_s,
      static_cast<unsigned long long>(s->round_trips), static_cast<double>(s->round_trips) / words,
      usb_s, times.frame_ns / 1e6, static_cast<unsigned long long>(s->transfers), lines_s + usb_s,
      part.faults());
}

}  // namespace

int main() {
  std::printf(
      "Write and verify of %d program words and the configuration word, 10 us bit wait, "
      "100 us pulse, a part that takes every word at the first pulse:\n",
      kPic16c715.program_words);
  Cable(FtdiChip::kFt232r);
  Cable(FtdiChip::kFt232h);
  SimPart part;
  CountingPort parallel(part);
  WriteAndVerify(parallel);
  const double s = static_cast<double>(parallel.accesses) * 1e-6 + parallel.wait_ns * 1e-9;
  std::printf("parallel port: %llu accesses (1 us each) and %.2f s of waits: about %.2f s\n",
              static_cast<unsigned long long>(parallel.accesses), parallel.wait_ns * 1e-9, s);
  return 0;
}
