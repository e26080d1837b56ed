// Test-side encoder of scanner recordings, written from the scanner's memory
// format and not from the decoder: 4-bit codes, numbers lowest nibble first,
// headers after 15 7, channel sets 15 6 y e, count changes 15 x, 12 and
// 15 6 12, time tags after 14, channel moves 8, 9, 10, readings as an
// absolute value after a channel set and differences after it, page skips
// 15 6 15. Images are a 32-bit word (bit 31 and the last nibble index) and
// the codes two per byte, low nibble first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScanHeaderFields {
  int number = 0;
  std::string name = "REC01";  // letters, digits and '_'
  int headerByte = 0x5A;
  int function[4] = {1, 1, 1, 1};
  int rate = 4;   // index into the interval table
  int shift = 0;  // index into the shift table
  int day = 0;    // day of month minus 1
  int month = 0;  // 0 to 11
  int year = 24;  // modulo 100
};

class ScanStreamWriter {
 public:
  void Code(int c) { codes_.push_back(static_cast<uint8_t>(c & 15)); }
  void Number(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Code(static_cast<int>(v >> (4 * i)));
  }
  const std::vector<uint8_t>& Codes() const { return codes_; }
  size_t Size() const { return codes_.size(); }

  // 15 7 and the fields. Restarts the writer's own picture of the counts.
  void Header(const ScanHeaderFields& h);
  // 15 6 y e: the channel gets set code y; its next reading is absolute.
  void ChannelSet(int setCode, int extra = 0);
  // Moves to channel `to` with 8, 9 or 10 (nothing when already there).
  void MoveTo(int to);
  // 8 at rate index 0: a missing sample.
  void Missing() { Code(8); }
  void Marker() { Code(11); }
  // A reading of the current channel: absolute after a channel set, else a
  // difference with as few codes as it needs. value is in units after the
  // header's shift (a multiple of 1 << shift).
  void Reading(int64_t value);
  // A time tag at hours:minutes:seconds (seconds with 1/256 resolution).
  // full: every code above the skipped ones, else only as many as needed
  // for what changed since the previous tag.
  void TimeTag(int hours, int minutes, double seconds, bool full = true);
  // 15 6 15 and filler up to the next page of 8192 codes.
  void SkipPage();
  // Raw pending-count codes for special cases.
  void SetCounts(int n);

  std::vector<uint8_t> Image(int64_t lastIndex = -1) const;
  // The codes packed two per byte (an odd count leaves a high nibble 0).
  std::vector<uint8_t> Packed() const;

 private:
  int NeedCodes(uint32_t q) const;
  std::vector<uint8_t> codes_;
  int rate_ = 4;
  int shift_ = 0;
  int channel_ = 0;
  int count_[4] = {-1, -1, -1, -1};
  int64_t last_[4] = {};
  bool absolute_[4] = {};
  int timeSkip_ = 1;
  int timeCount_ = 7;
  int timeCodes_[8] = {};
  bool fresh_ = false;
};
