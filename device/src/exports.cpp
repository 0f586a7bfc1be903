// The exported C functions: each runs one operation on the process's port. Nothing may escape
// across the C ABI, so every body is guarded; an operation that cannot run reads as a dead port.
#include "corvlink.h"
#include "operations.h"
#include "pacing.h"
#include "process_port.h"
#include "signalling.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace ops = corvlink::operations;
namespace sig = corvlink::signalling;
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
        const corvlink::OpenResult r = corvlink::ProcessPort::Instance().Open(port);
        if (reason != nullptr && size > 0) {
          const std::size_t n = std::min(r.reason.size(), static_cast<std::size_t>(size - 1));
          std::memcpy(reason, r.reason.data(), n);
          reason[n] = '\0';
        }
        return r.code;
      },
      kPortSystemError);
}

CORVLINK_API int CORVLINK_CALL WriterLineSet(int port, int line_byte) {
  if (std::find(sig::kLineBytes.begin(), sig::kLineBytes.end(), line_byte) ==
      sig::kLineBytes.end()) {
    return -1;  // the adapter is never sent a byte the protocol does not use
  }
  return Guarded(
      [&] {
        corvlink::PortBackend& io = PortFor(port);
        io.PortOut(corvlink::IoAddress(port), static_cast<std::uint8_t>(line_byte));
        return static_cast<int>(io.PortIn(corvlink::IoAddress(sig::InputRegister(port))));
      },
      -1);
}

CORVLINK_API int CORVLINK_CALL WriterTimingSet(int timing) {
  return corvlink::SetWaitTiming(timing);
}

CORVLINK_API int CORVLINK_CALL WriterOverprogramSet(int on) {
  return overprogram.exchange(on != 0 ? 1 : 0, std::memory_order_relaxed);
}

CORVLINK_API int CORVLINK_CALL WriterPulseStat(int figure) {
  using Figure = corvlink::PulseLog::Figure;
  // Indexed by kPulseCount .. kPulseP99; kPulseClear comes after them.
  constexpr Figure kFigures[] = {Figure::kCount, Figure::kShortest, Figure::kMedian,
                                 Figure::kLongest, Figure::kP99};
  constexpr int kFigureCount = static_cast<int>(std::size(kFigures));
  static_assert(kPulseClear == kFigureCount);
  if (figure < 0 || figure > kPulseClear) return -1;
  return Guarded(
      [&] {
        corvlink::PulseLog& pulses = corvlink::ProcessPort::Instance().pulses();
        std::uint64_t value = 0;
        if (figure == kPulseClear) {
          value = pulses.size();
          pulses.Clear();
        } else {
          value = pulses.Get(kFigures[figure]);
        }
        return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
      },
      -1);
}

}  // extern "C"
