// The parallel port listing on a fake /proc and /dev in a temporary folder; no real device is
// ever looked at, and the access check is a stand-in that records what it was asked.
#include "parallel_ports.h"
#include "port_listing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "common/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class FakeTree : public ::testing::Test {
 protected:
  corvane_tests::TempFolder folder_;
  void SetUp() override {
    root_ = folder_.path();
    fs::create_directories(root_ / "proc/sys/dev/parport/default");
    fs::create_directories(root_ / "dev");
  }

  void ProcPort(const std::string& name, const std::string& base_addr) {
    fs::create_directories(root_ / "proc/sys/dev/parport" / name);
    std::ofstream(root_ / "proc/sys/dev/parport" / name / "base-addr") << base_addr;
  }
  void Device(const std::string& path) {
    fs::create_directories((root_ / "dev" / path).parent_path());
    std::ofstream(root_ / "dev" / path) << "";
  }

  // errno by device name; every path asked is recorded.
  AccessCheck Access(std::map<std::string, int> errors = {}) {
    return [this, errors](const std::string& path) {
      asked_.push_back(path);
      const auto it = errors.find(fs::path(path).filename().string());
      return it == errors.end() ? 0 : it->second;
    };
  }

  // A PCI device folder of /sys (its class, vendor and device files), linked from
  // /sys/bus/pci/devices as the kernel links them; `pcie` gives it a link speed, `driver` a
  // driver link.
  fs::path PciDevice(const std::string& slot, const std::string& pci_class,
                     const std::string& vendor, const std::string& device, bool pcie = true,
                     bool driver = false) {
    const fs::path dir = root_ / "sys/devices/pci0000:00/0000:00:1c.0" / slot;
    fs::create_directories(dir);
    std::ofstream(dir / "class") << pci_class;
    std::ofstream(dir / "vendor") << vendor;
    std::ofstream(dir / "device") << device;
    if (pcie) std::ofstream(dir / "max_link_speed") << "2.5 GT/s PCIe\n";
    if (driver) {
      fs::create_directories(root_ / "sys/bus/pci/drivers/parport_pc");
      fs::create_directory_symlink("../../../../bus/pci/drivers/parport_pc", dir / "driver");
    }
    fs::create_directories(root_ / "sys/bus/pci/devices");
    fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:1c.0/" + slot,
                                 root_ / "sys/bus/pci/devices" / slot);
    return dir;
  }
  // ppdev's device of parportN, whose parent is the card's PCI device at `slot`.
  void OnCard(int number, const std::string& slot) {
    const fs::path dir = root_ / "sys/class/ppdev" / ("parport" + std::to_string(number));
    fs::create_directories(dir);
    fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:1c.0/" + slot,
                                 dir / "device");
  }

  fs::path root_;
  std::vector<std::string> asked_;
};

