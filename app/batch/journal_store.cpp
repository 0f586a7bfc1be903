#include "journal_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "journal.h"
#include "pg_journal.h"

namespace corvane {

ClaimResult JournalStore::ClaimPart(const SerialChooser&, const ClaimContext&) {
  ClaimResult result;
  result.error = path() + ": this journal takes no part for other stations";
  return result;
}

bool IsDatabaseJournal(std::string_view journal) {
  return journal.starts_with("postgresql://") || journal.starts_with("postgres://");
}

std::string MaskedJournalName(std::string_view journal) {
  if (!IsDatabaseJournal(journal)) return std::string(journal);
  std::string text(journal);
  // user:PASSWORD@ in the authority, before the first '/', '?' or '#' after the scheme.
  const std::size_t from = text.find("://") + 3;
  const std::size_t authority_end = text.find_first_of("/?#", from);
  const std::size_t at =
      text.rfind('@', authority_end == std::string::npos ? text.size() : authority_end);
  if (at != std::string::npos && at >= from) {
    const std::size_t colon = text.find(':', from);
    if (colon != std::string::npos && colon < at) text.replace(colon + 1, at - colon - 1, "***");
  }
  // password=PASSWORD among the query's parameters.
  std::size_t query = text.find('?');
  while (query != std::string::npos) {
    const std::size_t key = query + 1;
    if (text.compare(key, 9, "password=") == 0) {
      const std::size_t end = text.find_first_of("&#", key);
      text.replace(key + 9, (end == std::string::npos ? text.size() : end) - key - 9, "***");
    }
    query = text.find('&', key);
  }
  return text;
}

std::unique_ptr<JournalStore> OpenJournalStore(const std::string& journal, std::string& error) {
  if (IsDatabaseJournal(journal)) return OpenDatabaseJournal(journal, error);
  auto file = std::make_unique<Journal>();
  if (!file->Open(journal, error)) return nullptr;
  return file;
}

namespace {

// The whole text of the regular file at `path`, up to the largest journal read back.
bool ReadJournalFile(const std::string& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": cannot open the journal: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": the journal is no regular file";
    return false;
  }
  const bool read = Journal::ReadText(fd, path, st.st_size, kLargestJournalBytes, text, error);
  ::close(fd);
  return read;
}

}  // namespace

bool JournalLines(const std::string& journal, std::string& lines, std::vector<std::string>& notes,
                  std::string& error) {
  if (IsDatabaseJournal(journal)) return DatabaseJournalLines(journal, lines, notes, error);
  std::string text;
  if (!ReadJournalFile(journal, text, error)) return false;
  JournalHistory history;
  std::string why;
  if (!Journal::ReadHistory(text, history, why)) {
    error = journal + ": " + why;
    return false;
  }
  if (history.cut_last_line) {
    notes.push_back(journal +
                    ": its last line is cut (written as the power failed?): printed as "
                    "it is");
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  lines = std::move(text);
  return true;
}

bool ImportJournal(const std::string& text, const std::string& database, ImportCount& count,
                   std::string& error) {
  return ImportIntoDatabase(text, database, count, error);
}

bool HasDatabaseJournals() { return kHasDatabaseJournals; }

}  // namespace corvane
