// "Ｃｏｒｖａｎｅ　パラレル ポート設定": on which port the adapter hangs: one of the five
// addresses, a port beyond them that this machine's parallel port scan lists (a PCI or PCIe card,
// driven through ppdev), an FTDI cable on the USB (driven through the ftdi: backend) or a GPIO
// chip (/dev/gpiochipN, driven through the GPIO backend with the default line map), the last
// three shown in a list below the five when there is any.
// The choice is pending until "設定" applies it to the main window and the settings; after that
// the radio buttons and the list cannot be moved away from it for the rest of this opening.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;

class QComboBox;

namespace Ui {
class PortDialog;
}

namespace corvane {

class MainDialog;

class PortDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PortDialog(MainDialog& main_window, QWidget* parent = nullptr);
  ~PortDialog() override;

  int pending_port() const { return pending_port_; }
  // The setting of the pending cable or chip ("ftdi:serial=...", "gpio:/dev/gpiochip0") when one
  // is the pending choice; empty for a parallel port.
  const QString& pending_setting() const { return pending_setting_; }
  // The "Parallel Port" index of the pending port; 0 for a port beyond the five.
  int port_index() const { return port_index_; }
  bool changes_allowed() const { return changes_allowed_; }

  // A row of the list of ports beyond the five.
  struct OtherPort {
    int address;      // a parallel port's; 0 for a cable or a chip
    QString label;    // "parport1 0xD010 (PCIe)", "FTDI FT232R USB UART, serial ...",
                      // "gpiochip0 pinctrl-bcm2711 (58 lines)"
    QString setting;  // a cable's or a chip's CORVLINK_PORT; empty for a parallel port
  };
  const std::vector<OtherPort>& other_ports() const { return other_ports_; }

 signals:
  // The apply button took `address` into the main window and the settings.
  void PortApplied(int address);

 private:
  void OnPortRadioClicked();
  void OnOtherPortChosen();
  void ApplyPort();
  // Checks the port's radio button or selects its row, and makes it the pending port.
  void CheckPortRadio(int address);
  // Selects the cable's or chip's row, and makes it the pending choice.
  void CheckSetting(const QString& setting);
  // Shows the pending choice again: the cable's or chip's row, or the port's button or row.
  void ShowPending();
  void ShowTimingCount(std::int32_t timing);
  void UncheckRadios();
  void ListOtherPorts(int in_force, const QString& setting_in_force);

  std::unique_ptr<Ui::PortDialog> ui_;
  MainDialog& main_window_;
  // The radio buttons of the five, each with its port's index (kPortTable) as its id.
  QButtonGroup* ports_;
  // The parts offered, below the ports; none while only one part is offered (ListParts).
  QComboBox* parts_ = nullptr;
  void ListParts();
  std::vector<OtherPort> other_ports_;
  int pending_port_ = 0;
  QString pending_setting_;
  int port_index_ = 0;
  std::int32_t timing_count_ = 0;
  bool changes_allowed_ = true;
};

}  // namespace corvane
