// The port dialog: what it shows at opening, the pending choice, "設定" and what it stores, and
// the radio buttons held on the applied port afterwards.
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/hardware_backends.h"
#include "common/file_text.h"
#include "control_ids.h"
#include "gpio_chips.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "port_table.h"

namespace corvane {
namespace {

using corvane_tests::Control;
namespace ops = corvlink::operations;

// Drives the port dialog with mouse clicks and keys on a main window of its own, and checks every
// step three ways: the controls shown, the pending choice, and what the main window and the
// settings hold. A choice stays pending in the dialog until control 1 applies it; that passes it
// to the main window, stores it and locks the dialog instance. The later tests add a list for
// ports outside the fixed table, fed from a fake system tree that has to exist before the dialog
// is built. The last part swaps the simulated part for a logged kernel, to show which device calls
// a stored card port leads to.
class PortDialogTest : public ::testing::Test {
 protected:
  // A main window started with the stored index `index` (never 15: no dialog at start).
  void StartWith(int index) {
    // The main window takes its port from the settings while it is being built, so they are
    // cleared and stored first. Clearing matters because an address left by an earlier test would
    // win over the index.
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", index);
    main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
    dialog_ = std::make_unique<PortDialog>(*main_);
    dialog_->show();
  }

  void Click(int id) {
    QTest::mouseClick(corvane_tests::ControlById(dialog_.get(), id), Qt::LeftButton);
  }

  // Gives the control id of the checked button, or 0 when none is checked, which is the expected
  // answer while a listed card is chosen. Going through the whole table instead of stopping at the
  // first hit lets it catch two checked buttons.
  int Checked() const {
    int checked = 0;
    for (const PortEntry& entry : kPortTable) {
      if (Control<QRadioButton>(dialog_.get(), PortControlId(entry.address))->isChecked()) {
        EXPECT_EQ(checked, 0) << "two buttons checked";
        checked = PortControlId(entry.address);
      }
    }
    return checked;
  }

  // The fallback -1 is no table index, so a setting that was never written cannot pass for a
  // stored one.
  int Stored() const { return corvane_tests::StoredSetting("Parallel Port", -1).toInt(); }

  corvane_tests::TestPart part_;  // outlives the main window
  // Members are destroyed in reverse order, so the dialog goes before the main window it was built
  // on, and the window before the part. Keep this order when adding members.
  std::unique_ptr<MainDialog> main_;
  std::unique_ptr<PortDialog> dialog_;
};

TEST_F(PortDialogTest, OpensOnThePortInForceWithTheTimingCount) {
  StartWith(3);
  EXPECT_EQ(dialog_->windowTitle(), "Ｃｏｒｖａｎｅ\u3000パラレル ポート設定");
  EXPECT_EQ(Checked(), port_dialog_ids::kPort03BC);
  EXPECT_EQ(dialog_->pending_port(), 0x3BC);
  EXPECT_EQ(dialog_->port_index(), 3);
  EXPECT_TRUE(dialog_->changes_allowed());
  EXPECT_EQ(corvane_tests::TextOnceItReads(
                Control<QLineEdit>(dialog_.get(), port_dialog_ids::kTimingDisplay), "SS- 42"),
            "SS- 42");
  EXPECT_TRUE(Control<QLineEdit>(dialog_.get(), port_dialog_ids::kTimingDisplay)->isReadOnly());
  for (const PortEntry& entry : kPortTable) {
    EXPECT_EQ(
        corvane_tests::Text(corvane_tests::ControlById(dialog_.get(), PortControlId(entry.address)))
            .toStdString(),
        entry.text);
  }
  EXPECT_EQ(
      corvane_tests::Text(corvane_tests::ControlById(dialog_.get(), port_dialog_ids::kApplyButton)),
      "設定(&A)");
  EXPECT_EQ(corvane_tests::Text(
                corvane_tests::ControlById(dialog_.get(), port_dialog_ids::kFinishButton)),
            "終了(&C)");
}

TEST_F(PortDialogTest, ChoosingThenFinishingChangesNothing) {
  StartWith(1);
  Click(port_dialog_ids::kPort0040);
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0040);
  EXPECT_EQ(dialog_->pending_port(), 0x40);
  EXPECT_EQ(dialog_->port_index(), 4);
  Click(port_dialog_ids::kFinishButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(main_->GetPortAddress(), 0x278);
  EXPECT_EQ(Stored(), 1);
}

TEST_F(PortDialogTest, ApplyStoresThePortAndHoldsTheButtonsOnIt) {
  StartWith(2);
  Click(port_dialog_ids::kPort0140);
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(main_->GetPortAddress(), 0x140);
  EXPECT_EQ(Stored(), 5);
  EXPECT_FALSE(Control<QPushButton>(dialog_.get(), port_dialog_ids::kApplyButton)->isEnabled());
  EXPECT_FALSE(dialog_->changes_allowed());
  EXPECT_TRUE(dialog_->isVisible());

  Click(port_dialog_ids::kPort0278);
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0140);
  EXPECT_EQ(dialog_->pending_port(), 0x140);
  EXPECT_EQ(dialog_->port_index(), 5);
  EXPECT_EQ(Stored(), 5);
}

TEST_F(PortDialogTest, ApplyWithoutChoosingStoresThePortInForce) {
  StartWith(4);
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(main_->GetPortAddress(), 0x40);
  EXPECT_EQ(Stored(), 4);
}

TEST_F(PortDialogTest, ReopeningStartsChoosingOnTheAppliedPort) {
  StartWith(2);
  Click(port_dialog_ids::kPort0278);
  Click(port_dialog_ids::kApplyButton);
  Click(port_dialog_ids::kFinishButton);
  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0278);
  EXPECT_TRUE(dialog_->changes_allowed());
  EXPECT_TRUE(Control<QPushButton>(dialog_.get(), port_dialog_ids::kApplyButton)->isEnabled());
  Click(port_dialog_ids::kPort0378);
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
}

