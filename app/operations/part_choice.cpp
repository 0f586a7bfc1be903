#include "part_choice.h"

#include <atomic>
#include <cstdio>

#include "device.h"
#include "option_names.h"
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

namespace {
std::span<const corvlink::PartDescription* const>& Offered() {
  static std::span<const corvlink::PartDescription* const> offered = corvlink::kParts;
  return offered;
}
}  // namespace

std::span<const corvlink::PartDescription* const> ChoosableParts() { return Offered(); }

void OfferParts(std::span<const corvlink::PartDescription* const> parts) { Offered() = parts; }

const corvlink::PartDescription* FindChoosablePart(std::string_view name) {
  return corvlink::FindPart(name, Offered());
}

const corvlink::PartDescription* FindListedPart(std::string_view name) {
  return corvlink::FindPart(name);
}

std::string DescribePart(const corvlink::PartDescription& part) {
  char text[320];
  std::snprintf(
      text, sizeof text,
      "%s (%s): %d program words (0x0000-0x%04X), ID words 0x%04X-0x%04X, "
      "configuration word 0x%04X (default 0x%04X); %s; %d pins, %s\n",
      part.name, corvlink::GpasmName(part).c_str(), part.program_words,
      static_cast<unsigned>(part.last_program_address()), static_cast<unsigned>(part.id_address),
      static_cast<unsigned>(part.last_id_address()), static_cast<unsigned>(part.config_address),
      static_cast<unsigned>(part.default_config),
      part.has_parity() ? "two parity bits in a 16-bit frame"
                        : "the word between a start and a stop bit",
      part.package.pins,
      part.package.fits_socket ? "fits the adapter's socket" : "needs a socket adapter");
  std::string out = text;
  for (int i = 0; i < part.option_count; ++i) {
    const corvlink::PartOption& option = part.options[i];
    std::snprintf(text, sizeof text, "  option %s (%s), bits 0x%04X:", option.name, option.help,
                  static_cast<unsigned>(option.mask));
    out += text;
    for (int v = 0; v < option.value_count; ++v) {
      const corvlink::OptionValue& value = option.values[v];
      std::snprintf(text, sizeof text, " %s=0x%04X (%s)", value.name,
                    static_cast<unsigned>(value.bits), value.symbol);
      out += text;
      if (value.protects_from >= 0) {
        std::snprintf(text, sizeof text, " protects 0x%04X-0x%04X",
                      static_cast<unsigned>(value.protects_from),
                      static_cast<unsigned>(part.last_program_address()));
        out += text;
      }
      if (v + 1 < option.value_count) out += ',';
    }
    out += "; default ";
    out += option.values[option.ValueOf(part.default_config)].name;
    out += option.protects_code()
               ? std::string("; only with ") + flag::kOption + " and " + flag::kCodeProtect + "\n"
               : "\n";
  }
  out += "  figures from: memory map ";
  out += part.sources.memory;
  out += "; options ";
  out += part.sources.options;
  out += "; programming ";
  out += part.sources.programming;
  out += '\n';
  return out;
}

}  // namespace corvane
