#include "pg_journal.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "journal.h"
#include "option_names.h"

namespace corvane {

const bool kHasDatabaseJournals = true;

namespace {

// The tables, in the schema the connection's search_path puts first (`public` unless the URI's
// options say otherwise).
constexpr char kTable[] = "corvane_journal";
constexpr char kSchemaTable[] = "corvane_journal_schema";
// The advisory locks of the journal: (kLockClass, part) held by the station whose part is in
// progress, for as long as its connection lasts; (kLockClass, 0) while the tables are made.
constexpr int kLockClass = 0x436F7276;

using Params = std::vector<std::optional<std::string>>;

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The percent-decoded form of `text`.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The passwords a URI holds, as written and decoded: never in a message.
std::vector<std::string> Secrets(const std::string& uri) {
  std::vector<std::string> secrets;
  const std::string masked = MaskedJournalName(uri);
  // Where the masked text has *** the URI has a password: walk both side by side.
  std::size_t u = 0;
  std::size_t m = 0;
  while (u < uri.size() && m < masked.size()) {
    if (masked.compare(m, 3, "***") == 0 && uri.compare(u, 3, "***") != 0) {
      const std::size_t end = uri.find_first_of("@&#", u);
      const std::string secret = uri.substr(u, end == std::string::npos ? end : end - u);
      if (!secret.empty()) {
        secrets.push_back(secret);
        secrets.push_back(PercentDecoded(secret));
      }
      u = end == std::string::npos ? uri.size() : end;
      m += 3;
      continue;
    }
    ++u;
    ++m;
  }
  return secrets;
}

std::string Scrubbed(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.size() < 1) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// libpq's message on one line.
std::string OneLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
    std::size_t end = at + 1;
    while (end < text.size() && (text[end] == '\t' || text[end] == ' ')) ++end;
    text.replace(at, end - at, "; ");
  }
  return text;
}

// Why a connection failed, with what to do, from libpq's message.
std::string ConnectFailure(PGconn* conn) {
  const std::string libpq = OneLine(PQerrorMessage(conn));
  std::string why;
  if (Has(libpq, "no password supplied") ||
      (conn != nullptr && PQconnectionNeedsPassword(conn) != 0)) {
    why =
        "the server asks for a password and none was given: put it in a password file "
        "(PGPASSFILE, else ~/.pgpass, a line host:port:database:user:password, mode 0600) or in "
        "the URI";
  } else if (Has(libpq, "authentication failed") ||
             (Has(libpq, "role \"") && Has(libpq, "does not exist"))) {
    why =
        "authentication failed: check the user name and its password (the password file, "
        "PGPASSFILE, or the URI) and the server's pg_hba.conf";
  } else if (Has(libpq, "database \"") && Has(libpq, "does not exist")) {
    why = "the database does not exist: make it (createdb NAME), or name another one in the URI";
  } else if (Has(libpq, "Connection refused") || Has(libpq, "No such file or directory") ||
             Has(libpq, "could not connect") || Has(libpq, "timeout expired") ||
             Has(libpq, "could not translate host name") || Has(libpq, "Is the server running")) {
    why =
        "the PostgreSQL server is not running or cannot be reached: start it, or check the host "
        "and port in the URI";
  } else if (Has(libpq, "invalid") || Has(libpq, "missing")) {
    why = "the URI is not one libpq reads (postgresql://[USER@]HOST[:PORT]/DATABASE[?...])";
  } else {
    why = "cannot connect to the PostgreSQL server";
  }
  return why + " (" + libpq + ")";
}

// One connection to the journal's database, its messages named by the masked URI and scrubbed of
// the password.
class Connection {
 public:
  ~Connection() {
    if (conn_ != nullptr) PQfinish(conn_);
  }

