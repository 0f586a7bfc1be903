// The configuration word as the editor changes it: the default, each click, the read-back
// decode, the caption, and the controls that a word implies (their ids: control_ids_test).
#include "config_word.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace corvane {
namespace {

ConfigControls Controls(Oscillator osc, bool pwrt, bool wdt, bool boden, bool parity) {
  return {osc, pwrt, wdt, boden, parity};
}

// A click as the main window makes it: set the box, then the editor reads all four boxes.
void ClickBox(ConfigWord& word, ConfigOption option, bool tick) {
  ConfigControls boxes = word.Controls();
  switch (option) {
    case ConfigOption::kPowerUpTimer:
      boxes.power_up_timer = tick;
      break;
    case ConfigOption::kWatchdogTimer:
      boxes.watchdog_timer = tick;
      break;
    case ConfigOption::kBrownOutReset:
      boxes.brown_out_reset = tick;
      break;
    case ConfigOption::kParityCheck:
      boxes.parity_check = tick;
      break;
  }
  word.ClickOptions(boxes.power_up_timer, boxes.watchdog_timer, boxes.brown_out_reset,
                    boxes.parity_check);
}

TEST(ConfigWord, DefaultIsHsWithPowerUpTimer) {
  const ConfigWord word;
  EXPECT_EQ(word.word(), 0x3F32);
  EXPECT_EQ(word.encoded(), 0xFCC8);
  EXPECT_EQ(word.Caption(), " FCC8 h ");
  EXPECT_EQ(word.Controls(), Controls(Oscillator::kHS, true, false, false, false));
}

struct ClickCase {
  const char* name;
  std::function<void(ConfigWord&)> click;
  std::int32_t word;
  const char* caption;  // nullptr: only the word is known
  ConfigControls controls;
};

TEST(ConfigWord, ClicksFromDefault) {
  const ClickCase cases[] = {
      {"tick the watchdog timer",
       [](ConfigWord& w) { ClickBox(w, ConfigOption::kWatchdogTimer, true); }, 0x3F36, " FCD9 h ",
       Controls(Oscillator::kHS, true, true, false, false)},
      {"untick the power-up timer",
       [](ConfigWord& w) { ClickBox(w, ConfigOption::kPowerUpTimer, false); }, 0x3F3A, " FCEA h ",
       Controls(Oscillator::kHS, false, false, false, false)},
      {"tick the brown-out reset",
       [](ConfigWord& w) { ClickBox(w, ConfigOption::kBrownOutReset, true); }, 0x3F72, nullptr,
       Controls(Oscillator::kHS, true, false, true, false)},
      {"tick the parity check",
       [](ConfigWord& w) { ClickBox(w, ConfigOption::kParityCheck, true); }, 0x3FB2, nullptr,
       Controls(Oscillator::kHS, true, false, false, true)},
      {"LP", [](ConfigWord& w) { w.ClickOscillator(Oscillator::kLP); }, 0x3F30, " FCC2 h ",
       Controls(Oscillator::kLP, true, false, false, false)},
      {"XT", [](ConfigWord& w) { w.ClickOscillator(Oscillator::kXT); }, 0x3F31, nullptr,
       Controls(Oscillator::kXT, true, false, false, false)},
      {"RC", [](ConfigWord& w) { w.ClickOscillator(Oscillator::kRC); }, 0x3F33, nullptr,
       Controls(Oscillator::kRC, true, false, false, false)},
      {"HS again", [](ConfigWord& w) { w.ClickOscillator(Oscillator::kHS); }, 0x3F32, " FCC8 h ",
       Controls(Oscillator::kHS, true, false, false, false)},
      {"LP then HS",
       [](ConfigWord& w) {
         w.ClickOscillator(Oscillator::kLP);
         w.ClickOscillator(Oscillator::kHS);
       },
       0x3F32, " FCC8 h ", Controls(Oscillator::kHS, true, false, false, false)},
      {"all four boxes at once", [](ConfigWord& w) { w.ClickOptions(false, true, true, true); },
       0x3FFE, nullptr, Controls(Oscillator::kHS, false, true, true, true)},
  };
  for (const ClickCase& c : cases) {
    ConfigWord word;
    c.click(word);
    EXPECT_EQ(word.word(), c.word) << c.name;
    if (c.caption != nullptr) {
      EXPECT_EQ(word.Caption(), c.caption) << c.name;
    }
    EXPECT_EQ(word.Controls(), c.controls) << c.name;
  }
}

struct ReadBackCase {
  std::int32_t read;
  std::int32_t word;
  const char* caption;
  ConfigControls controls;
};

TEST(ConfigWord, ReadBackDecodes) {
  const ReadBackCase cases[] = {
      // An erased part.
      {0xFFFF, 0x3FFF, " FFFD h ", Controls(Oscillator::kRC, false, true, true, true)},
      {0x0000, 0x3F30, " FCC2 h ", Controls(Oscillator::kLP, true, false, false, false)},
      // The default's data bits with both parity bits wrong: the caption is the word's own.
      {0xFCCB, 0x3F32, " FCC8 h ", Controls(Oscillator::kHS, true, false, false, false)},
      // Bits 4, 5 and 8..13 read as 0 are set; the part's option bits are kept.
      {0x00C8, 0x3F32, " FCC8 h ", Controls(Oscillator::kHS, true, false, false, false)},
      {0x0304, 0x3FF1, nullptr, Controls(Oscillator::kXT, true, false, true, true)},
  };
  for (const ReadBackCase& c : cases) {
    const ConfigWord word = ConfigWord::FromReadBack(c.read);
    EXPECT_EQ(word.word(), c.word) << std::hex << c.read;
    if (c.caption != nullptr) {
      EXPECT_EQ(word.Caption(), c.caption) << std::hex << c.read;
    }
    EXPECT_EQ(word.Controls(), c.controls) << std::hex << c.read;
  }
}

// For every value the part can give, the decoded word keeps bits 4, 5 and 8..13 set, and the
// controls it implies, clicked into a fresh editor, give the same word back.
TEST(ConfigWord, EveryReadBackAgreesWithItsControls) {
  for (std::int32_t r = 0; r <= 0xFFFF; ++r) {
    const ConfigWord read = ConfigWord::FromReadBack(r);
    ASSERT_EQ(read.word(), ((r >> 2) & 0x00CF) | 0x3F30) << std::hex << r;
    const ConfigControls c = read.Controls();
    ConfigWord clicked;
    clicked.ClickOscillator(c.oscillator);
    clicked.ClickOptions(c.power_up_timer, c.watchdog_timer, c.brown_out_reset, c.parity_check);
    ASSERT_EQ(clicked, read) << std::hex << r;
  }
}

// After a read-back the boxes already agree with their bits, so a click changes only its own.
TEST(ConfigWord, ClickAfterReadBackChangesOnlyItsBit) {
  const struct {
    ConfigOption option;
    std::int32_t bit;
  } boxes[] = {{ConfigOption::kPowerUpTimer, 1 << 3},
               {ConfigOption::kWatchdogTimer, 1 << 2},
               {ConfigOption::kBrownOutReset, 1 << 6},
               {ConfigOption::kParityCheck, 1 << 7}};
  for (const std::int32_t r : {0x0000, 0xFFFF, 0xFCCB, 0x0304}) {
    for (const auto& box : boxes) {
      ConfigWord word = ConfigWord::FromReadBack(r);
      const std::int32_t before = word.word();
      ClickBox(word, box.option, !word.ticked(box.option));
      EXPECT_EQ(word.word(), before ^ box.bit)
          << std::hex << r << " box " << static_cast<int>(box.option);
    }
  }
}

TEST(ConfigWord, TheReportNamesEveryOptionAsTheWordHoldsIt) {
  ConfigWord all;
  all.ClickOscillator(Oscillator::kRC);
  all.ClickOptions(false, true, true, true);
  EXPECT_EQ(all.word(), 0x3FFF);
  EXPECT_EQ(DescribeConfigWord(all),
            "config=0x3FFF encoded=0xFFFD osc=RC pwrt=off wdt=on boden=on parity=on\n");
  EXPECT_EQ(DescribeConfigWord(ConfigWord()),
            "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off\n");
}

TEST(ConfigWord, ReportsOfAWordReadBackAndOfAnyWord) {
  // The editor's word first, then the 14 bits the part holds.
  EXPECT_EQ(DescribeReadBack(0xFCC8),
            "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off "
            "raw=0x3F32 code-protect=off\n");
  // Code-protect bits 4 and 5 clear: the editor takes them as set, the raw word keeps them.
  EXPECT_EQ(DescribeReadBack(0x3F02 << 2),
            "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off "
            "raw=0x3F02 code-protect=on\n");
  EXPECT_EQ(DescribeOptions(0x3F02), "osc=HS pwrt=on wdt=off boden=off parity=off code-protect=on");
  EXPECT_EQ(DescribeOptions(0x3FFF), "osc=RC pwrt=off wdt=on boden=on parity=on code-protect=off");
}

// A file's own word goes into the editor only when the editor can show it whole: no code-protect
// bit clear, nothing above bit 13.
TEST(ConfigWord, AFilesWordIsTakenOnlyWhenTheEditorCanHoldIt) {
  struct Case {
    std::int32_t word;
    bool taken;
    ConfigControls shown;
  };
  const Case cases[] = {
      // __CONFIG _XT_OSC & _WDT_ON & _PWRTE_OFF
      {0x3FFD, true, Controls(Oscillator::kXT, false, true, true, true)},
      {0x3F32, true, Controls(Oscillator::kHS, true, false, false, false)},
      {0x3F30, true, Controls(Oscillator::kLP, true, false, false, false)},
      {0x3FCD, false, {}},  // bits 4, 5 clear: code protection
      {0x1FFD, false, {}},  // bit 13 clear
      {0x4000 | 0x3FFD, false, {}},
      {-1, false, {}},
  };
  for (const Case& c : cases) {
    const std::optional<ConfigWord> word = ConfigWord::FromFile(c.word);
    ASSERT_EQ(word.has_value(), c.taken) << std::hex << c.word;
    if (!word) continue;
    EXPECT_EQ(word->word(), c.word);
    EXPECT_EQ(word->Controls(), c.shown) << std::hex << c.word;
  }
}

}  // namespace
}  // namespace corvane
