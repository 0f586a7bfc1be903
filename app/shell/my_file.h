// The main window's file-open dialog: the platform's file dialog, starting at the file the path
// box names, or else in the directory of the file chosen last ("Open Dir Name").
#pragma once

#include <QFileDialog>

namespace corvane {

class MyFile : public QFileDialog {
  Q_OBJECT

 public:
  // Open mode, existing files only, "Intel Hex Files (*.hex)" in force, then "All Files (*.*)".
  // `current` is the path box's text: when it names an existing file, the dialog opens in its
  // folder with that file selected.
  explicit MyFile(const QString& current = QString(), QWidget* parent = nullptr);

  static const QStringList& Filters();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace corvane
