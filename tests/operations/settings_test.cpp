// The stored settings as both programs read and write them: what a settings file written by hand
// (or damaged) gives, what a write leaves in the file, and whose file each program reads.
#include "settings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/file_text.h"
#include "common/temp_folder.h"

namespace corvane {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // The user's configuration folder, as both programs find it.
  void SetUp() override {
    if (const char* kept = std::getenv("XDG_CONFIG_HOME")) kept_ = kept;
    ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    if (kept_) {
      ::setenv("XDG_CONFIG_HOME", kept_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  // The file of the program called `application`, as the desktop program's have always been
  // named: ORGANIZATION/APPLICATION.conf below the user's configuration folder.
  std::string FileOf(const char* application) const {
    return folder_ / (std::string("Quendrel/") + application + ".conf");
  }
  void WriteFile(const char* application, const std::string& text) const {
    QDir().mkpath(QString::fromStdString((folder_.path() / "Quendrel").string()));
    std::ofstream(FileOf(application), std::ios::binary) << text;
  }
  // The group's values as any INI reader sees them.
  QString Stored(const char* application, const char* key) const {
    QSettings file(QString::fromStdString(FileOf(application)), QSettings::IniFormat);
    return file.value(QStringLiteral("ConFig Data/") + key, QStringLiteral("(absent)")).toString();
  }

  corvane_tests::TempFolder folder_{"settings"};
  std::optional<std::string> kept_;
};

struct PortCase {
  const char* name;
  const char* lines;  // of the group [ConFig%20Data]
  int port;
  bool none_applied;
};

// Every value that is no number within its range reads as absent: the number's own default.
TEST_F(SettingsTest, TheStoredPortReadsAsTheDesktopProgramGaveIt) {
  const PortCase cases[] = {
      {"nothing stored", "", 0x378, true},
      {"the first start's value", "Parallel%20Port=15\n", 0x378, true},
      {"an index of the five", "Parallel%20Port=3\n", 0x3BC, false},
      {"the last of the five", "Parallel%20Port=5\n", 0x140, false},
      {"an index beyond the table", "Parallel%20Port=7\n", 0x378, false},
      {"a negative index", "Parallel%20Port=-1\n", 0x378, false},
      {"text", "Parallel%20Port=abc\n", 0x378, true},
      {"a number with text after it", "Parallel%20Port=1abc\n", 0x378, true},
      {"a list", "Parallel%20Port=\"1, 4\"\n", 0x378, true},
      // Its low 32 bits are 1: it must not read as 0x278.
      {"an index beyond 32 bits", "Parallel%20Port=4294967297\n", 0x378, true},
      {"a card beyond the five", "Parallel%20Port=3\nParallel%20Port%20Address=53264\n", 0xD010,
       false},
      {"a card chosen at the first start", "Parallel%20Port%20Address=53264\n", 0xD010, false},
      {"no card", "Parallel%20Port=3\nParallel%20Port%20Address=0\n", 0x3BC, false},
      {"one of the five as an address", "Parallel%20Port=3\nParallel%20Port%20Address=888\n", 0x3BC,
       false},
      // 0x1_0000_D010: its low 32 bits are the card's address.
      {"an address beyond 32 bits", "Parallel%20Port=3\nParallel%20Port%20Address=4295020560\n",
       0x3BC, false},
      {"an address beyond the I/O space", "Parallel%20Port=2\nParallel%20Port%20Address=65536\n",
       0x378, false},
      {"a negative address", "Parallel%20Port=4\nParallel%20Port%20Address=-12272\n", 0x40, false},
      {"an address as text", "Parallel%20Port%20Address=0xD010\n", 0x378, true},
  };
  int n = 0;
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own: one rewritten at once at the same size might be taken from Qt's cache.
    const std::string application = "Corvane" + std::to_string(++n);
    WriteFile(application.c_str(), std::string("[ConFig%20Data]\n") + c.lines);
    const Settings settings(QString::fromStdString(application));
    EXPECT_EQ(settings.Port(), c.port);
    EXPECT_EQ(settings.NoPortApplied(), c.none_applied);
  }
}

TEST_F(SettingsTest, AnAppliedPortIsStoredAsTheNextStartReadsIt) {
  Settings settings(QStringLiteral("Corvane"));
  settings.StorePort(0x140);
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "5");
  EXPECT_EQ(Stored("Corvane", "Parallel Port Address"), "(absent)");

  // A card: its address beside the index, which keeps its meaning.
  settings.StorePort(0xD010);
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "5");
  EXPECT_EQ(Stored("Corvane", "Parallel Port Address"), "53264");
  EXPECT_EQ(Settings(QStringLiteral("Corvane")).Port(), 0xD010);

