// "ＰＩＣ16C715 書き込み": the write run's view. The run produces every text; this dialog puts
// them in its widgets, and keeps itself painted while the run blocks the window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config_word.h"

#include "device.h"
#include "pulse_watch.h"
#include "run_dialog.h"
#include "write_run.h"

class QLabel;

namespace Ui {
class WriteDialog;
}

namespace corvane {

// What the main window knows of the write besides the WriterContext.
struct WriteChoices {
  // The whole part is read before the first pulse, and a part that cannot take the file (or
  // holds another program where the file leaves words empty) is refused.
  bool precheck = true;
  // Where the configuration word comes from, and the file's own word when it holds one, so that
  // a word other than the file's is never programmed unsaid.
  ConfigSource config_source = ConfigSource::kEditor;
  std::optional<std::int32_t> file_config_word;
  // The file gives ID words: the ID words box is offered and ticked.
  bool file_has_ids = false;
  // The run reads the file once, at Start, and takes its configuration word from that load: the
  // file's own when config_source is kFile (as `file_config_word`, the main window's first look,
  // showed it), else the given word, refused when the file's word changed since the first look.
  // Off, the run programs the given word whatever the file holds.
  bool word_from_load = false;
  // The pulse watch: when the run's longest programming pulse lasted more than `pulse_warn_us`,
  // the report says so below the run's own lines, with the advice. Not on a port whose pulses
  // are not timed (a simulated part that only counts its waits).
  bool pulses_timed = true;
  int pulse_warn_us = kDefaultPulseWarnUs;
};

class WriteDialog : public RunDialog {
  Q_OBJECT

 public:
  // Copies what the run needs of the WriterContext; the set-up (file check, texts) runs here. The
  // run reaches the part through `device`, which must outlive the dialog.
  WriteDialog(int port, std::int32_t timing, std::int32_t config_word, std::string image_path,
              Device& device, QWidget* parent = nullptr, const WriteChoices& choices = {});
  ~WriteDialog() override;

  void ShowHeading(std::string_view text) override;
  void ShowReport(std::string_view text) override;
  void ShowDetail(std::string_view text) override;
  void ShowConfigDisplay(std::string_view text) override;
  void EnableControl(RunControl control, bool enabled) override;
  void CheckControl(RunControl control, bool checked) override;
  // Under the controls, where a failure's detail would stand.
  void ShowChecksum(const DeviceChecksum& checksum) override;
  // Asked between the device calls: the pre-write check moves no bar, so the window is kept
  // painted (and a close seen) here too.
  bool StopRequested() override;

  // The detail behind the report, shown under the dialog's controls (and as the report line's
  // tool tip); empty while there is none.
  QString detail() const;
  // The line under the controls is the checksum of a run that ended Ok, no failure's detail.
  bool checksum_shown() const { return checksum_shown_; }

  // The line under the configuration display: "__CONFIG 3FFD (ファイル)".
  static QString ConfigSourceText(std::int32_t config_word, const WriteChoices& choices);

  // The configuration word the last run programmed into the part and verified: after "Write Ok"
  // with the word in the run, else none.
  std::optional<std::int32_t> programmed_config_word() const;

 private:
  void StartRun();
  void OnModeBoxClicked();
  QWidget* Control(RunControl control) const;
  // The word the run programs, from the file as the run loaded it at Start.
  LoadedConfig ConfigFromLoad(const HexLoader& loaded, std::int32_t shown_word,
                              const WriteChoices& choices);

  // After a run: the pulse watch's line below what the run said, when its pulses stretched.
  void WatchPulses();

  std::unique_ptr<Ui::WriteDialog> ui_;
  std::unique_ptr<WriteRun> run_;
  Device& device_;
  bool pulses_timed_ = true;
  int pulse_warn_us_ = kDefaultPulseWarnUs;
  bool checksum_shown_ = false;
  QString config_source_text_;
};

}  // namespace corvane
