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

std::string BracketedShortName(std::string_view path) {
  constexpr std::size_t kShortNameBytes = 35;
  return "[ " + std::string(CutUtf8(ShortName(path), kShortNameBytes)) + " ]";
}

}  // namespace corvane
