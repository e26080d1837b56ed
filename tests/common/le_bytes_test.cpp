/*
 * Checks the fixed-width integer and double stores against byte patterns written out by hand as
 * well as by reading back, so an order wrong in the same way in both directions still fails.
 */
#include "common/le_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fields are stored lowest byte first, whatever the machine.
TEST(LeBytes, IntegersLowestByteFirst) {
  uint8_t b[8];
  PutLE16(b, 0xA1B2);
  EXPECT_EQ(b[0], 0xB2);
  EXPECT_EQ(b[1], 0xA1);
  EXPECT_EQ(GetLE16(b), 0xA1B2);

  PutLE32(b, 0x80C1D2E3u);
  const uint8_t le32[4] = {0xE3, 0xD2, 0xC1, 0x80};
  EXPECT_EQ(std::memcmp(b, le32, 4), 0);
  EXPECT_EQ(GetLE32(b), 0x80C1D2E3u);  // the top bit does not sign-extend

  PutLE64(b, 0xF102030405060708ull);
  const uint8_t le64[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0xF1};
  EXPECT_EQ(std::memcmp(b, le64, 8), 0);
  EXPECT_EQ(GetLE64(b), 0xF102030405060708ull);
}

TEST(LeBytes, DoublesAsIeeeBitsLowestByteFirst) {
  uint8_t b[8];
  PutDoubleLE(b, 1.0);  // 0x3FF0000000000000
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::memcmp(b, one, 8), 0);
  for (double v : {0.0, -0.25, 12.345678901234567, 1e300, -1e-300}) {
    PutDoubleLE(b, v);
    EXPECT_EQ(GetDoubleLE(b), v);
  }
  // NAN compares unequal to itself, so this round trip is checked with isnan instead of the
  // EXPECT_EQ used in the loop.
  PutDoubleLE(b, NAN);
  EXPECT_TRUE(std::isnan(GetDoubleLE(b)));
}

}  // namespace
