// The main window "PIC16C715 Writer": the file choice, the configuration word editor, and the
// buttons that open the write, blank check and port dialogs. It holds the WriterContext for as
// long as the program runs.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "background_calibration.h"
#include "config_word.h"
#include "device.h"
#include "file_look.h"
#include "part_description.h"
#include "port_table.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QMenu;

namespace Ui {
class MainDialog;
}

namespace corvane {

class BenchRecord;
class MemoryWindow;
class MyFile;
class RunDialog;
struct DesktopRun;

// What every device operation of the program works with.
// The configuration word is the editor's (config()), not a copy.
struct WriterContext {
  int port_address = kDefaultPort;
  // The FTDI cable or GPIO chip the adapter hangs on ("ftdi:serial=A10K1234",
  // "gpio:/dev/gpiochip0"), empty on a parallel port.
  QString port_setting;
  std::string image_path;  // UTF-8, kept whole: a cut path names another file
  std::int32_t timing_count = 0;
};

class MainDialog : public QDialog {
  Q_OBJECT

 public:
  // Gives the TimingCount; the default is the real 1.5 s calibration.
  using Calibration = std::function<std::int32_t()>;
  // Runs the file dialog; the chosen file's full path, or empty when nothing was chosen.
  using FileDialogRunner = std::function<QString(MyFile&)>;

  // The system menu's command that opens the About dialog.
  static constexpr int kAboutCommand = 16;

  // Runs the set-up before the window shows: default configuration word, the port from the
  // settings (with the port dialog at the first start) and its idle lines. The calibration runs
  // on a thread of its own meanwhile; whatever needs its figure waits for it (GetTimingCount).
  // Every device call of the window and of the dialogs it opens goes to `device`, which must
  // outlive the window: the program's is LibraryDevice().
  explicit MainDialog(Device& device, Calibration calibrate = {}, QWidget* parent = nullptr);
  ~MainDialog() override;

  // The WriterContext, for the dialogs this window opens.
  std::int32_t GetConfigWord() const { return config_.word(); }
  const std::string& GetImagePath() const { return context_.image_path; }
  // Waits for the calibration if it still runs.
  std::int32_t GetTimingCount();
  // Whether the calibration's figure is known yet; TimingCountKnown tells when it becomes so.
  bool TimingKnown();
  int GetPortAddress() const { return context_.port_address; }
  void SetPortAddress(int address) { context_.port_address = address; }
  // The port in force when it is no parallel port, as CORVLINK_PORT names it: an FTDI cable
  // ("ftdi:serial=A10K1234") or a GPIO chip ("gpio:/dev/gpiochip0"); empty while the port is a
  // parallel port. Either answers on any port address: the address stays the parallel port the
  // program goes back to. Setting one selects it for the device calls that follow
  // (WriterPortSelect; empty after one: CORVLINK_PORT's backend again), unless CORVLINK_PORT is
  // set: the environment's backend then stands, as it does for every port.
  const QString& GetPortSetting() const { return context_.port_setting; }
  void SetPortSetting(const QString& setting);
  // The part the window programs from now on: the library told, the configuration word the
  // part's default. The PIC16C715's editor controls are usable only for the PIC16C715.
  void SetPart(const corvlink::PartDescription& part);
  // Whether the port in force times its programming pulses (CORVLINK_PORT when set, else the
  // chosen setting): not a simulated part that only counts its waits.
  bool PulsesTimedInForce() const;

  const ConfigWord& config() const { return config_; }
  // Where the editor's word came from: the default, the chosen file (__CONFIG), the user.
  ConfigSource config_source() const { return config_source_; }

  void SetFileDialogRunner(FileDialogRunner runner) { run_file_dialog_ = std::move(runner); }

  // The file as if picked with the file button (a dropped file, one of the recent files): the path
  // box, the editor's word from the file, the recent files and the folder kept; a file that does
  // not load says why at once.
  void TakeChosenFile(const QString& path);
  // The recent files' menu, at `where` (global), as the File button's right-click shows it.
  void ShowRecentFiles(const QPoint& where);
  // The configuration word last programmed into the part by a write's "Write Ok" since the
  // program started, which a verify compares; none before.
  std::optional<std::int32_t> last_written_word() const { return last_written_word_; }

