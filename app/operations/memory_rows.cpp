#include "memory_rows.h"
#include "part_choice.h"

#include <cstdio>

namespace corvane {
namespace {

MemoryCell Cell(int address, std::optional<std::int32_t> word, std::optional<std::int32_t> other,
                bool compared) {
  MemoryCell cell;
  cell.address = address;
  cell.word = word;
  cell.blank = word && *word == Part().word_mask;
  if (compared) {
    cell.other = other;
    cell.differs = word && other && *word != *other;
  }
  return cell;
}

}  // namespace

MemoryContents ContentsOfImage(const ProgramImage& image) {
  MemoryContents contents;
  for (int a = 0; a < Part().program_words; ++a) {
    contents.program[static_cast<std::size_t>(a)] =
        image.words[static_cast<std::size_t>(a)] & Part().word_mask;
  }
  for (std::size_t i = 0; i < contents.ids.size(); ++i) {
    contents.ids[i] = image.idWords[i].value_or(Part().word_mask) & Part().word_mask;
  }
  if (image.configWord) contents.config = *image.configWord & Part().word_mask;
  return contents;
}

std::vector<MemoryRow> MemoryRows(const MemoryContents& shown, const MemoryContents* other) {
  std::vector<MemoryRow> rows;
  const bool compared = other != nullptr && other->program.size() == shown.program.size();
  const int words = static_cast<int>(shown.program.size());
  for (int start = 0; start < words; start += kWordsPerRow) {
    MemoryRow row;
    row.address = start;
    for (int a = start; a < start + kWordsPerRow && a < words; ++a) {
      const auto at = static_cast<std::size_t>(a);
      row.cells.push_back(Cell(a, shown.program[at],
                               compared ? std::optional(other->program[at]) : std::nullopt,
                               compared));
    }
    rows.push_back(std::move(row));
  }
  MemoryRow ids;
  ids.address = Part().id_address;
  for (int i = 0; i < Part().id_count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    ids.cells.push_back(Cell(Part().id_address + i, shown.ids[at],
                             compared ? std::optional(other->ids[at]) : std::nullopt, compared));
  }
  rows.push_back(std::move(ids));
  MemoryRow config;
  config.address = Part().config_address;
  config.cells.push_back(
      Cell(Part().config_address, shown.config, compared ? other->config : std::nullopt, compared));
  rows.push_back(std::move(config));
  return rows;
}

std::string ListedWord(std::optional<std::int32_t> word) {
  if (!word) return "----";
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(*word) & 0xFFFFu);
  return text;
}

std::string ListedAddress(int address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(address) & 0xFFFFu);
  return text;
}

int LastUsedAddress(const MemoryContents& contents) {
  for (int a = static_cast<int>(contents.program.size()) - 1; a >= 0; --a) {
    if (contents.program[static_cast<std::size_t>(a)] != Part().word_mask) return a;
  }
  return -1;
}

int DifferingWords(const MemoryContents& a, const MemoryContents& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.program.size() && i < b.program.size(); ++i) {
    count += a.program[i] != b.program[i];
  }
  for (std::size_t i = 0; i < a.ids.size(); ++i) count += a.ids[i] != b.ids[i];
  if (a.config && b.config) count += *a.config != *b.config;
  return count;
}

}  // namespace corvane
