// The parallel ports this machine has, as Linux shows them: /proc/sys/dev/parport/parportN
// (base-addr) from the parport driver and /dev/parportN from ppdev; and how CORVLINK_PORT and
// --port reach each one. Nothing here opens a device: only access(2) is asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ParallelPort {
  int number = 0;                     // N of parportN
  std::optional<unsigned long> base;  // the first figure of base-addr, when it could be read
  bool in_proc = false;               // /proc/sys/dev/parport/parportN exists
  bool has_device = false;            // /dev/parportN exists
  int access_error = 0;               // 0: this user may open /dev/parportN read/write; else errno

  std::string device() const { return "/dev/parport" + std::to_string(number); }
};

// 0 when `path` may be opened for reading and writing, else the errno of access(2).
using AccessCheck = std::function<int(const std::string& path)>;
int SystemAccess(const std::string& path);

struct ParallelPortScan {
  std::vector<ParallelPort> ports;  // by number
  std::vector<std::string> usb_lp;  // /dev/usb/lpN: USB printer ports, which cannot drive lines
};

// Reads `root`/proc/sys/dev/parport and `root`/dev ("" or "/" for the machine itself; a copy of
// the tree for tests).
ParallelPortScan ScanParallelPorts(const std::string& root,
                                   const AccessCheck& access = SystemAccess);

// The listing `corvane-cli ports` prints: a block per port, then hints when none was found.
std::string DescribeParallelPorts(const ParallelPortScan& scan);

}  // namespace corvane
