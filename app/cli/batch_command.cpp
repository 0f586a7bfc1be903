// corvane-cli batch: the write plan of its options and a batch run (batch_run.h) on the terminal:
// the question on stderr, the answers from stdin, the account on stdout, a part file of its own
// for each part of a simulated batch.
#include <corvlink.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "batch_plan.h"
#include "commands.h"
#include "device.h"
#include "file_guards.h"
#include "journal_store.h"
#include "option_names.h"
#include "part_choice.h"
#include "part_description.h"
#include "part_option.h"
#include "port_option.h"
#include "port_setting.h"
#include "sim_part_files.h"
#include "sqtp.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "terminal_view.h"
#include "text_catalogue.h"
#include "write_plan.h"

namespace corvane::cli {
namespace {

// The question on stderr, the answers from stdin, the account on stdout; each part's progress
// bar on stderr, as a write draws it, while stderr is a terminal.
class TerminalConsole final : public BatchConsole {
 public:
  TerminalConsole() : tty_(isatty(STDERR_FILENO) == 1) {}

  std::optional<std::string> Ask(int number) override {
    EndBar();
    bar_.emplace(false, tty_);  // the next part's passes count from 1
    std::fprintf(stderr, texts::kBatchAskFormat, number);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return ReadLine();
  }
  std::optional<std::string> AskSockets(int first, int sockets) override {
    EndBar();
    bar_.reset();  // several parts at once: no bar
    std::fprintf(stderr, texts::kBatchAskSocketsFormat, first, first + sockets - 1, sockets);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return ReadLine();
  }
  void Line(std::string_view text) override {
    EndBar();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void Note(std::string_view text) override {
    EndBar();
    std::fprintf(stderr, "corvane-cli: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  void Progress(int position) override {
    if (bar_) bar_->ShowProgress(position);
  }
  int StopSignal() override { return stopSignal; }

  // Whether stdin ended before it gave its first answer: nobody was there to insert a part.
  bool ended_unanswered() const { return ended_unanswered_; }

 private:
  void EndBar() {
    if (bar_) bar_->EndBar();
  }

  // One line of stdin; nothing at the end of the input or on a signal.
  std::optional<std::string> ReadLine() {
    std::string line;
    const StdinLine got = ReadStdinLine(line);
    if (got == StdinLine::kEndOfInput && !answered_) ended_unanswered_ = true;
    if (got != StdinLine::kLine) return std::nullopt;
    answered_ = true;
    return line;
  }

  bool tty_;
  bool answered_ = false;
  bool ended_unanswered_ = false;
  std::optional<TerminalView> bar_;
};

int Usage(const std::string& why) {
  std::fprintf(stderr, "corvane-cli: %s\n", why.c_str());
  return kExitUsage;
}

constexpr char kAnswersHelp[] =
    "the batch takes each part's answer from it (Enter goes on, q ends): run it from a terminal, "
    "or feed the answers through a pipe";

// Why stdin can give the batch no answer at all, or empty. A stdin that was closed when the
// program started is /dev/null by now, and says so only through StreamsClosedAtStart.
std::string AnswersRefusal() {
  if (StreamsClosedAtStart().input) return "standard input is closed";
  if (IsNullDevice(STDIN_FILENO)) return "standard input is /dev/null";
  // Open for writing only (`0>FILE`, a pipe's writing end): no read ever gives a line, and a
  // poll for one waits for good.
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
    return "standard input is open for writing only";
  }
  struct stat st {};
  const bool known = ::fstat(STDIN_FILENO, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) return "standard input is a directory";
  if (known && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at >= 0 && at >= st.st_size) return "standard input is a file with nothing left to read";
  }
  // A pipe whose writer is gone and left nothing. (One that goes later is seen at the first
  // question.)
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) == 1 && (in.revents & POLLHUP) != 0 && (in.revents & POLLIN) == 0) {
    return "standard input ended before its first answer";
  }
  return {};
}

// Whether descriptor `fd` is open on the file at `path` itself.
bool OnFile(int fd, const std::string& path) {
  struct stat open_one {};
  struct stat named {};
  return ::fstat(fd, &open_one) == 0 && ::stat(path.c_str(), &named) == 0 &&
         S_ISREG(open_one.st_mode) && open_one.st_dev == named.st_dev &&
         open_one.st_ino == named.st_ino;
}

