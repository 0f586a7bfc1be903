/*
 * Steps the port's data lines through the states of kLineSteps and puts what comes back into
 * words. RunLineTest writes one byte, hands the input it read to `show` and lets `next` decide
 * whether to go on, while a guard object sees to the idle state at the end. The describing
 * functions touch no port: they work on bytes the caller passes in, so the inputs given to `show`
 * can be kept and summed up later by SummarizeInputs.
 */
#include "line_test.h"

#include <corvlink.h>

#include "hex_text.h"
#include "input_line.h"

namespace corvane {
namespace {

// For 0x34 (bits 2, 4 and 5 set) `high` gives "4 (D2), 6 (D4), 7 (D5)" and !`high` the other five;
// 0xFF has no low pins and gives "none".
std::string PinList(std::uint8_t byte, bool high) {
  std::string list;
  for (int bit = 0; bit < 8; ++bit) {
    if ((((byte >> bit) & 1) != 0) != high) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(bit + 2) + " (D" + std::to_string(bit) + ")";
  }
  return list.empty() ? "none" : list;
}

// Puts the lines in their idle state when the test leaves, by whatever path.
class IdleOnExit {
 public:
  IdleOnExit(Device& device, int port) : device_(device), port_(port) {}
  ~IdleOnExit() { device_.WriterInit(port_); }
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;

 private:
  Device& device_;
  int port_;
};

}  // namespace

std::string DescribeDataPins(std::uint8_t byte) {
  return "high: pins " + PinList(byte, true) + "; low: pins " + PinList(byte, false);
}

std::string DescribeInput(int port, int input_byte) {
  const int bit = corvlink::InputBit(port);
  const bool set = ((input_byte >> bit) & 1) != 0;
  std::string text = "register " +
                     corvlink::HexText(static_cast<unsigned>(corvlink::InputRegister(port)), 2) +
                     " = " + corvlink::HexText(static_cast<unsigned>(input_byte), 2) + ", bit " +
                     std::to_string(bit) + " = " + (set ? "1" : "0");
  // The PC's port itself inverts BUSY (pin 11) into bit 7 of its status register.
  if (port != 0x40) text += std::string(" (DB-25 pin 11 ") + (set ? "low" : "high") + ")";
  text += std::string(": the part's data line reads ") + (set ? "0" : "1");
  return text;
}

LineTestEnd RunLineTest(int port, const std::function<void(const LineStep&, int input)>& show,
                        const std::function<bool()>& next, Device& device) {
  // Must stand before the loop: its destructor then runs on all three returns and when a callback
  // throws.
  IdleOnExit idle(device, port);
  for (const LineStep& step : kLineSteps) {
    const int input = device.WriterLineSet(port, step.byte);
    if (input < 0) return LineTestEnd::kRefused;
    show(step, input);
    if (!next()) return LineTestEnd::kStopped;
  }
  return LineTestEnd::kCompleted;
}

std::string SummarizeInputs(int port, const std::array<int, kLineSteps.size()>& inputs,
                            std::size_t count) {
  // inputs[0] is read below, so an empty run has to leave here. `count` may not exceed the array's
  // size.
  if (count == 0) return "No step was shown.";
  const int mask = 1 << corvlink::InputBit(port);
  bool changed = false;
  bool all_ff = true;
  for (std::size_t i = 0; i < count; ++i) {
    // Comparing with the first step is enough: if two steps differ, at least one of them differs
    // from it.
    if ((inputs[i] & mask) != (inputs[0] & mask)) changed = true;
    if (inputs[i] != 0xFF) all_ff = false;
  }
  if (changed) return "The input bit changed between steps: the input line reaches the port.";
  std::string text =
      "The input bit read " + std::string((inputs[0] & mask) != 0 ? "1" : "0") + " in every step";
  if (all_ff) {
    text +=
        ", and the whole register read 0xFF: also what a port that is absent or cannot be "
        "driven gives";
  }
  return text + ".";
}

}  // namespace corvane
