// Faults the desktop program lives through: its window closed by the window manager in the middle
// of a run, clicks and keys during a run, settings that are corrupt or cannot be stored, and a file
// that goes away after the write dialog has opened on it. Each test on a simulated part of its own.
#include <corvlink.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "blank_check_dialog.h"
#include "calibration.h"
#include "common/hex_record.h"
#include "control_ids.h"
#include "gui_test_support.h"
#include "main_dialog.h"
#include "my_file.h"
#include "operations/sim_device.h"
#include "part_description.h"
#include "port_table.h"
#include "write_dialog.h"

namespace corvane {
namespace {

using corvane_tests::Control;
using corvane_tests::Text;

constexpr int kPort = 0x378;
constexpr std::int32_t kConfig = 0x3F32;
constexpr std::uint32_t kConfigByteAddress = 0x400E;

// A simulated part whose waits take real time, so that a run at the real timing count lasts long
// enough to be closed in the middle.
constexpr std::string_view kRealtime = ",realtime";

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
QByteArray ReadAll(const std::filesystem::path& path) {
  return ReadAll(QString::fromStdString(path.string()));
}

// The calibrated count, as the program measures it at start: every wait of the part then lasts
// about as long as on the real adapter, roughly 1.5 ms per programmed word.
std::int32_t RealTiming() {
  static const std::int32_t timing = CalibrateTiming();
  return timing;
}

// An Intel HEX record: byte count, address, type, data, checksum.
QByteArray Record(int type, int address, const QByteArray& data) {
  std::vector<int> bytes;
  for (const char b : data) bytes.push_back(static_cast<unsigned char>(b));
  return QByteArray::fromStdString(corvane_tests::Record(type, address, bytes));
}

// Word a of the test image: distinct 14-bit values, none of them the erased 0xFFFF.
int ImageWord(int a) { return (a * 0x0123 + 0x0042) & 0x3FFF; }

// A file with words 0..count-1, eight to a record, low byte first.
QByteArray ImageFile(int count) {
  QByteArray text;
  for (int first = 0; first < count; first += 8) {
    QByteArray data;
    for (int a = first; a < count && a < first + 8; ++a) {
      data.append(static_cast<char>(ImageWord(a) & 0xFF));
      data.append(static_cast<char>(ImageWord(a) >> 8));
    }
    text += Record(0, first * 2, data);
  }
  return text + Record(1, 0, {});
}

using Memory = std::map<std::uint32_t, std::uint8_t>;

// The bytes of an Intel HEX text by address, or nothing when any line is not a well-formed record
// with a good checksum, or the end record is missing or not the last line: a file cut short by a
// save that did not finish fails here.
std::optional<Memory> ParseIntelHex(const QByteArray& text) {
  Memory memory;
  std::uint32_t base = 0;
  bool ended = false;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    if (ended || line[0] != ':' || line.size() % 2 == 0) return std::nullopt;
    const QByteArray digits = line.mid(1);
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(digits);
    if (bytes.size() < 5) return std::nullopt;
    const auto at = [&](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    const int count = at(0);
    if (bytes.size() != count + 5) return std::nullopt;
    unsigned sum = 0;
    for (int i = 0; i < bytes.size(); ++i) sum += at(i);
    if ((sum & 0xFF) != 0) return std::nullopt;
    const std::uint32_t address = (at(1) << 8) | at(2);
    switch (at(3)) {
      case 0:
        for (int i = 0; i < count; ++i) memory[base + address + i] = at(4 + i);
        break;
      case 1:
        if (count != 0) return std::nullopt;
        ended = true;
        break;
      case 2:
        if (count != 2) return std::nullopt;
        base = static_cast<std::uint32_t>((at(4) << 8) | at(5)) << 4;
        break;
      case 4:
        if (count != 2) return std::nullopt;
        base = static_cast<std::uint32_t>((at(4) << 8) | at(5)) << 16;
        break;
      default:
        return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return memory;
}

// The part's word at a byte address, or nothing for an erased (absent) word.
std::optional<int> WordAt(const Memory& memory, std::uint32_t byte_address) {
  const auto low = memory.find(byte_address);
  const auto high = memory.find(byte_address + 1);
  if (low == memory.end() || high == memory.end()) return std::nullopt;
  return low->second | (high->second << 8);
}

// Every text a line edit showed, in order.
QStringList* Shown(QLineEdit* line) {
  auto* shown = new QStringList{line->text()};
  QObject::connect(line, &QLineEdit::textChanged, line, [shown](const QString& t) { *shown << t; });
  QObject::connect(line, &QObject::destroyed, [shown] { delete shown; });
  return shown;
}

// Polls a dialog from inside its run (the run lets timers through between device calls) and
// closes it, as the window manager's close box does, once `due` says so for the bar's position.
// closed_at() is the position at the close, -1 while it has not happened.
class CloseWhen {
 public:
  CloseWhen(QDialog* dialog, std::function<bool()> running, std::function<bool(int)> due)
      : dialog_(dialog),
        bar_(Control<QProgressBar>(dialog, run_dialog_ids::kProgressBar)),
        running_(std::move(running)),
        due_(std::move(due)) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  int closed_at() const { return closed_at_; }
  bool visible_after_close() const { return visible_after_close_; }

 private:
  void Poll() {
    if (!running_() || !due_(bar_->value())) return;
    timer_.stop();
    closed_at_ = bar_->value();
    dialog_->close();
    visible_after_close_ = dialog_->isVisible();
  }

  QDialog* dialog_;
  QProgressBar* bar_;
  std::function<bool()> running_;
  std::function<bool(int)> due_;
  QTimer timer_;
  int closed_at_ = -1;
  bool visible_after_close_ = false;
};

// The run's phase as the bar shows it: the programming pass ends at 2047, the verify pass starts
// again from 0 after the power cycle.
struct PhaseWatch {
  bool programmed = false;
  bool Verifying(int position) {
    if (position == corvlink::kPic16c715.last_program_address()) programmed = true;
    return programmed && position >= 100 && position < corvlink::kPic16c715.last_program_address();
  }
};

struct WriteCloseCase {
  const char* name;
  bool in_verify;  // closed during the verify pass, else during programming

  friend void PrintTo(const WriteCloseCase& c, std::ostream* os) { *os << c.name; }
};

class FaultCloseWriteDialogTest : public ::testing::TestWithParam<WriteCloseCase> {};

TEST_P(FaultCloseWriteDialogTest, RunStopsWithThePartOffAndItsFileWhole) {
  const WriteCloseCase& c = GetParam();
  corvane_tests::TestPart part(kRealtime, /*traced=*/true);
  constexpr int kWords = 400;
  const std::int32_t timing = RealTiming();
  WriteDialog dialog(kPort, timing, kConfig,
                     corvane_tests::WriteFile("long.hex", ImageFile(kWords)).toStdString(),
                     part.device());
  dialog.show();
  QStringList* headings = Shown(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine));

  PhaseWatch phase;
  CloseWhen closer(
      &dialog, [&] { return dialog.running(); },
      [&](int position) { return c.in_verify ? phase.Verifying(position) : position >= 100; });
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  ASSERT_GE(closer.closed_at(), 100) << "the run ended before the close: timing " << timing;
  ASSERT_LT(closer.closed_at(), kWords - 1) << "closed too late to show anything";
  EXPECT_TRUE(closer.visible_after_close());  // the run finishes its step first
  EXPECT_EQ(dialog.outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(headings->contains("File Name (Write Ok)")) << headings->join(" | ").toStdString();
  EXPECT_LT(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());

  const QByteArray trace = ReadAll(part.trace());
  EXPECT_TRUE(trace.endsWith("W 0378 34\n")) << trace.right(200).toStdString();

  const std::optional<Memory> memory = ParseIntelHex(ReadAll(part.part()));
  ASSERT_TRUE(memory.has_value()) << ReadAll(part.part()).left(400).toStdString();
  // Programmed up to the word the bar stood on, nothing after it; the configuration word comes
  // only after the whole programming pass.
  const int last = c.in_verify ? kWords - 1 : closer.closed_at();
  for (int a = 0; a <= last; ++a) {
    ASSERT_EQ(WordAt(*memory, 2 * a), MakeParity(ImageWord(a))) << "word " << a;
  }
  EXPECT_EQ(WordAt(*memory, 2 * (last + 1)), std::nullopt);
  const std::optional<int> config = WordAt(*memory, kConfigByteAddress);
  if (c.in_verify) {
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config | 3, MakeParity(kConfig) | 3);
  } else {
    EXPECT_EQ(config, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultCloseWriteDialogTest,
                         ::testing::Values(WriteCloseCase{"WhileProgramming", false},
                                           WriteCloseCase{"WhileVerifying", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultCloseBlankCheckTest, CheckStopsWithThePartOffAndItsFileWhole) {
  // A part of the test's own, its waits in real time, traced.
  corvane_tests::TestPart part(kRealtime, /*traced=*/true);
  corvane_tests::SimDevice& device = part.device();
  // Only the configuration word is programmed: the check would read every program word first.
  device.WriterInit(kPort);
  device.WriterModeSet(kPort);
  ASSERT_EQ(device.ConfigWrite(kPort, kConfig, corvane_tests::kTestTiming), kWriterOk);
  device.WriterInit(kPort);

  BlankCheckDialog dialog(kPort, RealTiming(), device);
  dialog.show();
  QStringList* reports = Shown(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine));
  const qsizetype trace_before = ReadAll(part.trace()).size();
  CloseWhen closer(
      &dialog, [&] { return dialog.running(); }, [](int position) { return position >= 100; });
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  ASSERT_GE(closer.closed_at(), 100) << "the check ended before the close";
  EXPECT_TRUE(closer.visible_after_close());
  EXPECT_EQ(dialog.outcome(), RunOutcome::kInterrupted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_LT(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(),
            corvlink::kPic16c715.last_program_address());
  // Neither a verdict on the part nor an error: the check did not finish.
  EXPECT_EQ(*reports, QStringList{"ブランクチェック"}) << reports->join(" | ").toStdString();

  const QByteArray trace = ReadAll(part.trace()).mid(trace_before);
  EXPECT_TRUE(trace.endsWith("W 0378 34\n")) << trace.right(200).toStdString();
  const std::optional<Memory> memory = ParseIntelHex(ReadAll(part.part()));
  ASSERT_TRUE(memory.has_value());
  const std::optional<int> config = WordAt(*memory, kConfigByteAddress);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(*config | 3, MakeParity(kConfig) | 3);
}

// ---------------------------------------------------------------------------------------------
// Clicks and keys during a run: dropped, neither acting then nor waiting to act when it ends.
// ---------------------------------------------------------------------------------------------

QPoint Centre(QWidget* control) { return control->rect().center(); }

// What a user does in the middle of a run.
struct InputCase {
  const char* name;
  std::function<void(QDialog*)> act;

  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

const InputCase kInputCases[] = {
    {"ClickFinish",
     [](QDialog* d) {
       QTest::mouseClick(corvane_tests::ControlById(d, run_dialog_ids::kFinishButton),
                         Qt::LeftButton, {},
                         Centre(corvane_tests::ControlById(d, run_dialog_ids::kFinishButton)));
     }},
    // Through the window, as the window system delivers it.
    {"ClickFinishOnTheWindow",
     [](QDialog* d) {
       QWidget* finish = corvane_tests::ControlById(d, run_dialog_ids::kFinishButton);
       QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, finish->mapTo(d, Centre(finish)));
     }},
    // Waiting in the queue until the next time events are handled.
    {"PostedClickOnFinish",
     [](QDialog* d) {
       QWidget* finish = corvane_tests::ControlById(d, run_dialog_ids::kFinishButton);
       const QPointF at = Centre(finish);
       const QPointF global = finish->mapToGlobal(Centre(finish));
       for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
         QCoreApplication::postEvent(
             finish,
             new QMouseEvent(type, at, global, Qt::LeftButton,
                             type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                             Qt::NoModifier));
       }
     }},
    {"KeyEscape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
    {"KeyEnter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }},
    {"KeySpaceOnFinish",
     [](QDialog* d) {
       QTest::keyClick(corvane_tests::ControlById(d, run_dialog_ids::kFinishButton), Qt::Key_Space);
     }},
};

// Acts once on a dialog from inside its run, when the bar has moved past 100, and records which
// of its buttons and boxes were usable then.
class DuringRun {
 public:
  DuringRun(QDialog* dialog, std::function<bool()> running, std::function<void(QDialog*)> act)
      : dialog_(dialog), running_(std::move(running)), act_(std::move(act)) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!running_() ||
          Control<QProgressBar>(dialog_, run_dialog_ids::kProgressBar)->value() < 100)
        return;
      timer_.stop();
      for (QAbstractButton* control : dialog_->findChildren<QAbstractButton*>()) {
        if (control->isEnabled()) usable_ << control->text();
      }
      act_(dialog_);
      acted_ = true;
    });
    timer_.start();
  }

  bool acted() const { return acted_; }
  const QStringList& usable() const { return usable_; }

 private:
  QDialog* dialog_;
  std::function<bool()> running_;
  std::function<void(QDialog*)> act_;
  QTimer timer_;
  bool acted_ = false;
  QStringList usable_;
};

// After the run: nothing that was given during it acts now.
void ExpectTheResultStays(QDialog* dialog, const QString& report_line) {
  QTest::qWait(300);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Text(Control<QLineEdit>(dialog, run_dialog_ids::kReportLine)), report_line);
  EXPECT_TRUE(corvane_tests::ControlById(dialog, run_dialog_ids::kFinishButton)->isEnabled());
  EXPECT_FALSE(corvane_tests::ControlById(dialog, run_dialog_ids::kStartButton)->isEnabled());
}

// A run's dialog, long enough on the real-time part to take input in the middle.
struct RunDialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>(Device&)> open;
  std::function<bool(QDialog*)> running;
  std::function<std::optional<RunOutcome>(QDialog*)> outcome;
  QString heading;  // the heading line's at the end; empty for a dialog without one
  QString report;   // the report line's at the end
};

template <class Dialog>
RunDialogCase RunDialog(const char* name, std::function<std::unique_ptr<QDialog>(Device&)> open,
                        QString heading, QString report) {
  return {name,
          std::move(open),
          [](QDialog* d) { return static_cast<Dialog*>(d)->running(); },
          [](QDialog* d) { return static_cast<Dialog*>(d)->outcome(); },
          std::move(heading),
          std::move(report)};
}

const RunDialogCase kRunDialogs[] = {
    RunDialog<WriteDialog>(
        "Write",
        [](Device& device) {
          return std::make_unique<WriteDialog>(
              kPort, RealTiming(), kConfig,
              corvane_tests::WriteFile("input.hex", ImageFile(300)).toStdString(), device);
        },
        "File Name (Write Ok)", "[ input.hex ]"),
    RunDialog<BlankCheckDialog>(
        "BlankCheck",
        [](Device& device) {
          return std::make_unique<BlankCheckDialog>(kPort, RealTiming(), device);
        },
        {}, "ブランクチェック Ｏｋ"),
};

class InputDuringRunTest : public ::testing::TestWithParam<std::tuple<RunDialogCase, InputCase>> {};

TEST_P(InputDuringRunTest, IsDroppedAndTheRunEndsWithItsResultOnScreen) {
  // Named references, not a structured binding: the lambda below captures `run`.
  const RunDialogCase& run = std::get<0>(GetParam());
  const InputCase& input_case = std::get<1>(GetParam());
  corvane_tests::TestPart part(kRealtime);  // erased
  const std::unique_ptr<QDialog> dialog = run.open(part.device());
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  DuringRun input(
      dialog.get(), [&] { return run.running(dialog.get()); }, input_case.act);
  QTest::mouseClick(Control<QPushButton>(dialog.get(), run_dialog_ids::kStartButton),
                    Qt::LeftButton);

  ASSERT_TRUE(input.acted()) << "the run ended too soon";
  EXPECT_EQ(input.usable(), QStringList()) << input.usable().join(", ").toStdString();
  EXPECT_EQ(run.outcome(dialog.get()), RunOutcome::kSucceeded);
  if (!run.heading.isEmpty()) {
    EXPECT_EQ(Text(Control<QLineEdit>(dialog.get(), run_dialog_ids::kHeadingLine)), run.heading);
  }
  ExpectTheResultStays(dialog.get(), run.report);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputDuringRunTest,
                         ::testing::Combine(::testing::ValuesIn(kRunDialogs),
                                            ::testing::ValuesIn(kInputCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Settings that cannot be read or stored.
// ---------------------------------------------------------------------------------------------

QString ConfigHome() { return QDir(corvane_tests::ProcessFolder()).filePath("config"); }
QString SettingsFolder() { return QDir(ConfigHome()).filePath("Quendrel"); }
// Named without QSettings, which would open whatever stands there (a named pipe for good).
QString SettingsFile() {
  return QDir(SettingsFolder()).filePath(QCoreApplication::applicationName() + ".conf");
}
QString LinkTarget() { return QDir(ConfigHome()).filePath("elsewhere.conf"); }

void Replace(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(contents);
}

// A literal with the NUL bytes inside it.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}

QByteArray AllBytes() {
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
  return bytes;
}

// Acts on the first modal dialog other than `except` that comes up while this lives, from the
// event loop of whoever opened it; unlike corvane_tests::WhenModalOpens it stops watching at the
// end of the scope, so a dialog that never came cannot be mistaken for a later one.
class OnModal {
 public:
  explicit OnModal(std::function<void(QDialog*)> act, const QWidget* except = nullptr)
      : act_(std::move(act)), except_(except) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr || modal == except_ || !modal->isVisible()) return;
      timer_.stop();
      act_(modal);
    });
    timer_.start();
  }

