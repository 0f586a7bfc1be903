// The Intel HEX loader: reads the chosen file (8-bit merged form, byte addresses, each 14-bit word
// as two bytes, low byte first) into the word image that the write run programs and verifies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "report_line_text.h"

namespace corvane {

inline constexpr int kImageWords = 8192;         // word addresses 0..8191
inline constexpr int kPartWords = 2048;          // the part's program memory, 0..2047
inline constexpr std::int32_t kNoWord = 0xFFFF;  // erased: a word the file does not give
// Words of the configuration area, above the image: the four ID words and the configuration word.
inline constexpr int kIdWordsAddress = 0x2000;  // byte address 0x4000
inline constexpr int kIdWordCount = 4;
inline constexpr int kConfigWordAddress = 0x2007;  // byte address 0x400E

struct ProgramImage {
  // Entry n is the word at word address n, 0x0000..0xFFFF exactly as the file gives it.
  std::array<std::int32_t, kImageWords> words;
  // The word address of the last word stored by the last data record. The address-order rule
  // takes 0 as nothing loaded yet; whether anything was loaded is `dataStored`.
  std::int32_t highestAddress = 0;
  // A data record stored at least one word in the image.
  bool dataStored = false;
  // Words the file gives above the image, noted beside it as the file gives them: the
  // configuration word (word 0x2007) and the ID words (0x2000..0x2003).
  std::optional<std::int32_t> configWord;
  std::array<std::optional<std::int32_t>, kIdWordCount> idWords;
};

// A write run holds one loader, which loads once per opening of the write dialog; the
// command-line tool makes one more to look at the file before its run. The file is open only
// inside LoadHexFile.
//
// A line ends at CR LF or at a bare LF; empty lines are skipped. Every other line is a record,
// checked whole (hex digits, checksum) before anything of it is stored. Type 00 is data, 01 ends
// the load, 02 and 04 set the address base (a base other than 0 puts what follows above the
// image), 03 and 05 are skipped. Above the image, the configuration word and the ID words are
// noted beside it and everything else is skipped; the load goes on to the end record.
class HexLoader {
 public:
  static constexpr std::size_t kLineBufferSize = 256;  // 254 characters, CR (stored as NUL), NUL

  HexLoader() { ClearImage(); }
  HexLoader(const HexLoader&) = delete;
  HexLoader& operator=(const HexLoader&) = delete;

  // The whole load. On a failure sets the error flag and puts its message into `report`; without
  // one leaves `report` as it is. A file that cannot be opened leaves the image as it was.
  void LoadHexFile(const char* path, ReportText& report);

  // Sets every entry to 0xFFFF and forgets the words noted above the image.
  void ClearImage();

  // The value of the hex number at the start of `text`: at most 4 digits, either case; any other
  // character ends it (0 if the first is no digit). Never fails.
  static std::int32_t ParseHexDigits(std::string_view text);

  const ProgramImage& image() const { return image_; }
  bool errorFlag() const { return error_flag_; }
  bool endFlag() const { return end_flag_; }

 private:
  unsigned char ReadHexChar();
  int ReadHexLine();
  void ParseHexRecord();
  void NoteAboveImage(std::int64_t byte_address, const unsigned char* data, int words);

  // The line buffer's byte at `position`, NUL beyond the buffer, so the fixed record positions
  // can never be read past its end.
  char At(std::size_t position) const {
    return position < line_buffer_.size() ? line_buffer_[position] : '\0';
  }
  // The first failure wins: its message stays in the report text.
  void Fail(std::string_view message);

  ProgramImage image_{};
  bool error_flag_ = false;
  bool end_flag_ = false;
  bool end_record_seen_ = false;   // the load ended at a type 01 record
  bool above_image_seen_ = false;  // a data record lay above the image
  // The base that type 02 and 04 records set; any but 0 puts the records after it above the image.
  std::int64_t base_address_ = 0;
  std::array<char, kLineBufferSize> line_buffer_{};
  std::FILE* stream_ = nullptr;   // open only while LoadHexFile runs
  ReportText* report_ = nullptr;  // the caller's report text, while LoadHexFile runs
};

}  // namespace corvane
