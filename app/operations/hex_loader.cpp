#include "hex_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "face.h"
#include "hex_record.h"
#include "part_choice.h"
#include "text_catalogue.h"

namespace corvane {

namespace {

constexpr std::size_t kLongestLine = 254;  // the 255th character without a line end is an error

// Record types.
constexpr int kData = 0x00;
constexpr int kEndOfFile = 0x01;
constexpr int kSegmentAddress = 0x02;
constexpr int kStartSegment = 0x03;
constexpr int kLinearAddress = 0x04;
constexpr int kStartLinear = 0x05;

// Fault numbers 4..7: the line ends at the first, second, third or fourth digit of a word.
constexpr const char* kWordFaults[4] = {texts::kFileFault4, texts::kFileFault5, texts::kFileFault6,
                                        texts::kFileFault7};

using corvlink::HexDigit;

std::string Format(const char* format, long long value) {
  char text[128];
  std::snprintf(text, sizeof text, texts::Tr(format).c_str(), static_cast<int>(value));
  return text;
}

// A cause of the detail line in the face in force, its numbers filled in.
std::string Cause(const char* text) { return texts::Tr(text); }
template <typename... Args>
std::string Cause(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, texts::Tr(format).c_str(), args...);
  return text;
}

ProgramFileRead Failed(ProgramFileRead::Status status, std::string message, std::string reason) {
  ProgramFileRead read;
  read.status = status;
  read.message = std::move(message);
  read.reason = std::move(reason);
  return read;
}

ProgramFileRead SystemFailure(ProgramFileRead::Status status, const char* message, int error) {
  return Failed(status, texts::Tr(message), std::strerror(error));
}

// Nothing but a regular file or a pipe is read: a directory has no content to load, a device
// may never end (or do something on being read), a socket is no file.
std::optional<ProgramFileRead> RefuseKind(mode_t mode, bool terminal) {
  if (S_ISREG(mode) || S_ISFIFO(mode)) return std::nullopt;
  const auto refuse = [](const char* message, const char* kind) {
    return Failed(ProgramFileRead::Status::kNotAFile, texts::Tr(message),
                  std::string(kind) + ", not a file to load");
  };
  if (S_ISDIR(mode)) return refuse(texts::kIsDirectory, "a directory");
  if (terminal) return refuse(texts::kIsTerminal, "a terminal");
  if (S_ISCHR(mode)) return refuse(texts::kIsCharDevice, "a character device");
  if (S_ISBLK(mode)) return refuse(texts::kIsBlockDevice, "a block device");
  return refuse(texts::kIsSocket, "a socket");
}

ProgramFileRead TooBig(long long size) {
  const long long kib = std::min<long long>((size + 1023) / 1024, INT_MAX);
  return Failed(ProgramFileRead::Status::kTooBig, Format(texts::kFileTooBigFormat, kib),
                std::to_string(size) + " bytes; no program file of this part is larger than " +
                    std::to_string(kLargestProgramFile / 1024) + " KiB");
}

ProgramFileRead StreamTooBig() {
  return Failed(ProgramFileRead::Status::kTooBig,
                Format(texts::kStreamTooBigFormat, kLargestProgramFile / 1024),
                "more than " + std::to_string(kLargestProgramFile / 1024) +
                    " KiB and still going; no program file of this part is larger");
}

// Reads an open descriptor to its end, one pass, never more than the bound and one byte.
ProgramFileRead ReadOpened(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return SystemFailure(ProgramFileRead::Status::kReadError, texts::kReadError, errno);
  }
  if (auto refused = RefuseKind(st.st_mode, S_ISCHR(st.st_mode) && ::isatty(fd) == 1)) {
    return *refused;
  }
  // A regular file says its size: one too large is refused before a byte of it is read.
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kLargestProgramFile) {
    return TooBig(st.st_size);
  }

  ProgramFileRead read;
  std::string& bytes = read.bytes;
  constexpr std::size_t kChunk = 64 * 1024;
  // A regular file is read in one go at its size (one byte more sees the end); a stream, or a
  // file that grows meanwhile, a chunk at a time.
  std::size_t chunk = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : kChunk;
  for (;;) {
    const std::size_t have = bytes.size();
    if (have > kLargestProgramFile) {
      return S_ISREG(st.st_mode) ? TooBig(static_cast<long long>(have)) : StreamTooBig();
    }
    const std::size_t want = std::min(chunk, kLargestProgramFile + 1 - have);
    chunk = kChunk;
    bytes.resize(have + want);
    const ssize_t n = ::read(fd, bytes.data() + have, want);
    if (n < 0 && errno == EAGAIN) {
      // A pipe left non-blocking by whoever made it: wait until it has something.
      bytes.resize(have);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0) {
        return SystemFailure(ProgramFileRead::Status::kReadError, texts::kReadError, errno);
      }
      continue;
    }
    if (n < 0) {
      // A signal (the user's Ctrl-C while a pipe waits) ends the read too.
      return SystemFailure(ProgramFileRead::Status::kReadError, texts::kReadError, errno);
    }
    bytes.resize(have + static_cast<std::size_t>(n));
    if (n == 0) return read;
  }
}

}  // namespace

