// A look at a program file before a run: what it holds beyond its program words (the
// configuration word, the ID words), why it does not load, and whether it changed since an
// earlier look. The runs load the file again at their start; a look only informs the user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hex_loader.h"

namespace corvane {

struct FileLook {
  // The file loaded without error; `loader` holds what it loaded (or why not).
  bool loaded = false;
  std::shared_ptr<const HexLoader> loader;
  // The file's 14-bit __CONFIG word, when it gives one the part can hold.
  std::optional<std::int32_t> config_word;
  bool has_ids = false;
  // Why a file that is there does not load: the report line's text and the detail behind it.
  // Both empty when it loaded, or when there is no regular file at the path.
  std::string error;
  std::string error_detail;
};

// Only a regular file is read (a FIFO or a device would block or never end). The loader refuses a
// file larger than any program file by its size, before reading a byte of it.
FileLook LookAtFile(const std::string& path);

// Whether two loads give the same words to program and verify: program words, ID words and the
// configuration word. Two looks of which either did not load are never the same.
bool SameProgram(const FileLook& a, const FileLook& b);
bool SameImage(const ProgramImage& a, const ProgramImage& b);

}  // namespace corvane
