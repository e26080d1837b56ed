// Builds logger memory images record by record, the way the two logger
// models write them: {type, length, body}, little-endian numbers, 32-bit
// floats, 7-byte and 6-byte time stamps; 0xFF ends the data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vt_test {

struct LoggerStamp {
  int Year = 26, Month = 12, Day = 12, Hour = 10, Minute = 0, Second = 0, Hundredths = 0;
};

class LoggerImage {
 public:
  std::vector<uint8_t> Bytes;

  // A body under construction.
  struct Body {
    std::vector<uint8_t> b;
    Body& U8(int v) { return b.push_back(static_cast<uint8_t>(v)), *this; }
    Body& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Body& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Body& F32(float f) {
      uint32_t bits;
      memcpy(&bits, &f, 4);
      return U32(bits);
    }
    Body& Stamp7(const LoggerStamp& s) {
      return U8(s.Hundredths).U8(s.Second).U8(s.Minute).U8(s.Hour).U8(s.Day).U8(s.Month).U8(s.Year);
    }
    Body& Stamp6(const LoggerStamp& s) { return U8(s.Second).U8(s.Minute).U8(s.Hour).U8(s.Day).U8(s.Month).U8(s.Year); }
    Body& Zeros(int n) { return b.insert(b.end(), n, 0), *this; }
  };

  LoggerImage& Record(int type, const Body& body) {
    Bytes.push_back(static_cast<uint8_t>(type));
    Bytes.push_back(static_cast<uint8_t>(body.b.size()));
    Bytes.insert(Bytes.end(), body.b.begin(), body.b.end());
    return *this;
  }
  LoggerImage& End() { return Bytes.push_back(0xFF), *this; }

  // Type 0: recording header.
  LoggerImage& Header(int function, int range, int rate, const LoggerStamp& start, int h = 0, int clip = 4) {
    Body body;
    body.Zeros(4).U8(function).U8(range).Zeros(2).Stamp7(start).U8(rate).U16(h).U8(clip);
    return Record(0, body);
  }
  // Type 10: power recording header.
  LoggerImage& PowerHeader(int function, int range, int rate, const LoggerStamp& start) {
    Body body;
    body.Zeros(4).U8(function).U8(range).Zeros(3).Stamp7(start).U8(rate).U16(0).U8(4);
    return Record(10, body);
  }
  // Type 2: one value at a sample count.
  LoggerImage& Value(int count, float value) { return Record(2, Body().U16(count).F32(value)); }
  // Type 21: one or two values at a sample count.
  LoggerImage& TwoValues(int count, float a, float b) { return Record(21, Body().U16(count).F32(a).F32(b)); }
  // Type 22: one or two values at a stamp.
  LoggerImage& TwoValuesAt(const LoggerStamp& s, float a, float b) {
    return Record(22, Body().U8(0).Stamp7(s).F32(a).F32(b));
  }
  // Type 12: interval record of six values at a sample count.
  LoggerImage& Interval6(int count, float first) {
    Body body;
    body.U16(count);
    for (int i = 0; i < 6; ++i) body.F32(first + i);
    return Record(12, body);
  }
  // Type 14: interval record of three values at a 6-byte stamp.
  LoggerImage& Interval3(const LoggerStamp& s, float first) {
    Body body;
    body.Stamp6(s);
    for (int i = 0; i < 3; ++i) body.F32(first + i);
    body.Zeros(1);
    return Record(14, body);
  }
};

}  // namespace vt_test
