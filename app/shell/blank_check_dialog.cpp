#include "blank_check_dialog.h"

#include "part_choice.h"
#include "part_description.h"
#include "report_lines.h"
#include "shell_setup.h"
#include "text_fit.h"
#include "ui_blank_check_dialog.h"

namespace corvane {
BlankCheckDialog::BlankCheckDialog(int port, std::int32_t timing, Device& device, QWidget* parent)
    : RunDialog(parent), ui_(new Ui::BlankCheckDialog) {
  ui_->setupUi(this);
  SetShownTexts(ui_->reportLine, texts::BlankCheckReportTexts());
  SetStartButton(ui_->startButton);
  SetProgressBar(ui_->progressBar);
  FinishTemplateDialog(this);
  KeepTemplateHeight();
  ui_->progressBar->setRange(0, corvane::Part().last_program_address());
  ui_->progressBar->setValue(0);

  connect(ui_->startButton, &QPushButton::clicked, this, &BlankCheckDialog::StartCheck);
  connect(ui_->finishButton, &QPushButton::clicked, this, &BlankCheckDialog::reject);

  check_ = std::make_unique<BlankCheck>(*this, port, timing, device);
}

BlankCheckDialog::~BlankCheckDialog() = default;

void BlankCheckDialog::StartCheck() {
  // Nothing but the close box acts while the check goes, and the buttons say so. Whatever the
  // outcome, one check per opening: the start button stays disabled.
  Run({ui_->startButton, ui_->finishButton}, ui_->finishButton,
      [this] { return check_->StartCheck(); });
}

void BlankCheckDialog::ShowHeading(std::string_view text) { heading_ = FromUtf8(text); }

void BlankCheckDialog::ShowReport(std::string_view text) {
  ui_->reportLine->setText(FromUtf8(text));
  ui_->reportLine->setCursorPosition(0);
}

// The detail (why the part is not blank, its word as the listing shows it) also stands under the
// controls, the dialog grown downward for it.
void BlankCheckDialog::ShowDetail(std::string_view text) {
  ui_->reportLine->setToolTip(heading_.isEmpty() ? FromUtf8(text)
                                                 : heading_ + '\n' + FromUtf8(text));
  ShowDetailBelow(FromUtf8(text));
}

}  // namespace corvane
