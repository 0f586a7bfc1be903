// What a run shows, whoever draws it: the dialogs with widgets, the command-line tool with lines
// of text and a progress bar. The runs produce every text; views only put them up.
#pragma once

#include <string_view>

#include "checksum.h"

namespace corvane {

// The dialog controls that a run enables, disables or ticks.
enum class RunControl { kStart, kRsMode, kConfig };

// What a run is doing while its progress bar moves: reading the part to check it (the pre-write
// check, the blank check, a read), programming, verifying.
enum class ProgressPhase { kCheck, kProgramming, kVerify };

class RunView {
 public:
  virtual ~RunView() = default;

  virtual void ShowHeading(std::string_view text) = 0;  // the write dialog's heading line
  virtual void ShowReport(std::string_view text) = 0;   // the report line
  // Detail behind a short report, e.g. the whole reason why a port cannot be driven.
  virtual void ShowDetail(std::string_view text) = 0;
  virtual void ShowConfigDisplay(std::string_view text) = 0;  // "FCC8 h" in the write dialog
  virtual void ShowProgress(int position) = 0;                // 0..2047
  virtual void EnableControl(RunControl control, bool enabled) = 0;
  virtual void CheckControl(RunControl control, bool checked) = 0;
  // A phase begins: the bar starts again from 0 for it. A view without a bar name ignores it.
  virtual void ShowPhase(ProgressPhase) {}
  // How far the pre-write check has read (0..2047), apart from ShowProgress, which tells the
  // programming and the verify.
  virtual void ShowCheckProgress(int) {}

  // The device checksum of what the part now holds, once a write or verify ended Ok with the
  // configuration word in the run.
  virtual void ShowChecksum(const DeviceChecksum&) {}

  // Polled between device calls; true ends the run early with the part switched off.
  virtual bool StopRequested() { return false; }
};

// A view that shows nothing, for runs whose caller only wants the outcome.
class SilentView : public RunView {
 public:
  void ShowHeading(std::string_view) override {}
  void ShowReport(std::string_view) override {}
  void ShowDetail(std::string_view) override {}
  void ShowConfigDisplay(std::string_view) override {}
  void ShowProgress(int) override {}
  void EnableControl(RunControl, bool) override {}
  void CheckControl(RunControl, bool) override {}
};

// How a run ended, for callers that act on it (the command-line tool's exit status).
enum class RunOutcome {
  kNotRun,       // the start was not pressed, or the run could not start (missing file)
  kSucceeded,    // written and verified, blank, read
  kFailed,       // the run reported a failure: load, write, verify, not blank
  kPortError,    // the port cannot be driven; no device call was made
  kInterrupted,  // stopped on request; the part was switched off
};

}  // namespace corvane
