// The Linux GPIO character device as the adapter's port: six output lines for the data register's
// bits 0-5 and one input line for the part's data, requested together with the kernel's v2 line
// uAPI (linux/gpio.h), through SystemCalls so that tests can stand in for the chip.
//
// A line request is made at the first Open that succeeds and kept until the backend goes: the
// outputs come up holding the idle byte, so the part stays off from the moment they are driven.
// Each PortOut is one GPIO_V2_LINE_SET_VALUES_IOCTL of all six outputs, each PortIn one
// GPIO_V2_LINE_GET_VALUES_IOCTL of the input; the waits are the host's, as on the parallel port.
// When the backend goes, or a call fails mid-run, the idle byte is put on the lines and the
// request is released. A killed process gets no last word: the kernel releases the request when
// the descriptor closes, and what the lines do then is the GPIO driver's (docs/adapters.md).
#pragma once

#include <memory>
#include <string>

#include "../pacing.h"
#include "../port_backend.h"
#include "port_setting.h"
#include "system_calls.h"

namespace corvlink {

// The consumer name the lines are requested under, which `gpioinfo` and the kernel show.
inline constexpr char kGpioConsumer[] = "corvane";

// Whose time the waits take: the host's (Pause, as on the parallel port), or none at all, where a
// stand-in chip's simulated part keeps the time itself.
enum class GpioWaits { kHost, kNone };

// `chip` is the GPIO chip's device (/dev/gpiochipN); `lines` which line carries each signal.
std::unique_ptr<PortBackend> MakeGpioBackend(const std::string& chip, const GpioLineMap& lines,
                                             SystemCalls& sys, Pacing* pacing = nullptr,
                                             GpioWaits waits = GpioWaits::kHost);

}  // namespace corvlink
