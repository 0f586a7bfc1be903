#include "ftdi_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "option_names.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string Line(const fs::path& file) {
  std::string text = SystemFileText(file.string());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

int Hex(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 16);
  return text.size() == 4 && *end == '\0' ? static_cast<int>(value) : -1;
}

// The chips of vendor 0x0403 by the product ids they come with.
std::string ChipOf(int product) {
  switch (product) {
    case 0x6001:
      return "FT232R";
    case 0x6014:
      return "FT232H";
    case 0x6010:
      return "FT2232H";
    default:
      return "";
  }
}

}  // namespace

std::vector<FtdiUsbDevice> ScanFtdiDevices(const std::string& root, const AccessCheck& access) {
  const fs::path base = root.empty() ? fs::path("/") : fs::path(root);
  const fs::path devices = base / "sys/bus/usb/devices";
  std::vector<FtdiUsbDevice> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(devices, ec)) {
    const std::string name = entry.path().filename().string();
    // Devices are "B-P[.P]..."; interfaces carry a colon, root hubs are "usbN".
    if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) continue;
    const int vendor = Hex(Line(entry.path() / "idVendor"));
    if (vendor != 0x0403) continue;
    FtdiUsbDevice d;
    d.bus_path = name;
    d.vendor = vendor;
    d.product = Hex(Line(entry.path() / "idProduct"));
    d.serial = Line(entry.path() / "serial");
    d.name = Line(entry.path() / "product");
    d.chip = ChipOf(d.product);
    const int bus = std::atoi(Line(entry.path() / "busnum").c_str());
    const int dev = std::atoi(Line(entry.path() / "devnum").c_str());
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
    d.node = node;
    d.access_error = access((base / fs::path(d.node).relative_path()).string());
    found.push_back(d);
  }
  std::sort(found.begin(), found.end(),
            [](const FtdiUsbDevice& a, const FtdiUsbDevice& b) { return a.bus_path < b.bus_path; });
  for (FtdiUsbDevice& d : found) {
    if (d.chip.empty()) continue;
    const auto same = std::count_if(found.begin(), found.end(),
                                    [&](const FtdiUsbDevice& o) { return o.serial == d.serial; });
    d.setting =
        !d.serial.empty() && same == 1 ? "ftdi:serial=" + d.serial : "ftdi:bus=" + d.bus_path;
  }
  return found;
}

std::string FtdiLabel(const FtdiUsbDevice& d) {
  std::string label = d.name.empty() ? (d.chip.empty() ? "FTDI device" : d.chip) : d.name;
  if (!d.serial.empty()) label += ", serial " + d.serial;
  return label + ", on USB " + d.bus_path;
}

std::string DescribeFtdiDevices(const std::vector<FtdiUsbDevice>& devices) {
  std::ostringstream out;
  if (devices.empty()) {
    out << "no FTDI cable on the USB (an FT232R, FT232H or FT2232H cable drives the adapter: "
           "docs/adapters.md)\n";
    return out.str();
  }
  for (const FtdiUsbDevice& d : devices) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", d.vendor & 0xFFFF, d.product & 0xFFFF);
    out << "FTDI " << ids << ": " << FtdiLabel(d) << "\n";
    if (d.setting.empty()) {
      out << "  not a chip the FTDI backend drives (FT232R, FT232H, FT2232H)\n";
      continue;
    }
    if (d.access_error == 0) {
      out << "  " << d.node << ": this user may open it\n";
    } else {
      out << "  " << d.node << ": this user may not open it (" << std::strerror(d.access_error)
          << ")";
      if (d.access_error == EACCES || d.access_error == EPERM) {
        out << ": install the udev rule 60-corvane-ftdi.rules and join the plugdev group (sudo "
               "adduser $USER plugdev, then log in again)";
      }
      out << "\n";
    }
    out << "  CORVLINK_PORT=" << d.setting << " (or " << flag::kPort << " " << d.setting
        << ") drives it\n";
  }
  return out.str();
}

}  // namespace corvane