class OtherPortTest : public PortDialogTest {
 protected:
  // The GPIO chips' information comes from `chips_` (by the node's name; a node not in it is no
  // chip): the dialog never asks a device, real or fake.
  struct ChipAnswer {
    int error = 0;
    GpioChipInfo info;
  };
  std::map<std::string, ChipAnswer> chips_;
  std::vector<std::string> asked_;

  OtherPortTest() {
    before_ = ReplaceGpioChipQuery(
        [this](const std::string& path, GpioChipInfo& info, bool& ioctl_failed) {
          asked_.push_back(path);
          const auto it = chips_.find(std::filesystem::path(path).filename().string());
          ioctl_failed = it == chips_.end();
          if (ioctl_failed) return ENOTTY;
          info = it->second.info;
          return it->second.error;
        });
  }
  ~OtherPortTest() override { ReplaceGpioChipQuery(std::move(before_)); }
  OtherPortTest(const OtherPortTest&) = delete;
  OtherPortTest& operator=(const OtherPortTest&) = delete;

  QListWidget* List() const {
    return Control<QListWidget>(dialog_.get(), port_dialog_ids::kOtherPortsList);
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < List()->count(); ++i) rows << List()->item(i)->text();
    return rows;
  }
  QString Selected() const {
    const QList<QListWidgetItem*> items = List()->selectedItems();
    return items.size() == 1 ? items.front()->text() : QString::number(items.size());
  }
  void ClickRow(int row) {
    const QRect rect = List()->visualItemRect(List()->item(row));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  int StoredAddress() const {
    return corvane_tests::StoredSetting("Parallel Port Address", -1).toInt();
  }

 private:
  GpioChipQuery before_;
};

TEST_F(OtherPortTest, WithoutPortsBeyondTheFiveTheDialogIsTheTemplate) {
  const corvane_tests::FakePorts ports(/*card=*/false);
  StartWith(2);
  EXPECT_TRUE(dialog_->other_ports().empty());
  EXPECT_FALSE(List()->isVisible());
  EXPECT_FALSE(dialog_->findChild<QLabel*>("otherPortsLabel")->isVisible());
  EXPECT_EQ(dialog_->height(), 173);
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
}

TEST_F(OtherPortTest, AScannedCardIsListedChosenStoredAndDrivenAtTheNextStart) {
  QSize without;
  {
    const corvane_tests::FakePorts none(/*card=*/false);
    StartWith(2);
    without = dialog_->size();
  }
  const corvane_tests::FakePorts ports(/*card=*/true);
  StartWith(2);
  ASSERT_TRUE(List()->isVisible());
  EXPECT_EQ(Rows(), QStringList{"parport1 0xD010 (PCIe)"});
  // The dialog grows downwards by the list alone.
  EXPECT_EQ(dialog_->width(), without.width());
  EXPECT_GT(dialog_->height(), without.height());
  EXPECT_LT(List()->geometry().bottom(), dialog_->height());
  EXPECT_GT(List()->geometry().top(),
            corvane_tests::ControlById(dialog_.get(), port_dialog_ids::kFinishButton)
                ->geometry()
                .bottom());
  // The five keep their places.
  EXPECT_EQ(
      corvane_tests::ControlById(dialog_.get(), port_dialog_ids::kPort0140)->geometry().topLeft(),
      QPoint(26, 128));
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
  EXPECT_EQ(Selected(), "0");

  ClickRow(0);
  EXPECT_EQ(Checked(), 0) << "no radio button stays checked beside the list";
  // Ctrl and a click unselect the row, which leaves the card chosen and shown so.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    List()->visualItemRect(List()->item(0)).center());
  EXPECT_EQ(Selected(), "parport1 0xD010 (PCIe)");
  EXPECT_EQ(dialog_->pending_port(), 0xD010);
  EXPECT_EQ(dialog_->port_index(), 0);
  EXPECT_EQ(main_->GetPortAddress(), 0x378) << "pending until 設定";
  EXPECT_EQ(StoredAddress(), -1);

  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(main_->GetPortAddress(), 0xD010);
  EXPECT_EQ(StoredAddress(), 0xD010);
  EXPECT_EQ(Stored(), 2) << "the index of the five keeps its meaning";
  Click(port_dialog_ids::kFinishButton);

  // The next start takes the card without the dialog and puts its lines at rest on it.
  corvane_tests::TestPart next("", /*traced=*/true);
  bool dialog_shown = false;
  corvane_tests::WhenModalOpens([&](QDialog* dialog) {
    dialog_shown = true;
    dialog->reject();
  });
  MainDialog again(next.device(), [] { return corvane_tests::kTestTiming; });
  QTest::qWait(30);
  EXPECT_FALSE(dialog_shown);
  EXPECT_EQ(again.GetPortAddress(), 0xD010);
  const std::string trace = corvane_tests::Slurp(next.trace());
  EXPECT_TRUE(trace.ends_with("W D010 34\n")) << trace;
  EXPECT_EQ(trace.find("W 0378"), std::string::npos) << trace;

  // Choosing one of the five again clears the card's address.
  PortDialog back(again);
  back.show();
  EXPECT_EQ(back.pending_port(), 0xD010);
  QTest::mouseClick(corvane_tests::ControlById(&back, port_dialog_ids::kPort03BC), Qt::LeftButton);
  QTest::mouseClick(corvane_tests::ControlById(&back, port_dialog_ids::kApplyButton),
                    Qt::LeftButton);
  EXPECT_EQ(again.GetPortAddress(), 0x3BC);
  EXPECT_EQ(Stored(), 3);
  EXPECT_EQ(StoredAddress(), -1) << "gone from the settings";
}

