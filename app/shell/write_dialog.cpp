#include "write_dialog.h"

#include <QLabel>
#include <QString>

#include "bench_record.h"
#include "config_choice.h"
#include "part_choice.h"
#include "part_description.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_write_dialog.h"

namespace corvane {

// Which word the run programs and where it came from, before Start: the 14 bits as __CONFIG
// gives them beside the encoded word of the configuration display.
QString WriteDialog::ConfigSourceText(std::int32_t config_word, const WriteChoices& choices) {
  const QString word = Listed(config_word);
  switch (choices.config_source) {
    case ConfigSource::kFile:
      return tr("__CONFIG %1 (ファイル)").arg(word);
    case ConfigSource::kDefault:
      if (!choices.file_config_word) return tr("__CONFIG %1 (既定値)").arg(word);
      break;
    case ConfigSource::kEditor:
      if (!choices.file_config_word) return tr("__CONFIG %1 (エディタ)").arg(word);
      break;
  }
  // The file holds a word of its own, and another one is programmed: said, never silent.
  return tr("__CONFIG %1 (エディタ, ファイルは %2)").arg(word, Listed(*choices.file_config_word));
}

WriteDialog::WriteDialog(int port, std::int32_t timing, std::int32_t config_word,
                         std::string image_path, Device& device, QWidget* parent,
                         const WriteChoices& choices)
    : RunDialog(parent),
      ui_(new Ui::WriteDialog),
      device_(device),
      pulses_timed_(choices.pulses_timed),
      pulse_warn_us_(choices.pulse_warn_us) {
  ui_->setupUi(this);
  SetShownTexts(ui_->headingLine, texts::kWriteHeadings);
  SetShownTexts(ui_->reportLine, texts::WriteReportTexts());
  SetShownTexts(ui_->configDisplay, texts::kWriteConfigDisplays);
  config_source_text_ = ConfigSourceText(config_word, choices);
  ui_->configSourceLabel->setText(config_source_text_);
  ui_->idWordsBox->setEnabled(choices.file_has_ids);
  ui_->idWordsBox->setChecked(choices.file_has_ids);
  SetProgressBar(ui_->progressBar);
  FinishTemplateDialog(this);
  KeepTemplateHeight();
  ui_->progressBar->setRange(0, corvane::Part().last_program_address());
  ui_->progressBar->setValue(0);

  connect(ui_->startButton, &QPushButton::clicked, this, &WriteDialog::StartRun);
  connect(ui_->finishButton, &QPushButton::clicked, this, &WriteDialog::reject);
  connect(ui_->rsModeBox, &QCheckBox::clicked, this, &WriteDialog::OnModeBoxClicked);
  connect(ui_->configBox, &QCheckBox::clicked, this, &WriteDialog::OnModeBoxClicked);

  WriteSetup setup;
  setup.port = port;
  setup.timing = timing;
  setup.config_word = config_word;
  setup.image_path = std::move(image_path);
  setup.sleep = [this](int ms) { pump().Sleep(ms); };
  setup.precheck = choices.precheck;
  if (choices.word_from_load) {
    setup.config_from_load = [this, config_word, choices](const HexLoader& loaded) {
      return ConfigFromLoad(loaded, config_word, choices);
    };
  }
  run_ = std::make_unique<WriteRun>(*this, std::move(setup), device);
  if (!run_->can_start()) ui_->idWordsBox->setEnabled(false);
}

WriteDialog::~WriteDialog() = default;

LoadedConfig WriteDialog::ConfigFromLoad(const HexLoader& loaded, std::int32_t shown_word,
                                         const WriteChoices& choices) {
  std::optional<std::int32_t> now = loaded.image().configWord;
  if (now && !corvane::Part().fits_word(*now)) now.reset();
  const StartWord decided = DecideStartWord(choices.config_source == ConfigSource::kFile,
                                            choices.file_config_word, now, shown_word);
  const QString before = choices.file_config_word ? Listed(*choices.file_config_word) : tr("なし");
  const QString after = now ? Listed(*now) : tr("なし");
  LoadedConfig taken;
  taken.word = decided.word;
  switch (decided.verdict) {
    case StartWordVerdict::kAsShown:
      return taken;
    case StartWordVerdict::kFileWordChanged:
      taken.detail = tr("ファイルはこの画面を開いた後に変わりました: __CONFIG %1 (開いた時は "
                        "%2) を書き込みます")
                         .arg(after, before)
                         .toStdString();
      return taken;
    case StartWordVerdict::kFileWordGone:
    case StartWordVerdict::kNowProtects:
    case StartWordVerdict::kOtherThanFile:
      break;
  }
  taken.report = tr("[ファイルが変わりました]").toStdString();
  QString why = tr("ファイルはこの画面を開いた後に変わりました: __CONFIG %1 (開いた時は %2)。"
                   "何も書き込んでいません: 閉じてから書き込みをやり直してください")
                    .arg(after, before);
  if (decided.verdict == StartWordVerdict::kNowProtects) {
    why += '\n' + tr("新しいワードはコードプロテクトをオンにします");
  }
  taken.detail = why.toStdString();
  return taken;
}

std::optional<std::int32_t> WriteDialog::programmed_config_word() const {
  const bool config_in_run = !run_->rs_mode_flag() || run_->config_flag();
  if (outcome() != RunOutcome::kSucceeded || !config_in_run) return std::nullopt;
  return run_->config_word();
}

void WriteDialog::StartRun() {
  // Nothing but the close box acts while the run goes, and the controls say so.
  run_->SetIdWords(ui_->idWordsBox->isChecked());
  Run({ui_->startButton, ui_->finishButton, ui_->rsModeBox, ui_->configBox, ui_->idWordsBox},
      ui_->finishButton, [this] { return run_->StartRun(); });
  if (outcome()) WatchPulses();
}

void WriteDialog::WatchPulses() {
  const std::optional<double> longest =
      StretchedLongestUs(MeasuredPulses(device_, pulses_timed_), pulse_warn_us_);
  if (!longest) return;
  const QString said = detail();
  const QString text = FromUtf8(PulseStretchedDetail(*longest, pulse_warn_us_));
  const bool checksum_shown = checksum_shown_;
  ShowDetail((said.isEmpty() ? text : said + QLatin1Char('\n') + text).toStdString());
  checksum_shown_ = checksum_shown;
}

void WriteDialog::OnModeBoxClicked() {
  run_->OnModeBoxClicked(ui_->rsModeBox->isChecked(), ui_->configBox->isChecked());
  // Rs-Mode without Config leaves the part's configuration word alone.
  const bool config_in_run = !run_->rs_mode_flag() || run_->config_flag();
  ui_->configSourceLabel->setText(config_in_run ? config_source_text_
                                                : tr("__CONFIG (書き込まない)"));
}

QWidget* WriteDialog::Control(RunControl control) const {
  switch (control) {
    case RunControl::kStart:
      return ui_->startButton;
    case RunControl::kRsMode:
      return ui_->rsModeBox;
    case RunControl::kConfig:
      break;
  }
  return ui_->configBox;
}

void WriteDialog::ShowHeading(std::string_view text) { ui_->headingLine->setText(FromUtf8(text)); }

void WriteDialog::ShowReport(std::string_view text) {
  ui_->reportLine->setText(FromUtf8(text));
  ui_->reportLine->setCursorPosition(0);
}

void WriteDialog::ShowDetail(std::string_view text) {
  checksum_shown_ = false;
  const QString detail = FromUtf8(text);
  ui_->reportLine->setToolTip(detail);
  ShowDetailBelow(detail);
}

void WriteDialog::ShowChecksum(const DeviceChecksum& checksum) {
  // Below what the run has said already (the file changed since the dialog opened, say).
  const QString said = checksum_shown_ ? QString() : detail();
  const QString text = ChecksumText(checksum);
  ShowDetail((said.isEmpty() ? text : said + QLatin1Char('\n') + text).toStdString());
  checksum_shown_ = true;
}

QString WriteDialog::detail() const { return detail_below(); }

void WriteDialog::ShowConfigDisplay(std::string_view text) {
  ui_->configDisplay->setText(FromUtf8(text));
}

bool WriteDialog::StopRequested() {
  if (running()) pump().Pump(ui_->progressBar);
  return RunDialog::StopRequested();
}

void WriteDialog::EnableControl(RunControl control, bool enabled) {
  Control(control)->setEnabled(enabled);
}

void WriteDialog::CheckControl(RunControl control, bool checked) {
  if (auto* box = qobject_cast<QAbstractButton*>(Control(control)); box != nullptr) {
    box->setChecked(checked);
  }
}

}  // namespace corvane
