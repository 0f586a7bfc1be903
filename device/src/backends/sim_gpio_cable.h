// The simulated part on the GPIO backend's lines: CORVLINK_PORT=sim:FILE,cable=gpio. The real
// GPIO backend drives a stand-in chip (gpio_stand_in.h) whose lines go to the simulated adapter
// and part of sim_backend.h, so the whole GPIO path runs without hardware.
#pragma once

#include <memory>

#include "../pacing.h"
#include "../port_backend.h"
#include "../trace.h"
#include "port_setting.h"

namespace corvlink {

// The chip the simulated cable's backend names in its messages.
inline constexpr char kSimGpioChip[] = "the simulated GPIO chip";

// `setting` is a simulated part's (its file, its options and its line map).
std::unique_ptr<PortBackend> MakeSimGpioCable(const PortSetting& setting, TraceSink* trace,
                                              Pacing* pacing);

}  // namespace corvlink
