// CORVLINK_PORT: which backend drives the port, read once per process by the library, and by the
// command-line tool to know the simulated part's file before it drives anything.
//
// - unset or "auto": ppdev on the /dev/parportN whose base address is the port in use, else direct
// - "direct": x86 port I/O through ioperm/outb/inb
// - "ppdev:DEVICE": the Linux parport device DEVICE, whatever port address the caller passes
// - "sim:FILE[,OPTION]...": the simulated adapter and part, its memory kept in FILE; options
//   part=NAME (the part in the socket, a name of part_list.h: "p16c715", "16c715", "PIC16C715";
//   without it the part the library was told to program), pulses=N (N >= 1), input=0, input=1,
//   realtime, minpulse=US (US >= 0), stretch=US (US >= 1: each programming pulse lasts US
//   microseconds longer than its count, as on a machine that held the program up in the middle of
//   its pulses; only where the waits are counted, on no cable), and cable=CABLE: the part on the
//   lines of a simulated cable, driven by that cable's real backend: ft232r, ft232h (an FTDI chip,
//   with the FTDI cable's options pins= and polarity= below) or gpio (a stand-in GPIO chip, with
//   the GPIO line map's options below); unplug=N pulls the cable out, an FTDI cable once N bytes (N
//   >= 0) have gone to its pins, the GPIO chip after N (N >= 1) changes of its lines
// - "gpio:CHIP[,OPTION]...": the Linux GPIO character device CHIP (/dev/gpiochipN); the line
//   map's options d0=N ... d5=N (the line offsets of the adapter's data lines D0-D5) and busy=N
//   (the offset of its input, DB-25 pin 11), invert (the input line reads low for a 1 from the
//   part, as behind an inverting buffer). The default map is a Raspberry Pi's header.
// - "ftdi:[WHICH][,OPTION]...": an FTDI chip in synchronous bit-bang mode. WHICH: empty (the one
//   FTDI device there is), "first" (the first found), VVVV:PPPP (vendor and product id, hex),
//   serial=TEXT, bus=B-P[.P]... (bus and port numbers as the kernel names them). Options:
//   pins=D0.D1.D2.D3.D4.D5.IN (the ADBUS pin of each of the adapter's six lines and its input;
//   default 0.1.2.3.4.5.7), polarity=high|low (the input pin's level for a 1 from the part;
//   default high)
#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "part_list.h"

namespace corvlink {

// How an FTDI chip's pins meet the adapter, and which device is meant.
struct FtdiOptions {
  enum class Which { kOnly, kFirst, kIds, kSerial, kBus };
  Which which = Which::kOnly;
  int vendor = 0;
  int product = 0;
  std::string text;  // the serial number or the bus path
  // The ADBUS pin of the adapter's lines D0..D5 (the data register's bits 0..5) and of its input.
  std::array<int, 7> pins = {0, 1, 2, 3, 4, 5, 7};
  bool input_high = true;  // a 1 from the part is a high input pin

  bool operator==(const FtdiOptions&) const = default;
};

// The cable a simulated part sits behind: the parallel port's adapter itself, or a cable whose
// real backend runs against a stand-in chip (an FTDI chip, or a GPIO chip).
enum class SimCable { kParallel, kFt232r, kFt232h, kGpio };

constexpr bool IsFtdiCable(SimCable cable) {
  return cable == SimCable::kFt232r || cable == SimCable::kFt232h;
}

struct SimOptions {
  const PartDescription* part = nullptr;  // null: the part the library programs
  int pulses = 1;         // programming pulses a cell needs before its new value reads back
  int input = -1;         // -1: the part drives the input bit; 0 or 1: the bit always reads that
  bool realtime = false;  // waits spin for real instead of being only counted
  int min_pulse_us = 0;   // a programming pulse shorter than this leaves the cell as it was; 0 off
  SimCable cable = SimCable::kParallel;
  FtdiOptions ftdi;                   // the pins of an FTDI cable
  long long unplug_after_bytes = -1;  // a cable pulled out once this many bytes were sent; -1 never
  // Each programming pulse lasts this many microseconds more than its count stands for, in the
  // part's own account of time: the part feels it, and the backend tells it as the pulse's width
  // (PortBackend::ModelPulseNs), so that a program sees stretched pulses without a busy machine.
  // 0: off. Only on a part whose waits are counted.
  int stretch_us = 0;
};

// Which GPIO line carries each of the adapter's signals, and how its input reads.
struct GpioLineMap {
  // The adapter's six outputs, the data register's bits 0-5 (DB-25 pins 2-7), then its input
  // (BUSY, DB-25 pin 11).
  static constexpr int kOutputs = 6;
  static constexpr int kSignals = kOutputs + 1;
  static constexpr int kInput = kOutputs;
  // BCM GPIO 17, 27, 22, 23, 24, 25 (header pins 11, 13, 15, 16, 18, 22) and BCM GPIO 4 (pin 7):
  // clear of the header's I2C, UART, SPI and ID EEPROM pins.
  static constexpr std::array<unsigned, kSignals> kRaspberryPi = {17, 27, 22, 23, 24, 25, 4};

