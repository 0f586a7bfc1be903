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
#include <string>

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

TEST(PortLock, DirectPortLockFilesLiveInRunLockElseInTmp) {
  const TempFolder dir("portlock");
  EXPECT_EQ(DirectPortLockPath(0x378, dir.path(), "/fallback"), dir / "corvlink-port-0378.lock");
  EXPECT_EQ(DirectPortLockPath(0x3BC, dir.path(), "/fallback"), dir / "corvlink-port-03BC.lock");
  EXPECT_EQ(DirectPortLockPath(0x278, dir / "no-run-lock", "/fallback"),
            "/fallback/corvlink-port-0278.lock");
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
