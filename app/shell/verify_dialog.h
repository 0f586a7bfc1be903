// "PIC16C715 照合": verifies the part against an Intel HEX file without programming anything
// (WriteRun::StartVerify): every word up to the file's highest and the configuration word, the
// file's own when it holds one, else the main window's. The dialog says which.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config_choice.h"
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
  // The configuration word compared is `last_written`, the word the program last wrote to the part
  // (a write's "Write Ok"), else the file's own, else `editor_word`, the main window's; the file's
  // as the run loads it at Start. The run reaches the part through `device`, which must outlive
  // the dialog.
  VerifyDialog(int port, std::int32_t timing, std::int32_t editor_word, std::string image_path,
               Device& device, QWidget* parent = nullptr,
               std::optional<std::int32_t> last_written = std::nullopt);
  ~VerifyDialog() override;

  // The configuration word compared (14 bits), and where it came from: from the first look at
  // the file before Start, from the run's own load after it.
  std::int32_t config_word() const { return chosen_.word; }
  bool config_from_file() const { return chosen_.source == VerifyWordSource::kFile; }
  VerifyWordSource config_source() const { return chosen_.source; }

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view text) override;
  void CheckControl(RunControl, bool) override {}
  // In a line of its own under the progress bar.
  void ShowChecksum(const DeviceChecksum& checksum) override;

 private:
  void StartVerify();
  QString SourceText(VerifyWordSource source) const;

  std::unique_ptr<Ui::VerifyDialog> ui_;
  VerifyWord chosen_;
  std::unique_ptr<WriteRun> run_;
};

}  // namespace corvane
