// Stalls the processor makes at fixed moments, and programming cycles started clear of them.
//
// A spin on the monotonic clock lasts what it should unless the thread loses its processor in
// the middle. Most such losses on an otherwise quiet machine are the kernel's own timer ticks and
// the housekeeping that runs on them: on bare metal they take a microsecond or two, but in a
// virtual machine each can take the processor away for 20 to 110 us, and they come at fixed
// moments of the monotonic clock, the same on every processor (a 250 Hz tick: every 4 ms). A
// programming pulse that straddles one is that much longer than the count says, and nothing can
// shorten it afterwards. What can be done is to start the cycle a little later: the part does not
// mind a pause between two commands.
//
// The waits note every stall they see (two successive clock readings more than kStallNs apart).
// The notes of the last second are folded onto a 20 ms cycle (a whole number of ticks at 100,
// 250, 300 and 1000 Hz) in 100 us slots; a slot that has seen a stall in at least every other
// cycle the notes cover, and at least kHotSlotNotes, is a moment at which a stall recurs.
// QuietStart gives the earliest start, at or after the one asked, for a span that no such moment
// falls into. Stalls at random moments (another thread, a busy machine) spread over all the slots
// and change nothing; nor does a machine whose ticks cost too little to be seen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvlink {

class StallWatch {
 public:
  static constexpr std::uint64_t kStallNs = 10000;        // a gap between readings that is a stall
  static constexpr std::uint64_t kCycleNs = 20000000;     // the fold
  static constexpr std::uint64_t kSlotNs = 100000;        // its resolution
  static constexpr std::uint64_t kMemoryNs = 1000000000;  // notes older than this are forgotten
  static constexpr int kHotSlotNotes = 4;
  // The longest a start is put off; beyond it the span is started as asked (a machine that stalls
  // at so many moments gains nothing from waiting).
  static constexpr std::uint64_t kMaxDelayNs = 2000000;

  // A stall that began at `at` (the last reading before it) and lasted `length` ns.
  void Note(std::uint64_t at, std::uint64_t length);

  // The earliest moment at or after `start` from which `span` ns can run without reaching a
  // moment at which a stall recurs, by what the notes of the second before `start` show; `start`
  // itself when none is in the way or when the nearest clear moment lies more than kMaxDelayNs
  // ahead.
  std::uint64_t QuietStart(std::uint64_t start, std::uint64_t span) const;

  void Clear();

 private:
  static constexpr std::size_t kSlots = kCycleNs / kSlotNs;
  static constexpr std::size_t kNotes = 2048;  // a second of stalls at 2 kHz

  struct Stall {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
  };
  std::array<Stall, kNotes> notes_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

}  // namespace corvlink
