#include "write_run.h"

#include <corvlink.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "config_word.h"
#include "face.h"
#include "part_choice.h"
#include "part_session.h"
#include "port_check.h"
#include "short_name.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// "[%04Xh]-[%04Xh - %04Xh]": address, expected word, word read back.
std::string WordReport(int address, int expected, int read) {
  char text[64];
  std::snprintf(text, sizeof text, texts::kWordReportFormat, static_cast<unsigned>(address),
                static_cast<unsigned>(expected), static_cast<unsigned>(read));
  return text;
}

// "[Config  %04Xh - %04Xh]": encoded configuration word, word read back.
std::string ConfigReport(int expected, int read) {
  char text[64];
  std::snprintf(text, sizeof text, texts::kConfigReportFormat, static_cast<unsigned>(expected),
                static_cast<unsigned>(read));
  return text;
}

// A file's word as a listing shows it: the 14 bits, or "none".
std::string ListedFileWord(std::int32_t word) {
  if (word == kNoWord) return std::string(texts::Detail(texts::kListingNoWord));
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word) & 0xFFFFu);
  return text;
}

// A word the part gives (data in bits 15..2) as a listing shows it, or "erased".
std::string ListedPartWord(std::int32_t read) {
  if (ReadsErased(read)) return std::string(texts::Detail(texts::kListingErased));
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(DecodeWord(read)));
  return text;
}

// Beside a word report: the file's and the part's words as the listing shows them.
std::string ListingDetail(int address, std::int32_t file_word, std::int32_t read) {
  if (address == Part().config_address) {
    return texts::FormatDetail(texts::kListingConfigFormat, ListedFileWord(file_word).c_str(),
                               ListedPartWord(read).c_str());
  }
  return texts::FormatDetail(texts::kListingWordsFormat, static_cast<unsigned>(address),
                             ListedFileWord(file_word).c_str(), ListedPartWord(read).c_str());
}

// Why the pre-write check refused a word the file gives, for the front end's detail line.
std::string PrecheckDetail(int address, std::int32_t wanted, std::int32_t cell,
                           std::int32_t after) {
  return texts::FormatDetail(texts::kPrecheckDetailFormat, static_cast<unsigned>(address),
                             static_cast<unsigned>(wanted), static_cast<unsigned>(cell),
                             static_cast<unsigned>(after));
}

// Why it refused a word the file leaves empty.
std::string PrecheckEmptyDetail(int address, std::string_view why, std::int32_t cell) {
  return texts::FormatDetail(texts::kPrecheckEmptyDetailFormat, static_cast<unsigned>(address),
                             std::string(texts::Detail(why)).c_str(), static_cast<unsigned>(cell));
}

// The two parity bits of a line word as binary digits: "10".
std::string ParityBits(std::int32_t word) {
  return std::string{static_cast<char>('0' + ((word >> 1) & 1)),
                     static_cast<char>('0' + (word & 1))};
}

// Beside a difference in the parity bits alone.
std::string ParityOnlyDetail(std::int32_t expected, std::int32_t read) {
  char text[512];
  std::snprintf(text, sizeof text, texts::Tr(texts::kParityOnlyDetailFormat).c_str(),
                ParityBits(expected).c_str(), ParityBits(read).c_str());
  return text;
}

// Whether the program file is there to be loaded, looked at without opening it: a pipe has one
// reader, the load, and a device is never opened to see.
bool FileThere(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

}  // namespace

