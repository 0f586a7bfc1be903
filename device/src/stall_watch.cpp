#include "stall_watch.h"

#include <algorithm>

namespace corvlink {

void StallWatch::Note(std::uint64_t at, std::uint64_t length) {
  notes_[next_] = {at, length};
  next_ = (next_ + 1) % kNotes;
  count_ = std::min(count_ + 1, kNotes);
}

void StallWatch::Clear() {
  next_ = 0;
  count_ = 0;
}

std::uint64_t StallWatch::QuietStart(std::uint64_t start, std::uint64_t span) const {
  // Per slot of the cycle: how many recent stalls began in it, and the longest of them; and how
  // many cycles the recent notes cover.
  std::array<int, kSlots> seen{};
  std::array<std::uint64_t, kSlots> longest{};
  std::uint64_t oldest = start;
  for (std::size_t i = 0; i < count_; ++i) {
    const Stall& s = notes_[i];
    if (s.at > start || start - s.at > kMemoryNs) continue;
    const std::size_t slot = (s.at % kCycleNs) / kSlotNs;
    ++seen[slot];
    longest[slot] = std::max(longest[slot], s.length);
    oldest = std::min(oldest, s.at);
  }
  // A moment at which a stall recurs shows in at least every other cycle; stalls at random
  // moments spread over all the slots and stay far below that. A stall moment close to a slot's
  // edge falls now into one slot, now into the next: a slot beside a recurring one counts as
  // recurring too once it has seen kHotSlotNotes.
  const auto cycles = static_cast<int>((start - oldest) / kCycleNs) + 1;
  const int recurring = std::max(kHotSlotNotes, cycles / 2);
  std::array<bool, kSlots> hot{};
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    if (seen[slot] >= recurring) {
      hot[slot] = true;
      for (std::size_t side : {(slot + kSlots - 1) % kSlots, (slot + 1) % kSlots}) {
        if (seen[side] >= kHotSlotNotes) hot[side] = true;
      }
    }
  }

  // Moves `at` past every hot slot whose stall would reach into [at, at + span); returns whether
  // one was in the way.
  auto step_past = [&](std::uint64_t& at) {
    bool moved = false;
    const std::uint64_t first_cycle = at / kCycleNs - (at >= kCycleNs ? 1 : 0);
    const std::uint64_t last_cycle = (at + span) / kCycleNs;
    for (std::uint64_t cycle = first_cycle; cycle <= last_cycle; ++cycle) {
      for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (!hot[slot]) continue;
        // A stall of this slot begins somewhere in [begin, begin + kSlotNs) and lasts up to
        // longest[slot].
        const std::uint64_t begin = cycle * kCycleNs + slot * kSlotNs;
        const std::uint64_t clear = begin + kSlotNs + longest[slot];
        if (begin < at + span && clear > at) {
          at = clear;
          moved = true;
        }
      }
    }
    return moved;
  };

  std::uint64_t at = start;
  while (step_past(at)) {
    if (at - start > kMaxDelayNs) return start;
  }
  return at;
}

}  // namespace corvlink