  std::array<unsigned, kSignals> offsets = kRaspberryPi;
  // false: a high input line is a 1 from the part (the level on the adapter's pin 11); true: low.
  bool invert_input = false;

  bool operator==(const GpioLineMap&) const = default;
};

struct PortSetting {
  enum class Kind { kAuto, kDirect, kPpdev, kSim, kGpio, kFtdi };
  Kind kind = Kind::kAuto;
  std::string path;  // the ppdev device, the GPIO chip or the simulated part's file
  SimOptions sim;
  GpioLineMap lines;  // the GPIO backend's, and a simulated part's on cable=gpio
  // cable=gpio: the stand-in chip goes away (as one whose driver is unbound, or a USB GPIO
  // adapter unplugged) after this many changes of its lines; 0: never.
  int unplug_after = 0;
  FtdiOptions ftdi;

  // Whether the host times the backend's waits: every backend's but a simulated part's without
  // `realtime`, whose waits are only counted, and an FTDI cable's (real or simulated), whose
  // waits are bytes at the chip's own clock.
  bool WaitsTakeTime() const {
    if (kind == Kind::kFtdi) return false;
    if (kind == Kind::kSim) return sim.realtime && !IsFtdiCable(sim.cable);
    return true;
  }
  // Whether the widths of the programming pulses say anything: every backend's whose waits take
  // real time or are bytes at a cable's clock, and a simulated part's that stretches its pulses
  // (its own account of them).
  bool PulsesTimed() const {
    if (kind == Kind::kFtdi) return true;
    if (kind == Kind::kSim) return sim.realtime || IsFtdiCable(sim.cable) || sim.stretch_us > 0;
    return true;
  }
};

struct ParsedPortSetting {
  std::optional<PortSetting> setting;
  std::string error;  // when setting is empty: what is wrong, and the accepted forms
};

namespace port_setting_detail {

inline constexpr std::string_view kForms =
    "accepted forms: auto, direct, ppdev:DEVICE (e.g. ppdev:/dev/parport0), "
    "gpio:CHIP[,d0=N]...[,d5=N][,busy=N][,invert] (e.g. gpio:/dev/gpiochip0), "
    "ftdi:[first|VVVV:PPPP|serial=TEXT|bus=B-P.P][,pins=0.1.2.3.4.5.7][,polarity=high|low], "
    "sim:FILE[,part=NAME][,pulses=N][,input=0|1][,realtime][,minpulse=US][,stretch=US]"
    "[,cable=ft232r|ft232h|gpio[,unplug=N]]";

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

// One option of the GPIO line map ("d3=23", "busy=4", "invert") into `lines`. Returns false when
// `option` is none of them; `error` says what is wrong with one that is.
inline bool ParseGpioOption(std::string_view option, GpioLineMap& lines, std::string& error) {
  if (option == "invert") {
    lines.invert_input = true;
    return true;
  }
  const auto equals = option.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = option.substr(0, equals);
  int signal = -1;
  if (key == "busy") {
    signal = GpioLineMap::kInput;
  } else if (key.size() == 2 && key[0] == 'd' && key[1] >= '0' &&
             key[1] < '0' + GpioLineMap::kOutputs) {
    signal = key[1] - '0';
  } else {
    return false;
  }
  int offset = 0;
  if (!ParseAtLeast(option.substr(equals + 1), 0, offset)) {
    error = std::string(key) + " needs a GPIO line offset, a whole number of 0 or more";
  } else {
    lines.offsets[static_cast<std::size_t>(signal)] = static_cast<unsigned>(offset);
  }
  return true;
}

// Two signals on one line cannot be driven apart.
inline std::string GpioMapConflict(const GpioLineMap& lines) {
  static constexpr const char* kNames[] = {"d0", "d1", "d2", "d3", "d4", "d5", "busy"};
  for (int a = 0; a < GpioLineMap::kSignals; ++a) {
    for (int b = a + 1; b < GpioLineMap::kSignals; ++b) {
      if (lines.offsets[static_cast<std::size_t>(a)] ==
          lines.offsets[static_cast<std::size_t>(b)]) {
        return std::string(kNames[a]) + " and " + kNames[b] + " are both on line " +
               std::to_string(lines.offsets[static_cast<std::size_t>(a)]) +
               "; give each signal a line of its own";
      }
    }
  }
  return {};
}

inline ParsedPortSetting ParseGpio(std::string_view rest, const std::string& whole) {
  PortSetting s;
  s.kind = PortSetting::Kind::kGpio;
  const auto comma = rest.find(',');
  s.path = std::string(rest.substr(0, comma));
  if (s.path.empty()) {
    return Error("\"" + whole + "\" names no GPIO chip (e.g. gpio:/dev/gpiochip0)");
  }
  while (comma != std::string_view::npos) {
    rest = rest.substr(rest.find(',') + 1);
    const std::string_view option = rest.substr(0, rest.find(','));
    std::string error;
    if (!ParseGpioOption(option, s.lines, error)) {
      return Error("\"" + whole + "\": unknown GPIO option \"" + std::string(option) + "\"");
    }
    if (!error.empty()) return Error("\"" + whole + "\": " + error);
    if (rest.find(',') == std::string_view::npos) break;
  }
  if (const std::string conflict = GpioMapConflict(s.lines); !conflict.empty()) {
    return Error("\"" + whole + "\": " + conflict);
  }
  return {s, {}};
}

inline bool ParseHex4(std::string_view text, int& out) {
  if (text.size() != 4) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + 4, value, 16);
  if (ec != std::errc() || end != text.data() + 4) return false;
  out = value;
  return true;
}

// pins=A.B.C.D.E.F.G: seven distinct ADBUS numbers 0..7.
inline bool ParsePins(std::string_view text, std::array<int, 7>& pins) {
  std::array<int, 7> got{};
  unsigned used = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::size_t want = i + 1 < got.size() ? 2 : 1;
    if (text.size() < want || text[0] < '0' || text[0] > '7') return false;
    if (want == 2 && text[1] != '.') return false;
    got[i] = text[0] - '0';
    if ((used & (1u << got[i])) != 0) return false;
    used |= 1u << got[i];
    text.remove_prefix(want);
  }
  if (!text.empty()) return false;
  pins = got;
  return true;
}

