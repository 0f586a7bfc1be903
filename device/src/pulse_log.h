// The programming pulses of the process as the monotonic clock measured them: each pulse is two
// clock reads around its wait, kept so that a program can ask for their spread afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace corvlink {

class PulseLog {
 public:
  enum class Figure { kCount, kShortest, kMedian, kLongest, kP99 };

  void Add(std::uint64_t ns);
  void Clear() { widths_.clear(); }
  std::size_t size() const { return widths_.size(); }

  // kCount: the number of pulses; the others: that pulse width in nanoseconds, 0 when there is
  // none. The median of an even number is the lower middle one; kP99 is the width that 99 % of
  // the pulses do not exceed (the nearest rank).
  std::uint64_t Get(Figure figure) const;

  // WriterPulseStat's answer: a figure by its kPulse... number of corvlink.h (kPulseClear forgets
  // the pulses and gives how many there were), at most INT_MAX; -1 for any other number.
  int Stat(int figure);

 private:
  std::vector<std::uint64_t> widths_;
};

}  // namespace corvlink