 private:
  std::function<void(QDialog*)> act_;
  const QWidget* except_;
  QTimer timer_;
};

struct SettingsCase {
  const char* name;
  std::function<void()> spoil;
  bool asks;   // the port dialog comes before the main window; 03BCh is applied there
  int port;    // the port in force
  int stored;  // "Parallel Port" afterwards; 0 when the settings cannot be written

  friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

void PortValue(const QByteArray& text) {
  Replace(SettingsFile(), "[ConFig%20Data]\nParallel%20Port=" + text + "\n");
}

void OpenDirValue(const QByteArray& text) {
  Replace(SettingsFile(), "[ConFig%20Data]\nParallel%20Port=2\nOpen%20Dir%20Name=" + text + "\n");
}

const SettingsCase kSettingsCases[] = {
    {"GarbageBytes", [] { Replace(SettingsFile(), AllBytes() + AllBytes()); }, true, 0x3BC, 3},
    // A damaged line costs only itself: the value below it still reads.
    {"BrokenGroupLine",
     [] { Replace(SettingsFile(), Bytes("[ConFig%20Data\nParallel%20Port=1\n\xff\x00=\n")); },
     false, 0x278, 1},
    {"PortNotANumber", [] { PortValue("abc"); }, true, 0x3BC, 3},
    {"PortWithTrailingText", [] { PortValue("1abc"); }, true, 0x3BC, 3},
    // Longer than 32 bits: not read as its low half, 1.
    {"PortBeyond32Bits", [] { PortValue("4294967297"); }, true, 0x3BC, 3},
    {"PortAsList", [] { PortValue("1, 4"); }, true, 0x3BC, 3},
    {"PortOutsideTheTable", [] { PortValue("7"); }, false, 0x378, 7},
    {"OpenDirNameNotText", [] { OpenDirValue("@Rect(1 2 3 4)"); }, false, 0x378, 2},
    {"OpenDirNameBrokenVariant", [] { OpenDirValue("@Variant(\\0\\0\\0\\x7f\\0)"); }, false, 0x378,
     2},
    {"SettingsFolderIsAFile",
     [] {
       QDir(SettingsFolder()).removeRecursively();
       Replace(SettingsFolder(), "not a folder\n");
     },
     true, 0x3BC, 0},
    {"SettingsFileIsAFolder",
     [] {
       QFile::remove(SettingsFile());
       QDir().mkpath(SettingsFile());
     },
     true, 0x3BC, 0},
    // Opened, it would hold the program in its open for good.
    {"SettingsFileIsANamedPipe",
     [] {
       QDir().mkpath(SettingsFolder());
       ASSERT_EQ(::mkfifo(QFile::encodeName(SettingsFile()).constData(), 0600), 0);
     },
     true, 0x3BC, 0},
    // Planted where the file goes: neither read (its port 0278h is not taken) nor written
    // through (its target keeps what it held).
    {"SettingsFileIsALink",
     [] {
       Replace(LinkTarget(), "[ConFig%20Data]\nParallel%20Port=1\n");
       QDir().mkpath(SettingsFolder());
       ASSERT_TRUE(QFile::link(LinkTarget(), SettingsFile()));
     },
     true, 0x3BC, 0},
};

// The settings folder and file as found: kind and contents.
QString Snapshot() {
  QString state;
  for (const QString& path : {SettingsFolder(), SettingsFile(), LinkTarget()}) {
    const QFileInfo info(path);
    state += info.isSymLink() ? "link to " + info.symLinkTarget() + " "
             : info.isDir()   ? QStringLiteral("dir ")
             : info.isFile()  ? "file " + QString::fromLatin1(ReadAll(path).toHex()) + " "
             : info.exists()  ? QStringLiteral("other ")
                              : QStringLiteral("none ");
  }
  return state;
}

// The main window's start on `device`; a port dialog it opens during its set-up goes to
// `on_port_dialog`.
std::unique_ptr<MainDialog> Start(Device& device, std::function<void(QDialog*)> on_port_dialog) {
  OnModal watch(std::move(on_port_dialog));
  return std::make_unique<MainDialog>(device, [] { return corvane_tests::kTestTiming; });
}

class FaultSettingsTest : public ::testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override {
    // Whatever an earlier case in this process left there, then settings that can be stored.
    QFile::remove(SettingsFolder());
    QDir(SettingsFolder()).removeRecursively();
    corvane_tests::ClearSettings();
    GetParam().spoil();
  }
  void TearDown() override {
    QFile::remove(SettingsFolder());
    QDir(SettingsFolder()).removeRecursively();
    QFile::remove(LinkTarget());
  }
};

TEST_P(FaultSettingsTest, DefaultsAreUsedAndTheProgramGoesOn) {
  const SettingsCase& c = GetParam();
  const QString before = Snapshot();

  corvane_tests::TestPart part;
  bool asked = false;
  QString checked_then;
  auto main_window = Start(part.device(), [&](QDialog* dialog) {
    asked = true;
    for (const PortEntry& entry : kPortTable) {
      if (Control<QRadioButton>(dialog, PortControlId(entry.address))->isChecked()) {
        checked_then = QString::fromUtf8(entry.text.data(), entry.text.size());
      }
    }
    // The dialog shows before the calibration's figure is known; the figure comes in.
    EXPECT_EQ(corvane_tests::TextOnceItReads(
                  corvane_tests::ControlById(dialog, port_dialog_ids::kTimingDisplay), "SS- 42"),
              "SS- 42");
    QTest::mouseClick(corvane_tests::ControlById(dialog, port_dialog_ids::kPort03BC),
                      Qt::LeftButton);
    QTest::mouseClick(corvane_tests::ControlById(dialog, port_dialog_ids::kApplyButton),
                      Qt::LeftButton);
    EXPECT_FALSE(corvane_tests::ControlById(dialog, port_dialog_ids::kApplyButton)->isEnabled());
    QTest::mouseClick(corvane_tests::ControlById(dialog, port_dialog_ids::kFinishButton),
                      Qt::LeftButton);
  });
  MainDialog& main = *main_window;
  ASSERT_EQ(asked, c.asks);
  if (c.asks) {
    EXPECT_EQ(checked_then, "0378h(DOS/V)");
  }
  EXPECT_EQ(main.GetPortAddress(), c.port);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

  // Choosing a file stores its folder; settings that cannot be written let that fail unseen.
  const QString hex = corvane_tests::WriteFile("chosen dir/blink.hex", ImageFile(2));
  int file_dialogs = 0;
  main.SetFileDialogRunner([&](MyFile&) {
    ++file_dialogs;
    return hex;
  });
  QTest::mouseClick(corvane_tests::ControlById(&main, main_window_ids::kFileButton),
                    Qt::LeftButton);
  EXPECT_EQ(file_dialogs, 1);
  EXPECT_EQ(Text(corvane_tests::ControlById(&main, main_window_ids::kPathBox)), hex);
  ASSERT_TRUE(corvane_tests::ControlById(&main, main_window_ids::kWriteButton)->isEnabled());

  // The write dialog tells of the file, and the port is the one in force.
  QString heading, report;
  OnModal write_dialog(
      [&](QDialog* dialog) {
        heading = Text(corvane_tests::ControlById(dialog, run_dialog_ids::kHeadingLine));
        report = Text(corvane_tests::ControlById(dialog, run_dialog_ids::kReportLine));
        QTest::mouseClick(corvane_tests::ControlById(dialog, run_dialog_ids::kFinishButton),
                          Qt::LeftButton);
      },
      &main);
  QTest::mouseClick(corvane_tests::ControlById(&main, main_window_ids::kWriteButton),
                    Qt::LeftButton);
  EXPECT_EQ(heading, "File Name");
  EXPECT_EQ(report, "[ blink.hex ]");
  EXPECT_EQ(main.GetPortAddress(), c.port);

  if (c.stored == 0) {
    // What stood in the way is as it was.
    EXPECT_EQ(Snapshot(), before);
    return;
  }
  // Good settings replace the bad ones: the next start takes what was stored, without the dialog.
  QSettings disk(SettingsFile(), QSettings::IniFormat);
  EXPECT_EQ(disk.value("ConFig Data/Parallel Port").toString(), QString::number(c.stored));
  EXPECT_EQ(disk.value("ConFig Data/Open Dir Name").toString(),
            QFileInfo(hex).absolutePath() + "/");
  bool asked_again = false;
  auto next = Start(part.device(), [&](QDialog* dialog) {
    asked_again = true;
    dialog->reject();
  });
  EXPECT_FALSE(asked_again);
  EXPECT_EQ(next->GetPortAddress(), c.port);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A file gone between the dialog's set-up and the start.
// ---------------------------------------------------------------------------------------------

struct GoneCase {
  const char* name;
  std::function<void(const QString&)> take_away;
  QString report;

  friend void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }
};

class FaultFileGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(FaultFileGoneTest, StartReportsAFileErrorWithoutTouchingThePart) {
  const GoneCase& c = GetParam();
  corvane_tests::TestPart part("", /*traced=*/true);
  const QString path =
      corvane_tests::WriteFile(QStringLiteral("gone-%1/file.hex").arg(c.name), ImageFile(2));
  WriteDialog dialog(kPort, corvane_tests::kTestTiming, kConfig, path.toStdString(), part.device());
  dialog.show();
  ASSERT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "File Name");
  ASSERT_TRUE(corvane_tests::ControlById(&dialog, run_dialog_ids::kStartButton)->isEnabled());
  const QByteArray trace_before = ReadAll(part.trace());

