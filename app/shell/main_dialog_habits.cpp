// The main window's habits around the chosen file and the configuration word that a bench
// expects: the last file back at start, the recent files, a dropped file, a file that changed on
// disk or does not load said at once, and the questions before a word other than the file's is
// programmed or taken from a part.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolTip>
#include <QUrl>

#include "config_choice.h"
#include "face.h"
#include "main_dialog.h"
#include "recent_files_menu.h"
#include "settings.h"
#include "shell_setup.h"
#include "text_catalogue.h"
#include "ui_main_dialog.h"

namespace corvane {
namespace {

// The directory part of a path, with its trailing separator.
QString FolderOf(const QString& path) {
  qsizetype cut = path.lastIndexOf('/');
#ifdef _WIN32
  cut = std::max(cut, path.lastIndexOf('\\'));
#endif
  return path.left(cut + 1);
}

// The one local file a drag carries, else empty: several files, a folder or a remote address are
// nothing to choose.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

void MainDialog::SetUpFileHabits() {
  // Drops go to the window: the path box would take a dropped file as text typed into it.
  setAcceptDrops(true);
  ui_->pathBox->setAcceptDrops(false);
  ui_->pathBox->installEventFilter(this);
  ui_->fileButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->fileButton, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowRecentFiles(ui_->fileButton->mapToGlobal(at)); });
  ui_->fileButton->setToolTip(tr("右クリック: 最近のファイル"));
  // The file chosen last, as the last start left it; a file that is gone shows in the path box
  // all the same, and the write dialog says it is missing.
  const QString last = Settings().LastFile();
  if (!last.isEmpty()) ui_->pathBox->setText(last);
}

void MainDialog::TakeChosenFile(const QString& path) {
  if (path.isEmpty()) return;
  {
    // The file is looked at once, below: chosen again after the editor changed, its word again.
    const QSignalBlocker quiet(ui_->pathBox);
    ui_->pathBox->setText(path);
  }
  context_.image_path = path.toStdString();
  ui_->writeButton->setEnabled(true);
  TakeFileConfig(context_.image_path, true);
  Settings settings;
  settings.SetOpenDirName(FolderOf(path));
  settings.AddRecentFile(path);
  ShowFileError(true);
}

void MainDialog::ShowRecentFiles(const QPoint& where) {
  RecentFilesMenu menu(
      Settings().RecentFiles(), [this](const QString& path) { TakeChosenFile(path); }, this);
  menu.exec(where);
}

void MainDialog::ShowFileError(bool at_once) {
  QLineEdit* box = ui_->pathBox;
  if (path_look_.error.empty()) {
    box->setToolTip(QString());
    return;
  }
  QString text = FromUtf8(path_look_.error);
  if (!path_look_.error_detail.empty()) text += '\n' + FromUtf8(path_look_.error_detail);
  box->setToolTip(text);
  if (!at_once) return;
  QMessageBox message(QMessageBox::Warning, tr("ファイル異常"),
                      tr("このファイルは書き込めません:\n%1\n\n%2").arg(box->text(), text),
                      QMessageBox::Ok, this);
  message.setObjectName(QStringLiteral("fileErrorMessage"));
  message.exec();
}

void MainDialog::NoticeFileChanged(const FileLook& before, const FileLook& now) {
  QString text = tr("ファイルは選んだ後に変わりました:\n%1\n\n今のファイルの内容で書き込みます。")
                     .arg(ui_->pathBox->text());
  if (before.config_word != now.config_word) {
    const QString none = tr("なし");
    text += '\n' + tr("コンフィグワード: %1 → %2")
                       .arg(before.config_word ? Listed(*before.config_word) : none,
                            now.config_word ? Listed(*now.config_word) : none);
  }
  QMessageBox message(QMessageBox::Information, tr("ファイルの変更"), text, QMessageBox::Ok, this);
  message.setObjectName(QStringLiteral("fileChangedNotice"));
  message.exec();
}

bool MainDialog::ConfirmOtherWord(std::int32_t editor_word, std::int32_t file_word) {
  const QString differing = FromUtf8(DifferingOptions(file_word, editor_word));
  QMessageBox box(
      QMessageBox::Warning, tr("コンフィグワード"),
      tr("エディタのコンフィグワード %1 は\nファイルのコンフィグワード %2 と違います。\n"
         "違うオプション (ファイル/エディタ): %3\n\n"
         "エディタのワード %1 で書き込みますか?")
          .arg(Listed(editor_word), Listed(file_word),
               differing.isEmpty() ? tr("なし") : differing),
      QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("otherWordQuestion"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void MainDialog::TakeReadBack(const ConfigWord& taken, std::int32_t read) {
  const FileLook look = LookAtFile(context_.image_path);
  const std::int32_t held = DecodeWord(read);
  QPushButton* button = ui_->configButton;
  switch (JudgeReadBack(read, look.config_word)) {
    case ReadBackKind::kErased: {
      // Nothing to take: the editor keeps its word, and the label says why.
      ShowConfigWord();
      QLabel* label = ui_->codeProtectLabel;
      source_shown_ = false;
      label->setText(FromUtf8(texts::Tr(texts::kErasedPartLabel)));
      const QString detail = QString::asprintf(texts::Tr(texts::kPartConfigWordFormat).c_str(),
                                               static_cast<unsigned>(held)) +
                             '\n' + FromUtf8(texts::Tr(texts::kErasedPartDetail));
      label->setToolTip(detail);
      QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), detail, button);
      return;
    }
    case ReadBackKind::kDiffersFromFile: {
      QMessageBox box(
          QMessageBox::Question, tr("コンフィグワード"),
          tr("PIC のコンフィグワード %1 は\nファイルのコンフィグワード %2 と違います。\n"
             "違うオプション (ファイル/PIC): %3\n\nどちらをエディタに残しますか?")
              .arg(Listed(held), Listed(*look.config_word),
                   FromUtf8(DifferingOptions(*look.config_word, held))),
          QMessageBox::NoButton, this);
      box.setObjectName(QStringLiteral("readBackQuestion"));
      QPushButton* keep_file = box.addButton(tr("ファイルの値 %1").arg(Listed(*look.config_word)),
                                             QMessageBox::RejectRole);
      box.addButton(tr("PIC の値 %1").arg(Listed(held)), QMessageBox::AcceptRole);
      box.setDefaultButton(keep_file);
      box.setEscapeButton(keep_file);
      box.exec();
      if (box.clickedButton() == keep_file) {
        TakeFileConfig(context_.image_path, true);
        ShowCodeProtection(read);
        return;
      }
      break;
    }
    case ReadBackKind::kSameAsFile:
    case ReadBackKind::kNoFileWord:
      break;
  }
  // The part's word is the user's doing, not the file's (unless it is the file's).
  if (!(taken == config_)) config_source_ = ConfigSource::kEditor;
  config_ = taken;
  ShowConfigWord();
  ShowControls();
  ShowConfigSource();
  ShowCodeProtection(read);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // The drag's source waits for the drop to end: the file is taken once it has.
  QMetaObject::invokeMethod(
      this, [this, path] { TakeChosenFile(path); }, Qt::QueuedConnection);
}

// Alt+Down in the path box opens the recent files under it, as a drop-down list would.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->pathBox && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
      ShowRecentFiles(ui_->pathBox->mapToGlobal(QPoint(0, ui_->pathBox->height())));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace corvane
