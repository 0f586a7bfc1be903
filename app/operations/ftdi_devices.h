// The FTDI chips on this machine's USB as Linux shows them (/sys/bus/usb/devices), and the
// CORVLINK_PORT that drives each. sysfs gives the serial number and the product to every user,
// where libusb needs the device opened, so the listing works before the udev rule is in place and
// says whether this user may open each device node. Nothing here opens a device.
#pragma once

#include <string>
#include <vector>

#include "parallel_ports.h"

namespace corvane {

struct FtdiUsbDevice {
  std::string bus_path;  // the sysfs name, "1-4.2", as CORVLINK_PORT=ftdi:bus= takes it
  int vendor = 0;
  int product = 0;
  std::string serial;    // "" when the chip has none
  std::string name;      // the product string, "FT232R USB UART"
  std::string chip;      // "FT232R", "FT232H", "FT2232H", or "" for one the backend does not drive
  std::string node;      // /dev/bus/usb/BBB/DDD
  int access_error = 0;  // 0: this user may open the node read/write; else errno
  std::string setting;   // the CORVLINK_PORT that drives it, "" when none does
};

// The FTDI devices under `root`/sys/bus/usb/devices ("" or "/" for the machine), by bus path,
// with the setting of each (a serial number no other shares, else the bus path).
std::vector<FtdiUsbDevice> ScanFtdiDevices(const std::string& root,
                                           const AccessCheck& access = SystemAccess);

// "FT232R USB UART, serial A10K1234, on USB 1-4.2": how a list shows a device.
std::string FtdiLabel(const FtdiUsbDevice& device);

// The listing's FTDI block for `corvane-cli ports`: a block per device, or a line saying there is
// none.
std::string DescribeFtdiDevices(const std::vector<FtdiUsbDevice>& devices);

}  // namespace corvane
