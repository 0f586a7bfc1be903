// Finding controls by their template id, answering modal dialogs, and the settings and folder of
// the test process. Every test that reaches a part makes its own (operations/sim_device.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/temp_folder.h"

namespace corvane_tests {

inline constexpr std::int32_t kTestTiming = 42;  // what the calibration seam gives

void SetProcessFolder(const QString& path);
QString ProcessFolder();

// The child of `dialog` whose controlId property is `id`, one of control_ids.h's names for that
// dialog (main_window_ids::kPathBox ...); fails the test when there is none.
QWidget* ControlById(const QWidget* dialog, int id);
template <class T>
T* Control(const QWidget* dialog, int id) {
  T* control = qobject_cast<T*>(ControlById(dialog, id));
  EXPECT_NE(control, nullptr) << "control " << id << " of the wrong kind";
  return control;
}

// Runs `act` on the next modal dialog other than `except` as soon as it is up, from the event
// loop of whoever opened it.
void WhenModalOpens(std::function<void(QDialog*)> act, const QWidget* except = nullptr);
// Drops what WhenModalOpens still waits for: its action holds the ending test's locals, which
// must never run in the next test. Called after every test (gui_test_main.cpp).
void CancelModalWaits();

// Fresh settings for this test, whatever ran before in the same process.
void ClearSettings();
// A value of the program's settings ("Parallel Port" ...) as its file holds it, by the key the
// next start reads (`absent` when there is none), and one put there as a start finds it.
QVariant StoredSetting(const QString& key, const QVariant& absent = {});
void StoreSetting(const QString& key, const QVariant& value);

QString Text(const QWidget* control);  // a line edit's, button's or label's text
// The control's text once it reads `expected`, or as it reads after 5 s of events: for a text that
// comes in later, such as the calibration's figure.
QString TextOnceItReads(const QWidget* control, const QString& expected);
std::string Utf8(const QString& text);

// Writes a text file below the process folder and gives its path.
QString WriteFile(const QString& name, const QByteArray& contents);

// A copy of the machine's /proc, /dev and /sys in a folder of the test's own, which the port
// dialog's scan reads while this lasts (CORVANE_PORTS_ROOT; what it was comes back after): the
// board's port at 0x378 and, with `card`, parport1 at 0xD010 on a PCIe card, with ppdev's device.
// No real device is looked at.
class FakePorts {
 public:
  explicit FakePorts(bool card);
  ~FakePorts();
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  std::string root() const { return folder_.path().string(); }
  // An FTDI chip on the USB as sysfs shows it: /sys/bus/usb/devices/`name` with its vendor 0403,
  // `product` id, `serial` (none when null) and its product string `label`.
  void Cable(const std::string& name, const char* product, const char* serial, const char* label);

 private:
  void Port(int n, const char* base_addr);
  TempFolder folder_{"fakeports"};
  std::optional<std::string> before_;
};

}  // namespace corvane_tests
