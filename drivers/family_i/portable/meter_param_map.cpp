/*
 * Moves set-up rows into register payloads for a bus multimeter and reads them back out of its
 * answers. kMap says which register bytes belong to which table row; EncodeMapRow and DecodeMapRow
 * walk a map row's eight fields upward from P4 and hand each to EncodeValue or DecodeValue, two
 * mirrored switches over the conversion number. Both work directly on the shared rows behind
 * MeterRow and on the current kindClass, so the class must be set before either is called. The
 * remaining functions convert digits, function codes, range bytes and switch positions without
 * touching that state.
 */
#include "drivers/family_i/portable/meter_param_map.h"

#include <cstdlib>

#include "common/driver_text.h"
#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

namespace {

// Shorthands for the map: K is a fixed byte, while M, T, S and G take a conversion and a row of
// the main, trigger, sensor or generator table. T(6, 13) is therefore conversion 6 applied to
// trigger row 13.
constexpr int32_t U = kFieldUnused;
constexpr int32_t K(int n) { return FieldFixed(n); }
constexpr int kM = kMainTable, kT = kTriggerTable, kS = kSensorTable, kG = kGeneratorTable;
constexpr int32_t M(int conv, int row) { return Field(conv, kM, row); }
constexpr int32_t T(int conv, int row) { return Field(conv, kT, row); }
constexpr int32_t S(int conv, int row) { return Field(conv, kS, row); }
constexpr int32_t G(int conv, int row) { return Field(conv, kG, row); }

// The first number is a mask of class bits: 13 covers classes 1, 4 and 8, and 255 matches whatever
// the class. Registers 4, 5, 13 and 18 hold several values each, told apart by the fixed byte in
// P4. A field wider than one byte spreads over the U positions after it, so {K(1), T(6, 14), U,
// ...} can fill P5 to P11 with one number; a K there would overwrite part of it. Keep
// kParamMapRows equal to the row count, since missing rows would be zero-filled.
const ParamMapRow kMap[kParamMapRows] = {
    {1, 2, {M(0, 0), K(63), K(63), M(12, 7), K(63), M(0, 3), K(63), K(63)}},
    {2, 2, {M(9, 1), K(63), K(63), K(63), K(63), K(63), K(63), K(63)}},
    {4, 2, {M(10, 2), K(63), K(63), M(0, 6), K(63), M(0, 3), K(63), K(63)}},
    {8, 2, {M(10, 2), K(63), K(63), M(0, 6), M(0, 36), M(0, 3), M(0, 32), K(63)}},
    {13, 4, {K(0), T(6, 13), U, U, U, U, U, U}},
    {13, 4, {K(1), T(6, 14), U, U, U, U, U, U}},
    {13, 4, {K(2), T(6, 15), U, U, U, U, U, U}},
    {13, 4, {K(3), T(6, 16), U, U, U, U, U, U}},
    {13, 4, {K(4), T(6, 17), U, U, U, U, U, U}},
    {13, 4, {K(5), T(6, 18), U, U, U, U, U, U}},
    {13, 4, {K(6), T(6, 19), U, U, U, U, U, U}},
    {255, 4, {K(10), T(6, 20), U, U, U, U, U, U}},
    {255, 4, {K(11), T(13, 21), U, U, U, U, U, U}},
    {12, 4, {K(7), T(0, 22), U, U, U, U, U, U}},
    {12, 4, {K(12), T(0, 23), U, U, U, U, U, U}},
    {13, 5, {K(0), T(6, 24), U, U, U, U, U, U}},
    {13, 5, {K(1), T(6, 25), U, U, U, U, U, U}},
    {13, 5, {K(2), T(6, 26), U, U, U, U, U, U}},
    {13, 5, {K(3), T(6, 27), U, U, U, U, U, U}},
    {13, 5, {K(4), T(6, 28), U, U, U, U, U, U}},
    {13, 5, {K(5), T(6, 29), U, U, U, U, U, U}},
    {13, 5, {K(6), T(6, 30), U, U, U, U, U, U}},
    {255, 5, {K(10), T(6, 31), U, U, U, U, U, U}},
    {255, 5, {K(11), T(13, 32), U, U, U, U, U, U}},
    {12, 5, {K(7), T(0, 33), U, U, U, U, U, U}},
    {12, 5, {K(12), T(0, 34), U, U, U, U, U, U}},
    {12, 6, {K(0), T(0, 10), T(4, 11), U, T(7, 12), U, K(0), K(0)}},
    {13, 7, {T(0, 3), K(0), K(0), T(0, 5), T(0, 6), T(0, 7), M(5, 8), T(0, 4)}},
    {2, 7, {T(0, 3), K(0), K(0), T(0, 5), T(0, 6), T(0, 7), K(63), T(0, 4)}},
    {255, 8, {K(0), K(0), T(0, 8), U, U, U, U, U}},
    {255, 9, {K(0), K(0), T(0, 9), U, U, U, U, U}},
    {13, 10, {M(0, 5), U, U, U, U, U, M(1, 4), U}},
    {12, 11, {S(0, 3), S(3, 0), S(2, 5), U, U, U, U, S(0, 2)}},
    {2, 11, {S(0, 3), S(3, 6), S(2, 5), U, U, U, U, S(0, 2)}},
    {1, 11, {S(0, 3), S(3, 1), S(2, 5), U, U, U, U, S(0, 2)}},
    {255, 12, {M(0, 39), K(0), K(0), K(0), K(0), K(0), K(0), K(0)}},
    {14, 13, {K(0), M(0, 24), U, U, U, U, U, U}},
    {14, 13, {K(1), M(0, 25), U, U, U, U, U, U}},
    {14, 13, {K(2), M(0, 26), U, U, U, U, U, U}},
    {14, 13, {K(3), M(0, 27), U, U, U, U, U, U}},
    {14, 13, {K(4), M(0, 28), U, U, U, U, U, U}},
    {14, 13, {K(5), M(0, 29), U, U, U, U, U, U}},
    {14, 13, {K(6), M(11, 30), U, U, U, U, U, U}},
    {1, 13, {K(6), M(11, 31), U, U, U, U, U, U}},
    {8, 15, {M(0, 34), M(0, 37), U, U, U, U, K(0), K(0)}},
    {4, 15, {M(0, 35), M(0, 37), U, U, U, U, K(0), K(0)}},
    {1, 18, {K(0), G(0, 0), G(0, 1), G(8, 4), U, U, K(0), K(0)}},
    {1, 18, {K(1), G(6, 3), U, U, U, U, U, U}},
    {1, 18, {K(2), G(6, 2), U, U, U, U, U, U}},
};

// The sensor codes of the meter, by sensor choice.
const uint8_t kSensorCodes[4] = {0, 2, 5, 6};

// Indexed by function code, not by mode: mode 12 on a class 1 meter has code 15 and so needs
// position 4. Codes 0, 19 to 21 and 27 to 29 have no position.
const int kSwitchPositions[31] = {100, 2, 1, 0, 7, 7, 8, 8, 3, 6, 0, 1, 0, 8, 8, 4,
                                  4,   3, 5, 100, 100, 100, 8, 8, 1, 1, 0, 100, 100, 100, 4};

double Pow10(int n) {
  double f = 1;
  for (int i = 0; i < n; ++i) f *= 10;
  for (int i = 0; i > n; --i) f /= 10;
  return f;
}

// The number of decimals a row's value is kept with (its format code as a
// power of ten).
int DecimalsOf(const MeterParamEntry& row) {
  // Format codes 3 and 23 both mean three decimals; a code outside both ranges counts as none.
  if (row.count >= 0 && row.count <= 9) return row.count;
  if (row.count >= 20 && row.count <= 29) return row.count - 20;
  return 0;
}

// A list value read from a meter: a choice beyond the list keeps the row's
// value (after ResetMeterSetup its default). The value picks the row's text
// (list base + value) in the combo box, the set-up file and the print-out,
// so a byte beyond the list would name no choice of it or another list's
// text.
void StoreChoice(MeterParamEntry& row, int value) {
  if (value >= 0 && value < row.count) row.value = value;
}

// Stores a scaled value read from the meter through the row's limits.
void StoreScaled(MeterParamEntry& row, int64_t scaled) {
  StoreParamValue(row, ScaledToReal(row, static_cast<double>(scaled)));
}

// The room left in a 12-byte payload from a position.
int Room(int pos, int want) { return pos + want <= 12 ? want : 12 - pos; }

// Writes one field into the whole payload p, starting at pos and possibly running over several
// bytes. Each case has its inverse under the same number in DecodeValue, and the two must change
// together or a set-up read and sent back would alter the meter. A conversion without a case
// writes nothing.
void EncodeValue(int conversion, MeterParamEntry& row, uint8_t* p, int pos) {
  const uint8_t cls = MeterSetup().kindClass;
  const int32_t v = row.value;
  switch (conversion) {
    case 0:
    case 6:
    case 11:
      // The kind is tested first because count has two meanings: the number of choices in a list
      // row, the format code in the others. A long list could otherwise be taken for a date or a
      // time.
      if (row.kind == kParamList) {
        p[pos] = static_cast<uint8_t>(v);
      } else if (row.count == kCodeDate) {
        struct tm t;
        CalendarFromSeconds(v, &t);
        // Day and month travel counted from 0, lowest digit first: 5 March 2024 becomes 4, 0, 2,
        // 0, 4, 2.
        EncodeDigits(p + pos, 2, t.tm_mday - 1);
        EncodeDigits(p + pos + 2, 2, t.tm_mon);
        EncodeDigits(p + pos + 4, 2, t.tm_year % 100);
      } else if (row.count == kCodeTime) {
        EncodeDigits(p + pos, 2, v % 60);
        EncodeDigits(p + pos + 2, 2, v / 60 % 60);
        EncodeDigits(p + pos + 4, 2, v / 3600);
      } else if (row.count == kCodeSpan) {
        // A span carries minutes and hours only, so its seconds are lost: 5430 s is sent as 30
        // minutes and 1 hour and reads back as 5400 s.
        EncodeDigits(p + pos, 2, v / 60 % 60);
        EncodeDigits(p + pos + 2, 2, v / 3600);
      } else if (conversion == 11) {
        // Read back as the number times 0.001 into a value kept in
        // thousandths: the scaled value itself, without decimals.
        EncodeDeviceNumber(p + pos, Room(pos, 7), v, 0);
      } else {
        // Class 1 meters keep these limits in tenths.
        const int64_t scaled = conversion == 6 && cls == 1 ? int64_t{v} * 10 : v;
        // With one decimal, 12.5 is kept as 125; a class 1 meter under conversion 6 gets 1250,
        // thus the number 125, which DecodeValue divides by 10 again. The 64-bit product keeps a
        // large value from overflowing.
        EncodeDeviceNumber(p + pos, Room(pos, 7), scaled, DecimalsOf(row));
      }
      break;
    case 1: EncodeDigits(p + pos, 2, v); break;
    // The same bytes mean two things, chosen by the sensor type and not by the row passed in: four
    // lead digits after a skipped byte, or a five-byte reference temperature with one decimal.
    // Class 1 uses the lead alone.
    case 2: {
      const MeterParamEntry& lead = MeterRow(kSensorTable, kSensLead);
      bool resistance;
      if (cls == 4 || cls == 8) resistance = MeterRow(kSensorTable, kSensTypeC48).value < 2;
      else if (cls == 1) resistance = true;
      else resistance = MeterRow(kSensorTable, kSensTypeC2).value <= 0;
      if (resistance) EncodeDigits(p + pos + 1, Room(pos + 1, 4), lead.value);
      else EncodeDeviceNumber(p + pos, Room(pos, 5), MeterRow(kSensorTable, kSensRefTemp).value, 1);
      break;
    }
    case 3: {
      // Class 2 has only every second sensor code: its choices 0 and 1 take entries 0 and 2,
      // giving codes 0 and 5.
      const int index = cls == 2 ? 2 * v : v;
      p[pos] = index >= 0 && index < 4 ? kSensorCodes[index] : 0;
      break;
    }
    case 4:
    case 7: {
      // Seven bits split into a low nibble and three high bits. Conversion 4 first subtracts 20,
      // so 100 becomes 80 and is sent as 0 and 5; it can carry 20 to 147.
      const int x = conversion == 4 ? v - 20 : v;
      p[pos] = static_cast<uint8_t>(x & 15);
      p[pos + 1] = static_cast<uint8_t>((x >> 4) & 7);
      break;
    }
    case 5: p[pos] = v == 0 ? 1 : 0; break;
    case 8: EncodeDigits(p + pos, Room(pos, 3), v); break;
    case 9: p[pos] = static_cast<uint8_t>(v + 5); break;
    // The first choice is sent as 21 and the others move down by one, so choice 3 is sent as 2.
    case 10: p[pos] = static_cast<uint8_t>(v == 0 ? 21 : v - 1); break;
    case 12: p[pos] = static_cast<uint8_t>(v + 3); break;
    case 13: EncodeDigits(p + pos + 1, Room(pos + 1, 3), v); break;
    default: break;
  }
}

// Stores one field of an answer in its row, always through StoreChoice, StoreScaled or
// StoreParamValue, so that the meter's bytes pass those functions' handling before they reach the
// shared tables.
void DecodeValue(int conversion, MeterParamEntry& row, const uint8_t* r, int pos) {
  const uint8_t cls = MeterSetup().kindClass;
  const int b = r[pos];
  switch (conversion) {
    case 0:
    case 6:
    case 11:
      if (row.kind == kParamList) {
        StoreChoice(row, b);
      } else if (row.count == kCodeDate) {
        const int day = static_cast<int>(DecodeDigits(r + pos, 2));
        const int month = static_cast<int>(DecodeDigits(r + pos + 2, 2));
        const int yy = static_cast<int>(DecodeDigits(r + pos + 4, 2));
        // Two-digit years up to 30 belong to the 2000s and the rest to the 1900s: 30 is 2030, 31
        // is 1931.
        const int year = yy <= 30 ? 2000 + yy : 1900 + yy;
        StoreParamValue(row, static_cast<double>(SecondsFromCalendar(year, month, day + 1, 0, 0, 0)));
      } else if (row.count == kCodeTime) {
        StoreParamValue(row, static_cast<double>(DecodeDigits(r + pos, 2) + 60 * DecodeDigits(r + pos + 2, 2) +
                                                 3600 * DecodeDigits(r + pos + 4, 2)));
      } else if (row.count == kCodeSpan) {
        StoreParamValue(row, static_cast<double>(60 * DecodeDigits(r + pos, 2) + 3600 * DecodeDigits(r + pos + 2, 2)));
      } else {
        double x = DecodeDeviceNumber(r + pos, Room(pos, 7));
        if (conversion == 11) x *= 0.001;
        if (conversion == 6 && cls == 1) x /= 10;
        StoreParamValue(row, x);
      }
      break;
    // Plain digits are in the row's stored units and need StoreScaled; a device number is already
    // a real value and goes straight to StoreParamValue.
    case 1: StoreScaled(row, DecodeDigits(r + pos, 2)); break;
    case 2: {
      // Looks at the sensor type as stored now. In the register 11 rows the sensor code sits in
      // P5, ahead of this field in P6, so the type is decoded first; swapping them would pick the
      // meaning by the old type.
      bool resistance;
      if (cls == 4 || cls == 8) resistance = MeterRow(kSensorTable, kSensTypeC48).value < 2;
      else if (cls == 1) resistance = true;
      else resistance = MeterRow(kSensorTable, kSensTypeC2).value <= 0;
      if (resistance) StoreScaled(MeterRow(kSensorTable, kSensLead), DecodeDigits(r + pos + 1, Room(pos + 1, 4)));
      else StoreParamValue(MeterRow(kSensorTable, kSensRefTemp), DecodeDeviceNumber(r + pos, Room(pos, 5)));
      break;
    }
    case 3: {
      // A code missing from the table leaves index 0 and so selects the first choice.
      int index = 0;
      for (int i = 0; i < 4; ++i)
        if (kSensorCodes[i] == b) index = i;
      StoreChoice(row, cls == 2 ? index / 2 : index);
      break;
    }
    case 4:
    case 7: {
      const int x = (r[pos + 1] & 7) * 16 + (b & 15);
      StoreScaled(row, conversion == 4 ? x + 20 : x);
      break;
    }
    case 5: StoreChoice(row, b == 0 ? 1 : 0); break;
    case 8: StoreScaled(row, DecodeDigits(r + pos, Room(pos, 3))); break;
    // Bytes below the offset of 5 become choice 0, while those past the end of the list leave the
    // row unchanged.
    case 9: StoreChoice(row, b > 4 ? b - 5 : 0); break;
    case 10: StoreChoice(row, b == 21 ? 0 : b + 1); break;
    case 12: StoreChoice(row, b > 2 ? b - 3 : 0); break;
    case 13: StoreScaled(row, DecodeDigits(r + pos + 1, Room(pos + 1, 3))); break;
    default: break;
  }
}

}  // namespace

