#include "my_file.h"

#include "profile.h"

namespace corvane {

const QStringList& MyFile::Filters() {
  static const QStringList filters = {QStringLiteral("Intel Hex Files (*.hex)"),
                                      QStringLiteral("All Files (*.*)")};
  return filters;
}

MyFile::MyFile(QWidget* parent) : QFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters(Filters());
  selectNameFilter(Filters().front());
  // Kept whole: a cut directory names another one. Empty leaves the start to the file dialog.
  const QString dir = GetProfileString(kProfileSection, kOpenDirNameValue, QString());
  if (!dir.isEmpty()) setDirectory(dir);
}

}  // namespace corvane