  // One of the five again: the card is gone from the file.
  settings.StorePort(0x278);
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "1");
  EXPECT_EQ(Stored("Corvane", "Parallel Port Address"), "(absent)");
  EXPECT_EQ(Settings(QStringLiteral("Corvane")).Port(), 0x278);
  EXPECT_FALSE(Settings(QStringLiteral("Corvane")).NoPortApplied());

  // No port at all: the file keeps what it held.
  for (const int address : {0, -1, 0x10000, 0x10000 + 0xD010}) {
    settings.StorePort(address);
    EXPECT_EQ(Stored("Corvane", "Parallel Port"), "1") << address;
    EXPECT_EQ(Stored("Corvane", "Parallel Port Address"), "(absent)") << address;
  }
}

TEST_F(SettingsTest, AGpioChipIsStoredBesideTheParallelPortsValuesAndGoesWithOneOfThem) {
  Settings settings(QStringLiteral("Corvane"));
  ASSERT_TRUE(settings.NoPortApplied());
  // Chosen at the first start: the chip is a port applied, so the dialog stays shut, and the
  // parallel port's values stay as they were.
  settings.StoreGpioPort(QStringLiteral("gpio:/dev/gpiochip0,d0=5"));
  EXPECT_EQ(Stored("Corvane", "GPIO Chip"), "gpio:/dev/gpiochip0,d0=5");
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "(absent)");
  EXPECT_FALSE(settings.NoPortApplied());
  EXPECT_EQ(settings.GpioPort(), "gpio:/dev/gpiochip0,d0=5");
  EXPECT_EQ(settings.Port(), 0x378);

  // Over a port applied before, whose values keep their meaning.
  settings.StorePort(0xD010);
  EXPECT_EQ(Stored("Corvane", "GPIO Chip"), "(absent)");
  settings.StoreGpioPort(QStringLiteral("gpio:/dev/gpiochip4"));
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "(absent)");
  EXPECT_EQ(Stored("Corvane", "Parallel Port Address"), "53264");

  // Anything that is no GPIO setting is not stored.
  for (const char* text : {"", "gpio:", "sim:p.hex", "auto", "gpio:/dev/gpiochip0,d0=27"}) {
    settings.StoreGpioPort(QString::fromLatin1(text));
    EXPECT_EQ(Stored("Corvane", "GPIO Chip"), "gpio:/dev/gpiochip4") << text;
  }
  // One of the five again: the chip is gone.
  settings.StorePort(0x3BC);
  EXPECT_EQ(Stored("Corvane", "GPIO Chip"), "(absent)");
  EXPECT_TRUE(settings.GpioPort().isEmpty());
}

TEST_F(SettingsTest, AStoredGpioChipThatIsNoGpioSettingReadsAsNone) {
  WriteFile("Corvane", "[ConFig%20Data]\nGPIO%20Chip=sim:/tmp/p.hex\n");
  EXPECT_TRUE(Settings(QStringLiteral("Corvane")).GpioPort().isEmpty());
  EXPECT_TRUE(Settings(QStringLiteral("Corvane")).NoPortApplied());
}

