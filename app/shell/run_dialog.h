// The view of a run on the part in a dialog (the write, the blank check): the run goes on the
// user-interface thread with the window kept painted (RunPump) and nothing but the dialog's close
// acting; a close during the run stops it and then closes the dialog.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "run_pump.h"
#include "run_view.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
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
  // The bar at `position`, as MoveProgress moves it.
  void ShowProgress(int position) override { MoveProgress(position); }
  // The start button (SetStartButton) is the one control a run enables and disables; a dialog
  // with more of them says which is which itself.
  void EnableControl(RunControl control, bool enabled) override;

  // The bar names the phase and the time it has left: "書き込み 45% 残り 3 秒".
  void ShowPhase(ProgressPhase phase) override;
  // The pre-write check's pace names its phase and time left; the bar itself stays at the start,
  // where the programming takes it up.
  void ShowCheckProgress(int position) override;
  // The text the bar shows; empty before a run.
  QString progress_text() const;
  // The widest texts the bar shows for each phase: "書き込み 100% 残り 99 秒".
  QStringList WidestProgressTexts() const;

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

  // The button that starts a run, which EnableControl(kStart) enables and disables.
  void SetStartButton(QPushButton* start) { start_button_ = start; }

  // The dialog's progress bar, which MoveProgress moves; `named`, it names the run's phases, and
  // the dialog's fitting (before FinishTemplateDialog) makes it wide enough for their texts.
  void SetProgressBar(QProgressBar* bar, bool named = true);

  // The bar at `position` (0..2047), painted during a run.
  void MoveProgress(int position);

 private:
  // The bar's text: the phase, how far it is (`on_bar`: the bar's own value, else `position`) and
  // the time it has left.
  void NameProgress(int position, bool on_bar);
  QString PhaseName(ProgressPhase phase) const;

 protected:
  // The height the template gives the dialog, once it is fitted: the detail goes below it.
  void KeepTemplateHeight() { template_height_ = height(); }
  // The detail behind a report, under the template's controls: the dialog grows downward by its
  // lines, and the controls keep their places. Empty hides it.
  void ShowDetailBelow(const QString& detail);
  // What ShowDetailBelow shows; empty while there is none.
  QString detail_below() const;

 private:
  QLabel* detail_label_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  std::optional<ProgressPhase> phase_;
  QElapsedTimer phase_clock_;
  int template_height_ = 0;
  RunPump pump_;
  std::optional<RunOutcome> outcome_;
  bool running_ = false;
  bool stop_requested_ = false;
  std::string run_began_;
  double run_seconds_ = 0;
};

}  // namespace corvane