// The index is not checked; it must lie between 0 and kParamMapRows - 1.
const ParamMapRow& ParamMap(int row) { return kMap[row]; }

double DecodeDeviceNumber(const uint8_t* bytes, int n) {
  if (n < 2) return 0;
  int e = bytes[0] & 0x1F;
  // Sign-extends the five-bit exponent: 0x1E is 30 and becomes -2.
  if (e >= 16) e -= 32;
  double digits = 0;
  for (int i = n - 1; i >= 1; --i) digits = digits * 10 + bytes[i];
  const double x = digits * Pow10(e - n + 2);
  return (bytes[0] & 0x20) ? -x : x;
}

void EncodeDeviceNumber(uint8_t* bytes, int n, int64_t scaled, int decimals) {
  if (n < 2) return;
  const bool negative = scaled < 0;
  uint64_t magnitude = static_cast<uint64_t>(negative ? -scaled : scaled);
  // With n = 7 and two decimals, 12345 gets exponent 3, and the reader's 10^(3 - 7 + 2) turns it
  // back into 123.45.
  int e = n - decimals - 2;
  uint64_t capacity = 1;
  for (int i = 1; i < n; ++i) capacity *= 10;
  // Seven bytes hold six digits: 1234567 without decimals becomes 123456 with the exponent raised
  // from 5 to 6, which reads back as 1234560.
  while (magnitude >= capacity) {
    magnitude /= 10;
    ++e;
  }
  bytes[0] = static_cast<uint8_t>((e & 0x1F) | (negative ? 0x20 : 0));
  EncodeDigits(bytes + 1, n - 1, static_cast<int64_t>(magnitude));
}

