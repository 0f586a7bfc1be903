/*
 * Asks the device whether a port can be driven and, if not, turns the code into texts for the
 * user. CheckPort fills a PortCheck; when its ok() is false, ShowPortError can put it on a view.
 */
#include "port_check.h"

#include <corvlink.h>

#include <cstdio>

#include "face.h"
#include "run_view.h"
#include "text_catalogue.h"

namespace corvane {

std::string ShortPortReport(int code) {
  switch (code) {
    case kPortBadSetting:
      return texts::Tr(texts::kPortBadSetting);
    case kPortNoPermission:
      return texts::Tr(texts::kPortNoPermission);
    case kPortBusy:
      return texts::Tr(texts::kPortBusy);
    case kPortNoDevice:
      return texts::Tr(texts::kPortNoDevice);
    case kPortLockedDown:
      return texts::Tr(texts::kPortLockedDown);
    case kPortRefused:
      return texts::Tr(texts::kPortRefused);
    case kPortSimFileError:
      return texts::Tr(texts::kPortSimFile);
    case kPortUnsupported:
      return texts::Tr(texts::kPortUnsupported);
    case kPortSystemError:
      return texts::Tr(texts::kPortSystemError);
    default: {
      char text[64];
      // The format comes from the catalogue, so the compiler can't check it: it must take exactly
      // one int. A longer text is cut to 63 bytes.
      std::snprintf(text, sizeof text, texts::Tr(texts::kPortErrorCodeFormat).c_str(), code);
      return text;
    }
  }
}

void ShowPortError(RunView& view, const PortCheck& check) {
  view.ShowHeading(texts::kPortErrHeading);
  view.ShowReport(check.short_report);
  view.ShowDetail(check.reason);
}

PortCheck CheckPort(int port, Device& device) {
  // Zeroed, so `reason` is an empty string even if the call writes nothing.
  char reason[512] = {};
  PortCheck check;
  check.code = device.WriterPortOpen(port, reason, static_cast<int>(sizeof reason));
  // After a success both texts stay empty.
  if (!check.ok()) {
    check.reason = reason;
    check.short_report = ShortPortReport(check.code);
  }
  return check;
}

}  // namespace corvane