// A standard stream that is the journal or the program file (`batch F >> F.journal.jsonl`): the
// journal would take the part lines and the questions, or give its own lines as the answers.
struct StreamOnOwnFile {
  int fd = -1;  // the first such stream, -1 when none is
  std::string why;
};

StreamOnOwnFile FindStreamOnOwnFile(const std::string& journal, const std::string& program) {
  static constexpr std::pair<int, const char*> kStreams[] = {{STDIN_FILENO, "standard input"},
                                                             {STDOUT_FILENO, "standard output"},
                                                             {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, stream] : kStreams) {
    for (const auto& [file, role] :
         {std::pair{journal, "the journal"}, std::pair{program, "the program file"}}) {
      if (OnFile(fd, file)) {
        return {fd, std::string("batch: ") + stream + " is " + role + " " + file +
                        "; redirect it elsewhere. No part was written"};
      }
    }
  }
  return {};
}

// Says why on stderr, or on stdout when stderr is one of those files (nowhere when both are).
int RefuseStreamOnOwnFile(const StreamOnOwnFile& found, const std::string& journal,
                          const std::string& program) {
  const auto own = [&](int fd) { return OnFile(fd, journal) || OnFile(fd, program); };
  if (!own(STDERR_FILENO)) return Usage(found.why);
  if (!own(STDOUT_FILENO)) std::printf("corvane-cli: %s\n", found.why.c_str());
  return kExitUsage;
}

// One socket of a batch of several: the option that gave it, the port setting its part is reached
// by and the port's address.
struct Socket {
  std::string option;                  // "--sim parts/a-{n}.hex", "--port 0x278"
  std::optional<std::string> setting;  // CORVLINK_PORT's form; none: CORVLINK_PORT (auto unset)
  BackendChoice backend;
  std::optional<int> port;  // none: the port the run's options choose (a simulated part's)
};

// The sockets of several --port or --sim options, or why not in `error`.
std::vector<Socket> ChooseSockets(const Options& o, std::string& error) {
  std::vector<Socket> sockets;
  if (!o.ports.empty() && !o.sims.empty()) {
    error = std::string("batch: give the sockets either as ") + flag::kPort + " or as " +
            flag::kSim + " options, not both";
    return {};
  }
  if (o.ports.size() + o.sims.size() > static_cast<std::size_t>(kMostPartsInProgress)) {
    error = "batch: at most " + std::to_string(kMostPartsInProgress) + " sockets (" + flag::kPort +
            " or " + flag::kSim + " options); no part was written";
    return {};
  }
  const char* environment = std::getenv("CORVLINK_PORT");
  for (const std::string& sim : o.sims) {
    Socket socket;
    socket.option = std::string(flag::kSim) + " " + sim;
    socket.setting = "sim:" + sim;
    socket.backend = ChooseBackend(sim, nullptr);
    sockets.push_back(std::move(socket));
  }
  for (const std::string& port : o.ports) {
    Socket socket;
    socket.option = std::string(flag::kPort) + " " + port;
    if (IsPortSettingText(port)) {
      socket.setting = port;
      socket.backend = ChooseBackend({}, port.c_str());
      socket.port = kDefaultPort;
    } else if (const auto address = ParsePort(port)) {
      if (environment != nullptr) socket.setting = environment;
      socket.backend = ChooseBackend({}, environment);
      socket.port = *address;
    } else {
      error = "batch: socket " + std::to_string(sockets.size() + 1) + ": " + PortRefusal(port);
      return {};
    }
    sockets.push_back(std::move(socket));
  }
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const Socket& socket = sockets[i];
    const std::string name = "batch: socket " + std::to_string(i + 1) + " (" + socket.option + ")";
    const corvlink::ParsedPortSetting parsed =
        corvlink::ParsePortSetting(socket.setting ? socket.setting->c_str() : nullptr);
    if (!parsed.setting) {
      error = name + ": " + parsed.error + "; no part was written";
      return {};
    }
    for (std::size_t j = 0; j < i; ++j) {
      const Socket& other = sockets[j];
      const auto sim = socket.backend.SimFile();
      const auto other_sim = other.backend.SimFile();
      bool same = socket.setting == other.setting && socket.port == other.port;
      if (sim && other_sim) {
        same = *sim == *other_sim || SameFile(*sim, other_sim->string()) ||
               (!PartFiles(*other.setting) &&
                PartOfFile(*socket.setting, other_sim->string(), 1).has_value()) ||
               (!PartFiles(*socket.setting) &&
                PartOfFile(*other.setting, sim->string(), 1).has_value());
      }
      if (same) {
        error = name + " is the part of socket " + std::to_string(j + 1) + " (" + other.option +
                ") again: give each socket a port (or a simulated part's file) of its own; no "
                "part was written";
        return {};
      }
    }
  }
  return sockets;
}

