#include "device.h"

#include <corvlink.h>

namespace corvane {
namespace {

bool portOpened = false;  // a run has asked the library for its port

class LibraryPort final : public Device {
 public:
  int MakeParity(int word) override { return ::MakeParity(word); }
  int ElseCheck(int port, int timing) override { return ::ElseCheck(port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return ::RomCodeWrite(mode, port, word, timing);
  }
  int RomCodeRead(int port, int timing) override { return ::RomCodeRead(port, timing); }
  int ConfigWrite(int port, int config, int timing) override {
    return ::ConfigWrite(port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return ::ConfigRead(port, timing); }
  void IdAddressSet(int port, int timing) override { ::IdAddressSet(port, timing); }
  void WriterInit(int port) override { ::WriterInit(port); }
  void WriterModeSet(int port) override { ::WriterModeSet(port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    portOpened = true;
    return ::WriterPortOpen(port, reason, size);
  }
  int WriterPortSelect(const char* setting) override { return ::WriterPortSelect(setting); }
  int WriterPartSelect(const char* name) override { return ::WriterPartSelect(name); }
  int WriterLineSet(int port, int line_byte) override { return ::WriterLineSet(port, line_byte); }
  int WriterTimingSet(int timing) override { return ::WriterTimingSet(timing); }
  int WriterBitWaitSet(int microseconds) override { return ::WriterBitWaitSet(microseconds); }
  int WriterOverprogramSet(int on) override { return ::WriterOverprogramSet(on); }
  int WriterPulseStat(int figure) override { return ::WriterPulseStat(figure); }
};

}  // namespace

bool LibraryPortOpened() { return portOpened; }

Device& LibraryDevice() {
  static LibraryPort device;
  return device;
}

}  // namespace corvane