TEST_F(FakeTree, NamesTheCardEachPortSitsOnAndListsThoseBeyondTheFive) {
  ProcPort("parport0", "888\t1912\n");     // 0x378, on the board
  ProcPort("parport1", "53264\t53272\n");  // 0xD010, a PCIe card
  ProcPort("parport2", "57344\n");         // 0xE000, a PCI card
  ProcPort("parport3", "53264\n");         // 0xD010 again: auto takes parport1
  ProcPort("parport4", "49152\n");         // 0xC000, without ppdev's device
  ProcPort("parport5", "x\n");             // base unknown
  ProcPort("parport6", "65536\n");         // 0x10000, no I/O address
  for (const char* dev : {"parport0", "parport1", "parport2", "parport3", "parport5", "parport6"}) {
    Device(dev);
  }
  PciDevice("0000:03:00.0", "0x070002\n", "0x1c00\n", "0x3050\n", true, true);
  PciDevice("0000:05:01.0", "0x070103\n", "0x9710\n", "0x9865\n", false, true);
  OnCard(1, "0000:03:00.0");
  OnCard(2, "0000:05:01.0");
  fs::create_directories(root_ / "sys/class/ppdev/parport0");
  fs::create_directory_symlink("../../../devices/pnp0/00:05",
                               root_ / "sys/class/ppdev/parport0/device");
  fs::create_directories(root_ / "sys/devices/pnp0/00:05");

  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access());
  ASSERT_EQ(scan.ports.size(), 7u);
  EXPECT_EQ(scan.ports[0].card, "");
  EXPECT_EQ(scan.ports[1].card, "0000:03:00.0");
  EXPECT_TRUE(scan.ports[1].pcie);
  EXPECT_EQ(scan.ports[2].card, "0000:05:01.0");
  EXPECT_FALSE(scan.ports[2].pcie);
  EXPECT_TRUE(scan.unbound.empty());  // both cards have their driver

  std::vector<std::string> labels;
  for (const ParallelPort& p : PortsBeyondTheFive(scan)) labels.push_back(PortLabel(p));
  EXPECT_EQ(labels, (std::vector<std::string>{"parport1 0xD010 (PCIe)", "parport2 0xE000 (PCI)"}));

  const std::string text = DescribeParallelPorts(scan);
  EXPECT_NE(text.find("parport1: base address 0xD010, on the PCIe card 0000:03:00.0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("port dialog lists it as parport2 0xE000 (PCI)\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("port dialog lists it as parport3"), std::string::npos) << text;
  EXPECT_EQ(text.find("port dialog lists it as parport6"), std::string::npos) << text;
}

TEST_F(FakeTree, NamesAPciParallelCardWithoutADriverAndHowToBindOne) {
  struct Case {
    const char* slot;
    const char* pci_class;
    const char* vendor;
    const char* device;
    bool driver;
    bool named;
  };
  const Case cases[] = {
      {"0000:04:00.0", "0x070100\n", "0x1C00\n", "0x3050\n", false, true},   // SPP
      {"0000:06:00.0", "0x070103\n", "0x9710\n", "0x9805\n", false, true},   // IEEE 1284
      {"0000:07:00.0", "0x070100\n", "0x1415\n", "0xc118\n", true, false},   // has its driver
      {"0000:08:00.0", "0x070002\n", "0x1415\n", "0xc158\n", false, false},  // a serial card
      {"0000:09:00.0", "0x0c0330\n", "0x8086\n", "0xa36d\n", false, false},  // USB
      {"0000:0a:00.0", "garbage\n", "0x1c00\n", "0x3050\n", false, false},
      {"0000:0b:00.0", "0x070100\n", "0x1c00x\n", "0x3050\n", false, false},  // no vendor id
  };
  for (const Case& c : cases) PciDevice(c.slot, c.pci_class, c.vendor, c.device, true, c.driver);
  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access());
  std::vector<std::string> slots;
  for (const UnboundCard& card : scan.unbound) slots.push_back(card.slot);
  EXPECT_EQ(slots, (std::vector<std::string>{"0000:04:00.0", "0000:06:00.0"}));
  ASSERT_EQ(scan.unbound.size(), 2u);
  EXPECT_EQ(scan.unbound[0].vendor, "1c00");
  EXPECT_EQ(scan.unbound[0].device, "3050");

  const std::string text = DescribeParallelPorts(scan);
  for (const char* line : {
           "0000:04:00.0: a PCI parallel port card (vendor 1c00, device 3050) that no driver has "
           "taken",
           "echo 1c00 3050 > /sys/bus/pci/drivers/parport_pc/new_id\n",
           "echo 1c00 3050 | sudo tee /sys/bus/pci/drivers/parport_pc/new_id",
           "echo 9710 9805 > /sys/bus/pci/drivers/parport_pc/new_id\n",
           "modprobe parport_pc ppdev",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
  for (const char* id : {"1415", "8086", "0000:0a:00.0", "0000:0b:00.0"}) {
    EXPECT_EQ(text.find(id), std::string::npos) << id << "\nin:\n" << text;
  }
  EXPECT_EQ(text.find("No parallel port found"), std::string::npos) << text;
}

// A name of the tree reaches the terminal as its text, never as a control of the terminal.
TEST(PrintableName, EscapesControlsAndBytesThatAreNoUtf8) {
  struct Case {
    const char* name;
    const char* printed;
  };
  const Case cases[] = {
      {"0000:04:00.0", "0000:04:00.0"},
      {"", ""},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},  // clears the screen
      {"card\nparport9: base address 0x378", "card\\x0Aparport9: base address 0x378"},
      {"\r\t\x7f", "\\x0D\\x09\\x7F"},
      {"back\\slash", "back\\x5Cslash"},  // so that \x41 in a name stays itself
      {"ポート", "ポート"},               // whole UTF-8 characters pass
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},  // U+009B, the C1 CSI
      {"\x9b"
       "31m",
       "\\x9B31m"},                         // a lone byte: CSI to a Latin-1 terminal
      {"\xe3\x83", "\\xE3\\x83"},           // a character cut short
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableName(c.name), c.printed) << c.name;
}

