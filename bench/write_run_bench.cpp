// A whole write-and-verify run of 2048 words on the simulated part with real-time waits and a
// calibrated TimingCount, against the pauses it must make; and how long WaitCount(TimingCount)
// really lasts against the 100 us it stands for. By default the run keeps the counting loop, as a
// program that never calls WriterTimingSet does; with --clock the calibrated count is given to
// WriterTimingSet first and every wait is timed on the monotonic clock. The programming pulses the
// library measured close the output; CORVLINK_TRACE=FILE.vcd takes the waveform.
//
//   write_run_bench [WORKDIR] [--clock]
#include <corvlink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration.h"
#include "count_loop.h"
#include "run_view.h"
#include "write_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A program of 2048 words, none of them erased, as a HEX file with CR LF line ends.
std::string FullProgram(const std::filesystem::path& dir) {
  const auto path = dir / "full.hex";
  std::ofstream out(path, std::ios::binary);
  for (int a = 0; a < 2048; a += 8) {
    char line[64];
    int sum = 16 + (((a * 2) >> 8) & 0xFF) + ((a * 2) & 0xFF);
    std::string data;
    for (int i = 0; i < 8; ++i) {
      const int word = (a + i) * 7 & 0x3FFF;
      char b[8];
      std::snprintf(b, sizeof b, "%02X%02X", word & 0xFF, word >> 8);
      data += b;
      sum += (word & 0xFF) + (word >> 8);
    }
    std::snprintf(line, sizeof line, ":10%04X00", a * 2);
    out << line << data;
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  out << ":00000001FF\r\n";
  return path.string();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  bool clock = false;
  fs::path dir = fs::temp_directory_path() / "corvane_bench";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--clock") {
      clock = true;
    } else {
      dir = argv[i];
    }
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  setenv("CORVLINK_PORT", ("sim:" + (dir / "part.hex").string() + ",realtime").c_str(), 1);

  std::printf("calibrating (1.5 s)...\n");
  const std::int32_t timing = corvane::CalibrateTiming();
  std::printf("TimingCount %d turns per 100 us\n", timing);

  // WaitCount(TimingCount) against 100 us, and WaitCount(TimingCount / 10) against 10 us.
  for (const auto& [count, nominal] : {std::pair{timing, 100.0}, std::pair{timing / 10, 10.0}}) {
    std::vector<double> us;
    for (int i = 0; i < 1000; ++i) {
      const auto start = Clock::now();
      corvlink::WaitCount(count);
      us.push_back(Micros(Clock::now() - start));
    }
    std::sort(us.begin(), us.end());
    std::printf("WaitCount(%d) over 1000 calls: median %.1f us, p99 %.1f us (nominal %.0f us)\n",
                count, us[500], us[990], nominal);
  }

  if (clock) WriterTimingSet(timing);
  std::printf("waits: %s\n", clock ? "on the monotonic clock (WriterTimingSet)" : "counting loop");
  const std::string program = FullProgram(dir);
  corvane::SilentView view;
  corvane::WriteRun run(view, {0x378, timing, 0x3F32, program, {}});
  const auto start = Clock::now();
  const corvane::RunOutcome outcome = run.StartRun();
  const double wall = Micros(Clock::now() - start) / 1e6;
  if (outcome != corvane::RunOutcome::kSucceeded) {
    std::fprintf(stderr, "the run did not succeed\n");
    return 1;
  }

  // The pauses the run must make: the power cycle, and every wait count at its calibrated length.
  // Per word written at the first try: LoadData 49, Begin 12, End 12, ReadData 49, Increment 12
  // bit waits and one pulse; per word verified: ReadData 49 and Increment 12 bit waits. The
  // configuration word: Load Configuration 49, 7 increments 84, one try 122 bit waits and a pulse,
  // and for its verify 49 + 84 + 49.
  const double bit = (timing / 10) / static_cast<double>(timing) * 100e-6;
  const double pulse = 100e-6;
  const double waits = 2048 * (134 * bit + pulse) + 2048 * 61 * bit + (49 + 84 + 122) * bit +
                       pulse + (49 + 84 + 49) * bit;
  const double pauses = 1.0 + waits;
  std::printf(
      "write and verify of 2048 words: %.3f s wall; pauses %.3f s (1 s power cycle + "
      "%.3f s of waits); overhead ratio %.2f\n",
      wall, pauses, waits, wall / pauses);
  const auto us = [](int figure) { return WriterPulseStat(figure) / 1000.0; };
  std::printf(
      "%d pulses as the library measured them: shortest %.2f us, median %.2f us, p99 %.2f "
      "us, longest %.2f us\n",
      WriterPulseStat(kPulseCount), us(kPulseShortest), us(kPulseMedian), us(kPulseP99),
      us(kPulseLongest));
  fs::remove_all(dir);
  return 0;
}
