// The configuration button's click: read the configuration word back from the part.
#pragma once

#include <cstdint>
#include <string>

#include "config_word.h"
#include "device.h"
#include "part_choice.h"
#include "run_view.h"

namespace corvane {

// Checks the port, then WriterInit, WriterModeSet, ConfigRead, WriterInit. The decoded word goes
// into `word` only when a part gave it: kSucceeded. A port that cannot be driven (kPortError, no
// device call) or a word that no part gives (kFailed) leaves `word` as it was and shows why on
// `view`: heading, short report, detail. `read`, when given, gets the 16 bits read.
RunOutcome ReadBackConfig(int port, std::int32_t timing, ConfigWord& word, RunView& view,
                          std::int32_t* read = nullptr, Device& device = LibraryDevice());

// A part reads its configuration word's bits 1..0 (config_read_as_one_bits) as 1 whatever it
// holds, so a word read with either of them 0 came from no part: the adapter's input line is stuck
// (no part in the socket, no adapter). An erased part (0xFFFF) always passes; a line stuck the
// other way reads 0xFFFF too and cannot be told from an erased part by the values alone.
inline bool PartAnswered(std::int32_t config_read) {
  const std::int32_t kOnes = corvane::Part().config_read_as_one_bits;
  return (config_read & kOnes) == kOnes;
}

// Shows a configuration word that no part gives: "Read Err Report", the short report with the
// word read, and the detail.
void ShowNoPart(RunView& view, std::int32_t config_read);

}  // namespace corvane
