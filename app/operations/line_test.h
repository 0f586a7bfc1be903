// The adapter line test: the data register set to one line byte at a time, each held until the
// user has measured it, with the input bit read in every state. It finds the faults that make an
// adapter do nothing at all: a reversed or wrong cable, the wrong port, a port that cannot drive
// the lines.
#pragma once

#include <corvlink.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device.h"
#include "port_setting.h"

namespace corvane {

struct LineStep {
  std::uint8_t byte;         // the line byte written to the data register
  std::string_view name;     // what the state is, e.g. "supply on"
  std::string_view adapter;  // what the adapter should then do to the part's pins
};

// In the order of entering programming mode, so the part sees nothing it would not see in a run.
inline constexpr std::array<LineStep, 6> kLineSteps = {{
    {kLineIdle, "idle",
     "the adapter should switch VDD and MCLR/VPP off (0 V on both against VSS): the part is "
     "unpowered"},
    {kLineModeEntry, "supply on",
     "the adapter should switch VDD on (about 5 V against VSS); MCLR/VPP stays at 0 V"},
    {kLineRest, "programming voltage on",
     "the adapter should switch MCLR/VPP to about 13 V, VDD still on; RB6 (clock) and RB7 (data) "
     "low"},
    {kLineClockHighZero, "clock high",
     "the adapter should switch RB6 (clock) high, to about VDD; RB7 low; VDD and VPP stay on"},
    {kLineClockLowOne, "data high", "the adapter should switch RB7 (data) high and RB6 low"},
    {kLineReadLow, "read enable",
     "the adapter should stop driving RB7 and return the part's data line on the input; RB6 low"},
}};

// The part's pins named above, on the 18-pin DIP and SOIC packages.
inline constexpr std::string_view kPartPins =
    "PIC16C715 pins (18-pin DIP/SOIC): MCLR/VPP 4, VSS 5, RB6 12, RB7 13, VDD 14";

// The DB-25 pins of the data register for a byte: bit n (D0..D7) is pin n + 2.
// "high: pins 4 (D2), 6 (D4), 7 (D5); low: pins 2 (D0), 3 (D1), 5 (D3), 8 (D6), 9 (D7)"
std::string DescribeDataPins(std::uint8_t byte);

// What the input register's byte says: the input bit, its pin where the PC's port defines one,
// and the part's data line as the protocol reads it (inverted).
std::string DescribeInput(int port, int input_byte);

// The host's lines for a byte when the adapter hangs on GPIO lines: D0-D5 by their line offsets
// in `lines`, each with its pin on a Raspberry Pi's 40-pin header where the offset is one of the
// header's BCM GPIO numbers.
// "high: GPIO 22 (header pin 15), 24 (pin 18), 25 (pin 22); low: GPIO 17 (pin 11), ..."
std::string DescribeGpioLines(std::uint8_t byte, const corvlink::GpioLineMap& lines);

// The level of the GPIO input line that gave `input_byte`, through `lines`' invert:
// "GPIO 4 (header pin 7) high".
std::string DescribeGpioInput(int port, int input_byte, const corvlink::GpioLineMap& lines);

// The pin of a Raspberry Pi's 40-pin header that carries BCM GPIO `gpio`; 0 for none.
int RaspberryPiHeaderPin(unsigned gpio);

enum class LineTestEnd {
  kCompleted,  // every step was shown
  kStopped,    // `next` asked to stop early
  kRefused,    // the library refused a line byte (it never should)
};

// Writes each step's byte with WriterLineSet, hands the input byte read to `show`, then calls
// `next`, which waits for the user and returns false to stop. Whatever happens, the lines end in
// the idle state (WriterInit), also when `show` or `next` throws.
LineTestEnd RunLineTest(int port, const std::function<void(const LineStep&, int input)>& show,
                        const std::function<bool()>& next, Device& device = LibraryDevice());

// One line about the input bit over all steps: whether it ever changed, and whether the register
// read 0xFF throughout (as a port that is absent or cannot be driven reads).
std::string SummarizeInputs(int port, const std::array<int, kLineSteps.size()>& inputs,
                            std::size_t count);

}  // namespace corvane