WriteRun::WriteRun(RunView& view, WriteSetup setup, Device& device)
    : view_(view),
      device_(device),
      setup_(std::move(setup)),
      own_loader_(setup_.loaded ? nullptr : std::make_shared<HexLoader>()),
      held_loader_(setup_.loaded ? setup_.loaded : own_loader_),
      loader_(*held_loader_) {
  if (!setup_.sleep) setup_.sleep = RealSleep;

  view_.CheckControl(RunControl::kRsMode, false);
  view_.CheckControl(RunControl::kConfig, false);
  view_.EnableControl(RunControl::kConfig, false);

  // Looked at only to see whether it is there to load; a file loaded already is there when it
  // could be opened.
  if (setup_.loaded ? setup_.loaded->fileOpened() : FileThere(setup_.image_path)) {
    file_opened_ = true;
    report_text_.Set(BracketedShortName(setup_.image_path));
    view_.ShowHeading(texts::kFileNameHeading);
    view_.ShowReport(report_text_.view());
  } else {
    view_.ShowHeading(texts::kErrReportHeading);
    view_.ShowReport(texts::Tr(texts::kFileMissing));
    view_.EnableControl(RunControl::kStart, false);
    view_.EnableControl(RunControl::kRsMode, false);
  }

  encoded_config_word_ = device_.MakeParity(setup_.config_word);
  char display[16];
  std::snprintf(display, sizeof display, texts::kConfigDisplayFormat,
                static_cast<unsigned>(encoded_config_word_));
  view_.ShowConfigDisplay(display);
  view_.ShowProgress(0);
}

void WriteRun::OnModeBoxClicked(bool rs_mode_ticked, bool config_ticked) {
  if (rs_mode_ticked) {
    rs_mode_flag_ = true;
    view_.EnableControl(RunControl::kConfig, true);
  } else {
    rs_mode_flag_ = false;
    config_ticked = false;
    view_.CheckControl(RunControl::kConfig, false);
    view_.EnableControl(RunControl::kConfig, false);
  }
  config_flag_ = config_ticked;
}

void WriteRun::Progress(int address) {
  progress_position_ = address;
  view_.ShowProgress(address);
}

void WriteRun::Fail(std::string_view heading) {
  view_.ShowHeading(heading);
  view_.ShowReport(report_text_.view());
}

// The load first: a file that does not load makes no device call at all. Then the port check,
// so a port that cannot be driven is told as such and not as a part that failed.
bool WriteRun::LoadAndCheckPort(RunOutcome& outcome) {
  if (own_loader_) {
    own_loader_->LoadHexFile(setup_.image_path.c_str(), report_text_);
  } else if (loader_.errorFlag()) {
    report_text_.Set(loader_.message());
  }
  if (loader_.errorFlag() != 0) {
    Fail(texts::kFileErrHeading);
    // Where in the file and why; the command-line tool has said the system's reason already when
    // it loaded the file.
    if (!loader_.detail().empty()) {
      view_.ShowDetail(loader_.detail());
    } else if (own_loader_ && !loader_.reason().empty()) {
      view_.ShowDetail(loader_.reason());
    }
    outcome = RunOutcome::kFailed;
    return false;
  }
  // The ID words are 14-bit words like the program words: a run that programs or compares them
  // refuses a file that gives a wider one, as the loader refuses such a program word.
  if (id_words_) {
    if (const auto refusal = loader_.TooWideIdWordRefusal()) {
      report_text_.Set(refusal->message);
      Fail(texts::kFileErrHeading);
      view_.ShowDetail(refusal->detail);
      outcome = RunOutcome::kFailed;
      return false;
    }
  }
  if (setup_.config_from_load && !TakeLoadedConfig()) {
    outcome = RunOutcome::kFailed;
    return false;
  }
  const PortCheck port = part_.Check();
  if (!port.ok()) {
    report_text_.Set(port.short_report);
    ShowPortError(view_, port);
    outcome = RunOutcome::kPortError;
    return false;
  }
  return true;
}

bool WriteRun::TakeLoadedConfig() {
  const LoadedConfig taken = setup_.config_from_load(loader_);
  if (!taken.detail.empty()) view_.ShowDetail(taken.detail);
  if (!taken.word) {
    report_text_.Set(taken.report);
    Fail(texts::kFileErrHeading);
    return false;
  }
  setup_.config_word = *taken.word;
  encoded_config_word_ = device_.MakeParity(setup_.config_word);
  char display[16];
  std::snprintf(display, sizeof display, texts::kConfigDisplayFormat,
                static_cast<unsigned>(encoded_config_word_));
  view_.ShowConfigDisplay(display);
  return true;
}

WriteRun::Step WriteRun::Stop(RunPhase phase, int address) {
  stop_point_ = {phase, address};
  return Step::kStopped;
}

