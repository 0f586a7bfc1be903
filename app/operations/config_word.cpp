#include "config_word.h"

#include <corvlink.h>

#include <cstdio>

#include "part_choice.h"
#include "part_options.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

// The bits of an option box, and whether a tick sets them (the power-up timer's is inverted:
// the part enables it with a 0): the table's mask and its value "on".
struct OptionBit {
  std::int32_t mask;
  bool set_when_ticked;
};

constexpr OptionBit Bit(ConfigOption option) {
  const corvlink::PartOption& o = TableOption(option);
  return {o.mask, o.values[0].bits == o.mask};
}

// "osc=HS pwrt=on wdt=off boden=off parity=off": the part's options that protect no code.
std::string OptionFields(const ConfigWord& word) {
  return corvane::OptionFields(Part(), word.word());
}

// "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off".
std::string WordFields(const ConfigWord& word) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "config=0x%04X encoded=0x%04X ",
                static_cast<unsigned>(word.word()),
                static_cast<unsigned>(word.encoded()) & 0xFFFFu);
  return numbers + OptionFields(word);
}

// " code-protect=on" / " code-protect=off".
std::string_view CodeProtectField(std::int32_t word) {
  return CodeProtected(word) ? " code-protect=on" : " code-protect=off";
}

}  // namespace

bool ConfigControls::ticked(ConfigOption option) const {
  switch (option) {
    case ConfigOption::kPowerUpTimer:
      return power_up_timer;
    case ConfigOption::kWatchdogTimer:
      return watchdog_timer;
    case ConfigOption::kBrownOutReset:
      return brown_out_reset;
    case ConfigOption::kParityCheck:
      return parity_check;
  }
  return false;
}

ConfigWord ConfigWord::FromReadBack(std::int32_t read) {
  // The oscillator and option bits from the part, the code-protect bits set.
  return ConfigWord(DecodeWord(read) | Part().code_protect_bits);
}

std::optional<ConfigWord> ConfigWord::FromFile(std::int32_t word) {
  if (!Part().fits_word(word) || Part().code_protected(word)) return std::nullopt;
  return ConfigWord(word);
}

void ConfigWord::ClickOscillator(Oscillator osc) {
  const std::int32_t mask = kEditorPart.options[0].mask;
  word_ = (word_ & ~mask) | static_cast<std::int32_t>(osc);
}

void ConfigWord::ClickOption(ConfigOption option, bool ticked) {
  const OptionBit bit = Bit(option);
  // Ticking the power-up timer clears bit 3, 0x3F3A to 0x3F32; ticking the watchdog sets bit 2,
  // 0x3F32 to 0x3F36.
  if (ticked == bit.set_when_ticked) {
    word_ |= bit.mask;
  } else {
    word_ &= ~bit.mask;
  }
}

void ConfigWord::ClickOptions(bool power_up_timer, bool watchdog_timer, bool brown_out_reset,
                              bool parity_check) {
  ClickOption(ConfigOption::kPowerUpTimer, power_up_timer);
  ClickOption(ConfigOption::kWatchdogTimer, watchdog_timer);
  ClickOption(ConfigOption::kBrownOutReset, brown_out_reset);
  ClickOption(ConfigOption::kParityCheck, parity_check);
}

std::int32_t ConfigWord::encoded() const { return Part().Encode(word_); }

std::string ConfigWord::Caption() const {
  char text[16];
  std::snprintf(text, sizeof text, texts::kConfigCaptionFormat,
                static_cast<unsigned>(encoded()) & 0xFFFFu);
  return text;
}

bool ConfigWord::ticked(ConfigOption option) const {
  const OptionBit bit = Bit(option);
  // The polarity rule of ClickOption read backwards: in 0x3F32 bit 3 is 0, which shows the
  // power-up timer as ticked.
  return ((word_ & bit.mask) != 0) == bit.set_when_ticked;
}

ConfigControls ConfigWord::Controls() const {
  ConfigControls controls;
  controls.oscillator = oscillator();
  controls.power_up_timer = ticked(ConfigOption::kPowerUpTimer);
  controls.watchdog_timer = ticked(ConfigOption::kWatchdogTimer);
  controls.brown_out_reset = ticked(ConfigOption::kBrownOutReset);
  controls.parity_check = ticked(ConfigOption::kParityCheck);
  return controls;
}

std::string DescribeConfigWord(const ConfigWord& word) { return WordFields(word) + '\n'; }

std::string DescribeOptions(std::int32_t word) {
  // The oscillator and option bits as the editor would take them from a part holding the word.
  return OptionFields(ConfigWord::FromReadBack(Part().Encode(word))) +
         std::string(CodeProtectField(word));
}

std::string DescribeReadBack(std::int32_t read) {
  // Kept apart from FromReadBack's word, which would report code protection as off whatever the
  // part holds.
  const std::int32_t raw = DecodeWord(read);
  char number[16];
  std::snprintf(number, sizeof number, " raw=0x%04X", static_cast<unsigned>(raw));
  return WordFields(ConfigWord::FromReadBack(read)) + number + std::string(CodeProtectField(raw)) +
         '\n';
}

}  // namespace corvane
