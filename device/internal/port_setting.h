// CORVLINK_PORT: which backend drives the port, read once per process by the library, and by the
// command-line tool to know the simulated part's file before it drives anything.
//
// - unset or "auto": ppdev on the /dev/parportN whose base address is the port in use, else direct
// - "direct": x86 port I/O through ioperm/outb/inb
// - "ppdev:DEVICE": the Linux parport device DEVICE, whatever port address the caller passes
// - "sim:FILE[,OPTION]...": the simulated adapter and part, its memory kept in FILE; options
//   pulses=N (N >= 1), input=0, input=1, realtime, minpulse=US (US >= 0)
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvlink {

struct SimOptions {
  int pulses = 1;         // programming pulses a cell needs before its new value reads back
  int input = -1;         // -1: the part drives the input bit; 0 or 1: the bit always reads that
  bool realtime = false;  // waits spin for real instead of being only counted
  int min_pulse_us = 0;   // a programming pulse shorter than this leaves the cell as it was; 0 off
};

struct PortSetting {
  enum class Kind { kAuto, kDirect, kPpdev, kSim };
  Kind kind = Kind::kAuto;
  std::string path;  // the ppdev device or the simulated part's file
  SimOptions sim;

  // Whether the backend's waits take real time: every backend's but a simulated part's without
  // `realtime`, whose waits are only counted.
  bool WaitsTakeTime() const { return kind != Kind::kSim || sim.realtime; }
};

struct ParsedPortSetting {
  std::optional<PortSetting> setting;
  std::string error;  // when setting is empty: what is wrong, and the accepted forms
};

namespace port_setting_detail {

inline constexpr std::string_view kForms =
    "accepted forms: auto, direct, ppdev:DEVICE (e.g. ppdev:/dev/parport0), "
    "sim:FILE[,pulses=N][,input=0|1][,realtime][,minpulse=US]";

inline ParsedPortSetting Error(std::string what) {
  return {std::nullopt, "CORVLINK_PORT " + what + "; " + std::string(kForms)};
}

inline bool ParseAtLeast(std::string_view text, int least, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < least) return false;
  out = value;
  return true;
}

inline ParsedPortSetting ParseSim(std::string_view rest, const std::string& whole) {
  PortSetting s;
  s.kind = PortSetting::Kind::kSim;
  const auto comma = rest.find(',');
  s.path = std::string(rest.substr(0, comma));
  if (s.path.empty()) return Error("\"" + whole + "\" names no file for the simulated part");
  std::string_view options = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  while (comma != std::string_view::npos) {
    const auto next = options.find(',');
    const std::string_view option = options.substr(0, next);
    if (option == "realtime") {
      s.sim.realtime = true;
    } else if (option == "input=0" || option == "input=1") {
      s.sim.input = option.back() - '0';
    } else if (option.substr(0, 7) == "pulses=") {
      if (!ParseAtLeast(option.substr(7), 1, s.sim.pulses)) {
        return Error("\"" + whole + "\": pulses needs a whole number of 1 or more");
      }
    } else if (option.substr(0, 9) == "minpulse=") {
      if (!ParseAtLeast(option.substr(9), 0, s.sim.min_pulse_us)) {
        return Error("\"" + whole + "\": minpulse needs a whole number of microseconds, 0 or more");
      }
    } else {
      return Error("\"" + whole + "\": unknown simulated-part option \"" + std::string(option) +
                   "\"");
    }
    if (next == std::string_view::npos) break;
    options = options.substr(next + 1);
  }
  return {s, {}};
}

}  // namespace port_setting_detail

// `value` is the variable's text, or nullptr when it is unset.
inline ParsedPortSetting ParsePortSetting(const char* value) {
  using namespace port_setting_detail;
  if (value == nullptr) return {PortSetting{}, {}};
  const std::string whole(value);
  const std::string_view v(whole);
  if (v.empty() || v == "auto") return {PortSetting{}, {}};
  if (v == "direct") {
    PortSetting s;
    s.kind = PortSetting::Kind::kDirect;
    return {s, {}};
  }
  if (v.substr(0, 6) == "ppdev:") {
    PortSetting s;
    s.kind = PortSetting::Kind::kPpdev;
    s.path = whole.substr(6);
    if (s.path.empty()) return Error("\"" + whole + "\" names no device");
    return {s, {}};
  }
  if (v.substr(0, 4) == "sim:") return ParseSim(v.substr(4), whole);
  return Error("has the unknown value \"" + whole + "\"");
}

}  // namespace corvlink
