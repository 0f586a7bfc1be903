#include "hex_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvlink {
namespace {

using Kind = HexRecordFault::Kind;

struct GoodCase {
  const char* name;
  std::string line;
  std::uint8_t type;
  std::uint16_t offset;
  std::vector<std::uint8_t> data;
  std::uint8_t checksum;
};

class HexRecordTakes : public ::testing::TestWithParam<GoodCase> {};

TEST_P(HexRecordTakes, GivesEveryField) {
  const GoodCase& c = GetParam();
  const HexRecordParse parse = ParseHexRecord(c.line);
  ASSERT_TRUE(parse.ok) << static_cast<int>(parse.fault.kind) << " at " << parse.fault.column;
  EXPECT_EQ(parse.record.count, c.data.size());
  EXPECT_EQ(parse.record.offset, c.offset);
  EXPECT_EQ(parse.record.type, c.type);
  EXPECT_EQ(parse.record.checksum, c.checksum);
  const std::vector<std::uint8_t> data(parse.record.data.begin(),
                                       parse.record.data.begin() + parse.record.count);
  EXPECT_EQ(data, c.data);
  // Beyond the count nothing is left of another record.
  for (std::size_t i = c.data.size(); i < parse.record.data.size(); ++i) {
    ASSERT_EQ(parse.record.data[i], 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, HexRecordTakes,
    ::testing::Values(
        GoodCase{"Data", ":02000000D348E3", 0x00, 0x0000, {0xD3, 0x48}, 0xE3},
        GoodCase{"LowerCase", ":02400e00cbfce9", 0x00, 0x400E, {0xCB, 0xFC}, 0xE9},
        GoodCase{"DataWithoutBytes", ":00123400BA", 0x00, 0x1234, {}, 0xBA},
        GoodCase{"End", ":00000001FF", 0x01, 0x0000, {}, 0xFF},
        GoodCase{"SegmentAddress", ":020000020400F8", 0x02, 0x0000, {0x04, 0x00}, 0xF8},
        GoodCase{
            "StartSegment", ":0400000300001234B3", 0x03, 0x0000, {0x00, 0x00, 0x12, 0x34}, 0xB3},
        GoodCase{"LinearAddress", ":020000040000FA", 0x04, 0x0000, {0x00, 0x00}, 0xFA},
        GoodCase{
            "StartLinear", ":0400000500001234B1", 0x05, 0x0000, {0x00, 0x00, 0x12, 0x34}, 0xB1},
        // What a type asks of its record is the reader's: these are records all the same.
        GoodCase{"UnknownType", ":00000006FA", 0x06, 0x0000, {}, 0xFA},
        GoodCase{"EndWithData", ":01000001AA54", 0x01, 0x0000, {0xAA}, 0x54},
        GoodCase{"BlanksAfter", ":02000000D348E3 \t ", 0x00, 0x0000, {0xD3, 0x48}, 0xE3},
        GoodCase{"DosEndAfterEnd", ":00000001FF\x1A", 0x01, 0x0000, {}, 0xFF},
        GoodCase{"DosEndAfterBlanks", ":00000001ff \t\x1A:02 junk", 0x01, 0x0000, {}, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  std::string line;
  Kind kind;
  std::size_t column;  // 0 where the kind has none
  HexField field = HexField::kCount;
  std::size_t data_digit = 0;
  std::uint8_t given = 0;
  std::uint8_t needed = 0;
};

class HexRecordRefuses : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HexRecordRefuses, NamesTheFirstFault) {
  const FaultCase& c = GetParam();
  const HexRecordParse parse = ParseHexRecord(c.line);
  ASSERT_FALSE(parse.ok);
  const HexRecordFault& f = parse.fault;
  EXPECT_EQ(f.kind, c.kind);
  if (c.kind == Kind::kNoColon) return;
  if (c.kind == Kind::kChecksum) {
    EXPECT_EQ(f.given, c.given);
    EXPECT_EQ(f.needed, c.needed);
    return;
  }
  EXPECT_EQ(f.column, c.column);
  if (c.kind == Kind::kEndsInField) {
    EXPECT_EQ(f.field, c.field);
    if (c.field == HexField::kData) {
      EXPECT_EQ(f.data_digit, c.data_digit);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HexRecordRefuses,
    ::testing::Values(
        FaultCase{"Empty", "", Kind::kNoColon, 0},
        FaultCase{"NoColon", "02000000D348E3", Kind::kNoColon, 0},
        FaultCase{"BlankBeforeColon", " :00000001FF", Kind::kNoColon, 0},
        FaultCase{"ColonAlone", ":", Kind::kEndsInField, 2, HexField::kCount},
        FaultCase{"InCount", ":0", Kind::kEndsInField, 3, HexField::kCount},
        FaultCase{"InAddress", ":02000", Kind::kEndsInField, 7, HexField::kAddress},
        FaultCase{"InType", ":0200000", Kind::kEndsInField, 9, HexField::kType},
        FaultCase{"AtFirstData", ":02000000", Kind::kEndsInField, 10, HexField::kData, 0},
        FaultCase{"InData", ":02000000D34", Kind::kEndsInField, 13, HexField::kData, 3},
        FaultCase{"CountTooLarge", ":03000000D348E2", Kind::kEndsInField, 16, HexField::kChecksum},
        FaultCase{"InChecksum", ":02000000D348E", Kind::kEndsInField, 15, HexField::kChecksum},
        // A NUL ends the fields as the line's end does.
        FaultCase{"NulInData",
                  std::string(":02000000D3\0"
                              "8E3",
                              15),
                  Kind::kEndsInField, 12, HexField::kData, 2},
        FaultCase{"NotHexInCount", ":0G000000", Kind::kNotHexDigit, 3},
        FaultCase{"BlankInAddress", ":02 000000D348E3", Kind::kNotHexDigit, 4},
        FaultCase{"NotHexInData", ":02000000D3G8E3", Kind::kNotHexDigit, 12},
        FaultCase{"NotHexInChecksum", ":02000000D348EX", Kind::kNotHexDigit, 15},
        FaultCase{"NotHexBeforeTheEnd", ":02000000D3G", Kind::kNotHexDigit, 12},
        FaultCase{"CountTooSmall", ":01000000D348E3", Kind::kAfterChecksum, 14},
        FaultCase{"DigitAfter", ":02000000D348E3F", Kind::kAfterChecksum, 16},
        FaultCase{"AfterBlanks", ":02000000D348E3 \tx", Kind::kAfterChecksum, 18},
        FaultCase{"NulAfter", std::string(":00000001FF\0", 12), Kind::kAfterChecksum, 12},
        // The DOS end-of-file mark ends the file only after the end record.
        FaultCase{"DosEndAfterData", ":02000000D348E3\x1A", Kind::kAfterChecksum, 16},
        FaultCase{"DosEndAfterEndWithData", ":01000001AA54\x1A", Kind::kAfterChecksum, 14},
        FaultCase{"Checksum", ":02000000D348E4", Kind::kChecksum, 0, HexField::kCount, 0, 0xE4,
                  0xE3},
        FaultCase{"EndChecksum", ":00000001fe", Kind::kChecksum, 0, HexField::kCount, 0, 0xFE,
                  0xFF},
        // The checksum's value counts last: what follows it is met first.
        FaultCase{"AfterBeforeChecksum", ":02000000D348E4x", Kind::kAfterChecksum, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// The field that the character at `position` (from 0) of a record with `count` data bytes
// belongs to, as the format lays it out.
HexField FieldAt(std::size_t position, std::size_t count) {
  if (position < 3) return HexField::kCount;
  if (position < 7) return HexField::kAddress;
  if (position < 9) return HexField::kType;
  if (position < 9 + 2 * count) return HexField::kData;
  return HexField::kChecksum;
}

std::string Record(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
  std::string line;
  AppendHexRecord(line, type, offset, data.data(), data.size());
  line.resize(line.size() - 2);  // the CR LF
  return line;
}

TEST(HexRecordCut, EveryCutNamesTheFieldItEndsIn) {
  for (const std::vector<std::uint8_t>& data :
       {std::vector<std::uint8_t>{}, {0x12}, {0xD3, 0x48, 0x00, 0x34}}) {
    const std::string whole = Record(0x00, 0x0102, data);
    for (std::size_t length = 1; length < whole.size(); ++length) {
      const HexRecordParse parse = ParseHexRecord(whole.substr(0, length));
      ASSERT_FALSE(parse.ok) << whole.substr(0, length);
      EXPECT_EQ(parse.fault.kind, Kind::kEndsInField) << length;
      EXPECT_EQ(parse.fault.field, FieldAt(length, data.size())) << length;
      EXPECT_EQ(parse.fault.column, length + 1);
      if (parse.fault.field == HexField::kData) {
        EXPECT_EQ(parse.fault.data_digit, length - 9);
      }
    }
  }
}

TEST(HexRecordCut, EveryDigitMustBeHex) {
  const std::string whole = Record(0x00, 0xABCD, {0x01, 0x02});
  for (std::size_t at = 1; at < whole.size(); ++at) {
    std::string line = whole;
    line[at] = 'g';
    const HexRecordParse parse = ParseHexRecord(line);
    ASSERT_FALSE(parse.ok) << line;
    EXPECT_EQ(parse.fault.kind, Kind::kNotHexDigit) << line;
    EXPECT_EQ(parse.fault.column, at + 1) << line;
  }
}

TEST(HexRecordWritten, ReadsBackWhatWasWritten) {
  std::vector<std::uint8_t> data;
  for (unsigned n = 0; n < 40; ++n) {
    const auto type = static_cast<std::uint8_t>(n % 6);
    const auto offset = static_cast<std::uint16_t>(n * 0x0F31u);
    const HexRecordParse parse = ParseHexRecord(Record(type, offset, data));
    ASSERT_TRUE(parse.ok) << n;
    EXPECT_EQ(parse.record.type, type);
    EXPECT_EQ(parse.record.offset, offset);
    ASSERT_EQ(parse.record.count, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), parse.record.data.begin()));
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

}  // namespace
}  // namespace corvlink
