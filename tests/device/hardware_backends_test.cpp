// The Linux hardware backends against a scripted kernel: which system calls they make, in which
// order, and what they tell the user when the kernel says no. No real port or device is touched.
#include "backends/hardware_backends.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "corvlink.h"
#include "hex_text.h"
#include "signalling.h"

namespace corvlink {
namespace {

// A kernel that answers from a script and logs every call, one line each:
//   "ioperm 0378 1 on", "outb 0378 34", "inb 0379", "open /dev/parport0", "close 7",
//   "PPEXCL", "PPCLAIM", "PPWDATA 34", "PPRSTATUS", "PPRELEASE", "read PATH", "list PATH".
class FakeKernel final : public SystemCalls {
 public:
  static constexpr int kFd = 7;

  // Script.
  bool port_io = true;
  std::map<unsigned long, int> ioperm_errors;  // by first port
  std::map<std::string, int> open_errors;      // by path
  std::map<std::string, std::string> files;
  std::map<std::string, std::vector<std::string>> dirs;
  std::uint8_t status = 0x5A;  // what PPRSTATUS and inb give
  std::uint8_t last_data = 0;  // what PPWDATA wrote last

  // `request` fails with `error` once it has succeeded `after` times.
  void FailIoctl(unsigned long request, int error, int after = 0) {
    ioctl_faults[request] = {after, error};
  }

  std::vector<std::string> log;

  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : log) n += l == line ? 1 : 0;
    return n;
  }

  int Open(const std::string& path, int flags, int& fd) override {
    log.push_back("open " + path + ((flags & O_ACCMODE) == O_RDWR ? "" : " not-rw"));
    if (auto it = open_errors.find(path); it != open_errors.end()) return it->second;
    fd = kFd;
    return 0;
  }

  int Close(int fd) override {
    log.push_back("close " + std::to_string(fd));
    return 0;
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    EXPECT_EQ(fd, kFd);
    std::string line = Name(request);
    if (request == PPWDATA) line += " " + Hex2(*static_cast<unsigned char*>(arg));
    log.push_back(line);
    if (auto it = ioctl_faults.find(request); it != ioctl_faults.end()) {
      if (it->second.first == 0) return it->second.second;
      --it->second.first;
    }
    if (request == PPWDATA) last_data = *static_cast<unsigned char*>(arg);
    if (request == PPRSTATUS) *static_cast<unsigned char*>(arg) = status;
    return 0;
  }

  bool PortIoAvailable() const override { return port_io; }

  int Ioperm(unsigned long from, unsigned long count, bool on) override {
    log.push_back("ioperm " + Hex4(from) + " " + std::to_string(count) + (on ? " on" : " off"));
    auto it = ioperm_errors.find(from);
    return it == ioperm_errors.end() ? 0 : it->second;
  }

  void Outb(std::uint16_t address, std::uint8_t value) override {
    log.push_back("outb " + Hex4(address) + " " + Hex2(value));
  }

  std::uint8_t Inb(std::uint16_t address) override {
    log.push_back("inb " + Hex4(address));
    return status;
  }

  int ReadTextFile(const std::string& path, std::string& text) override {
    log.push_back("read " + path);
    auto it = files.find(path);
    if (it == files.end()) return ENOENT;
    text = it->second;
    return 0;
  }

  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    log.push_back("list " + path);
    auto it = dirs.find(path);
    if (it == dirs.end()) return ENOENT;
    names = it->second;
    return 0;
  }

  static std::string Hex2(unsigned v) { return Format("%02X", v); }
  static std::string Hex4(unsigned long v) { return Format("%04lX", v); }

 private:
  static std::string Format(const char* f, auto v) {
    char text[32];
    std::snprintf(text, sizeof text, f, v);
    return text;
  }

  static std::string Name(unsigned long request) {
    switch (request) {
      case PPEXCL:
        return "PPEXCL";
      case PPCLAIM:
        return "PPCLAIM";
      case PPRELEASE:
        return "PPRELEASE";
      case PPWDATA:
        return "PPWDATA";
      case PPRSTATUS:
        return "PPRSTATUS";
      default:
        return "ioctl " + Hex4(request);
    }
  }

  std::map<unsigned long, std::pair<int, int>> ioctl_faults;
};

