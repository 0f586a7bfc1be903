// Backends that drive a real parallel port on Linux: direct x86 port I/O and ppdev.
// They reach the system only through SystemCalls, so tests can stand in for the kernel.
#pragma once

#include <memory>
#include <string>

#include "../pacing.h"
#include "../port_backend.h"
#include "system_calls.h"

namespace corvlink {

// Whether direct I/O takes the per-port lock file (port_lock.h) before it drives a port. The
// process's port locks; a stand-in kernel drives no real port and has nothing to lock.
enum class PortLocking { kLock, kNoLock };

// Each waits as `pacing` says (its context's, context.h); without one, by the counting loop.
std::unique_ptr<PortBackend> MakeDirectBackend(SystemCalls& sys, PortLocking locking,
                                               Pacing* pacing = nullptr);
std::unique_ptr<PortBackend> MakePpdevBackend(const std::string& device, SystemCalls& sys,
                                              Pacing* pacing = nullptr);
// ppdev on the /dev/parportN whose base address is the port in use, else direct (with `locking`).
std::unique_ptr<PortBackend> MakeAutoBackend(SystemCalls& sys, PortLocking locking,
                                             Pacing* pacing = nullptr);

}  // namespace corvlink
