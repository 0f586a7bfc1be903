#include "port_check.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include <string>

#include "port_table.h"
#include "report_line_text.h"
#include "short_name.h"

namespace corvane {
namespace {

TEST(PortCheck, EveryCodeHasABracketedShortReportThatFitsTheReportLine) {
  const int codes[] = {
      kPortBadSetting, kPortNoPermission, kPortBusy,        kPortNoDevice,    kPortLockedDown,
      kPortRefused,    kPortSimFileError, kPortUnsupported, kPortSystemError, 42};
  for (int code : codes) {
    const std::string text = ShortPortReport(code);
    EXPECT_EQ(text.front(), '[') << code;
    EXPECT_EQ(text.back(), ']') << code;
    EXPECT_LE(text.size(), ReportText::kMaxBytes) << code;
  }
  EXPECT_NE(ShortPortReport(kPortNoPermission), ShortPortReport(kPortBusy));
}

TEST(PortTable, StoredIndexGivesThePortAndAnythingElse0x378) {
  const int expected[] = {0x378, 0x278, 0x378, 0x3BC, 0x40, 0x140, 0x378};
  for (int index = 0; index <= 6; ++index) EXPECT_EQ(PortForIndex(index), expected[index]) << index;
  EXPECT_EQ(PortForIndex(15), 0x378);
  EXPECT_EQ(PortForIndex(-1), 0x378);
  ASSERT_NE(FindPort(0x3BC), nullptr);
  EXPECT_EQ(FindPort(0x3BC)->index, 3);
  EXPECT_EQ(FindPort(0x3BC)->text, "03BCh(DOS/V)");
  EXPECT_EQ(FindPort(0x379), nullptr);
}

// As the desktop program's --help and the ports listing name them.
TEST(PortTable, TheFiveAddressesAreListedInTheTablesOrder) {
  EXPECT_EQ(PortAddressList(), "0x278, 0x378, 0x3BC, 0x40 or 0x140");
  EXPECT_EQ(PortAddressList(", "), "0x278, 0x378, 0x3BC, 0x40, 0x140");
}

TEST(PortTable, AStoredAddressBeyondTheFiveWinsOverTheIndexAndNothingElseDoes) {
  struct Case {
    int index;
    int address;  // "Parallel Port Address"; 0 when absent
    int port;
    bool none_stored;  // the port dialog opens at start
  };
  const Case cases[] = {
      {kNoPortChosen, 0, 0x378, true},         // the first start
      {kNoPortChosen, 0xD010, 0xD010, false},  // a card chosen at the first start
      {3, 0, 0x3BC, false},
      {3, 0xD010, 0xD010, false},
      {2, 0xE000, 0xE000, false},
      {1, 0x378, 0x278, false},  // one of the five is the index's to give
      {1, 0x140, 0x278, false},
      {kNoPortChosen, 0x3BC, 0x378, true},  // ...so it counts as no choice at all
      {4, -1, 0x40, false},                 // not an I/O address
      {4, 0x10000, 0x40, false},
      {kNoPortChosen, 0x10000, 0x378, true},
      {6, 0xFFFF, 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.address));
    EXPECT_EQ(StoredPortAddress(c.index, c.address), c.port);
    EXPECT_EQ(NoPortStored(c.index, c.address), c.none_stored);
  }
}

struct NameCase {
  const char* path;
  const char* name;
};

TEST(ShortName, IsThePartAfterTheLastSeparator) {
  const NameCase cases[] = {{"/home/u/prog.hex", "prog.hex"},
                            {"prog.hex", "prog.hex"},
                            {"/a/b/", ""},
                            {"dir/サブ/ファイル.hex", "ファイル.hex"},
                            {"C:\\work\\a.hex", "C:\\work\\a.hex"}};
  for (const NameCase& c : cases) EXPECT_EQ(ShortName(c.path), c.name) << c.path;
}

TEST(CutUtf8, NeverCutsACharacterInHalf) {
  EXPECT_EQ(CutUtf8("abc", 35), "abc");
  EXPECT_EQ(CutUtf8("abcdef", 3), "abc");
  EXPECT_EQ(CutUtf8("aあ", 2), "a");  // あ is three bytes
  EXPECT_EQ(CutUtf8("aあ", 3), "a");
  EXPECT_EQ(CutUtf8("aあ", 4), "aあ");
  EXPECT_EQ(CutUtf8("\xff\xfe\xfd", 2), "\xff\xfe");  // not UTF-8: cut by bytes
}

}  // namespace
}  // namespace corvane
