#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace corvane {
namespace {

// A journal larger than this is no journal of parts (a line is some 600 bytes).
constexpr off_t kLargestJournal = off_t{256} << 20;

std::string SystemError(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

QString Word(std::int32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word) & 0xFFFFu);
  return QString::fromLatin1(text);
}

// `value` to `places` decimal places: divided back by the power of ten, the double nearest the
// decimal, which a JSON writer gives as that short decimal.
double Rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// The object of one whole line, or nothing (with the parser's reason).
std::optional<QJsonObject> ParseLine(std::string_view line, std::string& why) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
  if (error.error != QJsonParseError::NoError) {
    why = error.errorString().toStdString() + " at byte " + std::to_string(error.offset + 1);
    return std::nullopt;
  }
  if (!document.isObject()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  return document.object();
}

// A whole line's part: its number and serial. False, with why, when it is no part of a journal.
bool TakeLine(const QJsonObject& object, JournalHistory& history, std::string& why) {
  const qint64 part = object.value("part").toInteger(-1);
  if (part < 1 || part > 1000000000) {
    why = "it has no part number";
    return false;
  }
  if (!object.value("outcome").isString()) {
    why = "it has no outcome";
    return false;
  }
  const QJsonValue serial = object.value("serial");
  std::optional<std::uint64_t> number;
  if (!serial.isNull() && !serial.isUndefined()) {
    const qint64 value = serial.toInteger(-1);
    if (value < 0) {
      why = "its serial is no whole number";
      return false;
    }
    number = static_cast<std::uint64_t>(value);
  }
  ++history.lines;
  history.last_part = std::max(history.last_part, static_cast<int>(part));
  history.last_sha256 = object.value("sha256").toString().toStdString();
  history.given_back_serial.reset();
  if (number) {
    history.any_serial = true;
    // A line that does not say whether its serial was used is taken as having used it.
    if (object.value("serial_used").toBool(true)) {
      history.used_serials.push_back(*number);
      history.last_used_serial = *number;
    } else {
      history.given_back_serial = number;
    }
  }
  return true;
}

