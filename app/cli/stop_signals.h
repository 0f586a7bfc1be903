// The signals that stop a run (SIGINT, SIGTERM, SIGHUP) and what corvane-cli says on stderr of a
// run they stopped: where it was, and what that left on the part.
#pragma once

#include <atomic>
#include <csignal>
#include <string>

#include "exit_status.h"
#include "write_run.h"

namespace corvane::cli {

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP), or 0.
// An atomic that needs no lock: the handler may store into it, and the threads of a batch of
// several sockets read it, each between two device calls.
extern std::atomic<int> stopSignal;

// The first of SIGINT, SIGTERM and SIGHUP to come is noted in stopSignal, and the runs look at it
// between steps; SIGPIPE is ignored, so a closed pipe cannot end a run with the part switched on.
void InstallSignalHandlers();

// One line of stdin, read in short polls so that a stop signal ends the wait at once (the
// handlers do not restart system calls, and a poll timeout also catches a signal that came in
// between): its text without the line end in `line` (at most 4096 bytes kept). A signal wins over
// the end of the input when both come (a parent that signals, then closes the pipe); a line cut
// by the end of the input is no line: its Enter never came.
enum class StdinLine { kLine, kEndOfInput, kSignal };
StdinLine ReadStdinLine(std::string& line);

// Sleeps `ms` milliseconds in short steps, so a stop signal ends the wait early.
void SleepUntilSignal(int ms);

// The exit status of a run the noted signal stopped: 128 + N (SIGINT's when none is noted).
int StopStatus();

// What a stopped write or verify left on the part.
void ReportStop(const StopPoint& stop, bool verify_only);
// A blank check or read that stopped: it only reads, and the part is off.
void ReportReadStop();
// A signal while the program file was read (a FIFO that waits for its writer): the part was not
// touched.
void ReportLoadStop();

}  // namespace corvane::cli
