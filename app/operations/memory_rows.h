// What the memory view shows of a program file or of a part read back: the program words in rows
// of eight with their addresses, the ID words and the configuration word, each 14-bit word as
// gpasm's listing gives it ("3FFF"), which words are blank and which differ from the other side.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hex_loader.h"
#include "part_choice.h"
#include "part_description.h"

namespace corvane {

// A part's memory in 14-bit words: erased words are 0x3FFF. A file gives no configuration word
// unless it holds __CONFIG.
struct MemoryContents {
  // The part's program words (Part() when the contents are made).
  std::vector<std::int32_t> program =
      std::vector<std::int32_t>(static_cast<std::size_t>(Part().program_words), 0);
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  std::optional<std::int32_t> config;
};

// The words a program file puts in the part (the words it leaves out erased).
MemoryContents ContentsOfImage(const ProgramImage& image);

struct MemoryCell {
  int address = 0;
  std::optional<std::int32_t> word;  // none: the shown side has no such word (a file's config)
  bool blank = false;                // erased, 0x3FFF
  // Both sides hold the word and they differ; `other` is the other side's word.
  bool differs = false;
  std::optional<std::int32_t> other;
};

struct MemoryRow {
  int address = 0;  // of the row's first word
  std::vector<MemoryCell> cells;
};

inline constexpr int kWordsPerRow = 8;

// The rows of `shown`: the program words in rows of eight, then a row of the ID words and one of
// the configuration word. With `other`, words that differ from it are marked.
std::vector<MemoryRow> MemoryRows(const MemoryContents& shown, const MemoryContents* other);

// A 14-bit word as gpasm's listing writes it: four upper-case hex digits; "----" for none.
std::string ListedWord(std::optional<std::int32_t> word);
// An address as the listing gives it: four hex digits.
std::string ListedAddress(int address);

// The highest program address that holds a word other than blank (-1 when all are blank).
int LastUsedAddress(const MemoryContents& contents);

// How many words differ between the two (program, ID and configuration words that both hold).
int DifferingWords(const MemoryContents& a, const MemoryContents& b);

}  // namespace corvane