// A cable is stored beside the parallel port's keys, which keep what they held; a parallel port
// applied drops it; a text that is no cable's setting is never stored nor read as one.
TEST_F(SettingsTest, AnAppliedCableIsStoredBesideTheParallelPort) {
  WriteFile("Corvane", "[ConFig%20Data]\nParallel%20Port=15\n");
  Settings settings(QStringLiteral("Corvane"));
  EXPECT_TRUE(settings.NoPortApplied());
  EXPECT_EQ(settings.Cable(), QString());
  settings.StoreCable(QStringLiteral("ftdi:serial=A10K1234"));
  EXPECT_EQ(Stored("Corvane", "Port Cable"), "ftdi:serial=A10K1234");
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "15");
  EXPECT_FALSE(settings.NoPortApplied()) << "a cable is a port applied";
  EXPECT_EQ(settings.Port(), 0x378);
  EXPECT_EQ(Settings(QStringLiteral("corvane-cli")).Cable(), QString()) << "the tool's own file";
  EXPECT_EQ(Settings::DesktopProgram().Cable(), QStringLiteral("ftdi:serial=A10K1234"));

  for (const char* text : {"sim:part.hex", "ppdev:/dev/parport0", "", "ftdi:\nbus=1-1"}) {
    settings.StoreCable(QString::fromUtf8(text));
    EXPECT_EQ(Stored("Corvane", "Port Cable"), "ftdi:serial=A10K1234") << text;
  }
  WriteFile("Corvane", "[ConFig%20Data]\nParallel%20Port=2\nPort%20Cable=sim:part.hex\n");
  EXPECT_EQ(settings.Cable(), QString()) << "never a simulated part from the settings";

  settings.StoreCable(QStringLiteral("ftdi:bus=1-4.2"));
  settings.StorePort(0xD010);
  EXPECT_EQ(Stored("Corvane", "Port Cable"), "(absent)");
  settings.StoreCable(QStringLiteral("ftdi:bus=1-4.2"));
  settings.StorePort(0x3BC);
  EXPECT_EQ(Stored("Corvane", "Port Cable"), "(absent)");
  EXPECT_EQ(settings.Port(), 0x3BC);
}

// An FTDI cable and a GPIO chip are one choice: storing either drops the other, whichever way
// it is stored, and the one in force is what both programs take.
TEST_F(SettingsTest, ACableAndAGpioChipReplaceEachOther) {
  Settings settings(QStringLiteral("Corvane"));
  settings.StorePort(0x278);
  struct Step {
    const char* store;
    const char* cable;  // what "Port Cable" then holds
    const char* chip;   // what "GPIO Chip" then holds
  };
  for (const Step& step :
       {Step{"ftdi:serial=A10K1234", "ftdi:serial=A10K1234", "(absent)"},
        Step{"gpio:/dev/gpiochip0", "(absent)", "gpio:/dev/gpiochip0"},
        Step{"ftdi:bus=1-4.2", "ftdi:bus=1-4.2", "(absent)"},
        Step{"sim:p.hex", "ftdi:bus=1-4.2", "(absent)"},
        Step{"gpio:/dev/gpiochip1,d0=27", "ftdi:bus=1-4.2", "(absent)"},
        Step{"gpio:/dev/gpiochip1,d0=5", "(absent)", "gpio:/dev/gpiochip1,d0=5"}}) {
    SCOPED_TRACE(step.store);
    settings.StorePortSetting(QString::fromLatin1(step.store));
    EXPECT_EQ(Stored("Corvane", "Port Cable"), step.cable);
    EXPECT_EQ(Stored("Corvane", "GPIO Chip"), step.chip);
    const char* in_force = std::string(step.cable) != "(absent)" ? step.cable : step.chip;
    EXPECT_EQ(settings.PortSetting(), QString::fromLatin1(in_force));
    EXPECT_EQ(Stored("Corvane", "Parallel Port"), "1") << "the parallel port keeps its index";
  }
  settings.StoreCable(QStringLiteral("ftdi:first"));
  EXPECT_EQ(Stored("Corvane", "GPIO Chip"), "(absent)");
  settings.StoreGpioPort(QStringLiteral("gpio:/dev/gpiochip2"));
  EXPECT_EQ(Stored("Corvane", "Port Cable"), "(absent)");
  settings.StorePort(0x3BC);
  EXPECT_TRUE(settings.PortSetting().isEmpty());

  // A file that holds both (written by two builds) gives the cable; either key alone is read.
  WriteFile("Corvane",
            "[ConFig%20Data]\nGPIO%20Chip=gpio:/dev/gpiochip0\nPort%20Cable=ftdi:first\n");
  EXPECT_EQ(settings.PortSetting(), "ftdi:first");
  WriteFile("Corvane", "[ConFig%20Data]\nGPIO%20Chip=gpio:/dev/gpiochip0\n");
  EXPECT_EQ(settings.PortSetting(), "gpio:/dev/gpiochip0");
  EXPECT_FALSE(settings.NoPortApplied());
}

