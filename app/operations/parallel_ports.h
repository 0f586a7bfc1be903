// The parallel ports this machine has, as Linux shows them: /proc/sys/dev/parport/parportN
// (base-addr) from the parport driver, /dev/parportN from ppdev, the card each sits on and the PCI
// parallel cards no driver has taken (/sys); and how CORVLINK_PORT and --port reach each one.
// Nothing here opens a device: only access(2) is asked, and the small files of /proc and /sys are
// read with a size limit, without waiting, and only when they are regular files.
#pragma once

#include <cstddef>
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
  std::string card;                   // the PCI slot of its card ("0000:03:00.0"), "" when none
  bool pcie = false;                  // that card is a PCI Express one

  std::string device() const { return "/dev/parport" + std::to_string(number); }
};

// 0 when `path` may be opened for reading and writing, else the errno of access(2).
using AccessCheck = std::function<int(const std::string& path)>;
int SystemAccess(const std::string& path);

// A PCI parallel port card (class 0x0701xx) that no driver has bound: it has no parportN.
struct UnboundCard {
  std::string slot;    // "0000:03:00.0"
  std::string vendor;  // four hex digits, as new_id takes them: "1c00"
  std::string device;  // "3050"
};

struct ParallelPortScan {
  std::vector<ParallelPort> ports;   // by number
  std::vector<std::string> usb_lp;   // /dev/usb/lpN: USB printer ports, which cannot drive lines
  std::vector<UnboundCard> unbound;  // by slot
};

// Reads `root`/proc/sys/dev/parport, `root`/dev and `root`/sys ("" or "/" for the machine itself;
// a copy of the tree for tests).
ParallelPortScan ScanParallelPorts(const std::string& root,
                                   const AccessCheck& access = SystemAccess);

// The root the programs scan: CORVANE_PORTS_ROOT when it is set and not empty (a copy of the tree
// for tests and trials), else "/".
std::string PortScanRoot();

// The ports the five addresses do not cover that the library drives through ppdev at their base
// address (CORVLINK_PORT unset): known base, /dev/parportN present, the lowest-numbered port at
// its base. By number.
std::vector<ParallelPort> PortsBeyondTheFive(const ParallelPortScan& scan);

// "parport1 0xD010 (PCIe)", "parport2 0xE000 (PCI)", "parport3 0xC000".
std::string PortLabel(const ParallelPort& port);

// At most this many bytes of a file of /proc or /sys are read.
inline constexpr std::size_t kSystemFileLimit = 256;

// The start of a file of /proc or /sys, at most `limit` bytes; "" when it cannot be read, is no
// regular file (a FIFO, a device such as /dev/zero) or would make the reader wait.
std::string SystemFileText(const std::string& path, std::size_t limit = kSystemFileLimit);

// A name read from /dev or /sys as a terminal may be given it: control characters (C0, DEL, C1)
// and bytes that are no UTF-8 as \xNN, a backslash as \x5C, so that no name can move the cursor,
// clear the screen or pass for another line.
std::string PrintableName(const std::string& name);

}  // namespace corvane