  c.take_away(path);
  QTest::mouseClick(Control<QPushButton>(&dialog, run_dialog_ids::kStartButton), Qt::LeftButton);

  EXPECT_EQ(dialog.outcome(), RunOutcome::kFailed);
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kHeadingLine)), "File Err Report");
  EXPECT_EQ(Text(Control<QLineEdit>(&dialog, run_dialog_ids::kReportLine)), c.report);
  for (int id :
       {run_dialog_ids::kStartButton, write_dialog_ids::kRsModeBox, write_dialog_ids::kConfigBox}) {
    EXPECT_FALSE(corvane_tests::ControlById(&dialog, id)->isEnabled()) << id;
  }
  EXPECT_TRUE(corvane_tests::ControlById(&dialog, run_dialog_ids::kFinishButton)->isEnabled());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Control<QProgressBar>(&dialog, run_dialog_ids::kProgressBar)->value(), 0);
  // No device call: a run that touched the part ends by switching it off, which flushes a line.
  EXPECT_EQ(ReadAll(part.trace()), trace_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultFileGoneTest,
    ::testing::Values(
        GoneCase{"Removed", [](const QString& p) { QFile::remove(p); }, "[ハード トラブル]"},
        GoneCase{"FolderRemoved",
                 [](const QString& p) { QDir(QFileInfo(p).absolutePath()).removeRecursively(); },
                 "[ハード トラブル]"},
        // Not a file to load: refused by its kind, never opened.
        GoneCase{"ReplacedByAFolder",
                 [](const QString& p) {
                   QFile::remove(p);
                   QDir().mkpath(p);
                 },
                 "[ディレクトリです]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
