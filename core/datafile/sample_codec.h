// The sample codec: one reading (a SampleValue) to and from the value field
// that the records of a recorded-data file store, and the per-channel
// display-digit and coupling codes of a file's format record.
//
// The packed field of the new file types (SampleField):
//   bytes 0-1, little-endian word: bits 0-3 the first mantissa digit (15 =
//   overload), bits 4-10 the range code (0 empty, 99 the "LUT" entry), bits
//   11-14 the decimal position, bit 15 the sign;
//   bytes 2.. : the further digits as BCD nibbles, digit 1 high, digit 2 low.
// Only the first D / 2 + 2 bytes (D the family's digit count) go into a file;
// packing works in a 6-byte buffer.
//
// The codec keeps no state and reads none: the family's digit count,
// function table and maximum display count (SampleCodecFamily) and the kind
// of field are its caller's arguments. The recorded-data file binds it to the
// selected family and the open data's type (mdf_format.h).
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

enum : int {
  kSampleFieldBuffer = 6,  // bytes of a packing buffer
  kLutRangeCode = 99,      // range code of the linearisation pseudo-function
  kChannelCodeBlock = 5,   // bytes of channel codes in a format record
  kChannelCodeClear = 8,   // bytes that clearing the block sets to zero
};

// What the codec needs of the family whose samples it packs or reads.
struct SampleCodecFamily {
  int Family = kFamilyA;
  int Digits = 5;                            // display digits D
  const FunctionEntry* Functions = nullptr;  // FunctionCount + 1 rows
  int FunctionCount = 0;                     // entry count; "LUT" at FunctionCount - 1
  int32_t MaxDisplayCount = 0;
};

// Kinds of value field: the packed SampleField of the new types, or an old
// text field of 10 or 11 bytes (the kind is the field's length).
enum : int { kPackedSampleField = 0 };

// Bytes of a packed field in a file for D display digits.
inline int SampleFieldLength(int digits) { return digits / 2 + 2; }

void PutReadingDigit(uint8_t* field, int k, int digit);
int GetReadingDigit(const uint8_t* field, int k);

// Packs a sample into a 6-byte buffer from its display text. Samples that are
// neither valid nor overloaded pack as all zeros (an empty sample).
void PackReadingText(uint8_t* field, const SampleValue& sample, const SampleCodecFamily& family);
// The same with the family's "LUT" entry index and digit count given, for
// callers that pack many fields of one family in a row. All 6 bytes of the
// buffer are written.
void PackReadingTextWith(uint8_t* field, const SampleValue& sample, int lutRange, int digits);

// channel < 0 clears the block; channel 0..9 sets that channel's codes.
// coupling: a code 1..3 or a letter 'A', 'D', 'C'; digits 4..D, D being
// familyDigits.
void PackChannelCodes(uint8_t* block, int channel, int digits, int coupling, int familyDigits);
// Display digits in the low 16 bits, coupling code 0..3 in the high 16 bits.
uint32_t UnpackChannelCodes(const uint8_t* block, int channel);
// The coupling letter of a coupling code 0..3.
char CouplingLetter(int code);

// Fills a sample from one value field of the given kind. The display text
// stays empty. -1 for a range code outside the family's table.
int DecodeSampleField(SampleValue* sample, const uint8_t* field, int fieldKind,
                      const SampleCodecFamily& family);

// The largest decimal position that a value field of a range keeps: the
// decoder cuts a larger one to it, and the value with it.
inline int LargestFieldPoint(const FunctionEntry& entry) { return entry.FileCode + 1; }

// Makes a valid sample of the family one that its packed field gives back as
// it is. A decimal position beyond the largest its range's field keeps is
// brought within it while the mantissa has leading zeros to give (the same
// value); a reading that still has more integer digits than its range's
// field, or more counts than the decoder takes for a valid reading of the
// family, is the overload that the decoder takes it for, with its sign on a
// signed range. An unsigned range's reading has no sign. Family A's per cent
// and degrees ranges, whose readings the decoder clamps, keep their counts.
// Other samples stay as they are; the display text is left to the caller.
void FitSampleToField(SampleValue* sample, const SampleCodecFamily& family);