ProgramFileRead ReadProgramFile(const char* path) {
  if (path == nullptr || *path == '\0') {
    return SystemFailure(ProgramFileRead::Status::kCannotOpen, texts::kHardTrouble, ENOENT);
  }
  struct stat st {};
  if (::stat(path, &st) != 0) {
    return SystemFailure(ProgramFileRead::Status::kCannotOpen, texts::kHardTrouble, errno);
  }
  // Refused by its kind before it is opened: opening a device can wait or act on its own.
  if (auto refused = RefuseKind(st.st_mode, false)) return *refused;
  // A regular file opens without waiting even if it was swapped for a device meanwhile (the
  // descriptor's own kind is checked again); a FIFO's open waits for its writer, as a FIFO does.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(st.st_mode) ? O_NONBLOCK : 0);
  const int fd = ::open(path, flags);
  if (fd < 0)
    return SystemFailure(ProgramFileRead::Status::kCannotOpen, texts::kHardTrouble, errno);
  ProgramFileRead read = ReadOpened(fd);
  ::close(fd);
  return read;
}

ProgramFileRead ReadProgramStream(int fd) { return ReadOpened(fd); }

void HexLoader::ClearImage() {
  image_.words.fill(kNoWord);
  image_.configWord.reset();
  image_.idWords.fill(std::nullopt);
  id_lines_.fill(0);
}

int HexLoader::FirstTooWideIdWord() const {
  int first = -1;
  for (int i = 0; i < Part().id_count; ++i) {
    const auto& word = image_.idWords[static_cast<std::size_t>(i)];
    if (!word || *word == kNoWord || Part().fits_word(*word)) continue;
    if (first < 0 ||
        id_lines_[static_cast<std::size_t>(i)] < id_lines_[static_cast<std::size_t>(first)]) {
      first = i;
    }
  }
  return first;
}

std::optional<HexLoader::Refusal> HexLoader::TooWideIdWordRefusal() const {
  const int wide = FirstTooWideIdWord();
  if (wide < 0) return std::nullopt;
  const int line = idWordLine(wide);
  const auto at = static_cast<std::size_t>(wide);
  Refusal refusal;
  refusal.message = Format(texts::kWordTooWideFormat, line);
  char detail[640];
  std::snprintf(detail, sizeof detail, texts::Tr(texts::kLoadDetailFormat).c_str(), line,
                Cause(texts::kCauseIdTooWideFormat, static_cast<unsigned>(Part().id_address + wide),
                      static_cast<unsigned>(*image_.idWords[at]))
                    .c_str());
  refusal.detail = detail;
  return refusal;
}

void HexLoader::PlaceWord(int word_address, std::int32_t word) {
  if (word_address >= 0 && word_address < kImageWords) {
    image_.words[static_cast<std::size_t>(word_address)] = word;
    if (word != kNoWord) {
      image_.highestAddress =
          image_.dataStored ? std::max(image_.highestAddress, word_address) : word_address;
      image_.dataStored = true;
    }
  } else if (word_address >= Part().id_address && word_address <= Part().last_id_address()) {
    image_.idWords[static_cast<std::size_t>(word_address - Part().id_address)] = word;
    id_lines_[static_cast<std::size_t>(word_address - Part().id_address)] = 0;
  }
}

