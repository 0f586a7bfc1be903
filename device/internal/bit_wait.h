// The bit wait: the pause between line bytes inside the part's commands, in microseconds of the
// 100 that a TimingCount stands for. The library paces its commands with it; the programs offer
// its range and tell the count it comes to.
#pragma once

#include <cstdint>

namespace corvlink {

// The longest is the tenth of a TimingCount the protocol has always used, and the wait a run gets
// unless it chose another; adapters whose lines settle faster may take less, down to the shortest.
inline constexpr int kLongestBitWaitUs = 10;
inline constexpr int kShortestBitWaitUs = 1;
inline constexpr int kDefaultBitWaitUs = kLongestBitWaitUs;

// The bit wait count of a timing count: timing x bit_wait_us / 100, signed and truncated toward
// zero (for the longest bit wait timing / 10: 19 gives 1, 9 gives 0, -19 gives -1). The product is
// taken in 64 bits: no timing count overflows it. The programming pulse always gets the undivided
// timing count.
constexpr std::int32_t BitWait(std::int32_t timing, int bit_wait_us) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(timing) * bit_wait_us / 100);
}

}  // namespace corvlink
