#include "read_part.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include "hex_loader.h"
#include "sim_fixture.h"
#include "write_run.h"

namespace corvane {
namespace {

using corvane_tests::RecordingView;
using corvane_tests::Slurp;
using corvane_tests::Spit;

TEST(FormatHex, WritesTheWordsWithoutParityLowByteFirstAndLeavesErasedWordsOut) {
  PartContents part;
  part.words.fill(0xFFFF);
  part.words[0] = MakeParity(0x2805);  // 0xA016 on the part, 0x2805 in the file
  part.words[1] = MakeParity(0x3FFF);
  part.words[3] = MakeParity(0x0000);
  part.config = 0xFCCB;
  EXPECT_EQ(FormatHex(part),
            ":040000000528FF3F91\r\n"
            ":020006000000F8\r\n"
            ":02400E00323F3F\r\n"
            ":00000001FF\r\n");
}

TEST(FormatHex, WritesTheIdWordsThatAreNotErasedWhereIdlocsPutsThem) {
  PartContents part;
  part.words.fill(0xFFFF);
  part.config = 0xFCCB;
  part.ids = {MakeParity(1), MakeParity(2), 0xFFFF, MakeParity(4)};
  EXPECT_EQ(FormatHex(part),
            ":0440000001000200B9\r\n"
            ":024006000400B4\r\n"
            ":02400E00323F3F\r\n"
            ":00000001FF\r\n");
  part.ids.fill(0xFFFF);
  EXPECT_EQ(FormatHex(part), ":02400E00323F3F\r\n:00000001FF\r\n");
}

TEST(FormatHex, SplitsRunsIntoRecordsOfEightWords) {
  PartContents part;
  part.words.fill(0xFFFF);
  for (int a = 0; a < 20; ++a) part.words[a] = MakeParity(a);
  part.words[2047] = MakeParity(0x0ABC);
  const std::string text = FormatHex(part);
  EXPECT_EQ(text.substr(0, 9), ":10000000");
  EXPECT_NE(text.find("\r\n:10001000"), std::string::npos);
  EXPECT_NE(text.find("\r\n:08002000"), std::string::npos);
  EXPECT_NE(text.find("\r\n:020FFE00BC0A"), std::string::npos);
}

class ReadPartTest : public corvane_tests::SimPartTest {};

TEST_F(ReadPartTest, AFileReadFromAPartLoadsAndVerifiesAgainstIt) {
  PresetPart({{0, MakeParity(0x2805)},
              {1, MakeParity(0x0123)},
              {9, MakeParity(0)},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("back.hex").string(), false, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
  EXPECT_EQ(view.heading, "File Name (Read Ok)");
  EXPECT_EQ(view.report, "[ back.hex ]");

  HexLoader loader;
  ReportText report;
  loader.LoadHexFile(file("back.hex").c_str(), report);
  ASSERT_EQ(loader.errorFlag(), 0) << report.view();
  EXPECT_EQ(loader.image().words[0], 0x2805);
  EXPECT_EQ(loader.image().words[1], 0x0123);
  EXPECT_EQ(loader.image().words[2], 0xFFFF);
  EXPECT_EQ(loader.image().words[9], 0x0000);
  EXPECT_EQ(loader.image().highestAddress, 9);

  RecordingView verify_view;
  WriteRun verify(verify_view, {0x378, 0, 0x3F32, file("back.hex").string(), [](int) {}}, device());
  EXPECT_EQ(verify.StartVerify(), RunOutcome::kSucceeded) << verify_view.report;
}

TEST_F(ReadPartTest, TheIdWordsReadBackVerifyAgainstThePart) {
  PresetPart({{0, MakeParity(0x2805)},
              {0x2000, MakeParity(0x000A)},
              {0x2003, MakeParity(0x3FFF)},
              {0x2007, MakeParity(0x3F32)}});
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("back.hex").string(), false, device());
  ASSERT_EQ(read.Start(), RunOutcome::kSucceeded) << view.report << " " << view.detail;
  EXPECT_EQ(read.contents().ids[0], MakeParity(0x000A));
  EXPECT_EQ(read.contents().ids[1], 0xFFFF);
  EXPECT_EQ(read.contents().ids[3], MakeParity(0x3FFF));

  HexLoader loader;
  ReportText report;
  loader.LoadHexFile(file("back.hex").c_str(), report);
  ASSERT_EQ(loader.errorFlag(), 0) << report.view();
  EXPECT_EQ(loader.image().idWords[0], 0x000A);
  EXPECT_FALSE(loader.image().idWords[1]);
  EXPECT_EQ(loader.image().idWords[3], 0x3FFF);

  RecordingView verify_view;
  WriteRun verify(verify_view, {0x378, 0, 0x3F32, file("back.hex").string(), [](int) {}}, device());
  verify.SetIdWords(true);
  EXPECT_EQ(verify.StartVerify(), RunOutcome::kSucceeded) << verify_view.report;
}

TEST_F(ReadPartTest, AnExistingFileIsKeptUnlessOverwritingIsAsked) {
  Spit(file("keep.hex"), "precious");
  RecordingView view;
  ReadPart read(view, 0x378, 0, file("keep.hex").string(), false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.report, "[ファイルが有ります]");
  EXPECT_EQ(Slurp(file("keep.hex")), "precious");
  EXPECT_EQ(Slurp(trace()), "");  // refused before any device call

  RecordingView again;
  ReadPart forced(again, 0x378, 0, file("keep.hex").string(), true, device());
  EXPECT_EQ(forced.Start(), RunOutcome::kSucceeded);
  EXPECT_EQ(Slurp(file("keep.hex")), ":02400E00FF3F72\r\n:00000001FF\r\n");  // an erased part
}

TEST_F(ReadPartTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
  RecordingView view;
  const std::string path = file("no-such-dir/back.hex").string();
  ReadPart read(view, 0x378, 0, path, false, device());
  EXPECT_EQ(read.Start(), RunOutcome::kFailed);
  EXPECT_EQ(view.heading, "File Err Report");
  EXPECT_EQ(view.report, "[ファイル書き込み不可]");
  EXPECT_NE(view.detail.find(path), std::string::npos);
}

}  // namespace
}  // namespace corvane
