#include "trace.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <cstdio>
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

}  // namespace
}  // namespace corvlink