using Log = std::vector<std::string>;

void ExpectMentions(const OpenResult& r, const std::vector<std::string>& parts) {
  for (const std::string& p : parts) {
    EXPECT_NE(r.reason.find(p), std::string::npos) << "\"" << p << "\" not in: " << r.reason;
  }
  EXPECT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
}

const std::vector<std::string> kNoPermissionFix = {"root", "CAP_SYS_RAWIO", "lp group",
                                                   "sudo adduser $USER lp", "log in again"};
const std::vector<std::string> kLoadDriversFix = {"modprobe parport_pc ppdev", "/dev/parport*"};
const std::vector<std::string> kLpGroupFix = {"sudo adduser $USER lp", "log in again"};

// ---- direct ---------------------------------------------------------------------------------

TEST(DirectBackend, RefusesThePc9801AddressesWithoutAskingForThem) {
  struct Case {
    int port;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {0x40, {"0x40", "PC-9801", "system timer", "disturb", "choose 0x278, 0x378 or 0x3BC"}},
      {0x140, {"0x140", "PC-9801", "other devices", "disturb", "choose 0x278, 0x378 or 0x3BC"}},
      // Only the low 16 bits reach the I/O bus, so this one would land on the timer too.
      {0x10040, {"0x40", "system timer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FakeKernel k;
    auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
    const OpenResult r = direct->Open(c.port);
    EXPECT_EQ(r.code, kPortRefused);
    ExpectMentions(r, c.mentions);
    direct->PortOut(static_cast<std::uint16_t>(c.port), 0x34);
    EXPECT_EQ(direct->PortIn(static_cast<std::uint16_t>(c.port + 1)), 0xFF);
    EXPECT_EQ(k.log, Log{}) << "no ioperm, no access";
  }
}

TEST(DirectBackend, OpensExactlyTheDataAndInputRegistersThenMakesOneAccessPerCall) {
  struct Case {
    int port;
    const char* data;
    const char* input;
  };
  const Case cases[] = {
      {0x378, "0378", "0379"},
      {0x278, "0278", "0279"},
      {0x3BC, "03BC", "03BD"},
      {0x10378, "0378", "0379"},  // only the low 16 bits are the I/O address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FakeKernel k;
    k.status = 0x7F;
    auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
    ASSERT_TRUE(direct->Open(c.port).ok());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(direct->Open(c.port).ok());  // cheap to repeat
    direct->PortOut(static_cast<std::uint16_t>(c.port), 0x0B);
    EXPECT_EQ(direct->PortIn(static_cast<std::uint16_t>(c.port + 1)), 0x7F);
    direct->PortOut(static_cast<std::uint16_t>(c.port), 0x08);
    const std::string d = c.data, in = c.input;
    EXPECT_EQ(k.log, (Log{"ioperm " + d + " 1 on", "ioperm " + in + " 1 on", "outb " + d + " 0B",
                          "inb " + in, "outb " + d + " 08"}));
  }
}

TEST(DirectBackend, RefusesEveryAddressButTheAdapterPortsWithoutAskingForThem) {
  const int ports[] = {
      0xD010,   // a PCIe card: its parport driver and ppdev reach it
      0x3F8,    // the first serial port
      0x80,     // the POST code port
      0x379,    // the status register of 0x378, one off
      0x37A,    // its control register
      0x0,      // the DMA controller
      0xFFFF,   // the top of the I/O space
      0x1D010,  // low 16 bits 0xD010
      -1,       // low 16 bits 0xFFFF
  };
  for (const int port : ports) {
    SCOPED_TRACE(port);
    FakeKernel k;
    auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
    const OpenResult r = direct->Open(port);
    EXPECT_EQ(r.code, kPortRefused);
    ExpectMentions(r, {HexText(IoAddress(port)), "0x278, 0x378 and 0x3BC", "ppdev",
                       "CORVLINK_PORT=ppdev:/dev/parportN", "corvane-cli ports"});
    EXPECT_EQ(direct->Open(port).code, kPortRefused);  // and again, still without asking
    direct->PortOut(IoAddress(port), 0x34);
    EXPECT_EQ(direct->PortIn(static_cast<std::uint16_t>(IoAddress(port) + 1)), 0xFF);
    EXPECT_EQ(k.log, Log{}) << "no ioperm, no access";
  }
}

TEST(DirectBackend, TellsNoPermissionFromKernelLockdown) {
  struct Case {
    const char* name;
    const char* lockdown;  // nullptr: no such file
    int code;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"no lockdown file", nullptr, kPortNoPermission, kNoPermissionFix},
      {"lockdown off", "[none] integrity confidentiality\n", kPortNoPermission, kNoPermissionFix},
      {"integrity",
       "none [integrity] confidentiality\n",
       kPortLockedDown,
       {"locked down", "[integrity]", "even for root", "ppdev"}},
      {"confidentiality",
       "none integrity [confidentiality]\n",
       kPortLockedDown,
       {"locked down", "[confidentiality]", "ppdev"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    k.ioperm_errors[0x378] = EPERM;
    if (c.lockdown != nullptr) k.files["/sys/kernel/security/lockdown"] = c.lockdown;
    auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
    const OpenResult r = direct->Open(0x378);
    EXPECT_EQ(r.code, c.code);
    ExpectMentions(r, c.mentions);
    ExpectMentions(r, {"0x378", "Operation not permitted"});
    // The answer is kept, and nothing is driven on a port that was not opened.
    k.log.clear();
    EXPECT_EQ(direct->Open(0x378).code, c.code);
    direct->PortOut(0x378, 0x34);
    EXPECT_EQ(direct->PortIn(0x379), 0xFF);
    EXPECT_EQ(k.log, Log{});
  }
}

TEST(DirectBackend, ReportsOtherRefusalsAndMissingPortInstructions) {
  FakeKernel k;
  k.ioperm_errors[0x379] = ENOMEM;
  auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
  const OpenResult r = direct->Open(0x378);
  EXPECT_EQ(r.code, kPortSystemError);
  ExpectMentions(r, {"0x378", "ioperm", "Cannot allocate memory"});

  FakeKernel arm;
  arm.port_io = false;
  auto none = MakeDirectBackend(arm, PortLocking::kNoLock);
  const OpenResult u = none->Open(0x378);
  EXPECT_EQ(u.code, kPortUnsupported);
  ExpectMentions(u, {"x86", "ppdev"});
  EXPECT_EQ(arm.log, Log{});
}

TEST(DirectBackend, SwitchesBetweenPortsAndKeepsEachGrant) {
  FakeKernel k;
  auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
  ASSERT_TRUE(direct->Open(0x378).ok());
  ASSERT_TRUE(direct->Open(0x278).ok());
  direct->PortOut(0x278, 0x34);
  ASSERT_TRUE(direct->Open(0x378).ok());
  direct->PortOut(0x378, 0x10);
  EXPECT_EQ(k.log, (Log{"ioperm 0378 1 on", "ioperm 0379 1 on", "ioperm 0278 1 on",
                        "ioperm 0279 1 on", "outb 0278 34", "outb 0378 10"}));
}

TEST(DirectBackend, AnAccessOutsideTheOpenPortIsNeverMadeAndStopsTheBackend) {
  FakeKernel k;
  auto direct = MakeDirectBackend(k, PortLocking::kNoLock);
  ASSERT_TRUE(direct->Open(0x378).ok());
  ASSERT_TRUE(direct->Open(0x278).ok());
  k.log.clear();
  direct->PortOut(0x378, 0x34);  // granted earlier, but not the port in use
  EXPECT_EQ(direct->PortIn(0x279), 0xFF);
  EXPECT_EQ(k.log, Log{});
  const OpenResult r = direct->Open(0x278);
  EXPECT_EQ(r.code, kPortSystemError);
  ExpectMentions(r, {"0x378", "outside port 0x278", "restart"});
  EXPECT_EQ(direct->Open(0x378).code, kPortSystemError);  // for every port from now on
}

// ---- ppdev ----------------------------------------------------------------------------------

const Log kClaim = {"open /dev/parport0", "PPEXCL", "PPCLAIM"};

Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PpdevBackend, ClaimsOnceWritesEachByteReadsTheStatusAndReleasesAtTheEnd) {
  FakeKernel k;
  k.status = 0x00;  // input bit low: the part sends ones
  {
    auto pp = MakePpdevBackend("/dev/parport0", k);
    for (int port : {0x378, 0x378, 0x278, 0x3BC, 0x378}) ASSERT_TRUE(pp->Open(port).ok());
    pp->PortOut(0x378, 0x34);
    pp->PortOut(0x378, 0x10);
    pp->PortOut(0x378, 0x08);
    EXPECT_EQ(pp->PortIn(0x379), 0x00);
    EXPECT_EQ(k.log, Concat(kClaim, {"PPWDATA 34", "PPWDATA 10", "PPWDATA 08", "PPRSTATUS"}));

    // A whole read frame: 51 writes, 16 status reads, and the claim untouched.
    k.log.clear();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pp->Open(0x378).ok());
    EXPECT_EQ(signalling::ReadData(*pp, 0x378, 0), 0xFFFF);
    EXPECT_EQ(static_cast<int>(k.log.size()), 51 + 16);
    EXPECT_EQ(k.Count("PPRSTATUS"), 16);
    EXPECT_EQ(k.log.back(), "PPWDATA 08");
    k.log.clear();
  }
  EXPECT_EQ(k.log, (Log{"PPRELEASE", "close 7"}));
}

TEST(PpdevBackend, RefusesPort0x40WhoseInputIsNoStatusRegister) {
  FakeKernel k;
  auto pp = MakePpdevBackend("/dev/parport0", k);
  const OpenResult r = pp->Open(0x40);
  EXPECT_EQ(r.code, kPortRefused);
  ExpectMentions(r, {"0x40", "0x42", "not a parport status register", "0x378", "/dev/parport0"});
  pp->PortOut(0x40, 0x34);
  EXPECT_EQ(pp->PortIn(0x42), 0xFF);
  EXPECT_EQ(k.log, Log{}) << "the device is not even opened";

  // A claim already made stays while 0x40 is refused, and serves the next good port.
  ASSERT_TRUE(pp->Open(0x378).ok());
  EXPECT_EQ(pp->Open(0x40).code, kPortRefused);
  pp->PortOut(0x40, 0x34);
  ASSERT_TRUE(pp->Open(0x378).ok());
  pp->PortOut(0x378, 0x34);
  EXPECT_EQ(k.log, Concat(kClaim, {"PPWDATA 34"}));
}

TEST(PpdevBackend, MapsOpenAndClaimErrorsToCodesAndFixes) {
  struct Case {
    const char* name;
    int open_error;               // 0: open succeeds
    unsigned long failing_ioctl;  // 0: none
    int ioctl_error;
    std::vector<std::string> users;  // /proc/sys/dev/parport/parport0/devices; empty: absent
    int code;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"no node", ENOENT, 0, 0, {}, kPortNoDevice, kLoadDriversFix},
      {"no driver", ENODEV, 0, 0, {}, kPortNoDevice, kLoadDriversFix},
      {"no port", ENXIO, 0, 0, {}, kPortNoDevice, kLoadDriversFix},
      {"not in lp", EACCES, 0, 0, {}, kPortNoPermission, kLpGroupFix},
      {"not allowed", EPERM, 0, 0, {}, kPortNoPermission, kLpGroupFix},
      {"open busy", EBUSY, 0, 0, {}, kPortBusy, {"busy", "sudo rmmod lp"}},
      {"open io", EIO, 0, 0, {}, kPortSystemError, {"Input/output error"}},
      {"not ppdev", 0, PPEXCL, ENOTTY, {}, kPortNoDevice, {"not a ppdev", "/dev/parportN"}},
      {"lp holds it",
       0,
       PPCLAIM,
       ENXIO,
       {"active", "lp"},
       kPortBusy,
       {"in use by lp", "sudo rmmod lp"}},
      {"another program",
       0,
       PPCLAIM,
       ENXIO,
       {"ppdev0", "active"},
       kPortBusy,
       {"in use by ppdev0", "close the other program"}},
      {"no port behind",
       0,
       PPCLAIM,
       ENXIO,
       {},
       kPortNoDevice,
       {"no parallel port is behind", "modprobe parport_pc ppdev"}},
      {"claim busy", 0, PPCLAIM, EBUSY, {}, kPortBusy, {"sudo rmmod lp"}},
      {"claim denied", 0, PPCLAIM, EACCES, {}, kPortNoPermission, kLpGroupFix},
      {"claim other", 0, PPCLAIM, EIO, {}, kPortSystemError, {"PPCLAIM", "Input/output error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    if (c.open_error != 0) k.open_errors["/dev/parport0"] = c.open_error;
    if (c.failing_ioctl != 0) k.FailIoctl(c.failing_ioctl, c.ioctl_error);
    if (!c.users.empty()) k.dirs["/proc/sys/dev/parport/parport0/devices"] = c.users;
    {
      auto pp = MakePpdevBackend("/dev/parport0", k);
      const OpenResult r = pp->Open(0x378);
      EXPECT_EQ(r.code, c.code);
      ExpectMentions(r, c.mentions);
      ExpectMentions(r, {"/dev/parport0"});
      pp->PortOut(0x378, 0x34);
      EXPECT_EQ(pp->PortIn(0x379), 0xFF);
      EXPECT_EQ(k.Count("PPWDATA 34") + k.Count("PPRSTATUS"), 0);
      // A descriptor that was opened is closed again, and never released unclaimed.
      EXPECT_EQ(k.Count("close 7"), c.open_error == 0 ? 1 : 0);
      k.log.clear();
    }
    EXPECT_EQ(k.log, Log{});
  }
}

TEST(PpdevBackend, AFreedPortIsClaimedAtTheNextOpen) {
  FakeKernel k;
  k.FailIoctl(PPCLAIM, ENXIO);
  k.dirs["/proc/sys/dev/parport/parport0/devices"] = {"active", "lp"};
  auto pp = MakePpdevBackend("/dev/parport0", k);
  EXPECT_EQ(pp->Open(0x378).code, kPortBusy);
  k.FailIoctl(PPCLAIM, ENXIO, 1000);  // sudo rmmod lp
  k.log.clear();
  ASSERT_TRUE(pp->Open(0x378).ok());
  ASSERT_TRUE(pp->Open(0x378).ok());
  EXPECT_EQ(k.log, kClaim);
}

TEST(PpdevBackend, AFailedAccessStopsTheBackendAndTheNextOpenSaysWhy) {
  struct Case {
    unsigned long request;
    const char* name;
  };
  for (const Case& c : {Case{PPWDATA, "PPWDATA"}, Case{PPRSTATUS, "PPRSTATUS"}}) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    k.FailIoctl(c.request, EIO, 2);
    {
      auto pp = MakePpdevBackend("/dev/parport0", k);
      ASSERT_TRUE(pp->Open(0x378).ok());
      for (int i = 0; i < 3; ++i) {
        pp->PortOut(0x378, 0x0C);
        pp->PortIn(0x379);
      }
      // The third access of the failing kind went wrong; nothing was asked of the kernel after.
      const std::string last = c.request == PPWDATA ? "PPWDATA 0C" : "PPRSTATUS";
      EXPECT_EQ(k.Count(last), 3);
      EXPECT_EQ(k.log.back(), last);
      k.log.clear();
      pp->PortOut(0x378, 0x34);
      EXPECT_EQ(pp->PortIn(0x379), 0xFF);
      EXPECT_EQ(k.log, Log{});

      const OpenResult r = pp->Open(0x378);
      EXPECT_EQ(r.code, kPortSystemError);
      ExpectMentions(r, {c.name, "/dev/parport0", "Input/output error", "restart"});
      EXPECT_EQ(pp->Open(0x278).code, kPortSystemError);
      EXPECT_EQ(k.log, Log{});
    }
    EXPECT_EQ(k.log, (Log{"PPRELEASE", "close 7"}));  // still released at the end
  }
}

// ---- auto -----------------------------------------------------------------------------------

// Two ports as the kernel lists them; base-addr is "base\tbase_hi" in decimal.
void TwoPorts(FakeKernel& k) {
  k.dirs["/proc/sys/dev/parport"] = {"parport1", "default", "parport0"};
  k.files["/proc/sys/dev/parport/parport0/base-addr"] = "956\t1980\n";  // 0x3BC
  k.files["/proc/sys/dev/parport/parport1/base-addr"] = "888\t1912\n";  // 0x378
}

TEST(AutoBackend, PicksThePpdevDeviceWhoseBaseAddressIsThePortElseDirect) {
  struct Case {
    int port;
    const char* first_access;  // the call that shows which backend was chosen
  };
  const Case cases[] = {
      {0x378, "open /dev/parport1"},
      {0x3BC, "open /dev/parport0"},
      {0x278, "ioperm 0278 1 on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FakeKernel k;
    TwoPorts(k);
    auto a = MakeAutoBackend(k, PortLocking::kNoLock);
    ASSERT_TRUE(a->Open(c.port).ok());
    Log accesses;
    for (const std::string& line : k.log) {
      if (line.rfind("list ", 0) != 0 && line.rfind("read ", 0) != 0) accesses.push_back(line);
    }
    ASSERT_FALSE(accesses.empty());
    EXPECT_EQ(accesses.front(), c.first_access);
  }
}

TEST(AutoBackend, WithoutParportDriversEveryPortGoesDirect) {
  FakeKernel k;  // no /proc/sys/dev/parport
  auto a = MakeAutoBackend(k, PortLocking::kNoLock);
  ASSERT_TRUE(a->Open(0x378).ok());
  a->PortOut(0x378, 0x34);
  EXPECT_EQ(k.log, (Log{"list /proc/sys/dev/parport", "ioperm 0378 1 on", "ioperm 0379 1 on",
                        "outb 0378 34"}));
  EXPECT_EQ(a->Open(0x40).code, kPortRefused);
}

TEST(AutoBackend, KeepsEachChoiceAndEachClaimWhileThePortsChange) {
  FakeKernel k;
  TwoPorts(k);
  {
    auto a = MakeAutoBackend(k, PortLocking::kNoLock);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(a->Open(0x378).ok());
      a->PortOut(0x378, 0x34);
      ASSERT_TRUE(a->Open(0x278).ok());
      a->PortOut(0x278, 0x08);
      EXPECT_EQ(a->PortIn(0x279), 0x5A);
    }
    EXPECT_EQ(k.Count("list /proc/sys/dev/parport"), 2);  // once per port address
    EXPECT_EQ(k.Count("PPCLAIM"), 1);
    EXPECT_EQ(k.Count("ioperm 0278 1 on"), 1);
    EXPECT_EQ(k.Count("PPWDATA 34"), 3);
    EXPECT_EQ(k.Count("outb 0278 08"), 3);
    EXPECT_EQ(k.Count("inb 0279"), 3);
    k.log.clear();
  }
  EXPECT_EQ(k.log, (Log{"PPRELEASE", "close 7"}));
}

TEST(AutoBackend, ADirectFailureSaysNoDeviceHasThatAddress) {
  FakeKernel k;
  TwoPorts(k);
  k.ioperm_errors[0x278] = EPERM;
  auto a = MakeAutoBackend(k, PortLocking::kNoLock);
  const OpenResult r = a->Open(0x278);
  EXPECT_EQ(r.code, kPortNoPermission);
  ExpectMentions(r, {"no /dev/parport* has base address 0x278", "CAP_SYS_RAWIO"});
  // The device at 0x378 is unaffected, and its failures pass through as they are.
  k.open_errors["/dev/parport1"] = EACCES;
  const OpenResult p = a->Open(0x378);
  EXPECT_EQ(p.code, kPortNoPermission);
  EXPECT_EQ(p.reason.find("no /dev/parport*"), std::string::npos) << p.reason;
  ExpectMentions(p, {"/dev/parport1", "sudo adduser $USER lp"});
}

TEST(AutoBackend, ReachesACardBeyondTheFivePortsOnlyThroughItsPpdevDevice) {
  FakeKernel k;
  TwoPorts(k);
  k.dirs["/proc/sys/dev/parport"].push_back("parport2");
  k.files["/proc/sys/dev/parport/parport2/base-addr"] = "53264\t53272\n";  // 0xD010
  auto a = MakeAutoBackend(k, PortLocking::kNoLock);
  ASSERT_TRUE(a->Open(0xD010).ok());
  a->PortOut(0xD010, 0x34);
  EXPECT_EQ(a->PortIn(0xD011), 0x5A);
  Log accesses;
  for (const std::string& line : k.log) {
    if (line.rfind("list ", 0) != 0 && line.rfind("read ", 0) != 0) accesses.push_back(line);
  }
  EXPECT_EQ(accesses, (Log{"open /dev/parport2", "PPEXCL", "PPCLAIM", "PPWDATA 34", "PPRSTATUS"}));

  // An address no parport device has is refused, not tried with direct I/O.
  k.log.clear();
  const OpenResult r = a->Open(0xD020);
  EXPECT_EQ(r.code, kPortRefused);
  ExpectMentions(r, {"no /dev/parport* has base address 0xD020", "ppdev", "corvane-cli ports"});
  a->PortOut(0xD020, 0x34);
  for (const std::string& line : k.log) {
    EXPECT_EQ(line.rfind("ioperm", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("outb", 0), std::string::npos) << line;
  }
}

// ---- the real kernel, on ordinary files only ------------------------------------------------

TEST(RealSystemCalls, ReadsListsAndReportsErrnoOnOrdinaryFiles) {
  const corvane_tests::TempFolder temp("hwbackends");
  SystemCalls& sys = RealSystemCalls();
  const std::string dir = temp / "hardware_backends_dir";
  std::filesystem::create_directory(dir);
  const std::string file = dir + "/base-addr";
  std::ofstream(file) << "888\t1912\n";

  std::string text;
  EXPECT_EQ(sys.ReadTextFile(file, text), 0);
  EXPECT_EQ(text, "888\t1912\n");
  EXPECT_EQ(sys.ReadTextFile(dir + "/missing", text), ENOENT);

  std::ofstream(dir + "/big") << std::string(10000, 'x');
  EXPECT_EQ(sys.ReadTextFile(dir + "/big", text), 0);
  EXPECT_EQ(text.size(), 4096u);

  std::vector<std::string> names;
  EXPECT_EQ(sys.ListDirectory(dir, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"base-addr", "big"}));
  EXPECT_EQ(sys.ListDirectory(dir + "/missing", names), ENOENT);

  int fd = -1;
  ASSERT_EQ(sys.Open(file, O_RDWR | O_CLOEXEC, fd), 0);
  unsigned char status = 0;
  EXPECT_EQ(sys.Ioctl(fd, PPRSTATUS, &status), ENOTTY);  // a file is no parport
  EXPECT_EQ(sys.Close(fd), 0);
  EXPECT_EQ(sys.Close(fd), EBADF);
  EXPECT_EQ(ErrnoText(EACCES), "Permission denied");
}

TEST(RealSystemCalls, ReadsNothingButRegularFilesAndNeverWaitsForAWriter) {
  const corvane_tests::TempFolder temp("hwbackends");
  SystemCalls& sys = RealSystemCalls();
  const std::string fifo = temp / "base-addr-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = temp / "base-addr-zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string dir = temp / "base-addr-dir";
  std::filesystem::create_directory(dir);
  for (const std::string& path : {fifo, zero, dir}) {
    SCOPED_TRACE(path);
    std::string text = "left";
    EXPECT_EQ(sys.ReadTextFile(path, text), EINVAL);
    EXPECT_EQ(text, "left");
  }
}

TEST(RealSystemCalls, PpdevOnAFileThatIsNoParportSaysSo) {
  const corvane_tests::TempFolder temp("hwbackends");
  const std::string file = temp / "hardware_backends_not_a_port";
  std::ofstream(file) << "";
  auto pp = MakePpdevBackend(file, RealSystemCalls());
  const OpenResult r = pp->Open(0x378);
  EXPECT_EQ(r.code, kPortNoDevice);
  ExpectMentions(r, {file, "not a ppdev", "PPEXCL"});
}

}  // namespace
}  // namespace corvlink
