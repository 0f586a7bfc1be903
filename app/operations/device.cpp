#include "device.h"

#include <corvlink.h>

#include <memory>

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

// Every call on the library's context `handle`, the calling thread bound to it for the call and
// given back to the context it had after it.
class ContextPort final : public Device {
 public:
  ContextPort(int handle, std::optional<bool> pulses_timed)
      : handle_(handle), pulses_timed_(pulses_timed) {}
  ~ContextPort() override { ::WriterContextClose(handle_); }
  ContextPort(const ContextPort&) = delete;
  ContextPort& operator=(const ContextPort&) = delete;

  // The encoding of the context's own part, as every other call.
  int MakeParity(int word) override {
    return On([&] { return ::MakeParity(word); });
  }
  int ElseCheck(int port, int timing) override {
    return On([&] { return ::ElseCheck(port, timing); });
  }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return On([&] { return ::RomCodeWrite(mode, port, word, timing); });
  }
  int RomCodeRead(int port, int timing) override {
    return On([&] { return ::RomCodeRead(port, timing); });
  }
  int ConfigWrite(int port, int config, int timing) override {
    return On([&] { return ::ConfigWrite(port, config, timing); });
  }
  int ConfigRead(int port, int timing) override {
    return On([&] { return ::ConfigRead(port, timing); });
  }
  void IdAddressSet(int port, int timing) override {
    On([&] {
      ::IdAddressSet(port, timing);
      return 0;
    });
  }
  void WriterInit(int port) override {
    On([&] {
      ::WriterInit(port);
      return 0;
    });
  }
  void WriterModeSet(int port) override {
    On([&] {
      ::WriterModeSet(port);
      return 0;
    });
  }
  int WriterPortOpen(int port, char* reason, int size) override {
    return On([&] { return ::WriterPortOpen(port, reason, size); });
  }
  int WriterPortSelect(const char* setting) override {
    return On([&] { return ::WriterPortSelect(setting); });
  }
  int WriterLineSet(int port, int line_byte) override {
    return On([&] { return ::WriterLineSet(port, line_byte); });
  }
  int WriterTimingSet(int timing) override {
    return On([&] { return ::WriterTimingSet(timing); });
  }
  int WriterBitWaitSet(int microseconds) override {
    return On([&] { return ::WriterBitWaitSet(microseconds); });
  }
  int WriterOverprogramSet(int on) override {
    return On([&] { return ::WriterOverprogramSet(on); });
  }
  int WriterPulseStat(int figure) override {
    return On([&] { return ::WriterPulseStat(figure); });
  }
  int WriterPartSelect(const char* name) override {
    return On([&] { return ::WriterPartSelect(name); });
  }
  std::optional<bool> PulsesTimed() const override { return pulses_timed_; }

 private:
  template <typename F>
  int On(F&& call) {
    const int before = ::WriterContextUse(handle_);
    const int result = call();
    ::WriterContextUse(before < 0 ? 0 : before);
    return result;
  }

  int handle_;
  std::optional<bool> pulses_timed_;
};

}  // namespace

std::unique_ptr<Device> LibraryContextDevice(const char* setting, const char* trace,
                                             std::optional<bool> pulses_timed) {
  const int handle = ::WriterContextOpen(setting, trace);
  if (handle <= 0) return nullptr;
  return std::make_unique<ContextPort>(handle, pulses_timed);
}

bool LibraryPortOpened() { return portOpened; }

Device& LibraryDevice() {
  static LibraryPort device;
  return device;
}

}  // namespace corvane
