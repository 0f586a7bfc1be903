// "ＰＩＣ16C715 書き込み": the write run's view. The run produces every text; this dialog puts
// them in its widgets, and keeps itself painted while the run blocks the window.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device.h"
#include "run_pump.h"
#include "run_view.h"
#include "write_run.h"

namespace Ui {
class WriteDialog;
}

namespace corvane {

class WriteDialog : public QDialog, public RunView {
  Q_OBJECT

 public:
  // Copies what the run needs of the WriterContext; the set-up (file check, texts) runs here. The
  // run reaches the part through `device`, which must outlive the dialog.
  WriteDialog(int port, std::int32_t timing, std::int32_t config_word, std::string image_path,
              Device& device, QWidget* parent = nullptr);
  ~WriteDialog() override;

  // How the last run ended; empty before the start button was pressed.
  std::optional<RunOutcome> outcome() const { return outcome_; }
  bool running() const { return running_; }

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view text) override;
  void ShowProgress(int position) override;
  void EnableControl(RunControl control, bool enabled) override;
  void CheckControl(RunControl control, bool checked) override;
  bool StopRequested() override { return stop_requested_; }

 protected:
  // A close from the window manager during a run stops the run (the part is switched off) and
  // then closes the dialog.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void StartRun();
  void OnModeBoxClicked();
  QWidget* Control(RunControl control) const;

  std::unique_ptr<Ui::WriteDialog> ui_;
  RunPump pump_;
  std::unique_ptr<WriteRun> run_;
  std::optional<RunOutcome> outcome_;
  bool running_ = false;
  bool stop_requested_ = false;
};

}  // namespace corvane
