#include "read_part.h"

#include <corvlink.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config_readback.h"
#include "config_word.h"
#include "face.h"
#include "hex_loader.h"
#include "hex_record.h"
#include "port_check.h"
#include "short_name.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

// Byte addresses in the file: 2 x word address.
constexpr std::uint32_t kConfigByteAddress = 2 * kConfigWordAddress;
constexpr std::uint32_t kIdByteAddress = 2 * kIdWordsAddress;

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
    if ((words[a] & 0xFFFF) == 0xFFFF) {
      ++a;
      continue;
    }
    std::uint8_t data[16];
    std::size_t n = 0;
    const int start = a;
    while (a < count && n < sizeof data && (words[a] & 0xFFFF) != 0xFFFF) {
      const std::int32_t word = DecodeWord(words[a]);
      data[n++] = static_cast<std::uint8_t>(word & 0xFF);
      data[n++] = static_cast<std::uint8_t>(word >> 8);
      ++a;
    }
    corvlink::AppendHexRecord(
        out, 0x00, static_cast<std::uint16_t>(base + static_cast<std::uint32_t>(start) * 2), data,
        n);
  }
}

}  // namespace

std::string FormatHex(const PartContents& part) {
  std::string out;
  AppendWords(out, 0, part.words.data(), static_cast<int>(part.words.size()));
  AppendWords(out, kIdByteAddress, part.ids.data(), static_cast<int>(part.ids.size()));
  const std::int32_t config_word = DecodeWord(part.config);
  const std::uint8_t config[2] = {static_cast<std::uint8_t>(config_word & 0xFF),
                                  static_cast<std::uint8_t>(config_word >> 8)};
  corvlink::AppendHexRecord(out, 0x00, kConfigByteAddress & 0xFFFF, config, 2);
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

RunOutcome ReadPart::Start() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!overwrite_ && fs::exists(fs::path(path_), ec)) {
    view_.ShowHeading(texts::kFileErrHeading);
    view_.ShowReport(texts::Tr(texts::kReadFileExists));
    view_.ShowDetail(Filled(texts::kReadFileExistsDetailFormat, path_.c_str()));
    return RunOutcome::kFailed;
  }
  if (const RunOutcome read = Read(); read != RunOutcome::kSucceeded) return read;

  // The whole text to a temporary file beside the target, then renamed over it.
  const std::string text = FormatHex(contents_);
  const std::string temporary = path_ + ".tmp";
  std::string failure;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) failure = std::strerror(errno);
  }
  if (failure.empty()) {
    fs::rename(temporary, path_, ec);
    if (ec) failure = ec.message();
  }
  if (!failure.empty()) {
    fs::remove(temporary, ec);
    ShowReadUnwritable(view_, path_, failure);
    return RunOutcome::kFailed;
  }
  ShowReadSaved(view_, path_);
  return RunOutcome::kSucceeded;
}

RunOutcome ReadPart::Read() {
  const PortCheck port = CheckPort(port_, device_);
  if (!port.ok()) {
    ShowPortError(view_, port);
    return RunOutcome::kPortError;
  }

  device_.WriterInit(port_);
  device_.WriterModeSet(port_);
  for (int a = 0; a <= kLastAddress; ++a) {
    if (view_.StopRequested()) {
      device_.WriterInit(port_);
      return RunOutcome::kInterrupted;
    }
    contents_.words[a] = device_.RomCodeRead(port_, timing_);
    view_.ShowProgress(a);
  }
  contents_.config = device_.ConfigRead(port_, timing_);
  // The ID words: programming mode anew, Load Configuration, one read each.
  device_.WriterInit(port_);
  device_.WriterModeSet(port_);
  device_.IdAddressSet(port_, timing_);
  for (std::int32_t& id : contents_.ids) id = device_.RomCodeRead(port_, timing_);
  device_.WriterInit(port_);
  // A line stuck so that every bit reads 0 gives an all-zero "part"; no file is made of it.
  if (!PartAnswered(contents_.config)) {
    ShowNoPart(view_, contents_.config);
    return RunOutcome::kFailed;
  }
  return RunOutcome::kSucceeded;
}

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
