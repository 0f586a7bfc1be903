// A build without libpq: a database journal is refused, naming what the build lacks.
#include "journal_store.h"
#include "option_names.h"
#include "pg_journal.h"

namespace corvane {
namespace {

std::string Lacks(const std::string& uri) {
  return MaskedJournalName(uri) +
         ": this build of Corvane has no PostgreSQL support (it was built without libpq); "
         "build it with libpq (Debian: libpq-dev) to keep the journal in a database, or give " +
         flag::kJournal + " a file";
}

}  // namespace

const bool kHasDatabaseJournals = false;

std::unique_ptr<JournalStore> OpenDatabaseJournal(const std::string& uri, std::string& error) {
  error = Lacks(uri);
  return nullptr;
}

bool DatabaseJournalLines(const std::string& uri, std::string&, std::vector<std::string>&,
                          std::string& error) {
  error = Lacks(uri);
  return false;
}

bool ImportIntoDatabase(const std::string&, const std::string& uri, ImportCount&,
                        std::string& error) {
  error = Lacks(uri);
  return false;
}

}  // namespace corvane
