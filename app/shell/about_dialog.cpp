#include "about_dialog.h"

#include "corvane_version.h"
#include "shell_setup.h"
#include "ui_about_dialog.h"

namespace corvane {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::AboutDialog) {
  ui_->setupUi(this);
  // The template says "Corvane Version %1" (in either face); the release comes from the build.
  ui_->versionLabel->setText(ui_->versionLabel->text().arg(QStringLiteral(CORVANE_VERSION)));
  FinishTemplateDialog(this);
  connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() = default;

}  // namespace corvane
