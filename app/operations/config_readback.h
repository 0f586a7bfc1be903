// The configuration button's click: read the configuration word back from the part.
#pragma once

#include <cstdint>
#include <string>

#include "config_word.h"
#include "port_check.h"

namespace corvane {

// Checks the port, then WriterInit, WriterModeSet, ConfigRead, WriterInit, and takes the decoded
// word into `word` (and the 16 bits read into `read`, when given). A port that cannot be driven
// makes no device call and leaves both as they were.
PortCheck ReadBackConfig(int port, std::int32_t timing, ConfigWord& word,
                         std::int32_t* read = nullptr);

// A part reads its configuration word's bits 1..0 as 1 whatever it holds, so a word read with
// either of them 0 came from no part: the adapter's input line is stuck (no part in the socket,
// no adapter). An erased part (0xFFFF) always passes; a line stuck the other way reads 0xFFFF
// too and cannot be told from an erased part by the values alone.
constexpr bool PartAnswered(std::int32_t config_read) { return (config_read & 3) == 3; }

// The report line and the detail for a configuration word that no part gives.
std::string NoPartReport(std::int32_t config_read);
std::string NoPartDetail(std::int32_t config_read);

}  // namespace corvane
