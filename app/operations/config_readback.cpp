#include "config_readback.h"

#include <bit>
#include <cstdio>

#include "face.h"
#include "part_choice.h"
#include "part_session.h"
#include "port_check.h"
#include "text_catalogue.h"

namespace corvane {

RunOutcome ReadBackConfig(int port, std::int32_t timing, ConfigWord& word, RunView& view,
                          std::int32_t* read_out, Device& device) {
  PartSession part(device, port);
  const PortCheck check = part.Check();
  if (!check.ok()) {
    ShowPortError(view, check);
    return RunOutcome::kPortError;
  }
  part.On();
  const std::int32_t read = device.ConfigRead(port, timing);
  part.Off();  // the part is off again before anything is shown
  if (read_out != nullptr) *read_out = read;
  if (!PartAnswered(read)) {
    ShowNoPart(view, read);
    return RunOutcome::kFailed;
  }
  word = ConfigWord::FromReadBack(read);
  return RunOutcome::kSucceeded;
}

void ShowNoPart(RunView& view, std::int32_t config_read) {
  const auto value = static_cast<unsigned>(config_read & 0xFFFF);
  char text[512];
  view.ShowHeading(texts::kReadErrHeading);
  std::snprintf(text, sizeof text, texts::Tr(texts::kNoPartReportFormat).c_str(), value);
  view.ShowReport(text);
  const auto kOnes = static_cast<unsigned>(Part().config_read_as_one_bits);
  std::snprintf(text, sizeof text, texts::Tr(texts::kNoPartDetailFormat).c_str(), value,
                static_cast<int>(std::bit_width(kOnes)) - 1, std::countr_zero(kOnes));
  view.ShowDetail(text);
}

}  // namespace corvane
