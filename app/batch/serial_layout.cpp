#include "serial_layout.h"
#include "option_names.h"
#include "part_choice.h"

#include <part_description.h>

#include <charconv>
#include <cstdio>

namespace corvane {
namespace {

// Decimal, or hex after 0x or 0X; the whole text, no sign, no blanks.
template <class Number>
std::optional<Number> ParseWhole(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Hex4(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04llX", value);
  return text;
}

}  // namespace

std::uint64_t SerialLayout::Largest() const {
  if (kind == Kind::kIds) return (std::uint64_t{1} << (4 * Part().id_count)) - 1;
  return (std::uint64_t{1} << (8 * count)) - 1;
}

int SerialLayout::HexDigits() const {
  if (kind == Kind::kIds) return Part().id_count;
  return count * 2 < 4 ? 4 : count * 2;
}

std::string SerialLayout::Name() const {
  if (kind == Kind::kIds) return "ids";
  return "retlw:" + Hex4(address) + ":" + std::to_string(count);
}

SerialLayoutChoice ParseSerialLayout(std::string_view text) {
  if (text == "ids") return {SerialLayout{}, {}};
  constexpr std::string_view kRetlwPrefix = "retlw:";
  const std::string usage =
      std::string(flag::kSerialInto) + " " + std::string(text) +
      ": give ids (the four ID words) or retlw:ADDR:N (N RETLW words from word ADDR)";
  if (text.substr(0, kRetlwPrefix.size()) != kRetlwPrefix) return {std::nullopt, usage};
  text.remove_prefix(kRetlwPrefix.size());
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::nullopt, usage};
  const auto address = ParseWhole<long long>(text.substr(0, colon));
  const auto count = ParseWhole<long long>(text.substr(colon + 1));
  if (!address || !count) return {std::nullopt, usage};
  if (*count < 1 || *count > SerialLayout::kMostRetlwWords) {
    return {std::nullopt, std::string(flag::kSerialInto) + " retlw:...:" + std::to_string(*count) +
                              ": a table of 1 to " + std::to_string(SerialLayout::kMostRetlwWords) +
                              " words (one byte of the serial each)"};
  }
  if (*address + *count > Part().program_words) {
    return {std::nullopt, std::string(flag::kSerialInto) + " retlw:" + Hex4(*address) + ":" +
                              std::to_string(*count) +
                              ": the table must lie in the program memory, words 0x0000-" +
                              Hex4(Part().last_program_address())};
  }
  SerialLayout layout;
  layout.kind = SerialLayout::Kind::kRetlw;
  layout.address = static_cast<int>(*address);
  layout.count = static_cast<int>(*count);
  return {layout, {}};
}

std::optional<std::uint64_t> ParseSerialNumber(std::string_view text) {
  return ParseWhole<std::uint64_t>(text);
}

std::string FormatSerial(const SerialLayout& layout, std::uint64_t serial) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", layout.HexDigits(),
                static_cast<unsigned long long>(serial));
  return text;
}

std::string LayoutConflict(const SerialLayout& layout, const ProgramImage& image) {
  if (layout.kind != SerialLayout::Kind::kRetlw) return {};
  for (int a = layout.address; a < layout.address + layout.count; ++a) {
    const std::int32_t word = image.words[static_cast<std::size_t>(a)];
    if (word == kNoWord || (word & SerialLayout::kRetlwMask) == SerialLayout::kRetlw) continue;
    char text[256];
    std::snprintf(text, sizeof text,
                  "word 0x%04X holds 0x%04X, which is no RETLW (0x34kk): the serial's table "
                  "%s must be left empty in the file or hold RETLW placeholders",
                  static_cast<unsigned>(a), static_cast<unsigned>(word), layout.Name().c_str());
    return text;
  }
  return {};
}

std::vector<std::pair<int, std::int32_t>> SerialWords(const SerialLayout& layout,
                                                      std::uint64_t serial) {
  std::vector<std::pair<int, std::int32_t>> words;
  if (layout.kind == SerialLayout::Kind::kIds) {
    for (int i = 0; i < Part().id_count; ++i) {
      const int shift = 4 * (Part().id_count - 1 - i);
      words.emplace_back(
          Part().id_address + i,
          SerialLayout::kIdForm | static_cast<std::int32_t>((serial >> shift) & 0xF));
    }
    return words;
  }
  for (int i = 0; i < layout.count; ++i) {
    const int shift = 8 * (layout.lsb_first ? i : layout.count - 1 - i);
    words.emplace_back(layout.address + i,
                       SerialLayout::kRetlw | static_cast<std::int32_t>((serial >> shift) & 0xFF));
  }
  return words;
}

}  // namespace corvane
