// The process's port as the exported functions use it, made from the environment. Each test sets
// the environment and then makes a port of its own.
#include "process_port.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "context.h"
#include "corvlink.h"
#include "operations.h"

namespace corvlink {
namespace {

using corvane_tests::Slurp;

TEST(ProcessPort, AMalformedSettingIsReportedAndTheLinesStayUntouched) {
  const corvane_tests::TempFolder dir("processport");
  const std::string trace = dir / "process_port_bad.txt";
  setenv("CORVLINK_PORT", "lpt1", 1);
  setenv("CORVLINK_TRACE", trace.c_str(), 1);
  Context context;  // its port made from the environment, as the exported functions' is
  ProcessPort& port = context.port();
  const OpenResult r = port.Open(0x378);
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("\"lpt1\""), std::string::npos) << r.reason;

  // A port that cannot be driven reads as zeros: never as an erased or a programmed part.
  EXPECT_EQ(operations::ElseCheck(port, 0x378, 0), 0x0000);
  operations::WriterInit(port, 0x378);
  const std::string lines = Slurp(trace);
  EXPECT_NE(lines.find("R 0379 FF\n"), std::string::npos);
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");  // flushed at the idle byte
}

TEST(ProcessPort, AnUnwritableTraceIsReportedEvenWithAGoodPort) {
  const corvane_tests::TempFolder dir("processport");
  setenv("CORVLINK_PORT", ("sim:" + dir / "process_port_part.hex").c_str(), 1);
  setenv("CORVLINK_TRACE", "/nonexistent-dir/t", 1);
  Context context;  // its port made from the environment, as the exported functions' is
  ProcessPort& port = context.port();
  const OpenResult r = port.Open(0x378);
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("/nonexistent-dir/t"), std::string::npos) << r.reason;
}

TEST(ProcessPort, ASimulatedPartOpensAndAnswers) {
  const corvane_tests::TempFolder dir("processport");
  const std::string part = dir / "process_port_sim.hex";
  setenv("CORVLINK_PORT", ("sim:" + part).c_str(), 1);
  unsetenv("CORVLINK_TRACE");
  Context context;  // its port made from the environment, as the exported functions' is
  ProcessPort& port = context.port();
  ASSERT_TRUE(port.Open(0x378).ok());
  operations::WriterInit(port, 0x378);
  operations::WriterModeSet(port, 0x378);
  EXPECT_EQ(operations::ElseCheck(port, 0x378, 0), 0xFFFFF);  // an erased part
  operations::WriterInit(port, 0x378);
}

// Every file of this process may grow to `bytes` while this lives, and a write beyond fails
// (EFBIG) as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &kept_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, kept_.rlim_max};
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit kept_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

// A trace that cannot be written (a full disk) is told by the next open, while the part is
// driven on: what the run did to the part is not broken off for the sake of the record.
TEST(ProcessPort, AFailedWriteToTheTraceIsReportedAtTheNextOpen) {
  constexpr rlim_t kLimit = 512;  // above the part's file, below any waveform's head
  for (const char* name : {"full.txt", "full.vcd"}) {
    const corvane_tests::TempFolder dir("processport");
    const std::string part = dir / "part.hex";
    const std::string file = dir / name;
    // The text trace holds as much as a file may already; the waveform begins anew.
    std::ofstream(file) << std::string(kLimit, '#');
    const FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    Context context("sim:" + part, file, Context::Backends::kSimulatedOnly);
    ProcessPort& port = context.port();
    ASSERT_TRUE(port.Open(0x378).ok()) << file;  // nothing written yet
    operations::WriterInit(port, 0x378);
    operations::WriterModeSet(port, 0x378);
    EXPECT_EQ(operations::RomCodeWrite(port, 0, 0x378, 0x1234, 0), operations::kOk) << file;
    operations::WriterInit(port, 0x378);  // the idle byte flushes the trace, which fails
    const OpenResult r = port.Open(0x378);
    EXPECT_EQ(r.code, kPortBadSetting) << file;
    EXPECT_NE(r.reason.find("cannot write the trace file " + file), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find(std::strerror(EFBIG)), std::string::npos) << r.reason;
    // The part is still driven, and took the word.
    operations::WriterModeSet(port, 0x378);
    EXPECT_EQ(operations::RomCodeRead(port, 0x378, 0), operations::MakeParity(0x1234)) << file;
    operations::WriterInit(port, 0x378);
  }
}

// A setuid or setgid process opens no file that its environment names: any user could choose
// where the owner's rights would write. Other ports are the programs' own business.
TEST(ProcessPort, ASetIdProcessTakesNoPathFromItsEnvironment) {
  struct Case {
    const char* name;
    ProcessIds ids;
    bool refused;
  };
  const corvane_tests::TempFolder dir("processport");
  const std::string part = dir / "part.hex";
  const std::string trace = dir / "trace.txt";
  for (const Case& c :
       {Case{"plain user", {1000, 1000, 1000, 1000}, false}, Case{"root", {0, 0, 0, 0}, false},
        Case{"setuid root", {1000, 0, 1000, 1000}, true},
        Case{"setuid other", {1000, 1001, 1000, 1000}, true},
        Case{"setgid", {1000, 1000, 1000, 7}, true},
        Case{"root running a setgid copy", {0, 0, 0, 7}, true}}) {
    for (const bool with_trace : {true, false}) {
      Context context("sim:" + part, with_trace ? trace : std::string(),
                      Context::Backends::kSimulatedOnly, c.ids);
      ProcessPort& port = context.port();
      const OpenResult r = port.Open(0x378);
      operations::WriterInit(port, 0x378);
      operations::WriterModeSet(port, 0x378);
      EXPECT_EQ(operations::RomCodeWrite(port, 0, 0x378, 0x1234, 0) == operations::kOk, !c.refused)
          << c.name;
      operations::WriterInit(port, 0x378);
      if (c.refused) {
        EXPECT_EQ(r.code, kPortBadSetting) << c.name;
        EXPECT_NE(r.reason.find("setuid or setgid"), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find("the lp group"), std::string::npos) << r.reason;
      } else {
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.reason;
      }
    }
    {
      // Nothing at either path was made for a refused process.
      std::error_code ec;
      EXPECT_EQ(std::filesystem::exists(trace, ec), !c.refused) << c.name;
      EXPECT_EQ(std::filesystem::exists(part, ec), !c.refused) << c.name;
      std::filesystem::remove(trace, ec);
      std::filesystem::remove(part, ec);
    }
  }
}

}  // namespace
}  // namespace corvlink
