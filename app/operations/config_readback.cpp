#include "config_readback.h"

#include <corvlink.h>

#include <cstdio>

#include "report_texts.h"

namespace corvane {

PortCheck ReadBackConfig(int port, std::int32_t timing, ConfigWord& word, std::int32_t* read_out) {
  PortCheck check = CheckPort(port);
  if (!check.ok()) return check;
  WriterInit(port);
  WriterModeSet(port);
  const std::int32_t read = ConfigRead(port, timing);
  WriterInit(port);  // the part is off again before anything is shown
  word = ConfigWord::FromReadBack(read);
  if (read_out != nullptr) *read_out = read;
  return check;
}

std::string NoPartReport(std::int32_t config_read) {
  char text[64];
  std::snprintf(text, sizeof text, texts::kNoPartReportFormat,
                static_cast<unsigned>(config_read & 0xFFFF));
  return text;
}

std::string NoPartDetail(std::int32_t config_read) {
  char text[256];
  std::snprintf(text, sizeof text,
                "the configuration word read %04Xh, but a part always reads its bits 1..0 as 1: "
                "no part answered; put a part in the adapter's socket and check the adapter's "
                "cable and supply",
                static_cast<unsigned>(config_read & 0xFFFF));
  return text;
}

}  // namespace corvane
