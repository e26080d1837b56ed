// Test-side encoder of bus-meter memory streams and images, written from the
// meters' stream format: 4-bit codes, groups lowest code first, block headers
// after the escape 15 7, range selections 15 6 k, length changes, time groups
// and values as difference registers. It knows nothing of the decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MeterCodeWriter {
 public:
  void Code(int c) { codes_.push_back(static_cast<uint8_t>(c & 15)); }
  void Group(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Code(static_cast<int>(v >> (4 * i)));
  }
  size_t Size() const { return codes_.size(); }
  const std::vector<uint8_t>& Codes() const { return codes_; }
  // Pads with code 15 up to the next page of 8192 codes after a page skip.
  void PadToPage();

  // Packs the codes into a memory image: int32 last nibble index, int16
  // correction, int16 device mode, the codes two per byte, low nibble first.
  std::vector<uint8_t> Image(int16_t correction = 0, int32_t lastIndex = INT32_MIN) const;
  // The codes as bytes of send-mode blocks (two codes per byte).
  std::vector<uint8_t> Packed(size_t from, size_t count) const;

 private:
  std::vector<uint8_t> codes_;
};

struct FastHeaderFields {
  uint32_t ticks = 0;  // 4 codes
  int hundredths = 0;
  int seconds = 0;
  int minute = 0;
  int hour = 0;
  int rangeCode = 0;  // 12: no range selection
  int rangeInfo = 0;
  uint32_t mantissa = 0;  // 4 codes, bit 15 the sign
  int exponent = 0;       // 2 codes
  uint32_t rawCount = 0;  // 4 codes
};

// Writes recordings sample by sample, keeping the meter's register and length
// state so that every value is written as the shortest difference that the
// format allows.
class MeterStreamEncoder {
 public:
  explicit MeterStreamEncoder(MeterCodeWriter& w) : w_(w) {}

  // Escape 15 7 and a block header. A fast rate (0..5) needs `fast`.
  void Header(int recordingCode, int type, int rate, int shift, int day0, int month0, int year2,
              const FastHeaderFields* fast = nullptr);
  void SelectSubChannel(int s);
  void SelectRange(int k, int info);
  void Tick() { w_.Code(11); }
  void PageSkip() {
    w_.Code(15);
    w_.Code(6);
    w_.Code(15);
  }
  // A time group with the full digits of the time of day `seconds`
  // (resolution 1/256 s), the length set first unless `lengthIsSet`.
  void TimeGroup(double secondsOfDay, bool lengthIsSet = false);
  // A value of the current sub-channel; the first after a range selection is
  // absolute, later ones are differences.
  void Value(int32_t v);
  // A raw sample of a fast recording.
  void Raw(uint16_t codes) { w_.Group(codes, 4); }

  int SubChannel() const { return sub_; }

 private:
  void SetPending(int length);  // every slot's pending length
  MeterCodeWriter& w_;
  int rate_ = 10;
  int shift_ = 0;
  int type_ = 0;
  int sub_ = 0;
  int omitted_ = 0;
  int timeLength_ = 8;
  bool afterHeader_ = false;
  bool absolute_[3] = {};
  int length_[3] = {};
  int digits_[3][6] = {};
  int64_t value_[3] = {};
};

// The codes of a value register: bit 0 the sign, the magnitude above it.
uint32_t ValueRegister(int64_t v, int shift);
