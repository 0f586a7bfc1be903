// The machine's floor under a programming pulse: what the processor itself does to a spin on the
// steady clock, with no port, no part and no trace around it.
//
// 1. The gap a pulse makes on the waveform, 2049 times: a spin of 10 us (the bit wait) and one of
//    100 us (the pulse), separated by 3 ms of spinning (a word's frames at real time), the thread
//    held on its processor as the library holds it while the part is on. Whatever lengthens these
//    (interrupts, other threads on the processor, the hypervisor taking the processor away)
//    lengthens the pulses of a write alike, and no program can take it back.
// 2. A census of the stalls: for 2 s, every time two successive clock reads lie more than 2 us
//    apart, counted by length.
//
//   spin_floor [--json] [--no-hold]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu_pin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Spin(std::chrono::microseconds length) {
  const auto deadline = Clock::now() + length;
  while (Clock::now() < deadline) {
  }
}

struct Gaps {
  double median, p99, p999, longest;
};

Gaps MeasureGaps() {
  std::vector<double> us;
  for (int i = 0; i < 2049; ++i) {
    const auto start = Clock::now();
    Spin(std::chrono::microseconds(10));
    Spin(std::chrono::microseconds(100));
    us.push_back(Micros(Clock::now() - start));
    Spin(std::chrono::microseconds(3000));
  }
  std::sort(us.begin(), us.end());
  return {us[1024], us[2028], us[2046], us.back()};
}

// Upper bounds of the census classes, in us; the last class takes everything longer.
constexpr std::array<int, 6> kBounds{5, 10, 20, 50, 100, 1000};

struct Census {
  double seconds = 2.0;
  std::array<long, kBounds.size() + 1> counts{};
  double lost_us = 0;
};

Census MeasureStalls() {
  Census c;
  const auto start = Clock::now();
  auto previous = start;
  const auto end = start + std::chrono::duration<double>(c.seconds);
  while (previous < end) {
    const auto now = Clock::now();
    const double d = Micros(now - previous);
    if (d > 2.0) {
      std::size_t k = 0;
      while (k < kBounds.size() && d >= kBounds[k]) ++k;
      ++c.counts[k];
      c.lost_us += d;
    }
    previous = now;
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool hold = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--no-hold") {
      hold = false;
    } else {
      std::fprintf(stderr, "usage: spin_floor [--json] [--no-hold]\n");
      return 2;
    }
  }
  // The library's own pin, as it holds a run while the part is on; kept to the end of the program.
  corvlink::CpuPin pin(corvlink::RealScheduler());
  if (hold) pin.Hold();
  const Gaps g = MeasureGaps();
  const Census c = MeasureStalls();
  long over10 = 0;
  for (std::size_t k = 2; k < c.counts.size(); ++k) over10 += c.counts[k];

  if (json) {
    std::printf("{\"median_us\": %.2f, \"p99_us\": %.2f, \"p999_us\": %.2f, \"longest_us\": %.2f, ",
                g.median, g.p99, g.p999, g.longest);
    std::printf("\"stalls_per_s\": {");
    for (std::size_t k = 0; k < c.counts.size(); ++k) {
      const std::string label =
          k < kBounds.size() ? "below_" + std::to_string(kBounds[k]) + "_us" : "from_1000_us";
      std::printf("%s\"%s\": %.1f", k ? ", " : "", label.c_str(), c.counts[k] / c.seconds);
    }
    std::printf("}, \"over_10_us_per_s\": %.1f, \"lost_percent\": %.3f}\n", over10 / c.seconds,
                c.lost_us / (c.seconds * 1e6) * 100);
    return 0;
  }
  std::printf(
      "bare 10 us + 100 us spin over 2049 gaps: median %.2f us, p99 %.2f us, p99.9 %.2f us, "
      "longest %.2f us\n",
      g.median, g.p99, g.p999, g.longest);
  std::printf("stalls over 2 s: %.0f a second of 10 us or more, %.2f %% of the time lost\n",
              over10 / c.seconds, c.lost_us / (c.seconds * 1e6) * 100);
  return 0;
}
