#include "verify_dialog.h"

#include <optional>

#include "bench_record.h"
#include "hex_loader.h"
#include "part_description.h"
#include "report_line_text.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_verify_dialog.h"

namespace corvane {
namespace {

// The file's configuration word when it loads and holds a 14-bit one. A file that does not load
// is told by the run at its start, without a device call.
std::optional<std::int32_t> FileConfigWord(const std::string& path) {
  auto loader = std::make_unique<HexLoader>();
  ReportText unused;
  loader->LoadHexFile(path.c_str(), unused);
  if (loader->errorFlag() != 0) return std::nullopt;
  const std::optional<std::int32_t>& word = loader->image().configWord;
  if (!word || !corvlink::kPart.fits_word(*word)) return std::nullopt;
  return *word;
}

}  // namespace

VerifyDialog::VerifyDialog(int port, std::int32_t timing, std::int32_t editor_word,
                           std::string image_path, Device& device, QWidget* parent)
    : RunDialog(parent), ui_(new Ui::VerifyDialog) {
  ui_->setupUi(this);
  const QString from_file = tr("(ファイルの設定)");
  const QString from_editor = tr("(メイン画面の設定)");
  SetShownTexts(ui_->headingLine, texts::kVerifyHeadings);
  SetShownTexts(ui_->reportLine, texts::VerifyReportTexts());
  SetShownTexts(ui_->configDisplay, texts::kWriteConfigDisplays);
  // Sized for the longer of its two texts before the dialog is fitted.
  ui_->configSourceLabel->setText(from_file.size() >= from_editor.size() ? from_file : from_editor);
  FinishTemplateDialog(this);
  ui_->progressBar->setRange(0, corvlink::kPart.last_program_address());

  connect(ui_->startButton, &QPushButton::clicked, this, &VerifyDialog::StartVerify);
  connect(ui_->finishButton, &QPushButton::clicked, this, &VerifyDialog::reject);

  const std::optional<std::int32_t> in_file = FileConfigWord(image_path);
  config_from_file_ = in_file.has_value();
  config_word_ = in_file.value_or(editor_word);
  ui_->configSourceLabel->setText(config_from_file_ ? from_file : from_editor);

  WriteSetup setup;
  setup.port = port;
  setup.timing = timing;
  setup.config_word = config_word_;
  setup.image_path = std::move(image_path);
  setup.sleep = [this](int ms) { pump().Sleep(ms); };
  run_ = std::make_unique<WriteRun>(*this, std::move(setup), device);
}

VerifyDialog::~VerifyDialog() = default;

void VerifyDialog::StartVerify() {
  // One verify per opening, whatever its outcome: the start button stays disabled.
  Run({ui_->startButton, ui_->finishButton}, ui_->finishButton,
      [this] { return run_->StartVerify(); });
}

void VerifyDialog::ShowHeading(std::string_view text) { ui_->headingLine->setText(FromUtf8(text)); }

void VerifyDialog::ShowReport(std::string_view text) {
  ui_->reportLine->setText(FromUtf8(text));
  ui_->reportLine->setCursorPosition(0);
}

void VerifyDialog::ShowDetail(std::string_view text) {
  ui_->reportLine->setToolTip(FromUtf8(text));
}

void VerifyDialog::ShowConfigDisplay(std::string_view text) {
  ui_->configDisplay->setText(FromUtf8(text));
}

void VerifyDialog::ShowProgress(int position) {
  ui_->progressBar->setValue(position);
  if (running()) pump().Pump(ui_->progressBar);
}

void VerifyDialog::ShowChecksum(const DeviceChecksum& checksum) {
  ShowChecksumLine(this, ui_->progressBar, ChecksumText(checksum));
}

void VerifyDialog::EnableControl(RunControl control, bool enabled) {
  if (control == RunControl::kStart) ui_->startButton->setEnabled(enabled);
}

}  // namespace corvane
