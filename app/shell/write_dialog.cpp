#include "write_dialog.h"

#include <QString>

#include "report_lines.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_write_dialog.h"

namespace corvane {
WriteDialog::WriteDialog(int port, std::int32_t timing, std::int32_t config_word,
                         std::string image_path, Device& device, QWidget* parent)
    : RunDialog(parent), ui_(new Ui::WriteDialog) {
  ui_->setupUi(this);
  SetShownTexts(ui_->headingLine, texts::kWriteHeadings);
  SetShownTexts(ui_->reportLine, texts::WriteReportTexts());
  SetShownTexts(ui_->configDisplay, texts::kWriteConfigDisplays);
  FinishTemplateDialog(this);
  ui_->progressBar->setRange(0, WriteRun::kLastAddress);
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
  run_ = std::make_unique<WriteRun>(*this, std::move(setup), device);
}

WriteDialog::~WriteDialog() = default;

void WriteDialog::StartRun() {
  // Nothing but the close box acts while the run goes, and the controls say so.
  Run({ui_->startButton, ui_->finishButton, ui_->rsModeBox, ui_->configBox}, ui_->finishButton,
      [this] { return run_->StartRun(); });
}

void WriteDialog::OnModeBoxClicked() {
  run_->OnModeBoxClicked(ui_->rsModeBox->isChecked(), ui_->configBox->isChecked());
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

void WriteDialog::ShowDetail(std::string_view text) { ui_->reportLine->setToolTip(FromUtf8(text)); }

void WriteDialog::ShowConfigDisplay(std::string_view text) {
  ui_->configDisplay->setText(FromUtf8(text));
}

void WriteDialog::ShowProgress(int position) {
  ui_->progressBar->setValue(position);
  if (running()) pump().Pump(ui_->progressBar);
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
