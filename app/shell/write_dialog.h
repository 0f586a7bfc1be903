// "ＰＩＣ16C715 書き込み": the write run's view. The run produces every text; this dialog puts
// them in its widgets, and keeps itself painted while the run blocks the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device.h"
#include "run_dialog.h"
#include "write_run.h"

namespace Ui {
class WriteDialog;
}

namespace corvane {

class WriteDialog : public RunDialog {
  Q_OBJECT

 public:
  // Copies what the run needs of the WriterContext; the set-up (file check, texts) runs here. The
  // run reaches the part through `device`, which must outlive the dialog.
  WriteDialog(int port, std::int32_t timing, std::int32_t config_word, std::string image_path,
              Device& device, QWidget* parent = nullptr);
  ~WriteDialog() override;

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view text) override;
  void ShowProgress(int position) override;
  void EnableControl(RunControl control, bool enabled) override;
  void CheckControl(RunControl control, bool checked) override;

 private:
  void StartRun();
  void OnModeBoxClicked();
  QWidget* Control(RunControl control) const;

  std::unique_ptr<Ui::WriteDialog> ui_;
  std::unique_ptr<WriteRun> run_;
};

}  // namespace corvane
