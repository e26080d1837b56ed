// Writes adapter memory the way a memory-adapter unit stores its readings:
// block headers, time stamps that carry only the digits that changed, mode
// blocks, absolute values and signed differences with their digit-count
// codes, skipped intervals, closed lines and page ends. Written from the
// stream code tables, independent of the decoder, so that the tests can
// compare the decoder's samples with the readings that went in.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class AdapterStreamEncoder {
 public:
  enum : int { A = 10, B = 11, C = 12, D = 13, E = 14, F = 15 };

  struct Header {
    int block = 0;
    int rate = 4;  // 1 s
    int changeClass = 0;
    int device = 1;
    int function = 1;
    int weekday = 2;
    int week = 5;
    int flag = 1;
    const char* label = "";  // extended units: up to five characters
    int labelFlag = 0;
  };

  // startPointer: the unit's memory address of the first byte (pages are
  // 512 bytes of that address space, which wraps at 128 KB).
  explicit AdapterStreamEncoder(bool extended, uint32_t startPointer = 0)
      : extended_(extended), start_(startPointer) {}

  bool Extended() const { return extended_; }
  uint32_t StartPointer() const { return start_; }
  int Positions() const { return extended_ ? 7 : 6; }

  // A block-table entry at the current position (for hand-made headers).
  void MarkBlock() { blocks_.push_back(uint32_t(nibbles_.size())); }
  // A block header; newRecording adds a block-table entry before it.
  void BlockHeader(const Header& h, bool newRecording = true) {
    if (newRecording) blocks_.push_back(uint32_t(nibbles_.size()));
    header_ = h;
    Put({F, E, h.block % 10, h.block / 10 % 10, h.block / 100 % 10, h.block / 1000 % 10});
    if (extended_) {
      static const char kChars[] = "0123456789AbCdEFGHiJkLMnoPqrStuvwxYZ_";
      for (int k = 0; k < 5; ++k) {
        int code = 63;  // a blank
        const char c = k < int(std::strlen(h.label)) ? h.label[k] : ' ';
        if (const char* p = c == ' ' ? nullptr : std::strchr(kChars, c)) code = int(p - kChars);
        Put({code & 15, code >> 4});
      }
      nibbles_.back() |= h.labelFlag ? 8 : 0;  // h15 bit 3
      Put({h.rate, h.changeClass, h.device >> 4, h.device & 15, h.function >> 4, h.function & 15, h.weekday,
           h.week & 15, h.week >> 4, h.flag & 1});
    } else {
      Put({h.rate, h.changeClass, h.device, h.function, h.weekday, h.week & 15, h.week >> 4, h.flag & 1});
    }
    std::memset(kept_, 0, sizeof kept_);
    timeCount_ = 7 - kTrailing[h.rate];
    afterHeader_ = true;
    StartValues();
    sign_ = 0;
  }

  // A time stamp of the time of day (sixteenths of a second). Digits below
  // the rate's resolution keep the previous stamp's.
  void Stamp(int hour, int minute, int second, int sixteenths) {
    const int d[7] = {hour / 10, hour % 10, minute / 10, minute % 10, second / 10, second % 10, sixteenths};
    const int used = 7 - kTrailing[header_.rate];
    int digits[7];
    int highest = used;  // first position that changed
    for (int k = 0; k < 7; ++k) {
      digits[k] = k < used ? d[k] : kept_[k];
      if (k < used && digits[k] != kept_[k] && highest == used) highest = k;
    }
    // The stamp a header awaits carries every digit: no count code may come
    // between the header and its stamp.
    int count = afterHeader_ ? timeCount_ : used - highest;
    if (count < 1) count = 1;
    CountChange(timeCount_, count);
    nibbles_.push_back(E);
    for (int k = used - 1; k >= used - count; --k) nibbles_.push_back(digits[k]);
    std::memcpy(kept_, digits, sizeof kept_);
    // The recording's first stamp and the first after a header leave the
    // count at 1; later stamps keep the count they used.
    timeCount_ = (afterHeader_ || !stamped_) ? 1 : count;
    afterHeader_ = false;
    stamped_ = true;
  }

  // A mode block: the range of the following readings and the sign of the
  // next (absolute) value.
  void Mode(int range, bool negative, bool trigger = false, bool modeFlag = false) {
    Put({F, D, (trigger ? 4 : 0) | (modeFlag ? 8 : 0)});
    if (extended_) {
      Put({negative ? 8 : 0, range});
    } else {
      Put({(negative ? 8 : 0) | (range & 7)});
    }
    StartValues();
    sign_ = negative ? 8 : 0;
  }

  // One reading in counts (the mantissa digits p1 onwards). The first after
  // a header or mode block is sent absolute, then differences.
  void Value(int64_t counts) {
    const int G = Positions();
    const int dropped = (extended_ ? kDroppedExtended : kDroppedNormal)[header_.changeClass];
    int target[8] = {};
    Digits(std::llabs(counts), target);
    target[G] = counts < 0 ? 8 : 0;
    for (int k = G - dropped; k < G; ++k) assert(target[k] == 0);
    int sent[8] = {};
    int count;
    if (absolute_) {
      assert(target[G] == sign_ || counts == 0);
      int highest = G - dropped;
      for (int k = G - dropped - 1; k >= 0; --k)
        if (target[k]) highest = k;
      count = valueCount_;
      if (G - dropped - highest > count) count = G - dropped - highest;
      std::memcpy(sent, target, sizeof sent);
      std::memset(memory_, 0, sizeof memory_);
    } else {
      // The difference as magnitude digits whose lead digit carries the
      // sign: 0..3 positive, 4..7 negative (+4), or an 8 (positive) or 9
      // (negative) one position higher.
      const int64_t difference = counts - Signed(previous_);
      Digits(std::llabs(difference), sent);
      int lead = -1;
      for (int k = 0; k < G && lead < 0; ++k)
        if (sent[k]) lead = k;
      if (lead >= 0) {
        if (difference > 0 && sent[lead] >= 4) sent[lead - 1] = 8;
        if (difference < 0 && sent[lead] >= 4) sent[lead - 1] = 9;
        if (difference < 0 && sent[lead] < 4) sent[lead] += 4;
      }
      int differs = G - dropped - 1;  // send at least one digit
      for (int k = G - dropped - 1; k >= 0; --k)
        if (sent[k] != memory_[k]) differs = k;
      count = G - dropped - differs;
      std::memcpy(memory_, sent, sizeof memory_);
    }
    CountChange(valueCount_, count);
    const int low = G - dropped - 1;
    for (int k = low; k > low - count; --k) nibbles_.push_back(sent[k]);
    valueCount_ = absolute_ ? 1 : count;
    absolute_ = false;
    std::memcpy(previous_, target, sizeof previous_);
  }

  void Skip() { nibbles_.push_back(C); }       // one interval without a value
  void CloseLine() { nibbles_.push_back(D); }  // end of a line of values
  void CloseLineEscaped() { Put({F, C}); }     // the same as an escape
  // Page end: FF, then the rest of the 512-byte page is left unwritten.
  void PageEnd(int filler = 0) {
    Put({F, F});
    if (nibbles_.size() % 2) nibbles_.push_back(filler);
    while ((start_ + nibbles_.size() / 2) % 512) Put({filler, filler});
  }
  // Bytes to the next page boundary of the unit's memory.
  size_t BytesToPageEnd() const { return 512 - (start_ + (nibbles_.size() + 1) / 2) % 512; }
  void Put(std::initializer_list<int> codes) {
    for (int n : codes) nibbles_.push_back(n & 15);
  }

  const std::vector<int>& Nibbles() const { return nibbles_; }
  const std::vector<uint32_t>& Blocks() const { return blocks_; }
  // The memory bytes, low half first; an odd count leaves the last byte's
  // high half free (the unit's extra-byte flag).
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out((nibbles_.size() + 1) / 2);
    for (size_t i = 0; i < nibbles_.size(); ++i) out[i / 2] |= uint8_t(nibbles_[i] << (i % 2 * 4));
    return out;
  }
  bool HalfByteAtEnd() const { return nibbles_.size() % 2 != 0; }

 private:
  static constexpr int kTrailing[13] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1};
  static constexpr int kDroppedNormal[14] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 0, 0, 0};
  static constexpr int kDroppedExtended[14] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4};

  void StartValues() {
    const int dropped = (extended_ ? kDroppedExtended : kDroppedNormal)[header_.changeClass];
    valueCount_ = (extended_ ? 6 : 5) - dropped;
    absolute_ = true;
  }
  // The shortest code that takes a digit count from `from` to `to`.
  void CountChange(int from, int to) {
    if (to == from) return;
    if (to == from - 1) {
      nibbles_.push_back(A);
    } else if (to == from + 1) {
      nibbles_.push_back(B);
    } else {
      Put({F, to});
    }
  }
  // Magnitude digits into p1..p(G-1), p(G-1) the lowest.
  void Digits(int64_t magnitude, int* p) const {
    for (int k = Positions() - 1; k >= 0; --k, magnitude /= 10) p[k] = int(magnitude % 10);
  }
  int64_t Signed(const int* p) const {
    int64_t v = 0;
    for (int k = 0; k < Positions(); ++k) v = v * 10 + p[k];
    return p[Positions()] ? -v : v;
  }

  bool extended_;
  uint32_t start_;
  Header header_;
  std::vector<int> nibbles_;
  std::vector<uint32_t> blocks_;
  int kept_[7] = {};
  int timeCount_ = 7;
  bool afterHeader_ = false, stamped_ = false;
  int valueCount_ = 5;
  bool absolute_ = true;
  int sign_ = 0;
  int memory_[8] = {};
  int previous_[8] = {};
};
