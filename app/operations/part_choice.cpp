#include "part_choice.h"

#include <atomic>
#include <cstdio>

#include "device.h"
#include "part_list.h"

namespace corvane {
namespace {

std::atomic<const corvlink::PartDescription*>& Chosen() {
  static std::atomic<const corvlink::PartDescription*> part{&corvlink::kPic16c715};
  return part;
}

}  // namespace

const corvlink::PartDescription& Part() { return *Chosen().load(); }

void UsePart(const corvlink::PartDescription& part) { Chosen().store(&part); }

bool ChoosePart(const corvlink::PartDescription& part, Device& device) {
  UsePart(part);
  return device.WriterPartSelect(part.name) == 0;
}

const corvlink::PartDescription* FindListedPart(std::string_view name) {
  return corvlink::FindPart(name);
}

std::string DescribePart(const corvlink::PartDescription& part) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s: %d program words (0x0000-0x%04X), ID words 0x%04X-0x%04X, configuration word "
                "0x%04X; %d pins, %s",
                part.name, part.program_words, static_cast<unsigned>(part.last_program_address()),
                static_cast<unsigned>(part.id_address),
                static_cast<unsigned>(part.last_id_address()),
                static_cast<unsigned>(part.config_address), part.package.pins,
                part.package.fits_socket ? "fits the adapter's socket"
                                         : "needs a socket adapter");
  return std::string(text) + "; memory map: " + part.sources.memory +
         "; options: " + part.sources.options + "; programming: " + part.sources.programming;
}

}  // namespace corvane
