// The configuration button's click: read the configuration word back from the part.
#pragma once

#include <cstdint>

#include "config_word.h"
#include "port_check.h"

namespace corvane {

// Checks the port, then WriterInit, WriterModeSet, ConfigRead, WriterInit, and takes the decoded
// word into `word`. A port that cannot be driven makes no device call and leaves `word` as it was.
PortCheck ReadBackConfig(int port, std::int32_t timing, ConfigWord& word);

}  // namespace corvane
