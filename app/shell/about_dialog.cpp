#include "about_dialog.h"

#include "shell_setup.h"
#include "ui_about_dialog.h"

namespace corvane {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::AboutDialog) {
  ui_->setupUi(this);
  FinishTemplateDialog(this);
  connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() = default;

}  // namespace corvane
