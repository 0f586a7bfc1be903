#include "sim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include "../windows_api.h"
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hex_record.h"
#include "hex_text.h"
#include "whole_file.h"

namespace corvlink {
namespace {

// The temporaries of a save: .NAME.tmp-... beside NAME.
constexpr const char* kTemporaryTag = ".tmp-";

#if defined(_WIN32)
constexpr int kReadFlags = O_RDONLY | O_BINARY;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
long ProcessId() { return static_cast<long>(_getpid()); }
// rename() does not replace an existing file on Windows.
int MoveOver(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = EACCES;
  return -1;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in FILE's directory that no other save (of this or another process) uses; O_EXCL makes
// sure of it.
int CreateTemporary(const std::string& path, std::string& temp_path, int& err) {
  static std::atomic<unsigned> serial{0};
  const std::string stem =
      DirectoryOf(path) + "/." + BaseName(path) + kTemporaryTag + std::to_string(ProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = stem + std::to_string(serial.fetch_add(1));
    const int fd = ::open(temp_path.c_str(), kCreateFlags, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  err = errno;
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const int n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
#endif

// Far larger than any listing of the part's words; keeps a wrong FILE (a disk image, say) out of
// memory.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

std::string Describe(char c) {
  if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
  return "byte " + HexText(static_cast<unsigned char>(c), 2);
}

std::string SystemError(int err) { return std::strerror(err); }

// Why `line` is no record, in the file's own words.
std::string RecordFault(std::string_view line, const HexRecordFault& fault) {
  const std::string column = " at column " + std::to_string(fault.column);
  // Past the byte count, what it says.
  const auto count = [&] { return std::to_string(HexDigit(line[1]) * 16 + HexDigit(line[2])); };
  switch (fault.kind) {
    case HexRecordFault::Kind::kNoColon:
      return "a record must start with ':', not with " + Describe(line.front());
    case HexRecordFault::Kind::kNotHexDigit:
      return Describe(line[fault.column - 1]) + column + " is not a hex digit";
    case HexRecordFault::Kind::kEndsInField:
      // A NUL byte ends the fields as the line's end does.
      if (fault.column <= line.size()) {
        return Describe(line[fault.column - 1]) + column + " is not a hex digit";
      }
      switch (fault.field) {
        case HexField::kCount:
          return "record too short: the line ends inside the byte count";
        case HexField::kAddress:
          return "record too short: the line ends inside the address";
        case HexField::kType:
          return "record too short: the line ends inside the record type";
        case HexField::kData:
          return "bad length: the byte count says " + count() +
                 " data bytes, the line ends after " + std::to_string(fault.data_digit) +
                 " of their " + std::to_string(2 * (HexDigit(line[1]) * 16 + HexDigit(line[2]))) +
                 " digits";
        case HexField::kChecksum:
          return "bad length: the byte count says " + count() +
                 " data bytes, the line ends inside the checksum after them";
      }
      break;
    case HexRecordFault::Kind::kAfterChecksum:
      return "bad length: the byte count says " + count() + " data bytes, and " +
             Describe(line[fault.column - 1]) + column + " follows the checksum after them";
    case HexRecordFault::Kind::kChecksum:
      return "bad checksum " + HexText(fault.given, 2) + ", the record needs " +
             HexText(fault.needed, 2);
  }
  return "not a record";
}

// Runs of words that are not erased, cut at 16-byte boundaries, as data records.
void AppendWords(std::string& out, int first_word, int count, const SimMemory& memory) {
  for (int block = 0; block < count; block += 8) {
    int w = 0;
    while (w < 8 && block + w < count) {
      const int address = first_word + block + w;
      if (!memory.Implemented(address) || memory.Cell(address) == memory.erased) {
        ++w;
        continue;
      }
      const int start = w;
      std::vector<std::uint8_t> data;
      while (w < 8 && block + w < count && memory.Implemented(first_word + block + w) &&
             memory.Cell(first_word + block + w) != memory.erased) {
        const std::uint16_t word = memory.Cell(first_word + block + w);
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        ++w;
      }
      AppendHexRecord(
          out, 0x00,
          static_cast<std::uint16_t>(memory.part->byte_address(first_word + block + start)),
          data.data(), data.size());
    }
  }
}

}  // namespace

SimHexParse ParseSimHex(std::string_view text, const PartDescription& part) {
  // The part's memory as byte addresses: the program words from 0, the configuration area from
  // the first ID word to the configuration word.
  const auto kProgramBytes = static_cast<std::uint32_t>(part.byte_address(part.program_words));
  const auto kConfigByteBase = static_cast<std::uint32_t>(part.byte_address(part.id_address));
  const auto kConfigBytes = static_cast<std::uint32_t>(part.byte_address(part.config_area_words()));
  SimMemory memory(part);
  std::uint32_t base = 0;  // from the last 02 or 04 record
  bool any_record = false;
  int line_number = 0;
  auto fail = [&](std::string what) {
    SimHexParse r;
    r.line = line_number;
    r.error = std::move(what);
    return r;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    ++line_number;
    const std::size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    const HexRecordParse parse = ParseHexRecord(line);
    if (!parse.ok) return fail(RecordFault(line, parse.fault));
    const HexRecord& record = parse.record;
    any_record = true;
    const std::size_t count = record.count;
    const std::uint16_t offset = record.offset;
    const std::uint8_t type = record.type;
    const std::uint8_t* data = record.data.data();
    switch (type) {
      case 0x00:
        for (std::size_t i = 0; i < count; ++i) {
          // The offset wraps within its 64 KiB segment, as the format has it.
          const std::uint32_t address = base + ((offset + i) & 0xFFFF);
          int word = -1;
          if (address < kProgramBytes ||
              (address >= kConfigByteBase && address < kConfigByteBase + kConfigBytes)) {
            word = static_cast<int>(address / 2);
          } else {
            return fail("data at byte address " + HexText(address, 4) +
                        " lies outside the part's memory (program bytes " + HexText(0, 4) + ".." +
                        HexText(kProgramBytes - 1, 4) + ", configuration bytes " +
                        HexText(kConfigByteBase, 4) + ".." +
                        HexText(kConfigByteBase + kConfigBytes - 1, 4) + ")");
          }
          if (!memory.Implemented(word)) continue;  // between the ID and configuration words
          std::uint16_t& cell = memory.Cell(word);
          cell = (address & 1) == 0 ? static_cast<std::uint16_t>((cell & 0xFF00) | data[i])
                                    : static_cast<std::uint16_t>((cell & 0x00FF) | data[i] << 8);
        }
        break;
      case 0x01:
        if (count != 0) return fail("bad length: an end record carries no data");
        return {memory, 0, {}};
      case 0x02:
      case 0x04:
        if (count != 2) return fail("bad length: an extended address record carries 2 bytes");
        base = type == 0x02 ? static_cast<std::uint32_t>(data[0] << 8 | data[1]) << 4
                            : static_cast<std::uint32_t>(data[0] << 8 | data[1]) << 16;
        break;
      case 0x03:
      case 0x05:
        if (count != 4) return fail("bad length: a start address record carries 4 bytes");
        break;  // a start address means nothing to a part
      default:
        return fail("unknown record type " + HexText(type, 2));
    }
  }
  if (!any_record) return {memory, 0, {}};  // an empty file: an erased part
  return fail("the records end without an end record (:00000001FF)");
}

std::string FormatSimHex(const SimMemory& memory) {
  std::string out;
  const std::uint8_t upper[] = {0x00, 0x00};
  AppendHexRecord(out, 0x04, 0, upper, sizeof upper);
  AppendWords(out, 0, memory.part->program_words, memory);
  AppendWords(out, memory.part->id_address, memory.part->config_area_words(), memory);
  AppendHexRecord(out, 0x01, 0, nullptr, 0);
  return out;
}

SimFileLoad LoadSimFile(const std::string& path, const PartDescription& part) {
  const std::string what = "the simulated part's file " + path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {SimMemory(part), {}};
    return {std::nullopt, "cannot read " + what + ": " + SystemError(errno)};
  }
  if (S_ISDIR(st.st_mode)) {
    return {std::nullopt, what + " is a directory; name a file"};
  }
  if (!S_ISREG(st.st_mode)) {
    return {std::nullopt, what + " is not a regular file; name a file"};
  }
  if (st.st_size > kMaxFileSize) {
    return {std::nullopt, what + " is too large to be a part's memory; name another file"};
  }
  const int fd = ::open(path.c_str(), kReadFlags);
  if (fd < 0) return {std::nullopt, "cannot read " + what + ": " + SystemError(errno)};
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return {std::nullopt, "cannot read " + what + ": " + SystemError(err)};
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxFileSize)) {
      ::close(fd);
      return {std::nullopt, what + " is too large to be a part's memory; name another file"};
    }
  }
  ::close(fd);
  SimHexParse parsed = ParseSimHex(text);
  if (!parsed.memory) {
    return {std::nullopt, what + " is not valid Intel HEX: line " + std::to_string(parsed.line) +
                              ": " + parsed.error +
                              "; repair the file, or remove it to start with an erased part"};
  }
  return {*parsed.memory, {}};
}

#if defined(_WIN32)

std::string ResolveSimFile(const std::string& path) { return path; }

int RemoveSimTemporaries(const std::string&) { return 0; }

std::string SaveSimFile(const std::string& path, const SimMemory& memory) {
  const std::string text = FormatSimHex(memory);
  std::string temp;
  int err = 0;
  const int fd = CreateTemporary(path, temp, err);
  if (fd < 0) {
    return "cannot create a file in " + DirectoryOf(path) + ": " + SystemError(err);
  }
  std::string failure;
  if (!WriteAll(fd, text)) {
    failure = "cannot write " + temp + ": " + SystemError(errno);
  } else if (_commit(fd) != 0) {
    failure = "cannot flush " + temp + " to disk: " + SystemError(errno);
  }
  if (::close(fd) != 0 && failure.empty()) {
    failure = "cannot close " + temp + ": " + SystemError(errno);
  }
  if (failure.empty() && MoveOver(temp.c_str(), path.c_str()) != 0) {
    failure = "cannot rename " + temp + " to " + path + ": " + SystemError(errno);
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return failure;
  }
  return {};
}

std::string CheckSimFileWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + " is a directory";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if ((st.st_mode & S_IWRITE) == 0) {
      return path + " is read-only; make it writable or name another file";
    }
  }
  std::string temp;
  int err = 0;
  const int fd = CreateTemporary(path, temp, err);
  if (fd < 0) return "cannot create a file in " + DirectoryOf(path) + ": " + SystemError(err);
  ::close(fd);
  ::unlink(temp.c_str());
  return {};
}

