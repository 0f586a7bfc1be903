#include "sim_part.h"

#include <cstdio>

#include "../pacing.h"
#include "../signalling.h"

namespace corvlink {
namespace {

constexpr int kCommandBits = 6;

// Each half of the counter wraps within itself (see the header).
int NextAddress(int address) {
  const int half = address & 0x2000;
  return half | ((address + 1) & 0x1FFF);
}

const char* CommandName(int code) {
  switch (code) {
    case signalling::kLoadConfiguration:
      return "Load Configuration";
    case signalling::kLoadData:
      return "Load Data";
    case signalling::kReadData:
      return "Read Data";
    case signalling::kIncrementAddress:
      return "Increment Address";
    case signalling::kBeginProgramming:
      return "Begin Programming";
    case signalling::kEndProgramming:
      return "End Programming";
    default:
      return "unknown command";
  }
}

}  // namespace

SimPart::SimPart(const SimOptions& options, TraceSink* trace, const Pacing* pacing)
    : pulses_needed_(options.pulses < 1 ? 1 : options.pulses),
      min_pulse_ns_(options.min_pulse_us > 0 ? std::uint64_t{1000} * options.min_pulse_us : 0),
      stretch_ns_(options.stretch_us > 0 ? std::uint64_t{1000} * options.stretch_us : 0),
      input_(options.input),
      trace_(trace),
      pacing_(pacing),
      part_(options.part != nullptr ? *options.part : kPic16c715),
      memory_(part_) {
  latch_ = memory_.erased;
}

OpenResult SimPart::Open(int port) {
  SetPort(port);
  return OpenResult::Ok();
}

void SimPart::SetPort(int port) {
  port_known_ = true;
  data_register_ = IoAddress(port);
  input_register_ = IoAddress(signalling::InputRegister(port));
  input_mask_ = signalling::InputMask(port);
}

void SimPart::PortOut(std::uint16_t address, std::uint8_t value) {
  if (!port_known_) SetPort(address);
  if (address != data_register_) return;  // another register of the port: no adapter line

  const std::uint8_t before = lines_;
  const Power was = power_;
  lines_ = value;
  SwitchPower(before, value);
  // The part takes clock edges only once it is in programming mode, and not on the byte that
  // puts it there.
  const bool rising = (before & kLineClock) == 0 && (value & kLineClock) != 0;
  const bool falling = (before & kLineClock) != 0 && (value & kLineClock) == 0;
  if (was == Power::kProgramMode && power_ == Power::kProgramMode) {
    if (rising) RisingEdge(value);
    if (falling) FallingEdge(value);
  } else if (falling && was != Power::kProgramMode && power_ != Power::kProgramMode) {
    Fault(power_ == Power::kOff ? "clock while the part is off"
                                : "clock before the part is in programming mode");
  }
}

void SimPart::SwitchPower(std::uint8_t before, std::uint8_t value) {
  if ((value & kLineSupplyOff) != 0) {
    PowerOff();
  } else if ((value & kLineSupplyStep) != 0) {
    if (power_ == Power::kProgramMode) PowerOff();  // programming voltage dropped: mode left
    power_ = Power::kSupply;
  } else if ((value & kLineVpp) != 0) {
    if (power_ == Power::kSupply) {
      EnterProgramMode();
    } else if (power_ == Power::kOff && (before & kLineVpp) == 0) {
      Fault("programming voltage without the supply step of mode entry (0x10 first)");
    }
  } else {
    PowerOff();  // neither supply nor programming voltage
  }
}

void SimPart::PowerOff() {
  if (power_ == Power::kProgramMode) {
    if (pulse_running_) Fault("switched off during a programming pulse; nothing programmed");
    if (serial_ != Serial::kCommand || bits_ != 0) Fault("switched off in mid-command or frame");
  }
  power_ = Power::kOff;
  serial_ = Serial::kCommand;
  bits_ = 0;
  shift_ = 0;
  driving_ = false;
  pulse_running_ = false;
}

void SimPart::EnterProgramMode() {
  power_ = Power::kProgramMode;
  address_ = 0;
  latch_ = memory_.erased;
  serial_ = Serial::kCommand;
  bits_ = 0;
  shift_ = 0;
  driving_ = false;
  pulse_running_ = false;
}

// In a read frame the part puts frame bit n on the line at the rising edge of clock n and holds
// it until the next rising edge, so the host finds it just after the falling edge.
void SimPart::RisingEdge(std::uint8_t) {
  // The first clock after Begin Programming ends the pulse as the part feels it.
  if (pulse_running_ && !pulse_timed_) {
    pulse_ns_ = Now() - pulse_start_ns_;
    pulse_timed_ = true;
  }
  if (serial_ != Serial::kReadFrame) return;
  // Clocks 1 .. the frame's: a start clock, the line word's bits, a stop clock.
  const int clock = bits_ + 1;
  const int line_bits = part_.frame.line_bits;
  drive_bit_ = clock >= 2 && clock <= line_bits + 1 && ((read_word_ >> (clock - 2)) & 1) != 0;
  driving_ = true;
}

// The part latches the host's data bit on the falling clock edge.
void SimPart::FallingEdge(std::uint8_t value) {
  const bool bit = (value & kLineData) != 0;
  const bool read_enable = (value & kLineReadEnable) != 0;
  switch (serial_) {
    case Serial::kCommand:
      if (read_enable) Fault("read enable on while a command bit is clocked in");
      shift_ |= static_cast<std::uint32_t>(bit) << bits_;
      if (++bits_ == kCommandBits) {
        const int code = static_cast<int>(shift_);
        bits_ = 0;
        shift_ = 0;
        Execute(code);
      }
      break;
    case Serial::kLoadFrame:
      if (read_enable) Fault("read enable on while a data frame is clocked in");
      if (bits_ == 0) {
        frame_start_bad_ = bit;
      } else if (bits_ <= part_.frame.line_bits) {
        shift_ |= static_cast<std::uint32_t>(bit) << (bits_ - 1);
      }
      if (++bits_ == part_.frame.clocks()) {
        // A frame with a bad start or stop bit is out of step: its data is not taken.
        if (frame_start_bad_) {
          Fault("data frame start bit is 1; frame ignored");
        } else if (bit) {
          Fault("data frame stop bit is 1; frame ignored");
        } else {
          latch_ = static_cast<std::uint16_t>(shift_);
        }
        serial_ = Serial::kCommand;
        bits_ = 0;
        shift_ = 0;
      }
      break;
    case Serial::kReadFrame:
      if (!read_enable) Fault("read enable off during a read frame");
      if (++bits_ == part_.frame.clocks()) {
        driving_ = false;
        serial_ = Serial::kCommand;
        bits_ = 0;
      }
      break;
  }
}

void SimPart::Execute(int code) {
  if (pulse_running_ && code != signalling::kEndProgramming) {
    Fault(std::string(CommandName(code)) + " (" + std::to_string(code) +
          ") during a programming pulse");
    if (code == signalling::kBeginProgramming) return;
  }
  switch (code) {
    case signalling::kLoadConfiguration:
      address_ = part_.id_address;
      serial_ = Serial::kLoadFrame;
      frame_start_bad_ = false;
      break;
    case signalling::kLoadData:
      serial_ = Serial::kLoadFrame;
      frame_start_bad_ = false;
      break;
    case signalling::kReadData:
      read_word_ = ReadWord(address_);
      serial_ = Serial::kReadFrame;
      break;
    case signalling::kIncrementAddress:
      address_ = NextAddress(address_);
      break;
    case signalling::kBeginProgramming:
      pulse_running_ = true;
      pulse_address_ = address_;
      pulse_data_ = latch_;
      pulse_length_ = 0;
      pulse_start_ns_ = Now();
      pulse_timed_ = false;
      break;
    case signalling::kEndProgramming:
      if (!pulse_running_) {
        Fault("End Programming without Begin Programming");
      } else {
        EndPulse();
      }
      break;
    default:
      Fault("unknown command " + std::to_string(code));
      break;
  }
}

void SimPart::EndPulse() {
  pulse_running_ = false;
  ++pulse_count_;
  last_pulse_length_ = pulse_length_;
  last_pulse_ns_ = pulse_ns_;
  if (min_pulse_ns_ > 0 && pulse_ns_ < min_pulse_ns_) {
    ++short_pulses_;
    if (trace_ != nullptr) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "simulated part: programming pulse of %.2f us at 0x%04X is shorter than "
                    "minpulse=%llu us; the cell keeps its value",
                    static_cast<double>(pulse_ns_) / 1000.0, pulse_address_,
                    static_cast<unsigned long long>(min_pulse_ns_ / 1000));
      trace_->Comment(text);
    }
    return;
  }
  // Protected program words take no more programming.
  if (memory_.Implemented(pulse_address_) && !Protected(pulse_address_)) {
    Program(pulse_address_, pulse_data_);
  }
}

