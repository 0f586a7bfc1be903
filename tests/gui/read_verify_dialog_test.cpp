// The read and verify dialogs of the main window's menu, each test on a simulated part of its own:
// the file the read writes holds what the part holds, an existing file survives a read that
// fails, a verify is Ok on a matching part and names the first difference on another, the
// configuration word compared is the file's when it has one, and the part is off after every
// run, the close box during one included.
#include <corvlink.h>
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "calibration.h"
#include "common/hex_record.h"
#include "common/temp_folder.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "hex_loader.h"
#include "main_dialog.h"
#include "main_window_fixture.h"
#include "my_file.h"
#include "operations/sim_device.h"
#include "part_description.h"
#include "read_part_dialog.h"
#include "report_line_text.h"
#include "verify_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPort = 0x378;
constexpr std::int32_t kConfig = 0x3FFD;  // XT, watchdog on, power-up timer off
constexpr std::int32_t kIds[4] = {0x0001, 0x0002, 0x0003, 0x3FF4};

// Word a of the test programs: distinct 14-bit values, none the erased 0xFFFF.
std::int32_t ImageWord(int a) { return (a * 0x0123 + 0x0042) & 0x3FFF; }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
QByteArray ReadAll(const std::filesystem::path& path) {
  return ReadAll(QString::fromStdString(path.string()));
}

// Programs words 0..count-1 (the word at `odd`, when given, gets `odd_word` instead), then the ID
// words when asked, then the configuration word, with plain device calls.
void Program(corvane_tests::SimDevice& device, int count, std::int32_t config, bool ids = false,
             std::optional<int> odd = std::nullopt, std::int32_t odd_word = 0) {
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  for (int a = 0; a < count; ++a) {
    const std::int32_t word = odd == a ? odd_word : ImageWord(a);
    ASSERT_EQ(device.RomCodeWrite(0, kPort, word, corvane_tests::kTestTiming), kWriterOk) << a;
  }
  if (ids) {
    device.IdAddressSet(kPort, corvane_tests::kTestTiming);
    for (std::int32_t id : kIds) {
      ASSERT_EQ(device.RomCodeWrite(0, kPort, id, corvane_tests::kTestTiming), kWriterOk);
    }
    device.WriterInit(kPort);
    device.WriterModeSet(kPort);
  }
  ASSERT_EQ(device.ConfigWrite(kPort, config, corvane_tests::kTestTiming), kWriterOk);
  device.WriterInit(kPort);
}

// A program file of words 0..count-1, eight to a record, and the configuration word when given.
QByteArray ProgramFile(int count, std::optional<std::int32_t> config = std::nullopt) {
  std::string text;
  for (int first = 0; first < count; first += 8) {
    std::vector<int> data;
    for (int a = first; a < count && a < first + 8; ++a) {
      data.push_back(ImageWord(a) & 0xFF);
      data.push_back(ImageWord(a) >> 8);
    }
    text += corvane_tests::Record(0, first * 2, data);
  }
  if (config) text += corvane_tests::Record(0, 0x400E, {*config & 0xFF, *config >> 8});
  text += corvane_tests::Record(1, 0, {});
  return QByteArray::fromStdString(text);
}

// What the project's own loader makes of a file the read wrote; fails the test when it refuses it.
std::unique_ptr<HexLoader> Load(const std::filesystem::path& path) {
  auto loader = std::make_unique<HexLoader>();
  ReportText report;
  loader->LoadHexFile(path.c_str(), report);
  EXPECT_EQ(loader->errorFlag(), 0) << report.view();
  return loader;
}

// The part is switched off at the end: the last line byte the trace shows is the idle one.
void ExpectPartOff(const corvane_tests::TestPart& part) {
  const QByteArray trace = ReadAll(part.trace());
  EXPECT_TRUE(trace.endsWith("W 0378 34\n")) << trace.right(200).toStdString();
}

// The names in a folder, so that a test sees what a run left there; the simulated part's lock
// (part.hex.lock, held while its device lives) is the part's, not the run's.
std::string Entries(const std::filesystem::path& folder) {
  QStringList names =
      QDir(QString::fromStdString(folder.string()))
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDir::Name);
  names.removeAll(QStringLiteral("part.hex.lock"));
  return names.join(" | ").toStdString();
}