// The kernel as the library's auto backend sees it, with /proc read from a copy of the tree: it
// logs every device call ("open /dev/parport1", "PPCLAIM", "PPWDATA 34", "ioperm D010") and
// drives nothing.
class RootedKernel final : public corvlink::SystemCalls {
 public:
  explicit RootedKernel(std::string root) : root_(std::move(root)) {}
  // Calls in the order they came. The test compares the first and last entries exactly, so logging
  // a further kind of call here can break it.
  std::vector<std::string> log;

  int Open(const std::string& path, int, int& fd) override {
    log.push_back("open " + path);
    // A made-up descriptor: Close and Ioctl ignore the number, so it never reaches the real
    // system.
    fd = 7;
    return 0;
  }
  int Close(int) override { return 0; }
  int Ioctl(int, unsigned long request, void* arg) override {
    // The argument is read or written only for the two requests that carry a data byte; for the
    // others it may be null or point to something else.
    auto* byte = static_cast<unsigned char*>(arg);
    if (request == PPWDATA) {
      log.push_back("PPWDATA " + Hex(*byte));
    } else if (request == PPRSTATUS) {
      *byte = 0x7F;
    } else {
      // A request not named here is logged as "ioctl", which the test's list of permitted calls
      // does not contain, so it fails the test. Status reads are answered without being logged.
      log.push_back(request == PPEXCL      ? "PPEXCL"
                    : request == PPCLAIM   ? "PPCLAIM"
                    : request == PPRELEASE ? "PPRELEASE"
                                           : "ioctl");
    }
    return 0;
  }
  // Direct I/O is offered as available, so its absence from the log comes from the backend's
  // choice and not from a lack of support.
  bool PortIoAvailable() const override { return true; }
  int Ioperm(unsigned long from, unsigned long, bool) override {
    // Logged before it is refused, so even a failed attempt at direct access shows up.
    log.push_back("ioperm " + Hex(from));
    return EPERM;
  }
  void Outb(std::uint16_t address, std::uint8_t) override { log.push_back("outb " + Hex(address)); }
  std::uint8_t Inb(std::uint16_t address) override {
    log.push_back("inb " + Hex(address));
    return 0xFF;
  }
  int ReadTextFile(const std::string& path, std::string& text) override {
    // Paths come in absolute, so plain joining is enough: root "/r" and "/proc/x" give
    // "/r/proc/x".
    return corvlink::RealSystemCalls().ReadTextFile(root_ + path, text);
  }
  int ListDirectory(const std::string& path, std::vector<std::string>& names) override {
    return corvlink::RealSystemCalls().ListDirectory(root_ + path, names);
  }

 private:
  static std::string Hex(unsigned long v) {
    char text[16];
    // Pads to two digits at least: 0x34 becomes "34" and 0xD010 becomes "D010", the spellings the
    // test compares with.
    std::snprintf(text, sizeof text, "%02lX", v);
    return text;
  }
  std::string root_;
};

// The device operations over the library's auto backend on that kernel, as the program's own
// device reaches them through the process's port.
class KernelDevice final : public Device {
 public:
  // The backend calls this kernel for as long as it lives, so the kernel must outlive the device.
  explicit KernelDevice(corvlink::SystemCalls& kernel)
      : backend_(corvlink::MakeAutoBackend(kernel, corvlink::PortLocking::kNoLock)) {}

