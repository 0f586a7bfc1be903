#include "hex_loader.h"

#include "report_texts.h"

namespace corvane {
namespace {

constexpr std::size_t kLongestLine = 254;  // the 255th character without a CR is an error
constexpr std::size_t kDataStart = 9;      // after ':', byte count, address and record type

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

void HexLoader::ClearImage() { image_.words.fill(kNoWord); }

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
  if (error_flag_ != 0) return;
  error_flag_ = 1;
  report_->Set(message);
}

void HexLoader::LoadHexFile(const char* path, ReportText& report) {
  std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    // The image, highestAddress and the end flag stay as they were.
    report.Set(texts::kHardTrouble);
    error_flag_ = 1;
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
    error_flag_ = 0;
    end_flag_ = 0;

    for (;;) {
      // A line too short to carry a word (the end record, an empty line) ends the load unparsed.
      if (ReadHexLine() < kShortestRecord) break;
      if (error_flag_ != 0) break;
      const int stored = ParseHexRecord();
      // Stopping at the error too keeps a later read error from replacing the first message.
      if (stored == 0 || error_flag_ != 0 || end_flag_ != 0) break;
    }
  }

  if (image_.highestAddress >= kPartWords && error_flag_ == 0) {
    report.Set(texts::kTooMuchData2);
    error_flag_ = 1;
  }
}

unsigned char HexLoader::ReadHexChar() {
  const int c = std::fgetc(stream_);
  if (c != EOF) return static_cast<unsigned char>(c);
  if (std::ferror(stream_) != 0) {
    Fail(texts::kReadError);
  } else {
    end_flag_ = 1;
  }
  // The end of the file reads as one byte 0, which ends the last line.
  return 0;
}

int HexLoader::ReadHexLine() {
  std::size_t i = 0;
  bool cr_seen = false;
  for (;;) {
    const unsigned char c = ReadHexChar();
    if (error_flag_ != 0) {
      line_buffer_[i] = '\0';
      return static_cast<int>(i);
    }
    if (cr_seen) {
      // A line ends only at CR LF; the CR's place already holds the NUL.
      if (c != '\n') Fail(texts::kNoLineFeed);
      return static_cast<int>(i);
    }
    if (c == '\r') {
      line_buffer_[i] = '\0';
      cr_seen = true;
    } else {
      line_buffer_[i] = static_cast<char>(c);
      ++i;
    }
    if (i > kLongestLine) {
      line_buffer_[i] = '\0';  // i is 255, the buffer's last byte
      Fail(texts::kLineTooLong);
      return static_cast<int>(i);
    }
    if (end_flag_ != 0) {
      // The end of file's byte 0 was stored and counted; the line ends after it.
      if (!cr_seen) line_buffer_[i] = '\0';
      return static_cast<int>(i);
    }
  }
}

int HexLoader::ParseHexRecord() {
  if (At(0) != ':') {
    Fail(texts::kNoColon);
    return 0;
  }

  const char count_field[2] = {At(1), At(2)};
  if (count_field[0] == '\0' || count_field[1] == '\0') {
    Fail(texts::kFileFault1);
    return 0;
  }
  // Bytes to words; an odd count loses its last byte, and a count of 1 still reads one word.
  std::int32_t count = ParseHexDigits({count_field, 2});
  if (count >= 2) count /= 2;
  if (count == 0) {
    if (image_.highestAddress == 0) Fail(texts::kNoData1);
    end_flag_ = 1;
    return 0;
  }

  const char address_field[4] = {At(3), At(4), At(5), At(6)};
  for (const char c : address_field) {
    if (c == '\0') {
      Fail(texts::kFileFault2);
      return 0;
    }
  }
  std::int32_t address = ParseHexDigits({address_field, 4});
  if (address >= 2) address /= 2;
  // The first record above the image (the configuration word's, say) ends the data.
  if (address >= kImageWords) {
    if (image_.highestAddress == 0) Fail(texts::kNoData2);
    end_flag_ = 1;
    return 0;
  }
  if (image_.highestAddress != 0 && address <= image_.highestAddress) {
    Fail(texts::kFileFault3);
    return 0;
  }

  // Positions 7 and 8, the record type, are not looked at: every record here is data.
  int stored = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::size_t p = kDataStart + 4 * static_cast<std::size_t>(k);
    char digits[4];
    for (std::size_t j = 0; j < 4; ++j) {
      digits[j] = At(p + j);
      if (digits[j] == '\0') {
        Fail(kWordFaults[j]);
        return stored;
      }
    }
    // The first byte of the pair is the low byte.
    const char word[4] = {digits[2], digits[3], digits[0], digits[1]};
    image_.words[static_cast<std::size_t>(address)] = ParseHexDigits({word, 4});
    ++address;
    ++stored;
    if (address == kImageWords) {
      Fail(texts::kTooMuchData1);
      break;
    }
  }
  image_.highestAddress = address - 1;
  return stored;
}

}  // namespace corvane