// Closes `dialog` as the close box does once its run has moved the bar to `position`.
class CloseAt {
 public:
  CloseAt(RunDialog* dialog, int position) : dialog_(dialog), position_(position) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* bar = Control<QProgressBar>(dialog_, run_dialog_ids::kProgressBar);
      if (!dialog_->running() || bar->value() < position_) return;
      timer_.stop();
      closed_at_ = bar->value();
      dialog_->close();
    });
    timer_.start();
  }
  int closed_at() const { return closed_at_; }

 private:
  RunDialog* dialog_;
  int position_;
  QTimer timer_;
  int closed_at_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Read
// ---------------------------------------------------------------------------------------------

TEST(ReadPartDialogTest, ReadWritesEveryWordOfThePartAndSwitchesItOff) {
  corvane_tests::TestPart part("", /*traced=*/true);
  constexpr int kWords = 300;
  Program(part.device(), kWords, kConfig, /*ids=*/true);
  const std::filesystem::path out = part.file("read back.hex");

  ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, out.string(), part.device());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "PIC16C715 読み出し");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "File Name");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)), "[ read back.hex ]");
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing is written before the start

  auto* start = Control<QPushButton>(&dialog, run_dialog_ids::kStartButton);
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kSucceeded);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "File Name (Read Ok)");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)), "[ read back.hex ]");
  EXPECT_EQ(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(&dialog, run_dialog_ids::kFinishButton)->isEnabled());
  ExpectPartOff(part);

  const auto loader = Load(out);
  const ProgramImage& image = loader->image();
  EXPECT_EQ(image.highestAddress, kWords - 1);
  for (int a = 0; a < kWords; ++a) ASSERT_EQ(image.words[a], ImageWord(a)) << "word " << a;
  for (int a = kWords; a < corvlink::kPic16c715.program_words; ++a)
    ASSERT_EQ(image.words[a], kNoWord) << "word " << a;
  EXPECT_EQ(image.configWord, kConfig);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image.idWords[i], kIds[i]) << "ID " << i;
  // Nothing but the part's file, its trace and the file read: no temporary file stays.
  EXPECT_EQ(Entries(part.part().parent_path()), "part.hex | read back.hex | trace.txt");
}

TEST(ReadPartDialogTest, ReplacesAnExistingFileKeepingItsMode) {
  corvane_tests::TestPart part;
  Program(part.device(), 4, kConfig);
  const std::filesystem::path out = part.file("old.hex");
  {
    QFile old(QString::fromStdString(out.string()));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(20000, 'x'));  // longer than what replaces it
  }
  ASSERT_EQ(::chmod(out.c_str(), 0600), 0);

  ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, out.string(), part.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  ASSERT_EQ(dialog.outcome(), RunOutcome::kSucceeded);

  struct stat status {};
  ASSERT_EQ(::stat(out.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  const QByteArray text = ReadAll(out);
  EXPECT_FALSE(text.contains('x'));
  EXPECT_TRUE(text.endsWith(":00000001FF\r\n")) << text.right(40).toStdString();
  EXPECT_EQ(Load(out)->image().words[3], ImageWord(3));
}

TEST(ReadPartDialogTest, AnAdapterWithoutAPartLeavesTheExistingFileAsItWas) {
  // The input line reads 0 on every bit: no part answers.
  corvane_tests::TestPart adapter(",input=1", /*traced=*/true);
  const std::filesystem::path out = adapter.file("keep.hex");
  const QByteArray kept = ProgramFile(16, kConfig);
  {
    QFile file(QString::fromStdString(out.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
  }
  ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, out.string(), adapter.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Read Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
            "[Config  0000h: 応答なし]");
  EXPECT_EQ(ReadAll(out), kept);
  EXPECT_EQ(Entries(adapter.part().parent_path()), "keep.hex | trace.txt");
  ExpectPartOff(adapter);
}

// A code-protected part is never "Read Ok": the dialog says the part cannot be read, names the
// protected range, and writes no file; the detail is the report line's tool tip.
TEST(ReadPartDialogTest, ACodeProtectedPartIsRefusedAndNoFileIsWritten) {
  corvane_tests::TestPart part("", /*traced=*/true);
  constexpr std::int32_t kCpHalf = 0x2AEF;  // gputils' _CP_50: words 0x400 up
  Program(part.device(), 4, kCpHalf);
  const std::filesystem::path out = part.file("protected.hex");
  ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, out.string(), part.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Read Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
            "[保護 0400h-07FFh 読出不可]");
  EXPECT_TRUE(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)
                  ->toolTip()
                  .startsWith("PIC のコンフィグワード 2AEFh"));
  EXPECT_FALSE(std::filesystem::exists(out));
  ExpectPartOff(part);
}