  bool Connect(const std::string& uri, std::string& error) {
    name_ = MaskedJournalName(uri);
    secrets_ = Secrets(uri);
    // A server that does not answer is told after 10 s, unless the URI says otherwise: its own
    // values come last and win.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "corvane", uri.c_str(), nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      error = Say(ConnectFailure(conn_));
      return false;
    }
    // Notices ("relation already exists, skipping") are not the user's business.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    return true;
  }

  const std::string& name() const { return name_; }
  std::string Say(const std::string& text) const { return Scrubbed(name_ + ": " + text, secrets_); }

  // The statement's result; nothing, with why (`what` failed), when it failed.
  Result Run(const std::string& sql, const Params& params, const std::string& what,
             std::string& error) {
    std::vector<const char*> values;
    for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
    // Without parameters, PQexec: it runs several statements at once.
    Result result(params.empty() ? PQexec(conn_, sql.c_str())
                                 : PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()),
                                                nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    std::string message = OneLine(result ? PQresultErrorMessage(result.get()) : "");
    if (message.empty()) message = OneLine(PQerrorMessage(conn_));
    if (PQstatus(conn_) == CONNECTION_BAD || Has(message, "server closed the connection") ||
        Has(message, "no connection to the server") || Has(message, "terminating connection") ||
        Has(message, "could not receive data") || Has(message, "could not send data")) {
      error = Say("the connection to the PostgreSQL server was lost (" + message +
                  "): check that the server runs, then start the batch again; " + what);
    } else {
      error = Say(what + ": " + message);
    }
    return nullptr;
  }
  bool Do(const std::string& sql, const std::string& what, std::string& error) {
    return Run(sql, {}, what, error) != nullptr;
  }

 private:
  PGconn* conn_ = nullptr;
  std::string name_;
  std::vector<std::string> secrets_;
};

// A transaction that is rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {}
  ~Transaction() {
    if (open_) {
      std::string ignored;
      connection_.Do("ROLLBACK", "rollback", ignored);
    }
  }
  bool Begin(std::string& error) { return open_ = connection_.Do("BEGIN", "begin", error); }
  bool Commit(std::string& error) {
    open_ = false;
    return connection_.Do("COMMIT", "cannot commit the journal's change", error);
  }

 private:
  Connection& connection_;
  bool open_ = false;
};

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The columns of every key but `part`, which is the row's key, in kJournalKeys' order.
std::vector<std::string_view> ValueKeys() {
  std::vector<std::string_view> keys;
  for (std::string_view key : kJournalKeys) {
    if (key != "part") keys.push_back(key);
  }
  return keys;
}

std::string CreateStatements() {
  std::string table = std::string("CREATE TABLE ") + kTable +
                      " (part integer PRIMARY KEY CHECK (part >= 1), in_progress boolean NOT "
                      "NULL DEFAULT false, station text";
  for (std::string_view key : ValueKeys()) table += ", " + Quoted(key) + " jsonb";
  table += ", extra jsonb);";
  return std::string("CREATE TABLE ") + kSchemaTable + " (version integer NOT NULL); INSERT INTO " +
         kSchemaTable + " VALUES (" + std::to_string(kJournalSchemaVersion) + "); " + table +
         // A used serial (or one on a part in progress) is on one part alone.
         " CREATE UNIQUE INDEX corvane_journal_serial_once ON " + kTable +
         " ((serial #>> '{}')) WHERE serial_used = 'true'::jsonb AND jsonb_typeof(serial) = "
         "'number';";
}

// What a claim reads of each row: the keys that say which serials are in use (Journal's
// ReadHistory reads no other), so that a long journal's claims stay short.
bool InUseKey(std::string_view key) {
  return key == "outcome" || key == "sha256" || key.starts_with("serial");
}

std::string SelectRows(bool in_use_only) {
  std::string sql = "SELECT part, in_progress, station";
  for (std::string_view key : ValueKeys()) {
    sql += ", " + (in_use_only && !InUseKey(key) ? std::string("NULL") : Quoted(key) + "::text");
  }
  return sql + (in_use_only ? ", NULL" : ", extra::text") + " FROM " + kTable + " ORDER BY part";
}

// The values of a row's columns, $1 the part, $2 in_progress, $3 station, then each key's jsonb
// text (none: the line has no such key), then extra.
std::string InsertRow() {
  std::string sql = std::string("INSERT INTO ") + kTable + " (part, in_progress, station";
  std::string values = "$1::integer, $2::boolean, $3";
  int n = 3;
  for (std::string_view key : ValueKeys()) {
    sql += ", " + Quoted(key);
    values += ", $" + std::to_string(++n) + "::jsonb";
  }
  sql += ", extra";
  values += ", $" + std::to_string(++n) + "::jsonb";
  return sql + ") VALUES (" + values + ")";
}

