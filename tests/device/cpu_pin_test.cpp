// Holding the run on its processor: pinned to the one it runs on, given back the affinity it had,
// and no further tries once the system has refused.
#include "cpu_pin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace corvlink {
namespace {

using Mask = Scheduler::CpuMask;

class FakeScheduler final : public Scheduler {
 public:
  int CurrentCpu() override {
    calls.push_back("cpu");
    return cpu;
  }
  int GetAffinity(Mask& mask) override {
    calls.push_back("get");
    if (get_error != 0) return get_error;
    mask = affinity;
    return 0;
  }
  int SetAffinity(const Mask& mask) override {
    calls.push_back("set " + std::to_string(mask.count()) + (mask.test(cpu) ? " here" : ""));
    if (set_error != 0) return set_error;
    affinity = mask;
    return 0;
  }

  int cpu = 3;
  Mask affinity;
  int get_error = 0;
  int set_error = 0;
  std::vector<std::string> calls;
};

Mask Cpus(std::initializer_list<int> cpus) {
  Mask m;
  for (int c : cpus) m.set(static_cast<std::size_t>(c));
  return m;
}

TEST(CpuPin, HoldsTheThreadOnItsProcessorAndGivesBackTheAffinityItHad) {
  FakeScheduler s;
  s.affinity = Cpus({0, 1, 2, 3, 4, 5});
  CpuPin pin(s);
  pin.Hold();
  EXPECT_TRUE(pin.held());
  EXPECT_EQ(s.affinity, Cpus({3}));
  pin.Hold();  // held already: no further system call
  pin.Release();
  EXPECT_FALSE(pin.held());
  EXPECT_EQ(s.affinity, Cpus({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(s.calls, (std::vector<std::string>{"cpu", "get", "set 1 here", "set 6 here"}));
  pin.Release();  // not held: nothing
  EXPECT_EQ(s.calls.size(), 4u);
}

// Pins on several threads at once (several sockets): each holds a processor of its own while
// there are enough, the thread moved off one that another pin holds; with none left they share.
TEST(CpuPin, PinsOnSeveralThreadsEachTakeAProcessorOfTheirOwn) {
  FakeScheduler s;
  const Mask all = Cpus({2, 3, 5});
  std::vector<std::unique_ptr<CpuPin>> pins;
  std::vector<Mask> held;
  for (int i = 0; i < 4; ++i) {
    s.affinity = all;  // each thread's own affinity before its pin, all of them on processor 3
    pins.push_back(std::make_unique<CpuPin>(s));
    pins.back()->Hold();
    EXPECT_TRUE(pins.back()->held());
    held.push_back(s.affinity);
  }
  EXPECT_EQ(held, (std::vector<Mask>{Cpus({3}), Cpus({2}), Cpus({5}), Cpus({3})}));
  // A processor given back is taken again by the next pin that needs one.
  pins[1]->Release();
  EXPECT_EQ(s.affinity, all);
  CpuPin next(s);
  next.Hold();
  EXPECT_EQ(s.affinity, Cpus({2}));
}

TEST(CpuPin, AThreadAlreadyOnOneProcessorIsLeftAlone) {
  FakeScheduler s;
  s.affinity = Cpus({3});
  CpuPin pin(s);
  pin.Hold();
  pin.Release();
  EXPECT_FALSE(pin.given_up());
  EXPECT_EQ(s.calls, (std::vector<std::string>{"cpu", "get"}));
}

struct Refusal {
  const char* name;
  int cpu, get_error, set_error;
  std::vector<std::string> calls;  // of the first Hold; later ones make none
};

class CpuPinRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(CpuPinRefused, GivesUpForTheRestOfTheProcessWithTheAffinityUnchanged) {
  const Refusal& r = GetParam();
  FakeScheduler s;
  s.cpu = r.cpu;
  s.get_error = r.get_error;
  s.set_error = r.set_error;
  s.affinity = Cpus({0, 1, 2, 3});
  CpuPin pin(s);
  pin.Hold();
  EXPECT_TRUE(pin.given_up());
  EXPECT_FALSE(pin.held());
  EXPECT_EQ(s.affinity, Cpus({0, 1, 2, 3}));
  EXPECT_EQ(s.calls, r.calls);
  pin.Release();
  pin.Hold();
  EXPECT_EQ(s.calls, r.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpuPinRefused,
    ::testing::Values(Refusal{"NoCurrentCpu", -1, 0, 0, {"cpu"}},
                      Refusal{"AffinityUnreadable", 3, ENOSYS, 0, {"cpu", "get"}},
                      Refusal{"SetRefused", 3, 0, EPERM, {"cpu", "get", "set 1 here"}},
                      Refusal{"CpuOutsideTheMask", 5000, 0, 0, {"cpu"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CpuPin, TheRealSchedulerPinsThisThreadWithoutExtraRights) {
  CpuPin pin(RealScheduler());
  Mask before;
  ASSERT_EQ(RealScheduler().GetAffinity(before), 0);
  pin.Hold();
  if (before.count() > 1 && !pin.given_up()) {
    Mask held;
    ASSERT_EQ(RealScheduler().GetAffinity(held), 0);
    EXPECT_EQ(held.count(), 1u);
  }
  pin.Release();
  Mask after;
  ASSERT_EQ(RealScheduler().GetAffinity(after), 0);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace corvlink
