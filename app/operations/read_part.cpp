#include "read_part.h"

#include <corvlink.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config_readback.h"
#include "config_word.h"
#include "face.h"
#include "hex_loader.h"
#include "hex_record.h"
#include "option_names.h"
#include "part_choice.h"
#include "part_session.h"
#include "port_check.h"
#include "short_name.h"
#include "text_catalogue.h"
#include "whole_file.h"

namespace corvane {
namespace {

void ShowProtected(RunView& view, std::int32_t config);

// The temporary of the file being written: .NAME.read-... beside it.
constexpr const char* kTemporaryTag = ".read-";

// Byte addresses in the file: 2 x word address.
std::uint32_t ConfigByteAddress() {
  return static_cast<std::uint32_t>(Part().byte_address(Part().config_address));
}
std::uint32_t IdByteAddress() {
  return static_cast<std::uint32_t>(Part().byte_address(Part().id_address));
}

// `format` filled in with `args`, however long they are (paths).
template <typename... Args>
std::string Filled(const char* format, const Args&... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// Runs of words that are not erased, at most eight words (16 bytes) to a record, each word as
// its 14 bits low byte first, at byte address `base` + 2 x index.
void AppendWords(std::string& out, std::uint32_t base, const std::int32_t* words, int count) {
  int a = 0;
  while (a < count) {
    if (ReadsErased(words[a])) {
      ++a;
      continue;
    }
    std::uint8_t data[16];
    std::size_t n = 0;
    const int start = a;
    while (a < count && n < sizeof data && !ReadsErased(words[a])) {
      const std::int32_t word = DecodeWord(words[a]);
      data[n++] = static_cast<std::uint8_t>(word & 0xFF);
      data[n++] = static_cast<std::uint8_t>(word >> 8);
      ++a;
    }
    corvlink::AppendHexRecord(
        out, 0x00,
        static_cast<std::uint16_t>(base + static_cast<std::uint32_t>(Part().byte_address(start))),
        data, n);
  }
}

}  // namespace

std::string FormatHex(const PartContents& part) {
  std::string out;
  AppendWords(out, 0, part.words.data(), static_cast<int>(part.words.size()));
  AppendWords(out, IdByteAddress(), part.ids.data(), static_cast<int>(part.ids.size()));
  const std::int32_t config_word = DecodeWord(part.config);
  const std::uint8_t config[2] = {static_cast<std::uint8_t>(config_word & 0xFF),
                                  static_cast<std::uint8_t>(config_word >> 8)};
  corvlink::AppendHexRecord(out, 0x00, ConfigByteAddress() & 0xFFFF, config, 2);
  corvlink::AppendHexRecord(out, 0x01, 0, nullptr, 0);
  return out;
}

ReadPart::ReadPart(RunView& view, int port, std::int32_t timing, std::string path, bool overwrite,
                   Device& device)
    : view_(view),
      device_(device),
      port_(port),
      timing_(timing),
      path_(std::move(path)),
      overwrite_(overwrite) {
  view_.ShowProgress(0);
}

RunOutcome ReadPart::FileExists() {
  view_.ShowHeading(texts::kFileErrHeading);
  view_.ShowReport(texts::Tr(texts::kReadFileExists));
  view_.ShowDetail(Filled(texts::kReadFileExistsDetailFormat, path_.c_str(), flag::kForce));
  return RunOutcome::kFailed;
}

RunOutcome ReadPart::FileUnwritable(const std::string& why) {
  ShowReadUnwritable(view_, path_, why);
  return RunOutcome::kFailed;
}

RunOutcome ReadPart::Start() {
  // An existing file is refused before any device call unless overwriting was asked for, and
  // even then when it is no regular file (a device, a directory) or is read-only.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!overwrite_) return FileExists();
    mode_t mode = 0;
    if (const std::string why = corvlink::CheckReplaceable(path_, st, mode); !why.empty()) {
      return FileUnwritable(why);
    }
  }
  if (const RunOutcome read = Read(); read != RunOutcome::kSucceeded) return read;