// The sign is dropped, and so are digits beyond k: 123 in two digits gives 3, 2.
void EncodeDigits(uint8_t* bytes, int k, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value < 0 ? -value : value);
  for (int i = 0; i < k; ++i) {
    bytes[i] = static_cast<uint8_t>(v % 10);
    v /= 10;
  }
}

int64_t DecodeDigits(const uint8_t* bytes, int k) {
  int64_t v = 0;
  for (int i = k - 1; i >= 0; --i) v = v * 10 + bytes[i];
  return v;
}

void EncodeMapRow(const ParamMapRow& row, uint8_t payload[12]) {
  // Only P4 to P11 are cleared; the command bytes before them stay as the caller set them.
  // Clearing must come before the field loop, which skips unused positions and so keeps what a
  // wider field wrote there.
  for (int i = 4; i < 12; ++i) payload[i] = 0;
  for (int i = 0; i < 8; ++i) {
    const int32_t code = row.fields[i];
    if (code == kFieldUnused) continue;
    const int pos = 4 + i;
    if (FieldTable(code) < 0) {
      payload[pos] = static_cast<uint8_t>(code & 0xFF);
      continue;
    }
    EncodeValue(FieldConversion(code), MeterRow(FieldTable(code), FieldRow(code)), payload, pos);
  }
}

