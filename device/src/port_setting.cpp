/*
 * Turns the text of CORVLINK_PORT into a PortSetting or an error message, opening nothing on the
 * way. Fixed words and prefixes are matched exactly, case included, and a simulated part's options
 * are read one by one after its file name. The first bad piece ends the parse with an error that
 * quotes the whole value and lists the accepted forms.
 */
#include "port_setting.h"

#include <charconv>
#include <string_view>

namespace corvlink {
namespace {

constexpr std::string_view kForms =
    "accepted forms: auto, direct, ppdev:DEVICE (e.g. ppdev:/dev/parport0), "
    "sim:FILE[,pulses=N][,input=0|1][,realtime][,minpulse=US]";

ParsedPortSetting Error(std::string what) {
  return {std::nullopt, "CORVLINK_PORT " + what + "; " + std::string(kForms)};
}

bool ParseAtLeast(std::string_view text, int least, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Conversion stops at the first character that is no digit, so "5x" is caught by the end check;
  // on failure out stays as it was.
  if (ec != std::errc() || end != text.data() + text.size() || value < least) return false;
  out = value;
  return true;
}

ParsedPortSetting ParseSim(std::string_view rest, const std::string& whole) {
  PortSetting s;
  s.kind = PortSetting::Kind::kSim;
  const auto comma = rest.find(',');
  s.path = std::string(rest.substr(0, comma));
  if (s.path.empty()) return Error("\"" + whole + "\" names no file for the simulated part");
  std::string_view options = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  // comma never changes: it only skips the loop when no option was given, and otherwise a break or
  // an error ends it. For "a.bin,pulses=3,input=0" the first pass takes "pulses=3", the second
  // "input=0" and breaks. A trailing comma leaves an empty option, refused as unknown.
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

}  // namespace

ParsedPortSetting ParsePortSetting(const char* value) {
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
    // All the text after the prefix is the device, commas included, since this form takes no
    // options.
    s.path = whole.substr(6);
    if (s.path.empty()) return Error("\"" + whole + "\" names no device");
    return {s, {}};
  }
  if (v.substr(0, 4) == "sim:") return ParseSim(v.substr(4), whole);
  return Error("has the unknown value \"" + whole + "\"");
}

}  // namespace corvlink
