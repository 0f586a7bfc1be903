#pragma once

#include <string>
#include <string_view>

#include "utf8_cut.h"

namespace corvane {

// The part of a path after its last separator ('/', and also '\' on Windows), or the whole path.
std::string_view ShortName(std::string_view path);

// The report line's file name: "[ " + the short name cut to its first 35 bytes + " ]", at most
// the 39 bytes of a report line.
std::string BracketedShortName(std::string_view path);

}  // namespace corvane
