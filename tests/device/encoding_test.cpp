#include <gtest/gtest.h>

#include "operations.h"

namespace corvlink {
namespace {

using operations::MakeParity;

struct Worked {
  int word;
  int encoded;
};

class MakeParityWorked : public ::testing::TestWithParam<Worked> {};

TEST_P(MakeParityWorked, EncodesTheWordWithItsTwoParityBits) {
  EXPECT_EQ(MakeParity(GetParam().word), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Values, MakeParityWorked,
                         ::testing::Values(Worked{0x0000, 0x0002}, Worked{0x0001, 0x0007},
                                           Worked{0x0002, 0x0008}, Worked{0x1234, 0x48D3},
                                           Worked{0x2000, 0x8000}, Worked{0x3F32, 0xFCC8},
                                           Worked{0x3FFF, 0xFFFD}, Worked{0x4000, 0x0002},
                                           Worked{0xFFFF, 0xFFFD}, Worked{-1, 0xFFFD},
                                           Worked{0x7FFFC000, 0x0002}));

// Against the definition, written independently: bit 1 completes an odd count of ones over the
// odd-numbered data bits, bit 0 an even count over the even-numbered ones.
TEST(MakeParity, AgreesWithItsDefinitionOverEverySixteenBitArgument) {
  for (int word = 0; word <= 0xFFFF; ++word) {
    const int data = word & 0x3FFF;
    int odd = 0;
    int even = 0;
    for (int bit = 0; bit < 14; ++bit) ((bit % 2) != 0 ? odd : even) += (data >> bit) & 1;
    const int e = MakeParity(word);
    ASSERT_EQ(e >> 2, data) << word;
    ASSERT_EQ((odd + ((e >> 1) & 1)) % 2, 1) << word;
    ASSERT_EQ((even + (e & 1)) % 2, 0) << word;
    ASSERT_NE(e, 0xFFFF) << word;
    ASSERT_EQ(e & ~0xFFFF, 0) << word;
  }
}

}  // namespace
}  // namespace corvlink
