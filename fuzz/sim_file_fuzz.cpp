// Any bytes as the simulated part's file. Reading it must not crash, and it ends either in a
// part's memory or in an error that names a line (counted from 1). Memory that was read is
// written back and read again unchanged: what the part saves at power-off it can load.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sim_file.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "sim_file_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const corvlink::SimHexParse parsed = corvlink::ParseSimHex(text);
  if (!parsed.memory) {
    Require(parsed.line >= 1, "an error without a line");
    Require(!parsed.error.empty(), "no memory and no error");
    return 0;
  }
  Require(parsed.error.empty() && parsed.line == 0, "memory together with an error");

  const corvlink::SimMemory& memory = *parsed.memory;
  // 0x2004..0x2006 have no cells: data for them is dropped, so they stay erased.
  for (int i = 4; i < 7; ++i) {
    Require(memory.config[static_cast<std::size_t>(i)] == memory.erased,
            "an absent configuration word holds data");
  }
  const corvlink::SimHexParse again = corvlink::ParseSimHex(corvlink::FormatSimHex(memory));
  Require(again.memory.has_value(), "the written file does not read back");
  Require(*again.memory == memory, "the written file reads back as other memory");
  return 0;
}
