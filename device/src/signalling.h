// Line signalling of the adapter and the serial programming protocol of the PIC16C715.
//
// Every primitive starts and ends with the rest byte 0x08 on the data register (programming mode
// on, clock, data and read enable low) and takes the bit wait count t for each of its pauses.
// A clock half lasts one or two port writes plus a pause. A backend may queue the bytes (a
// clocked cable): the protocol says where it needs the part's answer (Flush, after a read frame)
// and the idle byte is always sent at once.
#pragma once

#include <array>
#include <cstdint>

#include "corvlink.h"
#include "input_line.h"
#include "part_description.h"
#include "port_backend.h"

namespace corvlink::signalling {

// The line bytes (kLineIdle ... in corvlink.h, with the bits they are built from): the only
// values ever written to the data register.
inline constexpr std::array<std::uint8_t, 8> kLineBytes = {
    kLineIdle,        kLineModeEntry,     kLineRest,    kLineClockHighOne,
    kLineClockLowOne, kLineClockHighZero, kLineReadLow, kLineReadHigh};

// Whether `value` is one of the line bytes. WriterLineSet refuses every other value before it
// makes or touches a port.
constexpr bool IsLineByte(std::int32_t value) {
  for (const std::uint8_t line_byte : kLineBytes) {
    if (line_byte == value) return true;
  }
  return false;
}

// Six-bit programming commands, sent bit 0 first.
enum Command : std::int32_t {
  kLoadConfiguration = 0,
  kLoadData = 2,
  kReadData = 4,
  kIncrementAddress = 6,
  kBeginProgramming = 8,
  kEndProgramming = 14,
};

// The input register and bit that carry the part's data line back (input_line.h).
using ::corvlink::InputMask;
using ::corvlink::InputRegister;

void SendOne(PortBackend& io, std::int32_t port, std::int32_t t);
void SendZero(PortBackend& io, std::int32_t port, std::int32_t t);
void SendCommand(PortBackend& io, std::int32_t port, std::int32_t code, std::int32_t t);
// The data frames are the part's (`frame`: the PIC16C715's 16-bit line word unless told).
void LoadConfiguration(PortBackend& io, std::int32_t port, std::int32_t data, std::int32_t t,
                       const DataFrame& frame = kParityFrame);
void LoadData(PortBackend& io, std::int32_t port, std::int32_t data, std::int32_t t,
              const DataFrame& frame = kParityFrame);
std::int32_t ReadData(PortBackend& io, std::int32_t port, std::int32_t t,
                      const DataFrame& frame = kParityFrame);
void IncrementAddress(PortBackend& io, std::int32_t port, std::int32_t t);
void BeginProgramming(PortBackend& io, std::int32_t port, std::int32_t t);
void EndProgramming(PortBackend& io, std::int32_t port, std::int32_t t);
void Idle(PortBackend& io, std::int32_t port);       // the idle byte: the part switched off
void EnterMode(PortBackend& io, std::int32_t port);  // mode entry: 0x10, then 0x08

}  // namespace corvlink::signalling