// Whether a cell that holds `cell` can still take the file's `word` (pulses only clear bits);
// when not, shows what the write would report at `address` after its tries. A word the file
// leaves empty (`why` says how) is never programmed: the cell must be erased already.
bool WriteRun::CellTakes(int address, std::int32_t cell, std::int32_t word, std::string_view why) {
  if (word == kNoWord) {
    if (Compared(cell) == Compared(Part().blank)) return true;
    report_text_.Set(WordReport(address, Part().blank, cell));
    view_.ShowDetail(PrecheckEmptyDetail(address, why, cell) + "; " +
                     ListingDetail(address, word, cell));
    Fail(texts::kWriteErrHeading);
    return false;
  }
  const std::int32_t wanted = device_.MakeParity(word);
  const std::int32_t after = cell & wanted;
  if (Compared(after) == Compared(wanted)) return true;
  report_text_.Set(WordReport(address, wanted, after));
  view_.ShowDetail(PrecheckDetail(address, wanted, cell, after) + "; " +
                   ListingDetail(address, word, cell));
  Fail(texts::kWriteErrHeading);
  return false;
}

// Reads only, the whole part: a pulse can clear a cell's bits but never set one, so a word whose
// 1 bits the part lacks would fail after all its pulses anyway, and a word the file leaves empty
// keeps whatever the part holds (a gap then fails the verify; above the file's last word the old
// code would stay unseen). Told before the first pulse, the part keeps what it holds. The report
// for a word the file gives is the one the write would give at that word: the cell AND the wanted
// word is what it would read after the tries; for an empty word it is the erased word wanted and
// the cell.
//
// In the order the write programs them: the program words, the ID words (those the write leaves
// alone must be erased), the configuration word.
WriteRun::Step WriteRun::Precheck() {
  const ProgramImage& image = loader_.image();
  const int last_given = image.dataStored ? image.highestAddress : -1;
  view_.ShowPhase(ProgressPhase::kCheck);
  for (int a = 0; a <= Part().last_program_address(); ++a) {
    if (view_.StopRequested()) return Stop(RunPhase::kPrecheck, a);
    view_.ShowCheckProgress(a);
    const std::int32_t word = a <= last_given ? image.words[a] : kNoWord;
    const std::string_view why =
        a < last_given ? texts::kPrecheckInGap : texts::kPrecheckAboveHighest;
    if (!CellTakes(a, device_.RomCodeRead(setup_.port, setup_.timing), word, why)) {
      return Step::kFailed;
    }
  }
  // Load Configuration reaches the ID words from wherever the counter stands.
  if (view_.StopRequested()) return Stop(RunPhase::kPrecheck, Part().id_address);
  device_.IdAddressSet(setup_.port, setup_.timing);
  for (int i = 0; i < Part().id_count; ++i) {
    const std::int32_t word = id_words_ ? IdWord(i) : kNoWord;
    if (!CellTakes(Part().id_address + i, device_.RomCodeRead(setup_.port, setup_.timing), word,
                   id_words_ ? texts::kPrecheckInGap : texts::kPrecheckIdLeftOut)) {
      return Step::kFailed;
    }
  }
  Reenter();
  if (ConfigWordInRun()) {
    if (view_.StopRequested()) return Stop(RunPhase::kPrecheck, Part().config_address);
    // The part reads some bits of the configuration word as 1 whatever it holds.
    const std::int32_t wanted = encoded_config_word_ | Part().config_read_as_one_bits;
    const std::int32_t cell = device_.ConfigRead(setup_.port, setup_.timing);
    const std::int32_t after = cell & wanted;
    if (after != wanted) {
      report_text_.Set(ConfigReport(encoded_config_word_, after));
      view_.ShowDetail(PrecheckDetail(Part().config_address, wanted, cell, after) + "; " +
                       ListingDetail(Part().config_address, setup_.config_word, cell));
      Fail(texts::kWriteErrHeading);
      return Step::kFailed;
    }
  }
  // The configuration read leaves the address counter at the configuration word: programming
  // starts from address 0 again.
  Reenter();
  return Step::kGoOn;
}