// An option of an FTDI cable's pins; false when `option` is none of them. `error` is set when it
// is one of them but malformed.
inline bool ParseFtdiOption(std::string_view option, FtdiOptions& ftdi, std::string& error) {
  if (option.substr(0, 5) == "pins=") {
    if (!ParsePins(option.substr(5), ftdi.pins)) {
      error =
          "pins needs seven different ADBUS numbers 0 to 7, D0 to D5 and the input, as "
          "pins=0.1.2.3.4.5.7";
    }
    return true;
  }
  if (option == "polarity=high" || option == "polarity=low") {
    ftdi.input_high = option == "polarity=high";
    return true;
  }
  if (option.substr(0, 9) == "polarity=") {
    error = "polarity is high (a 1 from the part is a high input pin) or low";
    return true;
  }
  return false;
}

// The value of the cable= option; false for a cable this build does not know.
inline bool ParseCable(std::string_view value, SimCable& cable) {
  if (value == "ft232r") {
    cable = SimCable::kFt232r;
  } else if (value == "ft232h") {
    cable = SimCable::kFt232h;
  } else if (value == "gpio") {
    cable = SimCable::kGpio;
  } else {
    return false;
  }
  return true;
}

inline ParsedPortSetting ParseFtdi(std::string_view rest, const std::string& whole) {
  PortSetting s;
  s.kind = PortSetting::Kind::kFtdi;
  bool first_field = true;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view field = rest.substr(0, comma);
    std::string error;
    if (first_field && field.empty()) {
      // the only device there is
    } else if (first_field && field == "first") {
      s.ftdi.which = FtdiOptions::Which::kFirst;
    } else if (first_field && field.substr(0, 7) == "serial=") {
      s.ftdi.which = FtdiOptions::Which::kSerial;
      s.ftdi.text = std::string(field.substr(7));
      if (s.ftdi.text.empty()) return Error("\"" + whole + "\": serial= names no serial number");
    } else if (first_field && field.substr(0, 4) == "bus=") {
      s.ftdi.which = FtdiOptions::Which::kBus;
      s.ftdi.text = std::string(field.substr(4));
      if (s.ftdi.text.empty()) return Error("\"" + whole + "\": bus= names no bus path");
    } else if (first_field && field.size() == 9 && field[4] == ':') {
      s.ftdi.which = FtdiOptions::Which::kIds;
      if (!ParseHex4(field.substr(0, 4), s.ftdi.vendor) ||
          !ParseHex4(field.substr(5), s.ftdi.product)) {
        return Error("\"" + whole +
                     "\": a device is named by four hex digits of vendor and of "
                     "product, as 0403:6001");
      }
    } else if (!ParseFtdiOption(field, s.ftdi, error)) {
      return Error("\"" + whole + "\": unknown FTDI option \"" + std::string(field) + "\"");
    }
    if (!error.empty()) return Error("\"" + whole + "\": " + error);
    first_field = false;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  s.path = "ftdi";
  return {s, {}};
}

