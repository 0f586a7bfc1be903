// "Ｃｏｒｖａｎｅ　パラレル ポート設定": which of the five port addresses the adapter hangs on.
// The choice is pending until "設定" applies it to the main window and the settings; after that
// the radio buttons cannot be moved away from it for the rest of this opening.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class QRadioButton;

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
  int port_index() const { return port_index_; }
  bool changes_allowed() const { return changes_allowed_; }

 private:
  void OnPortRadioClicked();
  void ApplyPort();
  void CheckPortRadio(int address);
  void ShowTimingCount(std::int32_t timing);
  QRadioButton* RadioFor(int control_id) const;

  std::unique_ptr<Ui::PortDialog> ui_;
  MainDialog& main_window_;
  int pending_port_ = 0;
  int port_index_ = 0;
  std::int32_t timing_count_ = 0;
  bool changes_allowed_ = true;
};

}  // namespace corvane
