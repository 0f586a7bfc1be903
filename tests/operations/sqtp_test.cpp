#include "sqtp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial_layout.h"

namespace corvane {
namespace {

// The vendor's own example file (a PIC12F529T39A's, five parts of two RETLW words each at word
// 0x600, made by MPLAB IPE v2.25): the extended linear address record, one data record per part at
// one address, the byte address twice the word address, each word low byte first (baseline RETLW
// is 0x8kk), the end-of-file record. Its checksums are the vendor's. (The same table shows an
// older version's file with 0x0600 there: the word address, not the byte address.)
constexpr const char* kVendorRetlw =
    ":020000040000FA\r\n"
    ":040C0000F808D10817\r\n"
    ":040C00005508B308D8\r\n"
    ":040C00008508520809\r\n"
    ":040C00009B08EC0859\r\n"
    ":040C000060088408FC\r\n"
    ":00000001FF\r\n";

TEST(ParseSqtp, TheVendorsExampleGivesOneRecordPerPartWithItsLine) {
  const SqtpFile file = ParseSqtp(kVendorRetlw);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.records.size(), 5u);
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    EXPECT_EQ(file.records[i].line, static_cast<int>(i) + 2);
    EXPECT_EQ(file.records[i].address, 0x600);
  }
  EXPECT_EQ(file.records[0].words, (std::vector<std::int32_t>{0x08F8, 0x08D1}));
  EXPECT_EQ(file.records[4].words, (std::vector<std::int32_t>{0x0860, 0x0884}));
  // A 12-bit part's RETLW is no 14-bit RETLW: no serial number for the journal.
  EXPECT_EQ(SqtpSerial(file.records[0]), std::nullopt);
  // Written back: the vendor's lines, character for character.
  EXPECT_EQ(SqtpText(file.records), kVendorRetlw);
}

TEST(ParseSqtp, RetlwRecordsGiveTheirSerialLeastSignificantByteFirst) {
  // Sequential serials 0x1234 and 0x1235 at word 0x400, RETLW-encoded, low byte of each word first.
  const std::string text =
      ":020000040000FA\n"
      ":040800003434123446\n"
      ":040800003534123445\n"
      ":00000001FF\n";
  const SqtpFile file = ParseSqtp(text);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0].address, 0x400);
  EXPECT_EQ(file.records[0].words, (std::vector<std::int32_t>{0x3434, 0x3412}));
  EXPECT_EQ(SqtpSerial(file.records[0]), 0x1234u);
  EXPECT_EQ(SqtpSerial(file.records[1]), 0x1235u);
  // Written back, the same records (CR LF line ends).
  SqtpFile again = ParseSqtp(SqtpText(file.records));
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(again.records[i].words, file.records[i].words);
    EXPECT_EQ(again.records[i].address, file.records[i].address);
  }
  EXPECT_EQ(SqtpText(file.records),
            ":020000040000FA\r\n:040800003434123446\r\n:040800003534123445\r\n:00000001FF\r\n");
}

TEST(ParseSqtp, RawWordsAndIdWordsHaveNoRetlwSerial) {
  const SqtpFile file = ParseSqtp(":08400000813F823F833F843FB2\n:00000001FF\n");
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.records[0].address, 0x2000);
  EXPECT_EQ(SqtpSerial(file.records[0]), std::nullopt);
}

struct BadCase {
  const char* text;
  const char* why;
};

TEST(ParseSqtp, RefusesWhatIsNoSqtpFileOfThisPartNamingTheLine) {
  for (const BadCase& c : std::vector<BadCase>{
           {":040800003434123446\n", "no end-of-file record"},
           {":040800003434123447\n:00000001FF\n", "line 1: the record's checksum is wrong"},
           {"04080000343412342E\n:00000001FF\n", "line 1: no Intel HEX record"},
           {":160000000108020803080408050806080708080886\n:00000001FF\n",
            "line 1: the record says 22 data bytes and holds 16"},
           {":00000001FF\n:040800003434123446\n", "line 2: a record after the end-of-file"},
           {":020000040001F9\n:00000001FF\n", "line 1: an extended linear address other than 0"},
           {":0300000034341283\n:00000001FF\n", "line 1: a data record of whole 14-bit words"},
           {":0200000034C00A\n:00000001FF\n", "wider than 14 bits"},
           {":02400E0032344A\n:00000001FF\n", "word 0x2007 (byte 0x400E) is neither"},
           {":020FFE00343489\n:020000040000FA\n:00000001FF\n", ""},
           // An old DOS tool's end-of-file mark after the end record ends the file.
           {":020FFE00343489\n:00000001FF\x1a\r\n", ""},
           // A line cut after its record type, or inside its address; a stray character.
           {":04080000\n:00000001FF\n",
            "line 1: the record says 4 data bytes and ends after its record type"},
           {":04080\n:00000001FF\n",
            "line 1: no Intel HEX record (the line ends inside its address)"},
           {":040800003434G23446\n:00000001FF\n",
            "line 1: no Intel HEX record (column 14 holds no hex digit)"},
           // More bytes than the count says.
           {":020FFE003434890000\n:00000001FF\n",
            "line 1: the record says 2 data bytes and holds 4"},
           {":00000001FF\n", "no data record"},
       }) {
    const SqtpFile file = ParseSqtp(c.text);
    if (std::string(c.why).empty()) {
      EXPECT_EQ(file.error, "") << c.text;
      continue;
    }
    EXPECT_NE(file.error.find(c.why), std::string::npos) << c.text << " -> " << file.error;
    EXPECT_TRUE(file.records.empty()) << c.text;
  }
}

TEST(SqtpConflict, ARecordGoesOnlyOnEmptyWordsOrRetlwPlaceholders) {
  ProgramImage image{};
  image.words.fill(kNoWord);
  image.words[0x400] = 0x3400;  // RETLW 0, a placeholder
  image.words[0x402] = 0x2805;  // GOTO
  const SqtpRecord fits{3, 0x400, {0x3412, 0x3434}};
  EXPECT_EQ(SqtpConflict(fits, image, false), "");
  const SqtpRecord over{7, 0x401, {0x3412, 0x3434}};
  const std::string why = SqtpConflict(over, image, false);
  EXPECT_NE(why.find("line 7"), std::string::npos) << why;
  EXPECT_NE(why.find("word 0x0402"), std::string::npos) << why;
  EXPECT_NE(why.find("0x2805"), std::string::npos) << why;
  SqtpRecord ids{2, 0x2000, {0x3F81}};
  EXPECT_EQ(SqtpConflict(ids, image, true), "");  // the file gives no ID word
  image.idWords[0] = 0x0001;
  EXPECT_EQ(SqtpConflict(ids, image, false), "");
  EXPECT_NE(SqtpConflict(ids, image, true).find("--ids-from-file"), std::string::npos);
}

}  // namespace
}  // namespace corvane