// Socket `number`'s trace beside CORVLINK_TRACE's file: trace.vcd gives trace-2.vcd.
std::string SocketTrace(int number) {
  const char* trace = std::getenv("CORVLINK_TRACE");
  if (trace == nullptr || *trace == '\0') return {};
  const std::filesystem::path path(trace);
  return (path.parent_path() /
          (path.stem().string() + "-" + std::to_string(number) + path.extension().string()))
      .string();
}

// A batch of several sockets: a port of its own for each, every one that can be opened now
// checked before the first part, then the batch's sets of parts.
int RunSockets(TerminalConsole& console, JournalStore& book, BatchSetup setup,
               const std::vector<Socket>& sockets, const RunContext& c, int bit_wait) {
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<int> ports;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const Socket& socket = sockets[i];
    const int number = static_cast<int>(i) + 1;
    const std::string trace = SocketTrace(number);
    std::unique_ptr<Device> device = LibraryContextDevice(
        socket.setting ? socket.setting->c_str() : "", trace.c_str(), socket.backend.PulsesTimed());
    if (device == nullptr) {
      return Usage("batch: socket " + std::to_string(number) + " (" + socket.option +
                   "): the library could not make a port for it; no part was written");
    }
    device->WriterTimingSet(c.timing);
    device->WriterBitWaitSet(bit_wait);
    // Every socket holds the batch's part: a simulated part that names another is refused.
    if (const PartChoice part = ChoosePartFrom(Part().name, socket.backend.setting);
        part.part == nullptr || part.part != &Part() ||
        device->WriterPartSelect(Part().name) != 0) {
      return Usage("batch: socket " + std::to_string(number) + " (" + socket.option + "): " +
                   (part.error.empty() ? std::string("the library does not know the ") + Part().name
                                       : part.error) +
                   "; no part was written");
    }
    const int port = socket.port.value_or(c.port);
    // A socket whose part has a file of its own for each part is opened with each part.
    if (!PartFiles(socket.setting.value_or(""))) {
      char reason[2048] = "";
      if (device->WriterPortOpen(port, reason, sizeof reason) != kPortOpenOk) {
        return Usage("batch: socket " + std::to_string(number) + " (" + socket.option +
                     "): " + reason + "; no part was written");
      }
    }
    char address[32];
    std::snprintf(address, sizeof address, ", port 0x%X", static_cast<unsigned>(port));
    console.Note("socket " + std::to_string(number) + ": " + socket.option + address +
                 (trace.empty() ? "" : ", trace " + trace));
    ports.push_back(port);
    devices.push_back(std::move(device));
  }
  const SocketDevice socket_device = [&](int socket, int number) -> Device& {
    Device& device = *devices[static_cast<std::size_t>(socket - 1)];
    const std::string& setting = sockets[static_cast<std::size_t>(socket - 1)].setting.value_or("");
    // Each part a simulated part of its own; the one before it is off and saved already.
    if (PartFiles(setting)) device.WriterPortSelect(PartSetting(setting, number).c_str());
    return device;
  };
  const PartDevice unused = [&](int number) -> Device& { return socket_device(1, number); };
  BatchRun batch(console, book, std::move(setup), unused);
  batch.SetSockets(ports, socket_device);
  const int outcome = batch.Run();
  if (outcome == kExitOk && console.ended_unanswered()) {
    return Usage("batch: standard input ended before its first answer; " +
                 std::string(kAnswersHelp) + ". No part was written");
  }
  return outcome;
}
}  // namespace