void DecodeMapRow(const ParamMapRow& row, const uint8_t record[12]) {
  for (int i = 0; i < 8; ++i) {
    const int32_t code = row.fields[i];
    // Fixed bytes are passed over without being compared with the answer, so the caller must pair
    // each record with the right map row.
    if (code == kFieldUnused || FieldTable(code) < 0) continue;
    DecodeValue(FieldConversion(code), MeterRow(FieldTable(code), FieldRow(code)), record, 4 + i);
  }
}

uint8_t ReadSubIndex(const ParamMapRow& row) {
  const int low = row.fields[0] & 0xFF;
  return static_cast<uint8_t>(row.fields[0] != kFieldUnused && low < 16 ? low : 0);
}

// The codes have gaps: on class 4 and 8 mode 17 is code 18 but mode 18 is code 22; on the others
// mode 12 is code 15 and mode 16 is code 24.
int FunctionCode(uint8_t kindClass, int mode) {
  if (kindClass == 4 || kindClass == 8) return mode <= 17 ? mode + 1 : mode + 4;
  if (mode <= 11) return mode + 1;
  if (mode <= 15) return mode + 3;
  if (mode <= 18) return mode + 8;
  return kindClass == 1 ? 30 : 27;
}

int ModeOfFunctionCode(uint8_t kindClass, int code) {
  int mode;
  if (kindClass == 4 || kindClass == 8) {
    mode = code - 1;
    if (mode > 17) mode -= 3;
    return mode >= 0 && mode <= 22 ? mode : 0;
  }
  // Mode 19 is code 30 on class 1 meters and code 27 on class 2 meters;
  // both read back as mode 19. Code 27 read by the general rule would be
  // above 18 and so mode 0: a set-up read from a class 2 meter and sent
  // back would switch the meter from mode 19 to mode 0.
  if ((kindClass == 1 && code == 30) || (kindClass == 2 && code == 27)) return 19;
  mode = code - 1;
  if (mode > 17) mode -= 3;
  // Closes the gaps from the top, and only one of the two steps may apply: code 24 goes 23, 20,
  // 16, while code 15 goes 14, 12.
  if (mode > 17) mode -= 4;
  else if (mode > 11) mode -= 2;
  return mode >= 0 && mode <= 18 ? mode : 0;
}

int FirstRangeByte(int group, int index) {
  switch (group) {
    case 0:
    case 3:
    case 7: return index;
    case 1: return 2 * index + 1;
    case 2: return index + 1;
    // Byte 1 is left out in this group: indexes 0, 1, 2 give 0, 2, 3, and FirstRangeIndex reads a
    // 1 as index 0.
    case 5: return index == 0 ? 0 : index + 1;
    default: return 0;
  }
}

int FirstRangeIndex(int group, int byte) {
  switch (group) {
    case 0:
    case 3:
    case 7: return byte;
    // Integer division undoes 2 * index + 1: index 1 is sent as 3 and 3 / 2 is 1 again.
    case 1: return byte / 2;
    case 2:
    case 5: return byte ? byte - 1 : 0;
    default: return 0;
  }
}

int SecondRangeIndex(int group, int byte) {
  switch (group) {
    case 0: return byte / 2;
    case 1: return byte ? byte - 1 : 0;
    case 2: return byte;
    default: return 0;
  }
}

int SwitchPosition(int code) { return code >= 0 && code <= 30 ? kSwitchPositions[code] : 100; }

}  // namespace family_i
