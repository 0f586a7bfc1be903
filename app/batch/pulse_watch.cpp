#include "pulse_watch.h"

#include <corvlink.h>

#include <cstdio>

#include "face.h"
#include "text_catalogue.h"

namespace corvane {

PulseFigures MeasuredPulses(Device& device, bool timed) {
  PulseFigures pulses;
  pulses.count = device.WriterPulseStat(kPulseCount);
  pulses.timed = timed;
  if (pulses.timed && pulses.count > 0) {
    pulses.shortest_us = device.WriterPulseStat(kPulseShortest) / 1000.0;
    pulses.median_us = device.WriterPulseStat(kPulseMedian) / 1000.0;
    pulses.p99_us = device.WriterPulseStat(kPulseP99) / 1000.0;
    pulses.longest_us = device.WriterPulseStat(kPulseLongest) / 1000.0;
  }
  return pulses;
}

std::optional<double> StretchedLongestUs(const PulseFigures& pulses, int warn_us) {
  if (!pulses.timed || pulses.count <= 0 || pulses.longest_us <= warn_us) return std::nullopt;
  return pulses.longest_us;
}

std::string PulseWidthText(double us) {
  char text[32];
  if (us >= 1000.0) {
    std::snprintf(text, sizeof text, "%.1f ms", us / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f us", us);
  }
  return text;
}

std::string PulseStretchedNote(double longest_us) {
  char text[64];
  std::snprintf(text, sizeof text, texts::kPulseStretchedNoteFormat,
                PulseWidthText(longest_us).c_str());
  return text;
}

std::string PulseStretchedDetail(double longest_us, int warn_us) {
  return texts::FormatDetail(texts::kPulseStretchedDetailFormat, PulseWidthText(longest_us).c_str(),
                             warn_us);
}

}  // namespace corvane
