// The English face: the dialogs' texts and every text of the catalogue in English, the printf
// conversions kept and the report line's limit held; and back to the Japanese face.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <string>

#include "about_dialog.h"
#include "blank_check_dialog.h"
#include "control_ids.h"
#include "face_install.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "operations/sim_device.h"
#include "port_dialog.h"
#include "read_part_dialog.h"
#include "report_lines.h"
#include "verify_dialog.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string Conversions(std::string_view text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t end = i + 1;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0)) ++end;
    found += std::string(text.substr(i, end - i + 1)) + ' ';
    i = end;
  }
  return found;
}

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_tests::ClearSettings();
    corvane_tests::StoreSetting("Parallel Port", 2);
    InstallFace(Language::kEnglish);
  }
  void TearDown() override { InstallFace(Language::kJapanese); }

  corvane_tests::TestPart part_;
};

TEST_F(FaceTest, EveryReportTextHasAnEnglishFormThatFitsTheReportLine) {
  std::vector<std::string_view> all = texts::WriteReportTexts();
  for (std::string_view text : texts::BlankCheckReportTexts()) all.push_back(text);
  for (std::string_view text : texts::ReadReportTexts()) all.push_back(text);
  for (std::string_view text : texts::VerifyReportTexts()) all.push_back(text);
  for (std::string_view text : texts::kCodeProtectTexts) all.push_back(text);
  for (std::string_view source : all) {
    const std::string english = texts::Tr(source);
    EXPECT_TRUE(IsAscii(english)) << source << " -> " << english;
    EXPECT_EQ(Conversions(english), Conversions(source)) << source << " -> " << english;
    // Formatted with the longest values the runs give it: four hex digits, a port code.
    char line[128];
    std::snprintf(line, sizeof line, english.c_str(), 0xFFFF, 0xFFFF, 0xFFFF);
    if (english.find("%d") != std::string::npos) {
      std::snprintf(line, sizeof line, english.c_str(), -2147483647);
    }
    EXPECT_LE(std::string(line).size(), ReportText::kMaxBytes) << line;
  }
  EXPECT_EQ(texts::Tr(texts::kHardTrouble), "[Hardware trouble]");
  EXPECT_EQ(texts::Tr(texts::kPortBusy), "[port busy]");
  // The headings read the same in both faces.
  EXPECT_EQ(texts::Tr(texts::kFileErrHeading), "File Err Report");
}

TEST_F(FaceTest, DialogsSpeakEnglishAndTheJapaneseFaceComesBack) {
  {
    MainDialog main(part_.device(), [] { return corvane_tests::kTestTiming; });
    EXPECT_EQ(main.windowTitle(), "PIC16C715 Writer");
    const std::pair<int, const char*> shown[] = {
        {main_window_ids::kWriteButton, "&Write"},
        {main_window_ids::kBlankCheckButton, "&Blank check"},
        {main_window_ids::kFinishButton, "&Exit"},
        {main_window_ids::kPortButton, "&Port..."},
        {main_window_ids::kPowerUpTimerBox, "Power-&up timer"},
        {main_window_ids::kWatchdogTimerBox, "Watch&dog timer"},
        {main_window_ids::kBrownOutResetBox, "Br&own-out reset"},
        {main_window_ids::kParityCheckBox, "Parity &check"},
    };
    for (const auto& [id, text] : shown) {
      EXPECT_EQ(Text(corvane_tests::ControlById(&main, id)), text) << id;
    }
    const auto menu = main.CreateSystemMenu();
    EXPECT_EQ(menu->actions().back()->text(), "&About Corvane...");
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    EXPECT_TRUE(items.contains("&Read part...")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("&Verify...")) << items.join(" | ").toStdString();

    ReadPartDialog read(0x378, corvane_tests::kTestTiming, "/tmp/r.hex", part_.device());
    EXPECT_EQ(read.windowTitle(), "PIC16C715 Read");
    EXPECT_EQ(Text(corvane_tests::ControlById(&read, run_dialog_ids::kStartButton)),
              "&Start reading");
    VerifyDialog verify(0x378, corvane_tests::kTestTiming, 0x3F32, "/nonexistent/p.hex",
                        part_.device());
    EXPECT_EQ(verify.windowTitle(), "PIC16C715 Verify");
    EXPECT_EQ(Text(corvane_tests::ControlById(&verify, run_dialog_ids::kStartButton)),
              "&Start verifying");
    EXPECT_EQ(Text(corvane_tests::ControlById(&verify, verify_dialog_ids::kConfigSourceLabel)),
              "(the main window's word)");

    WriteDialog write(0x378, corvane_tests::kTestTiming, 0x3F32, "/nonexistent/p.hex",
                      part_.device());
    EXPECT_EQ(write.windowTitle(), "PIC16C715 Write");
    EXPECT_EQ(Text(corvane_tests::ControlById(&write, run_dialog_ids::kStartButton)),
              "&Start writing");
    EXPECT_EQ(Text(corvane_tests::ControlById(&write, run_dialog_ids::kReportLine)),
              "[File not found]");

    BlankCheckDialog blank(0x378, corvane_tests::kTestTiming, part_.device());
    EXPECT_EQ(blank.windowTitle(), "PIC16C715 Blank Check");
    EXPECT_EQ(Text(corvane_tests::ControlById(&blank, run_dialog_ids::kReportLine)), "Blank check");
    blank.show();
    QTest::mouseClick(Control<QPushButton>(&blank, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(Text(corvane_tests::ControlById(&blank, run_dialog_ids::kReportLine)),
              "Blank check Ok");

    PortDialog port(main);
    EXPECT_EQ(port.windowTitle(), "Corvane Parallel Port Setting");
    EXPECT_EQ(Text(corvane_tests::ControlById(&port, port_dialog_ids::kApplyButton)), "&Apply");
    AboutDialog about;
    EXPECT_EQ(about.windowTitle(), "About Corvane");
  }
  InstallFace(Language::kJapanese);
  MainDialog main(part_.device(), [] { return corvane_tests::kTestTiming; });
  EXPECT_EQ(Text(corvane_tests::ControlById(&main, main_window_ids::kWriteButton)), "書き込み(&W)");
  EXPECT_EQ(texts::Tr(texts::kHardTrouble), "[ハード トラブル]");
  WriteDialog write(0x378, corvane_tests::kTestTiming, 0x3F32, "/nonexistent/p.hex",
                    part_.device());
  EXPECT_EQ(write.windowTitle(), "ＰＩＣ16C715 書き込み");
}

}  // namespace
}  // namespace corvane
