// Little-endian integers and doubles in byte layouts of files and frames.
// Every field of a file layout is read and written byte by byte through
// these, so that the layout does not depend on the machine's byte order or
// on how a compiler lays out a struct.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "file layouts store doubles as 8-byte IEEE values");

inline uint16_t GetLE16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline uint32_t GetLE32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

inline uint64_t GetLE64(const uint8_t* in) {
  return static_cast<uint64_t>(GetLE32(in)) | (static_cast<uint64_t>(GetLE32(in + 4)) << 32);
}

inline void PutLE16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutLE64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline double GetDoubleLE(const uint8_t* in) {
  const uint64_t bits = GetLE64(in);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void PutDoubleLE(uint8_t* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutLE64(out, bits);
}