  int MakeParity(int word) override { return ops::MakeParity(word); }
  int ElseCheck(int port, int timing) override { return ops::ElseCheck(At(port), port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return ops::RomCodeWrite(At(port), mode, port, word, timing);
  }
  int RomCodeRead(int port, int timing) override {
    return ops::RomCodeRead(At(port), port, timing);
  }
  int ConfigWrite(int port, int config, int timing) override {
    return ops::ConfigWrite(At(port), port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return ops::ConfigRead(At(port), port, timing); }
  void IdAddressSet(int port, int timing) override { ops::IdAddressSet(At(port), port, timing); }
  void WriterInit(int port) override { ops::WriterInit(At(port), port); }
  void WriterModeSet(int port) override { ops::WriterModeSet(At(port), port); }
  // Unlike At(), this passes the result of the open on, with its reason written to the caller's
  // buffer.
  int WriterPortOpen(int port, char* reason, int size) override {
    return corvlink::ReportOpen(backend_->Open(port), reason, size);
  }
  int WriterPortSelect(const char*) override { return kPortUnsupported; }  // its one kernel
  int WriterLineSet(int port, int line_byte) override {
    return ops::WriterLineSet(At(port), port, line_byte);
  }
  // Hands back the previous count. The operations above do not use the stored one; they get their
  // timing as an argument.
  int WriterTimingSet(int timing) override { return std::exchange(timing_, timing); }
  int WriterBitWaitSet(int) override { return 0; }
  int WriterOverprogramSet(int) override { return 0; }
  int WriterPulseStat(int) override { return 0; }

 private:
  // Opens the port before every operation, so no caller depends on an earlier WriterPortOpen. The
  // result is not looked at here.
  corvlink::PortBackend& At(int port) {
    backend_->Open(port);
    return *backend_;
  }
  std::unique_ptr<corvlink::PortBackend> backend_;
  int timing_ = 0;
};

TEST_F(OtherPortTest, TheChosenCardIsDrivenThroughItsPpdevDeviceAndNeverByDirectIo) {
  const corvane_tests::FakePorts ports(/*card=*/true);
  StartWith(2);
  ClickRow(0);
  Click(port_dialog_ids::kApplyButton);
  Click(port_dialog_ids::kFinishButton);

  // The next start, on the library's own backend: the main window puts the lines at rest on the
  // card's port, through the device of parport1 that the scan found at 0xD010.
  RootedKernel kernel(ports.root());
  {
    KernelDevice device(kernel);
    MainDialog again(device, [] { return corvane_tests::kTestTiming; });
    EXPECT_EQ(again.GetPortAddress(), 0xD010);
  }
  ASSERT_GE(kernel.log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(kernel.log.begin(), kernel.log.begin() + 3),
            (std::vector<std::string>{"open /dev/parport1", "PPEXCL", "PPCLAIM"}));
  // At rest when the window went, and the claim given back.
  EXPECT_EQ(std::vector<std::string>(kernel.log.end() - 2, kernel.log.end()),
            (std::vector<std::string>{"PPWDATA 34", "PPRELEASE"}));
  for (const std::string& call : kernel.log) {
    EXPECT_TRUE(call == "PPEXCL" || call == "PPCLAIM" || call == "PPRELEASE" ||
                call == "open /dev/parport1" || call.rfind("PPWDATA ", 0) == 0)
        << call << ": only the card's device is driven, and nothing by direct I/O";
  }
}

TEST_F(OtherPortTest, TheListIsReachedAndChosenFromTheKeyboard) {
  const corvane_tests::FakePorts ports(/*card=*/true);
  StartWith(1);
  EXPECT_TRUE(List()->focusPolicy() & Qt::TabFocus);
  // Tab from the last of the template's tab stops comes to the list.
  QWidget* next =
      Control<QLineEdit>(dialog_.get(), port_dialog_ids::kTimingDisplay)->nextInFocusChain();
  while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  EXPECT_EQ(next, List());
  // The label's mnemonic names the list.
  EXPECT_EQ(dialog_->findChild<QLabel*>("otherPortsLabel")->buddy(), List());

  List()->setFocus();
  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(Selected(), "parport1 0xD010 (PCIe)");
  EXPECT_EQ(dialog_->pending_port(), 0xD010);
  EXPECT_EQ(Checked(), 0);
}

TEST_F(OtherPortTest, AfterApplyNeitherTheListNorTheButtonsMoveAwayFromTheAppliedPort) {
  const corvane_tests::FakePorts ports(/*card=*/true);
  StartWith(3);
  ClickRow(0);
  Click(port_dialog_ids::kApplyButton);
  Click(port_dialog_ids::kPort0278);  // undone at once
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(Selected(), "parport1 0xD010 (PCIe)");
  EXPECT_EQ(dialog_->pending_port(), 0xD010);
  EXPECT_EQ(StoredAddress(), 0xD010);

  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Selected(), "parport1 0xD010 (PCIe)") << "the port in force, at the next opening";
  EXPECT_EQ(Checked(), 0);
  Click(port_dialog_ids::kPort0378);
  EXPECT_EQ(Selected(), "0");
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
  Click(port_dialog_ids::kApplyButton);
  ClickRow(0);  // undone at once
  EXPECT_EQ(Selected(), "0");
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
  EXPECT_EQ(main_->GetPortAddress(), 0x378);
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(StoredAddress(), -1);
}

TEST_F(OtherPortTest, AStoredCardTheScanNoLongerFindsIsShownInForce) {
  const corvane_tests::FakePorts ports(/*card=*/false);
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 1);
  corvane_tests::StoreSetting("Parallel Port Address", 0xE000);
  main_ = std::make_unique<MainDialog>(part_.device(), [] { return corvane_tests::kTestTiming; });
  EXPECT_EQ(main_->GetPortAddress(), 0xE000) << "never another port in its stead";
  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Rows(), QStringList{"0xE000"});
  EXPECT_EQ(Selected(), "0xE000");
  EXPECT_EQ(Checked(), 0);
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(StoredAddress(), 0xE000);
  EXPECT_EQ(Stored(), 1);
}

