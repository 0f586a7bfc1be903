// direct: x86 port I/O from user space. ioperm opens exactly the two registers the protocol uses
// (the data register and the input register), and every PortOut/PortIn is one outb/inb.
#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "../pacing.h"
#include "../signalling.h"
#include "corvlink.h"
#include "hardware_backends.h"
#include "hex_text.h"
#include "port_addresses.h"
#include "port_lock.h"

namespace corvlink {
namespace {

constexpr std::uint8_t kDeadInput = 0xFF;
constexpr const char* kLockdownFile = "/sys/kernel/security/lockdown";

// The PC-9801 adapter's addresses. On a PC/AT the same I/O addresses are other hardware, and the
// adapter's bytes written there would reprogram it.
const char* PcAtOwnerOf(std::uint16_t data) {
  switch (data) {
    case 0x40:
      return "the system timer (0x40-0x43)";
    case 0x140:
      return "other devices (sound, SCSI and network cards are often decoded there)";
    default:
      return nullptr;
  }
}

class DirectBackend final : public PortBackend {
 public:
  DirectBackend(SystemCalls& sys, PortLocking locking, Pacing* pacing)
      : sys_(sys), locking_(locking), pacing_(pacing) {}

  OpenResult Open(int port) override {
    if (!failure_.ok()) {
      open_ = false;
      return failure_;
    }
    auto it = answers_.find(port);
    if (it == answers_.end()) it = answers_.emplace(port, Grant(port)).first;
    data_ = IoAddress(port);
    input_ = IoAddress(signalling::InputRegister(port));
    port_ = port;
    if (!it->second.ok()) {
      open_ = false;
      return it->second;
    }
    // Not kept like the answers: a port held by another program is free once it has ended.
    const OpenResult locked = Lock(data_);
    open_ = locked.ok();
    return locked;
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (!open_) return;
    if (address != data_) return Fail("a write to I/O address " + HexText(address), port_);
    sys_.Outb(address, value);
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    if (!open_) return kDeadInput;
    if (address != input_) {
      Fail("a read of I/O address " + HexText(address), port_);
      return kDeadInput;
    }
    return sys_.Inb(address);
  }

  void WaitCount(std::int32_t count) override { Pause(pacing_, count); }

 private:
  // Another program driving the same port at the same time would interleave its line bytes with
  // ours, so the port is locked unless the caller said there is nothing to lock.
  OpenResult Lock(std::uint16_t data) {
    if (locking_ == PortLocking::kNoLock) return OpenResult::Ok();
    auto& lock = locks_[data];
    if (!lock) {
      if (const std::string why = PrepareLockDirectory(kDirectLockDirectory); !why.empty()) {
        return {kPortSystemError, "parallel port " + HexText(data) +
                                      " (direct I/O) cannot be "
                                      "locked: " +
                                      why};
      }
      lock = std::make_unique<PortLock>(DirectPortLockPath(data),
                                        "parallel port " + HexText(data) + " (direct I/O)");
    }
    return lock->Acquire();
  }

  OpenResult Grant(int port) {
    const std::uint16_t data = IoAddress(port);
    if (const char* owner = PcAtOwnerOf(data)) {
      return {kPortRefused, "port " + HexText(data) +
                                " is a NEC PC-9801 address, and on this PC/AT-type machine that "
                                "I/O address belongs to " +
                                owner + ": the adapter's bytes would disturb the machine; choose " +
                                DosVPortList()};
    }
    // Whoever calls: ioperm at any other address would hand the adapter's bytes to whatever
    // hardware sits there. A card at another address has a parport driver, and ppdev drives it.
    if (!IsAdapterPort(data)) {
      return {kPortRefused,
              "direct port I/O drives only " + DosVPortList(" and ") + ", and port " +
                  HexText(data) +
                  " is none of them; a parallel card at another address is reached through "
                  "ppdev: load the drivers (sudo modprobe parport_pc ppdev), then "
                  "CORVLINK_PORT=auto finds the /dev/parportN at that address, or name it with "
                  "CORVLINK_PORT=ppdev:/dev/parportN (corvane-cli ports lists them)"};
    }
    if (!sys_.PortIoAvailable()) {
      return {kPortUnsupported,
              "direct port I/O exists only on x86 processors; use ppdev instead: "
              "CORVLINK_PORT=ppdev:/dev/parport0 (sudo modprobe parport_pc ppdev)"};
    }
    // One register at a time, so that nothing between them is opened.
    for (const std::uint16_t reg : {data, IoAddress(signalling::InputRegister(port))}) {
      if (const int e = sys_.Ioperm(reg, 1, true); e != 0) return Refusal(e, port);
    }
    return OpenResult::Ok();
  }

  OpenResult Refusal(int error, int port) {
    const std::string call = "(ioperm: " + ErrnoText(error) + ")";
    const std::string where = "direct port I/O at " + HexText(IoAddress(port));
    if (error != EPERM) return {kPortSystemError, where + " failed " + call};
    std::string mode;
    if (sys_.ReadTextFile(kLockdownFile, mode) == 0) {
      for (const char* locked : {"[integrity]", "[confidentiality]"}) {
        if (mode.find(locked) != std::string::npos) {
          return {kPortLockedDown,
                  where + " is forbidden " + call + ": the kernel is locked down (" + locked +
                      " in " + kLockdownFile +
                      ", e.g. by Secure Boot), which blocks it even for root; use ppdev instead "
                      "(sudo modprobe parport_pc ppdev, then CORVLINK_PORT=auto or "
                      "ppdev:/dev/parportN)"};
        }
      }
    }
    return {kPortNoPermission,
            where + " was refused " + call +
                ": it needs root or CAP_SYS_RAWIO; ppdev needs neither, only membership of the lp "
                "group: sudo adduser $USER lp, log in again, load the drivers (sudo modprobe "
                "parport_pc ppdev) and use CORVLINK_PORT=auto or ppdev:/dev/parportN"};
  }

  // An access this backend was not opened for. outb/inb on a port without ioperm would kill the
  // process, so nothing is driven from here on, and the next Open says why.
  void Fail(const std::string& access, int port) {
    failure_ = {kPortSystemError,
                access + " is outside port " + HexText(IoAddress(port)) + " (data " +
                    HexText(data_) + ", input " + HexText(input_) +
                    ") and was not made; nothing is driven any more, restart the program"};
    open_ = false;
  }

  SystemCalls& sys_;
  PortLocking locking_;
  Pacing* pacing_;
  // Per port address, kept: refusals, privileges and lockdown don't change while the process runs.
  std::map<int, OpenResult> answers_;
  // Per data register, held until the process ends once taken.
  std::map<std::uint16_t, std::unique_ptr<PortLock>> locks_;
  bool open_ = false;  // the last Open succeeded and nothing has failed since
  int port_ = 0;
  std::uint16_t data_ = 0;
  std::uint16_t input_ = 0;
  OpenResult failure_;
};

}  // namespace

std::unique_ptr<PortBackend> MakeDirectBackend(SystemCalls& sys, PortLocking locking,
                                               Pacing* pacing) {
  return std::make_unique<DirectBackend>(sys, locking, pacing);
}

}  // namespace corvlink
