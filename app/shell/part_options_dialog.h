// The configuration word of a part other than the PIC16C715 (whose editor is the main window's
// template), in the same style: one list for each option of the part's table that protects no
// code, each showing its values by name. As in the PIC16C715's editor, no control turns code
// protection on: a protecting word comes only from a program file's __CONFIG, and the write asks
// before it programs one.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;

namespace corvane {

class PartOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens on `word` (a word of Part() that protects no code).
  explicit PartOptionsDialog(std::int32_t word, QWidget* parent = nullptr);

  // The word as the lists set it: `word` with each option's field replaced by the value chosen.
  std::int32_t word() const;

 private:
  std::int32_t word_;
  // One list per option shown, and the option's index in the part's table.
  std::vector<std::pair<QComboBox*, int>> lists_;
};

}  // namespace corvane