// The verify dialog follows the same rule as the command line's verify: a part protected by its
// configuration word cannot be verified, and another program's word above the file's last one
// fails the verify.
TEST(VerifyDialogOpenTest, AProtectedPartCannotBeVerified) {
  corvane_tests::TestPart part("", /*traced=*/true);
  constexpr std::int32_t kCpAll = 0x00CF;
  Program(part.device(), 4, kCpAll);
  const QString file = corvane_tests::WriteFile("protected.hex", ProgramFile(4, kCpAll));
  VerifyDialog dialog(kPort, corvane_tests::kTestTiming, kCpAll, file.toStdString(), part.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Verify Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
            "[保護 0000h-07FFh 照合不可]");
  ExpectPartOff(part);
}

TEST(VerifyDialogOpenTest, AnotherProgramsWordAboveTheFileFailsTheVerify) {
  corvane_tests::TestPart part("", /*traced=*/true);
  Program(part.device(), 8, kConfig);
  // The file gives the first four of the part's eight words.
  const QString file = corvane_tests::WriteFile("shorter.hex", ProgramFile(4, kConfig));
  VerifyDialog dialog(kPort, corvane_tests::kTestTiming, kConfig, file.toStdString(),
                      part.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Verify Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
            QString::asprintf("[0004h]-[FFFFh - %04Xh]",
                              static_cast<unsigned>(MakeParity(ImageWord(4)))));
  ExpectPartOff(part);
}

// Targets that are no regular file, and a folder that is not there: refused after the read, with
// the system's reason or that it is no regular file, and whatever stood there is left alone.
struct TargetCase {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  const char* reason;  // in the report line's tool tip

  friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

const TargetCase kTargets[] = {
    {"Folder",
     [](const std::filesystem::path& folder) {
       std::filesystem::create_directory(folder / "dir.hex");
       return folder / "dir.hex";
     },
     "not a regular file"},
    {"Fifo",
     [](const std::filesystem::path& folder) {
       const auto fifo = folder / "fifo.hex";
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
       return fifo;
     },
     "not a regular file"},
    {"MissingFolder",
     [](const std::filesystem::path& folder) { return folder / "gone" / "out.hex"; }, "gone"},
};

class ReadTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ReadTargetTest, IsRefusedWithTheReasonAndNothingIsReplaced) {
  corvane_tests::TestPart part("", /*traced=*/true);
  Program(part.device(), 2, kConfig);
  corvane_tests::TempFolder folder("target");
  const std::filesystem::path target = GetParam().make(folder.path());
  const std::string before = Entries(folder.path());

  ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, target.string(), part.device());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "File Err Report");
  auto* report = Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine);
  EXPECT_EQ(Text(report), "[ファイル書き込み不可]");
  EXPECT_TRUE(report->toolTip().contains(QString::fromStdString(target.string())))
      << report->toolTip().toStdString();
  EXPECT_TRUE(report->toolTip().contains(GetParam().reason)) << report->toolTip().toStdString();
  EXPECT_EQ(Entries(folder.path()), before);
  if (std::filesystem::is_directory(target)) {
    EXPECT_TRUE(std::filesystem::is_empty(target));
  }
  ExpectPartOff(part);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTargetTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPartDialogTest, RefusesToSaveOverTheSimulatedPartsOwnFileBeforeAnyDeviceCall) {
  corvane_tests::TestPart part("", /*traced=*/true);
  Program(part.device(), 4, kConfig);
  const QByteArray memory = ReadAll(part.part());
  const qint64 trace_before = QFileInfo(QString::fromStdString(part.trace().string())).size();
  // The program's own device takes its part from CORVLINK_PORT; a link to that file is the file.
  const std::filesystem::path link = part.file("link.hex");
  std::filesystem::create_symlink(part.part(), link);
  const QByteArray setting_before = qgetenv("CORVLINK_PORT");
  qputenv("CORVLINK_PORT", QByteArray("sim:") + part.part().c_str() + ",realtime");
  for (const std::filesystem::path& target : {part.part(), link}) {
    ReadPartDialog dialog(kPort, corvane_tests::kTestTiming, target.string(), part.device());
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
    EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed) << target;
    EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
              "[ファイル書き込み不可]");
    EXPECT_TRUE(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)
                    ->toolTip()
                    .contains("simulated part"));
  }
  EXPECT_FALSE(IsSimulatedPartsFile(part.file("other.hex")));
  // The part's lock file, present or not, through the link's spelling too.
  EXPECT_TRUE(IsSimulatedPartsFile(part.part().string() + ".lock"));
  EXPECT_FALSE(IsSimulatedPartsFile(link.string() + ".lock"));
  if (setting_before.isNull()) {
    qunsetenv("CORVLINK_PORT");
  } else {
    qputenv("CORVLINK_PORT", setting_before);
  }
  EXPECT_EQ(ReadAll(part.part()), memory);
  EXPECT_EQ(QFileInfo(QString::fromStdString(part.trace().string())).size(), trace_before);
}