int RunBatch(const Options& o, const BackendChoice& backend) {
  WriteRequest request = o.write;
  request.verify_only = false;
  if (request.file == "-") {
    return Usage(
        "batch reads its answers (Enter, q) from standard input: give the program file by its "
        "name");
  }
  const SerialChoice serials = ChooseSerials(o.batch);
  if (!serials.error.empty()) return Usage(serials.error);
  if (serials.plan && serials.plan->layout.kind == SerialLayout::Kind::kIds &&
      request.ids_from_file) {
    return Usage(std::string(flag::kSerialInto) + " ids puts the serial into the ID words, which " +
                 flag::kIdsFromFile + " takes from the file: leave out one of them");
  }
  // Several sockets: every one's setting checked before anything is read.
  std::vector<Socket> sockets;
  if (o.ports.size() > 1 || o.sims.size() > 1) {
    std::string why;
    sockets = ChooseSockets(o, why);
    if (sockets.empty()) return Usage(why);
  }
  // The simulated part of each socket (of the one socket when there are not several).
  std::vector<std::pair<std::string, std::filesystem::path>> sim_files;
  if (sockets.empty()) {
    if (const auto file = backend.SimFile())
      sim_files.emplace_back(backend.text.value_or(""), *file);
  }
  for (const Socket& socket : sockets) {
    if (const auto file = socket.backend.SimFile()) sim_files.emplace_back(*socket.setting, *file);
  }
  const std::optional<std::filesystem::path> sim_file = backend.SimFile();
  for (const auto& [sim_setting, file] : sim_files) {
    if (const std::string refusal = CheckBeforeLoad(request, file); !refusal.empty()) {
      return Usage(refusal);
    }
  }
  if (sim_files.empty()) {
    if (const std::string refusal = CheckBeforeLoad(request, std::nullopt); !refusal.empty()) {
      return Usage(refusal);
    }
  }
  // The journal is written after every part: never the program file, nor a part's own files.
  const std::string journal =
      o.batch.journal.empty() ? DefaultJournalPath(request.file) : o.batch.journal;
  const bool database = IsDatabaseJournal(journal);
  if (!database && SameFile(journal, request.file)) {
    return Usage(std::string(flag::kJournal) + " " + journal +
                 " is the program file; give the journal a file of its own");
  }
  // A database journal has no file that a simulated part's could be.
  for (const auto& [sim_setting, file] : database ? decltype(sim_files)() : sim_files) {
    for (const std::string& clash :
         {SimFileClash(file, journal, "the journal"), SimLockClash(file, journal),
          SimFileClash(file, Journal::NotePath(journal),
                       "the journal's note of the part in progress")}) {
      if (!clash.empty()) return Usage(clash);
    }
  }
  const std::string journal_file = database ? std::string() : journal;
  if (const StreamOnOwnFile found = FindStreamOnOwnFile(journal_file, request.file);
      found.fd >= 0) {
    return RefuseStreamOnOwnFile(found, journal_file, request.file);
  }
  const std::string setting = backend.text.value_or("");

  // The SQTP file, read and checked whole before the first part.
  std::optional<BatchSetup::SerialFile> serial_file;
  if (!o.batch.serial_from.empty()) {
    const std::string& from = o.batch.serial_from;
    if (SameFile(from, journal_file) || SameFile(from, request.file)) {
      return Usage(std::string(flag::kSerialFrom) + " " + from + " is the " +
                   (SameFile(from, journal_file) ? "journal" : "program file") +
                   "; give the SQTP file (.num) of the serials");
    }
    const ProgramFileRead sqtp = ReadProgramFile(from.c_str());
    if (sqtp.status != ProgramFileRead::Status::kRead) {
      return Usage(std::string(flag::kSerialFrom) + " " + from + ": " +
                   (sqtp.reason.empty() ? sqtp.message : sqtp.reason));
    }
    SqtpFile parsed = ParseSqtp(sqtp.bytes);
    if (!parsed.error.empty()) {
      return Usage(std::string(flag::kSerialFrom) + " " + from + ": " + parsed.error +
                   "; no part was written");
    }
    serial_file = BatchSetup::SerialFile{from, Sha256Hex(sqtp.bytes), std::move(parsed.records)};
  }

  // The file read once: each part is written from its bytes, and the journal gives their SHA-256.
  ProgramFileRead read = ReadProgramFile(request.file.c_str());
  if (!read.reason.empty()) {
    std::fprintf(stderr, "corvane-cli: %s: %s\n", request.file.c_str(), read.reason.c_str());
  }
  if (stopSignal != 0) {
    ReportLoadStop();
    return StopStatus();
  }
  if (read.status != ProgramFileRead::Status::kRead) {
    std::printf("%s\n%s\n", texts::kFileErrHeading, read.message.c_str());
    return kExitFailed;
  }
  auto loaded = std::make_shared<HexLoader>();
  ReportText scratch;
  loaded->LoadHexBytes(read.bytes, scratch);
  const PlanResult planned = MakeWritePlan(request, sim_file, loaded);
  if (!planned.warning.empty()) std::fprintf(stderr, "corvane-cli: %s\n", planned.warning.c_str());
  if (!planned.plan) return Usage(planned.error);
  const WritePlan& plan = *planned.plan;
  // A file that loads is held to the serials' words before any port is opened; one that does not
  // is the batch's to report.
  if (loaded->errorFlag() == 0) {
    if (const std::string refusal =
            SerialRoomRefusal(serials, serial_file, loaded->image(), plan.id_words, request.file);
        !refusal.empty()) {
      return Usage(refusal);
    }
  }
  if (const std::string why = AnswersRefusal(); !why.empty()) {
    return Usage("batch: " + why + "; " + kAnswersHelp + ". No part was written");
  }

  int status = 0;
  const auto c = Prepare(o, backend, status);
  if (!c) return status;
  BatchSetup setup;
  setup.write = plan.Setup(c->port, c->timing, SleepUntilSignal);
  setup.file_bytes = std::move(read.bytes);
  setup.rs_mode = plan.rs_mode;
  setup.config_bits = plan.config_bits;
  setup.overprogram = plan.overprogram;
  setup.ids_from_file = plan.id_words;
  setup.serials = serials.plan;
  setup.serial_file = std::move(serial_file);
  setup.count = o.batch.count;
  setup.pulses_timed = backend.PulsesTimed();
  setup.pulse_warn_us = request.pulse_warn_us;
  setup.bit_wait_us = o.bit_wait;

  TerminalConsole console;
  std::string error;
  const std::unique_ptr<JournalStore> book = OpenJournalStore(journal, error);
  if (!book) return Usage(error);
  // Every part this batch may reach, with a {n} in any folder of its file's name.
  const int first_part = book->history().last_part + 1;
  std::vector<std::string> settings{setting};
  if (!sockets.empty()) {
    settings.clear();
    for (const Socket& socket : sockets) settings.push_back(socket.setting.value_or(""));
  }
  for (const std::string& each : settings) {
    for (const auto& [file, role] :
         {std::pair{request.file, "the program file"}, std::pair{journal_file, "the journal"},
          std::pair{database ? std::string() : Journal::NotePath(journal),
                    "the journal's note of the part in progress"}}) {
      if (file.empty()) continue;
      if (const auto part = PartOfFile(each, file, first_part)) {
        return Usage(file + " is the " + (part->lock_file ? "lock file" : "file") + " of part " +
                     std::to_string(part->part) + "'s simulated part (" + each +
                     "); that part would overwrite " + role +
                     ". Give the simulated parts files of their own");
      }
    }
  }
  if (!sockets.empty()) {
    return RunSockets(console, *book, std::move(setup), sockets, *c, o.bit_wait);
  }
  const bool part_files = PartFiles(setting);
  PartDevice devices = [&](int number) -> Device& {
    // Each part a simulated part of its own; the one before it is off and saved already.
    Device& device = LibraryDevice();
    if (part_files) device.WriterPortSelect(PartSetting(setting, number).c_str());
    return device;
  };
  BatchRun batch(console, *book, std::move(setup), devices);
  const int outcome = batch.Run();
  if (outcome == kExitOk && console.ended_unanswered()) {
    return Usage("batch: standard input ended before its first answer; " +
                 std::string(kAnswersHelp) + ". No part was written");
  }
  return outcome;
}

