#include "disassembly.h"

#include <cstdio>

namespace corvane {
namespace {

std::string Format(const char* format, unsigned a, unsigned b = 0) {
  char text[40];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Byte-oriented file register operations, by bits 11..8 (bits 13..12 are 00).
constexpr const char* kFileOps[16] = {nullptr, nullptr, "subwf", "decf",  "iorwf", "andwf",
                                      "xorwf", "addwf", "movf",  "comf",  "incf",  "decfsz",
                                      "rrf",   "rlf",   "swapf", "incfsz"};
// Bit-oriented operations, by bits 11..10 (bits 13..12 are 01).
constexpr const char* kBitOps[4] = {"bcf", "bsf", "btfsc", "btfss"};

}  // namespace

std::string Disassemble(std::int32_t value) {
  const unsigned word = static_cast<unsigned>(value) & 0x3FFFu;
  const unsigned file = word & 0x7Fu;
  switch (word >> 12) {
    case 0: {
      const unsigned op = (word >> 8) & 0xFu;
      if (op == 0) {
        if ((word & 0x80u) != 0) return Format("movwf 0x%02x", file);
        if ((word & 0x1Fu) == 0) return "nop";
        switch (word) {
          case 0x0008:
            return "return";
          case 0x0009:
            return "retfie";
          case 0x0062:
            return "option";
          case 0x0063:
            return "sleep";
          case 0x0064:
            return "clrwdt";
          case 0x0065:
          case 0x0066:
          case 0x0067:
            return Format("tris 0x%02x", word & 0x7u);
          default:
            return Format("dw 0x%04x", word);
        }
      }
      if (op == 1) return (word & 0x80u) != 0 ? Format("clrf 0x%02x", file) : std::string("clrw");
      return std::string(kFileOps[op]) + Format(" 0x%02x, ", file) +
             ((word & 0x80u) != 0 ? "f" : "w");
    }
    case 1:
      return std::string(kBitOps[(word >> 10) & 0x3u]) +
             Format(" 0x%02x, %u", file, (word >> 7) & 0x7u);
    case 2:
      return Format((word & 0x800u) != 0 ? "goto 0x%04x" : "call 0x%04x", word & 0x7FFu);
    default:
      break;
  }
  const unsigned literal = word & 0xFFu;
  switch ((word >> 8) & 0xFu) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
      return Format("movlw 0x%02x", literal);
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
      return Format("retlw 0x%02x", literal);
    case 0x8:
      return Format("iorlw 0x%02x", literal);
    case 0x9:
      return Format("andlw 0x%02x", literal);
    case 0xA:
      return Format("xorlw 0x%02x", literal);
    case 0xB:
      return Format("dw 0x%04x", word);
    case 0xC:
    case 0xD:
      return Format("sublw 0x%02x", literal);
    default:
      return Format("addlw 0x%02x", literal);
  }
}

}  // namespace corvane
