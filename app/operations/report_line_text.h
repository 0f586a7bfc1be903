// The text of a dialog's report line: 40 bytes, at most 39 bytes of UTF-8 and a NUL. Whatever is
// assigned is shortened to fit, and never inside a character, so a report line never shows half
// a Japanese character.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "utf8_cut.h"

namespace corvane {

class ReportText {
 public:
  static constexpr std::size_t kCapacity = 40;             // bytes, the NUL included
  static constexpr std::size_t kMaxBytes = kCapacity - 1;  // bytes of text

  constexpr ReportText() = default;
  constexpr explicit ReportText(std::string_view text) { Set(text); }

  // Replaces the whole content. A NUL in `text` ends it, as it would end the C text; beyond 39
  // bytes the text is cut before the character that does not fit whole.
  constexpr void Set(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.size() > kMaxBytes) text = CutUtf8(text, kMaxBytes);
    for (std::size_t i = 0; i < text.size(); ++i) text_[i] = text[i];
    size_ = text.size();
    text_[size_] = '\0';
  }
  constexpr ReportText& operator=(std::string_view text) {
    Set(text);
    return *this;
  }
  constexpr void Clear() { Set({}); }

  constexpr std::string_view view() const { return {text_.data(), size_}; }
  constexpr const char* c_str() const { return text_.data(); }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

  friend constexpr bool operator==(const ReportText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, kCapacity> text_{};
  std::size_t size_ = 0;
};

}  // namespace corvane