inline ParsedPortSetting ParseSim(std::string_view rest, const std::string& whole) {
  PortSetting s;
  s.kind = PortSetting::Kind::kSim;
  const auto comma = rest.find(',');
  s.path = std::string(rest.substr(0, comma));
  if (s.path.empty()) return Error("\"" + whole + "\" names no file for the simulated part");
  std::string_view options = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  bool gpio_options = false;
  bool unplug_given = false;
  std::string_view unplug;
  while (comma != std::string_view::npos) {
    const auto next = options.find(',');
    const std::string_view option = options.substr(0, next);
    if (option == "realtime") {
      s.sim.realtime = true;
    } else if (option == "input=0" || option == "input=1") {
      s.sim.input = option.back() - '0';
    } else if (option.substr(0, 5) == "part=") {
      s.sim.part = FindPart(option.substr(5));
      if (s.sim.part == nullptr) {
        return Error("\"" + whole + "\": part names no part of the list (" + PartNames() + ")");
      }
    } else if (option.substr(0, 7) == "pulses=") {
      if (!ParseAtLeast(option.substr(7), 1, s.sim.pulses)) {
        return Error("\"" + whole + "\": pulses needs a whole number of 1 or more");
      }
    } else if (option.substr(0, 9) == "minpulse=") {
      if (!ParseAtLeast(option.substr(9), 0, s.sim.min_pulse_us)) {
        return Error("\"" + whole + "\": minpulse needs a whole number of microseconds, 0 or more");
      }
    } else if (option.substr(0, 8) == "stretch=") {
      if (!ParseAtLeast(option.substr(8), 1, s.sim.stretch_us)) {
        return Error("\"" + whole + "\": stretch needs a whole number of microseconds, 1 or more");
      }
    } else if (option.substr(0, 7) == "unplug=") {
      unplug = option.substr(7);
      unplug_given = true;
    } else if (option.substr(0, 6) == "cable=") {
      if (!ParseCable(option.substr(6), s.sim.cable)) {
        return Error("\"" + whole + "\": cable is ft232r, ft232h or gpio");
      }
    } else if (std::string error; ParseGpioOption(option, s.lines, error)) {
      if (!error.empty()) return Error("\"" + whole + "\": " + error);
      gpio_options = true;
    } else if (std::string ftdi_error; ParseFtdiOption(option, s.sim.ftdi, ftdi_error)) {
      if (!ftdi_error.empty()) return Error("\"" + whole + "\": " + ftdi_error);
    } else {
      return Error("\"" + whole + "\": unknown simulated-part option \"" + std::string(option) +
                   "\"");
    }
    if (next == std::string_view::npos) break;
    options = options.substr(next + 1);
  }
  if (s.sim.stretch_us > 0 && (s.sim.realtime || s.sim.cable != SimCable::kParallel)) {
    return Error("\"" + whole +
                 "\": stretch is for a part whose waits are only counted, on no cable; a "
                 "realtime part's or a cable's pulses are as long as the machine or the cable "
                 "makes them");
  }
  const bool ftdi_cable = IsFtdiCable(s.sim.cable);
  const bool gpio_cable = s.sim.cable == SimCable::kGpio;
  if (unplug_given) {
    if (ftdi_cable) {
      int bytes = 0;
      if (!ParseAtLeast(unplug, 0, bytes)) {
        return Error("\"" + whole + "\": unplug needs a whole number of bytes, 0 or more");
      }
      s.sim.unplug_after_bytes = bytes;
    } else if (gpio_cable) {
      if (!ParseAtLeast(unplug, 1, s.unplug_after)) {
        return Error("\"" + whole + "\": unplug needs a whole number of line changes, 1 or more");
      }
    } else {
      return Error("\"" + whole +
                   "\": unplug= goes with a cable (cable=ft232r, cable=ft232h or cable=gpio)");
    }
  }
  if (gpio_options && !gpio_cable) {
    return Error("\"" + whole + "\": the GPIO line map's options need cable=gpio");
  }
  if (const std::string conflict = GpioMapConflict(s.lines); !conflict.empty()) {
    return Error("\"" + whole + "\": " + conflict);
  }
  if (!ftdi_cable && s.sim.ftdi != FtdiOptions{}) {
    return Error("\"" + whole + "\": pins= and polarity= go with an FTDI cable (cable=ft232r)");
  }
  if (ftdi_cable && s.sim.realtime) {
    return Error("\"" + whole +
                 "\": an FTDI cable's waits are its own clock's; realtime does not go "
                 "with cable=ft232r or cable=ft232h");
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
  if (v.substr(0, 5) == "gpio:") return ParseGpio(v.substr(5), whole);
  if (v.substr(0, 5) == "ftdi:") return ParseFtdi(v.substr(5), whole);
  return Error("has the unknown value \"" + whole + "\"");
}

}  // namespace corvlink
