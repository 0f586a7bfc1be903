#include "run_dialog.h"

#include <QCloseEvent>
#include <QPushButton>

namespace corvane {

RunDialog::RunDialog(QWidget* parent) : QDialog(parent) {}

RunDialog::~RunDialog() = default;

void RunDialog::Run(std::initializer_list<QWidget*> controls, QPushButton* finish,
                    const std::function<RunOutcome()>& run) {
  setFocus();
  for (QWidget* control : controls) control->setEnabled(false);
  {
    RunInput input(this);
    running_ = true;
    outcome_ = run();
    running_ = false;
  }
  if (stop_requested_) {
    QDialog::reject();
    return;
  }
  finish->setEnabled(true);
  finish->setFocus();
}

void RunDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    stop_requested_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void RunDialog::reject() {
  if (running_) {
    stop_requested_ = true;
    return;
  }
  QDialog::reject();
}

}  // namespace corvane
