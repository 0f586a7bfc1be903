// The part and the file in view: the program words in rows of eight with their addresses, the ID
// words and the configuration word, as gpasm's listing gives them, blank words dimmed and words
// that differ between the file and the part marked; beside them the instructions of the row
// chosen. One window of its own (not modal), shown from the main window's menu.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "memory_rows.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace corvane {

class MemoryWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MemoryWindow(QWidget* parent = nullptr);

  // The chosen program file (none: no file, or one that does not load, `why`).
  void SetFile(const QString& path, std::optional<MemoryContents> contents,
               const QString& why = QString());
  // The part as last read back (the file it was saved to names it).
  void SetPart(const QString& path, const MemoryContents& contents);

  enum class Side { kFile, kPart };
  void Show(Side side);
  Side side() const { return side_; }

  // For the tests: the table of rows and the instructions beside it.
  QTableWidget* rows() const { return rows_; }
  QTableWidget* instructions() const { return instructions_; }
  QString summary() const;

 private:
  void Fill();
  void ShowInstructions(int row);

  QComboBox* choice_;
  QLabel* summary_;
  QTableWidget* rows_;
  QTableWidget* instructions_;
  QString file_path_, part_path_, file_why_;
  std::optional<MemoryContents> file_, part_;
  Side side_ = Side::kFile;
};

}  // namespace corvane
