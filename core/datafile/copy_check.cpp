#include "core/datafile/copy_check.h"

#include "common/le_bytes.h"

void CopyCheck::Add(const uint8_t* p, size_t n) {
  while (n > 0 && fill_ > 0) {
    Take(*p++);
    --n;
  }
  // The words W + 1 .. W + m (W the words taken before) add
  // Factor(W + 1) x (their sum) + S x (the sum of t x word t, t from 0).
  // Both sums come from running sums, two words a step, one of the even
  // and one of the odd words t: after u steps `even` is the sum of the even
  // words so far and `evenRuns` the sum of `even` after each step, which is
  // the sum of (u - i) x word 2i; so the sum of i x word 2i is
  // u x even - evenRuns, and the same for the odd words 2i + 1.
  uint64_t even = 0, odd = 0, evenRuns = 0, oddRuns = 0;
  const uint64_t pairs = n / 16;
  for (uint64_t u = 0; u < pairs; ++u, p += 16) {
    even += GetLE64(p);
    odd += GetLE64(p + 8);
    evenRuns += even;
    oddRuns += odd;
  }
  n -= pairs * 16;
  uint64_t sum = even + odd;
  uint64_t weighted = 2 * (pairs * even - evenRuns) + 2 * (pairs * odd - oddRuns) + odd;
  uint64_t words = 2 * pairs;
  if (n >= 8) {
    const uint64_t last = GetLE64(p);
    sum += last;
    weighted += words * last;
    ++words;
    p += 8;
    n -= 8;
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