// The device operations of `inner`, with every WriterPortSelect noted ("(null)" for CORVLINK_PORT
// again).
class SelectNoting final : public Device {
 public:
  explicit SelectNoting(Device& inner) : inner_(inner) {}
  std::vector<std::string> selected;

  int MakeParity(int word) override { return inner_.MakeParity(word); }
  int ElseCheck(int port, int timing) override { return inner_.ElseCheck(port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return inner_.RomCodeWrite(mode, port, word, timing);
  }
  int RomCodeRead(int port, int timing) override { return inner_.RomCodeRead(port, timing); }
  int ConfigWrite(int port, int config, int timing) override {
    return inner_.ConfigWrite(port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return inner_.ConfigRead(port, timing); }
  void IdAddressSet(int port, int timing) override { inner_.IdAddressSet(port, timing); }
  void WriterInit(int port) override { inner_.WriterInit(port); }
  void WriterModeSet(int port) override { inner_.WriterModeSet(port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    return inner_.WriterPortOpen(port, reason, size);
  }
  int WriterPortSelect(const char* setting) override {
    selected.push_back(setting == nullptr ? "(null)" : setting);
    return 0;  // the test's part stays the one driven
  }
  int WriterLineSet(int port, int line_byte) override {
    return inner_.WriterLineSet(port, line_byte);
  }
  int WriterTimingSet(int timing) override { return inner_.WriterTimingSet(timing); }
  int WriterBitWaitSet(int microseconds) override { return inner_.WriterBitWaitSet(microseconds); }
  int WriterOverprogramSet(int on) override { return inner_.WriterOverprogramSet(on); }
  int WriterPulseStat(int figure) override { return inner_.WriterPulseStat(figure); }

 private:
  Device& inner_;
};

// CORVLINK_PORT unset (or set to `value`) while this lasts; what it was comes back after.
class PortVariable {
 public:
  explicit PortVariable(const char* value) {
    if (const char* was = std::getenv("CORVLINK_PORT")) before_ = was;
    if (value == nullptr) {
      ::unsetenv("CORVLINK_PORT");
    } else {
      ::setenv("CORVLINK_PORT", value, 1);
    }
  }
  ~PortVariable() {
    if (before_) {
      ::setenv("CORVLINK_PORT", before_->c_str(), 1);
    } else {
      ::unsetenv("CORVLINK_PORT");
    }
  }
  PortVariable(const PortVariable&) = delete;
  PortVariable& operator=(const PortVariable&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST_F(OtherPortTest, AGpioChipIsListedChosenStoredAndSelectedAtTheNextStart) {
  const corvane_tests::FakePorts ports(/*card=*/true);
  for (const char* node : {"gpiochip0", "gpiochip1"}) {
    std::ofstream(std::filesystem::path(ports.root()) / "dev" / node) << "";
  }
  chips_["gpiochip0"] = {0, {"gpiochip0", "pinctrl-bcm2711", 58}};
  // One this user may not open is listed by its name alone.
  chips_["gpiochip1"] = {EACCES, {}};
  const PortVariable unset(nullptr);
  SelectNoting device(part_.device());
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 2);
  main_ = std::make_unique<MainDialog>(device, [] { return corvane_tests::kTestTiming; });
  EXPECT_TRUE(device.selected.empty()) << "a parallel port in force selects nothing";
  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Rows(), (QStringList{"parport1 0xD010 (PCIe)", "gpiochip0 pinctrl-bcm2711 (58 lines)",
                                 "gpiochip1 (GPIO)"}));
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
  ASSERT_EQ(asked_.size(), 2u);
  for (const std::string& path : asked_) EXPECT_EQ(path.rfind(ports.root(), 0), 0u) << path;

  ClickRow(1);
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(dialog_->pending_setting(), "gpio:/dev/gpiochip0");
  EXPECT_TRUE(main_->GetPortSetting().isEmpty()) << "pending until 設定";
  EXPECT_TRUE(device.selected.empty());
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(main_->GetPortSetting(), "gpio:/dev/gpiochip0");
  EXPECT_EQ(device.selected, std::vector<std::string>{"gpio:/dev/gpiochip0"});
  EXPECT_EQ(corvane_tests::StoredSetting("GPIO Chip").toString(), "gpio:/dev/gpiochip0");
  EXPECT_EQ(Stored(), 2) << "the index of the five keeps its meaning";
  EXPECT_EQ(StoredAddress(), -1);
  // Held on the chip once applied.
  Click(port_dialog_ids::kPort0278);
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(Selected(), "gpiochip0 pinctrl-bcm2711 (58 lines)");
  Click(port_dialog_ids::kFinishButton);

  // The next start selects the chip before the idle byte, without the dialog; the dialog shows
  // it in force.
  SelectNoting next(part_.device());
  bool dialog_shown = false;
  corvane_tests::WhenModalOpens([&](QDialog* dialog) {
    dialog_shown = true;
    dialog->reject();
  });
  MainDialog again(next, [] { return corvane_tests::kTestTiming; });
  QTest::qWait(30);
  EXPECT_FALSE(dialog_shown);
  EXPECT_EQ(next.selected, std::vector<std::string>{"gpio:/dev/gpiochip0"});
  PortDialog back(again);
  back.show();
  EXPECT_EQ(back.pending_setting(), "gpio:/dev/gpiochip0");

  // One of the five again: the chip goes from the settings, and CORVLINK_PORT's backend is back.
  QTest::mouseClick(corvane_tests::ControlById(&back, port_dialog_ids::kPort03BC), Qt::LeftButton);
  QTest::mouseClick(corvane_tests::ControlById(&back, port_dialog_ids::kApplyButton),
                    Qt::LeftButton);
  EXPECT_EQ(again.GetPortAddress(), 0x3BC);
  EXPECT_TRUE(again.GetPortSetting().isEmpty());
  EXPECT_EQ(next.selected, (std::vector<std::string>{"gpio:/dev/gpiochip0", "(null)"}));
  EXPECT_FALSE(corvane_tests::StoredSetting("GPIO Chip").isValid());
  EXPECT_EQ(Stored(), 3);
}

// A stored chip the scan no longer finds is shown in force; under CORVLINK_PORT the environment's
// backend stands, on the parallel port the settings hold, and the chip stays stored.
TEST_F(OtherPortTest, AStoredGpioChipGoneIsShownAndCorvlinkPortStandsBeforeIt) {
  const corvane_tests::FakePorts ports(/*card=*/false);
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("GPIO Chip", "gpio:/dev/gpiochip3");
  {
    const PortVariable unset(nullptr);
    SelectNoting device(part_.device());
    MainDialog main(device, [] { return corvane_tests::kTestTiming; });
    EXPECT_EQ(main.GetPortSetting(), "gpio:/dev/gpiochip3");
    EXPECT_EQ(device.selected, std::vector<std::string>{"gpio:/dev/gpiochip3"});
    PortDialog dialog(main);
    dialog.show();
    const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("otherPorts"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "gpio:/dev/gpiochip3") << "a chip gone is shown in force";
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_EQ(dialog.pending_setting(), "gpio:/dev/gpiochip3");
  }
  const PortVariable set("sim:/nonexistent/part.hex");
  SelectNoting device(part_.device());
  main_ = std::make_unique<MainDialog>(device, [] { return corvane_tests::kTestTiming; });
  EXPECT_TRUE(main_->GetPortSetting().isEmpty());
  EXPECT_TRUE(device.selected.empty());
  dialog_ = std::make_unique<PortDialog>(*main_);
  dialog_->show();
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378) << "the port the settings hold, 0x378";
  EXPECT_EQ(corvane_tests::StoredSetting("GPIO Chip").toString(), "gpio:/dev/gpiochip3");
}

// A stored text that is no GPIO setting means nothing: the five's index is in force.
TEST_F(OtherPortTest, AStoredGpioChipThatIsNoGpioSettingIsIgnored) {
  const corvane_tests::FakePorts ports(/*card=*/false);
  const PortVariable unset(nullptr);
  for (const char* text : {"sim:/tmp/part.hex", "gpio:", "ppdev:/dev/parport0", "garbage"}) {
    SCOPED_TRACE(text);
    SelectNoting device(part_.device());
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 1);
    corvane_tests::StoreSetting("GPIO Chip", text);
    MainDialog main(device, [] { return corvane_tests::kTestTiming; });
    EXPECT_TRUE(main.GetPortSetting().isEmpty());
    EXPECT_TRUE(device.selected.empty());
    EXPECT_EQ(main.GetPortAddress(), 0x278);
  }
}

// The program's device with the port settings it selects recorded; a cable's is never passed on,
// so no test reaches the USB: the runs go on driving the test's simulated part.
class SelectRecorder final : public Device {
 public:
  explicit SelectRecorder(Device& inner) : inner_(inner) {}
  std::vector<std::string> selected;  // each setting, "(null)" for CORVLINK_PORT again

