// libftdi1 behind FtdiCalls. Only this file includes ftdi.h.
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftdi_calls.h"

namespace corvlink {
namespace {

// libftdi's default products of vendor 0x0403, and the chip each id stands for.
FtdiChip ChipOfProduct(int product) {
  switch (product) {
    case 0x6001:
      return FtdiChip::kFt232r;
    case 0x6010:
      return FtdiChip::kFt2232h;
    case 0x6014:
      return FtdiChip::kFt232h;
    default:
      return FtdiChip::kOther;
  }
}

FtdiChip ChipOfType(int type) {
  switch (type) {
    case TYPE_R:
      return FtdiChip::kFt232r;
    case TYPE_232H:
      return FtdiChip::kFt232h;
    case TYPE_2232H:
      return FtdiChip::kFt2232h;
    default:
      return FtdiChip::kOther;
  }
}

std::string BusPath(libusb_device* dev) {
  std::uint8_t ports[8];
  const int n = libusb_get_port_numbers(dev, ports, 8);
  std::string path = std::to_string(libusb_get_bus_number(dev));
  for (int i = 0; i < n; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
  return path;
}

std::string Node(libusb_device* dev) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                libusb_get_device_address(dev));
  return node;
}

// A string of the device as sysfs gives it to every user ("" when it cannot be read): the serial
// number and the product of a device this user may not open yet, so that a setting by serial
// number finds it and its open says why it is refused.
std::string SysfsString(const std::string& bus_path, const char* name) {
  if (bus_path.empty() || bus_path.find('/') != std::string::npos) return {};
  const std::string path = "/sys/bus/usb/devices/" + bus_path + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return {};
  char text[128] = {};
  const bool got = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!got) return {};
  std::string value = text;
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// Why a device that libftdi could not open was refused: its node tells a permission apart.
FtdiStatus OpenFailure(ftdi_context* ftdi, int code, const std::string& node) {
  std::string text = std::string(ftdi_get_error_string(ftdi)) + ", code " + std::to_string(code);
  if (access(node.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    return {FtdiStatus::Error::kNoPermission, node + ": " + text};
  }
  if (code == -5 || code == -6) return {FtdiStatus::Error::kBusy, text};
  if (code == -8) return {FtdiStatus::Error::kNoPermission, node + ": " + text};
  return {FtdiStatus::Error::kOther, text};
}

class RealFtdiCalls final : public FtdiCalls {
 public:
  ~RealFtdiCalls() override { Close(); }

  FtdiStatus Find(std::vector<FtdiDevice>& found) override {
    found.clear();
    ftdi_context* ftdi = ftdi_new();
    if (ftdi == nullptr) return {FtdiStatus::Error::kOther, "ftdi_new failed"};
    ftdi_device_list* list = nullptr;
    const int n = ftdi_usb_find_all(ftdi, &list, 0, 0);
    if (n < 0) {
      FtdiStatus status{FtdiStatus::Error::kOther, ftdi_get_error_string(ftdi)};
      ftdi_free(ftdi);
      return status;
    }
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
      libusb_device_descriptor desc{};
      libusb_get_device_descriptor(item->dev, &desc);
      FtdiDevice d;
      d.vendor = desc.idVendor;
      d.product = desc.idProduct;
      d.chip = ChipOfProduct(d.product);
      d.bus_path = BusPath(item->dev);
      d.node = Node(item->dev);
      char description[128] = {};
      char serial[128] = {};
      // Needs the device opened: without permission, sysfs gives them.
      if (ftdi_usb_get_strings(ftdi, item->dev, nullptr, 0, description, sizeof description, serial,
                               sizeof serial) == 0) {
        d.description = description;
        d.serial = serial;
      } else {
        d.description = SysfsString(d.bus_path, "product");
        d.serial = SysfsString(d.bus_path, "serial");
      }
      found.push_back(d);
    }
    ftdi_list_free(&list);
    ftdi_free(ftdi);
    return FtdiStatus::Ok();
  }

  FtdiStatus Open(const FtdiDevice& device, FtdiChip& chip) override {
    Close();
    ftdi_ = ftdi_new();
    if (ftdi_ == nullptr) return {FtdiStatus::Error::kOther, "ftdi_new failed"};
    // ftdi_sio goes while the device is ours and comes back when it is closed.
    ftdi_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(ftdi_, &list, 0, 0) < 0) {
      FtdiStatus status{FtdiStatus::Error::kOther, ftdi_get_error_string(ftdi_)};
      Close();
      return status;
    }
    libusb_device* dev = nullptr;
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
      if (BusPath(item->dev) == device.bus_path) dev = item->dev;
    }
    if (dev == nullptr) {
      ftdi_list_free(&list);
      Close();
      return {FtdiStatus::Error::kGone, "the device is no longer on the USB"};
    }
    const int code = ftdi_usb_open_dev(ftdi_, dev);
    ftdi_list_free(&list);
    if (code < 0) {
      FtdiStatus status = OpenFailure(ftdi_, code, device.node);
      Close();
      return status;
    }
    open_ = true;
    chip = ChipOfType(ftdi_->type);
    return FtdiStatus::Ok();
  }

  FtdiStatus Configure(std::uint8_t mask, std::uint32_t hz) override {
    if (!open_) return {FtdiStatus::Error::kOther, "not open"};
    // The bit-bang mode first: libftdi scales the rate for bit-bang only once it is on, so that
    // the argument is the byte clock.
    if (ftdi_set_latency_timer(ftdi_, 1) < 0 || ftdi_set_bitmode(ftdi_, mask, BITMODE_SYNCBB) < 0 ||
        ftdi_set_baudrate(ftdi_, static_cast<int>(hz)) < 0 || ftdi_tcioflush(ftdi_) < 0) {
      return Failure();
    }
    return FtdiStatus::Ok();
  }

  FtdiStatus Exchange(const std::vector<std::vector<std::uint8_t>>& transfers,
                      std::uint8_t* in) override {
    if (!open_) return {FtdiStatus::Error::kGone, "not open"};
    std::size_t total = 0;
    for (const auto& t : transfers) total += t.size();
    // libftdi's transfers take non-const buffers.
    std::vector<std::vector<std::uint8_t>> out = transfers;
    ftdi_transfer_control* reading = ftdi_read_data_submit(ftdi_, in, static_cast<int>(total));
    if (reading == nullptr) return Failure();
    std::vector<ftdi_transfer_control*> writing;
    for (auto& t : out) {
      ftdi_transfer_control* w =
          ftdi_write_data_submit(ftdi_, t.data(), static_cast<int>(t.size()));
      if (w == nullptr) break;
      writing.push_back(w);
    }
    bool ok = writing.size() == out.size();
    for (ftdi_transfer_control* w : writing) ok = ftdi_transfer_data_done(w) >= 0 && ok;
    // The read finishes once every byte written has been sampled, or at libftdi's read timeout.
    ok = ftdi_transfer_data_done(reading) == static_cast<int>(total) && ok;
    if (!ok) return Failure();
    return FtdiStatus::Ok();
  }

  void Close() override {
    if (ftdi_ == nullptr) return;
    if (open_) ftdi_usb_close(ftdi_);
    ftdi_free(ftdi_);
    ftdi_ = nullptr;
    open_ = false;
  }

 private:
  FtdiStatus Failure() {
    return {FtdiStatus::Error::kGone,
            ftdi_ != nullptr ? ftdi_get_error_string(ftdi_) : "no context"};
  }

  ftdi_context* ftdi_ = nullptr;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<FtdiCalls> MakeRealFtdiCalls() { return std::make_unique<RealFtdiCalls>(); }

}  // namespace corvlink
