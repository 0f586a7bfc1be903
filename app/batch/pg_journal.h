// The journal in a PostgreSQL database (libpq), which several stations share: each part a row
// with a column for each key of a journal line (kJournalKeys), each part's number and serial
// taken in a transaction that commits before the part's first pulse, its outcome written after.
// The tables are made on first use; docs/production.md gives them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "journal_store.h"

namespace corvane {

// The version of the tables this program makes and reads; a database with a newer one is refused.
inline constexpr int kJournalSchemaVersion = 1;

// False in a build without libpq: every database journal is then refused, saying so.
extern const bool kHasDatabaseJournals;

std::unique_ptr<JournalStore> OpenDatabaseJournal(const std::string& uri, std::string& error);
bool DatabaseJournalLines(const std::string& uri, std::string& lines,
                          std::vector<std::string>& notes, std::string& error);
bool ImportIntoDatabase(const std::string& text, const std::string& uri, ImportCount& count,
                        std::string& error);

}  // namespace corvane