TEST_F(SettingsTest, TheOpenFolderIsKeptWhole) {
  const Settings settings(QStringLiteral("Corvane"));
  EXPECT_EQ(settings.OpenDirName(), "");
  // Longer than the 254 bytes the original platform kept, with characters of several bytes.
  const QString folder = "/home/u/ファイル/" + QString(300, QChar('d')) + "/ｈｅｘ, =;#/";
  Settings(QStringLiteral("Corvane")).SetOpenDirName(folder);
  EXPECT_EQ(settings.OpenDirName(), folder);
  EXPECT_EQ(Stored("Corvane", "Open Dir Name"), folder);

  // A value that is no text reads as none.
  WriteFile("Corvane", "[ConFig%20Data]\nOpen%20Dir%20Name=@Rect(1 2 3 4)\n");
  EXPECT_EQ(Settings(QStringLiteral("Corvane")).OpenDirName(), "");
}

// The files chosen last: the latest first, each once, at most kRecentFileCount, kept whole; the
// keys of before keep what they held.
TEST_F(SettingsTest, RecentFilesKeepTheLatestFirstEachOnceAndLeaveTheOtherKeysAlone) {
  WriteFile("Corvane", "[ConFig%20Data]\nParallel%20Port=3\nOpen%20Dir%20Name=/w/\n");
  const QString app = QStringLiteral("Corvane");
  EXPECT_EQ(Settings(app).LastFile(), "");
  EXPECT_TRUE(Settings(app).RecentFiles().isEmpty());
  const QString odd = "/home/u/ファイル/a, b=;#\"c\".hex";
  Settings(app).AddRecentFile(QStringLiteral("/w/a.hex"));
  Settings(app).AddRecentFile(odd);
  Settings(app).AddRecentFile(QString());
  EXPECT_EQ(Settings(app).RecentFiles(), QStringList({odd, QStringLiteral("/w/a.hex")}));
  Settings(app).AddRecentFile(QStringLiteral("/w/a.hex"));
  EXPECT_EQ(Settings(app).LastFile(), "/w/a.hex");
  EXPECT_EQ(Settings(app).RecentFiles(), QStringList({QStringLiteral("/w/a.hex"), odd}));
  for (int i = 0; i < Settings::kRecentFileCount + 3; ++i) {
    Settings(app).AddRecentFile(QStringLiteral("/w/%1.hex").arg(i));
  }
  const QStringList recent = Settings(app).RecentFiles();
  ASSERT_EQ(recent.size(), Settings::kRecentFileCount);
  EXPECT_EQ(recent.front(), QStringLiteral("/w/%1.hex").arg(Settings::kRecentFileCount + 2));
  EXPECT_FALSE(recent.contains(odd));
  EXPECT_EQ(Settings(app).Port(), 0x3BC);
  EXPECT_EQ(Settings(app).OpenDirName(), "/w/");

  // A value that is no list of texts reads as none; a list written by hand, doubles dropped.
  WriteFile("Corvane", "[ConFig%20Data]\nRecent%20Files=@Rect(1 2 3 4)\n");
  EXPECT_TRUE(Settings(app).RecentFiles().isEmpty());
  WriteFile("Corvane", "[ConFig%20Data]\nRecent%20Files=/a.hex, /b.hex, /a.hex, \"\"\n");
  EXPECT_EQ(Settings(app).RecentFiles(), QStringList({"/a.hex", "/b.hex"}));
}

// A copy under another name keeps settings of its own; the command-line tool, whatever its own
// name, reads the desktop program's.
TEST_F(SettingsTest, EachProgramNameHasItsOwnFileAndTheToolReadsTheDesktopPrograms) {
  WriteFile("Corvane", "[ConFig%20Data]\nParallel%20Port=3\n");
  Settings(QStringLiteral("Corvane2")).StorePort(0x140);
  EXPECT_EQ(Stored("Corvane2", "Parallel Port"), "5");
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "3");
  EXPECT_EQ(Settings(QStringLiteral("Corvane2")).Port(), 0x140);
  EXPECT_EQ(Settings::DesktopProgram().Port(), 0x3BC);
  EXPECT_EQ(Settings(QStringLiteral("corvane-cli")).Port(), 0x378);
  EXPECT_TRUE(Settings(QStringLiteral("corvane-cli")).NoPortApplied());
}

