// The write run: load the file, check that the part can take it when asked (the pre-write check),
// program every word, the ID words when asked and the configuration word, switch the part off and
// on, verify, switch it off. One run per opening of the write dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device.h"
#include "hex_loader.h"
#include "part_choice.h"
#include "part_session.h"
#include "port_table.h"
#include "report_line_text.h"
#include "run_view.h"

namespace corvane {

// What a run programs as its configuration word, decided from the file as the run loaded it.
struct LoadedConfig {
  // The 14-bit word; none refuses the run before any device call, under "File Err Report".
  std::optional<std::int32_t> word;
  std::string report;  // the report line's text of a refusal
  std::string detail;  // shown with the run's detail (why the word is this one, or the refusal)
};

// How long the part is held switched off between its programming and its verify: one second
// unless a production line asks for less, down to the least the run allows. No least time for
// the supply and the programming voltage to stay off before program/verify mode is entered again
// was found in the part's programming document, so the least is the program's own and kept
// conservative: a tenth of the second, for an adapter's supply and its decoupling to fall away.
inline constexpr int kPowerOffMs = 1000;
inline constexpr int kLeastPowerOffMs = 100;
inline constexpr int kLargestPowerOffMs = 60000;

struct WriteSetup {
  int port = kDefaultPort;
  std::int32_t timing = 0;
  std::int32_t config_word = corvane::Part().default_config;  // 14 bits as edited; encoded here
  std::string image_path;  // kept whole: a cut path names another file
  // The power cycle's pause, in milliseconds; a real sleep unless a test or a front end that
  // must stay responsive gives its own.
  std::function<void(int)> sleep;
  // The power cycle's pause, kLeastPowerOffMs..kLargestPowerOffMs (a value outside is taken as
  // the nearest of the two).
  int power_off_ms = kPowerOffMs;
  // Before the first programming pulse, read the whole part (every program word, the ID words, the
  // configuration word) and refuse when a word of the file needs a 1 where the part already holds
  // a 0 (an EPROM cell that a pulse cannot set again), or when the part holds anything but erased
  // cells where the file leaves a word empty (a gap, above its last word, an ID word the run does
  // not program). The refusal names the first such word; for a word the file gives, as the write
  // would report it after its tries.
  bool precheck = false;
  // The program file loaded already (the command-line tool loads it once to look at its
  // configuration word and for standard input): the run takes this image and never opens
  // `image_path`, which then only names the file in the report line. Without it the run loads
  // `image_path` at its start.
  std::shared_ptr<const HexLoader> loaded = nullptr;
  // Asked once the file has loaded at the start of a run, before any device call: the
  // configuration word to program and verify, taken from that very load, so that a file replaced
  // after the dialog opened is never written as its new program with the old file's word. Without
  // it the run keeps `config_word`.
  std::function<LoadedConfig(const HexLoader&)> config_from_load = nullptr;
};

// Where a run was when it ended early (stopped on request).
enum class RunPhase { kNotStarted, kPrecheck, kProgramming, kConfigWord, kPowerCycle, kVerifying };
struct StopPoint {
  RunPhase phase = RunPhase::kNotStarted;
  int address = 0;  // the word that was next when it stopped
};

class WriteRun {
 public:
  static constexpr int kPowerCycleMs = kPowerOffMs;

  // The dialog's set-up: tells whether the file can be opened, shows the short name or that the
  // file is missing, and the encoded configuration word.
  WriteRun(RunView& view, WriteSetup setup, Device& device = LibraryDevice());

  // A click of either box: Config is usable only while Rs-Mode is ticked.
  void OnModeBoxClicked(bool rs_mode_ticked, bool config_ticked);

  // Programs with the datasheet's overprogramming (WriterOverprogramSet) instead of the plain
  // tries; reports, texts and outcomes stay those of the plain run. Off unless asked for.
  void SetOverprogram(bool on) { overprogram_ = on; }
  bool overprogram() const { return overprogram_; }

  // Programs and verifies the file's four ID words too (word addresses 0x2000..0x2003): programmed
  // after the program words and before the configuration word, with the same tries (and
  // overprogramming), verified after the configuration word. An ID word the file does not give is
  // left alone when programming and verified as erased. The pre-write check reads them too. Off
  // unless asked for; without it the pre-write check wants the part's ID words erased.
  void SetIdWords(bool on) { id_words_ = on; }

