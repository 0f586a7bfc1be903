#include "cpu_pin.h"

#include <cerrno>

#if defined(__linux__)
#include <sched.h>
#endif

namespace corvlink {
namespace {

#if defined(__linux__)
class LinuxScheduler final : public Scheduler {
 public:
  int CurrentCpu() override { return sched_getcpu(); }

  int GetAffinity(CpuMask& mask) override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return errno;
    mask.reset();
    for (int cpu = 0; cpu < kMaxCpus && cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) mask.set(static_cast<std::size_t>(cpu));
    }
    return 0;
  }

  int SetAffinity(const CpuMask& mask) override {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < kMaxCpus && cpu < CPU_SETSIZE; ++cpu) {
      if (mask.test(static_cast<std::size_t>(cpu))) CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0 ? 0 : errno;
  }
};
#else
class NoScheduler final : public Scheduler {
 public:
  int CurrentCpu() override { return -1; }
  int GetAffinity(CpuMask&) override { return ENOSYS; }
  int SetAffinity(const CpuMask&) override { return ENOSYS; }
};
#endif

}  // namespace

Scheduler& RealScheduler() {
#if defined(__linux__)
  static LinuxScheduler scheduler;
#else
  static NoScheduler scheduler;
#endif
  return scheduler;
}

int Scheduler::Take(int preferred, const CpuMask& allowed) {
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  int chosen = preferred;
  if (holders_[static_cast<std::size_t>(preferred)] != 0) {
    for (int cpu = 0; cpu < kMaxCpus; ++cpu) {
      if (allowed.test(static_cast<std::size_t>(cpu)) &&
          holders_[static_cast<std::size_t>(cpu)] == 0) {
        chosen = cpu;
        break;
      }
    }
  }
  ++holders_[static_cast<std::size_t>(chosen)];
  busy_.clear(std::memory_order_release);
  return chosen;
}

void Scheduler::Give(int cpu) {
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  if (holders_[static_cast<std::size_t>(cpu)] != 0) --holders_[static_cast<std::size_t>(cpu)];
  busy_.clear(std::memory_order_release);
}

void CpuPin::Hold() {
  if (given_up_ || held_) return;
  const int cpu = scheduler_.CurrentCpu();
  if (cpu < 0 || cpu >= Scheduler::kMaxCpus || scheduler_.GetAffinity(saved_) != 0) {
    given_up_ = true;
    return;
  }
  if (saved_.count() <= 1) return;  // already on one processor: nothing to hold
  const int chosen = saved_.test(static_cast<std::size_t>(cpu)) ? scheduler_.Take(cpu, saved_)
                                                                : scheduler_.Take(cpu, {});
  Scheduler::CpuMask one;
  one.set(static_cast<std::size_t>(chosen));
  if (scheduler_.SetAffinity(one) != 0) {
    scheduler_.Give(chosen);
    given_up_ = true;
    return;
  }
  cpu_ = chosen;
  held_ = true;
}

void CpuPin::Release() {
  if (!held_) return;
  held_ = false;
  scheduler_.Give(cpu_);
  if (scheduler_.SetAffinity(saved_) != 0) given_up_ = true;
}

}  // namespace corvlink
