// The configuration word as the main window's editor holds it: the oscillator in bits 1..0, four
// option bits, and the part's code-protect bits (4, 5 and 8..13) always set. The editor's controls
// and the word always agree; this type is the word, and tells which controls it implies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "part_choice.h"
#include "part_description.h"

namespace corvane {

// Where the configuration word of a write comes from: the editor's default as the program
// starts, the program file's own (__CONFIG), or the editor as the user set it.
enum class ConfigSource { kDefault, kFile, kEditor };

// The editor is the PIC16C715's: its radio buttons and boxes stand for options of that part's
// table, whose names, bits and values are the one account of them.
inline constexpr const corvlink::PartDescription& kEditorPart = corvlink::kPic16c715;

// The value of bits 1..0: the oscillator option's values.
enum class Oscillator : std::int32_t { kLP = 0, kXT = 1, kHS = 2, kRC = 3 };

// The four option boxes, in the order the editor reads them after a click; each stands for the
// option at that index of the editor part's table, and a tick means its value "on".
enum class ConfigOption {
  kPowerUpTimer = 1,
  kWatchdogTimer = 2,
  kBrownOutReset = 3,
  kParityCheck = 4
};

inline constexpr std::array<Oscillator, 4> kOscillators = {Oscillator::kHS, Oscillator::kXT,
                                                           Oscillator::kRC, Oscillator::kLP};
inline constexpr std::array<ConfigOption, 4> kConfigOptions = {
    ConfigOption::kPowerUpTimer, ConfigOption::kWatchdogTimer, ConfigOption::kBrownOutReset,
    ConfigOption::kParityCheck};

// The table's option a box stands for.
constexpr const corvlink::PartOption& TableOption(ConfigOption option) {
  return kEditorPart.options[static_cast<int>(option)];
}

namespace config_word_checks {
constexpr bool Named(int index, std::string_view name) {
  return std::string_view(kEditorPart.options[index].name) == name;
}
// Each box's option has the two values "on" and "off", and the radio buttons' values are the
// oscillator option's own.
constexpr bool OnOff(ConfigOption option) {
  const corvlink::PartOption& o = TableOption(option);
  return o.value_count == 2 && std::string_view(o.values[0].name) == "on" &&
         std::string_view(o.values[1].name) == "off" && o.values[0].bits != o.values[1].bits;
}
constexpr bool Oscillators() {
  const corvlink::PartOption& osc = kEditorPart.options[0];
  if (osc.mask != 0x3 || osc.value_count != static_cast<int>(kOscillators.size())) return false;
  for (int i = 0; i < osc.value_count; ++i) {
    if (osc.values[i].bits !=
        static_cast<std::int32_t>(kOscillators[static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  return true;
}
}  // namespace config_word_checks
static_assert(config_word_checks::Named(0, "osc") && config_word_checks::Oscillators());
static_assert(config_word_checks::Named(1, "pwrt") && config_word_checks::Named(2, "wdt") &&
              config_word_checks::Named(3, "boden") && config_word_checks::Named(4, "parity"));
static_assert(config_word_checks::OnOff(ConfigOption::kPowerUpTimer) &&
              config_word_checks::OnOff(ConfigOption::kWatchdogTimer) &&
              config_word_checks::OnOff(ConfigOption::kBrownOutReset) &&
              config_word_checks::OnOff(ConfigOption::kParityCheck));

// What a word shows in the editor: the checked radio button and the ticked boxes.
struct ConfigControls {
  Oscillator oscillator = Oscillator::kHS;
  bool power_up_timer = false;
  bool watchdog_timer = false;
  bool brown_out_reset = false;
  bool parity_check = false;

  bool ticked(ConfigOption option) const;
  friend bool operator==(const ConfigControls&, const ConfigControls&) = default;
};

class ConfigWord {
 public:
  // The word at every start of the program: the part's default (HS, power-up timer on, watchdog,
  // brown-out reset and parity check off).
  ConfigWord() = default;

  // The word taken from what ConfigRead gives (data in bits 15..2, parity in bits 1..0): the
  // part's oscillator and option bits, the code-protect bits set whatever the part holds (no
  // control sets them), the parity dropped.
  static ConfigWord FromReadBack(std::int32_t read);
  // A program file's own word (__CONFIG), when the editor can hold it as it is: 14 bits with no
  // code-protect bit cleared. None for any other, which the editor must never change unsaid.
  static std::optional<ConfigWord> FromFile(std::int32_t word);

  // A click of an oscillator's radio button: bits 1..0, nothing else.
  void ClickOscillator(Oscillator osc);

  // A click of any option box: all four boxes are read, so the word takes every box's state.
  void ClickOptions(bool power_up_timer, bool watchdog_timer, bool brown_out_reset,
                    bool parity_check);
  // A click that ticks or unticks one box while the others agree with the word.
  void ClickOption(ConfigOption option, bool ticked);

  std::int32_t word() const { return word_; }
  // MakeParity of the word: what the part holds, and what the configuration button shows.
  std::int32_t encoded() const;
  // The configuration button's caption: " FCC8 h ".
  std::string Caption() const;

  Oscillator oscillator() const {
    return static_cast<Oscillator>(word_ & kEditorPart.options[0].mask);
  }
  bool ticked(ConfigOption option) const;
  ConfigControls Controls() const;

  friend bool operator==(const ConfigWord&, const ConfigWord&) = default;

 private:
  explicit constexpr ConfigWord(std::int32_t word) : word_(word) {}

  std::int32_t word_ = corvane::Part().default_config;
};

// The command-line tool's report of a word, one line with its newline:
// "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off".
std::string DescribeConfigWord(const ConfigWord& word);

// Any of the part's code-protect bits 0 protects the program memory, for good on a
// one-time-programmable part.
inline bool CodeProtected(std::int32_t word) { return corvane::Part().code_protected(word); }

// Any 14-bit word's options, as the command-line tool names them:
// "osc=HS pwrt=on wdt=off boden=off parity=off code-protect=off".
std::string DescribeOptions(std::int32_t word);

// The 14 bits of a word as the part gives it (on the PIC16C715: data in bits 15..2, parity in
// bits 1..0).
inline std::int32_t DecodeWord(std::int32_t read) { return corvane::Part().Decode(read); }

// The command-line tool's report of a configuration word read back, one line with its newline:
// DescribeConfigWord's line of the word as the editor takes it (FromReadBack), then the 14 bits
// the part holds, code-protect bits included: "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on
// wdt=off boden=off parity=off raw=0x3F32 code-protect=off".
std::string DescribeReadBack(std::int32_t read);

}  // namespace corvane
