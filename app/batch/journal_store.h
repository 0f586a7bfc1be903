// The journals a batch can keep (JournalStore, journal.h): a file of JSON Lines on this machine
// (Journal, the default), or a PostgreSQL database that several stations share (pg_journal.h),
// whose parts hold the same keys; opened by name, printed, and a file moved into a database.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"

namespace corvane {

// Every key a journal line may hold, in one list: the file journal writes no other (a test holds
// Journal::Line to it), and the database keeps a column of each. The desktop program's own keys
// and those of other programs go into the database's `extra` column.
inline constexpr std::array<std::string_view, 26> kJournalKeys = {
    "after_cut_line",
    "bit_wait_us",
    "checksum",
    "checksum_cp",
    "config",
    "detail",
    "file",
    "ids",
    "outcome",
    "part",
    "phase",
    "pulse_warning",
    "pulses",
    "report",
    "seconds",
    "serial",
    "serial_address",
    "serial_line",
    "serial_source_sha256",
    "serial_used",
    "serial_words",
    "sha256",
    "signal",
    "socket",
    "time",
    "word",
};

// Whether `journal` names a database (postgresql:// or postgres://) rather than a file.
bool IsDatabaseJournal(std::string_view journal);

// A database URI as messages give it: its password (`user:PASSWORD@`, `password=PASSWORD`) as
// `***`. Anything else unchanged.
std::string MaskedJournalName(std::string_view journal);

// The journal at `journal` (a file's path or a database's URI), opened for a batch; nothing, with
// why in `error`, when it cannot be.
std::unique_ptr<JournalStore> OpenJournalStore(const std::string& journal, std::string& error);

// The lines of the journal at `journal` as JSON Lines, one per part, each with its line end: a
// file's own text (a line end added to a last line that lacks it), a database's parts in part
// order. False, with why, when it is no journal or cannot be read. `notes` gets what the reader
// should know besides (a part still in progress).
bool JournalLines(const std::string& journal, std::string& lines, std::vector<std::string>& notes,
                  std::string& error);

// The lines of the file journal `text` put into the database `database`: each part a row, a part
// already there with the same line left as it is, a part there with another line, or a serial
// another part used, refused with nothing imported. False, with why, when nothing was imported.
struct ImportCount {
  int imported = 0;
  int already_there = 0;
  int cut_lines = 0;  // lines a power loss cut: no part, not imported
};
bool ImportJournal(const std::string& text, const std::string& database, ImportCount& count,
                   std::string& error);

// Whether this build keeps journals in PostgreSQL.
bool HasDatabaseJournals();

}  // namespace corvane