// A part whose waits take real time, read at the calibrated count: long enough to be closed.
std::int32_t RealTiming() {
  static const std::int32_t timing = CalibrateTiming();
  return timing;
}

TEST(ReadPartDialogTest, CloseBoxDuringTheReadStopsItWithThePartOffAndNoFile) {
  corvane_tests::TestPart part(",realtime", /*traced=*/true);
  const std::filesystem::path out = part.file("never.hex");
  ReadPartDialog dialog(kPort, RealTiming(), out.string(), part.device());
  dialog.show();
  CloseAt closer(&dialog, 100);
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  ASSERT_GE(closer.closed_at(), 100) << "the read ended before the close";
  EXPECT_EQ(dialog.outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_LT(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());
  // Neither the file nor a temporary one beside it: nothing was written.
  EXPECT_EQ(Entries(part.part().parent_path()).find("never"), std::string::npos)
      << Entries(part.part().parent_path());
  ExpectPartOff(part);
}

// ---------------------------------------------------------------------------------------------
// Verify
// ---------------------------------------------------------------------------------------------

struct VerifyCase {
  const char* name;
  std::int32_t part_config;                 // programmed into the part
  std::optional<int> odd;                   // a program word of the part that differs from the file
  std::optional<std::int32_t> file_config;  // the file's own configuration word
  std::int32_t editor_word;                 // the main window's
  RunOutcome outcome;
  const char* heading;
  const char* source;     // which word the dialog says it compares
  std::int32_t compared;  // the configuration word compared
  int bar;                // where the bar stands at the end

  friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

constexpr int kVerifyWords = 40;
constexpr std::int32_t kOddWord = 0x0123;

const VerifyCase kVerifyCases[] = {
    {"MatchingPartTheEditorsWord", kConfig, std::nullopt, std::nullopt, kConfig,
     RunOutcome::kSucceeded, "File Name (Verify Ok)", "(メイン画面の設定)", kConfig,
     corvlink::kPic16c715.last_program_address()},
    {"MatchingPartTheFilesWord", kConfig, std::nullopt, kConfig, 0x3F32, RunOutcome::kSucceeded,
     "File Name (Verify Ok)", "(ファイルの設定)", kConfig,
     corvlink::kPic16c715.last_program_address()},
    {"FilesWordDiffersFromThePart", 0x3F32, std::nullopt, kConfig, 0x3F32, RunOutcome::kFailed,
     "Verify Err Report", "(ファイルの設定)", kConfig, corvlink::kPic16c715.last_program_address()},
    {"EditorsWordDiffersFromThePart", kConfig, std::nullopt, std::nullopt, 0x3F32,
     RunOutcome::kFailed, "Verify Err Report", "(メイン画面の設定)", 0x3F32,
     corvlink::kPic16c715.last_program_address()},
    {"ProgramWordDiffers", kConfig, 17, std::nullopt, kConfig, RunOutcome::kFailed,
     "Verify Err Report", "(メイン画面の設定)", kConfig, 16},
};

class VerifyDialogTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyDialogTest, ComparesThePartWithTheFileAndTellsWhichConfigurationWord) {
  const VerifyCase& c = GetParam();
  corvane_tests::TestPart part("", /*traced=*/true);
  Program(part.device(), kVerifyWords, c.part_config, false, c.odd, kOddWord);
  const QByteArray part_before = ReadAll(part.part());
  const QString file =
      corvane_tests::WriteFile("verify.hex", ProgramFile(kVerifyWords, c.file_config));

  VerifyDialog dialog(kPort, corvane_tests::kTestTiming, c.editor_word, file.toStdString(),
                      part.device());
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "PIC16C715 照合");
  EXPECT_EQ(dialog.config_word(), c.compared);
  EXPECT_EQ(dialog.config_from_file(), c.file_config.has_value());
  EXPECT_EQ(Text(Control<QLabel>(&dialog, verify_dialog_ids::kConfigSourceLabel)), c.source);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kConfigDisplay)),
            QString::asprintf("%04X h", static_cast<unsigned>(MakeParity(c.compared))));
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)), "[ verify.hex ]");

  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), c.outcome);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), c.heading);
  const QString report = Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine));
  if (c.odd) {
    EXPECT_EQ(report, QString::asprintf("[%04Xh]-[%04Xh - %04Xh]", static_cast<unsigned>(*c.odd),
                                        static_cast<unsigned>(MakeParity(ImageWord(*c.odd))),
                                        static_cast<unsigned>(MakeParity(kOddWord))));
  } else if (c.outcome == RunOutcome::kFailed) {
    EXPECT_EQ(report, QString::asprintf("[Config  %04Xh - %04Xh]",
                                        static_cast<unsigned>(MakeParity(c.compared)),
                                        static_cast<unsigned>(MakeParity(c.part_config) | 3)));
  } else {
    EXPECT_EQ(report, "[ verify.hex ]");
  }
  EXPECT_EQ(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(), c.bar);
  EXPECT_FALSE(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(&dialog, run_dialog_ids::kFinishButton)->isEnabled());
  // A verify never programs: the part holds what it held.
  EXPECT_EQ(ReadAll(part.part()), part_before);
  ExpectPartOff(part);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyDialogTest, ::testing::ValuesIn(kVerifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyDialogOpenTest, MissingFileLeavesOnlyFinishUsableAndTouchesNoPart) {
  corvane_tests::TestPart part("", /*traced=*/true);
  VerifyDialog dialog(kPort, corvane_tests::kTestTiming, kConfig, "/nonexistent/p.hex",
                      part.device());
  dialog.show();
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)),
            "[ファイルが有りません]");
  EXPECT_FALSE(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(&dialog, run_dialog_ids::kFinishButton)->isEnabled());
  EXPECT_FALSE(std::filesystem::exists(part.trace()));
}