int RunSerials(const Options& o, const BackendChoice&) {
  const std::string& journal = o.serials_journal;
  const std::string& out = o.serials_out;
  if (!IsDatabaseJournal(journal) && SameFile(journal, out)) {
    return Usage(std::string("serials ") + flag::kExport + ": " + out +
                 " is the journal; give the SQTP file a name of its own");
  }
  if (!o.force && std::filesystem::exists(std::filesystem::symlink_status(out))) {
    return Usage(std::string("serials ") + flag::kExport + ": " + out + " exists; give " +
                 flag::kForce + " to overwrite it");
  }
  std::string text;
  std::string error;
  if (IsDatabaseJournal(journal)) {
    std::vector<std::string> notes;
    if (!JournalLines(journal, text, notes, error)) return Usage(error);
  } else {
    const ProgramFileRead read = ReadProgramFile(journal.c_str());
    if (read.status != ProgramFileRead::Status::kRead) {
      return Usage(journal + ": " + (read.reason.empty() ? read.message : read.reason));
    }
    text = read.bytes;
  }
  const std::string name = MaskedJournalName(journal);
  std::vector<SerialRecord> used;
  int without_words = 0;
  if (!Journal::UsedSerialRecords(text, used, without_words, error)) {
    return Usage(name + ": " + error);
  }
  if (without_words > 0) {
    std::fprintf(stderr,
                 "corvane-cli: %s: %d used serials without their words (journaled by an older "
                 "program): left out\n",
                 name.c_str(), without_words);
  }
  if (used.empty()) return Usage(name + ": no used serial with its words: nothing to export");
  std::vector<SqtpRecord> records;
  for (const SerialRecord& record : used) {
    records.push_back(SqtpRecord{record.line.value_or(0), record.address, record.words});
  }
  const std::string sqtp = SqtpText(records);
  FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) return Usage(out + ": cannot write it (" + std::strerror(errno) + ")");
  const bool written = std::fwrite(sqtp.data(), 1, sqtp.size(), file) == sqtp.size();
  if (std::fclose(file) != 0 || !written) {
    return Usage(out + ": cannot write it whole (" + std::strerror(errno) + ")");
  }
  if (!o.quiet) {
    std::printf("%s: %d used serials written as SQTP records\n", out.c_str(),
                static_cast<int>(records.size()));
  }
  return kExitOk;
}

