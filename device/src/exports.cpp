// The exported C functions: each is one call into the process's context (context.h), which
// guards its body so that nothing escapes across the C ABI.
#include "context.h"
#include "corvlink.h"
#include "operations.h"

namespace {

corvlink::Context& Process() { return corvlink::Context::Process(); }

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

}  // extern "C"
