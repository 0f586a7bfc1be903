// Any bytes as the program file. The load must not crash or step outside the image or the line
// buffer (the sanitizers and the std::array bounds checks catch that), and it must end in one of
// the two ways the write dialog can show: a loaded image with the report text untouched, or the
// error flag with exactly one of the loader's messages in the report text. A file the loader
// takes is plain Intel HEX, and its image is what plain Intel HEX means, word for word: a
// decoding of its own, written apart from the loader, says what that is. The loader parses the
// bytes it read from the file in one go, so the target hands it the input in memory (the file's
// own reading is the unit tests' matter: its bytes load as the file does).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hex_loader.h"
#include "report_line_text.h"
#include "text_catalogue.h"

namespace {

using namespace corvane;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "hex_loader_fuzz: %s\n", what);
  std::abort();
}

// What the write dialog holds in its report text before the load.
constexpr std::string_view kDialogText = "[ fuzz.hex ]";

// The messages a load of bytes in memory can end with: neither "[ハード トラブル]" nor
// "[リードエラー！]", which only opening and reading a file can give.
constexpr std::string_view kLoadMessages[] = {
    texts::kNoLineFeed,  texts::kLineTooLong,  texts::kNoColon,       texts::kFileFault1,
    texts::kFileFault2,  texts::kFileFault4,   texts::kFileFault5,    texts::kFileFault6,
    texts::kFileFault7,  texts::kFileFault8,   texts::kFileFault9,    texts::kFileFault10,
    texts::kNotHexDigit, texts::kChecksum,     texts::kBadRecordType, texts::kNoData1,
    texts::kNoData2,     texts::kTooMuchData1, texts::kTooMuchData2,  texts::kNoEndRecord};
// The messages that name the line they stand on.
constexpr std::array<const char*, 4> kLineFormats = {
    texts::kOddAddressFormat, texts::kOddCountFormat, texts::kWordTwiceFormat,
    texts::kWordTooWideFormat};

bool IsLineMessage(std::string_view text) {
  for (const char* format : kLineFormats) {
    const std::string_view f = format;
    const std::size_t at = f.find("%d");
    if (text.size() <= f.size() - 2 || text.substr(0, at) != f.substr(0, at) ||
        text.substr(text.size() - (f.size() - at - 2)) != f.substr(at + 2)) {
      continue;
    }
    const std::string_view number = text.substr(at, text.size() - (f.size() - 2));
    bool digits = !number.empty() && number[0] != '0';
    for (const char c : number) digits = digits && c >= '0' && c <= '9';
    if (digits) return true;
  }
  return false;
}

// Plain Intel HEX, decoded apart from the loader: lines end at LF (a CR right before it is part
// of the line end), empty lines are skipped, every other line is ':' and hex pairs: byte count,
// address, type, data, checksum, then blanks (space, tab) alone; after the end record's
// checksum, blanks and then a DOS end-of-file mark (Ctrl-Z) or a CR, after which nothing counts.
// Type 00 puts its bytes at the base plus the address field, 02 and 04 set the base (02: the
// value times 16, 04: times 65536), 03 and 05 carry the start address (one at most), 01 ends
// the file. A file
// that gives a byte twice, or ends without its end record, means nothing.
struct Reference {
  bool ok = false;
  std::map<std::uint64_t, std::uint8_t> bytes;

  std::optional<std::int32_t> Word(std::uint64_t word_address) const {
    const auto low = bytes.find(2 * word_address);
    const auto high = bytes.find(2 * word_address + 1);
    if (low == bytes.end() || high == bytes.end()) return std::nullopt;
    return low->second | (high->second << 8);
  }
};

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Reference Decode(std::string_view file) {
  Reference ref;
  std::uint64_t base = 0;
  bool started = false;  // one start address at most
  while (!file.empty()) {
    const std::size_t lf = file.find('\n');
    std::string_view line = file.substr(0, lf);
    file = lf == std::string_view::npos ? std::string_view{} : file.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] != ':') return {};
    std::vector<int> raw;
    const auto pair = [&](std::size_t index) {
      const std::size_t p = 1 + 2 * index;
      if (p + 1 >= line.size()) return -1;
      const int hi = Nibble(line[p]);
      const int lo = Nibble(line[p + 1]);
      return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    const int count = pair(0);
    if (count < 0) return {};
    unsigned sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) + 5; ++i) {
      const int b = pair(i);
      if (b < 0) return {};
      raw.push_back(b);
      sum += static_cast<unsigned>(b);
    }
    if ((sum & 0xFF) != 0) return {};
    const std::string_view rest = line.substr(1 + 2 * (static_cast<std::size_t>(count) + 5));
    const std::size_t other = rest.find_first_not_of(" \t");
    if (other != std::string_view::npos &&
        (raw[3] != 1 || (rest[other] != '\x1A' && rest[other] != '\r'))) {
      return {};
    }
    const int offset = raw[1] * 256 + raw[2];
    const int type = raw[3];
    const int value = count >= 2 ? raw[4] * 256 + raw[5] : 0;
    switch (type) {
      case 0:
        for (int i = 0; i < count; ++i) {
          if (!ref.bytes
                   .emplace(base + static_cast<std::uint64_t>(offset + i),
                            static_cast<std::uint8_t>(raw[4 + static_cast<std::size_t>(i)]))
                   .second) {
            return {};
          }
        }
        break;
      case 1:
        if (count != 0) return {};
        ref.ok = true;
        return ref;
      case 2:
      case 4:
        if (count != 2 || offset != 0) return {};
        base = static_cast<std::uint64_t>(value) << (type == 2 ? 4 : 16);
        break;
      case 3:
      case 5:
        if (count != 4 || offset != 0 || started) return {};
        started = true;
        break;
      default:
        return {};
    }
  }
  return {};  // no end record
}

