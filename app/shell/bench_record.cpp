#include "bench_record.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <filesystem>
#include <span>

#include "hex_loader.h"
#include "run_dialog.h"

#include "part_choice.h"
#include "shell_setup.h"
#include "write_dialog.h"

namespace corvane {

QString ChecksumText(const DeviceChecksum& checksum) {
  const QString digits = QString::fromStdString(ChecksumDigits(checksum));
  return checksum.code_protected
             ? QCoreApplication::translate("corvane::BenchRecord", "チェックサム(CP) %1")
                   .arg(digits)
             : QCoreApplication::translate("corvane::BenchRecord", "チェックサム %1").arg(digits);
}

void ShowChecksumLine(QWidget* dialog, QWidget* above, const QString& text) {
  auto* line = dialog->findChild<QLabel*>(QStringLiteral("checksumLine"));
  if (line == nullptr) {
    line = new QLabel(dialog);
    line->setObjectName(QStringLiteral("checksumLine"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  line->setText(text);
  const QRect place = above->geometry();
  const int height = line->sizeHint().height();
  line->setGeometry(place.x(), place.bottom() + 2,
                    std::max(place.width(), line->sizeHint().width()), height);
  line->show();
  // The dialog grows downward when the line would reach past its lower edge.
  constexpr int kMargin = 4;
  const int bottom = line->geometry().bottom() + 1 + kMargin;
  if (bottom > dialog->height()) dialog->setFixedSize(dialog->width(), bottom);
}

void PlaceStripLabels(QWidget* path_box, QWidget* file_button, QLabel* checksum, QLabel* counts) {
  // Between the frame's top edge and the path box, clear of both by a pixel or two.
  constexpr int kHeight = 12;
  const int top = path_box->y() - kHeight - 1;
  const int left = path_box->x() + 2;
  const int right = file_button->geometry().right();
  const int half = (right - left) / 2;
  QFont font = checksum->font();
  font.setPixelSize(10);
  for (QLabel* label : {checksum, counts}) label->setFont(font);
  checksum->setObjectName(QStringLiteral("checksumLabel"));
  checksum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  counts->setObjectName(QStringLiteral("countLabel"));
  counts->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  counts->setGeometry(left, top, half - 2, kHeight);
  checksum->setGeometry(left + half + 1, top, right - left - half, kHeight);
}

namespace {

std::unique_ptr<HexLoader> Load(const std::string& path, QString* why) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return nullptr;
  auto loader = std::make_unique<HexLoader>();
  ReportText report;
  loader->LoadHexFile(path.c_str(), report);
  if (loader->errorFlag() != 0) {
    if (why != nullptr) *why = FromUtf8(report.view());
    return nullptr;
  }
  return loader;
}

std::array<std::int32_t, corvlink::kIdWords> IdsOf(const ProgramImage& image) {
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ids[i] = image.idWords[i].value_or(corvane::Part().word_mask);
  }
  return ids;
}

const char* SourceName(ConfigSource source) {
  switch (source) {
    case ConfigSource::kFile:
      return "file";
    case ConfigSource::kDefault:
      return "default";
    case ConfigSource::kEditor:
      break;
  }
  return "editor";
}

}  // namespace

FileChecksum CheckFile(const std::string& path, std::int32_t editor_word) {
  FileChecksum shown;
  const auto loader = Load(path, &shown.why);
  if (!loader) return shown;
  const ProgramImage& image = loader->image();
  std::int32_t word = editor_word;
  if (image.configWord && corvane::Part().fits_word(*image.configWord) &&
      corvane::Part().code_protected(*image.configWord)) {
    word = *image.configWord;
  }
  const DeviceChecksum checksum = ImageChecksum(image, word);
  shown.text = ChecksumText(checksum);
  shown.tip = BenchRecord::tr(
                  "ファイルをコンフィグワード %1 で書いた PIC のチェックサム "
                  "(ベンダーのプログラマと同じ計算)")
                  .arg(QString::asprintf("%04X", static_cast<unsigned>(word)));
  shown.contents = ContentsOfImage(image);
  return shown;
}

std::optional<MemoryContents> ContentsOfFile(const std::string& path) {
  const auto loader = Load(path, nullptr);
  if (!loader) return std::nullopt;
  return ContentsOfImage(loader->image());
}

DesktopRun WriteRecord(const std::string& path, std::int32_t word, ConfigSource source,
                       const QWidget& dialog) {
  DesktopRun run;
  run.kind = RunKind::kWrite;
  run.file = path;
  run.config = word;
  run.config_source = SourceName(source);
  const auto loader = Load(path, nullptr);
  if (!loader) return run;
  const auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("idWordsBox"));
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  ids.fill(corvane::Part().word_mask);
  if (box != nullptr && box->isChecked()) {
    ids = IdsOf(loader->image());
    run.ids = ids;
  }
  run.checksum =
      ComputeChecksum(std::span(loader->image().words)
                          .first(static_cast<std::size_t>(corvane::Part().program_words)),
                      word, ids);
  return run;
}

DesktopRun ReadRecord(const std::string& path, const RunDialog& dialog) {
  DesktopRun run;
  run.kind = RunKind::kRead;
  run.file = path;
  run.config_source = "part";
  if (dialog.outcome() != RunOutcome::kSucceeded) return run;
  const auto loader = Load(path, nullptr);
  if (!loader) return run;
  const ProgramImage& image = loader->image();
  run.config = image.configWord.value_or(corvane::Part().word_mask);
  run.ids = IdsOf(image);
  run.checksum = ImageChecksum(image, run.config);
  return run;
}

QString DesktopJournalFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("journal.jsonl"));
}

