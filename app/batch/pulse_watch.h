// The pulse watch: a part whose longest programming pulse passed a bound is told so on its line,
// in its journal line, by the command-line write and in the desktop program's write report. An
// EPROM cell takes a longer pulse, so the part may well verify; but a machine that held the
// program up that long in the middle of a pulse may do so anywhere, and the operator should know
// that this part was not programmed as the algorithm gives it.
#pragma once

#include <optional>
#include <string>

#include "device.h"
#include "journal.h"

namespace corvane {

// The bound on the longest pulse unless one is given: ten times the 100 us pulse.
inline constexpr int kDefaultPulseWarnUs = 1000;
// The bounds a user may give: no pulse is shorter than 100 us, and one of a second is no pulse.
inline constexpr int kLeastPulseWarnUs = 100;
inline constexpr int kLargestPulseWarnUs = 1000000;

// The figures of the pulses the library measured since they were last cleared. `timed` false (a
// simulated part that only counts its waits): the count alone, its widths say nothing.
PulseFigures MeasuredPulses(Device& device, bool timed);

// The longest pulse in microseconds when it passed `warn_us`, else nothing; nothing too for
// pulses that were not timed.
std::optional<double> StretchedLongestUs(const PulseFigures& pulses, int warn_us);

// A width for people: "4.1 ms" from 1 ms up, else "850 us".
std::string PulseWidthText(double us);

// The batch's note on a part's line: "pulses stretched: longest 4.1 ms".
std::string PulseStretchedNote(double longest_us);

// The detail with the advice, in the face's language of details (texts::FormatDetail).
std::string PulseStretchedDetail(double longest_us, int warn_us);

}  // namespace corvane
