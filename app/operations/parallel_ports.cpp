#include "parallel_ports.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "hex_text.h"
#include "port_table.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// "parport12" -> 12, "lp0" with prefix "lp" -> 0; anything else (such as "default") -> -1.
int NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  int number = -1;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  const auto [end, ec] = std::from_chars(first, last, number);
  return ec == std::errc() && end == last ? number : -1;
}

// base-addr holds the base and the high base, both decimal: "888\t1912\n".
std::optional<unsigned long> FirstNumber(const fs::path& file) {
  std::ifstream in(file);
  unsigned long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

int SystemAccess(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

ParallelPortScan ScanParallelPorts(const std::string& root, const AccessCheck& access) {
  const fs::path base = root.empty() ? fs::path("/") : fs::path(root);
  std::map<int, ParallelPort> ports;
  const fs::path proc = base / "proc/sys/dev/parport";
  for (const std::string& name : Names(proc)) {
    const int n = NumberAfter(name, "parport");
    if (n < 0) continue;
    ParallelPort& p = ports[n];
    p.number = n;
    p.in_proc = true;
    p.base = FirstNumber(proc / name / "base-addr");
  }
  ParallelPortScan scan;
  for (const std::string& name : Names(base / "dev")) {
    const int n = NumberAfter(name, "parport");
    if (n < 0) continue;
    ParallelPort& p = ports[n];
    p.number = n;
    p.has_device = true;
    p.access_error = access((base / "dev" / name).string());
  }
  for (auto& [n, p] : ports) scan.ports.push_back(p);
  for (const std::string& name : Names(base / "dev/usb")) {
    if (NumberAfter(name, "lp") >= 0) scan.usb_lp.push_back("/dev/usb/" + name);
  }
  std::sort(scan.usb_lp.begin(), scan.usb_lp.end());
  return scan;
}

std::string DescribeParallelPorts(const ParallelPortScan& scan) {
  std::ostringstream out;
  std::vector<unsigned long> auto_bases;  // auto takes the lowest-numbered port at a base
  for (const ParallelPort& p : scan.ports) {
    const std::string dev = p.device();
    out << "parport" << p.number << ": ";
    if (p.base) {
      out << "base address " << HexText(*p.base);
    } else {
      out << "base address unknown (no /proc/sys/dev/parport/parport" << p.number << "/base-addr)";
    }
    out << "\n";
    if (!p.has_device) {
      out << "  " << dev << " missing: load ppdev (sudo modprobe ppdev)\n";
    } else if (p.access_error == 0) {
      out << "  " << dev << ": this user may open it\n";
    } else {
      out << "  " << dev << ": this user may not open it (" << std::strerror(p.access_error) << ")";
      if (p.access_error == EACCES || p.access_error == EPERM) {
        out << ": join its group, usually lp (sudo adduser $USER lp, then log in again)";
      }
      out << "\n";
    }

    // The program's addresses reach a port by --port only where its base is one of them; ppdev
    // refuses 0x40, whose input register is no parport status register.
    const bool addressable =
        p.base && *p.base != 0x40 && FindPort(static_cast<int>(*p.base)) != nullptr;
    if (p.has_device) {
      out << "  CORVLINK_PORT=ppdev:" << dev << " drives it with any --port but 0x40\n";
    }
    if (addressable) {
      const std::string port = HexText(*p.base);
      const bool first_at_base =
          std::find(auto_bases.begin(), auto_bases.end(), *p.base) == auto_bases.end();
      if (p.in_proc) auto_bases.push_back(*p.base);
      if (p.has_device && p.in_proc && first_at_base) {
        out << "  CORVLINK_PORT unset (auto) drives it with --port " << port << "\n";
      }
      // direct refuses the PC-9801 addresses, which are system devices on a PC.
      if (*p.base != 0x140) {
        out << "  CORVLINK_PORT=direct drives it with --port " << port
            << " (root or CAP_SYS_RAWIO, no kernel lockdown)\n";
      }
    } else if (p.base) {
      out << "  no --port address is " << HexText(*p.base)
          << " (0x278, 0x378, 0x3BC, 0x40, 0x140): only ppdev reaches it\n";
    }
  }
  if (scan.ports.empty()) {
    out << "No parallel port found: /proc/sys/dev/parport lists no parportN and /dev has no "
           "parportN. Load the drivers (sudo modprobe parport_pc ppdev), or check that the "
           "port is enabled in the firmware setup.\n";
  }
  for (const std::string& lp : scan.usb_lp) {
    out << lp
        << ": a USB printer port. It only speaks the printer protocol and cannot drive the "
           "adapter's lines.\n";
  }
  return out.str();
}

}  // namespace corvane
