#include "context.h"

#include <cstdlib>

#include "corvlink.h"
#include "port_setting.h"
#include "signalling.h"

namespace corvlink {
namespace ops = operations;

namespace {

template <typename F, typename R>
R Guarded(F&& body, R on_failure) noexcept {
  try {
    return body();
  } catch (...) {
    return on_failure;
  }
}

template <typename F>
void Guarded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

const char* Environment(const char* name) { return std::getenv(name); }

}  // namespace

Context& Context::Process() {
  static Context process;
  return process;
}

Context::Context() noexcept = default;

Context::Context(std::string setting, std::string trace, Backends backends, const ProcessIds& ids)
    : setting_(std::move(setting)), trace_(std::move(trace)), backends_(backends), ids_(ids) {}

Context::~Context() { port_.reset(); }

ProcessPort& Context::port() {
  if (port_ == nullptr) {
    const char* setting = setting_ ? setting_->c_str() : Environment("CORVLINK_PORT");
    const char* trace = trace_ ? trace_->c_str() : Environment("CORVLINK_TRACE");
    port_ =
        std::make_unique<ProcessPort>(setting, trace, backends_, pacing_, pulses_, ids_, &part_);
  }
  return *port_;
}

PortBackend& Context::PortFor(int port_address) {
  ProcessPort& p = port();
  p.Open(port_address);
  return p;
}

ops::Choices Context::Choices() const {
  return {overprogram_.load(std::memory_order_relaxed) != 0 ? ops::Algorithm::kOverprogram
                                                            : ops::Algorithm::kPlain,
          bit_wait_us_.load(std::memory_order_relaxed), part_.load()};
}

int Context::WriterPartSelect(const char* name) noexcept {
  return Guarded(
      [&] {
        const PartDescription* part = name != nullptr ? FindPart(name) : nullptr;
        if (part == nullptr) return -1;
        part_.store(part);
        return 0;
      },
      -1);
}

void Context::SelectPart(const PartDescription& part) noexcept { part_.store(&part); }

int Context::MakeParity(int word) const noexcept { return ops::MakeParity(word, *part_.load()); }

int Context::ElseCheck(int port, int timing) noexcept {
  return Guarded([&] { return ops::ElseCheck(PortFor(port), port, timing, Choices()); }, 0);
}

int Context::RomCodeWrite(int mode, int port, int word, int timing) noexcept {
  return Guarded(
      [&] { return ops::RomCodeWrite(PortFor(port), mode, port, word, timing, Choices()); }, 0);
}

int Context::RomCodeRead(int port, int timing) noexcept {
  return Guarded([&] { return ops::RomCodeRead(PortFor(port), port, timing, Choices()); }, 0);
}

int Context::ConfigWrite(int port, int config, int timing) noexcept {
  return Guarded([&] { return ops::ConfigWrite(PortFor(port), port, config, timing, Choices()); },
                 0);
}

int Context::ConfigRead(int port, int timing) noexcept {
  return Guarded([&] { return ops::ConfigRead(PortFor(port), port, timing, Choices()); }, 0);
}

void Context::IdAddressSet(int port, int timing) noexcept {
  Guarded([&] { ops::IdAddressSet(PortFor(port), port, timing, Choices()); });
}

void Context::WriterInit(int port) noexcept {
  Guarded([&] { ops::WriterInit(PortFor(port), port); });
}

void Context::WriterModeSet(int port) noexcept {
  Guarded([&] { ops::WriterModeSet(PortFor(port), port); });
}

int Context::WriterPortOpen(int port_address, char* reason, int size) noexcept {
  return Guarded([&] { return ReportOpen(port().Open(port_address), reason, size); },
                 static_cast<int>(kPortSystemError));
}

int Context::WriterPortSelect(const char* setting) noexcept {
  return Guarded(
      [&] {
        if (setting != nullptr) {
          setting_ = setting;
        } else {
          setting_.reset();
        }
        const char* text = setting_ ? setting_->c_str() : Environment("CORVLINK_PORT");
        // A port made already changes its backend; one not made yet will be made from the new
        // setting at the first device call, and nothing is made or opened before.
        if (port_ != nullptr) return port_->Select(text).code;
        return ProcessPort::Refusal(ParsePortSetting(text), backends_, ids_).code;
      },
      static_cast<int>(kPortSystemError));
}

int Context::WriterLineSet(int port, int line_byte) noexcept {
  // Refused before the port is made or opened: a wrong byte touches nothing at all.
  if (!signalling::IsLineByte(line_byte)) return -1;
  return Guarded([&] { return ops::WriterLineSet(PortFor(port), port, line_byte); }, -1);
}

int Context::WriterTimingSet(int timing) noexcept { return pacing_.SetTiming(timing); }

int Context::WriterBitWaitSet(int microseconds) noexcept {
  if (microseconds < kShortestBitWaitUs || microseconds > kLongestBitWaitUs) return -1;
  bit_wait_us_.store(microseconds, std::memory_order_relaxed);
  return 0;
}

int Context::WriterOverprogramSet(int on) noexcept {
  return overprogram_.exchange(on != 0 ? 1 : 0, std::memory_order_relaxed);
}

int Context::WriterPulseStat(int figure) noexcept {
  return Guarded([&] { return pulses_.Stat(figure); }, -1);
}

}  // namespace corvlink