  int MakeParity(int word) override { return inner_.MakeParity(word); }
  int ElseCheck(int port, int timing) override { return inner_.ElseCheck(port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return inner_.RomCodeWrite(mode, port, word, timing);
  }
  int RomCodeRead(int port, int timing) override { return inner_.RomCodeRead(port, timing); }
  int ConfigWrite(int port, int config, int timing) override {
    return inner_.ConfigWrite(port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return inner_.ConfigRead(port, timing); }
  void IdAddressSet(int port, int timing) override { inner_.IdAddressSet(port, timing); }
  void WriterInit(int port) override { inner_.WriterInit(port); }
  void WriterModeSet(int port) override { inner_.WriterModeSet(port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    return inner_.WriterPortOpen(port, reason, size);
  }
  int WriterPortSelect(const char* setting) override {
    selected.push_back(setting != nullptr ? setting : "(null)");
    return 0;
  }
  int WriterLineSet(int port, int line_byte) override {
    return inner_.WriterLineSet(port, line_byte);
  }
  int WriterTimingSet(int timing) override { return inner_.WriterTimingSet(timing); }
  int WriterBitWaitSet(int microseconds) override { return inner_.WriterBitWaitSet(microseconds); }
  int WriterOverprogramSet(int on) override { return inner_.WriterOverprogramSet(on); }
  int WriterPulseStat(int figure) override { return inner_.WriterPulseStat(figure); }

 private:
  Device& inner_;
};

// CORVLINK_PORT unset, as on a user's machine (the test process sets it for every other test).
class CableTest : public OtherPortTest {
 protected:
  void SetUp() override {
    setting_before_ = qgetenv("CORVLINK_PORT");
    qunsetenv("CORVLINK_PORT");
  }
  void TearDown() override {
    dialog_.reset();
    main_.reset();
    qputenv("CORVLINK_PORT", setting_before_);
  }
  void Start(int index) {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", index);
    StartAgain();
  }
  // A start on the settings as they are, then the dialog opened.
  void StartAgain() {
    dialog_.reset();
    main_.reset();
    recorder_.selected.clear();
    main_ = std::make_unique<MainDialog>(recorder_, [] { return corvane_tests::kTestTiming; });
    dialog_ = std::make_unique<PortDialog>(*main_);
    dialog_->show();
  }
  QString StoredCable() const { return corvane_tests::StoredSetting("Port Cable", "-").toString(); }

  SelectRecorder recorder_{part_.device()};
  QByteArray setting_before_;
};

// The cables the USB scan finds are listed below the ports beyond the five, each chosen by the
// setting that tells it apart; "設定" drives it and stores it beside the parallel port, whose
// index keeps its meaning.
TEST_F(CableTest, ACableIsListedChosenStoredAndSelectedAtTheNextStart) {
  corvane_tests::FakePorts ports(/*card=*/true);
  ports.Cable("1-4.2", "6001", "A10K1234", "FT232R USB UART");
  ports.Cable("1-5", "6014", nullptr, "Single RS232-HS");
  ports.Cable("1-6", "6015", "X", "FT230X Basic UART");  // not a chip the backend drives
  Start(2);
  EXPECT_EQ(Rows(), (QStringList{"parport1 0xD010 (PCIe)",
                                 "FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2",
                                 "FTDI Single RS232-HS, on USB 1-5"}));
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0378);
  EXPECT_EQ(
      List()->item(1)->toolTip(),
      "FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2\nCORVLINK_PORT=ftdi:serial=A10K1234");
  EXPECT_TRUE(recorder_.selected.empty()) << "no cable stored: the backend stays as it is";

  ClickRow(2);
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(dialog_->pending_setting(), "ftdi:bus=1-5");
  ClickRow(1);
  EXPECT_EQ(dialog_->pending_setting(), "ftdi:serial=A10K1234");
  EXPECT_TRUE(main_->GetPortSetting().isEmpty()) << "pending until 設定";
  EXPECT_EQ(StoredCable(), "-");

  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(main_->GetPortSetting(), "ftdi:serial=A10K1234");
  EXPECT_EQ(recorder_.selected, std::vector<std::string>{"ftdi:serial=A10K1234"});
  EXPECT_EQ(StoredCable(), "ftdi:serial=A10K1234");
  EXPECT_EQ(Stored(), 2) << "the index of the five keeps its meaning";
  EXPECT_EQ(main_->GetPortAddress(), 0x378);
  // Held on the applied cable for the rest of this opening.
  Click(port_dialog_ids::kPort03BC);
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(Selected(), "FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2");

  // The next start selects the cable without the dialog, and the dialog opens on it.
  bool dialog_shown = false;
  corvane_tests::WhenModalOpens([&](QDialog* dialog) {
    dialog_shown = true;
    dialog->reject();
  });
  StartAgain();
  QTest::qWait(30);
  EXPECT_FALSE(dialog_shown);
  EXPECT_EQ(recorder_.selected, std::vector<std::string>{"ftdi:serial=A10K1234"});
  EXPECT_EQ(main_->GetPortSetting(), "ftdi:serial=A10K1234");
  EXPECT_EQ(dialog_->pending_setting(), "ftdi:serial=A10K1234");
  EXPECT_EQ(Selected(), "FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2");
  EXPECT_EQ(Checked(), 0);

  // One of the five again: the backend CORVLINK_PORT names comes back and the cable is dropped.
  Click(port_dialog_ids::kPort03BC);
  EXPECT_TRUE(dialog_->pending_setting().isEmpty());
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(recorder_.selected, (std::vector<std::string>{"ftdi:serial=A10K1234", "(null)"}));
  EXPECT_TRUE(main_->GetPortSetting().isEmpty());
  EXPECT_EQ(main_->GetPortAddress(), 0x3BC);
  EXPECT_EQ(Stored(), 3);
  EXPECT_EQ(StoredCable(), "-") << "gone from the settings";
}

// A stored cable that is not plugged in is shown in force, never another port in its stead; and
// CORVLINK_PORT, when set, names the backend over the stored cable.
TEST_F(CableTest, AStoredCableTheScanNoLongerFindsIsShownInForceAndTheEnvironmentRules) {
  const corvane_tests::FakePorts ports(/*card=*/false);
  corvane_tests::ClearSettings();
  corvane_tests::StoreSetting("Parallel Port", 1);
  corvane_tests::StoreSetting("Port Cable", "ftdi:serial=GONE");
  StartAgain();
  EXPECT_EQ(recorder_.selected, std::vector<std::string>{"ftdi:serial=GONE"});
  EXPECT_EQ(Rows(), QStringList{"FTDI ftdi:serial=GONE"});
  EXPECT_EQ(Selected(), "FTDI ftdi:serial=GONE");
  EXPECT_EQ(Checked(), 0);

  qputenv("CORVLINK_PORT", "sim:elsewhere.hex");
  StartAgain();
  qunsetenv("CORVLINK_PORT");
  EXPECT_TRUE(recorder_.selected.empty());
  EXPECT_TRUE(main_->GetPortSetting().isEmpty());
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0278);
  // Text that is no cable's setting is no cable.
  corvane_tests::StoreSetting("Port Cable", "sim:part.hex");
  StartAgain();
  EXPECT_TRUE(recorder_.selected.empty());
  EXPECT_EQ(Checked(), port_dialog_ids::kPort0278);
}

// A cable and a GPIO chip are one choice: applying the one drops the other from the settings, and
// the next start drives the one applied.
TEST_F(CableTest, ACableAndAGpioChipReplaceEachOther) {
  corvane_tests::FakePorts ports(/*card=*/false);
  ports.Cable("1-4.2", "6001", "A10K1234", "FT232R USB UART");
  std::ofstream(std::filesystem::path(ports.root()) / "dev" / "gpiochip0") << "";
  chips_["gpiochip0"] = {0, {"gpiochip0", "pinctrl-bcm2711", 58}};
  Start(1);
  EXPECT_EQ(Rows(), (QStringList{"FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2",
                                 "gpiochip0 pinctrl-bcm2711 (58 lines)"}));
  EXPECT_EQ(List()->item(1)->toolTip(),
            "gpiochip0 pinctrl-bcm2711 (58 lines)\nCORVLINK_PORT=gpio:/dev/gpiochip0");
  ClickRow(1);
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(corvane_tests::StoredSetting("GPIO Chip", "-").toString(), "gpio:/dev/gpiochip0");
  EXPECT_EQ(StoredCable(), "-");

  StartAgain();
  EXPECT_EQ(recorder_.selected, std::vector<std::string>{"gpio:/dev/gpiochip0"});
  EXPECT_EQ(dialog_->pending_setting(), "gpio:/dev/gpiochip0");
  EXPECT_EQ(Selected(), "gpiochip0 pinctrl-bcm2711 (58 lines)");
  ClickRow(0);
  EXPECT_EQ(dialog_->pending_setting(), "ftdi:serial=A10K1234");
  Click(port_dialog_ids::kApplyButton);
  EXPECT_EQ(recorder_.selected,
            (std::vector<std::string>{"gpio:/dev/gpiochip0", "ftdi:serial=A10K1234"}));
  EXPECT_EQ(StoredCable(), "ftdi:serial=A10K1234");
  EXPECT_EQ(corvane_tests::StoredSetting("GPIO Chip", "-").toString(), "-");
  EXPECT_EQ(Stored(), 1) << "the parallel port keeps its index";

  StartAgain();
  EXPECT_EQ(recorder_.selected, std::vector<std::string>{"ftdi:serial=A10K1234"});
  EXPECT_EQ(Selected(), "FTDI FT232R USB UART, serial A10K1234, on USB 1-4.2");
}

}  // namespace
}  // namespace corvane