TEST_F(FakeTree, ACardsNameIsPrintedWithItsControlsEscaped) {
  PciDevice("0000:04:00.0\x1b[2J\nparport7: base address 0x378", "0x070100\n", "0x1c00\n",
            "0x3050\n");
  const std::string text = DescribeParallelPorts(ScanParallelPorts(root_.string(), Access()));
  EXPECT_NE(text.find("0000:04:00.0\\x1B[2J\\x0Aparport7: base address 0x378: a PCI parallel "
                      "port card"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("\nparport7"), std::string::npos) << text;
}

// Files that never end, that wait for a writer or that are far too long stand where the kernel's
// small files should: each is read to a limit or not at all, and the scan ends.
TEST_F(FakeTree, HostileSystemFilesAreReadToALimitAndNeverWaitedFor) {
  fs::create_directories(root_ / "proc/sys/dev/parport/parport0");
  fs::create_symlink("/dev/zero", root_ / "proc/sys/dev/parport/parport0/base-addr");
  fs::create_directories(root_ / "proc/sys/dev/parport/parport1");
  ASSERT_EQ(::mkfifo((root_ / "proc/sys/dev/parport/parport1/base-addr").c_str(), 0600), 0);
  ProcPort("parport2", std::string(1 << 20, '8'));  // a number that never ends
  ProcPort("parport3", "888" + std::string(1 << 20, ' '));
  Device("parport0");
  const fs::path card = PciDevice("0000:04:00.0", "0x070100\n", "0x1c00\n", "0x3050\n");
  fs::remove(card / "vendor");
  fs::create_symlink("/dev/zero", card / "vendor");
  const fs::path fifo_card = PciDevice("0000:05:00.0", "", "0x1c00\n", "0x3050\n");
  fs::remove(fifo_card / "class");
  ASSERT_EQ(::mkfifo((fifo_card / "class").c_str(), 0600), 0);
  fs::create_directories(root_ / "sys/class/ppdev/parport0");
  fs::create_symlink("device", root_ / "sys/class/ppdev/parport0/device");  // a loop

  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access());
  ASSERT_EQ(scan.ports.size(), 4u);
  EXPECT_EQ(scan.ports[0].base, std::nullopt);
  EXPECT_EQ(scan.ports[0].card, "");
  EXPECT_EQ(scan.ports[1].base, std::nullopt);
  EXPECT_EQ(scan.ports[2].base, std::nullopt);
  EXPECT_EQ(scan.ports[3].base, 0x378u);  // the number comes first, the rest is not read
  EXPECT_TRUE(scan.unbound.empty());
  EXPECT_NE(DescribeParallelPorts(scan).find("parport0: base address unknown"), std::string::npos);

  const fs::path zero = root_ / "proc/sys/dev/parport/parport0/base-addr";
  EXPECT_EQ(SystemFileText(zero.string()), "");
  EXPECT_EQ(SystemFileText((root_ / "proc/sys/dev/parport/parport1/base-addr").string()), "");
  EXPECT_EQ(SystemFileText((root_ / "proc/sys/dev/parport/parport2/base-addr").string()).size(),
            kSystemFileLimit);
  EXPECT_EQ(SystemFileText((root_ / "proc/sys/dev/parport/parport2/base-addr").string(), 5),
            "88888");
  EXPECT_EQ(SystemFileText((root_ / "missing").string()), "");
}

