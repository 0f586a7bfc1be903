// Reads a whole part (the program words, the ID words and the configuration word) into an
// Intel HEX file that the loader, gpasm's users and other tools read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "hex_loader.h"
#include "part_choice.h"
#include "run_view.h"

namespace corvane {

// N words as an erased part gives them.
template <std::size_t N>
constexpr std::array<std::int32_t, N> ErasedWords() {
  std::array<std::int32_t, N> words{};
  words.fill(kNoWord);
  return words;
}

struct PartContents {
  // 16-bit words as read, parity bits included.
  // The part's program words (Part() when the contents are made), 0 until read.
  std::vector<std::int32_t> words =
      std::vector<std::int32_t>(static_cast<std::size_t>(Part().program_words), 0);
  std::int32_t config = 0xFFFF;  // the configuration word as read
  // The ID words as read.
  std::array<std::int32_t, corvlink::kIdWords> ids = ErasedWords<corvlink::kIdWords>();
};

// INHX32 text as gpasm writes it: the 14-bit words (the word read without its two parity bits),
// byte address = 2 x word address, each word low byte first, words that read 0xFFFF (erased) left
// out, the ID words that are not erased at byte addresses 0x4000..0x4007 (gpasm's __IDLOCS), the
// configuration word at byte address 0x400E, the end record, CR LF line ends. The loader reads it
// back as the image the part was written from, so `verify` of it succeeds, with
// `--ids-from-file` too.
std::string FormatHex(const PartContents& part);

class ReadPart {
 public:
  ReadPart(RunView& view, int port, std::int32_t timing, std::string path, bool overwrite,
           Device& device = LibraryDevice());

  // Reads the part and writes the file (through an exclusively created temporary file beside it,
  // flushed to disk and renamed over it, so a failure leaves no half file and an existing one
  // intact). An existing file is kept unless overwriting was asked for; one that is no regular
  // file or is read-only is never replaced. A replaced file keeps its mode. Both refusals come
  // before any device call.
  RunOutcome Start();

  // The reading alone, for a front end that writes the file its own way: the port check, every
  // word read with the part switched off at the end, and the refusal of a part that did not
  // answer. kSucceeded shows nothing; the contents are then whole.
  RunOutcome Read();

  const PartContents& contents() const { return contents_; }

 private:
  RunOutcome FileExists();
  RunOutcome FileUnwritable(const std::string& why);

  RunView& view_;
  Device& device_;
  int port_;
  std::int32_t timing_;
  std::string path_;
  bool overwrite_;
  PartContents contents_;
};

// The read's report after the file was written: "File Name (Read Ok)" and "[ name ]".
void ShowReadSaved(RunView& view, const std::string& path);
// The file could not be written (`reason`, the system's words); an existing file is intact.
void ShowReadUnwritable(RunView& view, const std::string& path, const std::string& reason);

}  // namespace corvane
