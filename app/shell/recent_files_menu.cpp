#include "recent_files_menu.h"

#include <QAction>
#include <QFileInfo>

namespace corvane {

RecentFilesMenu::RecentFilesMenu(const QStringList& files,
                                 std::function<void(const QString&)> choose, QWidget* parent)
    : QMenu(parent) {
  setObjectName(QStringLiteral("recentFilesMenu"));
  setTitle(tr("最近のファイル"));
  if (files.isEmpty()) {
    addAction(tr("(なし)"))->setEnabled(false);
    return;
  }
  int number = 0;
  for (const QString& path : files) {
    ++number;
    // A "&" in a path is no mnemonic: doubled, it shows as itself.
    QString shown = path;
    shown.replace('&', QStringLiteral("&&"));
    const QString label = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(shown) : shown;
    QAction* item = addAction(label);
    item->setData(path);
    item->setToolTip(path);
    // A file that is gone (or no regular file now) stays listed, dimmed, and cannot be chosen.
    if (!QFileInfo(path).isFile()) item->setEnabled(false);
    connect(item, &QAction::triggered, this, [choose, path] { choose(path); });
  }
}

}  // namespace corvane
