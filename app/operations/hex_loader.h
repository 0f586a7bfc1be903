// The Intel HEX loader: reads the chosen file (8-bit merged form, byte addresses, each 14-bit word
// as two bytes, low byte first) into the word image that the write run programs and verifies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "part_choice.h"
#include "part_description.h"
#include "report_line_text.h"

namespace corvlink {
struct HexRecordFault;
}  // namespace corvlink

namespace corvane {

inline constexpr int kImageWords = 8192;         // word addresses 0..8191
inline constexpr std::int32_t kNoWord = 0xFFFF;  // erased: a word the file does not give
// The part's program memory, its ID words and its configuration word are Part()'s.

struct ProgramImage {
  // Entry n is the word at word address n, 0x0000..0xFFFF exactly as the file gives it.
  std::array<std::int32_t, kImageWords> words;
  // The highest word address of the image that holds a word (0 when none does; whether anything
  // was loaded is `dataStored`). The write programs and verifies 0..highestAddress.
  std::int32_t highestAddress = 0;
  // A data record stored at least one word in the image (an erased word, 0xFFFF, is none).
  bool dataStored = false;
  // Words the file gives above the image, noted beside it as the file gives them: the
  // configuration word (word 0x2007) and the ID words (0x2000..0x2003).
  std::optional<std::int32_t> configWord;
  std::array<std::optional<std::int32_t>, corvlink::kIdWords> idWords;
};

// The largest program file taken: 1 MiB. A whole PIC16C715 file with one word on each line
// (2048 program words, the ID words and the configuration word, 15 characters and a CR LF each)
// is 35 KiB, gpasm's 8 words a line about 12 KiB; 1 MiB leaves room for any tool's form of it
// while a file of several megabytes, a stream that never ends or a device is refused at once.
inline constexpr std::size_t kLargestProgramFile = std::size_t{1} << 20;

// A program file read whole into memory, with one open and one pass over it, or why not.
struct ProgramFileRead {
  enum class Status { kRead, kCannotOpen, kNotAFile, kTooBig, kReadError };
  Status status = Status::kRead;
  std::string bytes;    // the file's content, when read
  std::string message;  // the report line's text when not read (in the face in force)
  std::string reason;   // what the system or the file's kind says, for a detail line
};

// Opens `path` once and reads it to its end, at most kLargestProgramFile bytes. Regular files and
// pipes (FIFOs, /dev/stdin on a pipe) are taken; a directory, a device node or a socket is
// refused with its kind, before it is read, and a device is opened without waiting on it.
ProgramFileRead ReadProgramFile(const char* path);
// The same for a descriptor that is open already (standard input); it is not closed.
ProgramFileRead ReadProgramStream(int fd);

// Loads Intel HEX with its full address meaning into the image: byte addresses from the type 02
// and 04 bases and the records' own address fields, two bytes a word, low byte first.
//
// A line ends at CR LF or at a bare LF; empty lines are skipped. Every other line is a record,
// checked whole (hex digits, checksum, nothing but blanks after the checksum) before anything of
// it is stored. Type 00 is data, 01 ends the load and is required (nothing after it is read, a
// DOS end-of-file mark included), 02 and 04 set the address base, 03 and 05 are skipped. A data
// record must hold whole words (an even byte address and an even byte count), may give no word
// that an earlier record gave, and no program word wider than 14 bits; 0xFFFF, which fill tools
// write where the program has nothing, is the erased word: taken as no word at all. Records may
// come in any order. Above the image, the configuration word and the ID words are noted beside
// it and everything else is skipped. A refusal names its line and cause in `detail()`.
class HexLoader {
 public:
  static constexpr std::size_t kLineBufferSize = 256;  // 254 characters, CR (stored as NUL), NUL

  HexLoader() { ClearImage(); }
  HexLoader(const HexLoader&) = delete;
  HexLoader& operator=(const HexLoader&) = delete;

  // The whole load of the file at `path`: read once (ReadProgramFile), then parsed. On a failure
  // sets the error flag and puts its message into `report`; without one leaves `report` as it is.
  // A file that cannot be opened leaves the image as it was.
  void LoadHexFile(const char* path, ReportText& report);
  // The same for a stream that is open already (standard input).
  void LoadHexStream(int fd, ReportText& report);
  // The load of a file's content that is in memory already.
  void LoadHexBytes(std::string_view bytes, ReportText& report);

  // Sets every entry to 0xFFFF and forgets the words noted above the image.
  void ClearImage();

