// A port that records every access and wait in order, and answers reads from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "port_backend.h"

namespace corvane_tests {

struct Access {
  char kind;              // 'W' write, 'R' read, 'P' wait
  std::uint16_t address;  // W and R
  std::int32_t value;     // byte written or returned, or the wait count

  bool operator==(const Access&) const = default;
};

class RecordingPort final : public corvlink::PortBackend {
 public:
  corvlink::OpenResult Open(int) override { return corvlink::OpenResult::Ok(); }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    log.push_back({'W', address, value});
  }

  // Answers with the next scripted byte, then with `idle_input` once the script is used up.
  std::uint8_t PortIn(std::uint16_t address) override {
    std::uint8_t value = idle_input;
    if (!script.empty()) {
      value = script.front();
      script.pop_front();
    }
    log.push_back({'R', address, value});
    return value;
  }

  void WaitCount(std::int32_t count) override { log.push_back({'P', 0, count}); }

  // Kept apart from the log: asking for a quiet span moves no line and is no wait of the traffic.
  // Each entry is the span and the number of log entries before it.
  void QuietSpan(std::int32_t count) override { quiet_spans.push_back({count, log.size()}); }
  struct QuietSpanAsked {
    std::int32_t count;
    std::size_t at;  // log.size() when asked
  };
  std::vector<QuietSpanAsked> quiet_spans;

  int Count(char kind) const {
    int n = 0;
    for (const Access& a : log) n += a.kind == kind ? 1 : 0;
    return n;
  }

  std::vector<std::uint8_t> Writes() const {
    std::vector<std::uint8_t> bytes;
    for (const Access& a : log) {
      if (a.kind == 'W') bytes.push_back(static_cast<std::uint8_t>(a.value));
    }
    return bytes;
  }

  // Scripts the input bit for a 16-bit word as the adapter returns it: inverted.
  void ScriptWord(std::uint16_t word, std::uint8_t mask) {
    for (int bit = 0; bit < 16; ++bit) {
      script.push_back(((word >> bit) & 1) != 0 ? static_cast<std::uint8_t>(~mask)
                                                : static_cast<std::uint8_t>(0xFF));
    }
  }

  std::vector<Access> log;
  std::deque<std::uint8_t> script;
  std::uint8_t idle_input = 0xFF;
};

}  // namespace corvane_tests
