#include "diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "exit_status.h"
#include "ftdi_devices.h"
#include "gpio_chips.h"
#include "line_test.h"
#include "parallel_ports.h"
#include "port_listing.h"
#include "stop_signals.h"
#include "terminal_view.h"

namespace corvane::cli {
namespace {

enum class Wait { kNext, kEndOfInput, kSignal };

// Waits for Enter on stdin; a signal ends the wait at once.
Wait WaitForEnter() {
  std::string line;
  switch (ReadStdinLine(line)) {
    case StdinLine::kLine:
      return Wait::kNext;
    case StdinLine::kEndOfInput:
      return Wait::kEndOfInput;
    case StdinLine::kSignal:
      break;
  }
  return Wait::kSignal;
}

Wait WaitFor(int ms) {
  SleepUntilSignal(ms);
  return stopSignal != 0 ? Wait::kSignal : Wait::kNext;
}

}  // namespace

int LineTest(int port, int step_ms, const corvlink::GpioLineMap* gpio, const std::string& chip) {
  std::printf(
      "Line test on port 0x%X. Measure each state against a ground pin of the DB-25 (18 to 25); "
      "data register bit n (Dn) is DB-25 pin n + 2, high is 2.4 V or more (usually 3.3 or 5 V), "
      "low under 0.8 V.\n%.*s.\n",
      static_cast<unsigned>(port), static_cast<int>(kPartPins.size()), kPartPins.data());
  if (gpio != nullptr) {
    std::printf(
        "The adapter hangs on the GPIO lines of %s: on the host's side of the level shifters "
        "measure them against a ground pin of the header (6, 9, 14, 20, 25, 30, 34, 39), high "
        "about 3.3 V, low under 0.8 V; on the adapter's side the DB-25 pins as above.\n",
        chip.c_str());
  }
  std::array<int, kLineSteps.size()> inputs{};
  std::size_t shown = 0;
  Wait last = Wait::kNext;
  const LineTestEnd end = RunLineTest(
      port,
      [&](const LineStep& step, int input) {
        inputs[shown] = input;
        ++shown;
        std::printf("\nStep %zu of %zu: %.*s, data register 0x%02X\n", shown, kLineSteps.size(),
                    static_cast<int>(step.name.size()), step.name.data(), step.byte);
        std::printf("  DB-25 %s\n", DescribeDataPins(step.byte).c_str());
        if (gpio != nullptr) {
          std::printf("  GPIO lines %s\n", DescribeGpioLines(step.byte, *gpio).c_str());
        }
        std::printf("  %.*s\n", static_cast<int>(step.adapter.size()), step.adapter.data());
        std::printf("  input: %s\n", DescribeInput(port, input).c_str());
        if (gpio != nullptr) {
          std::printf("  input line: %s\n", DescribeGpioInput(port, input, *gpio).c_str());
        }
        if (step_ms < 0) {
          std::printf(shown < kLineSteps.size()
                          ? "Press Enter for the next step (Ctrl-C ends with the lines idle). "
                          : "Press Enter to end with the lines idle. ");
        }
        std::fflush(stdout);
      },
      [&] {
        last = step_ms < 0 ? WaitForEnter() : WaitFor(step_ms);
        return last == Wait::kNext;
      });
  // RunLineTest has written the idle byte by now, on every path.
  std::printf("\n%s\nLines idle (0x34).\n", SummarizeInputs(port, inputs, shown).c_str());
  if (end == LineTestEnd::kRefused) {
    std::fprintf(stderr, "corvane-cli: the library refused a line byte\n");
    return kExitFailed;
  }
  if (last == Wait::kSignal) return ExitForSignal(stopSignal);
  if (last == Wait::kEndOfInput && shown < kLineSteps.size()) {
    std::fprintf(stderr, "corvane-cli: line-test: the input ended before the last step\n");
    return kExitFailed;
  }
  return kExitOk;
}

int ListPorts(const std::string& root) {
  const ParallelPortScan scan = ScanParallelPorts(root);
  const std::vector<GpioChip> chips = ScanGpioChips(root);
  std::fputs(DescribeParallelPorts(scan).c_str(), stdout);
  std::fputs(DescribeGpioChips(chips).c_str(), stdout);
  const std::vector<FtdiUsbDevice> cables = ScanFtdiDevices(root);
  std::fputs(DescribeFtdiDevices(cables).c_str(), stdout);
  const bool any_cable = std::any_of(cables.begin(), cables.end(),
                                     [](const FtdiUsbDevice& d) { return !d.setting.empty(); });
  return scan.ports.empty() && chips.empty() && !any_cable ? kExitFailed : kExitOk;
}

}  // namespace corvane::cli
