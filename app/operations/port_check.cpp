#include "port_check.h"

#include <corvlink.h>

#include "report_texts.h"
#include "run_view.h"

namespace corvane {

std::string ShortPortReport(int code) {
  switch (code) {
    case kPortBadSetting:
      return std::string(texts::kPortBadSetting);
    case kPortNoPermission:
      return std::string(texts::kPortNoPermission);
    case kPortBusy:
      return std::string(texts::kPortBusy);
    case kPortNoDevice:
      return std::string(texts::kPortNoDevice);
    case kPortLockedDown:
      return std::string(texts::kPortLockedDown);
    case kPortRefused:
      return std::string(texts::kPortRefused);
    case kPortSimFileError:
      return std::string(texts::kPortSimFile);
    case kPortUnsupported:
      return std::string(texts::kPortUnsupported);
    case kPortSystemError:
      return std::string(texts::kPortSystemError);
    default:
      return "[port error " + std::to_string(code) + "]";
  }
}

void ShowPortError(RunView& view, const PortCheck& check) {
  view.ShowHeading(texts::kPortErrHeading);
  view.ShowReport(check.short_report);
  view.ShowDetail(check.reason);
}

PortCheck CheckPort(int port) {
  char reason[512] = {};
  PortCheck check;
  check.code = WriterPortOpen(port, reason, static_cast<int>(sizeof reason));
  if (!check.ok()) {
    check.reason = reason;
    check.short_report = ShortPortReport(check.code);
  }
  return check;
}

}  // namespace corvane