std::string UpdateRow() {
  std::string sql =
      std::string("UPDATE ") + kTable + " SET in_progress = $2::boolean, station = $3";
  int n = 3;
  for (std::string_view key : ValueKeys()) {
    sql += ", " + Quoted(key) + " = $" + std::to_string(++n) + "::jsonb";
  }
  sql += ", extra = $" + std::to_string(++n) + "::jsonb";
  return sql + " WHERE part = $1::integer";
}

// A JSON value as its compact text.
std::string ValueText(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2).toStdString();
}

std::optional<QJsonValue> ParseValue(const char* text) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray("[") + QByteArray(text) + "]", &error);
  if (error.error != QJsonParseError::NoError || !document.isArray() ||
      document.array().size() != 1) {
    return std::nullopt;
  }
  return document.array().at(0);
}

// The parameters of a row for `line`, a journal line's object.
Params RowParams(const QJsonObject& line, bool in_progress, const std::string& station) {
  Params params;
  params.emplace_back(std::to_string(line.value("part").toInteger()));
  params.emplace_back(in_progress ? "true" : "false");
  if (in_progress) {
    params.emplace_back(station);
  } else {
    params.emplace_back(std::nullopt);
  }
  for (std::string_view key : ValueKeys()) {
    const QJsonValue value = line.value(QString::fromLatin1(key.data(), key.size()));
    if (value.isUndefined()) {
      params.emplace_back(std::nullopt);
    } else {
      params.emplace_back(ValueText(value));
    }
  }
  QJsonObject extra;
  for (auto key = line.begin(); key != line.end(); ++key) {
    bool known = false;
    for (std::string_view name : kJournalKeys) known = known || key.key() == QLatin1String(name);
    if (!known) extra.insert(key.key(), key.value());
  }
  if (extra.isEmpty()) {
    params.emplace_back(std::nullopt);
  } else {
    params.emplace_back(ValueText(extra));
  }
  return params;
}

struct Row {
  int part = 0;
  bool in_progress = false;
  std::string station;
  std::string line;  // the part's journal line, without its line end
};

// The row `i` of a SelectRows result.
std::optional<Row> RowOf(PGresult* result, int i) {
  Row row;
  row.part = std::atoi(PQgetvalue(result, i, 0));
  row.in_progress = PQgetvalue(result, i, 1)[0] == 't';
  row.station = PQgetisnull(result, i, 2) ? "" : PQgetvalue(result, i, 2);
  QJsonObject line;
  line.insert("part", row.part);
  int column = 3;
  for (std::string_view key : ValueKeys()) {
    if (!PQgetisnull(result, i, column)) {
      const auto value = ParseValue(PQgetvalue(result, i, column));
      if (!value) return std::nullopt;
      line.insert(QString::fromLatin1(key.data(), key.size()), *value);
    }
    ++column;
  }
  if (!PQgetisnull(result, i, column)) {
    const auto extra = ParseValue(PQgetvalue(result, i, column));
    if (!extra || !extra->isObject()) return std::nullopt;
    const QJsonObject object = extra->toObject();
    for (auto key = object.begin(); key != object.end(); ++key) {
      if (!line.contains(key.key())) line.insert(key.key(), key.value());
    }
  }
  row.line = QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
  return row;
}