// The serial a cut line still shows whole ("serial":N followed by the next key or the object's
// end, so that a number the cut went through is not taken), unless it also shows that it was given
// back. The journal's own writer puts no blanks between its keys and values.
std::optional<std::uint64_t> CutSerial(const std::string& cut) {
  if (cut.find("\"serial_used\":false") != std::string::npos) return std::nullopt;
  constexpr std::string_view kKey = "\"serial\":";
  const std::size_t at = cut.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t digits = at + kKey.size();
  const std::size_t end = cut.find_first_not_of("0123456789", digits);
  if (end == std::string::npos || end == digits || end - digits > 19 ||
      (cut[end] != ',' && cut[end] != '}')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [ptr, error] = std::from_chars(cut.data() + digits, cut.data() + end, value);
  if (error != std::errc() || ptr != cut.data() + end) return std::nullopt;
  return value;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The folder of `path` flushed to the disk: a name made or removed in it stays so.
void SyncFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

bool Journal::ReadHistory(const std::string& text, JournalHistory& history, std::string& error) {
  history = {};
  // The lines that end with a line end; whatever follows the last one is the last line.
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string why;
    const auto object = ParseLine(lines[i], why);
    if (!object) {
      // A line cut by a power loss, which a later batch kept and marked in the line after it.
      std::string next_why;
      const auto next = i + 1 < lines.size() ? ParseLine(lines[i + 1], next_why) : std::nullopt;
      if (next && next->value("after_cut_line").toBool(false)) {
        if (const auto serial = CutSerial(std::string(lines[i]))) {
          history.used_serials.push_back(*serial);
        }
        continue;
      }
      error = "line " + std::to_string(i + 1) + " is no JSON object (" + why +
              "): this is not a journal of JSON Lines";
      return false;
    }
    if (!TakeLine(*object, history, why)) {
      error = "line " + std::to_string(i + 1) + " is no part of a batch journal: " + why;
      return false;
    }
  }
  if (rest.empty()) return true;
  // The last line without its line end: a whole object written just before a power loss, or a
  // line the power loss cut.
  std::string why;
  if (const auto object = ParseLine(rest, why)) {
    if (!TakeLine(*object, history, why)) {
      error = "line " + std::to_string(lines.size() + 1) + " is no part of a batch journal: " + why;
      return false;
    }
    history.ends_without_line_end = true;
    return true;
  }
  history.cut_last_line = true;
  history.cut_serial = CutSerial(std::string(rest));
  if (history.cut_serial) {
    history.used_serials.push_back(*history.cut_serial);
    history.any_serial = true;
    history.last_used_serial = history.cut_serial;
    history.given_back_serial.reset();
  }
  return true;
}

bool Journal::Open(const std::string& path, std::string& error) {
  path_ = path;
  // Never through a symbolic link: one planted where the journal goes would steer every line
  // into a file of somebody else's choosing.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) {
      error = path +
              ": the journal is a symbolic link; give the file it stands for as --journal, or "
              "remove the link";
      return false;
    }
    if (errno == ENOENT) {
      existed_ = false;
      history_ = {};
      ReadNote();
      return true;
    }
    error = SystemError(path, "cannot open the journal", errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": the journal is no regular file";
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    error = e == EWOULDBLOCK ? path + ": another batch is using this journal; wait for it to end"
                             : SystemError(path, "cannot lock the journal", e);
    return false;
  }
  if (st.st_size > kLargestJournal) {
    ::close(fd);
    error = path + ": larger than any journal of parts: this is not a journal";
    return false;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      error = SystemError(path, "cannot read the journal", e);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  std::string why;
  if (!ReadHistory(text, history_, why)) {
    ::close(fd);
    error = path + ": " + why + "; it was left as it is";
    return false;
  }
  fd_ = fd;
  existed_ = true;
  ReadNote();
  return true;
}

std::string Journal::NotePath(const std::string& journal_path) { return journal_path + ".part"; }

// The note of a part in progress that a batch left: taken when it names a part after the
// journal's last (a note that names a part with a line was left between the line and its
// removal). A note cut as it was written was written before its part was touched: no part.
void Journal::ReadNote() {
  const std::string note = NotePath(path_);
  const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 4096) {
    text.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  std::string why;
  const auto object = ParseLine(text, why);
  if (!object) return;
  const qint64 part = object->value("part").toInteger(-1);
  if (part <= history_.last_part || part > 1000000000) return;
  history_.unfinished_part = static_cast<int>(part);
  history_.unfinished_time = object->value("time").toString().toStdString();
  history_.last_part = static_cast<int>(part);
  const qint64 serial = object->value("serial").toInteger(-1);
  if (serial >= 0) {
    history_.unfinished_serial = static_cast<std::uint64_t>(serial);
    history_.used_serials.push_back(static_cast<std::uint64_t>(serial));
    history_.last_used_serial = static_cast<std::uint64_t>(serial);
    history_.given_back_serial.reset();
    history_.any_serial = true;
  }
}

bool Journal::BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                        std::string& error) {
  const std::string note = NotePath(path_);
  QJsonObject object;
  object.insert("part", part);
  object.insert("serial",
                serial ? QJsonValue(static_cast<qint64>(*serial)) : QJsonValue(QJsonValue::Null));
  object.insert("time", QString::fromStdString(time));
  const std::string bytes =
      QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
  // Whatever stands at the note's name (a note already taken into the journal, a planted link)
  // goes: the note is always a new file of this process's.
  if (::unlink(note.c_str()) != 0 && errno != ENOENT) {
    error = SystemError(note, "cannot replace the note of the part in progress", errno);
    return false;
  }
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = SystemError(note, "cannot note the part in progress", errno);
    return false;
  }
  bool written = WriteAll(fd, bytes);
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  written = written && synced == 0;
  const int e = errno;
  ::close(fd);
  if (!written) {
    error = SystemError(note, "cannot note the part in progress", e != 0 ? e : EIO);
    ::unlink(note.c_str());
    return false;
  }
  SyncFolder(path_);
  return true;
}

