// The blank check: every program word must read 0xFFFF and the configuration word all ones in its
// 14 data bits. One check per opening of the blank check dialog.
#pragma once

#include <cstdint>

#include "device.h"
#include "run_view.h"

namespace corvane {

class BlankCheck {
 public:
  // The dialog's set-up: the report line shows the dialog's title text, the bar stands at 0.
  BlankCheck(RunView& view, int port, std::int32_t timing, Device& device = LibraryDevice());

  RunOutcome StartCheck();

  int progress_position() const { return progress_position_; }

 private:
  RunView& view_;
  Device& device_;
  int port_;
  std::int32_t timing_;
  int progress_position_ = 0;
};

}  // namespace corvane
