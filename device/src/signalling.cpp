#include "signalling.h"

#include <algorithm>
#include <array>

namespace corvlink::signalling {
namespace {

// Port addresses are 16-bit I/O addresses; the upper half of the caller's value never reaches
// the bus.
void Out(PortBackend& io, std::int32_t port, std::uint8_t value) {
  io.PortOut(IoAddress(port), value);
}

void SendBit(PortBackend& io, std::int32_t port, bool one, std::int32_t t) {
  if (one) {
    SendOne(io, port, t);
  } else {
    SendZero(io, port, t);
  }
}

// Command code, then a pause with read enable pulsed (no clock), then the frame: a 0, the line
// word's bits least significant first (16 on the PIC16C715: 18 clocks in all), a 0.
void SendFrame(PortBackend& io, std::int32_t port, std::int32_t code, std::int32_t data,
               std::int32_t t, const DataFrame& frame) {
  SendCommand(io, port, code, t);
  Out(io, port, kLineReadLow);
  io.WaitCount(t);
  Out(io, port, kLineRest);
  SendZero(io, port, t);
  for (int bit = 0; bit < frame.line_bits; ++bit) {
    SendBit(io, port, ((data >> bit) & 1) != 0, t);
  }
  SendZero(io, port, t);
}

// One clock pulse with read enable held on.
void ReadClock(PortBackend& io, std::int32_t port, std::int32_t t) {
  Out(io, port, kLineReadHigh);
  io.WaitCount(t);
  Out(io, port, kLineReadLow);
}

}  // namespace

// The data line takes its value with the rising clock and holds it through the falling edge, on
// which the part latches it; a one goes back to 0 only after the clock has fallen.
void SendOne(PortBackend& io, std::int32_t port, std::int32_t t) {
  Out(io, port, kLineClockHighOne);
  io.WaitCount(t);
  Out(io, port, kLineClockLowOne);
  io.WaitCount(t);
  Out(io, port, kLineRest);
}

void SendZero(PortBackend& io, std::int32_t port, std::int32_t t) {
  Out(io, port, kLineClockHighZero);
  io.WaitCount(t);
  Out(io, port, kLineRest);
  io.WaitCount(t);
}

void SendCommand(PortBackend& io, std::int32_t port, std::int32_t code, std::int32_t t) {
  for (int bit = 0; bit < 6; ++bit) SendBit(io, port, ((code >> bit) & 1) != 0, t);
}

void LoadConfiguration(PortBackend& io, std::int32_t port, std::int32_t data, std::int32_t t,
                       const DataFrame& frame) {
  SendFrame(io, port, kLoadConfiguration, data, t, frame);
}

void LoadData(PortBackend& io, std::int32_t port, std::int32_t data, std::int32_t t,
              const DataFrame& frame) {
  SendFrame(io, port, kLoadData, data, t, frame);
}

// The frame's clocks with read enable on; the line word's in the middle (16 of 18 on the
// PIC16C715) are sampled just after their falling edge, least significant bit first. The adapter
// inverts the line: an input bit of 0 is a 1 from the part.
std::int32_t ReadData(PortBackend& io, std::int32_t port, std::int32_t t, const DataFrame& frame) {
  const std::uint16_t input = IoAddress(InputRegister(port));
  const std::uint8_t mask = InputMask(port);

  SendCommand(io, port, kReadData, t);
  Out(io, port, kLineReadLow);
  io.WaitCount(t);

  ReadClock(io, port, t);  // leading clock, not sampled
  io.WaitCount(t);

  std::array<std::uint8_t, 16> samples{};
  const int bits = std::min(frame.line_bits, static_cast<int>(samples.size()));
  for (int bit = 0; bit < bits; ++bit) {
    ReadClock(io, port, t);
    io.SampleIn(input, &samples[static_cast<std::size_t>(bit)]);  // at once after the falling edge
    io.WaitCount(t);
  }

  ReadClock(io, port, t);  // trailing clock, not sampled
  io.WaitCount(t);
  Out(io, port, kLineRest);
  io.Flush();  // the answer is needed now

  std::int32_t result = 0;
  for (int bit = 0; bit < bits; ++bit) {
    if ((samples[static_cast<std::size_t>(bit)] & mask) == 0) result |= 1 << bit;
  }
  return result;
}

void IncrementAddress(PortBackend& io, std::int32_t port, std::int32_t t) {
  SendCommand(io, port, kIncrementAddress, t);
}

void BeginProgramming(PortBackend& io, std::int32_t port, std::int32_t t) {
  SendCommand(io, port, kBeginProgramming, t);
}

void EndProgramming(PortBackend& io, std::int32_t port, std::int32_t t) {
  SendCommand(io, port, kEndProgramming, t);
}

// The part is switched off at once, not when the next answer is needed.
void Idle(PortBackend& io, std::int32_t port) {
  Out(io, port, kLineIdle);
  io.Flush();
}

void EnterMode(PortBackend& io, std::int32_t port) {
  Out(io, port, kLineModeEntry);
  Out(io, port, kLineRest);
}

}  // namespace corvlink::signalling
