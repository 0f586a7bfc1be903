#include "config_readback.h"

#include <corvlink.h>

namespace corvane {

PortCheck ReadBackConfig(int port, std::int32_t timing, ConfigWord& word) {
  PortCheck check = CheckPort(port);
  if (!check.ok()) return check;
  WriterInit(port);
  WriterModeSet(port);
  const std::int32_t read = ConfigRead(port, timing);
  WriterInit(port);  // the part is off again before anything is shown
  word = ConfigWord::FromReadBack(read);
  return check;
}

}  // namespace corvane
