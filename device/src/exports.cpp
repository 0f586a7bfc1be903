// The exported C functions: each is one call into the calling thread's context (context.h): the
// process's, or one that WriterContextOpen made and WriterContextUse bound the thread to. The
// context guards its body so that nothing escapes across the C ABI.
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "context.h"
#include "corvlink.h"
#include "operations.h"

namespace {

// The contexts WriterContextOpen made, by handle. A thread bound to one holds it too, so a context
// closed while a thread is still bound to it lives on until that thread binds another or ends.
struct Contexts {
  // A spin lock: held only to find or change an entry (the Windows toolchain's threads have no
  // std::mutex).
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  void lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { busy.clear(std::memory_order_release); }
  std::map<int, std::shared_ptr<corvlink::Context>> by_handle;
  int last_handle = 0;
};

Contexts& Made() {
  static Contexts contexts;
  return contexts;
}

thread_local std::shared_ptr<corvlink::Context> bound_context;
thread_local int bound_handle = 0;

// The calling thread's context: the one it is bound to, else the process's.
corvlink::Context& Process() {
  return bound_context != nullptr ? *bound_context : corvlink::Context::Process();
}

}  // namespace

extern "C" {

CORVLINK_API int CORVLINK_CALL MakeParity(int word) { return Process().MakeParity(word); }

CORVLINK_API int CORVLINK_CALL ElseCheck(int port, int timing) {
  return Process().ElseCheck(port, timing);
}

CORVLINK_API int CORVLINK_CALL RomCodeWrite(int mode, int port, int word, int timing) {
  return Process().RomCodeWrite(mode, port, word, timing);
}

CORVLINK_API int CORVLINK_CALL RomCodeRead(int port, int timing) {
  return Process().RomCodeRead(port, timing);
}

CORVLINK_API int CORVLINK_CALL ConfigWrite(int port, int config, int timing) {
  return Process().ConfigWrite(port, config, timing);
}

CORVLINK_API int CORVLINK_CALL ConfigRead(int port, int timing) {
  return Process().ConfigRead(port, timing);
}

CORVLINK_API void CORVLINK_CALL IdAddressSet(int port, int timing) {
  Process().IdAddressSet(port, timing);
}

CORVLINK_API void CORVLINK_CALL WriterInit(int port) { Process().WriterInit(port); }

CORVLINK_API void CORVLINK_CALL WriterModeSet(int port) { Process().WriterModeSet(port); }

CORVLINK_API int CORVLINK_CALL WriterPortOpen(int port, char* reason, int size) {
  return Process().WriterPortOpen(port, reason, size);
}

CORVLINK_API int CORVLINK_CALL WriterPortSelect(const char* setting) {
  return Process().WriterPortSelect(setting);
}

CORVLINK_API int CORVLINK_CALL WriterPartSelect(const char* name) {
  return Process().WriterPartSelect(name);
}

CORVLINK_API int CORVLINK_CALL WriterLineSet(int port, int line_byte) {
  return Process().WriterLineSet(port, line_byte);
}

CORVLINK_API int CORVLINK_CALL WriterTimingSet(int timing) {
  return Process().WriterTimingSet(timing);
}

CORVLINK_API int CORVLINK_CALL WriterBitWaitSet(int microseconds) {
  return Process().WriterBitWaitSet(microseconds);
}

CORVLINK_API int CORVLINK_CALL WriterOverprogramSet(int on) {
  return Process().WriterOverprogramSet(on);
}

CORVLINK_API int CORVLINK_CALL WriterPulseStat(int figure) {
  return Process().WriterPulseStat(figure);
}

CORVLINK_API int CORVLINK_CALL WriterContextOpen(const char* setting, const char* trace) {
  try {
    const char* text = setting != nullptr ? setting : std::getenv("CORVLINK_PORT");
    auto context = std::make_shared<corvlink::Context>(text != nullptr ? text : "",
                                                       trace != nullptr ? trace : "",
                                                       corvlink::Context::Backends::kAny);
    Contexts& made = Made();
    const std::lock_guard<Contexts> lock(made);
    if (made.last_handle >= kWriterContextLast) return 0;
    made.by_handle.emplace(++made.last_handle, std::move(context));
    return made.last_handle;
  } catch (...) {
    return 0;
  }
}

CORVLINK_API int CORVLINK_CALL WriterContextUse(int handle) {
  try {
    std::shared_ptr<corvlink::Context> context;
    if (handle != 0) {
      Contexts& made = Made();
      const std::lock_guard<Contexts> lock(made);
      const auto found = made.by_handle.find(handle);
      if (found == made.by_handle.end()) return -1;
      context = found->second;
    }
    const int before = bound_handle;
    bound_context = std::move(context);
    bound_handle = handle;
    return before;
  } catch (...) {
    return -1;
  }
}

CORVLINK_API int CORVLINK_CALL WriterContextClose(int handle) {
  std::shared_ptr<corvlink::Context> closing;
  {
    Contexts& made = Made();
    const std::lock_guard<Contexts> lock(made);
    const auto found = made.by_handle.find(handle);
    if (found == made.by_handle.end()) return -1;
    closing = std::move(found->second);
    made.by_handle.erase(found);
  }
  if (bound_handle == handle) {
    bound_context.reset();
    bound_handle = 0;
  }
  // The last holder closes its port here (a simulated part saved, its lock released).
  return 0;
}

}  // extern "C"
