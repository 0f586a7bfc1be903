// The simulated adapter with a PIC16C715 in it, its memory kept in an Intel HEX file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "../pacing.h"
#include "../port_backend.h"
#include "../trace.h"
#include "port_setting.h"

namespace corvlink {

// `trace` (may be null) receives the protocol faults the model sees, as comment lines. `pacing`
// (its context's, context.h) times the waits of a realtime part and says what the counts of any
// other stand for; without one, the counting loop and its nominal turn.
// `clock` (may be empty) times the part's pulses instead: the clock of a simulated cable whose
// pins the part sits on.
std::unique_ptr<PortBackend> MakeSimBackend(const std::string& file, const SimOptions& options,
                                            TraceSink* trace, Pacing* pacing = nullptr,
                                            std::function<std::uint64_t()> clock = {});

}  // namespace corvlink
