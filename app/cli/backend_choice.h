// The port setting a corvane-cli run hands the library, read by the library's own parser: --sim
// SETTING stands for CORVLINK_PORT=sim:SETTING, else CORVLINK_PORT as the environment gives it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "port_setting.h"

namespace corvane::cli {

struct BackendChoice {
  // What CORVLINK_PORT holds for the run; none when it is unset (the auto backend).
  std::optional<std::string> text;
  // The setting parsed; none when it does not parse. Such a setting drives nothing: the run's port
  // check reports it.
  std::optional<corvlink::PortSetting> setting;

  // The simulated part's file, when the setting is a simulated part.
  std::optional<std::filesystem::path> SimFile() const;
  // A simulated part that only counts its waits (no `realtime`, no FTDI cable): they take no
  // time at all.
  bool WaitsCounted() const;
  // An FTDI cable, real or simulated: its waits and pulses are bytes at the cable's own clock.
  bool CableClocked() const;
  // The widths of the programming pulses say something (PortSetting::PulsesTimed): not on a
  // simulated part that only counts its waits, unless it stretches its pulses.
  bool PulsesTimed() const;
  // The setting drives a real port: the auto, direct, ppdev, gpio or ftdi backend.
  bool RealPort() const;
};

// `sim` is --sim's setting, empty when it was not given; `environment` CORVLINK_PORT's value, or
// nullptr when it is unset.
BackendChoice ChooseBackend(const std::string& sim, const char* environment);

}  // namespace corvane::cli
