/*
 * Builds a stream of 4-bit codes in memory and packs it two per byte behind an 8-byte image
 * prefix. The stream encoder appends to a writer it only references, so the writer must outlive
 * it. A header comes first because it resets the per-sub-channel state on which later values
 * depend. Each value is then turned into a sign-and-magnitude register, and a length change is
 * written only when the digit count differs from the tracked one.
 */
#include "tests/readout/meter_image_encoder.h"

#include <cmath>
#include <cstring>

// Adds nothing when the size is already a multiple of 8192, zero included.
void MeterCodeWriter::PadToPage() {
  while (codes_.size() % 8192) codes_.push_back(15);
}

// An odd count leaves the last high nibble 0. The caller keeps from + count within Size(), as
// nothing is checked here.
std::vector<uint8_t> MeterCodeWriter::Packed(size_t from, size_t count) const {
  std::vector<uint8_t> out((count + 1) / 2, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = codes_[from + i];
    out[i / 2] |= (i & 1) ? static_cast<uint8_t>(c << 4) : c;
  }
  return out;
}

std::vector<uint8_t> MeterCodeWriter::Image(int16_t correction, int32_t lastIndex) const {
  std::vector<uint8_t> image(8, 0);
  // INT32_MIN selects the real last index, which is -1 for an empty stream.
  const int32_t last = lastIndex == INT32_MIN ? static_cast<int32_t>(codes_.size()) - 1 : lastIndex;
  for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(static_cast<uint32_t>(last) >> (8 * i));
  image[4] = static_cast<uint8_t>(correction);
  image[5] = static_cast<uint8_t>(static_cast<uint16_t>(correction) >> 8);
  const std::vector<uint8_t> packed = Packed(0, codes_.size());
  image.insert(image.end(), packed.begin(), packed.end());
  return image;
}

uint32_t ValueRegister(int64_t v, int shift) {
  // Shifting the magnitude rather than v truncates toward zero for both signs: -5 with shift 1
  // gives 2, register 5.
  const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v) >> shift;
  return static_cast<uint32_t>((magnitude << 1) | (v < 0 ? 1 : 0));
}

void MeterStreamEncoder::Header(int recordingCode, int type, int rate, int shift, int day0, int month0,
                                int year2, const FastHeaderFields* fast) {
  w_.Code(15);
  w_.Code(7);
  w_.Group(recordingCode, 3);
  w_.Group(type, 2);
  w_.Group(rate, 2);
  w_.Group(shift, 1);
  w_.Group(day0, 2);
  w_.Group(month0, 1);
  w_.Group(year2, 2);
  rate_ = rate;
  shift_ = shift;
  type_ = type;
  sub_ = 0;
  // Number of low time digits that TimeGroup leaves out.
  omitted_ = rate <= 7 ? 0 : rate <= 11 ? 1 : 2;
  timeLength_ = 8 - omitted_;
  afterHeader_ = true;
  for (int s = 0; s < 3; ++s) {
    absolute_[s] = true;
    // Length 0 matches no digit count, so the first value must write its length.
    length_[s] = 0;
  }
  if (rate <= 5 && fast) {
    w_.Group(fast->ticks, 4);
    w_.Group(fast->hundredths, 2);
    w_.Group(fast->seconds, 2);
    w_.Group(fast->minute, 2);
    w_.Group(fast->hour, 2);
    w_.Group(0, 6);
    w_.Group(fast->rangeCode, 1);
    if (fast->rangeCode != 12) {
      w_.Group(fast->rangeInfo, 1);
      length_[0] = 6;
    }
    w_.Group(fast->mantissa, 4);
    w_.Group(fast->exponent, 2);
    w_.Group(fast->rawCount, 4);
    w_.Group(0, 1);
    // Yields 1 to 4 zeros, a full 4 when already aligned.
    const size_t pad = 4 - w_.Size() % 4;  // header codes start at stream index 0
    w_.Group(0, static_cast<int>(pad));
  }
}

void MeterStreamEncoder::SelectSubChannel(int s) {
  w_.Code(8 + s);
  sub_ = s;
}

// Acts on the current sub-channel, so select that first.
void MeterStreamEncoder::SelectRange(int k, int info) {
  w_.Code(15);
  w_.Code(6);
  w_.Code(k);
  w_.Code(info);
  absolute_[sub_] = true;
  length_[sub_] = 6;
}

void MeterStreamEncoder::SetPending(int length) {
  if (length <= 6) {
    w_.Code(15);
    w_.Code(length - 1);
  } else {
    w_.Code(15);
    w_.Code(6);
    w_.Code(12);  // 8
    if (length == 7) w_.Code(13);
  }
}

void MeterStreamEncoder::TimeGroup(double secondsOfDay, bool lengthIsSet) {
  const int full = 8 - omitted_;
  if (!afterHeader_ && !lengthIsSet) SetPending(full);
  // Rounding before the split lets a fraction that rounds up carry into seconds, minutes and
  // hours.
  const int total256 = static_cast<int>(std::lround(secondsOfDay * 256));
  int sec = total256 / 256;
  const int frac = total256 % 256;
  const int hour = sec / 3600;
  const int minute = sec / 60 % 60;
  sec %= 60;
  const int d[8] = {frac % 16, frac / 16, sec % 16, sec / 16, minute % 16, minute / 16, hour % 16, hour / 16};
  w_.Code(14);
  for (int i = omitted_; i < 8; ++i) w_.Code(d[i]);
  afterHeader_ = false;
}

void MeterStreamEncoder::Value(int32_t v) {
  const int s = sub_;
  int shift = shift_ > 2 ? shift_ - 2 : 0;
  if (type_ == 23) shift = s == 1 ? 7 : s == 2 ? 0 : shift;
  const int64_t delta = absolute_[s] ? v : static_cast<int64_t>(v) - value_[s];
  const uint32_t reg = ValueRegister(delta, shift);
  int needed = 1;
  while (needed < 6 && (reg >> (4 * needed)) != 0) ++needed;
  if (absolute_[s]) {
    // The register holds six digits, so the shifted magnitude must stay below 2^23.
    needed = 6;  // a range selection set the length to 6
  } else {
    // After register 0xC8, a register of 2 still needs two digits, 2 and 0, to clear the old 12.
    for (int i = needed; i < 6; ++i)
      if (digits_[s][i] != 0) needed = i + 1;  // kept digits must be overwritten
  }
  if (needed != length_[s]) SetPending(needed);
  const int first = reg & 15;
  // First codes from 8 up would read as commands such as tick 11 or time 14, so the escape marks
  // them as digits.
  if (first >= 8) w_.Code(15);
  w_.Code(first);
  for (int i = 1; i < needed; ++i) w_.Code(static_cast<int>(reg >> (4 * i)));
  for (int i = 0; i < needed; ++i) digits_[s][i] = static_cast<int>((reg >> (4 * i)) & 15);
  if (absolute_[s]) {
    value_[s] = v;
    absolute_[s] = false;
    length_[s] = 1;
    std::memset(digits_[s], 0, sizeof(digits_[s]));
  } else {
    value_[s] += delta;
    length_[s] = needed;
  }
}
