// ppdev: the kernel's parport device. The port is claimed once, exclusively, at the first Open
// that succeeds and kept until the backend goes; the data register is written with PPWDATA and
// the status register read with PPRSTATUS, which gives the raw register as inb would.
//
// Why PPEXCL: a plain PPCLAIM waits (without limit) while another driver or program holds the
// port, which would freeze the program. Registered exclusively, the claim fails at once instead
// when anything else is registered on the port (the lp printer driver, another ppdev user), and
// while we hold it nothing else can take the port between two line changes.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "../pacing.h"
#include "../signalling.h"
#include "corvlink.h"
#include "hardware_backends.h"
#include "hex_text.h"
#include "port_addresses.h"

namespace corvlink {
namespace {

constexpr std::uint8_t kDeadInput = 0xFF;
constexpr const char* kLoadDrivers =
    "load the drivers with sudo modprobe parport_pc ppdev and list the ports with "
    "ls /dev/parport*";

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class PpdevBackend final : public PortBackend {
 public:
  PpdevBackend(std::string device, SystemCalls& sys, Pacing* pacing)
      : device_(std::move(device)), sys_(sys), pacing_(pacing) {}

  ~PpdevBackend() override {
    if (fd_ < 0) return;
    if (sys_.Ioctl(fd_, PPRELEASE, nullptr) != 0) {
      // Nobody is left to tell; closing the descriptor releases the claim in the kernel as well.
    }
    if (sys_.Close(fd_) != 0) {
      // Likewise: the descriptor is gone whatever close answers.
    }
  }

  PpdevBackend(const PpdevBackend&) = delete;
  PpdevBackend& operator=(const PpdevBackend&) = delete;

  OpenResult Open(int port) override {
    open_ = false;
    if (!failure_.ok()) return failure_;
    // A parport's status register is the one after its data register.
    if (signalling::InputRegister(port) != port + 1) {
      return {kPortRefused,
              "port " + HexText(static_cast<unsigned long>(port)) +
                  " is the NEC PC-9801 adapter, whose input comes back on I/O address " +
                  HexText(static_cast<unsigned long>(signalling::InputRegister(port))) +
                  ", which is not a parport status register; ppdev reads only the status "
                  "register, so choose a DOS/V port address (" +
                  DosVPortList() + ") for " + device_};
    }
    // A failed open or claim is tried again at the next Open, so that a port freed (rmmod lp) or
    // a driver loaded meanwhile works without a restart. A claim, once made, is kept.
    if (fd_ < 0) {
      if (OpenResult r = Claim(); !r.ok()) return r;
    }
    data_ = IoAddress(port);
    input_ = IoAddress(signalling::InputRegister(port));
    open_ = true;
    return OpenResult::Ok();
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (!open_) return;
    if (address != data_)
      return Fail("a write to I/O address " + HexText(address) +
                  " (not the data "
                  "register " +
                  HexText(data_) + ") was refused");
    unsigned char byte = value;
    if (const int e = sys_.Ioctl(fd_, PPWDATA, &byte); e != 0) Fail("PPWDATA", e);
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    if (!open_) return kDeadInput;
    if (address != input_) {
      Fail("a read of I/O address " + HexText(address) + " (not the input register " +
           HexText(input_) + ") was refused");
      return kDeadInput;
    }
    unsigned char status = kDeadInput;
    if (const int e = sys_.Ioctl(fd_, PPRSTATUS, &status); e != 0) {
      Fail("PPRSTATUS", e);
      return kDeadInput;
    }
    return status;
  }

  void WaitCount(std::int32_t count) override { Pause(pacing_, count); }

 private:
  OpenResult Claim() {
    int fd = -1;
    if (const int e = sys_.Open(device_, O_RDWR | O_CLOEXEC, fd); e != 0) {
      return OpenError(e);
    }
    int e = sys_.Ioctl(fd, PPEXCL, nullptr);
    const char* step = "PPEXCL";
    if (e == 0) {
      e = sys_.Ioctl(fd, PPCLAIM, nullptr);
      step = "PPCLAIM";
    }
    if (e == 0) {
      fd_ = fd;
      return OpenResult::Ok();
    }
    if (sys_.Close(fd) != 0) {
      // The descriptor is gone whatever close answers; the claim's error is the one to report.
    }
    return ClaimError(step, e);
  }

  OpenResult OpenError(int e) {
    const std::string call = " (open: " + ErrnoText(e) + ")";
    switch (e) {
      case ENOENT:
      case ENODEV:
      case ENXIO:
        return {kPortNoDevice, "no parallel port device " + device_ + call + ": " + kLoadDrivers};
      case EACCES:
      case EPERM:
        return {kPortNoPermission, "no permission to open " + device_ + call +
                                       ": join the lp group with sudo adduser $USER lp, then log "
                                       "in again (direct I/O would need root)"};
      case EBUSY:
        return {kPortBusy, device_ + " is busy" + call + ": " + FreeIt({})};
      default:
        return {kPortSystemError, "opening " + device_ + " failed" + call};
    }
  }

  OpenResult ClaimError(const char* step, int e) {
    const std::string call = std::string(" (") + step + ": " + ErrnoText(e) + ")";
    switch (e) {
      case ENOTTY:
        return {kPortNoDevice, device_ + " is not a ppdev parallel port device" + call +
                                   ": name a /dev/parportN; " + kLoadDrivers};
      case EACCES:
      case EPERM:
        return {kPortNoPermission, "no permission to claim " + device_ + call +
                                       ": join the lp group with sudo adduser $USER lp, then log "
                                       "in again"};
      case EBUSY:
      case EAGAIN:
      case EINTR:
        return {kPortBusy,
                device_ + " is held by another driver or program" + call + ": " + FreeIt({})};
      case ENXIO:
        return Unclaimable(call);
      default:
        return {kPortSystemError, "claiming " + device_ + " failed" + call};
    }
  }

  // An exclusive claim fails with ENXIO both when another device is registered on the port and
  // when no port is behind the device node; the port's directory under /proc tells them apart.
  OpenResult Unclaimable(const std::string& call) {
    std::vector<std::string> names;
    const std::string dir = "/proc/sys/dev/parport/" + BaseName(device_) + "/devices";
    const int e = sys_.ListDirectory(dir, names);
    if (e == ENOENT) {
      return {kPortNoDevice, "no parallel port is behind " + device_ + call + ": " + kLoadDrivers};
    }
    names.erase(std::remove(names.begin(), names.end(), "active"), names.end());
    if (e != 0 || names.empty()) {
      return {kPortBusy, device_ + " could not be claimed for this program alone" + call +
                             ": another driver such as lp may hold it (sudo rmmod lp), or no port "
                             "is behind it (sudo modprobe parport_pc ppdev; ls /dev/parport*)"};
    }
    std::sort(names.begin(), names.end());
    std::string users;
    for (const std::string& n : names) users += (users.empty() ? "" : ", ") + n;
    return {kPortBusy, device_ + " is in use by " + users + call +
                           ", and this program needs the port to itself: " + FreeIt(names)};
  }

  // How to free the port from `users` (the devices registered on it; empty when unknown).
  static std::string FreeIt(const std::vector<std::string>& users) {
    const std::string others = "close the other program or unload the driver that holds the port";
    if (users.empty()) {
      return "if it is the kernel's lp printer driver, free the port with sudo rmmod lp; else " +
             others;
    }
    const bool lp = std::any_of(users.begin(), users.end(),
                                [](const std::string& n) { return n.rfind("lp", 0) == 0; });
    return lp ? "free it from the kernel's lp printer driver with sudo rmmod lp" : others;
  }

  void Fail(const char* step, int e) {
    Fail(std::string(step) + " on " + device_ + " failed mid-run (" + ErrnoText(e) + ")");
  }

  // From here on nothing is driven: the part's state is unknown, and the next Open says why.
  void Fail(const std::string& what) {
    failure_ = {kPortSystemError,
                what +
                    "; the part was left in an unknown state: check the adapter and the port, "
                    "then restart the program"};
    open_ = false;
  }

  const std::string device_;
  SystemCalls& sys_;
  Pacing* pacing_;
  int fd_ = -1;        // claimed while >= 0
  bool open_ = false;  // the last Open succeeded and nothing has failed since
  std::uint16_t data_ = 0;
  std::uint16_t input_ = 0;
  OpenResult failure_;
};

}  // namespace

std::unique_ptr<PortBackend> MakePpdevBackend(const std::string& device, SystemCalls& sys,
                                              Pacing* pacing) {
  return std::make_unique<PpdevBackend>(device, sys, pacing);
}

}  // namespace corvlink
