// The part as the runs reach it: the device operations of corvlink.h that they call, and the port
// check. The runs take a Device, so that a test can hand them a simulated part of its own; the
// program's runs go through the library's C ABI (LibraryDevice).
#pragma once

#include <memory>
#include <optional>

namespace corvane {

class Device {
 public:
  virtual ~Device() = default;

  virtual int MakeParity(int word) = 0;
  virtual int ElseCheck(int port, int timing) = 0;
  virtual int RomCodeWrite(int mode, int port, int word, int timing) = 0;
  virtual int RomCodeRead(int port, int timing) = 0;
  virtual int ConfigWrite(int port, int config, int timing) = 0;
  virtual int ConfigRead(int port, int timing) = 0;
  virtual void IdAddressSet(int port, int timing) = 0;
  virtual void WriterInit(int port) = 0;
  virtual void WriterModeSet(int port) = 0;

  // WriterPortOpen: 0 when the port can be driven, else a kPort... code and its reason.
  virtual int WriterPortOpen(int port, char* reason, int size) = 0;
  // WriterPortSelect: another port setting (CORVLINK_PORT's form; null: CORVLINK_PORT again) for
  // the runs that follow, with the part switched off; 0, or WriterPortOpen's code for it.
  virtual int WriterPortSelect(const char* setting) = 0;
  // WriterPartSelect: the part the operations that follow program, by name; 0, or -1 and nothing
  // changed (a device that cannot change its part gives -1).
  virtual int WriterPartSelect(const char* /*name*/) { return -1; }
  virtual int WriterLineSet(int port, int line_byte) = 0;
  virtual int WriterTimingSet(int timing) = 0;
  // WriterBitWaitSet: the bit wait in microseconds, 1..10; 0, or -1 and nothing changed.
  virtual int WriterBitWaitSet(int microseconds) = 0;
  virtual int WriterOverprogramSet(int on) = 0;
  virtual int WriterPulseStat(int figure) = 0;

  // Whether the widths WriterPulseStat gives say anything (the pulse watch looks at them): false
  // for a simulated part that only counts its waits. None when the device leaves it to whoever
  // chose its port setting (the library's process port).
  virtual std::optional<bool> PulsesTimed() const { return std::nullopt; }
};

// The library's process port, through the exported C functions.
Device& LibraryDevice();

// A port of its own, through the library's C functions on a context of its own
// (WriterContextOpen): for several sockets driven at once, each from a thread of its own. `setting`
// in CORVLINK_PORT's form (null: CORVLINK_PORT), `trace` a trace file of its own (null: none);
// `pulses_timed` what PulsesTimed answers. The context is closed with the device. Null when the
// library could not make a context.
std::unique_ptr<Device> LibraryContextDevice(const char* setting, const char* trace,
                                             std::optional<bool> pulses_timed);

// Whether a run has opened the library's port (every run does so before its first device call):
// a run refused before that leaves the port, and the trace, unmade.
bool LibraryPortOpened();

}  // namespace corvane
