// The `sim` backend: the simulated part, its memory kept in an Intel HEX file between processes.
//
// The file is read at the first Open, so that a backend made at start-up does not touch it before
// device work begins. It is saved whenever the part is off (the idle byte)
// and its memory changed since the last save, and once more when the backend is destroyed at
// process exit. A file that cannot be read or parsed, or that could not be saved, makes the part
// unusable: every access does nothing, and every Open returns the reason, so the error reaches
// the next WriterPortOpen although the device functions themselves cannot report it. A corrupt
// file is never overwritten.
//
// The part is held exclusively (an flock on FILE.lock beside the file FILE resolves to, so that
// every spelling of one file, links included, takes one lock) from the first successful Open to
// the end of the process, and the file is read only once the lock is held: a second program on
// the same part gets kPortBusy instead of interleaving its traffic or saving memory it read while
// the first one was still writing. Under the lock, the temporaries that a killed save left beside
// the file go before it is read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "../pacing.h"
#include "corvlink.h"
#include "port_lock.h"
#include "sim_backend.h"
#include "sim_file.h"
#include "sim_part.h"

namespace corvlink {
namespace {

class SimBackend final : public PortBackend {
 public:
  SimBackend(std::string file, const SimOptions& options, TraceSink* trace, Pacing* pacing,
             std::function<std::uint64_t()> clock)
      : file_(std::move(file)),
        realtime_(options.realtime),
        stretch_ns_(options.stretch_us > 0 ? std::uint64_t{1000} * options.stretch_us : 0),
        trace_(trace),
        pacing_(pacing),
        part_(options, trace, pacing) {
    if (realtime_) part_.SetClock(MonotonicNs);
    if (clock) part_.SetClock(std::move(clock));
  }

  ~SimBackend() override { SaveIfChanged(); }

  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  // Probes, locks and loads once; afterwards answers from what it knows, so repeating it is cheap.
  // Only a lock held elsewhere is not kept: it is tried again at the next Open.
  OpenResult Open(int port) override {
    if (!error_.ok()) return error_;
    if (!probed_) {
      probed_ = true;
      // Resolved at the first Open, not when the backend is made: the file is nothing of ours
      // before device work begins.
      resolved_ = ResolveSimFile(file_);
      lock_ = std::make_unique<PortLock>(SimPartLockPath(resolved_), "the simulated part " + file_);
      const std::string why = CheckSimFileWritable(file_);
      if (!why.empty()) {
        error_ = {kPortSimFileError, "the simulated part's file " + file_ +
                                         " cannot be written: " + why +
                                         "; name a writable file in a directory that exists "
                                         "and is writable"};
        return error_;
      }
    }
    if (!lock_->held()) {
      OpenResult locked = lock_->Acquire();
      if (locked.code == kPortSystemError) locked.code = kPortSimFileError;
      if (!locked.ok()) return locked;
    }
    if (!Usable()) return error_;
    part_.Open(port);
    return OpenResult::Ok();
  }

  void PortOut(std::uint16_t address, std::uint8_t value) override {
    if (!Usable()) return;
    part_.PortOut(address, value);
    if (part_.power() == SimPart::Power::kOff) SaveIfChanged();
  }

  std::uint8_t PortIn(std::uint16_t address) override {
    if (!Usable()) return 0xFF;  // as a dead port: the protocol reads zeros
    return part_.PortIn(address);
  }

  void WaitCount(std::int32_t count) override {
    if (realtime_) Pause(pacing_, count);
    if (loaded_ && error_.ok()) part_.WaitCount(count);
  }

  // A part that stretches its pulses tells each one's width from its own account: what the
  // count stands for, and the stretch.
  void Pulse(std::int32_t count) override {
    if (realtime_) Pause(pacing_, count);
    if (loaded_ && error_.ok()) part_.Pulse(count);
    last_pulse_ns_ = CountStandsForNs(pacing_, count) + stretch_ns_;
  }

  std::optional<std::uint64_t> ModelPulseNs() const override {
    if (stretch_ns_ == 0) return std::nullopt;
    return last_pulse_ns_;
  }

 private:
  // Loads the file at the first access under the lock; false while the part cannot be used.
  bool Usable() {
    if (lock_ == nullptr || !lock_->held()) return false;
    if (!loaded_) {
      loaded_ = true;
      RemoveSimTemporaries(resolved_);
      SimFileLoad load = LoadSimFile(resolved_, part_.part());
      if (!load.memory) {
        error_ = {kPortSimFileError, load.error};
      } else {
        part_.SetMemory(*load.memory);
        saved_generation_ = part_.generation();
      }
    }
    return error_.ok();
  }

  void SaveIfChanged() {
    if (!loaded_ || !error_.ok() || part_.generation() == saved_generation_) return;
    const std::string why = SaveSimFile(resolved_, part_.memory());
    if (why.empty()) {
      saved_generation_ = part_.generation();
      return;
    }
    error_ = {kPortSimFileError, "the simulated part's memory could not be saved to " + file_ +
                                     ": " + why +
                                     "; the file keeps its earlier contents; mend that (room "
                                     "on its file system, a directory this user may write) and "
                                     "run again"};
    if (trace_ != nullptr) trace_->Comment(error_.reason);
  }

  const std::string file_;  // as the setting spells it, for the messages
  const bool realtime_;
  const std::uint64_t stretch_ns_;
  std::uint64_t last_pulse_ns_ = 0;
  TraceSink* trace_;
  Pacing* pacing_;
  std::string resolved_;  // the file it names, for the lock, the load and the saves
  // Made at the first Open. Members go after the destructor's save: the lock outlives it.
  std::unique_ptr<PortLock> lock_;
  SimPart part_;
  bool loaded_ = false;
  bool probed_ = false;
  OpenResult error_;
  std::uint64_t saved_generation_ = 0;
};

}  // namespace

std::unique_ptr<PortBackend> MakeSimBackend(const std::string& file, const SimOptions& options,
                                            TraceSink* trace, Pacing* pacing,
                                            std::function<std::uint64_t()> clock) {
  return std::make_unique<SimBackend>(file, options, trace, pacing, std::move(clock));
}

}  // namespace corvlink