// The same for a packed field of the family, whose digits are those of the
// sample's display text: a field whose decimal position lies beyond the
// largest its range keeps gives up leading zero digits for it, and one that
// has none to give, or more counts than the family shows once it gave them,
// becomes the overload mark (its sign bit kept). The live recording's
// samples are formatted for the channel's display, whose decimal position
// may be one the data file does not keep (a send-mode reading of 1234 V
// shown as 01234.0): packed as they are, they would read back ten times too
// small. Fields that their decoder reads at their size stay as they are.
void FitPackedField(uint8_t* field, const SampleCodecFamily& family);
// PackReadingText, then FitPackedField: a sample packed as a data file
// keeps it.
void PackFittedReading(uint8_t* field, const SampleValue& sample, const SampleCodecFamily& family);

// The number and state of a reading, for callers that need neither its text
// nor its range (the plot's minimum and maximum).
struct SampleNumber {
  double Value;      // as SampleValue::Value
  int32_t Mantissa;  // as SampleValue::Mantissa
  int32_t State;     // as SampleValue::State
};

// Fills a number from one value field of the given kind with the same Value,
// Mantissa and State that DecodeSampleField gives the field; the same return
// value. Packed fields are read without building a whole sample.
int DecodeSampleNumber(SampleNumber* number, const uint8_t* field, int fieldKind,
                       const SampleCodecFamily& family);

// What the head of a packed field tells of its reading, worked out once for
// callers that read many fields of a few heads (the statistics of a saved
// part): whether DecodeSampleNumber fails on it (kHeadNoRange), reads it as
// empty (kHeadEmpty), reads it from its digits alone (kHeadDigits) or must
// be asked (kHeadDecode: a range whose display limits clamp the reading).
enum PackedHeadKind : int8_t { kHeadNoRange, kHeadEmpty, kHeadDigits, kHeadDecode };
struct PackedHeadForm {
  int8_t Kind = kHeadDecode;
  bool Negative = false;  // its readings are negative (a sign on a signed range)
  int8_t DecPos = 0;      // the decimal position of its readings
  int16_t Range = 0;      // the row of the function table
  // The largest digit key of a valid reading; a larger key is an overload.
  int64_t LimitKey = -1;
  double Power = 1, Factor = 1;  // a valid reading's value: mantissa x Power x Factor
  // Valid readings of this head order as their digit keys (in reverse when
  // negative), and readings of different keys have different values.
  bool Ordered = false;
};
PackedHeadForm PackedHeadFormOf(unsigned head, const SampleCodecFamily& family);

// A digit key of decimal digits only (at most 9) as the number it shows.
inline uint32_t DigitKeyNumber(uint64_t key) {
  key = (key & 0x0F0F0F0F0F0F0F0Full) + ((key >> 4) & 0x0F0F0F0F0F0F0F0Full) * 10;
  key = (key & 0x00FF00FF00FF00FFull) + ((key >> 8) & 0x00FF00FF00FF00FFull) * 100;
  key = (key & 0x0000FFFF0000FFFFull) + ((key >> 16) & 0x0000FFFF0000FFFFull) * 10000;
  return static_cast<uint32_t>((key & 0xFFFFFFFFull) + (key >> 32) * 100000000);
}

// A value as the double that a SampleNumber stored in memory holds. Where
// doubles are worked out in wider registers (x87), a product kept in a
// register has more bits than the one the decoder stores and reads back,
// and a sum of the two kinds differs in its last bits.
inline double StoredDouble(double v) {
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
  volatile double stored = v;
  return stored;
#else
  return v;
#endif
}

// The number of a field of a kHeadDigits head whose digits are all decimal,
// from its digit key: the Value, Mantissa and State that DecodeSampleNumber
// gives the field.
inline SampleNumber PackedHeadNumber(const PackedHeadForm& form, uint64_t key) {
  SampleNumber n;
  if (static_cast<int64_t>(key) > form.LimitKey) {
    n.Value = form.Negative ? -kOverloadValue : kOverloadValue;
    n.Mantissa = form.Negative ? kMantissaNegOverload : kMantissaOverload;
    n.State = kStateOverload;
    return n;
  }
  const int32_t m = static_cast<int32_t>(DigitKeyNumber(key));
  n.Mantissa = form.Negative ? -m : m;
  n.Value = StoredDouble(n.Mantissa * form.Power * form.Factor);
  n.State = kStateValid;
  return n;
}

