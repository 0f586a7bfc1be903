#include "my_file.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include "settings.h"

namespace corvane {

const QStringList& MyFile::Filters() {
  static const QStringList filters = {QStringLiteral("Intel Hex Files (*.hex)"),
                                      QStringLiteral("All Files (*.*)")};
  return filters;
}

MyFile::MyFile(const QString& current, QWidget* parent) : QFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters(Filters());
  const QFileInfo file(current);
  if (!current.isEmpty() && file.isFile()) {
    // A file that the hex filter would hide is shown with every file listed.
    if (file.suffix().compare(QStringLiteral("hex"), Qt::CaseInsensitive) != 0) {
      selectNameFilter(Filters().back());
    } else {
      selectNameFilter(Filters().front());
    }
    setDirectory(file.absolutePath());
    selectFile(file.absoluteFilePath());
    return;
  }
  selectNameFilter(Filters().front());
  // Kept whole: a cut directory names another one. Empty leaves the start to the file dialog.
  const QString dir = Settings().OpenDirName();
  if (!dir.isEmpty()) setDirectory(dir);
}

void MyFile::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // Qt's own dialog (no native one on X11 without a desktop) lists the files in columns of fixed
  // widths, which cut a long date: size, type and date as wide as their texts, the name takes the
  // rest.
  for (QTreeView* view : findChildren<QTreeView*>()) {
    QHeaderView* header = view->header();
    if (header->count() < 2) continue;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
}

}  // namespace corvane