TEST(PortScanRoot, IsTheEnvironmentsRootOrTheMachinesOwn) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* root;
  };
  const Case cases[] = {{nullptr, "/"}, {"", "/"}, {"/tmp/fake-root", "/tmp/fake-root"}};
  const char* before = std::getenv("CORVANE_PORTS_ROOT");
  const std::string kept = before != nullptr ? before : "";
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("CORVANE_PORTS_ROOT");
    } else {
      ::setenv("CORVANE_PORTS_ROOT", c.value, 1);
    }
    EXPECT_EQ(PortScanRoot(), c.root) << (c.value != nullptr ? c.value : "unset");
  }
  if (before != nullptr) {
    ::setenv("CORVANE_PORTS_ROOT", kept.c_str(), 1);
  } else {
    ::unsetenv("CORVANE_PORTS_ROOT");
  }
}

TEST_F(FakeTree, FindsPortsInProcAndDevWithTheirBaseAndAccess) {
  ProcPort("parport0", "888\t1912\n");     // 0x378
  ProcPort("parport1", "53264\t53272\n");  // 0xD010, a PCIe card
  ProcPort("parport2", "632\t1656\n");     // 0x278 without ppdev
  ProcPort("parport4", "garbage\n");
  Device("parport0");
  Device("parport1");
  Device("parport3");  // no /proc entry
  Device("parport4");
  Device("parportx");  // not a port
  Device("lp0");
  Device("usb/lp0");

  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access({{"parport1", EACCES}}));
  ASSERT_EQ(scan.ports.size(), 5u);
  const int numbers[] = {0, 1, 2, 3, 4};
  const std::optional<unsigned long> bases[] = {0x378, 0xD010, 0x278, std::nullopt, std::nullopt};
  const bool in_proc[] = {true, true, true, false, true};
  const bool has_device[] = {true, true, false, true, true};
  const int errors[] = {0, EACCES, 0, 0, 0};
  for (std::size_t i = 0; i < scan.ports.size(); ++i) {
    const ParallelPort& p = scan.ports[i];
    EXPECT_EQ(p.number, numbers[i]);
    EXPECT_EQ(p.base, bases[i]) << i;
    EXPECT_EQ(p.in_proc, in_proc[i]) << i;
    EXPECT_EQ(p.has_device, has_device[i]) << i;
    EXPECT_EQ(p.access_error, errors[i]) << i;
  }
  EXPECT_EQ(scan.usb_lp, std::vector<std::string>{"/dev/usb/lp0"});
  // Only device nodes that exist, and only under the root, are ever asked about.
  ASSERT_EQ(asked_.size(), 4u);
  for (const std::string& path : asked_) {
    EXPECT_EQ(path.rfind(root_.string(), 0), 0u) << path;
  }
}