// Ordering packed fields without decoding them. The head of a packed field
// is its first word without digit 0: range, decimal position and sign. The
// readings of two fields with the same head order as their digit keys (the
// digits as one number), or in reverse for a negative sign, unless the range
// clamps readings (family A) or has no plain positive factor; an overload
// mark orders above every reading, as its value does. Equal keys are equal
// readings; two overloads of one head are equal readings whatever their
// digits.
inline unsigned PackedFieldHead(const uint8_t* field) { return (field[0] | field[1] << 8) & 0xFFF0u; }

// 1 when readings of fields with this head order as their digit keys, -1
// when in reverse, 0 when they must be decoded to be compared (no reading,
// unknown range, a clamping range, no plain factor).
int PackedHeadOrder(unsigned head, const SampleCodecFamily& family);

// The D digit nibbles of a packed field as one number, digit 0 highest, for
// D of 1 to 9, whatever the nibbles hold. Reads bytes 0 to 5 of the field,
// whatever its length, so the field needs that many readable bytes.
inline uint64_t PackedDigitBits(const uint8_t* field, int digits) {
  // Bytes 2 to 5 big-endian, digit 1 in the highest nibble: one load.
  const uint32_t rest = static_cast<uint32_t>(field[2]) << 24 | static_cast<uint32_t>(field[3]) << 16 |
                        static_cast<uint32_t>(field[4]) << 8 | field[5];
  const int more = digits - 1;
  return static_cast<uint64_t>(field[0] & 0x0F) << (4 * more) | (more > 0 ? rest >> (32 - 4 * more) : 0);
}
// A 6 in each of the D digit nibbles. Adding it to the digit bits carries
// out of a nibble exactly when the nibble is no decimal digit (10 or more).
constexpr uint64_t PackedSixes(int digits) { return 0x666666666u >> (4 * (9 - digits)); }
// Bits that are set in PackedNoDigits(bits, sixes) & kPackedNoDigitMask when
// a nibble of the digit bits is no decimal digit: the carries into the
// lowest bit of each nibble and out of the highest. Callers that look at
// many fields may OR the first part over them and mask once.
constexpr uint64_t kPackedNoDigitMask = 0x1111111110u;
inline uint64_t PackedNoDigits(uint64_t bits, uint64_t sixes) { return (bits + sixes) ^ bits; }
// The digit bits as the field's digit key; -1 when one of the digits is no
// decimal digit (an overload mark or garbage: such fields must be decoded).
inline int64_t PackedDigitKey(const uint8_t* field, int digits) {
  const uint64_t key = PackedDigitBits(field, digits);
  return (PackedNoDigits(key, PackedSixes(digits)) & kPackedNoDigitMask) == 0 ? static_cast<int64_t>(key) : -1;
}

// The same tests on a field's first 8 bytes taken as one little-endian word
// (bytes 0 to 7 readable), for callers that scan many fields of one head.
// The bit of the word where digit k's nibble starts.
constexpr int PackedWordDigitBit(int k) { return k == 0 ? 0 : 8 * (2 + (k - 1) / 2) + ((k - 1) % 2 == 0 ? 4 : 0); }
// A 6 in each of the D digit nibbles of the word, and the bits just above
// them: ((word + sixes) ^ word) & mask is not 0 exactly when a digit nibble
// is no decimal digit (the first such nibble from bit 0 up carries out; the
// others below it add 6 without a carry and the head's nibbles add 0).
constexpr uint64_t PackedWordSixes(int digits) {
  uint64_t sixes = 0;
  for (int k = 0; k < digits; ++k) sixes |= uint64_t{6} << PackedWordDigitBit(k);
  return sixes;
}
constexpr uint64_t PackedWordNoDigitMask(int digits) {
  uint64_t mask = 0;
  for (int k = 0; k < digits; ++k) mask |= uint64_t{1} << (PackedWordDigitBit(k) + 4);
  return mask;
}
// The word's bytes in reverse, masked: bytes 0 and 1 (digit 0 and the head)
// on top, then the further digits. Between fields of one head these order as
// their digit keys and are equal exactly when the keys are; the 52 - 4 D bits
// below the mask (at least 16) are 0, free for the caller.
constexpr uint64_t PackedWordKeyMask(int digits) { return ~uint64_t{0} << (52 - 4 * digits); }
inline uint64_t PackedWordKey(uint64_t word, int digits) {
  return __builtin_bswap64(word) & PackedWordKeyMask(digits);
}
