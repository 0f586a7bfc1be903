// The files chosen last, as a menu of their own: the File button's right-click menu and the path
// box's drop-down (Alt+Down). Each item chooses its file as the file dialog would.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane {

class RecentFilesMenu : public QMenu {
  Q_OBJECT

 public:
  // One item per file, the latest first, numbered for the keyboard ("&1 /w/blink.hex"); a
  // disabled "(なし)" item when there is none. `choose` gets the file's path.
  RecentFilesMenu(const QStringList& files, std::function<void(const QString&)> choose,
                  QWidget* parent = nullptr);
};

}  // namespace corvane
