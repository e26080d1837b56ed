// The check of a copy that is read back before its source goes: the bytes
// taken as little-endian 8-byte words, the k-th word (from 1) weighed by the
// odd factor k x S + 1 (S a fixed even step), summed modulo 2^64, so that a
// changed or moved byte changes the sum (the byte counts are compared
// besides).
#pragma once

#include <cstddef>
#include <cstdint>

class CopyCheck {
 public:
  // Takes the next n bytes.
  void Add(const uint8_t* bytes, size_t n);
  // The check of all bytes taken (a last word short of 8 bytes counts with
  // the bytes after it 0).
  uint64_t Sum() const;
  // The n bytes at `at` (counted from the first byte taken) were `before`
  // and are now `after`.
  void Replace(int64_t at, const uint8_t* before, const uint8_t* after, int n);

  static constexpr uint64_t kStep = 2 * 0x9E3779B97F4A7C15ull;
  // The factor of the k-th word (from 1).
  static uint64_t Factor(uint64_t k) { return k * kStep + 1; }

 private:
  void Take(uint8_t byte);
  uint64_t sum_ = 0, words_ = 0, word_ = 0;
  int fill_ = 0;
};
