// Production programming: part after part written with one file, each with a serial number of its
// own, each told on a line and kept in the journal before the next part is asked for. Each part is
// exactly a write (WriteRun: the pre-write check, programming, verify, the part switched off on
// every path); the batch only asks for the parts, gives out the serials and keeps the account.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bit_wait.h"
#include "device.h"
#include "exit_status.h"
#include "hex_loader.h"
#include "journal.h"
#include "pulse_watch.h"
#include "serial_layout.h"
#include "signal_name.h"
#include "sqtp.h"
#include "write_run.h"

namespace corvane {

// The serial numbers of a batch.
struct SerialPlan {
  SerialLayout layout;
  // The first serial of this batch; without it the journal's next, else 1.
  std::optional<std::uint64_t> start;
  std::uint64_t step = 1;  // 1 or more: the command line refuses 0 (every part the same serial)
};

struct BatchSetup {
  // Each part's write: port, timing, configuration word, the file's name (for the report line and
  // the journal), the power cycle's sleep, the pre-write check. `loaded` is made for each part.
  WriteSetup write;
  std::string file_bytes;  // the program file, read once
  bool rs_mode = false;
  bool config_bits = false;
  bool overprogram = false;
  bool ids_from_file = false;
  std::optional<SerialPlan> serials;
  // The serials of an SQTP file instead: its records, each the words of one part.
  struct SerialFile {
    std::string path;
    std::string sha256;
    std::vector<SqtpRecord> records;
  };
  std::optional<SerialFile> serial_file;
  std::optional<int> count;  // ends after this many parts that wrote Ok
  int bit_wait_us = corvlink::kDefaultBitWaitUs;
  bool pulses_timed = true;  // false on a simulated part that only counts its waits
  // A part whose longest pulse passed this many microseconds is flagged (pulse_watch.h).
  int pulse_warn_us = kDefaultPulseWarnUs;
};

// Where the batch asks, tells and hears of a stop: the terminal for the command-line tool.
class BatchConsole {
 public:
  virtual ~BatchConsole() = default;
  // Asks for part `number` and waits for one line of the answer: nothing at the end of the input,
  // or when a stop was asked for while waiting.
  virtual std::optional<std::string> Ask(int number) = 0;
  // Several sockets: asks for the parts `first` ... `first + sockets - 1`, one in each socket, and
  // waits for one line of the answer as Ask does.
  virtual std::optional<std::string> AskSockets(int first, int /*sockets*/) { return Ask(first); }
  virtual void Line(std::string_view text) = 0;  // the batch's account (stdout)
  virtual void Note(std::string_view text) = 0;  // what the user should know besides (stderr)
  virtual void Progress(int /*position*/) {}
  // The signal that asks the batch to stop, 0 while none did.
  virtual int StopSignal() { return 0; }
};

// The device each part is written through: part `number`'s.
using PartDevice = std::function<Device&(int number)>;
// Several sockets: the device of socket `socket` (1, 2, ...) for part `number`. Each socket's
// part is written on a thread of its own: each device must be a port of its own.
using SocketDevice = std::function<Device&(int socket, int number)>;

enum class PartOutcome { kOk, kRefused, kFailed, kStopped };

// One part as the batch tells it.
struct PartResult {
  int number = 0;
  int socket = 0;  // several sockets: the part's socket, 1, 2, ...
  std::optional<std::uint64_t> serial;
  std::optional<int> serial_line;  // the SQTP record's line
  bool serial_used = false;
  PartOutcome outcome = PartOutcome::kFailed;
  std::string heading, report, detail;
  double seconds = 0;
  // The longest pulse, in microseconds, when it passed the batch's bound.
  std::optional<double> stretched_us;
};

class BatchRun {
 public:
  BatchRun(BatchConsole& console, JournalStore& journal, BatchSetup setup, PartDevice devices);

  // The whole batch; the exit status: 0 every part wrote Ok, 1 a part did not (or the file does
  // not load), 2 a usage error before any part or a journal that could not be written, 128 + N
  // stopped by signal N.
  int Run();

  // Several sockets (at most kMostPartsInProgress): each set of parts is asked for once, every
  // socket's part written at the same time on a thread of its own, and each told and journaled
  // (with its socket) in the order of the sockets, which is the order of their part numbers and
  // serials. Without it the batch has one socket: `devices`.
  // `ports` holds each socket's port address, in the order of the sockets.
  void SetSockets(std::vector<int> ports, SocketDevice devices);

