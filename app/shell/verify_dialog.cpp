#include "verify_dialog.h"

#include <optional>

#include "bench_record.h"
#include "hex_loader.h"
#include "part_choice.h"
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
  if (!word || !corvane::Part().fits_word(*word)) return std::nullopt;
  return *word;
}

}  // namespace

VerifyDialog::VerifyDialog(int port, std::int32_t timing, std::int32_t editor_word,
                           std::string image_path, Device& device, QWidget* parent,
                           std::optional<std::int32_t> last_written)
    : RunDialog(parent), ui_(new Ui::VerifyDialog) {
  ui_->setupUi(this);
  SetShownTexts(ui_->headingLine, texts::kVerifyHeadings);
  SetShownTexts(ui_->reportLine, texts::VerifyReportTexts());
  SetShownTexts(ui_->configDisplay, texts::kWriteConfigDisplays);
  // Sized for the longest of its texts before the dialog is fitted.
  QString longest;
  for (const VerifyWordSource source :
       {VerifyWordSource::kLastWritten, VerifyWordSource::kFile, VerifyWordSource::kEditor}) {
    if (SourceText(source).size() > longest.size()) longest = SourceText(source);
  }
  ui_->configSourceLabel->setText(longest);
  SetStartButton(ui_->startButton);
  SetProgressBar(ui_->progressBar);
  FinishTemplateDialog(this);
  ui_->progressBar->setRange(0, corvane::Part().last_program_address());

  connect(ui_->startButton, &QPushButton::clicked, this, &VerifyDialog::StartVerify);
  connect(ui_->finishButton, &QPushButton::clicked, this, &VerifyDialog::reject);

  // What the dialog shows from a first look; the run takes the file's word from its own load.
  const std::optional<std::int32_t> first_look = FileConfigWord(image_path);
  chosen_ = ChooseVerifyWord(last_written, first_look, editor_word);
  ui_->configSourceLabel->setText(SourceText(chosen_.source));

  WriteSetup setup;
  setup.port = port;
  setup.timing = timing;
  setup.config_word = chosen_.word;
  setup.image_path = std::move(image_path);
  setup.sleep = [this](int ms) { pump().Sleep(ms); };
  setup.config_from_load = [this, last_written, editor_word](const HexLoader& loaded) {
    std::optional<std::int32_t> now = loaded.image().configWord;
    if (now && !corvane::Part().fits_word(*now)) now.reset();
    const VerifyWord before = chosen_;
    chosen_ = ChooseVerifyWord(last_written, now, editor_word);
    LoadedConfig taken;
    taken.word = chosen_.word;
    if (chosen_.word != before.word || chosen_.source != before.source) {
      ui_->configSourceLabel->setText(SourceText(chosen_.source));
      taken.detail =
          tr("ファイルはこの画面を開いた後に変わりました: コンフィグワード %1 と照合します "
             "(開いた時は %2)")
              .arg(Listed(chosen_.word), Listed(before.word))
              .toStdString();
    }
    return taken;
  };
  run_ = std::make_unique<WriteRun>(*this, std::move(setup), device);
}

QString VerifyDialog::SourceText(VerifyWordSource source) const {
  switch (source) {
    case VerifyWordSource::kLastWritten:
      return tr("(最後に書き込んだ値)");
    case VerifyWordSource::kFile:
      return tr("(ファイルの設定)");
    case VerifyWordSource::kEditor:
      break;
  }
  return tr("(メイン画面の設定)");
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

void VerifyDialog::ShowChecksum(const DeviceChecksum& checksum) {
  ShowChecksumLine(this, ui_->progressBar, ChecksumText(checksum));
}

}  // namespace corvane
