#include "pulse_log.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "corvlink.h"

namespace corvlink {

void PulseLog::Add(std::uint64_t ns) {
  // A whole part written at the most tries, 25 pulses a word, is about 51,000 pulses: a bound
  // far above that keeps a long-running program that never asks from growing without end.
  constexpr std::size_t kKept = 1u << 22;
  if (widths_.size() < kKept) widths_.push_back(ns);
}

std::uint64_t PulseLog::Get(Figure figure) const {
  if (figure == Figure::kCount) return widths_.size();
  if (widths_.empty()) return 0;
  std::vector<std::uint64_t> sorted = widths_;
  std::size_t rank = 0;
  switch (figure) {
    case Figure::kShortest:
      rank = 0;
      break;
    case Figure::kMedian:
      rank = (sorted.size() - 1) / 2;
      break;
    case Figure::kLongest:
      rank = sorted.size() - 1;
      break;
    case Figure::kP99:
      // Nearest rank: the smallest width with at least 99 % of the pulses at or below it.
      rank = (sorted.size() * 99 + 99) / 100 - 1;
      break;
    case Figure::kCount:
      break;
  }
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                   sorted.end());
  return sorted[rank];
}

int PulseLog::Stat(int figure) {
  // Indexed by kPulseCount .. kPulseP99; kPulseClear comes after them.
  constexpr Figure kFigures[] = {Figure::kCount, Figure::kShortest, Figure::kMedian,
                                 Figure::kLongest, Figure::kP99};
  static_assert(kPulseClear == static_cast<int>(std::size(kFigures)));
  if (figure < 0 || figure > kPulseClear) return -1;
  std::uint64_t value = 0;
  if (figure == kPulseClear) {
    value = size();
    Clear();
  } else {
    value = Get(kFigures[figure]);
  }
  return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

}  // namespace corvlink
