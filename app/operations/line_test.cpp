#include "line_test.h"

#include <corvlink.h>

#include <iterator>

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

// "GPIO 22 (header pin 15)" for the first of a list, "24 (pin 18)" for the others.
std::string GpioLine(unsigned offset, bool first) {
  std::string text = (first ? "GPIO " : "") + std::to_string(offset);
  if (const int pin = RaspberryPiHeaderPin(offset); pin != 0) {
    text += (first ? " (header pin " : " (pin ") + std::to_string(pin) + ")";
  }
  return text;
}

std::string GpioLineList(std::uint8_t byte, const corvlink::GpioLineMap& lines, bool high) {
  std::string list;
  for (int bit = 0; bit < corvlink::GpioLineMap::kOutputs; ++bit) {
    if ((((byte >> bit) & 1) != 0) != high) continue;
    if (!list.empty()) list += ", ";
    list += GpioLine(lines.offsets[static_cast<std::size_t>(bit)], list.empty());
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

int RaspberryPiHeaderPin(unsigned gpio) {
  // BCM GPIO 0 to 27 on the 40-pin header of every Raspberry Pi since the Model B+.
  static constexpr int kPins[28] = {27, 28, 3,  5,  7,  29, 31, 26, 24, 21, 19, 23, 32, 33,
                                    8,  10, 36, 11, 12, 35, 38, 40, 15, 16, 18, 22, 37, 13};
  return gpio < std::size(kPins) ? kPins[gpio] : 0;
}

std::string DescribeGpioLines(std::uint8_t byte, const corvlink::GpioLineMap& lines) {
  return "high: " + GpioLineList(byte, lines, true) + "; low: " + GpioLineList(byte, lines, false);
}

std::string DescribeGpioInput(int port, int input_byte, const corvlink::GpioLineMap& lines) {
  // The backend shows a 1 from the part as the input bit clear, as the parallel port's inversion
  // of BUSY does; the line is high for a 1 unless the map inverts it.
  const bool one = ((input_byte >> corvlink::InputBit(port)) & 1) == 0;
  const bool high = one != lines.invert_input;
  return GpioLine(lines.offsets[corvlink::GpioLineMap::kInput], true) + (high ? " high" : " low");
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