  // Puts `word` into the loaded image as a record of the file would have given it: a word of the
  // image (highestAddress and dataStored follow), or an ID word (Part()'s id_address ..
  // last_id_address()). Any other address is left alone. A batch's serial number
  // goes into each part's image this way.
  void PlaceWord(int word_address, std::int32_t word);

  // The value of the hex number at the start of `text`: at most 4 digits, either case; any other
  // character ends it (0 if the first is no digit). Never fails.
  static std::int32_t ParseHexDigits(std::string_view text);

  const ProgramImage& image() const { return image_; }
  bool errorFlag() const { return error_flag_; }
  bool endFlag() const { return end_flag_; }
  // False when the last load could not open the file at all.
  bool fileOpened() const { return file_opened_; }
  // The last load's failure as the report line shows it, empty without one.
  const std::string& message() const { return message_; }
  // What the system said when the file could not be opened or read, or the file's kind; empty
  // otherwise.
  const std::string& reason() const { return reason_; }
  // Behind a refusal of the file's content: the line and the cause ("line 1: the record is
  // shorter than its byte count"), in the face in force; empty without one.
  const std::string& detail() const { return detail_; }

  // The line of the file that gave ID word `index` (0 where none did, or the word was placed).
  int idWordLine(int index) const { return id_lines_[static_cast<std::size_t>(index)]; }
  // The first ID word, by its line, that is wider than the part's word (0xFFFF, which leaves the
  // cell erased, aside): its index, or -1. A run that programs or verifies the ID words refuses
  // such a file as it refuses a program word that is too wide.
  int FirstTooWideIdWord() const;
  // For a run that programs or compares the ID words: the refusal of the first ID word that is
  // too wide, as its report line ("[14ビット超 N行目]") and its detail line, in the face in force;
  // nothing when every ID word fits.
  struct Refusal {
    std::string message;
    std::string detail;
  };
  std::optional<Refusal> TooWideIdWordRefusal() const;

 private:
  void Load(const ProgramFileRead& read, ReportText& report);
  unsigned char ReadHexChar();
  int ReadHexLine();
  void ParseHexRecord();
  void StoreData(std::int64_t byte_address, const unsigned char* data, int count);
  void NoteAboveImage(std::int64_t word_address, std::int32_t value);

  // The line buffer's byte at `position`, NUL beyond the buffer, so a fixed record position can
  // never be read past its end.
  char At(std::size_t position) const {
    return position < line_buffer_.size() ? line_buffer_[position] : '\0';
  }
  // The first failure wins: its message stays in the report text, and `cause` (translated and
  // filled in already) in the detail, on the line in the line buffer unless `line` is given.
  void Fail(std::string_view message, const std::string& cause, int line = 0);
  // A failure whose message names the line it is on.
  void FailOnLine(const char* format, const std::string& cause);
  void Refuse(const std::string& text, const std::string& cause, int line);
  // Fails with the report line and cause of a line that is no record.
  void FailRecord(const corvlink::HexRecordFault& fault);
  // The line in the line buffer, `length` characters, has the end record's type field (01).
  bool IsEndRecordType(int length) const;

  ProgramImage image_{};
  bool error_flag_ = false;
  bool end_flag_ = false;
  bool bare_cr_ = false;  // the line in the line buffer ended at a CR that no LF follows
  bool file_opened_ = true;
  bool end_record_seen_ = false;    // the load ended at a type 01 record
  bool above_image_seen_ = false;   // a data record gave a word above the image
  bool data_record_seen_ = false;   // a data record gave at least one byte
  bool start_record_seen_ = false;  // a type 03 or 05 record came
  // The base that type 02 and 04 records set, added to every data record's address field.
  std::int64_t base_address_ = 0;
  // The words the file gave so far, erased ones included: none may be given twice.
  std::vector<bool> given_;
  std::unordered_set<std::int64_t> given_above_;
  std::array<char, kLineBufferSize> line_buffer_{};
  std::string_view bytes_;       // the file's content, while a load runs
  std::size_t next_ = 0;         // the next byte of it
  int line_number_ = 0;          // of the line in the line buffer, from 1
  std::size_t line_length_ = 0;  // of the line in the line buffer, its NUL bytes included
  int last_record_line_ = 0;     // the last line that was not empty
  int highest_line_ = 0;         // the line that gave the word at highestAddress
  int above_image_line_ = 0;     // the first line that gave a word above the image
  std::array<int, corvlink::kIdWords> id_lines_{};
  ReportText* report_ = nullptr;  // the caller's report text, while a load runs
  std::string message_;
  std::string reason_;
  std::string detail_;
};

}  // namespace corvane