void Journal::RemoveNote() {
  if (::unlink(NotePath(path_).c_str()) == 0) SyncFolder(path_);
}

bool Journal::Create(std::string& error) {
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error = SystemError(path_, "cannot make the journal", errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = SystemError(path_, "cannot lock the journal", errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The new name is on the disk too, not only the lines behind it.
  SyncFolder(path_);
  return true;
}

bool Journal::Begin(std::string& error) { return fd_ >= 0 || Create(error); }

bool Journal::Append(JournalEntry entry, std::string& error) {
  if (!Begin(error)) return false;
  std::string bytes;
  if (first_append_ && (history_.cut_last_line || history_.ends_without_line_end)) {
    bytes = "\n";  // the cut line stays a line of its own
    entry.after_cut_line = history_.cut_last_line;
  }
  bytes += Line(entry) + "\n";
  if (!WriteAll(fd_, bytes)) {
    error = SystemError(path_, "cannot write the journal", errno != 0 ? errno : EIO);
    return false;
  }
  int synced = 0;
  do {
    synced = ::fsync(fd_);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) {
    error = SystemError(path_, "cannot flush the journal to the disk", errno);
    return false;
  }
  first_append_ = false;
  RemoveNote();
  return true;
}

std::string Journal::Line(const JournalEntry& entry) {
  QJsonObject object;
  object.insert("time", QString::fromStdString(entry.time));
  object.insert("part", entry.part);
  object.insert("serial", entry.serial ? QJsonValue(static_cast<qint64>(*entry.serial))
                                       : QJsonValue(QJsonValue::Null));
  object.insert("serial_used", entry.serial_used);
  object.insert("file", QString::fromStdString(entry.file));
  object.insert("sha256", QString::fromStdString(entry.sha256));
  object.insert("config", Word(entry.config));
  if (entry.ids) {
    QJsonArray ids;
    for (std::int32_t word : *entry.ids) ids.append(Word(word));
    object.insert("ids", ids);
  } else {
    object.insert("ids", QJsonValue(QJsonValue::Null));
  }
  object.insert("outcome", QString::fromStdString(entry.outcome));
  if (!entry.report.empty()) {
    QJsonArray report;
    for (const std::string& line : entry.report) report.append(QString::fromStdString(line));
    object.insert("report", report);
  }
  if (!entry.detail.empty()) object.insert("detail", QString::fromStdString(entry.detail));
  if (!entry.signal.empty()) object.insert("signal", QString::fromStdString(entry.signal));
  if (!entry.phase.empty()) object.insert("phase", QString::fromStdString(entry.phase));
  if (entry.stop_word) object.insert("word", Word(*entry.stop_word));
  object.insert("seconds", Rounded(entry.seconds, 3));
  QJsonObject pulses;
  pulses.insert("count", entry.pulses.count);
  if (entry.pulses.timed && entry.pulses.count > 0) {
    pulses.insert("shortest_us", Rounded(entry.pulses.shortest_us, 2));
    pulses.insert("median_us", Rounded(entry.pulses.median_us, 2));
    pulses.insert("p99_us", Rounded(entry.pulses.p99_us, 2));
    pulses.insert("longest_us", Rounded(entry.pulses.longest_us, 2));
  }
  object.insert("pulses", pulses);
  object.insert("bit_wait_us", entry.bit_wait_us);
  if (entry.after_cut_line) object.insert("after_cut_line", true);
  for (const auto& [key, value] : entry.extra) {
    object.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string DefaultJournalPath(const std::string& program_file) {
  const std::filesystem::path file(program_file);
  return (file.parent_path() / (file.stem().string() + ".journal.jsonl")).string();
}

std::string UtcTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Sha256Hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

}  // namespace corvane
