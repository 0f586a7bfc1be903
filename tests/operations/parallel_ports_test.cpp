// The parallel port listing on a fake /proc and /dev in a temporary folder; no real device is
// ever looked at, and the access check is a stand-in that records what it was asked.
#include "parallel_ports.h"

#include <gtest/gtest.h>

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

  fs::path root_;
  std::vector<std::string> asked_;
};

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
      "  no --port address is 0xD010",
      "parport2: base address 0x278\n"
      "  /dev/parport2 missing: load ppdev (sudo modprobe ppdev)\n"
      "  CORVLINK_PORT=direct drives it with --port 0x278",
      "/dev/usb/lp0: a USB printer port",
  };
  for (const std::string& lines : expected_lines) {
    EXPECT_NE(text.find(lines), std::string::npos) << lines << "\nin:\n" << text;
  }
  // No auto line for a port without ppdev's device, nor for one at an address --port cannot give.
  EXPECT_EQ(text.find("auto) drives it with --port 0x278"), std::string::npos) << text;
  EXPECT_EQ(text.find("--port 0xD010"), std::string::npos) << text;
  EXPECT_EQ(text.find("No parallel port found"), std::string::npos) << text;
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