TEST_F(FakeTree, SaysWhichSettingDrivesEachPort) {
  ProcPort("parport0", "888\t1912\n");
  ProcPort("parport1", "53264\t53272\n");
  ProcPort("parport2", "632\t1656\n");
  Device("parport0");
  Device("parport1");
  Device("usb/lp0");
  const std::string text =
      DescribeParallelPorts(ScanParallelPorts(root_.string(), Access({{"parport1", EACCES}})));

  const std::string expected_lines[] = {
      "parport0: base address 0x378\n"
      "  /dev/parport0: this user may open it\n"
      "  CORVLINK_PORT=ppdev:/dev/parport0 drives it with any --port but 0x40\n"
      "  CORVLINK_PORT unset (auto) drives it with --port 0x378\n"
      "  CORVLINK_PORT=direct drives it with --port 0x378",
      "parport1: base address 0xD010\n"
      "  /dev/parport1: this user may not open it (Permission denied): join its group, usually "
      "lp",
      "  CORVLINK_PORT=ppdev:/dev/parport1 drives it with any --port but 0x40\n"
      "  CORVLINK_PORT unset (auto) drives it through /dev/parport1 with --port 0xD010; the "
      "desktop program's port dialog lists it as parport1 0xD010\n"
      "  direct I/O never drives 0xD010: it is not one of the adapter's addresses (0x278, 0x378, "
      "0x3BC, 0x40, 0x140), so only ppdev reaches it\n",
      "parport2: base address 0x278\n"
      "  /dev/parport2 missing: load ppdev (sudo modprobe ppdev)\n"
      "  CORVLINK_PORT=direct drives it with --port 0x278",
      "/dev/usb/lp0: a USB printer port",
  };
  for (const std::string& lines : expected_lines) {
    EXPECT_NE(text.find(lines), std::string::npos) << lines << "\nin:\n" << text;
  }
  // No auto line for a port without ppdev's device, and no direct line beyond the five.
  EXPECT_EQ(text.find("auto) drives it with --port 0x278"), std::string::npos) << text;
  EXPECT_EQ(text.find("direct drives it with --port 0xD010"), std::string::npos) << text;
  EXPECT_EQ(text.find("No parallel port found"), std::string::npos) << text;
}

TEST_F(FakeTree, APortAt0x40IsNeitherListedForTheDialogNorCalledBeyondTheAddresses) {
  ProcPort("parport0", "64\n");  // 0x40, one of the five, which ppdev cannot drive
  Device("parport0");
  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access());
  const std::string text = DescribeParallelPorts(scan);
  EXPECT_EQ(text.find("port dialog lists it"), std::string::npos) << text;
  EXPECT_EQ(text.find("direct I/O never drives"), std::string::npos) << text;
  EXPECT_TRUE(PortsBeyondTheFive(scan).empty());
}

TEST_F(FakeTree, AutoTakesTheLowestNumberedPortAtABase) {
  ProcPort("parport3", "888\n");
  ProcPort("parport1", "888\n");
  Device("parport1");
  Device("parport3");
  const std::string text = DescribeParallelPorts(ScanParallelPorts(root_.string(), Access()));
  const auto first = text.find("parport1:");
  const auto second = text.find("parport3:");
  ASSERT_LT(first, second) << text;
  const auto auto_line = text.find("(auto) drives it with --port 0x378");
  EXPECT_GT(auto_line, first);
  EXPECT_LT(auto_line, second);
  EXPECT_EQ(text.find("(auto)", second), std::string::npos) << text;
}

TEST_F(FakeTree, NoPortIsSaidWithTheDriversToLoad) {
  Device("usb/lp1");
  const ParallelPortScan scan = ScanParallelPorts(root_.string(), Access());
  EXPECT_TRUE(scan.ports.empty());
  const std::string text = DescribeParallelPorts(scan);
  EXPECT_NE(text.find("No parallel port found"), std::string::npos) << text;
  EXPECT_NE(text.find("modprobe parport_pc ppdev"), std::string::npos) << text;
  EXPECT_NE(text.find("/dev/usb/lp1: a USB printer port"), std::string::npos) << text;
  EXPECT_TRUE(asked_.empty());
}

TEST_F(FakeTree, AMissingTreeIsNoPort) {
  const ParallelPortScan scan = ScanParallelPorts((root_ / "nothing").string(), Access());
  EXPECT_TRUE(scan.ports.empty());
  EXPECT_TRUE(scan.usb_lp.empty());
}

}  // namespace
}  // namespace corvane