  // The window's menu (the system menu of the platform this was born on): Close, a separator,
  // reading the part into a file and verifying it against one, a separator, and the About item.
  std::unique_ptr<QMenu> CreateSystemMenu();
  void OnSysCommand(int command);

  // The record of the runs (journal, counts, log window) and the memory view, for the tests.
  BenchRecord& bench() { return *bench_; }
  MemoryWindow& memory_window();
  void OpenMemoryWindow();
  // A part other than the PIC16C715: its configuration word in a dialog built from its options
  // (the context menu's item, offered only then).
  void OpenPartOptions();
  void OpenLogWindow();

 signals:
  void TimingCountKnown(std::int32_t timing);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A program file dragged from a file manager onto the window is chosen as if picked.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseFile();
  void OnPathChanged();
  void OpenWriteDialog();
  void OpenBlankCheckDialog();
  void OpenPortDialog();
  // The save dialog for the file, then the read dialog.
  void OpenReadDialog();
  // The file dialog (at the path box's file), then the verify dialog.
  void OpenVerifyDialog();
  void OnOscillatorClicked();
  void OnOptionClicked();
  void ReadBackConfig();
  void SetDefaultConfig();
  void ShowConfigWord();
  void ShowControls();
  // Takes the configuration word of the file at `path` into the editor when it holds one the
  // editor can show; `again` takes it even if this file's word was taken before.
  void TakeFileConfig(const std::string& path, bool again);
  // The editor says where its word came from (beside the configuration button).
  void ShowConfigSource();
  // A file whose word protects the code is written only when the user says so.
  bool ConfirmCodeProtect(std::int32_t word);
  // Beside the configuration button: whether the part read back protects its program (`read`
  // as ConfigRead gave it); nothing once the word is edited or no part answered.
  void ShowCodeProtection(std::optional<std::int32_t> read);
  void TakeTimingCount();
  // Beside the file's name: the checksum of the file as the write would program it, and the
  // parts written and failed since the start; the memory view follows the file.
  void ShowFileChecksum();
  // After a run dialog closed: its lines to the log and the journal.
  void RecordRun(RunDialog& dialog, DesktopRun& run);
  // main_dialog_habits.cpp: the last file back in the path box, drops, the recent files.
  void SetUpFileHabits();
  // Why the path box's file does not load, as its tool tip; `at_once` also says it in a message.
  void ShowFileError(bool at_once);
  // The file changed on disk since it was chosen: said before the write dialog opens.
  void NoticeFileChanged(const FileLook& before, const FileLook& now);
  // The editor's word is not the file's: programmed only when the user says so (default No).
  bool ConfirmOtherWord(std::int32_t editor_word, std::int32_t file_word);
  // A read-back that a part gave (`taken` as the editor would hold it, `read` as ConfigRead gave
  // it): an erased part's word is never taken, one other than the file's only when the user says.
  void TakeReadBack(const ConfigWord& taken, std::int32_t read);

  std::unique_ptr<Ui::MainDialog> ui_;
  Device& device_;
  WriterContext context_;
  ConfigWord config_;
  // The oscillator's radio buttons, each with its Oscillator as its id.
  QButtonGroup* oscillators_;
  ConfigSource config_source_ = ConfigSource::kDefault;
  // The file whose word the editor took, and the protecting word of the path box's file (which
  // the editor cannot hold), if any.
  std::string config_file_;
  std::optional<std::int32_t> protecting_file_word_;
  bool source_shown_ = false;  // the label beside the button shows where the word came from
  FileDialogRunner run_file_dialog_;
  bool timing_taken_ = false;
  // The last look at the path box's file, and the path it was of.
  FileLook path_look_;
  std::string path_look_path_;
  std::optional<std::int32_t> last_written_word_;
  std::unique_ptr<BackgroundCalibration> calibration_;
  BenchRecord* bench_ = nullptr;
  MemoryWindow* memory_ = nullptr;
  QLabel* checksum_label_ = nullptr;
  QLabel* count_label_ = nullptr;
};

}  // namespace corvane
