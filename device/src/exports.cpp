// The exported C functions: each runs one operation on the process's port. Nothing may escape
// across the C ABI, so every body is guarded; an operation that cannot run reads as a dead port.
#include "corvlink.h"
#include "operations.h"
#include "pacing.h"
#include "process_port.h"
#include "signalling.h"

#include <atomic>
#include <cstdint>

namespace ops = corvlink::operations;
using corvlink::PortFor;

namespace {

// WriterOverprogramSet's choice, for every RomCodeWrite and ConfigWrite that follows.
std::atomic<int> overprogram{0};

ops::Algorithm WriteAlgorithm() {
  return overprogram.load(std::memory_order_relaxed) != 0 ? ops::Algorithm::kOverprogram
                                                          : ops::Algorithm::kPlain;
}

template <typename F>
int Guarded(F&& body, int on_failure) noexcept {
  try {
    return body();
  } catch (...) {
    return on_failure;
  }
}

}  // namespace

extern "C" {

CORVLINK_API int CORVLINK_CALL MakeParity(int word) { return ops::MakeParity(word); }

CORVLINK_API int CORVLINK_CALL ElseCheck(int port, int timing) {
  return Guarded([&] { return ops::ElseCheck(PortFor(port), port, timing); }, 0);
}

CORVLINK_API int CORVLINK_CALL RomCodeWrite(int mode, int port, int word, int timing) {
  return Guarded(
      [&] { return ops::RomCodeWrite(PortFor(port), mode, port, word, timing, WriteAlgorithm()); },
      0);
}

CORVLINK_API int CORVLINK_CALL RomCodeRead(int port, int timing) {
  return Guarded([&] { return ops::RomCodeRead(PortFor(port), port, timing); }, 0);
}

CORVLINK_API int CORVLINK_CALL ConfigWrite(int port, int config, int timing) {
  return Guarded(
      [&] { return ops::ConfigWrite(PortFor(port), port, config, timing, WriteAlgorithm()); }, 0);
}

CORVLINK_API int CORVLINK_CALL ConfigRead(int port, int timing) {
  return Guarded([&] { return ops::ConfigRead(PortFor(port), port, timing); }, 0);
}

CORVLINK_API void CORVLINK_CALL IdAddressSet(int port, int timing) {
  Guarded(
      [&] {
        ops::IdAddressSet(PortFor(port), port, timing);
        return 0;
      },
      0);
}

CORVLINK_API void CORVLINK_CALL WriterInit(int port) {
  Guarded(
      [&] {
        ops::WriterInit(PortFor(port), port);
        return 0;
      },
      0);
}

CORVLINK_API void CORVLINK_CALL WriterModeSet(int port) {
  Guarded(
      [&] {
        ops::WriterModeSet(PortFor(port), port);
        return 0;
      },
      0);
}

CORVLINK_API int CORVLINK_CALL WriterPortOpen(int port, char* reason, int size) {
  return Guarded(
      [&] {
        return corvlink::ReportOpen(corvlink::ProcessPort::Instance().Open(port), reason, size);
      },
      kPortSystemError);
}

CORVLINK_API int CORVLINK_CALL WriterLineSet(int port, int line_byte) {
  // Refused before the process's port is made or opened: a wrong byte touches nothing at all.
  if (!corvlink::signalling::IsLineByte(line_byte)) return -1;
  return Guarded([&] { return ops::WriterLineSet(PortFor(port), port, line_byte); }, -1);
}

CORVLINK_API int CORVLINK_CALL WriterTimingSet(int timing) {
  return corvlink::SetWaitTiming(timing);
}

CORVLINK_API int CORVLINK_CALL WriterOverprogramSet(int on) {
  return overprogram.exchange(on != 0 ? 1 : 0, std::memory_order_relaxed);
}

CORVLINK_API int CORVLINK_CALL WriterPulseStat(int figure) {
  return Guarded([&] { return corvlink::ProcessPort::Instance().pulses().Stat(figure); }, -1);
}

}  // extern "C"