WriteRun::Step WriteRun::ProgramWord(int address, std::int32_t word) {
  const int r = device_.RomCodeWrite(rs_mode_flag_ ? 1 : 0, setup_.port, word, setup_.timing);
  if (r == kWriterOk) return Step::kGoOn;
  report_text_.Set(WordReport(address, device_.MakeParity(word), r));
  view_.ShowDetail(ListingDetail(address, word, r));
  Fail(texts::kWriteErrHeading);
  return Step::kFailed;
}

WriteRun::Step WriteRun::Program() {
  const ProgramImage& image = loader_.image();
  view_.ShowPhase(ProgressPhase::kProgramming);
  for (int a = 0; a <= Part().last_program_address(); ++a) {
    if (view_.StopRequested()) return Stop(RunPhase::kProgramming, a);
    if (a <= image.highestAddress && ProgramWord(a, image.words[a]) != Step::kGoOn) {
      return Step::kFailed;
    }
    Progress(a);
  }
  return Step::kGoOn;
}

WriteRun::Step WriteRun::ProgramConfig() {
  if (!ConfigWordInRun()) return Step::kGoOn;
  if (view_.StopRequested()) return Stop(RunPhase::kConfigWord, Part().config_address);
  const int r = device_.ConfigWrite(setup_.port, setup_.config_word, setup_.timing);
  if (r != kWriterOk) {
    report_text_.Set(ConfigReport(encoded_config_word_, r));
    view_.ShowDetail(ListingDetail(Part().config_address, setup_.config_word, r));
    Fail(texts::kWriteErrHeading);
    return Step::kFailed;
  }
  return Step::kGoOn;
}

// A word the file does not give is erased: compared as the part's blank line word (0xFFFF on the
// PIC16C715, which no word encodes to).
WriteRun::Step WriteRun::VerifyWord(int address, std::int32_t word) {
  const std::int32_t read = Compared(device_.RomCodeRead(setup_.port, setup_.timing));
  const std::int32_t expected = Compared(word == kNoWord ? Part().blank : device_.MakeParity(word));
  if (read == expected) return Step::kGoOn;
  if (address <= Part().last_program_address() && ShowIfProtected(address)) return Step::kFailed;
  report_text_.Set(WordReport(address, expected, read));
  std::string detail = ListingDetail(address, word, read);
  // The same 14 bits with other parity bits: the cell is no word's encoding, which the listing
  // alone would show as two equal words.
  if (((read ^ expected) & ~0x3) == 0) detail += "; " + ParityOnlyDetail(expected, read);
  const ProgramImage& image = loader_.image();
  const int last_given = image.dataStored ? image.highestAddress : -1;
  if (last_given >= 0 && address <= Part().last_program_address() && address > last_given) {
    beyond_file_refused_ = true;
    char text[512];
    std::snprintf(text, sizeof text, texts::Tr(texts::kBeyondFileDetailFormat).c_str(),
                  static_cast<unsigned>(last_given), static_cast<unsigned>(address));
    detail += "; " + std::string(text);
  }
  view_.ShowDetail(detail);
  Fail(texts::kVerifyErrHeading);
  return Step::kFailed;
}

bool WriteRun::ShowIfProtected(int address) {
  // The configuration word with the bits the part reads as 1 stripped: its 14 bits.
  const std::int32_t config = DecodeWord(device_.ConfigRead(setup_.port, setup_.timing));
  if (!corvane::Part().protection.Protects(config, address)) return false;
  const int from = corvane::Part().protection.ProtectedFrom(config);
  char report[64];
  std::snprintf(report, sizeof report, texts::Tr(texts::kCodeProtectedReportFormat).c_str(),
                static_cast<unsigned>(from), static_cast<unsigned>(Part().last_program_address()));
  report_text_.Set(report);
  char detail[512];
  std::snprintf(detail, sizeof detail, texts::Tr(texts::kCodeProtectedDetailFormat).c_str(),
                static_cast<unsigned>(config), static_cast<unsigned>(from),
                static_cast<unsigned>(Part().last_program_address()),
                static_cast<unsigned>(corvane::Part().protection.protected_read));
  view_.ShowDetail(detail);
  Fail(texts::kVerifyErrHeading);
  return true;
}