TEST(VerifyDialogOpenTest, CloseBoxDuringTheVerifyStopsItWithThePartOff) {
  corvane_tests::TestPart part(",realtime", /*traced=*/true);
  // One word at 2000: the words below it are compared as erased, which the erased part is, so
  // the verify walks on until the close stops it.
  const QString file = corvane_tests::WriteFile(
      "high.hex", QByteArray::fromStdString(corvane_tests::Record(0, 2 * 2000, {0x34, 0x12}) +
                                            corvane_tests::Record(1, 0, {})));
  VerifyDialog dialog(kPort, RealTiming(), 0x3F32, file.toStdString(), part.device());
  dialog.show();
  CloseAt closer(&dialog, 100);
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  ASSERT_GE(closer.closed_at(), 100) << "the verify ended before the close";
  EXPECT_EQ(dialog.outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_LT(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(), 2000);
  EXPECT_NE(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)),
            "File Name (Verify Ok)");
  ExpectPartOff(part);
}

// ---------------------------------------------------------------------------------------------
// The main window's menu
// ---------------------------------------------------------------------------------------------

class MenuTest : public corvane_tests::MainWindowTest {
 protected:
  MenuTest() : MainWindowTest(/*traced=*/true) {}
  static QAction* Item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
  }
};

TEST_F(MenuTest, ReadAndVerifyStandBetweenCloseAndAboutEachBelowASeparator) {
  auto main = Open();
  const auto menu = main->CreateSystemMenu();
  QStringList shown;
  for (QAction* action : menu->actions()) shown << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(shown,
            QStringList({"閉じる(&C)", "-", "読み出し(&R)...", "照合(&V)...", "メモリ表示(&M)...",
                         "作業の記録(&L)...", "-", "ﾊﾞｰｼﾞｮﾝ情報(Corvane) (&A)..."}));
}