  // The whole text to a temporary file beside the target, then renamed over it; without
  // overwriting, a file that appeared meanwhile is kept.
  const std::string failure =
      corvlink::WriteFileWhole(path_, FormatHex(contents_), kTemporaryTag, overwrite_);
  if (!failure.empty()) {
    if (!overwrite_ && failure == path_ + " exists") return FileExists();
    return FileUnwritable(failure);
  }
  ShowReadSaved(view_, path_);
  return RunOutcome::kSucceeded;
}

RunOutcome ReadPart::Read() {
  PartSession part(device_, port_);
  const PortCheck port = part.Check();
  if (!port.ok()) {
    ShowPortError(view_, port);
    return RunOutcome::kPortError;
  }

  part.On();
  for (int a = 0; a <= Part().last_program_address(); ++a) {
    if (view_.StopRequested()) {
      part.Off();
      return RunOutcome::kInterrupted;
    }
    contents_.words[a] = device_.RomCodeRead(port_, timing_);
    view_.ShowProgress(a);
  }
  contents_.config = device_.ConfigRead(port_, timing_);
  // The ID words: programming mode anew, Load Configuration, one read each.
  part.On();
  device_.IdAddressSet(port_, timing_);
  for (std::int32_t& id : contents_.ids) id = device_.RomCodeRead(port_, timing_);
  part.Off();
  // A line stuck so that every bit reads 0 gives an all-zero "part"; no file is made of it.
  if (!PartAnswered(contents_.config)) {
    ShowNoPart(view_, contents_.config);
    return RunOutcome::kFailed;
  }
  // A protected part gives something else than its program for the protected words: a file of
  // what it gave would be no program at all, and one without them a program with a hole.
  const std::int32_t config = DecodeWord(contents_.config);
  if (Part().code_protected(config)) {
    ShowProtected(view_, config);
    return RunOutcome::kFailed;
  }
  // A cell that is no codeword (its parity bits do not match its data: another program's bits
  // AND-ed into it) would be written as the 14 bits it gives, and a verify against that file
  // fails on the part it was read from.
  std::vector<int> bad;
  std::string list;
  const auto check = [&](int address, std::int32_t read) {
    const std::int32_t word = read & Part().frame.line_mask();
    if (ReadsErased(word) || device_.MakeParity(DecodeWord(word)) == word) return;
    bad.push_back(address);
    if (bad.size() > static_cast<std::size_t>(texts::kNotCodewordsListed)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%s%04Xh (%04Xh)", list.empty() ? "" : ", ",
                  static_cast<unsigned>(address), static_cast<unsigned>(read & 0xFFFF));
    list += text;
  };
  for (int a = 0; a <= Part().last_program_address(); ++a) check(a, contents_.words[a]);
  for (int i = 0; i < Part().id_count; ++i) check(Part().id_address + i, contents_.ids[i]);
  if (!bad.empty()) {
    if (bad.size() > static_cast<std::size_t>(texts::kNotCodewordsListed)) list += ", ...";
    view_.ShowHeading(texts::kReadErrHeading);
    view_.ShowReport(Filled(texts::Tr(texts::kReadNotCodewordReportFormat).c_str(),
                            static_cast<unsigned>(bad.front())));
    view_.ShowDetail(Filled(texts::Tr(texts::kReadNotCodewordDetailFormat).c_str(),
                            static_cast<int>(bad.size()), list.c_str()));
    return RunOutcome::kFailed;
  }
  return RunOutcome::kSucceeded;
}

namespace {

void ShowProtected(RunView& view, std::int32_t config) {
  const int from = corvane::Part().protection.ProtectedFrom(config);
  view.ShowHeading(texts::kReadErrHeading);
  view.ShowReport(Filled(texts::Tr(texts::kReadProtectedReportFormat).c_str(),
                         static_cast<unsigned>(from),
                         static_cast<unsigned>(Part().last_program_address())));
  view.ShowDetail(Filled(texts::Tr(texts::kCodeProtectedDetailFormat).c_str(),
                         static_cast<unsigned>(config), static_cast<unsigned>(from),
                         static_cast<unsigned>(Part().last_program_address()),
                         static_cast<unsigned>(corvane::Part().protection.protected_read)));
}

}  // namespace

void ShowReadSaved(RunView& view, const std::string& path) {
  view.ShowHeading(texts::kReadOkHeading);
  view.ShowReport(BracketedShortName(path));
}

void ShowReadUnwritable(RunView& view, const std::string& path, const std::string& reason) {
  view.ShowHeading(texts::kFileErrHeading);
  view.ShowReport(texts::Tr(texts::kReadFileUnwritable));
  view.ShowDetail(Filled(texts::kReadFileUnwritableDetailFormat, path.c_str(), reason.c_str()));
}

}  // namespace corvane