std::optional<QJsonObject> LineObject(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

// Makes the tables when the database has none (`create`), and checks their version.
bool CheckTables(Connection& db, bool create, std::string& error) {
  Transaction transaction(db);
  if (!transaction.Begin(error)) return false;
  if (!db.Run("SELECT pg_advisory_xact_lock($1::integer, 0)", {std::to_string(kLockClass)},
              "cannot lock the journal's tables", error)) {
    return false;
  }
  const Result found = db.Run(std::string("SELECT to_regclass('") + kSchemaTable + "')::text", {},
                              "cannot look for the journal's tables", error);
  if (!found) return false;
  if (PQgetisnull(found.get(), 0, 0)) {
    if (!create) {
      error = db.Say(std::string("holds no journal (no corvane_journal tables): a batch with ") +
                     flag::kJournal +
                     " on it makes them, or import a journal into it (corvane-cli journal " +
                     flag::kImport + ")");
      return false;
    }
    if (!db.Do(CreateStatements(),
               "cannot make the journal's tables (the user needs CREATE on the schema; or make "
               "them once as the database's owner)",
               error)) {
      return false;
    }
    return transaction.Commit(error);
  }
  const Result version = db.Run(std::string("SELECT max(version) FROM ") + kSchemaTable, {},
                                "cannot read the journal's schema version", error);
  if (!version) return false;
  const int found_version =
      PQgetisnull(version.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(version.get(), 0, 0));
  if (found_version > kJournalSchemaVersion) {
    error = db.Say("the journal's tables are of schema version " + std::to_string(found_version) +
                   ", newer than this program's (" + std::to_string(kJournalSchemaVersion) +
                   "): use the newer corvane-cli that made them, or another database");
    return false;
  }
  if (found_version < 1) {
    error = db.Say(std::string(kSchemaTable) +
                   " gives no schema version: these are not the journal's tables; use another "
                   "database or schema");
    return false;
  }
  return transaction.Commit(error);
}

// Every row, in part order; false when one is no journal line.
bool ReadRows(Connection& db, std::vector<Row>& rows, std::string& error,
              bool in_use_only = false) {
  const Result result = db.Run(SelectRows(in_use_only), {}, "cannot read the journal", error);
  if (!result) return false;
  rows.clear();
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    auto row = RowOf(result.get(), i);
    if (!row) {
      error = db.Say("part " + std::string(PQgetvalue(result.get(), i, 0)) +
                     "'s row holds a value that is no JSON: the journal's table was changed by "
                     "hand");
      return false;
    }
    rows.push_back(std::move(*row));
  }
  return true;
}

bool HistoryOf(const std::vector<Row>& rows, const Connection& db, JournalHistory& history,
               std::string& error) {
  std::string text;
  for (const Row& row : rows) text += row.line + "\n";
  history = {};
  std::string why;
  if (!Journal::ReadHistory(text, history, why)) {
    error = db.Say(why);
    return false;
  }
  return true;
}

std::string StationName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + " pid " + std::to_string(::getpid());
}

class DatabaseJournal final : public JournalStore {
 public:
  bool Open(const std::string& uri, std::string& error) {
    if (!db_.Connect(uri, error) || !CheckTables(db_, true, error)) return false;
    std::vector<Row> rows;
    if (!ReadRows(db_, rows, error) || !HistoryOf(rows, db_, history_, error)) return false;
    existed_ = history_.lines > 0;
    station_ = StationName();
    return true;
  }

  const JournalHistory& history() const override { return history_; }
  const std::string& path() const override { return db_.name(); }
  bool existed() const override { return existed_; }
  bool HasRoomForAPart(std::string&) const override { return true; }
  bool Begin(std::string&) override { return true; }
  bool SharesSerials() const override { return true; }

  ClaimResult ClaimPart(const SerialChooser& choose, const ClaimContext& context) override {
    ClaimResult result;
    std::string& error = result.error;
    Transaction transaction(db_);
    if (!transaction.Begin(error)) return result;
    // One station's claim at a time; the others wait here for it to commit.
    if (!db_.Do(std::string("LOCK TABLE ") + kTable + " IN EXCLUSIVE MODE",
                "cannot lock the journal", error)) {
      return result;
    }
    if (!EndDeadParts(result.ended_parts, error)) return result;
    std::vector<Row> rows;
    JournalHistory in_use;
    if (!ReadRows(db_, rows, error, true) || !HistoryOf(rows, db_, in_use, error)) return result;
    const int part = in_use.last_part + 1;
    if (part > kLargestPart) {
      error = db_.Say("holds part " + std::to_string(in_use.last_part) +
                      ", the highest part number a journal holds: start a new journal for the "
                      "next parts");
      return result;
    }
    const std::optional<ClaimedSerial> claimed = choose(in_use);
    if (!claimed) {
      result.status = ClaimResult::Status::kNoneLeft;
      return result;
    }
    context_ = context;
    const QJsonObject line = Provisional(part, claimed->serial, UtcTimeNow(), std::nullopt,
                                         std::nullopt, claimed->record);
    if (!db_.Run(InsertRow(), RowParams(line, true, station_),
                 "cannot note part " + std::to_string(part) + " in the journal", error)) {
      return result;
    }
    const Result locked =
        db_.Run("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                {std::to_string(kLockClass), std::to_string(part)}, "cannot lock the part", error);
    if (!locked) return result;
    if (PQgetvalue(locked.get(), 0, 0)[0] != 't') {
      error = db_.Say("part " + std::to_string(part) +
                      "'s lock is held by another connection: start the batch again");
      return result;
    }
    if (!transaction.Commit(error)) {
      Unlock(part);
      return result;
    }
    own_parts_.insert(part);
    history_ = std::move(in_use);
    result.status = ClaimResult::Status::kClaimed;
    result.part = part;
    result.claimed = *claimed;
    return result;
  }

  bool BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                 std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                 const std::optional<SerialRecord>& record, std::optional<int> socket,
                 std::string& error) override {
    if (own_parts_.count(part) == 0) {
      error = db_.Say("part " + std::to_string(part) + " was not taken from the journal");
      return false;
    }
    const QJsonObject line = Provisional(part, serial, time, config, ids, record, socket);
    const Result result = db_.Run(UpdateRow() + " AND in_progress", RowParams(line, true, station_),
                                  "cannot note part " + std::to_string(part), error);
    if (!result) return false;
    if (std::string_view(PQcmdTuples(result.get())) != "1") {
      error = db_.Say("part " + std::to_string(part) +
                      "'s row is gone or was ended by another station: the part is not begun");
      return false;
    }
    return true;
  }

