#include "trace.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corvlink.h"

namespace corvlink {
namespace {

using corvane_tests::Slurp;

TEST(TraceFile, WritesOneLinePerOperationInTheFixedFormatAndAppends) {
  const corvane_tests::TempFolder temp("trace");
  const std::string path = temp / "trace_format.txt";
  {
    std::ofstream(path) << "# earlier run\n";
    TraceFile trace;
    ASSERT_TRUE(trace.Open(path).ok());
    trace.Out(0x378, 0x0B);
    trace.In(0x379, 0x7F);
    trace.Wait(0);
    trace.Wait(-19);
    trace.Wait(2147483647);
    trace.Out(0x40, 0x34);
    trace.Comment("frame stop bit was 1\nat 0x0003");
  }
  EXPECT_EQ(Slurp(path),
            "# earlier run\n"
            "W 0378 0B\n"
            "R 0379 7F\n"
            "P 0\n"
            "P -19\n"
            "P 2147483647\n"
            "W 0040 34\n"
            "# frame stop bit was 1 at 0x0003\n");
}

TEST(TraceFile, FlushMakesTheLinesVisibleWhileTheFileIsOpen) {
  const corvane_tests::TempFolder temp("trace");
  const std::string path = temp / "trace_flush.txt";
  TraceFile trace;
  ASSERT_TRUE(trace.Open(path).ok());
  trace.Out(0xFFFF, 0x00);
  trace.Flush();
  EXPECT_EQ(Slurp(path), "W FFFF 00\n");
}

TEST(TraceFile, AnUnopenableFileIsABadSettingNamingTheFile) {
  TraceFile trace;
  const OpenResult r = trace.Open("/nonexistent-dir/trace.txt");
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("/nonexistent-dir/trace.txt"), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find("CORVLINK_TRACE"), std::string::npos) << r.reason;
  EXPECT_FALSE(trace.is_open());
}

struct RefusedTrace {
  const char* name;
  const char* why;  // as the reason says it
  void (*plant)(const std::string& path, const std::string& other);
};

// No link is followed and nothing but a regular file of its own with one name is written: the
// file a link names, a named pipe (which would wait for a reader), a second name of another file.
TEST(TraceFile, IsNeverWrittenThroughALinkNorIntoAFileThatIsNotItsOwn) {
  const RefusedTrace cases[] = {
      {"a link", "is a symbolic link",
       [](const std::string& path, const std::string& other) {
         ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
       }},
      {"a link to nothing", "is a symbolic link",
       [](const std::string& path, const std::string& other) {
         ASSERT_EQ(::symlink((other + ".absent").c_str(), path.c_str()), 0);
       }},
      {"a named pipe", "is a named pipe",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"a directory", "is a directory",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
       }},
      {"a second name", "has other names",
       [](const std::string& path, const std::string& other) {
         ASSERT_EQ(::link(other.c_str(), path.c_str()), 0);
       }},
  };
  const corvane_tests::TempFolder temp("trace");
  int n = 0;
  for (const RefusedTrace& c : cases) {
    for (const char* extension : {".txt", ".vcd"}) {
      SCOPED_TRACE(std::string(c.name) + extension);
      const std::string other = temp / ("other" + std::to_string(++n));
      std::ofstream(other) << "kept\n";
      const std::string path = temp / ("trace" + std::to_string(n) + extension);
      c.plant(path, other);
      OpenResult error;
      EXPECT_EQ(OpenTrace(path, TraceTime::kModel, error), nullptr);
      EXPECT_EQ(error.code, kPortBadSetting);
      EXPECT_NE(error.reason.find(path + " named by CORVLINK_TRACE " + c.why), std::string::npos)
          << error.reason;
      EXPECT_EQ(Slurp(other), "kept\n");
      EXPECT_FALSE(std::filesystem::exists(other + ".absent"));
    }
  }
}

TEST(TraceFile, AnExistingTraceKeepsItsMode) {
  const corvane_tests::TempFolder temp("trace");
  for (const char* name : {"kept.txt", "kept.vcd"}) {
    SCOPED_TRACE(name);
    const std::string path = temp / name;
    std::ofstream(path) << "earlier\n";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
      OpenResult error;
      const auto trace = OpenTrace(path, TraceTime::kModel, error);
      ASSERT_NE(trace, nullptr) << error.reason;
      trace->Out(0x378, 0x34);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(Slurp(temp / "kept.txt"), "earlier\nW 0378 34\n");
  EXPECT_EQ(Slurp(temp / "kept.vcd").find("earlier"), std::string::npos);  // begun anew
}

// A host program started with stdout closed would write its own output into the trace if the
// trace took descriptor 1.
TEST(TraceFile, NeverTakesAStandardDescriptor) {
  const corvane_tests::TempFolder temp("trace");
  const std::string path = temp / "trace.txt";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    OpenResult error;
    std::FILE* file = OpenTraceFile(path, false, error);
    const bool above = file != nullptr && ::fileno(file) > STDERR_FILENO;
    // The freed number is 0 again: nothing is left open on it.
    const bool freed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    ::_exit(above && freed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace corvlink
