// The main window's file-open dialog: the platform's file dialog, starting in the directory of
// the file chosen last ("Open Dir Name").
#pragma once

#include <QFileDialog>

namespace corvane {

class MyFile : public QFileDialog {
  Q_OBJECT

 public:
  // Open mode, existing files only, "Intel Hex Files (*.hex)" in force, then "All Files (*.*)".
  explicit MyFile(QWidget* parent = nullptr);

  static const QStringList& Filters();
};

}  // namespace corvane