  bool Append(JournalEntry entry, std::string& error) override {
    const auto line = LineObject(Journal::Line(entry));
    if (!line) {
      error = db_.Say("the part's line is no JSON object");
      return false;
    }
    const std::string what = "cannot write part " + std::to_string(entry.part) + "'s line";
    const Result updated = db_.Run(UpdateRow(), RowParams(*line, false, station_), what, error);
    if (!updated) return false;
    if (std::string_view(PQcmdTuples(updated.get())) != "1" &&
        !db_.Run(InsertRow(), RowParams(*line, false, station_), what, error)) {
      return false;
    }
    if (own_parts_.erase(entry.part) != 0) Unlock(entry.part);
    return true;
  }

 private:
  // The line a part in progress has while it is written: the one it keeps when its station
  // stops without a word (killed, its power lost), as a file journal's next batch writes it from
  // its note: stopped, where unknown, its serial used.
  QJsonObject Provisional(int part, std::optional<std::uint64_t> serial, const std::string& time,
                          std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                          const std::optional<SerialRecord>& record,
                          std::optional<int> socket = std::nullopt) const {
    JournalEntry entry;
    entry.socket = socket;
    entry.time = time;
    entry.part = part;
    entry.serial = serial;
    entry.serial_used = serial.has_value() || record.has_value();
    entry.file = context_.file;
    entry.sha256 = context_.sha256;
    entry.config = config;
    entry.ids = ids;
    entry.serial_record = record;
    entry.outcome = "stopped";
    entry.phase = "unknown";
    entry.detail = kUnfinishedPartDetail;
    entry.bit_wait_us = context_.bit_wait_us;
    return LineObject(Journal::Line(entry)).value_or(QJsonObject{});
  }

  // The parts in progress whose stations are gone (their connections, and the locks with them):
  // their rows keep the line they have, now as ended.
  bool EndDeadParts(std::vector<int>& ended, std::string& error) {
    const Result pending =
        db_.Run(std::string("SELECT part FROM ") + kTable + " WHERE in_progress ORDER BY part", {},
                "cannot read the parts in progress", error);
    if (!pending) return false;
    for (int i = 0; i < PQntuples(pending.get()); ++i) {
      const int part = std::atoi(PQgetvalue(pending.get(), i, 0));
      // This station's own parts in progress (one in each socket): its lock, which it holds.
      if (own_parts_.count(part) != 0) continue;
      const Result free =
          db_.Run("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                  {std::to_string(kLockClass), std::to_string(part)}, "cannot look", error);
      if (!free) return false;
      if (PQgetvalue(free.get(), 0, 0)[0] != 't') continue;  // its station is at work
      const bool done = db_.Run(std::string("UPDATE ") + kTable +
                                    " SET in_progress = false, station = NULL WHERE part = "
                                    "$1::integer",
                                {std::to_string(part)}, "cannot end part " + std::to_string(part),
                                error) != nullptr;
      Unlock(part);
      if (!done) return false;
      ended.push_back(part);
    }
    return true;
  }

  void Unlock(int part) {
    std::string ignored;
    db_.Run("SELECT pg_advisory_unlock($1::integer, $2::integer)",
            {std::to_string(kLockClass), std::to_string(part)}, "unlock", ignored);
  }

  Connection db_;
  JournalHistory history_;
  bool existed_ = false;
  std::string station_;
  ClaimContext context_;
  // The parts this station took and has not ended: one, or one in each socket.
  std::set<int> own_parts_;
};

}  // namespace