bool SimPart::Protected(int address) const {
  // The cell holds the line word.
  return part_.protection.Protects(part_.Decode(memory_.Cell(part_.config_address)), address);
}

// An EPROM pulse can only clear bits: the cell becomes cell AND data. A bit needs
// pulses_needed_ pulses with a 0 in the data before it reads back cleared.
void SimPart::Program(int address, std::uint16_t data) {
  std::uint16_t& cell = memory_.Cell(address);
  std::uint16_t to_clear = static_cast<std::uint16_t>(cell & ~data);
  // The configuration word's bits that read as 1 are no cells.
  if (address == part_.config_address) to_clear &= ~part_.config_read_as_one_bits;
  if (to_clear == 0) return;
  std::uint16_t cleared = to_clear;
  if (pulses_needed_ > 1) {
    cleared = 0;
    std::array<int, 16>& charge = charge_[address];
    for (int b = 0; b < 16; ++b) {
      if (((to_clear >> b) & 1) == 0) continue;
      if (++charge[b] >= pulses_needed_) {
        charge[b] = 0;
        cleared |= static_cast<std::uint16_t>(1u << b);
      }
    }
    if (cleared == 0) return;
  }
  cell = static_cast<std::uint16_t>(cell & ~cleared);
  ++generation_;
}

