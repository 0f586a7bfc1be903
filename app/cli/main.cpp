// corvane-cli: the write, verify, blank check, configuration read-back and read of a PIC16C715
// from the command line, with the same texts as the desktop program; and the adapter diagnostics
// (line-test, ports). The command line is parsed (command_line.cpp) and its command run: write,
// verify and checksum in write_command.cpp, the batch, serials and journal in batch_command.cpp,
// the others in commands.cpp.
//
// Exit status: 0 the run succeeded; 1 the run reported a failure; 2 a usage error or a port that
// cannot be driven; 128 + N when signal N (SIGHUP, SIGINT, SIGTERM) stopped the run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend_choice.h"
#include "command_line.h"
#include "commands.h"
#include "face_install.h"
#include "part_choice.h"
#include "part_description.h"
#include "part_option.h"
#include "port_option.h"
#include "setuid_guard.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "stored_port.h"
#include "terminal_view.h"

namespace corvane::cli {
namespace {

// The command line parsed and its command run; the exit status.
int RunCommandLine(int argc, char** argv) {
  InstallSignalHandlers();
  InstallFace();  // the runs' texts in the face the locale or CORVANE_LANG chooses
  // Its diagnostics on stderr, the details behind a report among them, are English in both faces.
  texts::SetDetailLanguage(Language::kEnglish);
  // The part first: the option flags and the numbers of the help are its own.
  const EarlyOptions early = ScanEarlyOptions(argc, argv);
  const char* environment = std::getenv("CORVLINK_PORT");
  const std::string sim_text = !early.sim.empty()       ? "sim:" + early.sim
                               : environment != nullptr ? std::string(environment)
                                                        : std::string();
  const PartChoice part =
      ChoosePartFrom(early.part, corvlink::ParsePortSetting(sim_text.c_str()).setting);
  if (part.part == nullptr) {
    std::fprintf(stderr, "corvane-cli: %s\n", part.error.c_str());
    return kExitUsage;
  }
  if (!ChoosePart(*part.part, LibraryDevice())) {
    std::fprintf(stderr, "corvane-cli: the library does not know the %s\n", part.part->name);
    return kExitUsage;
  }
  Options o;
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv, o);
  if (parsed.command == nullptr) return parsed.status;
  // A port setting of its own (--port ftdi:... or gpio:..., else, with neither --port, --sim nor
  // CORVLINK_PORT given, the cable or GPIO chip the desktop program's port dialog chose) stands
  // in place of CORVLINK_PORT.
  const std::string own = PortSettingInForce(o.port_text, o.sim);
  const char* setting = !own.empty() ? own.c_str() : std::getenv("CORVLINK_PORT");
  return parsed.command->run(o, ChooseBackend(o.sim, setting));
}

}  // namespace

}  // namespace corvane::cli

int main(int argc, char** argv) {
  using namespace corvane::cli;
  // Before anything opens a file: a closed stdout must not make the journal or the trace
  // descriptor 1, nor a closed stdin make it the batch's answers.
  if (!corvane::OpenClosedStandardStreams()) {
    std::fputs(
        "corvane-cli: a standard descriptor (0, 1 or 2) was closed and /dev/null could not "
        "be opened in its place; start the program with them open\n",
        stderr);
    return corvane::kExitUsage;
  }
  // Before anything reads the environment or opens a file.
  if (const std::string refusal =
          corvane::SetIdRefusal("corvane-cli", corvlink::CurrentProcessIds());
      !refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return corvane::kExitUsage;
  }
  return FinishOutput(RunCommandLine(argc, argv));
}
