// Files the programs write, written whole (POSIX): the text goes to a new file beside the target,
// created exclusively under a name nobody can guess, flushed to disk, given the target's mode and
// renamed over it. A crash at any point leaves the target as it was, and no one sharing the
// directory can plant a link or a file where the temporary will be.
//
// The temporary is DIR/.NAME<tag>XXXXXXXXXXXXXXXX (sixteen random hex digits), so that whoever
// owns NAME can find the leftovers of a save that was killed (RemoveTemporariesOf).
#pragma once

#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace corvlink {

// The directory that holds `path` and the name in it.
inline std::string DirectoryPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

inline std::string NamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a file that is not a regular one is, in words: "a directory", "a device", ...
inline const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

inline constexpr std::size_t kRandomDigits = 16;

// The start of the temporaries' names for `path`: .NAME<tag>, NAME cut so that the whole name
// stays within the 255 bytes a name may have.
inline std::string TemporaryPrefix(const std::string& path, const char* tag) {
  constexpr std::size_t kNameMax = 255;
  const std::string name = NamePart(path);
  const std::size_t room = kNameMax - kRandomDigits - 1 - std::strlen(tag);
  std::string prefix = ".";  // appended, not "." + ...: GCC 12 at -O3 warns of a false overlap
  prefix.append(name, 0, room).append(tag);
  return prefix;
}

inline std::string TemporaryStem(const std::string& path, const char* tag) {
  return DirectoryPart(path) + "/" + TemporaryPrefix(path, tag);
}

// Creates a temporary for `path` exclusively, never through a link; -1 with `err` on failure.
// `mode` as open(2) takes it (the umask applies).
inline int CreateTemporaryFor(const std::string& path, const char* tag, mode_t mode,
                              std::string& temp_path, int& err) {
  std::random_device random;
  const std::string stem = TemporaryStem(path, tag);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t draw = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(draw));
    temp_path = stem + digits;
    const int fd =
        ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  err = errno;
  return -1;
}

inline bool WriteWhole(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The rename itself must reach the disk too; a directory that cannot be synced is no failure.
inline void SyncDirectoryOf(const std::string& path) {
  const int fd = ::open(DirectoryPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Why an existing `path` may not be replaced: not a regular file, or read-only (no write bit at
// all, which holds for root too, or none for this user). Empty when it may; `mode` is then its
// permission bits. A symbolic link is replaced itself (the caller resolves it when it means the
// target), with the mode a new file gets.
inline std::string CheckReplaceable(const std::string& path, const struct stat& st, mode_t& mode) {
  if (S_ISLNK(st.st_mode)) return {};
  if (!S_ISREG(st.st_mode)) return path + " is " + FileKind(st.st_mode) + ", not a regular file";
  if ((st.st_mode & 0222) == 0) return path + " is read-only (chmod u+w makes it writable)";
  if (::access(path.c_str(), W_OK) != 0) {
    if (errno == EACCES) return path + " is read-only for this user";
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  mode = st.st_mode & 0777;
  return {};
}

// Moves `from` to `to` unless `to` exists (EEXIST then).
inline int MoveIfAbsent(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without it: a second name that cannot replace anything, then the first goes.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

// Writes `text` as the whole of `path`. `replace`: an existing file is replaced (keeping its
// mode); otherwise it is an error. Empty on success, else a sentence naming what failed; `path`
// is then as it was and no temporary is left.
inline std::string WriteFileWhole(const std::string& path, std::string_view text, const char* tag,
                                  bool replace) {
  struct stat st {};
  bool exists = false;
  mode_t mode = 0;
  if (::lstat(path.c_str(), &st) == 0) {
    exists = true;
    if (!replace) return path + " exists";
    if (std::string why = CheckReplaceable(path, st, mode); !why.empty()) return why;
  } else if (errno != ENOENT) {
    return "cannot look at " + path + ": " + std::strerror(errno);
  }
  const bool keep_mode = exists && !S_ISLNK(st.st_mode);
  std::string temp;
  int err = 0;
  // Only its owner can read the temporary of a file whose mode is kept until that mode is set.
  const int fd = CreateTemporaryFor(path, tag, keep_mode ? 0600 : 0666, temp, err);
  if (fd < 0) {
    return "cannot create a file in " + DirectoryPart(path) + ": " + std::strerror(err);
  }
  std::string failure;
  if (!WriteWhole(fd, text)) {
    failure = "cannot write " + temp + ": " + std::strerror(errno);
  } else if (keep_mode && ::fchmod(fd, mode) != 0) {
    failure = "cannot give " + temp + " the mode of " + path + ": " + std::strerror(errno);
  } else if (::fsync(fd) != 0) {
    failure = "cannot flush " + temp + " to disk: " + std::strerror(errno);
  }
  if (::close(fd) != 0 && failure.empty()) {
    failure = "cannot close " + temp + ": " + std::strerror(errno);
  }
  if (failure.empty()) {
    const int moved = replace ? std::rename(temp.c_str(), path.c_str())
                              : MoveIfAbsent(temp.c_str(), path.c_str());
    if (moved != 0) {
      failure = errno == EEXIST && !replace
                    ? path + " exists"
                    : "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    }
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return failure;
  }
  SyncDirectoryOf(path);
  return {};
}

// Whether `rest`, what follows a temporary's prefix, is what a save puts there: the random
// digits of CreateTemporaryFor, or the process id and a count (PID-N) of a save on Windows.
inline bool IsTemporarySuffix(std::string_view rest) {
  const auto all = [](std::string_view text, auto is) {
    if (text.empty()) return false;
    for (const char c : text) {
      if (!is(c)) return false;
    }
    return true;
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (rest.size() == kRandomDigits &&
      all(rest, [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); })) {
    return true;
  }
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && all(rest.substr(0, dash), digit) &&
         all(rest.substr(dash + 1), digit);
}

// Removes what saves of `path` killed before their rename left: this user's regular files beside
// it named as a save names its temporaries (.NAME<tag> and IsTemporarySuffix); a file of any
// other name stays, whatever it starts with. Only for a caller that holds the lock on `path`, so
// that no save of it is under way. Answers how many went.
inline int RemoveTemporariesOf(const std::string& path, const char* tag) {
  const std::string prefix = TemporaryPrefix(path, tag);
  const std::string dir = DirectoryPart(path);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        !IsTemporarySuffix(std::string_view(name).substr(prefix.size()))) {
      continue;
    }
    const std::string full = dir + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace corvlink

#endif  // !_WIN32
