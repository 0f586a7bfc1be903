// The process's port as the exported functions use it. ctest runs every test in a process of its
// own, so each test sets the environment before the port is first made.
#include "process_port.h"

#include <gtest/gtest.h>

#include "common/file_text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "corvlink.h"
#include "operations.h"

namespace corvlink {
namespace {

using corvane_tests::Slurp;

TEST(ProcessPort, AMalformedSettingIsReportedAndTheLinesStayUntouched) {
  const std::string trace = ::testing::TempDir() + "process_port_bad.txt";
  std::remove(trace.c_str());
  setenv("CORVLINK_PORT", "lpt1", 1);
  setenv("CORVLINK_TRACE", trace.c_str(), 1);
  ProcessPort& port = ProcessPort::Instance();
  const OpenResult r = port.Open(0x378);
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("\"lpt1\""), std::string::npos) << r.reason;

  // A port that cannot be driven reads as zeros: never as an erased or a programmed part.
  EXPECT_EQ(operations::ElseCheck(PortFor(0x378), 0x378, 0), 0x0000);
  operations::WriterInit(PortFor(0x378), 0x378);
  const std::string lines = Slurp(trace);
  EXPECT_NE(lines.find("R 0379 FF\n"), std::string::npos);
  EXPECT_EQ(lines.substr(lines.size() - 10), "W 0378 34\n");  // flushed at the idle byte
}

TEST(ProcessPort, AnUnwritableTraceIsReportedEvenWithAGoodPort) {
  setenv("CORVLINK_PORT", ("sim:" + ::testing::TempDir() + "process_port_part.hex").c_str(), 1);
  setenv("CORVLINK_TRACE", "/nonexistent-dir/t", 1);
  const OpenResult r = ProcessPort::Instance().Open(0x378);
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("/nonexistent-dir/t"), std::string::npos) << r.reason;
}

TEST(ProcessPort, ASimulatedPartOpensAndAnswers) {
  const std::string part = ::testing::TempDir() + "process_port_sim.hex";
  std::remove(part.c_str());
  setenv("CORVLINK_PORT", ("sim:" + part).c_str(), 1);
  unsetenv("CORVLINK_TRACE");
  ASSERT_TRUE(ProcessPort::Instance().Open(0x378).ok());
  operations::WriterInit(PortFor(0x378), 0x378);
  operations::WriterModeSet(PortFor(0x378), 0x378);
  EXPECT_EQ(operations::ElseCheck(PortFor(0x378), 0x378, 0), 0xFFFFF);  // an erased part
  operations::WriterInit(PortFor(0x378), 0x378);
}

}  // namespace
}  // namespace corvlink
