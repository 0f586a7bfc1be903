#include "backend_choice.h"

namespace corvane::cli {

using Kind = corvlink::PortSetting::Kind;

std::optional<std::filesystem::path> BackendChoice::SimFile() const {
  if (!setting || setting->kind != Kind::kSim) return std::nullopt;
  return std::filesystem::path(setting->path);
}

bool BackendChoice::WaitsCounted() const {
  return setting && setting->kind == Kind::kSim && !corvlink::IsFtdiCable(setting->sim.cable) &&
         !setting->WaitsTakeTime();
}

bool BackendChoice::CableClocked() const {
  return setting && (setting->kind == Kind::kFtdi ||
                     (setting->kind == Kind::kSim && corvlink::IsFtdiCable(setting->sim.cable)));
}

bool BackendChoice::PulsesTimed() const { return !setting || setting->PulsesTimed(); }

bool BackendChoice::RealPort() const { return setting && setting->kind != Kind::kSim; }

BackendChoice ChooseBackend(const std::string& sim, const char* environment) {
  BackendChoice choice;
  if (!sim.empty()) {
    choice.text = "sim:" + sim;
  } else if (environment != nullptr) {
    choice.text = environment;
  }
  corvlink::ParsedPortSetting parsed =
      corvlink::ParsePortSetting(choice.text ? choice.text->c_str() : nullptr);
  choice.setting = std::move(parsed.setting);
  return choice;
}

}  // namespace corvane::cli
