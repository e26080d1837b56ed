// The check of a copy sums its words from running sums, in pieces of any
// length: it must give the weighted sum of the words it is defined as.
#include "core/datafile/copy_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le_bytes.h"

namespace {

// The check as defined: word k (from 1) times k x S + 1, the last word
// filled up with zeros.
uint64_t Defined(const std::vector<uint8_t>& bytes) {
  uint64_t sum = 0;
  for (size_t at = 0, k = 1; at < bytes.size(); at += 8, ++k) {
    uint8_t word[8] = {};
    std::memcpy(word, bytes.data() + at, bytes.size() - at < 8 ? bytes.size() - at : 8);
    sum += GetLE64(word) * CopyCheck::Factor(k);
  }
  return sum;
}

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  return bytes;
}

// Lengths around the steps of the running sums (two words) and pieces that
// start and end inside words, as the writes of single records give them.
TEST(CopyCheckTest, PiecesOfAnyLengthGiveTheDefinedSum) {
  const std::vector<size_t> lengths = {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 159, 4096, 70001};
  const std::vector<std::vector<size_t>> cuts = {{}, {1}, {159}, {3, 5, 8, 16, 17}, {13, 250}};
  for (size_t n : lengths) {
    const std::vector<uint8_t> bytes = Bytes(n, static_cast<uint32_t>(n));
    for (const std::vector<size_t>& pieces : cuts) {
      SCOPED_TRACE(testing::Message() << n << " bytes, " << pieces.size() << " piece lengths");
      CopyCheck check;
      size_t at = 0;
      for (size_t k = 0; at < n; ++k) {
        const size_t piece = pieces.empty() ? n : pieces[k % pieces.size()];
        const size_t take = piece < n - at ? piece : n - at;
        check.Add(bytes.data() + at, take);
        at += take;
      }
      EXPECT_EQ(check.Sum(), Defined(bytes));
    }
  }
}

// Bytes written over afterwards (the format record's statistics): in words
// summed already and in the word still being filled.
TEST(CopyCheckTest, ReplacedBytesGiveTheSumOfTheNewBytes) {
  const std::vector<uint8_t> before = Bytes(203, 7);
  struct Case {
    size_t at, n;
  } const cases[] = {{0, 5}, {6, 20}, {157, 43}, {200, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytes " << c.at << " to " << c.at + c.n);
    std::vector<uint8_t> after = before;
    for (size_t i = 0; i < c.n; ++i) after[c.at + i] = static_cast<uint8_t>(before[c.at + i] ^ 0x5A);
    CopyCheck check;
    check.Add(before.data(), before.size());
    check.Replace(static_cast<int64_t>(c.at), before.data() + c.at, after.data() + c.at,
                  static_cast<int>(c.n));
    EXPECT_EQ(check.Sum(), Defined(after));
  }
}

}  // namespace
