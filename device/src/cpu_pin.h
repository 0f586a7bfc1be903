// Holding the calling thread on the processor it runs on while a programming pulse lasts, so the
// scheduler does not move it to another one in the middle (a move costs the spin its cache and
// can land it behind another thread). Setting one's own thread's affinity needs no extra rights;
// where the system refuses anyway (a container's cpuset, a system without the call) the pin gives
// up for the rest of the process and the pulses run unpinned.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

namespace corvlink {

class Scheduler {
 public:
  static constexpr int kMaxCpus = 1024;
  using CpuMask = std::bitset<kMaxCpus>;

  virtual ~Scheduler() = default;
  // The processor the calling thread runs on, or -1 when the system cannot tell.
  virtual int CurrentCpu() = 0;
  // The calling thread's affinity; 0 on success or the errno value.
  virtual int GetAffinity(CpuMask& mask) = 0;
  virtual int SetAffinity(const CpuMask& mask) = 0;

  // The processor a pin is to hold, noted as held until Give: `preferred` (the one the thread is
  // on) unless another pin holds it, else the first of `allowed` that none holds, else
  // `preferred` all the same. So pins on several threads at once (several sockets, each on a
  // port of its own) each get a processor of their own while there are enough.
  int Take(int preferred, const CpuMask& allowed);
  void Give(int cpu);

 private:
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;  // a spin lock over holders_, held for a moment
  std::array<unsigned short, kMaxCpus> holders_{};
};

// The system's scheduler; on systems without thread affinity every call fails with ENOSYS.
Scheduler& RealScheduler();

class CpuPin {
 public:
  explicit CpuPin(Scheduler& scheduler) : scheduler_(scheduler) {}

  // Pins the calling thread to its present processor until Release (to another one that no
  // other pin holds, when another pin holds that one).
  void Hold();
  // Gives the thread back the affinity it had before Hold.
  void Release();

  bool given_up() const { return given_up_; }
  bool held() const { return held_; }

 private:
  Scheduler& scheduler_;
  Scheduler::CpuMask saved_;
  int cpu_ = -1;  // the processor held
  bool held_ = false;
  bool given_up_ = false;
};

}  // namespace corvlink
