/*
 * Readings, time tags and commands are turned into a stream of 4-bit codes as the scanner would
 * send them, which Packed and Image then put into bytes. The writer mirrors what a decoder has to
 * remember: current channel, last value, pending code count and last time codes. Header resets
 * this state, and ChannelSet must come before a channel's first reading to make it absolute.
 */
#include "tests/drivers/family_i/scan_image_encoder.h"

#include <cmath>

namespace {
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
// Bits dropped for each shift index. Indexes 0 and 1 both drop none, and 14 drops 13.
const int kShift[15] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

int AlphabetIndex(char c) {
  for (int i = 0; kAlphabet[i]; ++i)
    if (kAlphabet[i] == c) return i;
  // The index of '_', which also stands for any character outside the alphabet.
  return 36;
}
}  // namespace

void ScanStreamWriter::Header(const ScanHeaderFields& h) {
  Code(15);
  Code(7);
  Number(static_cast<uint32_t>(h.number), 3);
  for (int i = 0; i < 5; ++i) Number(static_cast<uint32_t>(AlphabetIndex(i < (int)h.name.size() ? h.name[i] : '0')), 2);
  Code(h.headerByte >> 4);
  Code(h.headerByte);
  for (int f : h.function) Number(static_cast<uint32_t>(f), 2);
  Code(h.rate);
  Code(h.shift);
  Number(static_cast<uint32_t>(h.day), 2);
  Code(h.month);
  Number(static_cast<uint32_t>(h.year), 2);
  rate_ = h.rate;
  shift_ = h.shift;
  channel_ = 0;
  for (int i = 0; i < 4; ++i) {
    // -1 equals no real count, so a reading without a ChannelSet before it writes its count first.
    count_[i] = -1;
    absolute_[i] = false;
  }
  // Slower rates leave out the lowest codes of the 1/256 seconds: rate 4 drops one and sends
  // seven.
  timeSkip_ = h.rate <= 1 ? 0 : h.rate > 5 ? 2 : 1;
  timeCount_ = 8 - timeSkip_;
  fresh_ = true;
}

void ScanStreamWriter::ChannelSet(int setCode, int extra) {
  Code(15);
  Code(6);
  Code(setCode);
  Code(extra);
  count_[channel_] = 6;
  absolute_[channel_] = true;
}

void ScanStreamWriter::MoveTo(int to) {
  // Moves only go forward and wrap around: from 3 to 1 is a step of 2, code 9.
  const int step = ((to - channel_) % 4 + 4) % 4;
  if (step == 0) return;
  if (step == 1 && rate_ == 0) {
    // At the fastest rate 8 marks a missing sample: +2 and +3 make +1.
    Code(9);
    Code(10);
  } else {
    Code(7 + step);
  }
  channel_ = to;
}

// Pending counts for all five: 15 x gives 1 to 6, 15 5 12 gives 7,
// 15 6 12 gives 8.
void ScanStreamWriter::SetCounts(int n) {
  if (n <= 6) {
    Code(15);
    Code(n - 1);
  } else if (n == 7) {
    Code(15);
    Code(5);
    Code(12);
  } else {
    Code(15);
    Code(6);
    Code(12);
  }
}

int ScanStreamWriter::NeedCodes(uint32_t q) const {
  int n = 1;
  while (n < 6 && q >= (1u << (4 * n))) ++n;
  return n;
}

void ScanStreamWriter::Reading(int64_t value) {
  const int c = channel_;
  const int64_t d = absolute_[c] ? value : value - last_[c];
  const uint64_t mag = static_cast<uint64_t>(d < 0 ? -d : d) >> kShift[shift_];
  // The sign is in the lowest bit: a difference of 100 becomes 200, and -100 becomes 201. Values
  // must be multiples of the shift's step, or the dropped bits are lost to the decoder.
  const uint32_t q = static_cast<uint32_t>(mag * 2 + (d < 0 ? 1 : 0));
  int n = absolute_[c] ? 6 : NeedCodes(q);
  if (n != count_[c]) SetCounts(n);
  // A first code of 8 to 15 would read as a command: 15 escapes it.
  if ((q & 15) >= 8) Code(15);
  Number(q, n);
  last_[c] = value;
  // An absolute reading takes six codes, and the count then falls to 1. A difference leaves its
  // own count in force.
  count_[c] = absolute_[c] ? 1 : n;
  absolute_[c] = false;
}

void ScanStreamWriter::TimeTag(int hours, int minutes, double seconds, bool full) {
  const int sub = static_cast<int>(std::lround(seconds * 256));
  int t[8];
  t[0] = sub & 15;
  t[1] = (sub >> 4) & 15;
  t[2] = (sub >> 8) & 15;
  t[3] = (sub >> 12) & 15;
  t[4] = minutes & 15;
  t[5] = minutes >> 4;
  t[6] = hours & 15;
  t[7] = hours >> 4;
  int n = 8 - timeSkip_;
  if (!full) {
    // Codes from the skipped ones up to the highest that changed.
    n = 1;
    // A tag always starts at the first code sent, so unchanged codes below the highest changed one
    // go along.
    for (int i = timeSkip_; i < 8; ++i)
      if (t[i] != timeCodes_[i]) n = i - timeSkip_ + 1;
  }
  if (n != timeCount_) SetCounts(n);
  Code(14);
  for (int i = 0; i < n; ++i) Code(t[timeSkip_ + i]);
  for (int i = 0; i < 8; ++i) timeCodes_[i] = t[i];
  // After the first tag of a header the scanner's tags carry one code.
  timeCount_ = fresh_ ? 1 : n;
  fresh_ = false;
}

void ScanStreamWriter::SkipPage() {
  Code(15);
  Code(6);
  Code(15);
  while (codes_.size() % 8192) Code(15);
}

std::vector<uint8_t> ScanStreamWriter::Packed() const {
  std::vector<uint8_t> out((codes_.size() + 1) / 2, 0);
  // The first code of a pair takes the low half of the byte. An odd last code leaves the high half
  // 0.
  for (size_t i = 0; i < codes_.size(); ++i) out[i / 2] |= static_cast<uint8_t>(codes_[i] << (4 * (i & 1)));
  return out;
}

std::vector<uint8_t> ScanStreamWriter::Image(int64_t lastIndex) const {
  if (lastIndex < 0) lastIndex = static_cast<int64_t>(codes_.size()) - 1;
  // The top bit marks a scanner image and the rest is the index of the last code: five codes give
  // 0x80000004, low byte first.
  const uint32_t word = 0x80000000u | static_cast<uint32_t>(lastIndex);
  std::vector<uint8_t> out = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  const std::vector<uint8_t> packed = Packed();
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}