struct KindCase {
  const char* name;
  const char* kind;  // as the refusal names it
  // Puts it at `file`; `target` is a regular file of the test's beside it.
  void (*plant)(const std::string& file, const std::string& target);
};

// Neither program may hang in the open of a named pipe, nor read or write through a link: such a
// file is refused by its kind, reads as the defaults and takes no write.
TEST_F(SettingsTest, AFileThatIsNoRegularFileIsRefusedByItsKindAndNeverOpened) {
  const KindCase cases[] = {
      {"a named pipe", "is a named pipe, not a regular file",
       [](const std::string& file, const std::string&) {
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       }},
      {"a directory", "is a directory, not a regular file",
       [](const std::string& file, const std::string&) {
         ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
       }},
      {"a link to a settings file", "is a symbolic link",
       [](const std::string& file, const std::string& target) {
         ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
       }},
      {"a link to a named pipe", "is a symbolic link",
       [](const std::string& file, const std::string& target) {
         const std::string pipe = target + ".fifo";
         ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         ASSERT_EQ(::symlink(pipe.c_str(), file.c_str()), 0);
       }},
  };
  const std::string stored = "[ConFig%20Data]\nParallel%20Port=3\n";
  int n = 0;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string application = "Kind" + std::to_string(++n);
    const std::string target = folder_ / ("target" + std::to_string(n) + ".conf");
    std::ofstream(target, std::ios::binary) << stored;
    QDir().mkpath(QString::fromStdString((folder_.path() / "Quendrel").string()));
    c.plant(FileOf(application.c_str()), target);

    Settings settings(QString::fromStdString(application));
    EXPECT_EQ(settings.FileName().toStdString(), FileOf(application.c_str()));
    const std::string refusal = settings.Refusal().toStdString();
    EXPECT_NE(refusal.find(FileOf(application.c_str()) + " " + c.kind), std::string::npos)
        << refusal;
    // The link's settings file says 0x3BC: it is not read.
    EXPECT_EQ(settings.Port(), 0x378);
    EXPECT_TRUE(settings.NoPortApplied());
    settings.StorePort(0x140);
    settings.SetOpenDirName(QStringLiteral("/elsewhere/"));
    EXPECT_EQ(corvane_tests::Slurp(target), stored);
    struct stat st {};
    ASSERT_EQ(::lstat(FileOf(application.c_str()).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced by a file";
  }
}

// QSettings takes the lock file beside the file to save it, and opens one that is there.
TEST_F(SettingsTest, ALockFileThatIsNoRegularFileIsRefusedToo) {
  WriteFile("Corvane", "[ConFig%20Data]\nParallel%20Port=3\n");
  const std::string lock = FileOf("Corvane") + ".lock";
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  Settings settings(QStringLiteral("Corvane"));
  const std::string refusal = settings.Refusal().toStdString();
  EXPECT_NE(refusal.find("lock file " + lock + " is a named pipe"), std::string::npos) << refusal;
  settings.StorePort(0x140);
  EXPECT_EQ(Stored("Corvane", "Parallel Port"), "3");
  ::unlink(lock.c_str());
  EXPECT_EQ(settings.Refusal(), QString());
  EXPECT_EQ(settings.Port(), 0x3BC);
}

TEST_F(SettingsTest, ASaveKeepsTheFilesMode) {
  int n = 0;
  for (const mode_t mode : {0600, 0640, 0604}) {
    SCOPED_TRACE(mode);
    const std::string application = "Mode" + std::to_string(++n);
    WriteFile(application.c_str(), "[ConFig%20Data]\nParallel%20Port=3\n");
    ASSERT_EQ(::chmod(FileOf(application.c_str()).c_str(), mode), 0);
    Settings(QString::fromStdString(application)).StorePort(0x140);
    EXPECT_EQ(Stored(application.c_str(), "Parallel Port"), "5");
    struct stat st {};
    ASSERT_EQ(::lstat(FileOf(application.c_str()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

}  // namespace
}  // namespace corvane
