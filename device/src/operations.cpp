#include "operations.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "signalling.h"

namespace corvlink::operations {
namespace sig = signalling;

namespace {

// Begin Programming's twelve bit waits, the pulse and End Programming's first bit wait, in turns;
// at most INT32_MAX.
std::int32_t ProgrammingSpan(std::int32_t timing, std::int32_t t) {
  const std::int64_t span = 13LL * t + timing;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(span, INT32_MIN, INT32_MAX));
}

// Load Configuration puts the counter at the first ID word; increments from there reach the
// configuration word.
void GoToConfigurationWord(PortBackend& io, std::int32_t port, std::int32_t t,
                           const PartDescription& part) {
  sig::LoadConfiguration(io, port, part.blank, t, part.frame);
  for (int i = part.id_address; i < part.config_address; ++i) sig::IncrementAddress(io, port, t);
}

// One program cycle: load, pulse for the undivided timing count. The part programs from the last
// falling clock of Begin Programming to the first rising clock of End Programming; the port is
// told of the span from the start of Begin Programming (six bits of two bit waits) through the
// pulse and the bit wait after that rising clock: 13 bit waits and the pulse.
void ProgramCycle(PortBackend& io, std::int32_t port, std::int32_t encoded, std::int32_t timing,
                  std::int32_t t, const PartDescription& part) {
  sig::LoadData(io, port, encoded, t, part.frame);
  io.QuietSpan(ProgrammingSpan(timing, t));
  sig::BeginProgramming(io, port, t);
  io.Pulse(timing);
  sig::EndProgramming(io, port, t);
}

// One programming try: a program cycle, then the read-back.
std::int32_t ProgramOnce(PortBackend& io, std::int32_t port, std::int32_t encoded,
                         std::int32_t timing, std::int32_t t, const PartDescription& part) {
  ProgramCycle(io, port, encoded, timing, t, part);
  return sig::ReadData(io, port, t, part.frame);
}

}  // namespace

// Pauses inside the primitives last the chosen share of the caller's timing count (bit_wait.h): a
// tenth, about 10 us, unless a program chose shorter ones.

std::int32_t ElseCheck(PortBackend& io, std::int32_t port, std::int32_t timing,
                       const Choices& choices) {
  const std::int32_t t = BitWait(timing, choices.bit_wait_us);
  const std::int32_t v = sig::ReadData(io, port, t, choices.part->frame);
  sig::IncrementAddress(io, port, t);
  return v == choices.part->blank ? kOk : v;
}

std::int32_t RomCodeWrite(PortBackend& io, std::int32_t mode, std::int32_t port, std::int32_t word,
                          std::int32_t timing, const Choices& choices) {
  const PartDescription& part = *choices.part;
  const std::int32_t t = BitWait(timing, choices.bit_wait_us);
  std::int32_t result = kOk;
  // A word of exactly 0xFFFF is the erased state: nothing to program, but the address still steps.
  if (word != 0xFFFF) {
    const std::int32_t encoded = MakeParity(word, part);
    // Rs-Mode compares the line word without its parity bits.
    const std::int32_t mask = mode == 1 ? part.data_line_mask() : part.frame.line_mask();
    for (int attempt = 1; attempt <= part.tries; ++attempt) {
      result = ProgramOnce(io, port, encoded, timing, t, part);
      if ((result & mask) == (encoded & mask)) {
        // Overprogramming: the word took `attempt` pulses to read back; the part's factor times as
        // many more make it hold over the part's life. They need no read-back.
        if (choices.algorithm == Algorithm::kOverprogram) {
          for (int extra = 0; extra < part.overprogram_factor * attempt; ++extra) {
            ProgramCycle(io, port, encoded, timing, t, part);
          }
        }
        result = kOk;
        break;
      }
    }
  }
  sig::IncrementAddress(io, port, t);
  return result;
}

std::int32_t RomCodeRead(PortBackend& io, std::int32_t port, std::int32_t timing,
                         const Choices& choices) {
  const std::int32_t t = BitWait(timing, choices.bit_wait_us);
  const std::int32_t v = sig::ReadData(io, port, t, choices.part->frame);
  sig::IncrementAddress(io, port, t);
  return v;
}

// The part reads some bits of its encoded configuration word as 1 whatever was loaded (its
// config_read_as_one_bits), so the write succeeds when the word comes back with them set.
std::int32_t ConfigWrite(PortBackend& io, std::int32_t port, std::int32_t config,
                         std::int32_t timing, const Choices& choices) {
  const PartDescription& part = *choices.part;
  const std::int32_t t = BitWait(timing, choices.bit_wait_us);
  const std::int32_t encoded = MakeParity(config, part);
  const std::int32_t expected = encoded | part.config_read_as_one_bits;
  GoToConfigurationWord(io, port, t, part);
  if (choices.algorithm == Algorithm::kOverprogram) {
    // The configuration word gets all its pulses before it is read back at all.
    for (int pulse = 0; pulse < part.config_overprogram_pulses; ++pulse) {
      ProgramCycle(io, port, encoded, timing, t, part);
    }
    const std::int32_t v = sig::ReadData(io, port, t, part.frame);
    return v == expected ? kOk : v;
  }
  std::int32_t v = 0;
  for (int attempt = 1; attempt <= part.config_tries; ++attempt) {
    v = ProgramOnce(io, port, encoded, timing, t, part);
    if (v == expected) return kOk;
  }
  return v;
}

std::int32_t ConfigRead(PortBackend& io, std::int32_t port, std::int32_t timing,
                        const Choices& choices) {
  const std::int32_t t = BitWait(timing, choices.bit_wait_us);
  GoToConfigurationWord(io, port, t, *choices.part);
  return sig::ReadData(io, port, t, choices.part->frame);
}

// Load Configuration puts the counter at the start of the configuration area, where the ID words
// lie, whatever it held before; the data it loads is never programmed by itself.
void IdAddressSet(PortBackend& io, std::int32_t port, std::int32_t timing, const Choices& choices) {
  sig::LoadConfiguration(io, port, choices.part->blank, BitWait(timing, choices.bit_wait_us),
                         choices.part->frame);
}

void WriterInit(PortBackend& io, std::int32_t port) { sig::Idle(io, port); }

void WriterModeSet(PortBackend& io, std::int32_t port) { sig::EnterMode(io, port); }

std::int32_t WriterLineSet(PortBackend& io, std::int32_t port, std::int32_t line_byte) {
  // The adapter is never sent a byte the protocol does not use.
  if (!sig::IsLineByte(line_byte)) return -1;
  io.PortOut(IoAddress(port), static_cast<std::uint8_t>(line_byte));
  return io.PortIn(IoAddress(sig::InputRegister(port)));
}

}  // namespace corvlink::operations
