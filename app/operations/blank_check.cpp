#include "blank_check.h"

#include <corvlink.h>

#include <cstdio>

#include "config_word.h"
#include "face.h"
#include "part_choice.h"
#include "part_session.h"
#include "port_check.h"
#include "text_catalogue.h"

namespace corvane {

BlankCheck::BlankCheck(RunView& view, int port, std::int32_t timing, Device& device)
    : view_(view), device_(device), port_(port), timing_(timing) {
  view_.ShowReport(texts::Tr(texts::kBlankCheckTitle));
  view_.ShowProgress(0);
}

RunOutcome BlankCheck::StartCheck() {
  view_.EnableControl(RunControl::kStart, false);
  PartSession part(device_, port_);
  const PortCheck port = part.Check();
  if (!port.ok()) {
    ShowPortError(view_, port);
    return RunOutcome::kPortError;
  }

  part.On();
  view_.ShowPhase(ProgressPhase::kCheck);
  char text[64];
  RunOutcome outcome = RunOutcome::kSucceeded;
  bool stopped = false;
  for (int a = 0; a <= Part().last_program_address(); ++a) {
    if (view_.StopRequested()) {
      stopped = true;
      break;
    }
    // A program word is blank only with every bit of its line word set (all 16 on the PIC16C715,
    // parity bits included).
    const int r = device_.ElseCheck(port_, timing_);
    if (r != kWriterOk) {
      std::snprintf(text, sizeof text, texts::kBlankWordReportFormat, static_cast<unsigned>(a),
                    static_cast<unsigned>(r));
      view_.ShowReport(text);
      view_.ShowDetail(std::string(texts::Detail(texts::kNotBlankDetail)) +
                       texts::FormatDetail(texts::kBlankWordListingFormat, static_cast<unsigned>(a),
                                           static_cast<unsigned>(DecodeWord(r))));
      outcome = RunOutcome::kFailed;
      break;
    }
    progress_position_ = a;
    view_.ShowProgress(a);
  }

  if (stopped) {
    outcome = RunOutcome::kInterrupted;
  } else if (outcome == RunOutcome::kSucceeded) {
    // The configuration word is blank when its 14 data bits are; its parity bits, which the part
    // reads as 1 whatever it holds, do not count.
    const int c = device_.ConfigRead(port_, timing_) | Part().config_read_as_one_bits;
    if (c != Part().blank) {
      std::snprintf(text, sizeof text, texts::kBlankConfigReportFormat, static_cast<unsigned>(c));
      view_.ShowReport(text);
      view_.ShowDetail(std::string(texts::Detail(texts::kNotBlankDetail)) +
                       texts::FormatDetail(texts::kBlankConfigListingFormat,
                                           static_cast<unsigned>(DecodeWord(c))));
      outcome = RunOutcome::kFailed;
    } else {
      view_.ShowReport(texts::Tr(texts::kBlankCheckOk));
    }
  }
  part.Off();
  return outcome;
}

}  // namespace corvane
