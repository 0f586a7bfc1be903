#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The part of a path after its last separator ('/', and also '\' on Windows), or the whole path.
std::string_view ShortName(std::string_view path);

// The first `limit` bytes of a UTF-8 text, shortened further so no character is cut in half.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

}  // namespace corvane
