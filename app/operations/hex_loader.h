// The Intel HEX loader: reads the chosen file (8-bit merged form, byte addresses, each 14-bit word
// as two bytes, low byte first) into the word image that the write run programs and verifies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "report_text.h"

namespace corvane {

inline constexpr int kImageWords = 8192;         // word addresses 0..8191
inline constexpr int kPartWords = 2048;          // the part's program memory, 0..2047
inline constexpr std::int32_t kNoWord = 0xFFFF;  // erased: a word the file does not give

struct ProgramImage {
  // Entry n is the word at word address n, 0x0000..0xFFFF exactly as the file gives it.
  std::array<std::int32_t, kImageWords> words;
  // The word address of the last word stored by the last data record. 0 also means that nothing
  // was loaded: a file that gives word 0 alone looks like an empty one to the address-order rule.
  std::int32_t highestAddress = 0;
};

// One loader per write dialog, which loads once per opening. The file is open only inside
// LoadHexFile.
class HexLoader {
 public:
  static constexpr std::size_t kLineBufferSize = 256;  // 254 characters, CR (stored as NUL), NUL
  static constexpr int kShortestRecord = 12;           // lines of 11 characters or fewer end a load

  HexLoader() { ClearImage(); }
  HexLoader(const HexLoader&) = delete;
  HexLoader& operator=(const HexLoader&) = delete;

  // The whole load. On a failure sets the error flag and puts its message into `report`; without
  // one leaves `report` as it is. A file that cannot be opened leaves the image as it was.
  void LoadHexFile(const char* path, ReportText& report);

  // Sets every entry to 0xFFFF.
  void ClearImage();

  // The value of the hex number at the start of `text`: at most 4 digits, either case; any other
  // character ends it (0 if the first is no digit). Never fails.
  static std::int32_t ParseHexDigits(std::string_view text);

  const ProgramImage& image() const { return image_; }
  int errorFlag() const { return error_flag_; }
  int endFlag() const { return end_flag_; }

 private:
  unsigned char ReadHexChar();
  int ReadHexLine();
  int ParseHexRecord();

  // The line buffer's byte at `position`, NUL beyond the buffer, so the fixed record positions
  // can never be read past its end.
  char At(std::size_t position) const {
    return position < line_buffer_.size() ? line_buffer_[position] : '\0';
  }
  // The first failure wins: its message stays in the report text.
  void Fail(std::string_view message);

  ProgramImage image_{};
  int error_flag_ = 0;
  int end_flag_ = 0;
  std::array<char, kLineBufferSize> line_buffer_{};
  std::FILE* stream_ = nullptr;   // open only while LoadHexFile runs
  ReportText* report_ = nullptr;  // the caller's report text, while LoadHexFile runs
};

}  // namespace corvane