  // The verify alone compares the whole program memory: above the file's last word the part must
  // hold erased words, as the write's pre-write check wants it (another program's data there
  // fails the verify). On: only the file's words, up to its last one, are compared.
  void SetOnlyFileWords(bool on) { only_file_words_ = on; }

  // The whole job. Afterwards the start button and both boxes are disabled.
  RunOutcome StartRun();

  // The verify half alone: load, enter programming mode, verify words and configuration word.
  RunOutcome StartVerify();

  bool can_start() const { return file_opened_; }
  bool rs_mode_flag() const { return rs_mode_flag_; }
  bool config_flag() const { return config_flag_; }
  int progress_position() const { return progress_position_; }
  // The 14-bit configuration word the run programs and verifies (taken from the load once a run
  // has loaded the file with config_from_load).
  std::int32_t config_word() const { return setup_.config_word; }
  // Where the last run stopped, when it was stopped on request.
  const StopPoint& stop_point() const { return stop_point_; }
  const HexLoader& loader() const { return loader_; }
  // The device checksum of the part once this run's words are in it: the file's program words,
  // the configuration word and the ID words the run programs (erased where it programs none).
  DeviceChecksum checksum() const;
  // The last run was refused by the pre-write check: no pulse was given.
  bool precheck_refused() const { return precheck_refused_; }
  // The last verify failed at a word above the file's last one.
  bool beyond_file_refused() const { return beyond_file_refused_; }
  // The run programs and compares the configuration word (not Rs-Mode without its Config box).
  bool ConfigWordInRun() const { return !rs_mode_flag_ || config_flag_; }
  // The last run's checksum() is what the part holds: the configuration word was in the run,
  // and under code protection the ID words were written or compared.
  bool ChecksumKnown() const;

 private:
  enum class Step { kGoOn, kFailed, kStopped };

  // What of a 16-bit word the comparisons look at: without its parity bits in Rs-Mode.
  std::int32_t Compared(std::int32_t word) const {
    return rs_mode_flag_ ? word & Part().data_line_mask() : word;
  }
  void Progress(int address);
  void Fail(std::string_view heading);
  bool LoadAndCheckPort(RunOutcome& outcome);
  // The configuration word from the file as loaded (config_from_load); false refuses the run.
  bool TakeLoadedConfig();
  Step Stop(RunPhase phase, int address);
  Step Precheck();
  bool CellTakes(int address, std::int32_t cell, std::int32_t word, std::string_view why);
  // One word with the tries; a failure shows its report under "Write Err Report".
  Step ProgramWord(int address, std::int32_t word);
  Step Program();
  Step ProgramConfig();
  Step ProgramIds();
  // One word read back and compared (kNoWord: as erased); a difference shows its report under
  // "Verify Err Report".
  Step VerifyWord(int address, std::int32_t word);
  // After a difference at program word `address`: when the part's configuration word protects
  // that word, shows that the part cannot be verified instead, and returns true.
  bool ShowIfProtected(int address);
  Step VerifyIds();
  // The ID word the run programs at ID word `index`, 0xFFFF (left alone) where the file has none.
  std::int32_t IdWord(int index) const;
  // Leaves the configuration area: the part off and on again in programming mode at address 0.
  void Reenter();
  // The part off for setup_.power_off_ms and on again in programming mode; false when a stop was
  // asked for meanwhile (the part then stays off).
  bool PowerCycle();
  // The program words up to the file's last one; with `whole`, the rest of the program memory
  // too, which must read erased.
  Step Verify(bool whole = false);
  Step VerifyConfig();
  RunOutcome Finish(Step step, std::string_view ok_heading);

  RunView& view_;
  Device& device_;
  WriteSetup setup_;
  // The part during a run: on from the first program word to Finish, and off when the run is
  // left early or the run itself goes.
  PartSession part_{device_, setup_.port};
  bool file_opened_ = false;
  std::int32_t encoded_config_word_ = 0;
  ReportText report_text_;
  bool rs_mode_flag_ = false;
  bool config_flag_ = false;
  int progress_position_ = 0;
  StopPoint stop_point_;
  bool overprogram_ = false;
  bool id_words_ = false;
  bool verify_only_ = false;
  bool precheck_refused_ = false;
  bool only_file_words_ = false;
  bool beyond_file_refused_ = false;
  // The run's own loader when no loaded file was given, else none.
  std::shared_ptr<HexLoader> own_loader_;
  std::shared_ptr<const HexLoader> held_loader_;
  const HexLoader& loader_;  // the one the run takes its image from
};

}  // namespace corvane
