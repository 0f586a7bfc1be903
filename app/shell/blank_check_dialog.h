// "PIC16C715 ブランクチェック": the blank check's view, one report line and a progress bar.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "blank_check.h"
#include "device.h"
#include "run_dialog.h"

namespace Ui {
class BlankCheckDialog;
}

namespace corvane {

class BlankCheckDialog : public RunDialog {
  Q_OBJECT

 public:
  // The check reaches the part through `device`, which must outlive the dialog.
  BlankCheckDialog(int port, std::int32_t timing, Device& device, QWidget* parent = nullptr);
  ~BlankCheckDialog() override;

  // The dialog has no heading line: a heading goes in front of the detail in the report line's
  // tool tip.
  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view) override {}
  void CheckControl(RunControl, bool) override {}

  // The detail under the controls; empty while there is none.
  QString detail() const { return detail_below(); }

 private:
  void StartCheck();

  std::unique_ptr<Ui::BlankCheckDialog> ui_;
  std::unique_ptr<BlankCheck> check_;
  QString heading_;
};

}  // namespace corvane
