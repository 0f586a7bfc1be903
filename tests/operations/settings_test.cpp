// The stored settings as both programs read and write them: what a settings file written by hand
// (or damaged) gives, what a write leaves in the file, and whose file each program reads.
#include "settings_keys.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <fstream>
#include <string>

#include "common/temp_folder.h"

namespace corvane {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder_.path().string()));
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

}  // namespace
}  // namespace corvane
