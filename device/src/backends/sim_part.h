// The simulated programming adapter with a part of the family in it (the PIC16C715 unless its
// options name another), driven by the same port accesses as
// the hardware: it follows the line bytes edge by edge, decodes commands and frames, keeps the
// address counter and the EPROM cells, and answers on the adapter's input bit. No files here.
//
// Lines (bits of the byte written to the data register): bit 0 data to the part, bit 1 clock,
// bit 2 read enable, bit 3 programming voltage, bits 4 and 5 the supply switching. The idle byte
// (bit 5 set) switches the part off; 0x10 and then 0x08 switch it on in program/verify mode with
// the address counter at 0.
//
// The address counter has 14 bits. Program space 0x0000..0x1FFF wraps within itself (0x1FFF steps
// to 0x0000), and the configuration area 0x2000..0x3FFF does too (0x3FFF steps to 0x2000): as on
// the chip, only leaving programming mode brings the counter back from the configuration area.
// Of these the part implements what its description gives: the program words, the ID
// words and the configuration word; every other address reads 0x0000 and takes no programming.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "../pacing.h"
#include "../port_backend.h"
#include "../trace.h"
#include "part_description.h"
#include "port_setting.h"

namespace corvlink {

// The part's cells. Line words as the part holds them, the part's blank value when erased.
struct SimMemory {
  explicit SimMemory(const PartDescription& part = kPic16c715)
      : part(&part),
        erased(static_cast<std::uint16_t>(part.blank)),
        program(static_cast<std::size_t>(part.program_words), erased),
        config(static_cast<std::size_t>(part.config_area_words()), erased) {}

  // Whether the part has a cell at this word address.
  bool Implemented(int address) const {
    return (address >= 0 && address < part->program_words) ||
           (address >= part->id_address && address <= part->last_id_address()) ||
           address == part->config_address;
  }

  // The cell at an implemented address.
  std::uint16_t& Cell(int address) {
    return address < part->program_words
               ? program[static_cast<std::size_t>(address)]
               : config[static_cast<std::size_t>(address - part->id_address)];
  }
  std::uint16_t Cell(int address) const {
    return address < part->program_words
               ? program[static_cast<std::size_t>(address)]
               : config[static_cast<std::size_t>(address - part->id_address)];
  }

  bool operator==(const SimMemory& other) const {
    return part == other.part && program == other.program && config == other.config;
  }

  const PartDescription* part;
  std::uint16_t erased;
  std::vector<std::uint16_t> program;
  // The configuration area from the first ID word to the configuration word; the words between
  // the ID words and the configuration word stay erased, unused.
  std::vector<std::uint16_t> config;
};

class SimPart final : public PortBackend {
 public:
  enum class Power {
    kOff,          // supply off: the idle byte, or no byte yet
    kSupply,       // first step of mode entry: supply on, no programming voltage
    kProgramMode,  // program/verify mode: clocks, commands and frames are taken
  };

  // Nanoseconds from any origin, never going back.
  using Clock = std::function<std::uint64_t()>;

  // options.part (null: the PIC16C715), options.pulses, options.input and options.min_pulse_us
  // are used; options.realtime is the
  // backend's business (it gives the part a clock). `trace` (may be null) gets every protocol
  // fault, and every pulse too short to program, as a comment. `pacing` (may be null: the nominal
  // turn) says what a count stands for while the part has no clock.
  explicit SimPart(const SimOptions& options = {}, TraceSink* trace = nullptr,
                   const Pacing* pacing = nullptr);

  // Times the programming pulses on `clock` (the waits take real time). Without one the part
  // keeps its own account: each wait lasts what its count stands for under its pacing (pacing.h,
  // CountStandsForNs).
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // The adapter sits on the port whose data register is at `port`; it answers on that port's
  // input register (signalling::InputRegister). Before any Open, the address of the first byte
  // written is taken as the data register.
  OpenResult Open(int port) override;
  void PortOut(std::uint16_t address, std::uint8_t value) override;
  // The input register: the input bit gives the data line inverted (or the fixed input option),
  // every other bit reads 1. Every other address reads 0xFF.
  std::uint8_t PortIn(std::uint16_t address) override;
  // Takes no real time; counted into the length of a running programming pulse, and, while the
  // part has no clock, into its own account of time.
  void WaitCount(std::int32_t count) override;
  // The pulse wait: as WaitCount, and with options.stretch_us that much longer in the part's own
  // account of time (a part with a clock feels only what the clock says).
  void Pulse(std::int32_t count) override;

