// The write's and the verify's option flags, one for each option of the part (Part()) that
// protects no code, from its description; and --option NAME=VALUE for any option.
#pragma once

#include <vector>

#include "write_plan.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace corvane::cli {

// Declares the flags on `sub`, bound to `w`, each excluding `config` (--config); returns them in
// the description's order. --option follows them.
std::vector<CLI::Option*> DeclareOptionFlags(CLI::App& sub, WriteRequest& w, CLI::Option* config);

}  // namespace corvane::cli
