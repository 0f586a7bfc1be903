// "PIC16C715 照合": verifies the part against an Intel HEX file without programming anything
// (WriteRun::StartVerify): every word up to the file's highest and the configuration word, the
// file's own when it holds one, else the main window's. The dialog says which.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device.h"
#include "run_dialog.h"
#include "write_run.h"

namespace Ui {
class VerifyDialog;
}

namespace corvane {

class VerifyDialog : public RunDialog {
  Q_OBJECT

 public:
  // `editor_word` is the main window's configuration word, compared when the file holds none.
  // The run reaches the part through `device`, which must outlive the dialog.
  VerifyDialog(int port, std::int32_t timing, std::int32_t editor_word, std::string image_path,
               Device& device, QWidget* parent = nullptr);
  ~VerifyDialog() override;

  // The configuration word compared (14 bits), and whether it is the file's own.
  std::int32_t config_word() const { return config_word_; }
  bool config_from_file() const { return config_from_file_; }

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view text) override;
  void ShowProgress(int position) override;
  void EnableControl(RunControl control, bool enabled) override;
  void CheckControl(RunControl, bool) override {}
  // In a line of its own under the progress bar.
  void ShowChecksum(const DeviceChecksum& checksum) override;

 private:
  void StartVerify();

  std::unique_ptr<Ui::VerifyDialog> ui_;
  std::int32_t config_word_ = 0;
  bool config_from_file_ = false;
  std::unique_ptr<WriteRun> run_;
};

}  // namespace corvane
