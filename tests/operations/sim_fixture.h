// A simulated part for the runs: each test gets a part of its own (sim_device.h's TestPart: a
// folder with a fresh part file and a trace, and a device on them) to hand the runs; it can preset
// the part's words and read them back with a small Intel HEX reader of its own. The folder goes at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_text.h"
#include "common/hex_record.h"
#include "run_view.h"
#include "sim_device.h"

namespace corvane_tests {

// Intel HEX text of 16-bit words at word addresses (low byte first, byte address 2 x word).
inline std::string HexOfWords(const std::map<int, int>& words) {
  std::string out;
  for (const auto& [address, word] : words) {
    out += Record(0, address * 2, {word & 0xFF, (word >> 8) & 0xFF});
  }
  return out + ":00000001FF\r\n";
}

// Every data word of an Intel HEX text, by word address.
inline std::map<int, int> WordsOfHex(const std::string& text) {
  std::map<int, int> bytes;
  std::istringstream in(text);
  std::string line;
  int upper = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != ':') continue;
    auto byte = [&](std::size_t i) { return std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16); };
    const int count = byte(0);
    const int address = (byte(1) << 8) | byte(2);
    const int type = byte(3);
    if (type == 4) upper = (byte(4) << 24) | (byte(5) << 16);
    if (type != 0) continue;
    for (int i = 0; i < count; ++i) bytes[upper + address + i] = byte(4 + i);
  }
  std::map<int, int> words;
  for (const auto& [at, value] : bytes) {
    const int word = at / 2;
    if (words.count(word) == 0) words[word] = 0xFFFF;
    words[word] =
        (at % 2 == 0) ? ((words[word] & 0xFF00) | value) : ((words[word] & 0x00FF) | (value << 8));
  }
  return words;
}

class SimPartTest : public ::testing::Test {
 protected:
  void SetUp() override { part_ = std::make_unique<TestPart>(SimOptions(), /*traced=*/true); }

  // The part saved and its lock released before its folder goes.
  void TearDown() override { part_.reset(); }

  // Extra sim options, e.g. ",pulses=5".
  virtual std::string SimOptions() const { return ""; }

  // The device the runs are given.
  SimDevice& device() { return part_->device(); }
  // Another port setting (as CORVLINK_PORT would give it) before the first device call.
  void SetPortSetting(const std::string& setting) { device().WriterPortSelect(setting.c_str()); }

  std::filesystem::path part() const { return part_->part(); }
  std::filesystem::path trace() const { return part_->trace(); }
  std::filesystem::path file(const std::string& name) const { return part_->file(name); }

  // Presets the part's cells (encoded 16-bit words) before the device first looks at it.
  void PresetPart(const std::map<int, int>& words) { Spit(part(), HexOfWords(words)); }
  std::map<int, int> PartWords() const { return WordsOfHex(Slurp(part())); }

  std::unique_ptr<TestPart> part_;
};

// Records what a run shows.
class RecordingView : public corvane::RunView {
 public:
  void ShowHeading(std::string_view text) override { heading = text; }
  void ShowReport(std::string_view text) override { report = text; }
  void ShowDetail(std::string_view text) override { detail = text; }
  void ShowConfigDisplay(std::string_view text) override { config_display = text; }
  void ShowProgress(int position) override {
    progress.push_back(position);
    if (stop_after_progress > 0 && static_cast<int>(progress.size()) >= stop_after_progress) {
      stop = true;
    }
  }
  void EnableControl(corvane::RunControl control, bool on) override {
    enabled[static_cast<int>(control)] = on;
  }
  void CheckControl(corvane::RunControl control, bool on) override {
    checked[static_cast<int>(control)] = on;
  }
  bool StopRequested() override { return stop; }

  bool Enabled(corvane::RunControl c) const { return enabled[static_cast<int>(c)]; }
  bool Checked(corvane::RunControl c) const { return checked[static_cast<int>(c)]; }

  std::string heading, report, detail, config_display;
  std::vector<int> progress;
  bool enabled[3] = {true, true, true};
  bool checked[3] = {false, false, false};
  bool stop = false;
  int stop_after_progress = 0;
};

}  // namespace corvane_tests
