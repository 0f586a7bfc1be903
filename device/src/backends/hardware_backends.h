// Backends that drive a real parallel port on Linux: direct x86 port I/O and ppdev.
// They reach the system only through SystemCalls, so tests can stand in for the kernel.
#pragma once

#include <memory>
#include <string>

#include "../port_backend.h"
#include "system_calls.h"

namespace corvlink {

std::unique_ptr<PortBackend> MakeDirectBackend(SystemCalls& sys);
std::unique_ptr<PortBackend> MakePpdevBackend(const std::string& device, SystemCalls& sys);
// ppdev on the /dev/parportN whose base address is the port in use, else direct.
std::unique_ptr<PortBackend> MakeAutoBackend(SystemCalls& sys);

}  // namespace corvlink