// A file the loader took: the reference takes it too, every byte stands in a whole word, and
// the image, the ID words and the configuration word are the reference's, word for word.
void CheckAgainstReference(const HexLoader& loader, std::string_view file) {
  const Reference ref = Decode(file);
  Require(ref.ok, "the loader took a file that plain Intel HEX does not take");
  for (const auto& [address, byte] : ref.bytes) {
    (void)byte;
    Require(ref.bytes.count(address ^ 1) == 1, "the loader took a file with half a word");
  }
  const ProgramImage& image = loader.image();
  std::int32_t highest = 0;
  for (int a = 0; a < kImageWords; ++a) {
    const std::int32_t word = ref.Word(static_cast<std::uint64_t>(a)).value_or(kNoWord);
    Require(image.words[static_cast<std::size_t>(a)] == word,
            "an image word is not the file's word");
    if (word == kNoWord) continue;
    Require(word <= 0x3FFF, "the loader took a program word wider than 14 bits");
    Require(a < 2048, "the loader took a word beyond the part");
    highest = a;
  }
  Require(image.highestAddress == highest, "highestAddress is not the file's highest word");
  Require(image.dataStored == (highest != 0 || image.words[0] != kNoWord),
          "dataStored does not say whether the file gives a word");
  for (int i = 0; i < 4; ++i) {
    Require(image.idWords[static_cast<std::size_t>(i)] ==
                ref.Word(static_cast<std::uint64_t>(0x2000 + i)),
            "an ID word is not the file's");
  }
  Require(image.configWord == ref.Word(corvlink::kPic16c715.config_address),
          "the configuration word is not the file's");
}

// A refusal's detail: "N行目: " with the line N (from 1, at most the lines the input has) and a
// cause after it.
void CheckDetail(const std::string& detail, std::size_t lines) {
  constexpr std::string_view kMark = "行目: ";
  const std::size_t mark = detail.find(kMark);
  Require(mark != std::string::npos && mark > 0 && mark <= 7, "a refusal's detail names no line");
  std::size_t line = 0;
  for (std::size_t i = 0; i < mark; ++i) {
    Require(detail[i] >= '0' && detail[i] <= '9', "a refusal's detail names no line");
    line = line * 10 + static_cast<std::size_t>(detail[i] - '0');
  }
  Require(line >= 1 && line <= lines, "a refusal's detail names a line the input does not have");
  Require(detail.size() > mark + kMark.size(), "a refusal's detail gives no cause");
}

void CheckOutcome(const HexLoader& loader, const ReportText& report, std::size_t lines) {
  const ProgramImage& image = loader.image();
  Require(image.highestAddress >= 0 && image.highestAddress < kImageWords,
          "highestAddress outside the image");
  for (const std::int32_t word : image.words) {
    Require(word >= 0 && word <= 0xFFFF, "an image entry is not a 16-bit value");
  }

  if (loader.errorFlag() != 0) {
    bool known = IsLineMessage(report.view());
    for (const std::string_view message : kLoadMessages) known = known || report == message;
    Require(known, "the error flag is set without one of the loader's messages");
    CheckDetail(loader.detail(), lines);
    return;
  }
  Require(loader.detail().empty(), "a load without error left a detail");
  Require(report == kDialogText, "a load without error changed the report text");
  Require(image.dataStored || image.highestAddress == 0, "highestAddress without a word stored");
  Require(image.highestAddress < 2048, "a load without error reaches past the part");
  for (int a = image.highestAddress + 1; a < kImageWords; ++a) {
    Require(image.words[static_cast<std::size_t>(a)] == kNoWord,
            "a load without error left a word above highestAddress");
  }
}

bool SameLoad(const HexLoader& a, const ReportText& a_report, const HexLoader& b,
              const ReportText& b_report) {
  return a.errorFlag() == b.errorFlag() && a_report == b_report.view() &&
         a.message() == b.message() && a.detail() == b.detail() &&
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The lines a detail may name: each LF ends one, and what follows the last LF is one more.
  std::size_t lines = 1;
  for (const char c : bytes) lines += c == '\n' ? 1 : 0;

  // A fresh loader, as each write dialog has.
  auto fresh = std::make_unique<HexLoader>();
  ReportText fresh_report(kDialogText);
  fresh->LoadHexBytes(bytes, fresh_report);
  CheckOutcome(*fresh, fresh_report, lines);
  if (!fresh->errorFlag()) CheckAgainstReference(*fresh, bytes);

  // A loader that loaded other files before gives the same result: each load starts afresh.
  static HexLoader reused;
  ReportText reused_report(kDialogText);
  reused.LoadHexBytes(bytes, reused_report);
  Require(SameLoad(reused, reused_report, *fresh, fresh_report),
          "a second load of the same bytes gives another result");

  // Line ends as Linux tools write them load exactly as CR LF does.
  if (const auto lf = LfTwin(data, size)) {
    auto twin = std::make_unique<HexLoader>();
    ReportText twin_report(kDialogText);
    twin->LoadHexBytes(*lf, twin_report);
    Require(SameLoad(*twin, twin_report, *fresh, fresh_report),
            "the file with bare LF line ends loads otherwise than with CR LF");
  }
  return 0;
}