  // Memory.
  const PartDescription& part() const { return part_; }
  const SimMemory& memory() const { return memory_; }
  // Puts a part with this memory in the socket (cells' partial programming forgotten).
  void SetMemory(const SimMemory& memory);
  // Presets one implemented cell, as if programmed elsewhere; other addresses are ignored.
  void SetCell(int address, std::uint16_t value);
  // The word the part gives for `address` in a read frame.
  std::uint16_t ReadWord(int address) const;
  // Whether the configuration word the part holds protects program word `address`.
  bool Protected(int address) const;
  // Bumped whenever a cell's value changes.
  std::uint64_t generation() const { return generation_; }

  // Lines and state.
  Power power() const { return power_; }
  int address() const { return address_; }  // the address counter
  std::uint16_t latch() const { return latch_; }
  bool data_line() const;  // the data pin's level: the part's bit while it drives, else the host's

  // What the model has seen.
  int faults() const { return faults_; }
  const std::string& last_fault() const { return last_fault_; }
  int pulse_count() const { return pulse_count_; }  // completed pulses, programmed or not
  // Sum of the wait counts from the clock edge that completes Begin Programming to the one that
  // completes End Programming: the pulse wait plus the bit waits of the clocks in between.
  std::int64_t last_pulse_length() const { return last_pulse_length_; }
  // The last pulse as the part felt it, in nanoseconds: from the falling clock edge that completes
  // Begin Programming to the next rising clock edge (the start of End Programming), so the pulse
  // wait and the bit wait before it.
  std::uint64_t last_pulse_ns() const { return last_pulse_ns_; }
  // Pulses that were shorter than minpulse and left their cell as it was.
  int short_pulses() const { return short_pulses_; }

 private:
  enum class Serial { kCommand, kLoadFrame, kReadFrame };

  void SetPort(int port);
  void SwitchPower(std::uint8_t before, std::uint8_t value);
  void PowerOff();
  void EnterProgramMode();
  void RisingEdge(std::uint8_t value);
  void FallingEdge(std::uint8_t value);
  void Execute(int code);
  void EndPulse();
  void Program(int address, std::uint16_t data);
  void Fault(const std::string& what);
  std::uint64_t Now() const { return clock_ ? clock_() : model_ns_; }

  int pulses_needed_;
  std::uint64_t min_pulse_ns_;
  std::uint64_t stretch_ns_;
  Clock clock_;
  std::uint64_t model_ns_ = 0;
  int input_;  // -1: the part drives the input bit; 0 or 1: fixed
  TraceSink* trace_;
  const Pacing* pacing_;

  bool port_known_ = false;
  std::uint16_t data_register_ = 0;
  std::uint16_t input_register_ = 0;
  std::uint8_t input_mask_ = 0;

  std::uint8_t lines_ = 0;  // last byte written to the data register
  Power power_ = Power::kOff;

  Serial serial_ = Serial::kCommand;
  int bits_ = 0;             // clocks taken in the present command or frame
  std::uint32_t shift_ = 0;  // bits taken, least significant first
  bool frame_start_bad_ = false;
  std::uint16_t read_word_ = 0;
  bool driving_ = false;  // the part holds the data line in a read frame
  bool drive_bit_ = false;

  int address_ = 0;
  std::uint16_t latch_ = 0xFFFF;
  bool pulse_running_ = false;
  int pulse_address_ = 0;
  std::uint16_t pulse_data_ = 0;
  std::int64_t pulse_length_ = 0;
  std::uint64_t pulse_start_ns_ = 0;
  bool pulse_timed_ = false;
  std::uint64_t pulse_ns_ = 0;

  const PartDescription& part_;
  SimMemory memory_;
  // Pulses each bit of a partly programmed cell has had, when a cell needs more than one.
  std::unordered_map<int, std::array<int, 16>> charge_;
  std::uint64_t generation_ = 0;

  int faults_ = 0;
  std::string last_fault_;
  int pulse_count_ = 0;
  std::int64_t last_pulse_length_ = 0;
  std::uint64_t last_pulse_ns_ = 0;
  int short_pulses_ = 0;
};

}  // namespace corvlink