void TakeShownLines(const QWidget& dialog, DesktopRun& run) {
  for (const char* name : {"headingLine", "reportLine"}) {
    if (const auto* line = dialog.findChild<QLineEdit*>(QString::fromLatin1(name))) {
      if (!line->text().isEmpty()) run.report.push_back(line->text().toStdString());
    }
  }
  if (const auto* write = qobject_cast<const WriteDialog*>(&dialog)) {
    // The checksum under a write that ended Ok is the run's own key, no detail.
    if (!write->checksum_shown()) run.detail = write->detail().toStdString();
  } else if (const auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("reportLine"))) {
    // The other dialogs tell their detail as the report line's tool tip, or the file's path.
    const QString tip = line->toolTip();
    if (tip != QString::fromStdString(run.file)) run.detail = tip.toStdString();
  }
}

BenchRecord::BenchRecord(const QString& journal_path, QWidget* window)
    : QObject(window), window_(window) {
  std::string error;
  if (!journal_.Open(journal_path.toStdString(), error)) {
    journal_error_ = QString::fromStdString(error);
  }
}

BenchRecord::~BenchRecord() = default;

QString BenchRecord::journal_path() const { return QString::fromStdString(journal_.path()); }

QString BenchRecord::CountText() const {
  return tr("書込 %1 / 失敗 %2").arg(counts_.written).arg(counts_.failed);
}

void BenchRecord::Record(const DesktopRun& run) {
  if (run.outcome == RunOutcome::kNotRun) return;
  const QString kind = run.kind == RunKind::kWrite    ? tr("書き込み")
                       : run.kind == RunKind::kVerify ? tr("照合")
                                                      : tr("読み出し");
  QStringList lines;
  lines << QStringLiteral("%1  %2  %3")
               .arg(QString::fromStdString(run.time), kind,
                    QFileInfo(QString::fromStdString(run.file)).fileName());
  for (const std::string& line : run.report) lines << QStringLiteral("    ") + FromUtf8(line);
  if (!run.detail.empty()) lines << QStringLiteral("    ") + FromUtf8(run.detail);
  if (run.checksum && run.outcome == RunOutcome::kSucceeded) {
    lines << QStringLiteral("    ") + ChecksumText(*run.checksum);
  }
  std::string error;
  if (!journal_.is_open()) {
    lines << QStringLiteral("    ") + tr("記録ファイルに書けません: %1").arg(journal_error_);
  } else if (!journal_.Record(run, error)) {
    lines << QStringLiteral("    ") + tr("記録ファイルに書けません: %1").arg(FromUtf8(error));
  }
  counts_.Count(run);
  AddLog(lines);
  emit CountsChanged();
}

void BenchRecord::Log(const QString& title, const QStringList& lines) {
  QStringList all{title};
  for (const QString& line : lines) all << QStringLiteral("    ") + line;
  AddLog(all);
}

void BenchRecord::AddLog(const QStringList& lines) {
  log_ << lines;
  if (log_text_ != nullptr) {
    for (const QString& line : lines) log_text_->appendPlainText(line);
  }
  if (log_counts_ != nullptr) log_counts_->setText(CountText());
}

QWidget* BenchRecord::LogWindow() {
  if (log_window_ != nullptr) return log_window_;
  log_window_ = new QWidget(window_, Qt::Window);
  log_window_->setObjectName(QStringLiteral("logWindow"));
  log_window_->setWindowTitle(tr("PIC16C715 作業の記録"));
  auto* layout = new QVBoxLayout(log_window_);
  log_counts_ = new QLabel(CountText(), log_window_);
  log_counts_->setObjectName(QStringLiteral("logCounts"));
  auto* where =
      new QLabel(journal_error_.isEmpty() ? tr("記録ファイル: %1").arg(journal_path())
                                          : tr("記録ファイルに書けません: %1").arg(journal_error_),
                 log_window_);
  where->setObjectName(QStringLiteral("logJournal"));
  where->setWordWrap(true);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  log_text_ = new QPlainTextEdit(log_window_);
  log_text_->setObjectName(QStringLiteral("logText"));
  log_text_->setReadOnly(true);
  log_text_->setPlainText(log_.join('\n'));
  layout->addWidget(log_counts_);
  layout->addWidget(where);
  layout->addWidget(log_text_, 1);
  log_window_->resize(560, 360);
  return log_window_;
}

}  // namespace corvane
