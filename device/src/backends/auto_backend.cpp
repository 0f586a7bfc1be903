// auto: ppdev on the /dev/parportN whose base address is the port address in use, else direct
// (which drives only the adapter's five addresses: a card elsewhere needs its parport driver).
//
// The choice is made once per port address and kept, and so is each backend it made, so that the
// port dialog can switch between ports within one process without claiming a device twice.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../pacing.h"
#include "corvlink.h"
#include "hardware_backends.h"
#include "hex_text.h"
#include "parport_names.h"
#include "port_addresses.h"

namespace corvlink {
namespace {

class AutoBackend final : public PortBackend {
 public:
  AutoBackend(SystemCalls& sys, PortLocking locking, Pacing* pacing)
      : sys_(sys), locking_(locking), pacing_(pacing) {}

  OpenResult Open(int port) override {
    auto it = chosen_.find(port);
    if (it == chosen_.end()) it = chosen_.emplace(port, Choose(port)).first;
    current_ = it->second;
    OpenResult r = current_->Open(port);
    // Direct I/O refuses the PC-9801 addresses for what sits there on a PC; every other refusal
    // or failure of it follows from no parport device having that address.
    const bool beyond_the_five = !IsAdapterPort(IoAddress(port));
    if (!r.ok() && current_ == direct_.get() && (r.code != kPortRefused || beyond_the_five)) {
      r.reason = "no /dev/parport* has base address " + HexText(static_cast<unsigned>(port)) +
                 " (" + kParportFolder + "), so direct I/O was tried: " + r.reason;
    }
    return r;
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (current_ != nullptr) current_->PortOut(address, value);
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    return current_ != nullptr ? current_->PortIn(address) : 0xFF;
  }

  void WaitCount(std::int32_t count) override { Pause(pacing_, count); }

 private:
  PortBackend* Choose(int port) {
    if (const std::string device = DeviceAt(port); !device.empty()) {
      auto& backend = ppdev_[device];
      if (backend == nullptr) backend = MakePpdevBackend(device, sys_, pacing_);
      return backend.get();
    }
    if (direct_ == nullptr) direct_ = MakeDirectBackend(sys_, locking_, pacing_);
    return direct_.get();
  }

  // The device of the lowest-numbered port whose base address is `port`, or "" when none is (no
  // parport driver loaded, or a PC-9801 address, or a card at another address).
  std::string DeviceAt(int port) {
    std::vector<std::string> names;
    if (port < 0 || sys_.ListDirectory(kParportFolder, names) != 0) return {};
    std::vector<std::pair<int, std::string>> ports;
    for (const std::string& n : names) {
      if (const int number = NumberAfter(n, "parport"); number >= 0) ports.emplace_back(number, n);
    }
    std::sort(ports.begin(), ports.end());
    for (const auto& [number, name] : ports) {
      std::string text;
      if (sys_.ReadTextFile(std::string(kParportFolder) + "/" + name + "/base-addr", text) == 0 &&
          ParportBase(text) == static_cast<unsigned long>(port)) {
        return "/dev/" + name;
      }
    }
    return {};
  }

  SystemCalls& sys_;
  PortLocking locking_;
  Pacing* pacing_;
  std::unique_ptr<PortBackend> direct_;
  std::map<std::string, std::unique_ptr<PortBackend>> ppdev_;  // by device
  std::map<int, PortBackend*> chosen_;                         // by port address
  PortBackend* current_ = nullptr;
};

}  // namespace

std::unique_ptr<PortBackend> MakeAutoBackend(SystemCalls& sys, PortLocking locking,
                                             Pacing* pacing) {
  return std::make_unique<AutoBackend>(sys, locking, pacing);
}

}  // namespace corvlink
