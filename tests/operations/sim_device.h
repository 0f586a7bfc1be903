// A simulated part for the runs, in the test's own process: the library's static core (the
// device operations over a process port of the test's own, which makes only the simulated part)
// behind the runs' Device interface, with the line trace the library writes for CORVLINK_TRACE.
// Each test makes its own, on a part file of its own, so the tests of one process do not share a
// port, in whatever order they run.
#pragma once

#include <corvlink.h>

#include <memory>
#include <string>

#include "device.h"
#include "operations.h"
#include "pacing.h"
#include "process_port.h"

namespace corvane_tests {

namespace ops = corvlink::operations;

class SimDevice final : public corvane::Device {
 public:
  // `setting` as CORVLINK_PORT would give it ("sim:FILE[,OPTION]..."); `trace`, when not empty,
  // the trace file. Nothing is read or made before the first device call.
  SimDevice(std::string setting, std::string trace)
      : setting_text_(std::move(setting)), trace_path_(std::move(trace)) {}

  // Another setting, as long as no device call was made.
  void SetPortSetting(std::string setting) { setting_text_ = std::move(setting); }

  int MakeParity(int word) override { return ops::MakeParity(word); }
  int ElseCheck(int port, int timing) override { return ops::ElseCheck(Port(port), port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return ops::RomCodeWrite(Port(port), mode, port, word, timing, Algorithm());
  }
  int RomCodeRead(int port, int timing) override {
    return ops::RomCodeRead(Port(port), port, timing);
  }
  int ConfigWrite(int port, int config, int timing) override {
    return ops::ConfigWrite(Port(port), port, config, timing, Algorithm());
  }
  int ConfigRead(int port, int timing) override {
    return ops::ConfigRead(Port(port), port, timing);
  }
  void IdAddressSet(int port, int timing) override { ops::IdAddressSet(Port(port), port, timing); }
  void WriterInit(int port) override { ops::WriterInit(Port(port), port); }
  void WriterModeSet(int port) override { ops::WriterModeSet(Port(port), port); }

  int WriterPortOpen(int port, char* reason, int size) override {
    return corvlink::ReportOpen(Traced().Open(port), reason, size);
  }

  int WriterLineSet(int port, int line_byte) override {
    return ops::WriterLineSet(Port(port), port, line_byte);
  }

  int WriterTimingSet(int timing) override { return corvlink::SetWaitTiming(timing); }

  int WriterOverprogramSet(int on) override {
    const int before = overprogram_ ? 1 : 0;
    overprogram_ = on != 0;
    return before;
  }

  int WriterPulseStat(int figure) override { return Traced().pulses().Stat(figure); }

 private:
  // Made at the first device call, as the library makes its process port.
  // Tests never drive a real port: any other setting is refused as unsupported.
  corvlink::ProcessPort& Traced() {
    if (port_ == nullptr) {
      port_ =
          std::make_unique<corvlink::ProcessPort>(setting_text_.c_str(), trace_path_.c_str(),
                                                  corvlink::ProcessPort::Backends::kSimulatedOnly);
    }
    return *port_;
  }
  // Opened for `port` before every device call, as the exported functions do.
  corvlink::PortBackend& Port(int port) {
    corvlink::ProcessPort& p = Traced();
    p.Open(port);
    return p;
  }
  ops::Algorithm Algorithm() const {
    return overprogram_ ? ops::Algorithm::kOverprogram : ops::Algorithm::kPlain;
  }

  std::string setting_text_;
  std::string trace_path_;
  bool overprogram_ = false;
  std::unique_ptr<corvlink::ProcessPort> port_;
};

}  // namespace corvane_tests