TEST_F(MenuTest, ReadAsksWhereToSaveThenReadsThePartThere) {
  Program(part_.device(), 8, kConfig);
  auto main = Open();
  const std::filesystem::path out = part_.file("menu.hex");
  std::optional<QFileDialog::AcceptMode> mode;
  main->SetFileDialogRunner([&](MyFile& chooser) {
    mode = chooser.acceptMode();
    return QString::fromStdString(out.string());
  });
  QStringList seen;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        seen << dialog->windowTitle();
        QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton),
                          Qt::LeftButton);
        seen << Text(Control<QLineEdit>(dialog, run_dialog_ids::kHeadingLine));
        dialog->reject();
      },
      main.get());
  const auto menu = main->CreateSystemMenu();
  Item(*menu, "読み出し(&R)...")->trigger();

  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_EQ(seen, QStringList({"PIC16C715 読み出し", "File Name (Read Ok)"}));
  const auto loader = Load(out);
  for (int a = 0; a < 8; ++a) EXPECT_EQ(loader->image().words[a], ImageWord(a)) << a;
  ExpectPartOff(part_);
}

TEST_F(MenuTest, CancelledSaveDialogOpensNoDialogAndWritesNothing) {
  auto main = Open();
  const qint64 trace_before = QFileInfo(QString::fromStdString(part_.trace().string())).size();
  main->SetFileDialogRunner([](MyFile&) { return QString(); });
  bool opened = false;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        opened = true;
        dialog->reject();
      },
      main.get());
  const auto menu = main->CreateSystemMenu();
  Item(*menu, "読み出し(&R)...")->trigger();
  Item(*menu, "照合(&V)...")->trigger();
  QTest::qWait(20);
  EXPECT_FALSE(opened);
  EXPECT_EQ(QFileInfo(QString::fromStdString(part_.trace().string())).size(), trace_before);
}

TEST_F(MenuTest, VerifyStartsAtThePathBoxsFileAndComparesTheEditorsWord) {
  Program(part_.device(), 8, 0x3F32);
  auto main = Open();
  const QString file = corvane_tests::WriteFile("menu_verify.hex", ProgramFile(8));
  Control<QLineEdit>(main.get(), main_window_ids::kPathBox)->setText(file);
  QStringList offered;
  main->SetFileDialogRunner([&](MyFile& chooser) {
    offered = chooser.selectedFiles();
    return file;
  });
  QStringList seen;
  corvane_tests::WhenModalOpens(
      [&](QDialog* dialog) {
        seen << dialog->windowTitle()
             << Text(Control<QLabel>(dialog, verify_dialog_ids::kConfigSourceLabel));
        QTest::mouseClick(Control<QPushButton>(dialog, run_dialog_ids::kStartButton),
                          Qt::LeftButton);
        seen << Text(Control<QLineEdit>(dialog, run_dialog_ids::kHeadingLine));
        dialog->reject();
      },
      main.get());
  const auto menu = main->CreateSystemMenu();
  Item(*menu, "照合(&V)...")->trigger();

  EXPECT_EQ(offered, QStringList({file}));
  EXPECT_EQ(seen, QStringList({"PIC16C715 照合", "(メイン画面の設定)", "File Name (Verify Ok)"}));
  ExpectPartOff(part_);
}

}  // namespace
}  // namespace corvane
