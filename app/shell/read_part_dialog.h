// "PIC16C715 読み出し": reads the whole part into an Intel HEX file. The read is the command-line
// tool's ReadPart; the file is written only after every word was read, through a temporary file
// of its own beside it, so an existing file stays whole until the new one replaces it.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "device.h"
#include "read_part.h"
#include "run_dialog.h"

namespace Ui {
class ReadPartDialog;
}

namespace corvane {

class ReadPartDialog : public RunDialog {
  Q_OBJECT

 public:
  // `path` is the file the user chose to save to (overwriting it is the save dialog's question).
  // The read reaches the part through `device`, which must outlive the dialog.
  ReadPartDialog(int port, std::int32_t timing, std::string path, Device& device,
                 QWidget* parent = nullptr);
  ~ReadPartDialog() override;

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view) override {}
  void CheckControl(RunControl, bool) override {}

 private:
  void StartRead();
  RunOutcome ReadAndSave();

  std::unique_ptr<Ui::ReadPartDialog> ui_;
  std::string path_;
  std::unique_ptr<ReadPart> read_;
};

// Writes `text` as the whole of `path`: into an exclusively created temporary file beside it,
// synced, then renamed over it; an existing file keeps its mode and stays as it was on any
// failure. Refuses a `path` that exists as anything but a regular file (a device, a FIFO, a
// folder). Empty on success, else the reason.
QString SaveWholeFile(const QString& path, const QByteArray& text);

// Whether `path` is the file of the simulated part that CORVLINK_PORT names (sim:FILE,...): the
// part keeps its memory there, and a read saved over it would replace that memory; or that part's
// lock file.
bool IsSimulatedPartsFile(const std::string& path);

}  // namespace corvane
