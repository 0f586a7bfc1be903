// The simulated adapter with a PIC16C715 in it, its memory kept in an Intel HEX file.
#pragma once

#include <memory>
#include <string>

#include "../port_backend.h"
#include "../trace.h"
#include "port_setting.h"

namespace corvlink {

// `trace` (may be null) receives the protocol faults the model sees, as comment lines.
std::unique_ptr<PortBackend> MakeSimBackend(const std::string& file, const SimOptions& options,
                                            TraceSink* trace);

}  // namespace corvlink