void SimPart::WaitCount(std::int32_t count) {
  if (pulse_running_) pulse_length_ += count;
  if (!clock_) model_ns_ += CountStandsForNs(pacing_, count);  // with a clock, Now() never reads it
}

void SimPart::Pulse(std::int32_t count) {
  WaitCount(count);
  if (!clock_) model_ns_ += stretch_ns_;
}

std::uint8_t SimPart::PortIn(std::uint16_t address) {
  if (!port_known_ || address != input_register_) return 0xFF;
  // The adapter returns the data line inverted.
  const bool input = input_ >= 0 ? input_ != 0 : !data_line();
  return input ? 0xFF : static_cast<std::uint8_t>(0xFF & ~input_mask_);
}

bool SimPart::data_line() const {
  if (driving_ && (lines_ & kLineReadEnable) != 0) return drive_bit_;
  return (lines_ & kLineData) != 0;
}

void SimPart::SetMemory(const SimMemory& memory) {
  if (memory.part != &part_) return;  // another part's cells do not fit this socket's part
  memory_ = memory;
  charge_.clear();
  ++generation_;
}

void SimPart::SetCell(int address, std::uint16_t value) {
  if (!memory_.Implemented(address)) return;
  memory_.Cell(address) = value;
  charge_.erase(address);
  ++generation_;
}

std::uint16_t SimPart::ReadWord(int address) const {
  if (!memory_.Implemented(address)) return 0x0000;
  // A protected program word does not give its cell (the part's protection says what it gives
  // instead), nor do the ID words of a part that hides them under protection.
  if (Protected(address)) return static_cast<std::uint16_t>(part_.protection.protected_read);
  if (!part_.ids_readable_when_protected && address >= part_.id_address &&
      address <= part_.last_id_address() &&
      part_.code_protected(part_.Decode(memory_.Cell(part_.config_address)))) {
    return static_cast<std::uint16_t>(part_.protection.protected_read);
  }
  const std::uint16_t cell = memory_.Cell(address);
  return address == part_.config_address
             ? static_cast<std::uint16_t>(cell | part_.config_read_as_one_bits)
             : cell;
}

void SimPart::Fault(const std::string& what) {
  ++faults_;
  char where[40];
  std::snprintf(where, sizeof where, " (address counter 0x%04X)", address_);
  last_fault_ = what;
  if (trace_ != nullptr) trace_->Comment("simulated part: " + what + where);
}

}  // namespace corvlink
