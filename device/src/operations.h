// The eight device operations, written against a PortBackend so that tests can drive them on a
// recording port; the exported C functions run them on the process's port.
#pragma once

#include <cstdint>

#include "bit_wait.h"
#include "part_description.h"
#include "port_backend.h"

namespace corvlink::operations {

inline constexpr std::int32_t kOk = 0xFFFFF;

// How a word is programmed (the counts are the part's: tries, overprogram_factor,
// config_overprogram_pulses).
enum class Algorithm {
  kPlain,  // up to the part's tries, each a pulse and a read-back, until the word reads back
  // Microchip's EPROM programming algorithm for these parts, for data retention: a program
  // word that read back after N tries gets overprogram_factor x N more pulses with the same data;
  // the configuration word gets its config_overprogram_pulses, then its one read-back.
  kOverprogram,
};

// What a program chose for the operations that follow (WriterOverprogramSet, WriterBitWaitSet).
struct Choices {
  Algorithm algorithm = Algorithm::kPlain;
  int bit_wait_us = kDefaultBitWaitUs;  // kShortestBitWaitUs .. kLongestBitWaitUs (bit_wait.h)
  const PartDescription* part = &kPic16c715;  // the part programmed (WriterPartSelect)
};

// The line word of `word` on `part`'s frame (the PIC16C715's: the word in bits 15..2, two
// parity bits).
std::int32_t MakeParity(std::int32_t word, const PartDescription& part = kPic16c715);
std::int32_t ElseCheck(PortBackend& io, std::int32_t port, std::int32_t timing,
                       const Choices& choices = {});
std::int32_t RomCodeWrite(PortBackend& io, std::int32_t mode, std::int32_t port, std::int32_t word,
                          std::int32_t timing, const Choices& choices = {});
std::int32_t RomCodeRead(PortBackend& io, std::int32_t port, std::int32_t timing,
                         const Choices& choices = {});
std::int32_t ConfigWrite(PortBackend& io, std::int32_t port, std::int32_t config,
                         std::int32_t timing, const Choices& choices = {});
std::int32_t ConfigRead(PortBackend& io, std::int32_t port, std::int32_t timing,
                        const Choices& choices = {});
// Load Configuration: the address counter goes to the first ID word (the part's id_address).
void IdAddressSet(PortBackend& io, std::int32_t port, std::int32_t timing,
                  const Choices& choices = {});
void WriterInit(PortBackend& io, std::int32_t port);
void WriterModeSet(PortBackend& io, std::int32_t port);

// Adapter diagnostics: writes one of the protocol's eight line bytes and returns the input
// register's byte read right after it; -1, touching nothing, for any other value.
std::int32_t WriterLineSet(PortBackend& io, std::int32_t port, std::int32_t line_byte);

}  // namespace corvlink::operations
