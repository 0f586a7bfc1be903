// The standard descriptors a program may be started without: each closed one is /dev/null once
// the program has begun, the next file opened takes a number above them, and which were closed is
// known afterwards. Each case runs in a child process of its own, whose descriptors it may close.
#include "standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"

namespace corvane {
namespace {

struct StreamsCase {
  const char* name;
  bool close[3];
};

// The child's findings, one bit each, as its exit status: 0 when all hold.
int InChild(const StreamsCase& c, const std::string& file) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (c.close[fd]) ::close(fd);
  }
  if (!OpenClosedStandardStreams()) return 1;
  int faults = 0;
  const ClosedStreams closed = StreamsClosedAtStart();
  if (closed.input != c.close[0] || closed.output != c.close[1] || closed.error != c.close[2]) {
    faults |= 2;
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) faults |= 4;
    if (c.close[fd] && !IsNullDevice(fd)) faults |= 8;
    const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    if (c.close[fd] && mode != (fd == 0 ? O_RDONLY : O_WRONLY)) faults |= 16;
  }
  // The next file the program opens is none of them.
  const int next = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (next <= 2) faults |= 32;
  if (c.close[1] && ::write(STDOUT_FILENO, "out\n", 4) != 4) faults |= 64;
  ::close(next);
  return faults;
}

TEST(StandardStreams, EachClosedOneIsNullAndTheNextFileTakesANumberAboveThem) {
  const StreamsCase cases[] = {
      {"none closed", {false, false, false}},     {"stdin", {true, false, false}},
      {"stdout", {false, true, false}},           {"stderr", {false, false, true}},
      {"stdout and stderr", {false, true, true}}, {"all three", {true, true, true}},
  };
  const corvane_tests::TempFolder temp("streams");
  int n = 0;
  for (const StreamsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = temp / ("journal" + std::to_string(++n));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(InChild(c, file));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing the child wrote to its stdout landed in the file it opened.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
  }
}

TEST(StandardStreams, OnlyTheNullDeviceIsTakenForIt) {
  const corvane_tests::TempFolder temp("streams");
  const std::string file = temp / "plain";
  const int plain = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(IsNullDevice(plain));
  EXPECT_TRUE(IsNullDevice(null));
  EXPECT_FALSE(IsNullDevice(pipe_ends[0]));
  EXPECT_FALSE(IsNullDevice(-1));
  for (const int fd : {plain, null, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

}  // namespace
}  // namespace corvane
