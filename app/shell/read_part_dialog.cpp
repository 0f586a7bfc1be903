#include "read_part_dialog.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>

#include "bench_record.h"
#include "checksum.h"
#include "part_choice.h"
#include "part_description.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "short_name.h"
#include "sim_part_files.h"
#include "text_catalogue.h"
#include "text_fit.h"
#include "ui_read_part_dialog.h"

namespace corvane {

QString SaveWholeFile(const QString& path, const QByteArray& text) {
  const QFileInfo target(path);
  // A symbolic link counts as what it names; one that names nothing is a new file.
  if (target.exists() && !target.isFile()) return QStringLiteral("not a regular file");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(text) != text.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

bool IsSimulatedPartsFile(const std::string& path) {
  const auto part = SimPartFile(std::getenv("CORVLINK_PORT"));
  if (!part) return false;
  // Nor its lock beside the file it resolves to: replaced, it would let a second program in.
  const auto lock = SimLockFile(*part);
  return SameFile(*part, path) || (lock && SameFile(*lock, path));
}

ReadPartDialog::ReadPartDialog(int port, std::int32_t timing, std::string path, Device& device,
                               QWidget* parent)
    : RunDialog(parent), ui_(new Ui::ReadPartDialog), path_(std::move(path)) {
  ui_->setupUi(this);
  SetShownTexts(ui_->headingLine, texts::kReadHeadings);
  SetShownTexts(ui_->reportLine, texts::ReadReportTexts());
  SetStartButton(ui_->startButton);
  SetProgressBar(ui_->progressBar, /*named=*/false);
  FinishTemplateDialog(this);
  ui_->progressBar->setRange(0, corvane::Part().last_program_address());

  connect(ui_->startButton, &QPushButton::clicked, this, &ReadPartDialog::StartRead);
  connect(ui_->finishButton, &QPushButton::clicked, this, &ReadPartDialog::reject);

  ShowHeading(texts::kFileNameHeading);
  ShowReport(BracketedShortName(path_));
  ui_->reportLine->setToolTip(QString::fromStdString(path_));
  // The save dialog asked before an existing file is replaced.
  read_ = std::make_unique<ReadPart>(*this, port, timing, path_, true, device);
}

ReadPartDialog::~ReadPartDialog() = default;

void ReadPartDialog::StartRead() {
  // One read per opening: the start button stays disabled.
  Run({ui_->startButton, ui_->finishButton}, ui_->finishButton, [this] { return ReadAndSave(); });
}

RunOutcome ReadPartDialog::ReadAndSave() {
  if (IsSimulatedPartsFile(path_)) {
    ShowReadUnwritable(*this, path_,
                       "it is the simulated part's own file (CORVLINK_PORT), which keeps the "
                       "part's memory; give the part a file of its own or choose another");
    return RunOutcome::kFailed;
  }
  const RunOutcome read = read_->Read();
  if (read != RunOutcome::kSucceeded) return read;
  const std::string text = FormatHex(read_->contents());
  const QString failure = SaveWholeFile(
      QString::fromStdString(path_), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  if (!failure.isEmpty()) {
    ShowReadUnwritable(*this, path_, failure.toStdString());
    return RunOutcome::kFailed;
  }
  ShowReadSaved(*this, path_);
  ShowChecksumLine(this, ui_->progressBar, ChecksumText(PartChecksum(read_->contents())));
  return RunOutcome::kSucceeded;
}

void ReadPartDialog::ShowHeading(std::string_view text) {
  ui_->headingLine->setText(FromUtf8(text));
}

void ReadPartDialog::ShowReport(std::string_view text) {
  ui_->reportLine->setText(FromUtf8(text));
  ui_->reportLine->setCursorPosition(0);
}

void ReadPartDialog::ShowDetail(std::string_view text) {
  ui_->reportLine->setToolTip(FromUtf8(text));
}

}  // namespace corvane
