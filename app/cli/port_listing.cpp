#include "port_listing.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hex_text.h"
#include "option_names.h"
#include "port_table.h"

namespace corvane {

std::string DescribeParallelPorts(const ParallelPortScan& scan) {
  std::ostringstream out;
  std::vector<unsigned long> auto_bases;  // auto takes the lowest-numbered port at a base
  for (const ParallelPort& p : scan.ports) {
    const std::string dev = p.device();
    out << "parport" << p.number << ": ";
    if (p.base) {
      out << "base address " << corvlink::HexText(*p.base);
    } else {
      out << "base address unknown (no /proc/sys/dev/parport/parport" << p.number << "/base-addr)";
    }
    if (!p.card.empty()) {
      out << ", on the " << (p.pcie ? "PCIe" : "PCI") << " card " << PrintableName(p.card);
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
      out << "  CORVLINK_PORT=ppdev:" << dev << " drives it with any " << flag::kPort
          << " but 0x40\n";
    }
    if (!p.base) continue;
    const std::string port = corvlink::HexText(*p.base);
    const bool first_at_base =
        std::find(auto_bases.begin(), auto_bases.end(), *p.base) == auto_bases.end();
    if (p.in_proc) auto_bases.push_back(*p.base);
    if (addressable) {
      if (p.has_device && p.in_proc && first_at_base) {
        out << "  CORVLINK_PORT unset (auto) drives it with " << flag::kPort << " " << port << "\n";
      }
      // direct refuses the PC-9801 addresses, which are system devices on a PC.
      if (!corvlink::IsPc9801Port(static_cast<std::uint16_t>(*p.base))) {
        out << "  CORVLINK_PORT=direct drives it with " << flag::kPort << " " << port
            << " (root or CAP_SYS_RAWIO, no kernel lockdown)\n";
      }
    } else if (*p.base > 0xFFFF || IsPortBeyondTheFive(static_cast<int>(*p.base))) {
      // 0x40 is one of the five, reached by neither ppdev nor the dialog's list.
      if (p.has_device && p.in_proc && first_at_base && *p.base <= 0xFFFF) {
        out << "  CORVLINK_PORT unset (auto) drives it through " << dev << " with " << flag::kPort
            << " " << port << "; the desktop program's port dialog lists it as " << PortLabel(p)
            << "\n";
      }
      out << "  direct I/O never drives " << port << ": it is not one of the adapter's addresses ("
          << PortAddressList(", ") << "), so only ppdev reaches it\n";
    }
  }
  for (const UnboundCard& card : scan.unbound) {
    const std::string ids = card.vendor + " " + card.device;
    out << PrintableName(card.slot) << ": a PCI parallel port card (vendor " << card.vendor
        << ", device " << card.device
        << ") that no driver has taken, so it has no parportN and nothing can drive it\n"
           "  bind the parport driver to it, as root: modprobe parport_pc ppdev; echo "
        << ids
        << " > /sys/bus/pci/drivers/parport_pc/new_id\n"
           "  (with sudo: sudo modprobe parport_pc ppdev; echo "
        << ids
        << " | sudo tee /sys/bus/pci/drivers/parport_pc/new_id), then run corvane-cli ports "
           "again\n";
  }
  if (scan.ports.empty() && scan.unbound.empty()) {
    out << "No parallel port found: /proc/sys/dev/parport lists no parportN and /dev has no "
           "parportN. Load the drivers (sudo modprobe parport_pc ppdev), or check that the "
           "port is enabled in the firmware setup.\n";
  }
  for (const std::string& lp : scan.usb_lp) {
    out << PrintableName(lp)
        << ": a USB printer port. It only speaks the printer protocol and cannot drive the "
           "adapter's lines.\n";
  }
  return out.str();
}

}  // namespace corvane