WriteRun::Step WriteRun::Verify(bool whole) {
  const ProgramImage& image = loader_.image();
  view_.ShowPhase(ProgressPhase::kVerify);
  Progress(0);
  for (int a = 0; a <= Part().last_program_address(); ++a) {
    if (view_.StopRequested()) return Stop(RunPhase::kVerifying, a);
    if (a <= image.highestAddress) {
      if (VerifyWord(a, image.words[a]) != Step::kGoOn) return Step::kFailed;
    } else if (whole && VerifyWord(a, kNoWord) != Step::kGoOn) {
      return Step::kFailed;
    }
    Progress(a);
  }
  return Step::kGoOn;
}

std::int32_t WriteRun::IdWord(int index) const {
  return loader_.image().idWords[static_cast<std::size_t>(index)].value_or(kNoWord);
}

bool WriteRun::PowerCycle() {
  part_.Off();
  setup_.sleep(std::clamp(setup_.power_off_ms, kLeastPowerOffMs, kLargestPowerOffMs));
  if (view_.StopRequested()) return false;
  part_.On();
  return true;
}

void WriteRun::Reenter() { part_.On(); }

// From wherever programming left the counter in program memory, Load Configuration reaches the ID
// words; programming mode is left afterwards, so the configuration word is reached anew.
WriteRun::Step WriteRun::ProgramIds() {
  if (!id_words_) return Step::kGoOn;
  device_.IdAddressSet(setup_.port, setup_.timing);
  for (int i = 0; i < Part().id_count; ++i) {
    if (ProgramWord(Part().id_address + i, IdWord(i)) != Step::kGoOn) return Step::kFailed;
  }
  Reenter();
  return Step::kGoOn;
}

// After the configuration word (or the program words), in programming mode anew.
WriteRun::Step WriteRun::VerifyIds() {
  if (!id_words_) return Step::kGoOn;
  Reenter();
  device_.IdAddressSet(setup_.port, setup_.timing);
  for (int i = 0; i < Part().id_count; ++i) {
    if (VerifyWord(Part().id_address + i, IdWord(i)) != Step::kGoOn) return Step::kFailed;
  }
  return Step::kGoOn;
}

// The part reads the configuration word's bits 1..0 as 1 whatever it holds, so they are set on
// both sides before comparing.
WriteRun::Step WriteRun::VerifyConfig() {
  if (!ConfigWordInRun()) return Step::kGoOn;
  if (view_.StopRequested()) return Stop(RunPhase::kVerifying, Part().config_address);
  const int r = device_.ConfigRead(setup_.port, setup_.timing) | Part().config_read_as_one_bits;
  if (r != (encoded_config_word_ | Part().config_read_as_one_bits)) {
    report_text_.Set(ConfigReport(encoded_config_word_, r));
    view_.ShowDetail(ListingDetail(Part().config_address, setup_.config_word, r));
    Fail(texts::kVerifyErrHeading);
    return Step::kFailed;
  }
  return Step::kGoOn;
}

DeviceChecksum WriteRun::checksum() const {
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ids[i] = id_words_ ? IdWord(static_cast<int>(i)) : Part().word_mask;
  }
  return ComputeChecksum(
      std::span(loader_.image().words).first(static_cast<std::size_t>(Part().program_words)),
      setup_.config_word, ids);
}

