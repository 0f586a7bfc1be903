#include "short_name.h"

namespace corvane {

std::string_view ShortName(std::string_view path) {
#if defined(_WIN32)
  const auto cut = path.find_last_of("/\\");
#else
  const auto cut = path.find_last_of('/');
#endif
  // A separator is ASCII, which never occurs inside a multi-byte UTF-8 character.
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes (10xxxxxx) to the start of the character that was cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace corvane
