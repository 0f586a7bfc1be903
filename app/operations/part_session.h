// The part for the span of a run: the port check that comes before any other device call, the
// part put into programming mode from switched off, and switched off again however the run
// leaves it. Every run (write, verify, blank check, read, the configuration read-back) holds one.
#pragma once

#include "device.h"
#include "port_check.h"

namespace corvane {

class PartSession {
 public:
  PartSession(Device& device, int port) : device_(device), port_(port) {}
  PartSession(const PartSession&) = delete;
  PartSession& operator=(const PartSession&) = delete;
  // A run that leaves with the part still on (an early return, an exception) switches it off.
  ~PartSession() {
    if (on_) device_.WriterInit(port_);
  }

  // Whether the port can be driven at all (WriterPortOpen): a run asks before it moves a line.
  PortCheck Check() { return CheckPort(port_, device_); }

  // Switched off, then programming mode (Vdd, then Vpp): the address counter at the first program
  // word. Again during a run, it starts the part anew.
  void On() {
    device_.WriterInit(port_);
    device_.WriterModeSet(port_);
    on_ = true;
  }
  // Switched off (the idle byte), whether or not it was on.
  void Off() {
    device_.WriterInit(port_);
    on_ = false;
  }

 private:
  Device& device_;
  int port_;
  bool on_ = false;
};

}  // namespace corvane
