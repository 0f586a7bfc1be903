#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string_view>

#include "option_names.h"

namespace corvane {
namespace {

// A note is some 80 bytes; anything this large is no note.
constexpr std::size_t kLargestNote = 1024;
// A note of several parts in progress: a line for each.
constexpr std::size_t kLargestNotes = kLargestNote * kMostPartsInProgress;

std::string SystemError(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

QString Word(std::int32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word) & 0xFFFFu);
  return QString::fromLatin1(text);
}

QJsonArray IdArray(const IdWords& ids) {
  QJsonArray words;
  for (std::int32_t word : ids) words.append(Word(word));
  return words;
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

// A word as the journal gives it ("0x3F32"), or nothing.
std::optional<std::int32_t> NotedWord(const QJsonValue& value) {
  if (!value.isString() || !value.toString().startsWith("0x")) return std::nullopt;
  bool ok = false;
  const int word = value.toString().toInt(&ok, 16);
  if (!ok || word < 0 || word > 0xFFFF) return std::nullopt;
  return word;
}

// The serial record's keys, beside the others of a line or a note.
void InsertRecord(QJsonObject& object, const SerialRecord& record) {
  if (record.line) object.insert("serial_line", *record.line);
  if (!record.source_sha256.empty()) {
    object.insert("serial_source_sha256", QString::fromStdString(record.source_sha256));
  }
  object.insert("serial_address", Word(record.address));
  QJsonArray words;
  for (std::int32_t word : record.words) words.append(Word(word));
  object.insert("serial_words", words);
}

// The serial record a line or a note gives; nothing when it gives none. `valid` false when the
// keys are there but not of their form.
std::optional<SerialRecord> TakeRecord(const QJsonObject& object, bool& valid) {
  valid = true;
  if (!object.contains("serial_words") && !object.contains("serial_line")) return std::nullopt;
  SerialRecord record;
  if (object.contains("serial_line")) {
    const qint64 line = object.value("serial_line").toInteger(-1);
    if (line < 1 || line > std::numeric_limits<int>::max()) {
      valid = false;
      return std::nullopt;
    }
    record.line = static_cast<int>(line);
  }
  record.source_sha256 = object.value("serial_source_sha256").toString().toStdString();
  if (object.contains("serial_words")) {
    const auto address = NotedWord(object.value("serial_address"));
    const QJsonValue words = object.value("serial_words");
    if (!address || !words.isArray()) {
      valid = false;
      return std::nullopt;
    }
    record.address = *address;
    for (const QJsonValue& word : words.toArray()) {
      const auto value = NotedWord(word);
      if (!value) {
        valid = false;
        return std::nullopt;
      }
      record.words.push_back(*value);
    }
  }
  return record;
}

// A whole line's part: its number and serial. False, with why, when it is no part of a journal.
bool TakeLine(const QJsonObject& object, JournalHistory& history, std::string& why) {
  const qint64 part = object.value("part").toInteger(-1);
  if (part < 1 || part > kLargestPart) {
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
  bool record_valid = true;
  const std::optional<SerialRecord> record = TakeRecord(object, record_valid);
  if (!record_valid) {
    why = "its serial's record (serial_line, serial_address, serial_words) is not of its form";
    return false;
  }
  const bool used = object.value("serial_used").toBool(true);
  if (record && record->line && used) {
    history.used_serial_lines.emplace_back(record->source_sha256, *record->line);
    history.any_serial = true;
  }
  if (record && !record->words.empty() && used) {
    history.used_serial_words.emplace_back(record->address, record->words);
  }
  ++history.lines;
  history.last_part = std::max(history.last_part, static_cast<int>(part));
  history.last_sha256 = object.value("sha256").toString().toStdString();
  history.given_back_serial.reset();
  if (number) {
    history.any_serial = true;
    // A line that does not say whether its serial was used is taken as having used it.
    if (used) {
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

// The note in `text`, or nothing when it is no note: one line with its line end, one JSON object
// of the note's keys alone, a part number a journal can hold.
std::optional<UnfinishedPart> ParseNote(const std::string& text) {
  if (text.empty() || text.size() > kLargestNote || text.find('\n') != text.size() - 1) {
    return std::nullopt;
  }
  std::string why;
  const auto object = ParseLine(std::string_view(text).substr(0, text.size() - 1), why);
  if (!object) return std::nullopt;
  for (auto key = object->begin(); key != object->end(); ++key) {
    if (key.key() != "part" && key.key() != "serial" && key.key() != "time" &&
        key.key() != "config" && key.key() != "ids" && key.key() != "serial_line" &&
        key.key() != "serial_source_sha256" && key.key() != "serial_address" &&
        key.key() != "serial_words" && key.key() != "socket") {
      return std::nullopt;
    }
  }
  UnfinishedPart note;
  const QJsonValue part = object->value("part");
  const qint64 number = part.isDouble() ? part.toInteger(-1) : -1;
  if (number < 1 || number > kLargestPart || !object->value("time").isString()) {
    return std::nullopt;
  }
  note.part = static_cast<int>(number);
  note.time = object->value("time").toString().toStdString();
  if (object->contains("socket")) {
    const QJsonValue socket = object->value("socket");
    const qint64 socket_number = socket.isDouble() ? socket.toInteger(-1) : -1;
    if (socket_number < 1 || socket_number > kMostPartsInProgress) return std::nullopt;
    note.socket = static_cast<int>(socket_number);
  }
  const QJsonValue serial = object->value("serial");
  if (serial.isDouble()) {
    const qint64 value = serial.toInteger(-1);
    if (value < 0) return std::nullopt;
    note.serial = static_cast<std::uint64_t>(value);
  } else if (!serial.isNull()) {
    return std::nullopt;
  }
  if (object->contains("config")) {
    const QJsonValue config = object->value("config");
    note.config_noted = true;
    if (!config.isNull()) {
      note.config = NotedWord(config);
      if (!note.config) return std::nullopt;
    }
  }
  if (object->contains("ids")) {
    const QJsonValue ids = object->value("ids");
    note.ids_noted = true;
    if (!ids.isNull()) {
      const QJsonArray words = ids.toArray();
      if (!ids.isArray() || words.size() != corvlink::kIdWords) return std::nullopt;
      IdWords noted{};
      for (qsizetype i = 0; i < words.size(); ++i) {
        const auto word = NotedWord(words.at(i));
        if (!word) return std::nullopt;
        noted[static_cast<std::size_t>(i)] = *word;
      }
      note.ids = noted;
    }
  }
  bool valid = true;
  note.serial_record = TakeRecord(*object, valid);
  if (!valid) return std::nullopt;
  return note;
}

// The notes in `text`, a line each, or nothing when any line is no note (or names a part not
// after the line before).
std::optional<std::vector<UnfinishedPart>> ParseNotes(const std::string& text) {
  if (text.empty() || text.size() > kLargestNotes || text.back() != '\n') return std::nullopt;
  std::vector<UnfinishedPart> notes;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    const auto note = ParseNote(text.substr(from, end + 1 - from));
    // The parts in the order they were begun, which is the order of their numbers.
    if (!note || notes.size() >= static_cast<std::size_t>(kMostPartsInProgress) ||
        (!notes.empty() && note->part <= notes.back().part)) {
      return std::nullopt;
    }
    notes.push_back(*note);
    from = end + 1;
  }
  return notes;
}

// The text of the small regular file at `path`, not through a link; false when there is none, or
// it is something else.
bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool read = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= kLargestNotes) {
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    ssize_t n = 0;
    do {
      n = ::pread(fd, text.data(), text.size(), 0);
    } while (n < 0 && errno == EINTR);
    read = n >= 0;
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return read;
}

bool SyncFile(int fd) {
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

// The errors that say the file system keeps no extended attributes.
bool NoAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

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

bool Journal::ReadText(int fd, const std::string& path, std::int64_t size, std::int64_t largest,
                       std::string& text, std::string& error) {
  if (size > largest) {
    error = path + ": larger than any journal of parts: this is not a journal";
    return false;
  }
  text.assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = SystemError(path, "cannot read the journal", errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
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
      error = path + ": the journal is a symbolic link; give the file it stands for as " +
              flag::kJournal + ", or remove the link";
      return false;
    }
    if (errno == ENOENT) {
      existed_ = false;
      history_ = {};
      ReadNotes();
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
  std::string text;
  if (!ReadText(fd, path, st.st_size, largest_bytes_, text, error)) {
    ::close(fd);
    return false;
  }
  std::string why;
  if (!ReadHistory(text, history_, why)) {
    ::close(fd);
    error = path + ": " + why + "; it was left as it is";
    return false;
  }
  fd_ = fd;
  existed_ = true;
  ReadNotes();
  return true;
}

std::string Journal::NotePath(const std::string& journal_path) { return journal_path + ".part"; }

bool Journal::IsNote(const std::string& text) { return ParseNotes(text).has_value(); }

// The notes of a part in progress that a batch left: the one on the journal file, and one in the
// file beside it (where the file system keeps no attributes, or an older program noted its part).
void Journal::ReadNotes() {
  if (fd_ >= 0) {
    std::string bytes(kLargestNotes, '\0');
    const ssize_t n = ::fgetxattr(fd_, kNoteAttribute, bytes.data(), bytes.size());
    if (n > 0) {
      note_attribute_ = true;
      bytes.resize(static_cast<std::size_t>(n));
      TakeNotes(bytes);
    }
  }
  std::string text;
  if (ReadSmallFile(NotePath(path_), text) && IsNote(text)) {
    note_file_ = true;
    TakeNotes(text);
  }
}

// The note's first part as the part the batch ended in; the parts noted beside it (several
// sockets) after it. A note is taken when it names a part after the journal's last (a note that
// names a part with a line was left between the line and its removal).
void Journal::TakeNotes(const std::string& text) {
  const auto notes = ParseNotes(text);
  if (!notes) return;
  for (std::size_t i = 0; i < notes->size(); ++i) {
    const UnfinishedPart& note = (*notes)[i];
    highest_noted_part_ = std::max(highest_noted_part_, note.part);
    if (note.part <= history_.last_part) continue;
    // A second note's first part stands in the first one's place.
    if (i == 0 && !history_.unfinished.empty()) {
      history_.unfinished.front() = note;
    } else {
      history_.unfinished.push_back(note);
    }
    if (note.serial_record && note.serial_record->line) {
      history_.used_serial_lines.emplace_back(note.serial_record->source_sha256,
                                              *note.serial_record->line);
    }
    if (note.serial_record && !note.serial_record->words.empty()) {
      history_.used_serial_words.emplace_back(note.serial_record->address,
                                              note.serial_record->words);
    }
    history_.last_part = note.part;
    if (note.serial) {
      history_.used_serials.push_back(*note.serial);
      history_.last_used_serial = note.serial;
      history_.given_back_serial.reset();
      history_.any_serial = true;
    }
  }
}

bool Journal::HasRoomForAPart(std::string& error) const {
  struct stat st {};
  const std::int64_t size = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : 0;
  if (size + kRoomForAPartsLine <= largest_bytes_) return true;
  error = path_ + ": the journal holds " + std::to_string(size) +
          " bytes, too near the most a journal is read back with (" +
          std::to_string(largest_bytes_) + ") for another part's line: start a new journal (" +
          flag::kJournal + ") for the next parts";
  return false;
}

bool Journal::BeginPart(int part, std::optional<std::uint64_t> serial, const std::string& time,
                        std::optional<std::int32_t> config, const std::optional<IdWords>& ids,
                        const std::optional<SerialRecord>& record, std::optional<int> socket,
                        std::string& error) {
  if (!HasRoomForAPart(error) || !Begin(error)) return false;
  QJsonObject object;
  object.insert("part", part);
  if (socket) object.insert("socket", *socket);
  object.insert("serial",
                serial ? QJsonValue(static_cast<qint64>(*serial)) : QJsonValue(QJsonValue::Null));
  object.insert("time", QString::fromStdString(time));
  object.insert("config", config ? QJsonValue(Word(*config)) : QJsonValue(QJsonValue::Null));
  object.insert("ids", ids ? QJsonValue(IdArray(*ids)) : QJsonValue(QJsonValue::Null));
  if (record) InsertRecord(object, *record);
  const std::string line =
      QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
  // The parts still in progress keep their lines, this one after them.
  std::string bytes;
  for (const auto& [noted, text] : in_progress_) bytes += text;
  bytes += line;
  if (!WriteNote(bytes, error)) return false;
  in_progress_.emplace_back(part, line);
  return true;
}

bool Journal::WriteNote(const std::string& bytes, std::string& error) {
  if (note_in_attribute_) {
    if (::fsetxattr(fd_, kNoteAttribute, bytes.data(), bytes.size(), 0) == 0) {
      note_attribute_ = true;
      if (!SyncFile(fd_)) {
        error = SystemError(path_, "cannot note the part in progress", errno);
        return false;
      }
      // A note an earlier batch left beside the journal was taken already: it goes.
      if (note_file_) RemoveNoteFile();
      return true;
    }
    if (!NoAttributes(errno)) {
      error = SystemError(path_, "cannot note the part in progress on the journal", errno);
      return false;
    }
  }
  return WriteNoteFile(bytes, error);
}

// The note as the file beside the journal: made whole under a new name of its own and renamed
// over the note's name, which may hold only a note (never another file replaced).
bool Journal::WriteNoteFile(const std::string& bytes, std::string& error) {
  const std::string note = NotePath(path_);
  struct stat st {};
  if (::lstat(note.c_str(), &st) == 0) {
    std::string text;
    if (!ReadSmallFile(note, text) || !IsNote(text)) {
      error = note +
              ": the journal's note of the part in progress goes here, but this file is no such "
              "note; move it away (it was left as it is)";
      return false;
    }
  }
  const std::filesystem::path where(note);
  std::string temp = (where.parent_path() / ("." + where.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(note, "cannot note the part in progress", errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes) && SyncFile(fd);
  const int e = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), note.c_str()) != 0) {
    error = SystemError(note, "cannot note the part in progress", written ? errno : e);
    ::unlink(temp.c_str());
    return false;
  }
  note_file_ = true;
  SyncFolder(path_);
  return true;
}

void Journal::RemoveNote() {
  if (note_attribute_ && fd_ >= 0) {
    // A note left behind names a part with a line: never taken again.
    ::fremovexattr(fd_, kNoteAttribute);
  }
  if (note_file_) RemoveNoteFile();
}

void Journal::RemoveNoteFile() {
  const std::string note = NotePath(path_);
  std::string text;
  if (ReadSmallFile(note, text) && IsNote(text) && ::unlink(note.c_str()) == 0) {
    SyncFolder(path_);
  }
  note_file_ = false;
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
  const auto noted = std::find_if(in_progress_.begin(), in_progress_.end(),
                                  [&entry](const auto& part) { return part.first == entry.part; });
  const bool was_noted = noted != in_progress_.end();
  if (was_noted) in_progress_.erase(noted);
  if (!in_progress_.empty()) {
    // The parts still in progress stay noted; a note that could not be written again keeps this
    // part too, which a batch that goes on passes over (it has its line).
    std::string bytes, ignored;
    for (const auto& [part, text] : in_progress_) bytes += text;
    WriteNote(bytes, ignored);
  } else if (was_noted || entry.part >= highest_noted_part_) {
    // (The parts an earlier batch left noted get their lines first, the last of them removing
    // the note.)
    RemoveNote();
  }
  return true;
}

std::string Journal::Line(const JournalEntry& entry) {
  QJsonObject object;
  object.insert("time", QString::fromStdString(entry.time));
  object.insert("part", entry.part);
  if (entry.socket) object.insert("socket", *entry.socket);
  object.insert("serial", entry.serial ? QJsonValue(static_cast<qint64>(*entry.serial))
                                       : QJsonValue(QJsonValue::Null));
  object.insert("serial_used", entry.serial_used);
  object.insert("file", QString::fromStdString(entry.file));
  object.insert("sha256", QString::fromStdString(entry.sha256));
  object.insert("config",
                entry.config ? QJsonValue(Word(*entry.config)) : QJsonValue(QJsonValue::Null));
  object.insert("ids", entry.ids ? QJsonValue(IdArray(*entry.ids)) : QJsonValue(QJsonValue::Null));
  if (entry.serial_record) InsertRecord(object, *entry.serial_record);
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
  if (entry.pulse_warning) {
    QJsonObject warning;
    warning.insert("longest_us", Rounded(entry.pulses.longest_us, 2));
    warning.insert("bound_us", *entry.pulse_warning);
    object.insert("pulse_warning", warning);
  }
  object.insert("bit_wait_us", entry.bit_wait_us);
  if (entry.after_cut_line) object.insert("after_cut_line", true);
  for (const auto& [key, value] : entry.extra) {
    object.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

bool Journal::UsedSerialRecords(const std::string& text, std::vector<SerialRecord>& records,
                                int& without_words, std::string& error) {
  JournalHistory history;
  if (!ReadHistory(text, history, error)) return false;
  records.clear();
  without_words = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    std::string why;
    const auto object = ParseLine(line, why);
    if (!object) continue;  // a cut line, which ReadHistory let pass
    const bool has_serial =
        !object->value("serial").isNull() && !object->value("serial").isUndefined();
    bool valid = true;
    const auto record = TakeRecord(*object, valid);
    if (!object->value("serial_used").toBool(true) || (!has_serial && !record)) continue;
    if (!record || record->words.empty()) {
      ++without_words;
      continue;
    }
    records.push_back(*record);
  }
  return true;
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
