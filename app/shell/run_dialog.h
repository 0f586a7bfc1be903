// The view of a run on the part in a dialog (the write, the blank check): the run goes on the
// user-interface thread with the window kept painted (RunPump) and nothing but the dialog's close
// acting; a close during the run stops it and then closes the dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "run_pump.h"
#include "run_view.h"

class QCloseEvent;
class QPushButton;

namespace corvane {

class RunDialog : public QDialog, public RunView {
  Q_OBJECT

 public:
  explicit RunDialog(QWidget* parent = nullptr);
  ~RunDialog() override;

  // How the last run ended; empty before the start button was pressed.
  std::optional<RunOutcome> outcome() const { return outcome_; }
  bool running() const { return running_; }
  // When the last run began (UTC, as the journal gives it) and how long it took.
  const std::string& run_began() const { return run_began_; }
  double run_seconds() const { return run_seconds_; }

  bool StopRequested() override { return stop_requested_; }

 protected:
  // A close from the window manager during a run stops the run (the part is switched off) and
  // then closes the dialog.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

  // Runs `run` with `controls` disabled and the focus kept by the dialog, rather than passed on to
  // a line whose text it would light up. A stop requested during the run closes the dialog at its
  // end; else `finish` is enabled and takes the focus, and the result stays until the user closes
  // the dialog.
  void Run(std::initializer_list<QWidget*> controls, QPushButton* finish,
           const std::function<RunOutcome()>& run);

  RunPump& pump() { return pump_; }

 private:
  RunPump pump_;
  std::optional<RunOutcome> outcome_;
  bool running_ = false;
  bool stop_requested_ = false;
  std::string run_began_;
  double run_seconds_ = 0;
};

}  // namespace corvane
