// The process's port as the exported functions use it, made from the environment. Each test sets
// the environment and then makes a port of its own.
#include "process_port.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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
  ProcessPort port;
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
  ProcessPort port;
  const OpenResult r = port.Open(0x378);
  EXPECT_EQ(r.code, kPortBadSetting);
  EXPECT_NE(r.reason.find("/nonexistent-dir/t"), std::string::npos) << r.reason;
}

TEST(ProcessPort, ASimulatedPartOpensAndAnswers) {
  const corvane_tests::TempFolder dir("processport");
  const std::string part = dir / "process_port_sim.hex";
  setenv("CORVLINK_PORT", ("sim:" + part).c_str(), 1);
  unsetenv("CORVLINK_TRACE");
  ProcessPort port;
  ASSERT_TRUE(port.Open(0x378).ok());
  operations::WriterInit(port, 0x378);
  operations::WriterModeSet(port, 0x378);
  EXPECT_EQ(operations::ElseCheck(port, 0x378, 0), 0xFFFFF);  // an erased part
  operations::WriterInit(port, 0x378);
}

}  // namespace
}  // namespace corvlink
