#include "hex_loader.h"

#include "face.h"
#include "text_catalogue.h"

namespace corvane {
namespace {

constexpr std::size_t kLongestLine = 254;  // the 255th character without a line end is an error
constexpr std::size_t kDataStart = 9;      // after ':', byte count, address and record type
constexpr int kLongestData = 255;          // bytes: the byte count is two hex digits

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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void HexLoader::ClearImage() {
  image_.words.fill(kNoWord);
  image_.configWord.reset();
  image_.idWords.fill(std::nullopt);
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

void HexLoader::Fail(std::string_view message) {
  if (error_flag_) return;
  error_flag_ = true;
  report_->Set(texts::Tr(message));
}

void HexLoader::LoadHexFile(const char* path, ReportText& report) {
  std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    // The image, highestAddress and the end flag stay as they were.
    report.Set(texts::Tr(texts::kHardTrouble));
    error_flag_ = true;
    return;
  }

  {
    // Closes the file on every way out of the loop.
    struct OpenFile {
      HexLoader& loader;
      ~OpenFile() {
        std::fclose(loader.stream_);
        loader.stream_ = nullptr;
        loader.report_ = nullptr;
      }
    } open_file{*this};
    stream_ = file;
    report_ = &report;

    ClearImage();
    image_.highestAddress = 0;
    image_.dataStored = false;
    error_flag_ = false;
    end_flag_ = false;
    end_record_seen_ = false;
    above_image_seen_ = false;
    base_address_ = 0;

    for (;;) {
      const int length = ReadHexLine();
      if (error_flag_) break;
      // An empty line carries nothing; the end of the file ends the load.
      if (length > 0) ParseHexRecord();
      if (error_flag_ || end_flag_) break;
    }

    if (!error_flag_ && !image_.dataStored) {
      // A file of the end record alone programs nothing but the configuration word; a file that
      // only gives words above the image, or no record at all, has no program.
      if (above_image_seen_) {
        Fail(texts::kNoData2);
      } else if (!end_record_seen_) {
        Fail(texts::kNoData1);
      }
    }
    // The part has 2048 program words; the image itself reaches to 8191.
    if (image_.highestAddress >= kPartWords) Fail(texts::kTooMuchData2);
  }
}

unsigned char HexLoader::ReadHexChar() {
  const int c = std::fgetc(stream_);
  if (c != EOF) return static_cast<unsigned char>(c);
  if (std::ferror(stream_) != 0) {
    Fail(texts::kReadError);
  } else {
    end_flag_ = true;
  }
  return 0;
}

int HexLoader::ReadHexLine() {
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
      // NUL.
      if (c != '\n') Fail(texts::kNoLineFeed);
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
      Fail(texts::kLineTooLong);
      return static_cast<int>(i);
    }
  }
}

// The line is taken apart whole before anything of it is stored: a record with a missing field,
// a stray character or a wrong checksum changes nothing.
void HexLoader::ParseHexRecord() {
  if (At(0) != ':') {
    Fail(texts::kNoColon);
    return;
  }

  // The record's bytes after the colon: count, address (2), type, data, checksum. Each byte's two
  // digits must be there and be hex digits; a line that ends early names the field it ends in.
  unsigned char bytes[4 + kLongestData + 1];
  const auto read_byte = [&](std::size_t index, const char* ends_here) -> bool {
    const std::size_t p = 1 + 2 * index;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = At(p + j);
      if (c == '\0') {
        Fail(ends_here != nullptr ? ends_here : kWordFaults[(p + j - kDataStart) % 4]);
        return false;
      }
      if (HexDigit(c) < 0) {
        Fail(texts::kNotHexDigit);
        return false;
      }
    }
    bytes[index] = static_cast<unsigned char>(HexDigit(At(p)) * 16 + HexDigit(At(p + 1)));
    return true;
  };
  if (!read_byte(0, texts::kFileFault1)) return;
  const int count = bytes[0];
  if (!read_byte(1, texts::kFileFault2) || !read_byte(2, texts::kFileFault2) ||
      !read_byte(3, texts::kFileFault8)) {
    return;
  }
  for (int k = 0; k < count; ++k) {
    if (!read_byte(4 + static_cast<std::size_t>(k), nullptr)) return;
  }
  const std::size_t checksum_index = 4 + static_cast<std::size_t>(count);
  if (!read_byte(checksum_index, texts::kFileFault9)) return;
  // Whatever follows the checksum on the line is not looked at.

  unsigned sum = 0;
  for (std::size_t i = 0; i <= checksum_index; ++i) sum += bytes[i];
  if ((sum & 0xFF) != 0) {
    Fail(texts::kChecksum);
    return;
  }

  const int offset = (bytes[1] << 8) | bytes[2];
  const unsigned char* data = bytes + 4;
  switch (bytes[3]) {
    case kData:
      break;
    case kEndOfFile:
      end_record_seen_ = true;
      end_flag_ = true;
      return;
    case kSegmentAddress:
    case kLinearAddress:
      if (count != 2) {
        Fail(texts::kBadRecordType);
        return;
      }
      base_address_ = static_cast<std::int64_t>((data[0] << 8) | data[1])
                      << (bytes[3] == kLinearAddress ? 16 : 4);
      return;
    case kStartSegment:
    case kStartLinear:
      return;
    default:
      Fail(texts::kBadRecordType);
      return;
  }

  // Bytes to words; an odd count loses its last byte.
  const int words = count / 2;
  if (words == 0) return;

  // Byte addresses 0 and 1 both stand for their own word number.
  std::int32_t address = offset >= 2 ? offset / 2 : offset;
  if (base_address_ != 0 || address >= kImageWords) {
    NoteAboveImage(base_address_ + offset, data, words);
    return;
  }
  if (image_.highestAddress != 0 && address <= image_.highestAddress) {
    Fail(texts::kFileFault3);
    return;
  }

  for (int k = 0; k < words; ++k) {
    // The first byte of the pair is the low byte.
    image_.words[static_cast<std::size_t>(address)] = data[2 * k] | (data[2 * k + 1] << 8);
    ++address;
    if (address == kImageWords) {
      Fail(texts::kTooMuchData1);
      break;
    }
  }
  image_.dataStored = true;
  image_.highestAddress = address - 1;
}

// Records above the image hold the configuration area: its ID words and the configuration word
// are kept beside the image, anything else there is skipped.
void HexLoader::NoteAboveImage(std::int64_t byte_address, const unsigned char* data, int words) {
  above_image_seen_ = true;
  for (int k = 0; k < words; ++k) {
    const std::int64_t word_address = byte_address / 2 + k;
    const std::int32_t value = data[2 * k] | (data[2 * k + 1] << 8);
    if (word_address == kConfigWordAddress) {
      image_.configWord = value;
    } else if (word_address >= kIdWordsAddress && word_address < kIdWordsAddress + kIdWordCount) {
      image_.idWords[static_cast<std::size_t>(word_address - kIdWordsAddress)] = value;
    }
  }
}

}  // namespace corvane
