// Any bytes as the program file. The load must not crash or step outside the image or the line
// buffer (the sanitizers and the std::array bounds checks catch that), and it must end in one of
// the two ways the write dialog can show: a loaded image with the report text untouched, or the
// error flag with exactly one of the loader's messages in the report text.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hex_loader.h"
#include "report_line_text.h"
#include "text_catalogue.h"

namespace {

using namespace corvane;

// What the write dialog holds in its report text before the load.
constexpr std::string_view kDialogText = "[ fuzz.hex ]";

// The messages a load of a file that exists and reads can end with. Not "[ハード トラブル]": the
// file is there, so that message would mean the loader ran out of descriptors (a stream left
// open); not "[リードエラー！]": a file in the temporary folder does not fail to read.
constexpr std::array<std::string_view, 19> kLoadMessages = {
    texts::kNoLineFeed,  texts::kLineTooLong,  texts::kNoColon,       texts::kFileFault1,
    texts::kFileFault2,  texts::kFileFault3,   texts::kFileFault4,    texts::kFileFault5,
    texts::kFileFault6,  texts::kFileFault7,   texts::kFileFault8,    texts::kFileFault9,
    texts::kNotHexDigit, texts::kChecksum,     texts::kBadRecordType, texts::kNoData1,
    texts::kNoData2,     texts::kTooMuchData1, texts::kTooMuchData2};

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "hex_loader_fuzz: %s\n", what);
  std::abort();
}

// One file for the whole run, rewritten for each input: the loader takes a path.
struct InputFile {
  std::string path;
  int fd = -1;

  InputFile() {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/hex_loader_fuzz-XXXXXX";
    fd = ::mkstemp(path.data());
    Require(fd >= 0, "cannot create the input file");
  }
  ~InputFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }

  void Write(const std::uint8_t* data, std::size_t size) {
    Require(::ftruncate(fd, 0) == 0, "cannot truncate the input file");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      Require(n > 0, "cannot write the input file");
      done += static_cast<std::size_t>(n);
    }
  }
};

void CheckOutcome(const HexLoader& loader, const ReportText& report) {
  const ProgramImage& image = loader.image();
  Require(loader.errorFlag() == 0 || loader.errorFlag() == 1, "error flag is not 0 or 1");
  Require(loader.endFlag() == 0 || loader.endFlag() == 1, "end flag is not 0 or 1");
  Require(image.highestAddress >= 0 && image.highestAddress < kImageWords,
          "highestAddress outside the image");
  for (const std::int32_t word : image.words) {
    Require(word >= 0 && word <= 0xFFFF, "an image entry is not a 16-bit value");
  }

  if (loader.errorFlag() != 0) {
    bool known = false;
    for (const std::string_view message : kLoadMessages) known = known || report == message;
    Require(known, "the error flag is set without one of the loader's messages");
    return;
  }
  Require(report == kDialogText, "a load without error changed the report text");
  Require(image.dataStored || image.highestAddress == 0, "highestAddress without a word stored");
  Require(image.highestAddress < kPartWords, "a load without error reaches past the part");
  // Records come in increasing address order, so nothing lies above the last word stored.
  for (int a = image.highestAddress + 1; a < kImageWords; ++a) {
    Require(image.words[static_cast<std::size_t>(a)] == kNoWord,
            "a load without error left a word above highestAddress");
  }
}

bool SameLoad(const HexLoader& a, const ReportText& a_report, const HexLoader& b,
              const ReportText& b_report) {
  return a.errorFlag() == b.errorFlag() && a_report == b_report.view() &&
         a.image().highestAddress == b.image().highestAddress &&
         a.image().words == b.image().words && a.image().configWord == b.image().configWord &&
         a.image().idWords == b.image().idWords;
}

// The input with every CR LF made a bare LF, or nothing when it has a CR that no LF follows.
std::optional<std::string> LfTwin(const std::uint8_t* data, std::size_t size) {
  std::string lf;
  bool had_crlf = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\r') {
      lf += static_cast<char>(data[i]);
    } else if (i + 1 < size && data[i + 1] == '\n') {
      had_crlf = true;
    } else {
      return std::nullopt;
    }
  }
  if (!had_crlf) return std::nullopt;
  return lf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile file;
  file.Write(data, size);

  // A fresh loader, as each write dialog has.
  auto fresh = std::make_unique<HexLoader>();
  ReportText fresh_report(kDialogText);
  fresh->LoadHexFile(file.path.c_str(), fresh_report);
  CheckOutcome(*fresh, fresh_report);

  // A loader that loaded other files before gives the same result: each load starts afresh.
  static HexLoader reused;
  ReportText reused_report(kDialogText);
  reused.LoadHexFile(file.path.c_str(), reused_report);
  Require(SameLoad(reused, reused_report, *fresh, fresh_report),
          "a second load of the same file gives another result");

  // Line ends as Linux tools write them load exactly as CR LF does.
  if (const auto lf = LfTwin(data, size)) {
    file.Write(reinterpret_cast<const std::uint8_t*>(lf->data()), lf->size());
    auto twin = std::make_unique<HexLoader>();
    ReportText twin_report(kDialogText);
    twin->LoadHexFile(file.path.c_str(), twin_report);
    Require(SameLoad(*twin, twin_report, *fresh, fresh_report),
            "the file with bare LF line ends loads otherwise than with CR LF");
  }
  return 0;
}