std::int32_t HexLoader::ParseHexDigits(std::string_view text) {
  std::int32_t value = 0;
  for (std::size_t i = 0; i < text.size() && i < 4; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

void HexLoader::Fail(std::string_view message, const std::string& cause, int line) {
  Refuse(texts::Tr(message), cause, line);
}

void HexLoader::FailOnLine(const char* format, const std::string& cause) {
  Refuse(Format(format, line_number_), cause, line_number_);
}

void HexLoader::Refuse(const std::string& text, const std::string& cause, int line) {
  if (error_flag_) return;
  error_flag_ = true;
  message_ = text;
  char detail[640];
  std::snprintf(detail, sizeof detail, texts::Tr(texts::kLoadDetailFormat).c_str(),
                line > 0 ? line : std::max(line_number_, 1), cause.c_str());
  detail_ = detail;
  report_->Set(text);
}

void HexLoader::LoadHexFile(const char* path, ReportText& report) {
  Load(ReadProgramFile(path), report);
}

void HexLoader::LoadHexStream(int fd, ReportText& report) { Load(ReadProgramStream(fd), report); }

void HexLoader::Load(const ProgramFileRead& read, ReportText& report) {
  if (read.status == ProgramFileRead::Status::kCannotOpen) {
    // The image, highestAddress and the end flag stay as they were.
    report.Set(read.message);
    error_flag_ = true;
    file_opened_ = false;
    message_ = read.message;
    reason_ = read.reason;
    return;
  }
  if (read.status != ProgramFileRead::Status::kRead) {
    LoadHexBytes({}, report);  // a fresh, empty image
    error_flag_ = true;
    message_ = read.message;
    reason_ = read.reason;
    detail_.clear();  // the empty image's own refusal is not this file's: the reason tells it
    report.Set(read.message);
    return;
  }
  LoadHexBytes(read.bytes, report);
}

void HexLoader::LoadHexBytes(std::string_view bytes, ReportText& report) {
  bytes_ = bytes;
  next_ = 0;
  line_number_ = 0;
  report_ = &report;

  ClearImage();
  image_.highestAddress = 0;
  image_.dataStored = false;
  error_flag_ = false;
  end_flag_ = false;
  bare_cr_ = false;
  file_opened_ = true;
  end_record_seen_ = false;
  above_image_seen_ = false;
  data_record_seen_ = false;
  start_record_seen_ = false;
  base_address_ = 0;
  given_.assign(kImageWords, false);
  given_above_.clear();
  message_.clear();
  reason_.clear();
  detail_.clear();
  last_record_line_ = 0;
  highest_line_ = 0;
  above_image_line_ = 0;

  for (;;) {
    const int length = ReadHexLine();
    if (error_flag_) break;
    // An empty line carries nothing.
    if (bare_cr_) {
      // A CR that no LF follows ends no line, except after the end record, where nothing is read
      // any more: DOS tools end ":00000001FF" CR with their end-of-file mark (Ctrl-Z) too.
      if (IsEndRecordType(length)) {
        last_record_line_ = line_number_;
        line_length_ = static_cast<std::size_t>(length);
        ParseHexRecord();
      }
      if (!error_flag_ && !end_record_seen_)
        Fail(texts::kNoLineFeed, Cause(texts::kCauseNoLineFeed));
      break;
    }
    if (length > 0) {
      last_record_line_ = line_number_;
      line_length_ = static_cast<std::size_t>(length);
      ParseHexRecord();
    }
    if (error_flag_ || end_flag_) break;
  }

  const int last_line = std::max(last_record_line_, 1);
  if (!error_flag_ && !end_record_seen_) {
    // Every tool ends its file with the end record: a file without one was cut short (a copy or
    // a download that stopped), and what it holds is part of a program. A file of no data record
    // at all holds no program.
    if (data_record_seen_) {
      Fail(texts::kNoEndRecord, Cause(texts::kCauseNoEndRecord), last_line);
    } else {
      Fail(texts::kNoData1, Cause(texts::kCauseNoRecord), last_line);
    }
  }
  // A file of the end record alone programs nothing but the configuration word; a file that
  // only gives words above the image has no program.
  if (!image_.dataStored && above_image_seen_) {
    Fail(texts::kNoData2, Cause(texts::kCauseOnlyAboveImage), above_image_line_);
  }
  // The image reaches to 8191, beyond the part's program words.
  if (image_.highestAddress >= Part().program_words) {
    Fail(texts::kTooMuchData2,
         Cause(texts::kCauseTooMuchData2Format, static_cast<unsigned>(image_.highestAddress),
               Part().program_words),
         highest_line_);
  }

  bytes_ = {};
  report_ = nullptr;
}

unsigned char HexLoader::ReadHexChar() {
  if (next_ < bytes_.size()) return static_cast<unsigned char>(bytes_[next_++]);
  end_flag_ = true;
  return 0;
}

int HexLoader::ReadHexLine() {
  ++line_number_;
  std::size_t i = 0;
  bool cr_seen = false;
  for (;;) {
    const unsigned char c = ReadHexChar();
    if (error_flag_) {
      line_buffer_[i] = '\0';
      return static_cast<int>(i);
    }
    if (cr_seen) {
      // A CR ends a line only together with the LF after it; the CR's place already holds the
      // NUL; one that no LF follows is told by the caller (it may close the end record).
      if (c != '\n') bare_cr_ = true;
      return static_cast<int>(i);
    }
    if (end_flag_ || c == '\n') {
      // The end of the file ends the last line too, with or without its line end.
      line_buffer_[i] = '\0';
      return static_cast<int>(i);
    }
    if (c == '\r') {
      line_buffer_[i] = '\0';
      cr_seen = true;
      continue;
    }
    line_buffer_[i] = static_cast<char>(c);
    ++i;
    if (i > kLongestLine) {
      line_buffer_[i] = '\0';  // i is 255, the buffer's last byte
      Fail(texts::kLineTooLong,
           Cause(texts::kCauseLineTooLongFormat, static_cast<int>(kLongestLine)));
      return static_cast<int>(i);
    }
  }
}

// The report line and the cause of a line that is no record.
void HexLoader::FailRecord(const corvlink::HexRecordFault& fault) {
  using Kind = corvlink::HexRecordFault::Kind;
  using corvlink::HexField;
  switch (fault.kind) {
    case Kind::kNoColon:
      Fail(texts::kNoColon, Cause(texts::kCauseNoColon));
      return;
    case Kind::kEndsInField:
      switch (fault.field) {
        case HexField::kCount:
          Fail(texts::kFileFault1, Cause(texts::kCauseEndsInCount));
          return;
        case HexField::kAddress:
          Fail(texts::kFileFault2, Cause(texts::kCauseEndsInAddress));
          return;
        case HexField::kType:
          Fail(texts::kFileFault8, Cause(texts::kCauseEndsInType));
          return;
        case HexField::kData:
          Fail(kWordFaults[fault.data_digit % 4], Cause(texts::kCauseEndsInData));
          return;
        case HexField::kChecksum:
          Fail(texts::kFileFault9, Cause(texts::kCauseEndsInChecksum));
          return;
      }
      return;
    case Kind::kNotHexDigit:
      Fail(texts::kNotHexDigit,
           Cause(texts::kCauseNotHexDigitFormat, static_cast<int>(fault.column)));
      return;
    case Kind::kAfterChecksum:
      Fail(texts::kFileFault10,
           Cause(texts::kCauseAfterChecksumFormat, static_cast<int>(fault.column)));
      return;
    case Kind::kChecksum:
      Fail(texts::kChecksum, Cause(texts::kCauseChecksumFormat, static_cast<unsigned>(fault.given),
                                   static_cast<unsigned>(fault.needed)));
      return;
  }
}

// The line is taken apart whole before anything of it is stored: a record with a missing field,
// a stray character or a wrong checksum changes nothing.
void HexLoader::ParseHexRecord() {
  // The line's own characters, a NUL byte among them included.
  const corvlink::HexRecordParse parse =
      corvlink::ParseHexRecord(std::string_view(line_buffer_.data(), line_length_));
  if (!parse.ok) {
    FailRecord(parse.fault);
    return;
  }
  const corvlink::HexRecord& record = parse.record;
  const int count = record.count;
  const int offset = record.offset;
  const unsigned char* data = record.data.data();
  switch (record.type) {
    case kData:
      break;
    case kEndOfFile:
      // The end record carries nothing; one with data is damaged.
      if (count != 0) {
        Fail(texts::kBadRecordType, Cause(texts::kCauseEndWithData));
        return;
      }
      end_record_seen_ = true;
      end_flag_ = true;
      return;
    case kSegmentAddress:
    case kLinearAddress:
      if (count != 2 || offset != 0) {
        Fail(texts::kBadRecordType, Cause(texts::kCauseBadAddressRecord));
        return;
      }
      base_address_ = static_cast<std::int64_t>((data[0] << 8) | data[1])
                      << (record.type == kLinearAddress ? 16 : 4);
      return;
    case kStartSegment:
    case kStartLinear:
      // A start address means nothing to the part; a file has one at most.
      if (count != 4 || offset != 0) {
        Fail(texts::kBadRecordType, Cause(texts::kCauseBadStartRecord));
      } else if (start_record_seen_) {
        Fail(texts::kBadRecordType, Cause(texts::kCauseSecondStartRecord));
      }
      start_record_seen_ = true;
      return;
    default:
      Fail(texts::kBadRecordType,
           Cause(texts::kCauseUnknownTypeFormat, static_cast<unsigned>(record.type)));
      return;
  }

  if (count == 0) return;
  data_record_seen_ = true;
  // Each word is two bytes from an even byte address on: anything else splits a word.
  if (count % 2 != 0) {
    FailOnLine(texts::kOddCountFormat, Cause(texts::kCauseOddCountFormat, count));
    return;
  }
  const std::int64_t byte_address = base_address_ + offset;
  if (byte_address % 2 != 0) {
    FailOnLine(texts::kOddAddressFormat,
               Cause(texts::kCauseOddAddressFormat, static_cast<unsigned>(byte_address)));
    return;
  }
  StoreData(byte_address, data, count);
}

void HexLoader::StoreData(std::int64_t byte_address, const unsigned char* data, int count) {
  const std::int64_t first = byte_address / 2;
  for (int k = 0; k < count / 2; ++k) {
    const std::int64_t address = first + k;
    // The first byte of the pair is the low byte.
    const std::int32_t value = data[2 * k] | (data[2 * k + 1] << 8);
    if (address >= kImageWords) {
      if (first < kImageWords) {
        // A record that starts in the image and runs out of it.
        Fail(texts::kTooMuchData1,
             Cause(texts::kCauseTooMuchData1Format, static_cast<unsigned>(kImageWords - 1)));
        return;
      }
      if (!given_above_.insert(address).second) {
        FailOnLine(texts::kWordTwiceFormat,
                   Cause(texts::kCauseWordTwiceFormat, static_cast<unsigned>(address)));
        return;
      }
      NoteAboveImage(address, value);
      continue;
    }
    const auto at = static_cast<std::size_t>(address);
    if (given_[at]) {
      FailOnLine(texts::kWordTwiceFormat,
                 Cause(texts::kCauseWordTwiceFormat, static_cast<unsigned>(address)));
      return;
    }
    given_[at] = true;
    // The erased word is what the part holds where the file gives nothing.
    if (value == kNoWord) continue;
    if (!Part().fits_word(value)) {
      FailOnLine(texts::kWordTooWideFormat,
                 Cause(texts::kCauseWordTooWideFormat, static_cast<unsigned>(address),
                       static_cast<unsigned>(value)));
      return;
    }
    image_.words[at] = value;
    image_.dataStored = true;
    if (address >= image_.highestAddress) {
      image_.highestAddress = static_cast<std::int32_t>(address);
      highest_line_ = line_number_;
    }
  }
}

// Records above the image hold the configuration area: its ID words and the configuration word
// are kept beside the image as the file gives them, anything else there is skipped.
void HexLoader::NoteAboveImage(std::int64_t word_address, std::int32_t value) {
  if (!above_image_seen_) above_image_line_ = line_number_;
  above_image_seen_ = true;
  if (word_address == Part().config_address) {
    image_.configWord = value;
  } else if (word_address >= Part().id_address && word_address <= Part().last_id_address()) {
    const auto index = static_cast<std::size_t>(word_address - Part().id_address);
    image_.idWords[index] = value;
    id_lines_[index] = line_number_;
  }
}

bool HexLoader::IsEndRecordType(int length) const {
  // Only the line's own characters: the buffer beyond them holds what earlier lines left.
  return length > 8 && At(0) == ':' && At(7) == '0' && At(8) == '1';
}

}  // namespace corvane