RunOutcome WriteRun::Finish(Step step, std::string_view ok_heading) {
  part_.Off();
  // A port can fail during the run (a simulated part whose memory could not be saved at the power
  // cycle): its reads then look like a part that lost its program. Asked once more, the library
  // names the real cause, and the run never ends as if nothing happened.
  const PortCheck after = part_.Check();
  if (!after.ok()) {
    // What the part seemed to hold was a dead port's reads: no pre-write check refused it.
    precheck_refused_ = false;
    report_text_.Set(after.short_report);
    ShowPortError(view_, after);
  } else if (step == Step::kGoOn) {
    view_.ShowHeading(ok_heading);
    if (ChecksumKnown()) view_.ShowChecksum(checksum());
  }
  view_.EnableControl(RunControl::kStart, false);
  view_.EnableControl(RunControl::kRsMode, false);
  view_.EnableControl(RunControl::kConfig, false);
  if (!after.ok()) return RunOutcome::kPortError;
  switch (step) {
    case Step::kGoOn:
      return RunOutcome::kSucceeded;
    case Step::kFailed:
      return RunOutcome::kFailed;
    case Step::kStopped:
      break;
  }
  return RunOutcome::kInterrupted;
}

bool WriteRun::ChecksumKnown() const {
  if (!ConfigWordInRun()) return false;
  // Under code protection the ID words are in the sum: a verify that leaves them out never read
  // them (a write's pre-write check found them erased).
  return !verify_only_ || id_words_ || !checksum().code_protected;
}

RunOutcome WriteRun::StartRun() {
  verify_only_ = false;
  RunOutcome outcome = RunOutcome::kNotRun;
  if (!LoadAndCheckPort(outcome)) {
    view_.EnableControl(RunControl::kStart, false);
    view_.EnableControl(RunControl::kRsMode, false);
    view_.EnableControl(RunControl::kConfig, false);
    return outcome;
  }

  part_.On();
  Step step = setup_.precheck ? Precheck() : Step::kGoOn;
  // The check fails only by refusing a word; a stop is no refusal.
  precheck_refused_ = step == Step::kFailed;
  // A refused pre-write check gave no pulse: nothing to power-cycle or verify.
  if (step != Step::kGoOn) return Finish(step, texts::kWriteOkHeading);
  // A configuration word that protects the program memory makes the part read its protected
  // words as Part().protection.protected_read from the moment it is programmed: the program words
  // and the ID words are verified before it, and only the word itself after it.
  const bool protects = ConfigWordInRun() && Part().code_protected(setup_.config_word);
  // The library's choice lasts for the process: set for this run's programming only.
  const int plain_before = device_.WriterOverprogramSet(overprogram_ ? 1 : 0);
  step = Program();
  if (step == Step::kGoOn) step = ProgramIds();
  if (step == Step::kGoOn && !protects) step = ProgramConfig();
  device_.WriterOverprogramSet(plain_before);
  if (step == Step::kStopped) return Finish(step, texts::kWriteOkHeading);

  // The power cycle comes after a failed programming too; only the verify is skipped.
  if (!PowerCycle()) return Finish(Stop(RunPhase::kPowerCycle, 0), texts::kWriteOkHeading);

  if (protects) {
    if (step == Step::kGoOn) step = Verify();
    if (step == Step::kGoOn) step = VerifyIds();
    if (step != Step::kGoOn) return Finish(step, texts::kWriteOkHeading);
    device_.WriterOverprogramSet(overprogram_ ? 1 : 0);
    step = ProgramConfig();
    device_.WriterOverprogramSet(plain_before);
    if (step == Step::kStopped) return Finish(step, texts::kWriteOkHeading);
    if (!PowerCycle()) return Finish(Stop(RunPhase::kPowerCycle, 0), texts::kWriteOkHeading);
    if (step == Step::kGoOn) step = VerifyConfig();
    return Finish(step, texts::kWriteOkHeading);
  }

  if (step == Step::kGoOn) step = Verify();
  if (step == Step::kGoOn) step = VerifyConfig();
  if (step == Step::kGoOn) step = VerifyIds();
  return Finish(step, texts::kWriteOkHeading);
}

RunOutcome WriteRun::StartVerify() {
  verify_only_ = true;
  RunOutcome outcome = RunOutcome::kNotRun;
  if (!LoadAndCheckPort(outcome)) return outcome;
  part_.On();
  beyond_file_refused_ = false;
  Step step = Verify(!only_file_words_);
  if (step == Step::kGoOn) step = VerifyConfig();
  if (step == Step::kGoOn) step = VerifyIds();
  return Finish(step, texts::kVerifyOkHeading);
}

}  // namespace corvane
