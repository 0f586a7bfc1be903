// Cutting UTF-8 text to a number of bytes without cutting a character in half: the report lines
// (report_line_text.h) and the file names the runs show.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// Where to cut `text` so that it keeps at most `at` bytes (at < text.size()) and ends after a
// whole character: before the character that byte `at` belongs to, unless that character already
// ended (stray continuation bytes, text that is not UTF-8), then at `at` itself.
constexpr std::size_t Utf8CutPoint(std::string_view text, std::size_t at) {
  for (std::size_t back = 0; back <= 3 && back <= at; ++back) {
    const std::size_t start = at - back;
    const auto lead = static_cast<unsigned char>(text[start]);
    if ((lead & 0xC0) == 0x80) continue;  // continuation byte 10xxxxxx
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return start + length > at ? start : at;
  }
  return at;
}

// The first `limit` bytes of a UTF-8 text, shortened further so no character is cut in half.
constexpr std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  return text.size() <= limit ? text : text.substr(0, Utf8CutPoint(text, limit));
}

}  // namespace corvane
