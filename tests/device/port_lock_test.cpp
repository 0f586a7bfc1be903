// The port lock between processes, and the simulated part held through it.
#include "backends/port_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backends/sim_backend.h"
#include "common/temp_folder.h"
#include "corvlink.h"
#include "operations.h"

namespace corvlink {
namespace {

namespace fs = std::filesystem;
namespace ops = corvlink::operations;
constexpr int kPort = 0x378;

using corvane_tests::TempFolder;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A child process that takes the lock, says so through a pipe and then waits to be killed.
class LockingChild {
 public:
  explicit LockingChild(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      PortLock lock(path, "the test's port");
      const char answer = lock.Acquire().ok() ? 'y' : 'n';
      [[maybe_unused]] const ssize_t n = ::write(fds[1], &answer, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char answer = 0;
    locked_ = ::read(fds[0], &answer, 1) == 1 && answer == 'y';
    ::close(fds[0]);
  }
  ~LockingChild() { Kill(); }

  // SIGKILL: the child ends as a crash would, without removing its lock file.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool locked() const { return locked_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(PortLock, ASecondHolderIsBusyUntilTheFirstLetsGo) {
  const TempFolder dir("portlock");
  const std::string path = dir / "port.lock";
  auto first = std::make_unique<PortLock>(path, "the test's port");
  ASSERT_TRUE(first->Acquire().ok());
  ASSERT_TRUE(first->Acquire().ok());  // held: repeating is no new lock

  // flock tells two open files apart even in one process.
  PortLock second(path, "the test's port");
  const OpenResult busy = second.Acquire();
  EXPECT_EQ(busy.code, kPortBusy);
  EXPECT_EQ(busy.reason, "another program (process " + std::to_string(::getpid()) +
                             ") is using the test's port (lock " + path +
                             "); wait for it to finish");
  EXPECT_FALSE(second.held());

  first.reset();
  EXPECT_FALSE(Exists(path));          // the holder removes its lock file
  EXPECT_TRUE(second.Acquire().ok());  // tried again, and free now
  EXPECT_TRUE(second.held());
}

TEST(PortLock, AnotherProcessHoldsItAndACrashedHolderLeavesNoLock) {
  const TempFolder dir("portlock");
  const std::string path = dir / "port.lock";
  LockingChild child(path);
  ASSERT_TRUE(child.locked());

  PortLock lock(path, "the test's port");
  const OpenResult busy = lock.Acquire();
  EXPECT_EQ(busy.code, kPortBusy);
  EXPECT_NE(busy.reason.find("(process " + std::to_string(child.pid()) + ")"), std::string::npos)
      << busy.reason;

  child.Kill();
  ASSERT_TRUE(Exists(path));  // left behind by the crash, but no longer locked
  EXPECT_TRUE(lock.Acquire().ok());
}

TEST(PortLock, ALockFileThatCannotBeMadeIsASystemError) {
  const TempFolder dir("portlock");
  struct Case {
    const char* name;
    std::string path;
  };
  fs::create_directory(dir / "a-directory.lock");
  fs::create_symlink(dir / "elsewhere", dir / "a-link.lock");
  for (const Case& c :
       {Case{"missing directory", dir / "missing/port.lock"},
        Case{"directory", dir / "a-directory.lock"}, Case{"symbolic link", dir / "a-link.lock"}}) {
    PortLock lock(c.path, "the test's port");
    const OpenResult r = lock.Acquire();
    EXPECT_EQ(r.code, kPortSystemError) << c.name;
    EXPECT_NE(r.reason.find(c.path), std::string::npos) << c.name << ": " << r.reason;
    EXPECT_FALSE(lock.held()) << c.name;
  }
  EXPECT_FALSE(Exists(dir / "elsewhere"));  // a link is never followed to make a file
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Files that are already at the lock's name when it is taken. A file that is not this user's own
// with one name is locked as it is and never written, so a planted hard link cannot have its
// target's contents replaced by a process id.
TEST(PortLock, AFileFoundAtTheLockIsWrittenOnlyWhenItIsOursAlone) {
  struct Case {
    const char* name;
    bool hard_link;    // the lock's name is a second name of a victim's file
    bool other_owner;  // the file belongs to another user (needs root to set up)
    bool pid_written;
  };
  for (const Case& c : {Case{"a stale lock of ours", false, false, true},
                        Case{"a hard link to a victim's file", true, false, false},
                        Case{"another user's file", false, true, false},
                        Case{"another user's hard link", true, true, false}}) {
    if (c.other_owner && ::geteuid() != 0) continue;  // only root can give a file away
    const TempFolder dir("portlock");
    const std::string victim = dir / "victim.txt";
    const std::string path = dir / "port.lock";
    Write(c.hard_link ? victim : path, "precious\n");
    if (c.hard_link) {
      ASSERT_EQ(::link(victim.c_str(), path.c_str()), 0) << c.name;
    }
    if (c.other_owner) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << c.name;
    }
    {
      PortLock lock(path, "the test's port");
      ASSERT_TRUE(lock.Acquire().ok()) << c.name;
      const std::string pid = std::to_string(::getpid()) + "\n";
      EXPECT_EQ(Read(path), c.pid_written ? pid : "precious\n") << c.name;
      // Whoever waits is still told that the port is busy.
      PortLock second(path, "the test's port");
      EXPECT_EQ(second.Acquire().code, kPortBusy) << c.name;
    }
    if (c.hard_link) {
      EXPECT_EQ(Read(victim), "precious\n") << c.name;
    }
  }
}

TEST(PortLock, AFifoAtTheLockIsRefusedWithoutWaitingForAWriter) {
  const TempFolder dir("portlock");
  const std::string path = dir / "port.lock";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  PortLock lock(path, "the test's port");
  const OpenResult r = lock.Acquire();
  EXPECT_EQ(r.code, kPortSystemError);
  EXPECT_NE(r.reason.find("is not a regular file"), std::string::npos) << r.reason;
}

// The holder removes the file it locked, and not a file that has taken its name since.
TEST(PortLock, TheHolderRemovesOnlyTheFileItLocked) {
  const TempFolder dir("portlock");
  const std::string path = dir / "port.lock";
  {
    PortLock lock(path, "the test's port");
    ASSERT_TRUE(lock.Acquire().ok());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    Write(path, "someone else's\n");
  }
  EXPECT_EQ(Read(path), "someone else's\n");
}

TEST(PortLock, DirectPortLockFilesAreNamedAfterTheDataRegister) {
  EXPECT_EQ(DirectPortLockPath(0x378), "/run/corvane/corvlink-port-0378.lock");
  EXPECT_EQ(DirectPortLockPath(0x3BC, "/some/dir"), "/some/dir/corvlink-port-03BC.lock");
}

// The direct backend's locks go only where no other user can make a file first and hold it.
TEST(PortLock, TheDirectLockDirectoryIsMadeOrRefusedWhenOthersCouldWriteIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;  // sets up the directory's name
    const char* refusal;                              // null: taken
  };
  const auto mode = [](mode_t m) {
    return [m](const std::string& d) {
      fs::create_directory(d);
      ::chmod(d.c_str(), m);
    };
  };
  std::vector<Case> cases = {
      {"missing: made", [](const std::string&) {}, nullptr},
      {"0755", mode(0755), nullptr},
      {"0700", mode(0700), nullptr},
      {"0777", mode(0777), "may be written by other users"},
      {"1777 like /run/lock", mode(01777), "may be written by other users"},
      {"0775", mode(0775), "may be written by other users"},
      {"a plain file", [](const std::string& d) { Write(d, "x"); }, "is no directory"},
      {"a link to a good directory",
       [](const std::string& d) {
         fs::create_directory(d + "-real");
         ::chmod((d + "-real").c_str(), 0755);
         fs::create_directory_symlink(d + "-real", d);
       },
       "is no directory"},
      {"its parent missing", [](const std::string& d) { fs::remove(fs::path(d).parent_path()); },
       "cannot make the lock directory"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's",
                     [](const std::string& d) {
                       fs::create_directory(d);
                       ::chmod(d.c_str(), 0755);
                       ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
                     },
                     "belongs to user 65534"});
  }
  for (const Case& c : cases) {
    const TempFolder dir("portlock");
    const std::string parent = dir / "run";
    fs::create_directory(parent);
    const std::string where = parent + "/corvane";
    c.prepare(where);
    const std::string why = PrepareLockDirectory(where);
    if (c.refusal == nullptr) {
      EXPECT_EQ(why, "") << c.name;
      struct stat st {};
      ASSERT_EQ(::lstat(where.c_str(), &st), 0) << c.name;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
      EXPECT_EQ(st.st_mode & 022, 0u) << c.name;
      PortLock lock(DirectPortLockPath(0x378, where), "parallel port 0x378 (direct I/O)");
      EXPECT_TRUE(lock.Acquire().ok()) << c.name;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
      EXPECT_NE(why.find(where), std::string::npos) << c.name << ": " << why;
      EXPECT_FALSE(Exists(where + "/corvlink-port-0378.lock")) << c.name;
    }
  }
}

// The simulated part through the backend: a second user of FILE is refused, and reads FILE only
// once it holds the part, so it sees what the first one wrote and never saves older memory.
TEST(SimBackendLock, ASecondUserIsRefusedAndLaterSeesWhatTheFirstWrote) {
  const TempFolder dir("portlock");
  const std::string file = dir / "part.hex";
  auto first = MakeSimBackend(file, {}, nullptr);
  auto second = MakeSimBackend(file, {}, nullptr);
  ASSERT_TRUE(first->Open(kPort).ok());

  const OpenResult busy = second->Open(kPort);
  EXPECT_EQ(busy.code, kPortBusy);
  EXPECT_NE(busy.reason.find("is using the simulated part " + file + " (lock " + file + ".lock)"),
            std::string::npos)
      << busy.reason;
  // Driven anyway, the refused backend does nothing to the part.
  ops::WriterInit(*second, kPort);
  ops::WriterModeSet(*second, kPort);
  EXPECT_NE(ops::RomCodeWrite(*second, 0, kPort, 0x0000, 0), ops::kOk);
  ops::WriterInit(*second, kPort);

  ops::WriterInit(*first, kPort);
  ops::WriterModeSet(*first, kPort);
  ASSERT_EQ(ops::RomCodeWrite(*first, 0, kPort, 0x1234, 0), ops::kOk);
  ops::WriterInit(*first, kPort);
  first.reset();  // the process ends: memory saved, then the part let go

  ASSERT_TRUE(second->Open(kPort).ok());
  ops::WriterInit(*second, kPort);
  ops::WriterModeSet(*second, kPort);
  EXPECT_EQ(ops::RomCodeRead(*second, kPort, 0), ops::MakeParity(0x1234));
  ops::WriterInit(*second, kPort);
  second.reset();
  EXPECT_FALSE(Exists(file + ".lock"));
}

// Every spelling of one part's file takes the one lock of the file it names, so two programs
// never write one part at once through a link or another path.
TEST(SimBackendLock, EverySpellingOfOneFileIsOnePart) {
  struct Case {
    const char* name;
    const char* other;  // the second program's spelling of real.hex, inside the folder
  };
  for (const Case& c :
       {Case{"a link to the file", "link.hex"}, Case{"a link to a link", "link2.hex"},
        Case{"a dot in the path", "./real.hex"},
        Case{"a way round through a folder", "sub/../real.hex"},
        Case{"a link to the folder", "folder-link/real.hex"}}) {
    for (const bool exists : {true, false}) {
      const TempFolder dir("portlock");
      const std::string real = dir / "real.hex";
      if (exists) Write(real, ":00000001FF\r\n");
      fs::create_symlink(real, dir / "link.hex");
      fs::create_symlink(dir / "link.hex", dir / "link2.hex");
      fs::create_directory(dir / "sub");
      fs::create_directory_symlink(dir.path(), dir / "folder-link");
      auto first = MakeSimBackend(real, {}, nullptr);
      ASSERT_TRUE(first->Open(kPort).ok()) << c.name;
      auto second = MakeSimBackend(dir / c.other, {}, nullptr);
      const OpenResult busy = second->Open(kPort);
      EXPECT_EQ(busy.code, kPortBusy) << c.name << (exists ? "" : ", no file yet");
      EXPECT_NE(busy.reason.find(dir / c.other), std::string::npos) << busy.reason;
      first.reset();
      EXPECT_TRUE(second->Open(kPort).ok()) << c.name;
    }
  }
}

TEST(SimBackendLock, APartHeldByAnotherProcessIsBusyAndFreeAfterIt) {
  const TempFolder dir("portlock");
  const std::string file = dir / "part.hex";
  LockingChild child(file + ".lock");
  ASSERT_TRUE(child.locked());
  auto sim = MakeSimBackend(file, {}, nullptr);
  EXPECT_EQ(sim->Open(kPort).code, kPortBusy);
  child.Kill();
  EXPECT_TRUE(sim->Open(kPort).ok());
}

TEST(SimBackendLock, ALockFileThatCannotBeMadeIsASimFileError) {
  const TempFolder dir("portlock");
  const std::string file = dir / "part.hex";
  fs::create_directory(file + ".lock");
  auto sim = MakeSimBackend(file, {}, nullptr);
  const OpenResult r = sim->Open(kPort);
  EXPECT_EQ(r.code, kPortSimFileError);
  EXPECT_NE(r.reason.find(file + ".lock"), std::string::npos) << r.reason;
}

}  // namespace
}  // namespace corvlink