int RunJournal(const Options& o, const BackendChoice&) {
  const JournalCommand& j = o.journal;
  if (j.print.empty() == j.import.empty()) {
    return Usage(std::string("journal: give ") + flag::kPrint + " JOURNAL, or " + flag::kImport +
                 " FILE " + flag::kJournal + " postgresql://...");
  }
  std::string error;
  if (!j.print.empty()) {
    std::string lines;
    std::vector<std::string> notes;
    if (!JournalLines(j.print, lines, notes, error)) return Usage(error);
    for (const std::string& note : notes) std::fprintf(stderr, "corvane-cli: %s\n", note.c_str());
    if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() ||
        std::fflush(stdout) != 0) {
      return Usage(std::string("journal ") + flag::kPrint + ": cannot write standard output (" +
                   std::strerror(errno) + ")");
    }
    return kExitOk;
  }
  if (!IsDatabaseJournal(j.into)) {
    return Usage(std::string("journal ") + flag::kImport + " " + j.import +
                 ": give the database to move it into as " + flag::kJournal + " postgresql://...");
  }
  if (IsDatabaseJournal(j.import)) {
    return Usage(std::string("journal ") + flag::kImport + " takes a file journal; " +
                 MaskedJournalName(j.import) + " is a database");
  }
  // Held as a batch holds it: not while a batch writes it, nor with a part in progress.
  Journal file;
  if (!file.Open(j.import, error)) return Usage(error);
  if (!file.existed()) return Usage(j.import + ": no such journal");
  if (const auto& unfinished = file.history().unfinished; !unfinished.empty()) {
    return Usage(j.import + ": part " + std::to_string(unfinished.front().part) +
                 " was begun and never ended; run a batch on the journal once (it journals that "
                 "part as stopped, then `q`), and import it after. Nothing was imported");
  }
  std::string text;
  std::vector<std::string> notes;
  if (!JournalLines(j.import, text, notes, error)) return Usage(error);
  ImportCount count;
  if (!ImportJournal(text, j.into, count, error)) return Usage(error);
  if (count.cut_lines > 0) {
    std::fprintf(stderr,
                 "corvane-cli: %s: %d cut line(s) (a power loss as they were written) "
                 "hold no part: not imported\n",
                 j.import.c_str(), count.cut_lines);
  }
  if (!o.quiet) {
    std::printf("%s: %d parts imported into %s, %d there already\n", j.import.c_str(),
                count.imported, MaskedJournalName(j.into).c_str(), count.already_there);
  }
  return kExitOk;
}

}  // namespace corvane::cli