std::unique_ptr<JournalStore> OpenDatabaseJournal(const std::string& uri, std::string& error) {
  auto journal = std::make_unique<DatabaseJournal>();
  if (!journal->Open(uri, error)) return nullptr;
  return journal;
}

bool DatabaseJournalLines(const std::string& uri, std::string& lines,
                          std::vector<std::string>& notes, std::string& error) {
  Connection db;
  if (!db.Connect(uri, error) || !CheckTables(db, false, error)) return false;
  std::vector<Row> rows;
  if (!ReadRows(db, rows, error)) return false;
  lines.clear();
  for (const Row& row : rows) {
    lines += row.line + "\n";
    if (!row.in_progress) continue;
    // A station at work holds its part's lock; a part whose lock is free was left by a station
    // that stopped without a word, and its line stands.
    std::string ignored;
    const Result free =
        db.Run("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
               {std::to_string(kLockClass), std::to_string(row.part)}, "look", ignored);
    if (free && PQgetvalue(free.get(), 0, 0)[0] == 't') {
      db.Run("SELECT pg_advisory_unlock($1::integer, $2::integer)",
             {std::to_string(kLockClass), std::to_string(row.part)}, "unlock", ignored);
      continue;
    }
    notes.push_back(db.Say("part " + std::to_string(row.part) + " is being written at " +
                           row.station +
                           ": its line says how it stands should that station stop now"));
  }
  return true;
}

bool ImportIntoDatabase(const std::string& text, const std::string& uri, ImportCount& count,
                        std::string& error) {
  count = {};
  Connection db;
  if (!db.Connect(uri, error) || !CheckTables(db, true, error)) return false;
  Transaction transaction(db);
  if (!transaction.Begin(error)) return false;
  if (!db.Do(std::string("LOCK TABLE ") + kTable + " IN EXCLUSIVE MODE", "cannot lock the journal",
             error)) {
    return false;
  }
  std::vector<Row> rows;
  if (!ReadRows(db, rows, error)) return false;
  std::map<int, std::string> lines;
  std::map<qint64, int> used;  // serial -> the part that used it
  const auto note_used = [&used](const QJsonObject& line) {
    const QJsonValue serial = line.value("serial");
    if (serial.isDouble() && line.value("serial_used").toBool(true)) {
      used.emplace(serial.toInteger(), line.value("part").toInt());
    }
  };
  for (const Row& row : rows) {
    lines[row.part] = row.line;
    if (const auto line = LineObject(row.line)) note_used(*line);
  }
  std::string_view rest = text;
  int number = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    const auto line = LineObject(std::string(raw));
    if (!line) {
      ++count.cut_lines;  // the file was read as a journal: only a cut line is no object
      continue;
    }
    const int part = line->value("part").toInt();
    const std::string canonical = QJsonDocument(*line).toJson(QJsonDocument::Compact).toStdString();
    if (const auto there = lines.find(part); there != lines.end()) {
      if (there->second == canonical) {
        ++count.already_there;
        continue;
      }
      error = db.Say("part " + std::to_string(part) + " (line " + std::to_string(number) +
                     ") is in the database already with another line: nothing was imported. "
                     "Import the journal into a database of its own");
      return false;
    }
    const QJsonValue serial = line->value("serial");
    if (serial.isDouble() && line->value("serial_used").toBool(true)) {
      if (const auto other = used.find(serial.toInteger()); other != used.end()) {
        error = db.Say("part " + std::to_string(part) + " (line " + std::to_string(number) +
                       ") used the serial " + std::to_string(serial.toInteger()) + ", which part " +
                       std::to_string(other->second) +
                       " used already: nothing was imported, since no serial may be used twice");
        return false;
      }
    }
    note_used(*line);
    if (!db.Run(InsertRow(), RowParams(*line, false, ""),
                "cannot import part " + std::to_string(part) + " (line " + std::to_string(number) +
                    "); nothing was imported",
                error)) {
      return false;
    }
    lines[part] = canonical;
    ++count.imported;
  }
  return transaction.Commit(error);
}

}  // namespace corvane