#else

std::string ResolveSimFile(const std::string& path) {
  // Links are followed by hand, as far as they go: the last may point at a file not made yet (an
  // erased part), and the save makes it there.
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string to(target, static_cast<std::size_t>(n));
    at = to.front() == '/' ? to : DirectoryPart(at) + "/" + to;
  }
  // The name itself need not exist; its directory is resolved.
  char* dir = ::realpath(DirectoryPart(at).c_str(), nullptr);
  if (dir == nullptr) return at;
  std::string where(dir);
  std::free(dir);
  return (where == "/" ? where : where + "/") + NamePart(at);
}

int RemoveSimTemporaries(const std::string& path) {
  return RemoveTemporariesOf(ResolveSimFile(path), kTemporaryTag);
}

std::string SaveSimFile(const std::string& file, const SimMemory& memory) {
  return WriteFileWhole(ResolveSimFile(file), FormatSimHex(memory), kTemporaryTag, true);
}

std::string CheckSimFileWritable(const std::string& file) {
  const std::string path = ResolveSimFile(file);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return path + " is a directory";
    mode_t mode = 0;
    if (std::string why = CheckReplaceable(path, st, mode); !why.empty()) return why;
  }
  std::string temp;
  int err = 0;
  const int fd = CreateTemporaryFor(path, kTemporaryTag, 0600, temp, err);
  if (fd < 0) return "cannot create a file in " + DirectoryPart(path) + ": " + SystemError(err);
  ::close(fd);
  ::unlink(temp.c_str());
  return {};
}

#endif

}  // namespace corvlink
