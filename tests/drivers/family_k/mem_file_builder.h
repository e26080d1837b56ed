// Memory data files built byte by byte from the file format, for the tests
// of the readers and exports: "TESDATA", its XOR byte, the version, then
// records of a u32 length, a 256-byte header and the blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mdv {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

inline void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void AddWords(Bytes& b, const Words& w) {
  for (uint16_t x : w) {
    b.push_back(static_cast<uint8_t>(x));
    b.push_back(static_cast<uint8_t>(x >> 8));
  }
}

struct Record {
  int address = 5;
  uint32_t readout = 0;
  int voltDecimals = 2, currentDecimals = 2;
  int32_t day = 0, ms = 0;
  int smode = 0, spauf = 2, iint = 0;
  uint32_t serial = 0;
  int typ = 0;
  int vintlim = 0;
  int nominal = 23000;
  Words events;
  Words intervals;  // the 40-word column header and the records
  Words harmonics = Words(406, 0);
  Words daily[4];
};

// The record as stored after its length field.
inline Bytes RecordBody(const Record& r) {
  Bytes b(256, 0);
  Put16(b, 0, r.address);
  Put32(b, 2, r.readout);
  Put32(b, 6, static_cast<uint32_t>(r.events.size()));
  Put32(b, 10, static_cast<uint32_t>(r.intervals.size()));
  Put16(b, 14, r.voltDecimals);
  Put16(b, 16, r.currentDecimals);
  Put32(b, 18, static_cast<uint32_t>(r.day));
  Put32(b, 22, static_cast<uint32_t>(r.ms));
  Put16(b, 26, r.smode);
  Put16(b, 28, r.spauf);
  Put16(b, 30, r.iint);
  Put32(b, 32, r.serial);
  Put16(b, 36, r.typ);
  for (int k = 0; k < 4; ++k) Put32(b, 38 + 4 * k, static_cast<uint32_t>(r.daily[k].size()));
  Put16(b, 54, r.vintlim);
  Put16(b, 56, r.nominal);
  AddWords(b, r.events);
  AddWords(b, r.intervals);
  AddWords(b, r.harmonics);
  for (const Words& d : r.daily) AddWords(b, d);
  return b;
}

inline Bytes FileHead(int version = 6) {
  Bytes b = {'T', 'E', 'S', 'D', 'A', 'T', 'A', 0, 0, 0};
  for (int i = 0; i < 7; ++i) b[7] ^= b[i];
  Put16(b, 8, version);
  return b;
}

inline Bytes File(const std::vector<Record>& records, int version = 6) {
  Bytes b = FileHead(version);
  for (const Record& r : records) {
    Bytes body = RecordBody(r);
    Bytes length(4);
    Put32(length, 0, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), length.begin(), length.end());
    b.insert(b.end(), body.begin(), body.end());
  }
  return b;
}

// The 40-word column header of an interval block.
inline Words Columns(const std::vector<int>& codes) {
  Words w(40, 0);
  for (size_t i = 0; i < codes.size() && i < 40; ++i) w[i] = static_cast<uint16_t>(codes[i]);
  return w;
}

inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace mdv
