// How a bus multimeter keeps its set-up: numbered registers of eight payload
// bytes (P4 to P11 of a request, R4 to R11 of an answer), which of them
// carry which set-up row, and the conversions between a row's value and its
// bytes; the meter's decimal number, its function codes and range bytes, and
// the rotary switch position each function needs on a class 1 meter.
#pragma once

#include <cstdint>

namespace family_i {

// A field code: bits 0 to 7 the row, bits 8 to 11 the table + 1, bits 12 to
// 15 the conversion. With table bits 0 the low 8 bits are a fixed byte (63
// is the filler 0x3F). -1: the position is not used.
constexpr int32_t kFieldUnused = -1;
constexpr int32_t FieldFixed(int byte) { return byte & 0xFF; }
constexpr int32_t Field(int conversion, int table, int row) { return conversion << 12 | (table + 1) << 8 | row; }
inline int FieldConversion(int32_t code) { return (code >> 12) & 15; }
inline int FieldTable(int32_t code) { return ((code >> 8) & 15) - 1; }  // -1 a fixed byte
inline int FieldRow(int32_t code) { return code & 0xFF; }

struct ParamMapRow {
  uint32_t classMask;
  int32_t reg;
  int32_t fields[8];  // P4 to P11
};
constexpr int kParamMapRows = 49;
const ParamMapRow& ParamMap(int row);

// The meter's decimal number over n bytes: byte 0 the exponent e (bits 0 to
// 4, two's complement) and the sign (bit 5), then n - 1 decimal digits, the
// lowest first; its value is the digits times 10^(e - n + 2).
double DecodeDeviceNumber(const uint8_t* bytes, int n);
// Writes a scaled value kept with `decimals` decimals: its digits with the
// exponent n - decimals - 2, so the meter receives the real value. A value
// with more digits than fit drops its lowest digits and raises the exponent
// (a trailing zero costs nothing).
void EncodeDeviceNumber(uint8_t* bytes, int n, int64_t scaled, int decimals);
// k plain decimal digits, the lowest first.
void EncodeDigits(uint8_t* bytes, int k, int64_t value);
int64_t DecodeDigits(const uint8_t* bytes, int k);

// A map row's fields into a write request's P4 to P11 (positions no field
// covers are 0) and out of a read answer's R4 to R11, for the current class.
void EncodeMapRow(const ParamMapRow& row, uint8_t payload[12]);
void DecodeMapRow(const ParamMapRow& row, const uint8_t record[12]);
// P4 of a read request for the map row: the sub-index the row's P4 holds,
// when below 16.
uint8_t ReadSubIndex(const ParamMapRow& row);

// Measuring mode (the main table's mode list) and the meter's function code.
int FunctionCode(uint8_t kindClass, int mode);
// The mode of a function code; 0 for a code without a mode.
int ModeOfFunctionCode(uint8_t kindClass, int code);
// The first range's byte for range group g and the list index, and back.
int FirstRangeByte(int group, int index);
int FirstRangeIndex(int group, int byte);
int SecondRangeIndex(int group, int byte);

// The rotary switch position that a function code needs on a class 1 meter
// (100: none); text id 21856 + position names it.
int SwitchPosition(int code);

}  // namespace family_i
