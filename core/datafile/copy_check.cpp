#include "core/datafile/copy_check.h"

#include "common/le_bytes.h"

void CopyCheck::Add(const uint8_t* p, size_t n) {
  while (n > 0 && fill_ > 0) {
    Take(*p++);
    --n;
  }
  // The words W + 1 .. W + m (W the words taken before) add
  // Factor(W + 1) x (their sum) + S x (the sum of t x word t, t from 0).
  // Both sums come from running sums, four words a step, one in each lane j
  // of the words t = 4i + j: after u steps `sums[j]` is the sum of the
  // lane's words so far and `runs[j]` the sum of `sums[j]` after each step,
  // which is the sum of (u - i) x word 4i + j; so the sum of i x word 4i + j
  // is u x sums[j] - runs[j]. Four lanes keep the additions independent.
  constexpr int kLanes = 4;
  uint64_t sums[kLanes] = {}, runs[kLanes] = {};
  const uint64_t steps = n / (8 * kLanes);
  for (uint64_t u = 0; u < steps; ++u, p += 8 * kLanes) {
#pragma GCC unroll 4
    for (int j = 0; j < kLanes; ++j) {
      sums[j] += GetLE64(p + 8 * j);
      runs[j] += sums[j];
    }
  }
  n -= steps * 8 * kLanes;
  uint64_t sum = 0, weighted = 0;
  for (int j = 0; j < kLanes; ++j) {
    sum += sums[j];
    weighted += kLanes * (steps * sums[j] - runs[j]) + static_cast<uint64_t>(j) * sums[j];
  }
  uint64_t words = kLanes * steps;
  for (; n >= 8; p += 8, n -= 8, ++words) {
    const uint64_t last = GetLE64(p);
    sum += last;
    weighted += words * last;
  }
  sum_ += Factor(words_ + 1) * sum + kStep * weighted;
  words_ += words;
  while (n-- > 0) Take(*p++);
}

uint64_t CopyCheck::Sum() const { return fill_ == 0 ? sum_ : sum_ + word_ * Factor(words_ + 1); }

// Each word's term is linear in the word, so the sum changes by the
// difference of each byte in its place, whether its word was summed already
// or is still being filled.
void CopyCheck::Replace(int64_t at, const uint8_t* before, const uint8_t* after, int n) {
  for (int i = 0; i < n; ++i) {
    const uint64_t pos = static_cast<uint64_t>(at) + i;
    const uint64_t change = (static_cast<uint64_t>(after[i]) - before[i]) << (8 * (pos % 8));
    sum_ += change * Factor(pos / 8 + 1);
  }
}

void CopyCheck::Take(uint8_t byte) {
  word_ |= static_cast<uint64_t>(byte) << (8 * fill_);
  if (++fill_ == 8) {
    sum_ += word_ * Factor(++words_);
    word_ = 0;
    fill_ = 0;
  }
}