  // The parts of this batch, in order.
  const std::vector<PartResult>& parts() const { return parts_; }

 private:
  // The checks before any part: the file, the serial's words, the first serial; the status to end
  // with, or nothing to go on.
  std::optional<int> Prepare();
  // The configuration word each part gets: none in Rs-Mode without its configuration bits.
  std::optional<std::int32_t> ConfigWritten() const;
  // The program file's image with the part's serial in place, and the ID words that puts on the
  // part (none when the batch writes none).
  std::shared_ptr<HexLoader> Image(std::optional<std::uint64_t> serial,
                                   const SqtpRecord* record) const;
  // The serial's record for the journal: the words `serial` or `record` puts on the part.
  std::optional<SerialRecord> RecordOf(std::optional<std::uint64_t> serial,
                                       const SqtpRecord* record) const;
  // The first record of the SQTP file from `from` on that the journal has not used (nor its
  // serial number, nor its words at its address), or nothing when none is left.
  std::optional<std::size_t> NextRecord(std::size_t from) const;
  // The records `in_use` holds as used taken as the batch's, and the first record left.
  std::optional<std::size_t> FirstFreeRecord(const JournalHistory& in_use);
  std::optional<IdWords> IdsWritten(const HexLoader& image, const SqtpRecord* record) const;
  // The summary and the exit status once the batch ends.
  int End(bool journal_failed);
  // Whether the batch may ask for part `number`; else it ends, the cause said.
  bool GoesOn(int number);
  // A journal that other stations share: part `number`, its serial and its SQTP record taken
  // from it for the next part; false when the batch ends (`failed` when the journal failed).
  bool ClaimShared(int& number, std::optional<std::uint64_t>& serial, const SqtpRecord*& record,
                   bool& failed);
  // The least serial of the batch's that is not in use: from --serial, else after the highest in
  // use, in steps of --serial-step; nothing when none fits the layout.
  std::optional<std::uint64_t> FreeSerial(const JournalHistory& in_use) const;
  // The SQTP record (and its serial) a part used, as the batch's own.
  void MarkUsed(const SqtpRecord& record, std::optional<std::uint64_t> serial);
  // The next serial after the one a part took: past the layout's largest when the step wraps.
  void StepSerial();
  // A part's line appended to the journal; journal_error_ says why when it could not be.
  void AppendLine(const JournalEntry& entry);
  PartResult RunPart(int number, std::optional<std::uint64_t> serial, const SqtpRecord* record,
                     std::shared_ptr<HexLoader> loader);
  // One part's write and its journal line, without touching the batch's own state: several run at
  // once, one for each socket. `signal` is the signal that stopped it, when one did.
  struct PartWrite {
    PartResult result;
    JournalEntry entry;
    int signal = 0;
  };
  PartWrite WritePart(Device& device, int number, std::optional<std::uint64_t> serial,
                      const SqtpRecord* record, std::shared_ptr<HexLoader> loader, bool progress,
                      std::optional<int> port = std::nullopt) const;
  // The journal line of a part written, and what the batch tells of it; false when the batch
  // ends (a journal that could not be written).
  bool AppendPart(PartWrite& written);
  void TellPart(const PartResult& part);
  int RunSockets();
  std::string SerialText(std::uint64_t serial) const;
  std::string PartLine(const PartResult& part) const;
  std::string Summary() const;

  BatchConsole& console_;
  JournalStore& journal_;
  BatchSetup setup_;
  PartDevice devices_;
  int sockets_ = 1;
  std::vector<int> socket_ports_;
  SocketDevice socket_devices_;
  std::vector<std::uint64_t> given_back_;  // several sockets: serials given back, lowest first
  std::string sha256_;
  std::uint64_t next_serial_ = 1;
  std::optional<std::size_t> next_record_;  // the SQTP file's record the next part gets
  std::vector<std::pair<std::string, int>> used_lines_;
  std::vector<std::uint64_t> used_serials_;
  std::vector<std::pair<int, std::vector<std::int32_t>>> used_words_;
  std::vector<PartResult> parts_;
  int stop_signal_ = 0;
  std::string journal_error_;  // why the last part's line could not be written
};

}  // namespace corvane
