#include "run_dialog.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPushButton>

#include "journal.h"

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
    run_began_ = UtcTimeNow();
    QElapsedTimer took;
    took.start();
    outcome_ = run();
    run_seconds_ = static_cast<double>(took.nsecsElapsed()) / 1e9;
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
