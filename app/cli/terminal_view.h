// The command-line tool's view of a run: the final heading and report lines on stdout, a progress
// bar on stderr while stderr is a terminal, the detail behind a report on stderr. A quiet run shows
// no bar, and its heading and report only when it failed, on stderr.
#pragma once

#include <string>
#include <string_view>

#include "run_view.h"
#include "stop_signals.h"

namespace corvane::cli {

// Flushes stdout and tells whether everything written to it arrived (not a full disk, a closed
// pipe, /dev/full): `status` when it did; else, on stderr, why not, and the usage-error status 2,
// since a report or a file cut short must not pass for a run's success. A status of a stopping
// signal (128 + N) is kept.
int FinishOutput(int status);

class TerminalView final : public RunView {
 public:
  TerminalView(bool quiet, bool progress);

  void ShowHeading(std::string_view text) override { heading_ = text; }
  void ShowReport(std::string_view text) override { report_ = text; }
  void ShowDetail(std::string_view text) override { detail_ = text; }
  void ShowConfigDisplay(std::string_view text) override { config_display_ = text; }
  void ShowProgress(int position) override;
  void EnableControl(RunControl, bool) override {}
  void CheckControl(RunControl, bool) override {}
  // Printed after the report of a run that ended Ok.
  void ShowChecksum(const DeviceChecksum& checksum) override;
  bool StopRequested() override { return stopSignal != 0; }

  // Ends the progress bar and prints the heading (if any) and the report line: on stdout, or, when
  // quiet, only for a run that did not succeed, on stderr.
  void PrintOutcome(bool succeeded);

  const std::string& heading() const { return heading_; }
  const std::string& report() const { return report_; }
  const std::string& config_display() const { return config_display_; }

  // Ends a progress bar shown, so that the next text starts a line of its own.
  void EndBar();

 private:
  bool quiet_;
  bool progress_;
  bool bar_shown_ = false;
  int last_drawn_ = -1;
  int pass_ = 1;
  std::string heading_;
  std::string report_;
  std::string detail_;
  std::string config_display_;
  std::string checksum_;
};

}  // namespace corvane::cli
