// A simulated part for the runs, in the test's own process: the library's static core (the
// device operations over a process port of the test's own, which makes only the simulated part)
// behind the runs' Device interface, with the line trace the library writes for CORVLINK_TRACE.
// Each test makes its own, on a part file of its own (TestPart), so the tests of one process share
// neither a port nor a setting, in whatever order they run.
#pragma once

#include <corvlink.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/temp_folder.h"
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
  int ElseCheck(int port, int timing) override {
    const OwnTiming in_force(timing_);
    return ops::ElseCheck(Port(port), port, timing);
  }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    const OwnTiming in_force(timing_);
    return ops::RomCodeWrite(Port(port), mode, port, word, timing, Algorithm());
  }
  int RomCodeRead(int port, int timing) override {
    const OwnTiming in_force(timing_);
    return ops::RomCodeRead(Port(port), port, timing);
  }
  int ConfigWrite(int port, int config, int timing) override {
    const OwnTiming in_force(timing_);
    return ops::ConfigWrite(Port(port), port, config, timing, Algorithm());
  }
  int ConfigRead(int port, int timing) override {
    const OwnTiming in_force(timing_);
    return ops::ConfigRead(Port(port), port, timing);
  }
  void IdAddressSet(int port, int timing) override {
    const OwnTiming in_force(timing_);
    ops::IdAddressSet(Port(port), port, timing);
  }
  void WriterInit(int port) override {
    const OwnTiming in_force(timing_);
    ops::WriterInit(Port(port), port);
  }
  void WriterModeSet(int port) override {
    const OwnTiming in_force(timing_);
    ops::WriterModeSet(Port(port), port);
  }

  int WriterPortOpen(int port, char* reason, int size) override {
    return corvlink::ReportOpen(Traced().Open(port), reason, size);
  }

  int WriterLineSet(int port, int line_byte) override {
    const OwnTiming in_force(timing_);
    return ops::WriterLineSet(Port(port), port, line_byte);
  }

  // This part's own TimingCount, as WriterTimingSet keeps the process's: 0 or less is the counting
  // loop (the setting of a part nobody told).
  int WriterTimingSet(int timing) override {
    const int before = timing_;
    timing_ = timing > 0 ? timing : 0;
    return before;
  }

  int WriterOverprogramSet(int on) override {
    const int before = overprogram_ ? 1 : 0;
    overprogram_ = on != 0;
    return before;
  }

  int WriterPulseStat(int figure) override { return Traced().pulses().Stat(figure); }

 private:
  // The library times every wait by the process's setting (pacing.h); during each of this part's
  // calls that setting is this part's, and afterwards again what it was. What one test tells its
  // part thus never times the waits of another test's part, nor of the process's own port.
  class OwnTiming {
   public:
    explicit OwnTiming(std::int32_t timing) : before_(corvlink::SetWaitTiming(timing)) {}
    ~OwnTiming() { corvlink::SetWaitTiming(before_); }
    OwnTiming(const OwnTiming&) = delete;
    OwnTiming& operator=(const OwnTiming&) = delete;

   private:
    std::int32_t before_;
  };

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
  std::int32_t timing_ = 0;
  std::unique_ptr<corvlink::ProcessPort> port_;
};

// A test's own simulated part: a folder of its own with the part's memory file (erased until
// something is programmed) and, when asked for, the line trace; and the device on them. The
// device goes first (the part saved, its lock released), then the folder with all it holds.
class TestPart {
 public:
  // `options` follow the file in the setting (",realtime", ",input=1", ",pulses=5").
  explicit TestPart(std::string_view options = "", bool traced = false)
      : device_("sim:" + (folder_ / "part.hex") + std::string(options),
                traced ? folder_ / "trace.txt" : std::string()) {}

  SimDevice& device() { return device_; }

  std::filesystem::path part() const { return folder_.path() / "part.hex"; }
  std::filesystem::path trace() const { return folder_.path() / "trace.txt"; }
  // A file of the test's own beside the part.
  std::filesystem::path file(std::string_view name) const { return folder_.path() / name; }

 private:
  TempFolder folder_{"simpart"};
  SimDevice device_;
};

}  // namespace corvane_tests
