#include "command_line.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cstdio>
#include <vector>

#include "bit_wait.h"
#include "commands.h"
#include "corvane_version.h"
#include "hex_text.h"
#include "option_flags.h"
#include "option_names.h"
#include "part_choice.h"
#include "part_description.h"
#include "part_text.h"
#include "port_option.h"
#include "port_table.h"

namespace corvane::cli {
namespace {

// FILE and the configuration word's options, for write (`write`) and for verify.
void DeclareProgramFile(CLI::App& sub, WriteRequest& w, bool write) {
  sub.add_option("FILE", w.file, "Intel HEX file (CR LF or LF line ends), or - for standard input")
      ->required();
  sub.add_flag(flag::kRsMode, w.rs_mode, "Rs-Mode: compare without the parity bits");
  sub.add_flag(flag::kConfigBits, w.config_bits,
               std::string("the Config box: with ") + flag::kRsMode +
                   ", program and verify the configuration word too");
  auto* config = sub.add_option(flag::kConfig, w.config_text,
                                "configuration word, " + std::to_string(WordBits()) +
                                    " bits (default " + Hex4(Part().default_config) + ")");
  const std::vector<CLI::Option*> flags = DeclareOptionFlags(sub, w, config);
  auto* from_file =
      sub.add_flag(flag::kConfigFromFile, w.config_from_file,
                   "take the configuration word from FILE (word " + Hex4(Part().config_address) +
                       ", byte address " + Hex4(Part().byte_address(Part().config_address)) +
                       ") instead of " + flag::kConfig +
                       " or the option flags; an error if FILE has none")
          ->excludes(config);
  for (CLI::Option* flag : flags) from_file->excludes(flag);
  sub.add_flag(flag::kIdsFromFile, w.ids_from_file,
               write ? "program and verify FILE's four ID words too (word addresses " +
                           IdWordRange() + ", byte addresses " + IdByteRange() +
                           "); an error if FILE has none"
                     : "compare FILE's four ID words too (word addresses " + IdWordRange() +
                           "); an error if FILE has none");
  if (!write) {
    sub.add_flag(flag::kOnlyFileWords, w.only_file_words,
                 "compare only FILE's words, up to its last one; without it the rest of the "
                 "program memory must be erased too, as write's pre-write check wants it");
    return;
  }
  sub.add_flag(flag::kCodeProtect, w.code_protect,
               "allow a configuration word that turns code protection on (any of bits " +
                   BitList(Part().code_protect_bits) +
                   " clear): permanent on a one-time-programmable part");
  sub.add_flag(flag::kNoPrecheck, w.no_precheck,
               "skip the pre-write check, which reads the whole part first and refuses, before "
               "any programming pulse, a part whose cells hold a 0 where FILE needs a 1, or "
               "anything but erased cells where FILE leaves a word empty");
}

void DeclareWrite(CLI::App& sub, Options& o) {
  DeclareProgramFile(sub, o.write, true);
  sub.add_flag(flag::kOverprogram, o.write.overprogram,
               "the datasheet's EPROM algorithm: a word that took N pulses gets " +
                   std::to_string(Part().overprogram_factor) + "N more, the configuration word " +
                   std::to_string(Part().config_overprogram_pulses));
  sub.add_option(flag::kPowerOffMs, o.write.power_off_ms,
                 "hold the part switched off for N ms between its programming and its verify, " +
                     std::to_string(kLeastPowerOffMs) + " to " +
                     std::to_string(kLargestPowerOffMs) + " (default " +
                     std::to_string(kPowerOffMs) +
                     "), for a production line that wants parts "
                     "faster")
      ->check(CLI::Range(kLeastPowerOffMs, kLargestPowerOffMs));
  sub.add_option(flag::kPulseWarnUs, o.write.pulse_warn_us,
                 "warn when the longest programming pulse lasted more than N us, " +
                     std::to_string(kLeastPulseWarnUs) + " to " +
                     std::to_string(kLargestPulseWarnUs) + " (default " +
                     std::to_string(kDefaultPulseWarnUs) +
                     "); a warning does not change the exit status")
      ->check(CLI::Range(kLeastPulseWarnUs, kLargestPulseWarnUs));
}

void DeclareVerify(CLI::App& sub, Options& o) { DeclareProgramFile(sub, o.write, false); }

void DeclareBatch(CLI::App& sub, Options& o) {
  DeclareWrite(sub, o);
  // Standard input gives the answers: the file comes by its name.
  sub.get_option("FILE")->description("Intel HEX file (CR LF or LF line ends)");
  BatchRequest& b = o.batch;
  sub.add_option(flag::kCount, b.count, "end after N parts that wrote Ok")
      ->check(CLI::PositiveNumber);
  sub.add_option(flag::kSerial, b.serial,
                 "the first part's serial number, decimal or 0x hex (default: after the "
                 "journal's last used serial, else 1)");
  sub.add_option(flag::kSerialStep, b.serial_step,
                 "add N for each part that used its serial (default 1)");
  sub.add_option(flag::kSerialInto, b.serial_into,
                 "where the serial goes: ids (the " + std::to_string(Part().id_count) +
                     " ID words, 4 bits each, as 11 1111 1000 bbbb) or retlw:ADDR:N (N RETLW "
                     "words from word ADDR, which the program file leaves empty or holds RETLW "
                     "in)");
  sub.add_option(flag::kSerialOrder, b.serial_order,
                 "a RETLW table's byte order: msb (default: the most significant byte at word "
                 "ADDR) or lsb (the least significant first, as sequential SQTP files have it)");
  sub.add_option(flag::kSerialFrom, b.serial_from,
                 "an SQTP file (Intel HEX, one data record per part): each part gets the next "
                 "record the journal has not used, at the record's address (words the program "
                 "file leaves empty or holds RETLW in, or the ID words)");
  sub.add_option(flag::kJournal, b.journal,
                 "the journal, JSON Lines, one line per part (default: FILE's stem with "
                 ".journal.jsonl beside it); an existing one goes on after its last part; or a "
                 "PostgreSQL database that several stations share, postgresql://[USER@]HOST/DB "
                 "(the password from PGPASSFILE or ~/.pgpass)");
  sub.footer(
      std::string("Several sockets: give ") + flag::kPort + " (or " + flag::kSim +
      ") once for each socket, up to " + std::to_string(kMostPartsInProgress) +
      ". Each set of parts is asked for once (Enter: a part in every socket; socket numbers such "
      "as 1 3: only those); every socket's part is written at once, on a thread of its own, and "
      "told on a line of its own (\"part 8, socket 2: ...\") and in the journal (\"socket\": 2, "
      "the socket's place among the options from 1). Parts, serials and SQTP records go out in "
      "socket order. Exit status of a batch, one socket or several: the worst of its parts: " +
      std::to_string(kExitSignalBase) + "+N when a signal N stopped it, else " +
      std::to_string(kExitUsage) + " when the journal could not be written, else " +
      std::to_string(kExitFailed) + " when any part did not write Ok, else " +
      std::to_string(kExitOk) + ".");
}

// The write's options that choose what the part would hold: the configuration word and the IDs.
void DeclareChecksum(CLI::App& sub, Options& o) {
  DeclareProgramFile(sub, o.write, false);
  sub.get_option(flag::kIdsFromFile)
      ->description("count FILE's four ID words as written (word addresses " + IdWordRange() +
                    "); an error if FILE has none");
}

void DeclareSerials(CLI::App& sub, Options& o) {
  sub.add_option(flag::kExport, o.serials_journal,
                 "the batch journal whose used serials are written out")
      ->required();
  sub.add_option("OUT", o.serials_out,
                 "the SQTP file to write (Intel HEX, one data record per used serial, in the "
                 "journal's order)")
      ->required();
  sub.add_flag(flag::kForce, o.force, "overwrite OUT if it exists");
}

void DeclareJournal(CLI::App& sub, Options& o) {
  JournalCommand& j = o.journal;
  auto* print = sub.add_option(flag::kPrint, j.print,
                               "print the journal (a file, or postgresql://...) as JSON Lines, "
                               "one line per part");
  auto* import = sub.add_option(flag::kImport, j.import,
                                std::string("move the file journal FILE into the database of ") +
                                    flag::kJournal +
                                    " (parts there already with the same line are left as they "
                                    "are)");
  sub.add_option(flag::kJournal, j.into, "the database to import into, postgresql://...")
      ->needs(import);
  print->excludes(import);
}

void DeclareNothing(CLI::App&, Options&) {}

void DeclareRead(CLI::App& sub, Options& o) {
  sub.add_option("FILE", o.read_file, "Intel HEX file to write")->required();
  sub.add_flag(flag::kForce, o.force, "overwrite FILE if it exists");
}

void DeclareLineTest(CLI::App& sub, Options& o) {
  sub.add_option(flag::kStepMs, o.step_ms, "hold each state N ms instead of waiting for Enter")
      ->check(CLI::Range(0, 3600000));
}

void DeclarePorts(CLI::App& sub, Options& o) {
  sub.add_option(flag::kRoot, o.root,
                 "look under DIR instead of / or CORVANE_PORTS_ROOT (a copy of the tree)")
      ->group("");
}

const std::array<Subcommand, 12>& SubcommandTable() {
  static const std::array<Subcommand, 12> table = {{
      {"write", "write FILE to the part and verify it", DeclareWrite, RunWrite},
      {"batch",
       "write FILE to part after part, each with its serial number, asking on stderr before each "
       "(Enter goes on, q or the end of stdin ends) and keeping a journal",
       DeclareBatch, RunBatch},
      {"serials",
       std::string("write the used serials of a batch journal as an SQTP file: ") + flag::kExport +
           " JOURNAL OUT",
       DeclareSerials, RunSerials},
      {"journal",
       std::string("print a batch journal as JSON Lines (") + flag::kPrint +
           " JOURNAL), or move a file journal into a PostgreSQL database (" + flag::kImport +
           " FILE " + flag::kJournal + " postgresql://...)",
       DeclareJournal, RunJournal},
      {"verify", "verify the part against FILE without writing", DeclareVerify, RunVerify},
      {"blank-check", "check that the part is erased", DeclareNothing, RunBlankCheck},
      {"read-config", "read the configuration word back", DeclareNothing, RunReadConfig},
      {"read", "read the part into an Intel HEX file", DeclareRead, RunRead},
      {"checksum",
       "print FILE's device checksum (four hex digits) as written with the write's options",
       DeclareChecksum, RunChecksum},
      {"line-test",
       "set the adapter's lines one state at a time, to measure them; reads the input in each",
       DeclareLineTest, RunLineTest},
      {"ports",
       std::string("list this machine's parallel ports, FTDI cables and GPIO chips and the "
                   "CORVLINK_PORT and ") +
           flag::kPort + " for each",
       DeclarePorts, RunPorts},
      {"parts",
       "list the parts this program writes, with their sizes, options and the documents their "
       "figures come from",
       DeclareNothing, RunParts},
  }};
  return table;
}

void DeclareGlobalOptions(CLI::App& app, Options& o) {
  app.add_option(flag::kPort, o.ports,
                 "port address: " + PortAddressList() +
                     ", the base address of a port that `ports` lists, driven through ppdev (hex "
                     "after 0x, else decimal, never with a leading 0), an FTDI cable as `ports` "
                     "lists it (ftdi:serial=TEXT, ftdi:bus=B-P, ftdi:first), or a GPIO chip's "
                     "gpio:CHIP[,OPTION]... setting as `ports` lists it (default: the desktop "
                     "program's setting, else " +
                     corvlink::HexText(static_cast<unsigned long>(kDefaultPort)) +
                     "); batch takes several, one for each socket")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option(flag::kTiming, o.timing,
                 "TimingCount that stands for 100 us (default " +
                     std::to_string(kFixedTimingCount) +
                     "; waits are timed on the clock either way); 0: no waits, for the simulated "
                     "part only")
      ->check(CLI::NonNegativeNumber);
  app.add_option(flag::kBitWait, o.bit_wait,
                 "microseconds between line bytes, " +
                     std::to_string(corvlink::kShortestBitWaitUs) + " to " +
                     std::to_string(corvlink::kLongestBitWaitUs) + " (default " +
                     std::to_string(corvlink::kDefaultBitWaitUs) +
                     "), for an adapter whose lines settle faster; the programming pulse stays "
                     "100 us")
      ->check(CLI::Range(corvlink::kShortestBitWaitUs, corvlink::kLongestBitWaitUs));
  app.add_option(flag::kSim, o.sims,
                 "drive a simulated part: FILE[,OPTION]..., the options pulses=N, input=0|1, "
                 "realtime, minpulse=US, stretch=US and cable=ft232r|ft232h|gpio (the part on a "
                 "simulated FTDI cable's pins or a simulated GPIO chip's lines; with a cable, "
                 "unplug=N); batch takes several, one for each socket")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option(flag::kPart, o.part,
                 "the part in the adapter, as gpasm or Microchip names it (p16c715, 16c715, "
                 "PIC16C715); `parts` lists them (default: the simulated part's part=NAME, else "
                 "PIC16C715)");
  app.add_flag(std::string(flag::kQuietLetter) + "," + flag::kQuiet, o.quiet,
               "print nothing on stdout; a failed run's heading and report still go to stderr");
  app.add_flag(std::string(flag::kVerboseLetter) + "," + flag::kVerbose, o.verbose,
               "say what is used: port, backend, TimingCount");
}

}  // namespace

std::span<const Subcommand> Subcommands() { return SubcommandTable(); }

void DeclareCommandLine(CLI::App& app, Options& o) {
  app.set_version_flag(flag::kVersion, std::string("corvane-cli " CORVANE_VERSION));
  app.require_subcommand(1);
  app.fallthrough();
  DeclareGlobalOptions(app, o);
  for (const Subcommand& row : SubcommandTable()) {
    row.declare(*app.add_subcommand(std::string(row.name), row.help), o);
  }
}

ParsedCommandLine ParseCommandLine(int argc, char** argv, Options& o) {
  CLI::App app{
      std::string("corvane-cli: programs, verifies, blank-checks and reads ") + Part().name +
          " parts in an adapter on a parallel port, a USB FTDI cable or Linux GPIO.\nExit "
          "status: " +
          std::to_string(kExitOk) + " success, " + std::to_string(kExitFailed) +
          " the run reported a failure, " + std::to_string(kExitUsage) +
          " usage error or a port that cannot be driven, " + std::to_string(kExitSignalBase) +
          "+N stopped by signal N.\nThe port backend comes from "
          "CORVLINK_PORT (auto, direct, ppdev:DEVICE, ftdi:[DEVICE][,OPTION]..., "
          "gpio:CHIP[,OPTION]..., sim:FILE[,OPTION]...); " +
          flag::kSim + " SETTING is CORVLINK_PORT=sim:SETTING.",
      "corvane-cli"};
  DeclareCommandLine(app, o);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return {nullptr, code == 0 ? 0 : kExitUsage};
  }
  if (!o.ports.empty()) o.port_text = o.ports.front();
  if (!o.sims.empty()) o.sim = o.sims.front();
  for (const Subcommand& row : SubcommandTable()) {
    if (!app.get_subcommand(std::string(row.name))->parsed()) continue;
    if ((o.ports.size() > 1 || o.sims.size() > 1) && row.run != RunBatch) {
      std::fprintf(stderr,
                   "corvane-cli: %s drives one part: give one %s or %s (several are the "
                   "sockets of a batch)\n",
                   std::string(row.name).c_str(), flag::kPort, flag::kSim);
      return {nullptr, kExitUsage};
    }
    return {&row, 0};
  }
  return {nullptr, kExitUsage};
}

}  // namespace corvane::cli
