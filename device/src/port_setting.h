// CORVLINK_PORT: which backend drives the port, read once per process.
//
// - unset or "auto": ppdev on the /dev/parportN whose base address is the port in use, else direct
// - "direct": x86 port I/O through ioperm/outb/inb
// - "ppdev:DEVICE": the Linux parport device DEVICE, whatever port address the caller passes
// - "sim:FILE[,OPTION]...": the simulated adapter and part, its memory kept in FILE; options
//   pulses=N (N >= 1), input=0, input=1, realtime, minpulse=US (US >= 0)
#pragma once

#include <optional>
#include <string>

namespace corvlink {

struct SimOptions {
  int pulses = 1;         // programming pulses a cell needs before its new value reads back
  int input = -1;         // -1: the part drives the input bit; 0 or 1: the bit always reads that
  bool realtime = false;  // waits spin for real instead of being only counted
  int min_pulse_us = 0;   // a programming pulse shorter than this leaves the cell as it was; 0 off
};

struct PortSetting {
  enum class Kind { kAuto, kDirect, kPpdev, kSim };
  Kind kind = Kind::kAuto;
  std::string path;  // the ppdev device or the simulated part's file
  SimOptions sim;

  // Whether the backend's waits take real time: every backend's but a simulated part's without
  // `realtime`, whose waits are only counted.
  bool WaitsTakeTime() const { return kind != Kind::kSim || sim.realtime; }
};

struct ParsedPortSetting {
  std::optional<PortSetting> setting;
  std::string error;  // when setting is empty: what is wrong, and the accepted forms
};

// `value` is the variable's text, or nullptr when it is unset.
ParsedPortSetting ParsePortSetting(const char* value);

}  // namespace corvlink
