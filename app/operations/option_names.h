// corvane-cli's option names, each once: the command line declares its options with these, and
// every help text and message that names an option (in app/cli and in the libraries below it)
// takes the name from here. The configuration word's option flags (--osc, --pwrt, ...) are the
// exception: they are "--" and the option's name in the part's options table (option_flags.h).
// tests/cli/option_names_test.cpp holds the parser and the sources to this account.
#pragma once

namespace corvane::flag {

// Every command: the port, its timing, the part, what is printed.
inline constexpr char kPort[] = "--port";
inline constexpr char kSim[] = "--sim";
inline constexpr char kTiming[] = "--timing";
inline constexpr char kBitWait[] = "--bit-wait";
inline constexpr char kPart[] = "--part";
inline constexpr char kQuiet[] = "--quiet";
inline constexpr char kQuietLetter[] = "-q";
inline constexpr char kVerbose[] = "--verbose";
inline constexpr char kVerboseLetter[] = "-v";
inline constexpr char kVersion[] = "--version";

// write, verify, checksum and batch: the file's words, the configuration word and the IDs.
inline constexpr char kRsMode[] = "--rs-mode";
inline constexpr char kConfigBits[] = "--config-bits";
inline constexpr char kConfig[] = "--config";
inline constexpr char kOption[] = "--option";
inline constexpr char kConfigFromFile[] = "--config-from-file";
inline constexpr char kIdsFromFile[] = "--ids-from-file";
inline constexpr char kOnlyFileWords[] = "--only-file-words";
inline constexpr char kCodeProtect[] = "--code-protect";
inline constexpr char kNoPrecheck[] = "--no-precheck";
inline constexpr char kOverprogram[] = "--overprogram";
inline constexpr char kPowerOffMs[] = "--power-off-ms";
inline constexpr char kPulseWarnUs[] = "--pulse-warn-us";

// batch: the count, the serials and the journal.
inline constexpr char kCount[] = "--count";
inline constexpr char kSerial[] = "--serial";
inline constexpr char kSerialStep[] = "--serial-step";
inline constexpr char kSerialInto[] = "--serial-into";
inline constexpr char kSerialOrder[] = "--serial-order";
inline constexpr char kSerialFrom[] = "--serial-from";
inline constexpr char kJournal[] = "--journal";

// serials, journal, read, line-test and ports.
inline constexpr char kExport[] = "--export";
inline constexpr char kForce[] = "--force";
inline constexpr char kPrint[] = "--print";
inline constexpr char kImport[] = "--import";
inline constexpr char kStepMs[] = "--step-ms";
inline constexpr char kRoot[] = "--root";

}  // namespace corvane::flag
