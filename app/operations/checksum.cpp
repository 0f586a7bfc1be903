#include "checksum.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "part_choice.h"
#include "read_part.h"

namespace corvane {
namespace {

// The range the word's code-protect bits choose. A word whose replicated bits disagree protects
// as their AND does (any copy programmed to 0 protects): the setting with the most 1 bits among
// those whose 1 bits the word all holds. The setting with no 1 bits protects everything.
const corvlink::ChecksumRange& RangeFor(std::int32_t config) {
  const std::int32_t bits = config & Part().code_protect_bits;
  const corvlink::ChecksumRange* chosen = nullptr;
  const corvlink::ChecksumRule& rule = Part().checksum;
  for (int i = 0; i < rule.range_count; ++i) {
    const corvlink::ChecksumRange& range = rule.ranges[i];
    if ((range.protect_bits & ~bits) != 0) continue;
    if (chosen == nullptr || std::popcount(static_cast<std::uint32_t>(range.protect_bits)) >
                                 std::popcount(static_cast<std::uint32_t>(chosen->protect_bits))) {
      chosen = &range;
    }
  }
  return *chosen;
}

}  // namespace

DeviceChecksum ComputeChecksum(std::span<const std::int32_t> program, std::int32_t config,
                               const std::array<std::int32_t, corvlink::kIdWords>& ids) {
  const corvlink::ChecksumRange& range = RangeFor(config);
  DeviceChecksum checksum;
  checksum.code_protected = range.adds_id_nibbles;
  checksum.summed_words = range.summed_words;
  std::uint32_t sum = 0;
  for (int address = 0; address < range.summed_words; ++address) {
    const std::size_t at = static_cast<std::size_t>(address);
    const std::int32_t word = at < program.size() ? program[at] : Part().word_mask;
    sum += static_cast<std::uint32_t>(word & Part().word_mask);
  }
  sum += static_cast<std::uint32_t>(config & Part().checksum.config_mask);
  if (range.adds_id_nibbles) {
    const std::int32_t nibble = (1 << Part().checksum.id_nibble_bits) - 1;
    std::uint32_t sum_id = 0;
    for (std::int32_t id : ids) {
      sum_id = (sum_id << Part().checksum.id_nibble_bits) | static_cast<std::uint32_t>(id & nibble);
    }
    sum += sum_id;
  }
  checksum.value = static_cast<std::uint16_t>(sum & 0xFFFFu);
  return checksum;
}

DeviceChecksum ImageChecksum(const ProgramImage& image, std::int32_t config) {
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = image.idWords[i].value_or(Part().word_mask);
  return ComputeChecksum(
      std::span(image.words).first(static_cast<std::size_t>(Part().program_words)), config, ids);
}

DeviceChecksum PartChecksum(const PartContents& part) {
  const auto decoded = [](std::int32_t word) { return Part().Decode(word); };
  std::vector<std::int32_t> program(static_cast<std::size_t>(Part().program_words), 0);
  for (std::size_t a = 0; a < program.size() && a < part.words.size(); ++a) {
    program[a] = decoded(part.words[a]);
  }
  std::array<std::int32_t, corvlink::kIdWords> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = decoded(part.ids[i]);
  return ComputeChecksum(program, decoded(part.config), ids);
}

std::string ChecksumDigits(const DeviceChecksum& checksum) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(checksum.value));
  return text;
}

std::string ChecksumLine(const DeviceChecksum& checksum) {
  return (checksum.code_protected ? "Checksum (CP) " : "Checksum ") + ChecksumDigits(checksum);
}

std::pair<std::string, std::string> ChecksumJournalKey(const DeviceChecksum& checksum) {
  return {checksum.code_protected ? "checksum_cp" : "checksum", "0x" + ChecksumDigits(checksum)};
}

}  // namespace corvane
