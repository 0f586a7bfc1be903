// The check each run makes before its first device call: can the port be driven at all?
#pragma once

#include <string>

#include "device.h"

namespace corvane {

struct PortCheck {
  int code = 0;              // WriterPortOpen's result: 0 when the port can be driven
  std::string reason;        // the whole reason, for the front end's detail (stderr, tool tip)
  std::string short_report;  // the bracketed report-line text, at most 39 bytes

  bool ok() const { return code == 0; }
};

PortCheck CheckPort(int port, Device& device = LibraryDevice());

class RunView;

// Shows a port that cannot be driven: the heading "Port Err Report", the short report and the
// whole reason as detail.
void ShowPortError(RunView& view, const PortCheck& check);

// The bracketed report-line text for a WriterPortOpen code.
std::string ShortPortReport(int code);

}  // namespace corvane
