// The types of one reading and of the families' function tables: channel
// counts, the overload and no-value codes, SampleValue, FunctionEntry,
// QuantityEntry and a family's display constants. The function tables and the
// channel model both build on these.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Families and channel counts

enum : int {
  kFamilyCount = 19,
  kFamilyA = 0,
  kFamilyI = 8,
  kFamilyK = 10,
  kFamilyO = 14,
  kFamilyR = 17,
};

enum : int {
  kInputChannels = 10,
  kCalcChannels = 10,
  kChannelCount = 20,          // input plus calculated channels
  kChannelRecordCount = 40,    // working half 0..19, published half 20..39
  kDisplayRecordCount = 27,    // one per channel plus seven working copies
};

// Overload and no-value codes of a SampleValue.
constexpr double kOverloadValue = 1.1e37;
constexpr double kNoValueNumber = 1.2e37;  // the Value of a reading that has none
constexpr int32_t kMantissaOverload = 999000000;
constexpr int32_t kMantissaNegOverload = -999000000;
constexpr int32_t kMantissaNoValue = 999000001;

// SampleValue states.
enum : int32_t {
  kStateEmpty = 0,
  kStateNoValue = 1,
  kStateValid = 2,
  kStateOverload = 3,
};

// Single-byte (Windows-1252) characters of unit texts.
constexpr char kMicroSign = '\xB5';
constexpr char kDegreeSign = '\xB0';

// ---------------------------------------------------------------------------
// One reading

struct SampleValue {
  char Text[18];     // sign position then digits with separator, or overload/no-value text
  int32_t DecPos;    // digits before the separator; 0 = no separator ("dot")
  char Coupling;     // ' ', 'A' AC, 'D' DC, 'C' AC+DC
  int32_t Range;     // row of the family's FunctionEntry table ("mode")
  int32_t State;     // kStateEmpty .. kStateOverload
  double Value;      // in the quantity's base unit; overload is +-1.1e37 ("f")
  int32_t Mantissa;  // signed display count or one of the kMantissa codes ("l")
  int32_t Exp3;      // calculated channels: power-of-ten exponent, multiple of 3
};

// ---------------------------------------------------------------------------
// Function and quantity tables (constant data, core/function_tables.*)

enum : int { kMaxAltRanges = 7, kMaxPrefixes = 8 };

struct FunctionEntry {
  char Unit[9];          // prefix letter or blank, then the unit ("mV", " V", "kOhm")
  char DefCoupling;      // coupling the function implies
  int32_t Quantity;      // row of the family's QuantityEntry table
  int32_t Prefix;        // index of this range's prefix within the quantity row
  double Factor;         // one display unit of this range in the quantity's base unit
  double ScaleUnit;      // Factor times the family's range base digit
  int32_t Signed;        // 1 for bipolar ranges
  int32_t FullScale;     // full-scale count of the range
  double OverLimit;      // display number at and above which a reading overloads
  int32_t ScaleDiv;      // scale division code of the recorders
  int32_t FileCode;      // code used when decoding recorded files
  double ReadingPeriod;  // seconds between two instrument readings; 0 unknown
  int32_t Group;         // small code per entry; -1 for "LUT" and "CAL"
  int32_t AltCount;      // alternative ranges of the same quantity (0..7)
  int32_t AltRanges[kMaxAltRanges];
};

struct QuantityEntry {
  int32_t PrefixCount;                 // 0..8
  double BaseFactor;                   // SI factor of the base unit (0.001 for milli)
  int32_t BasePower;                   // its power of ten (-3)
  char Prefixes[kMaxPrefixes];         // ascending; ' ' = no prefix
  double PrefixFactors[kMaxPrefixes];  // relative to the base: 1, 1000, 1e6 ...
};

// Display constants of a family (44 bytes in the settings and file layouts).
struct FamilyDisplayConstants {
  int32_t MaxDisplayCount;   // largest display count
  double LargestNumber;      // largest display number
  double AutoRangeUpper;     // automatic-range upper threshold
  double OverloadNumber;     // overload number
  int32_t RangeBaseDigit;    // 3, 6 or 10
  double BaseDigitPlus;      // base digit plus 0.1
  int32_t RangeCountLimit;   // range count limit
};

