// auto: ppdev on the /dev/parportN whose base address is the port address in use, else direct.
//
// The choice is made once per port address and kept, and so is each backend it made, so that the
// port dialog can switch between ports within one process without claiming a device twice.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../pacing.h"
#include "corvlink.h"
#include "hardware_backends.h"

namespace corvlink {
namespace {

constexpr const char* kParportDir = "/proc/sys/dev/parport";

// "parport12" -> 12; anything else (such as "default") -> -1.
int PortNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "parport";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  int number = -1;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  const auto [end, ec] = std::from_chars(first, last, number);
  return ec == std::errc() && end == last ? number : -1;
}

// base-addr holds the base and the high base, both decimal: "888\t1912\n".
bool FirstNumber(const std::string& text, unsigned long& value) {
  const char* p = text.data();
  const char* last = p + text.size();
  while (p != last && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
  const auto [end, ec] = std::from_chars(p, last, value);
  return ec == std::errc() && end != p;
}

class AutoBackend final : public PortBackend {
 public:
  AutoBackend(SystemCalls& sys, PortLocking locking) : sys_(sys), locking_(locking) {}

  OpenResult Open(int port) override {
    auto it = chosen_.find(port);
    if (it == chosen_.end()) it = chosen_.emplace(port, Choose(port)).first;
    current_ = it->second;
    OpenResult r = current_->Open(port);
    if (!r.ok() && current_ == direct_.get() && r.code != kPortRefused) {
      r.reason = "no /dev/parport* has base address " + Hex(port) + " (" + kParportDir +
                 "), so direct I/O was tried: " + r.reason;
    }
    return r;
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (current_ != nullptr) current_->PortOut(address, value);
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    return current_ != nullptr ? current_->PortIn(address) : 0xFF;
  }

  void WaitCount(std::int32_t count) override { Pause(count); }

 private:
  static std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
  }

  PortBackend* Choose(int port) {
    if (const std::string device = DeviceAt(port); !device.empty()) {
      auto& backend = ppdev_[device];
      if (backend == nullptr) backend = MakePpdevBackend(device, sys_);
      return backend.get();
    }
    if (direct_ == nullptr) direct_ = MakeDirectBackend(sys_, locking_);
    return direct_.get();
  }

  // The device of the lowest-numbered port whose base address is `port`, or "" when none is (no
  // parport driver loaded, or a PC-9801 address, or a card at another address).
  std::string DeviceAt(int port) {
    std::vector<std::string> names;
    if (port < 0 || sys_.ListDirectory(kParportDir, names) != 0) return {};
    std::vector<std::pair<int, std::string>> ports;
    for (const std::string& n : names) {
      if (const int number = PortNumber(n); number >= 0) ports.emplace_back(number, n);
    }
    std::sort(ports.begin(), ports.end());
    for (const auto& [number, name] : ports) {
      std::string text;
      unsigned long base = 0;
      if (sys_.ReadTextFile(std::string(kParportDir) + "/" + name + "/base-addr", text) == 0 &&
          FirstNumber(text, base) && base == static_cast<unsigned long>(port)) {
        return "/dev/" + name;
      }
    }
    return {};
  }

  SystemCalls& sys_;
  PortLocking locking_;
  std::unique_ptr<PortBackend> direct_;
  std::map<std::string, std::unique_ptr<PortBackend>> ppdev_;  // by device
  std::map<int, PortBackend*> chosen_;                         // by port address
  PortBackend* current_ = nullptr;
};

}  // namespace

std::unique_ptr<PortBackend> MakeAutoBackend(SystemCalls& sys, PortLocking locking) {
  return std::make_unique<AutoBackend>(sys, locking);
}

}  // namespace corvlink
