// What the desktop program keeps of every run at the bench: the journal in the user's data folder
// (desktop_journal.h), the count of parts written and failed since the program started, and the
// log window with every run's heading and report lines, kept until the program ends.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "checksum.h"
#include "config_word.h"
#include "desktop_journal.h"
#include "memory_rows.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvane {

class RunDialog;

// "チェックサム 1A2B", or with code protection "チェックサム(CP) 1A2B".
QString ChecksumText(const DeviceChecksum& checksum);

// A line of its own in `dialog` under `above` (the template's controls keep their places), as wide
// as `above`, showing `text`: made on the first call; the dialog grows downward when it must.
void ShowChecksumLine(QWidget* dialog, QWidget* above, const QString& text);

// The two labels of the main window's strip above the path box, in the path's frame: the parts
// written and failed at its left, the file's checksum at its right (no control moves).
void PlaceStripLabels(QWidget* path_box, QWidget* file_button, QLabel* checksum, QLabel* counts);

// The chosen file's checksum as a write with `editor_word` would leave the part (a file whose own
// word protects is written with that word), and what the memory view shows of it.
struct FileChecksum {
  QString text, tip;
  std::optional<MemoryContents> contents;
  QString why;  // the file does not load: the loader's report
};
FileChecksum CheckFile(const std::string& path, std::int32_t editor_word);

// The words a program file (or a read's saved file) puts in a part, when it loads.
std::optional<MemoryContents> ContentsOfFile(const std::string& path);

// A write or verify of `path` with `word` from `source`, as its dialog leaves it: the ID words
// when the dialog programmed them, the checksum of the part so written.
DesktopRun WriteRecord(const std::string& path, std::int32_t word, ConfigSource source,
                       const QWidget& dialog);
// A read saved to `path`: the part's configuration and ID words and its checksum, from the file.
DesktopRun ReadRecord(const std::string& path, const RunDialog& dialog);

// The journal's place: journal.jsonl in QStandardPaths::AppDataLocation
// (~/.local/share/Quendrel/Corvane on Linux).
QString DesktopJournalFile();

// The heading and report lines a run dialog shows when its run ended, and the detail behind them.
void TakeShownLines(const QWidget& dialog, DesktopRun& run);

class BenchRecord : public QObject {
  Q_OBJECT

 public:
  // Opens the journal at `journal_path` (the program's: DesktopJournalFile()).
  explicit BenchRecord(const QString& journal_path, QWidget* window);
  ~BenchRecord() override;

  // A run that ended: its lines go to the log, a write, verify or read to the journal, and the
  // counts follow. A run whose start was never pressed leaves nothing.
  void Record(const DesktopRun& run);
  // A blank check's lines, for the log alone.
  void Log(const QString& title, const QStringList& lines);

  const PartCounts& counts() const { return counts_; }
  QString CountText() const;
  const QStringList& log() const { return log_; }
  const QString& journal_error() const { return journal_error_; }
  QString journal_path() const;

  // The log window, made on the first call.
  QWidget* LogWindow();

 signals:
  void CountsChanged();

 private:
  void AddLog(const QStringList& lines);

  QWidget* window_;
  DesktopJournal journal_;
  QString journal_error_;
  PartCounts counts_;
  QStringList log_;
  QWidget* log_window_ = nullptr;
  QLabel* log_counts_ = nullptr;
  QPlainTextEdit* log_text_ = nullptr;
};

}  // namespace corvane
