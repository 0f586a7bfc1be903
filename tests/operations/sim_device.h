// A simulated part for the runs, in the test's own process: a library context of the test's own
// (its port, which makes only the simulated part, its timing, its choices and its pulses) behind
// the runs' Device interface, with the line trace the library writes for CORVLINK_TRACE. Each
// test makes its own, on a part file of its own (TestPart), so the tests of one process share
// neither a port nor a setting, in whatever order they run.
#pragma once

#include <corvlink.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/temp_folder.h"
#include "context.h"
#include "device.h"
#include "operations.h"
#include "port_setting.h"

namespace corvane_tests {

class SimDevice final : public corvane::Device {
 public:
  // `setting` as CORVLINK_PORT would give it ("sim:FILE[,OPTION]..."); `trace`, when not empty,
  // the trace file. Nothing is read or made before the first device call. Tests never drive a
  // real port: any other setting is refused as unsupported.
  SimDevice(std::string setting, std::string trace)
      : setting_(setting),
        context_(std::move(setting), std::move(trace),
                 corvlink::Context::Backends::kSimulatedOnly) {}

  int MakeParity(int word) override { return context_.MakeParity(word); }
  int ElseCheck(int port, int timing) override { return context_.ElseCheck(port, timing); }
  int RomCodeWrite(int mode, int port, int word, int timing) override {
    return context_.RomCodeWrite(mode, port, word, timing);
  }
  int RomCodeRead(int port, int timing) override { return context_.RomCodeRead(port, timing); }
  int ConfigWrite(int port, int config, int timing) override {
    return context_.ConfigWrite(port, config, timing);
  }
  int ConfigRead(int port, int timing) override { return context_.ConfigRead(port, timing); }
  void IdAddressSet(int port, int timing) override { context_.IdAddressSet(port, timing); }
  void WriterInit(int port) override { context_.WriterInit(port); }
  void WriterModeSet(int port) override { context_.WriterModeSet(port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    return context_.WriterPortOpen(port, reason, size);
  }
  int WriterPortSelect(const char* setting) override {
    if (setting != nullptr) setting_ = setting;
    return context_.WriterPortSelect(setting);
  }
  int WriterPartSelect(const char* name) override { return context_.WriterPartSelect(name); }
  // Any description, a test's own included: the library context's part, and the simulated part
  // made at the first device call.
  void SelectPart(const corvlink::PartDescription& part) { context_.SelectPart(part); }
  int WriterLineSet(int port, int line_byte) override {
    return context_.WriterLineSet(port, line_byte);
  }
  int WriterTimingSet(int timing) override { return context_.WriterTimingSet(timing); }
  int WriterBitWaitSet(int microseconds) override {
    return context_.WriterBitWaitSet(microseconds);
  }
  int WriterOverprogramSet(int on) override { return context_.WriterOverprogramSet(on); }
  int WriterPulseStat(int figure) override { return context_.WriterPulseStat(figure); }
  std::optional<bool> PulsesTimed() const override {
    const corvlink::ParsedPortSetting parsed = corvlink::ParsePortSetting(setting_.c_str());
    return parsed.setting && parsed.setting->PulsesTimed();
  }

  corvlink::Context& context() { return context_; }

 private:
  std::string setting_;  // the one in force, for PulsesTimed
  corvlink::Context context_;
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
