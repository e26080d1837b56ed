#include "readout/value_texts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell/trace_log.h"
#include "readout/readout_state.h"

namespace {

// Version word from which a type 23 time correction carries its own length.
constexpr uint32_t kVersionWithCorrectionLength = 16911369u;

// 10^0 to 10^10: a magnitude (at most ten times 2^31) has at most 11 digits.
constexpr uint64_t kPowersOf10[11] = {1,       10,       100,       1000,       10000,      100000,
                                      1000000, 10000000, 100000000, 1000000000, 10000000000};

// "00" to "99": the digits of each number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v right to left, two per division, ending just
// before `end`; at least `minimum` of them, zeros in front. The first digit.
template <typename T>
[[gnu::always_inline]] inline char* PutDigitsBefore(char* end, T v, int minimum) {
  char* p = end;
  while (v >= 100) {
    const T q = v / 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * static_cast<unsigned>(v - q * 100), 2);
    v = q;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * static_cast<unsigned>(v), 2);
  } else {
    *--p = static_cast<char>('0' + static_cast<unsigned>(v));
  }
  while (end - p < minimum) *--p = '0';
  return p;
}

// Writes v right to left ending just before `end`, with the point before its
// last `fractionDigits` digits (zeros where v has fewer) and at least
// `wholeDigits` digits before the point; with no fraction digits, the digits
// and ".0". The first character.
template <typename T>
[[gnu::always_inline]] inline char* PutFixedBefore(char* end, T v, int fractionDigits, int wholeDigits) {
  char* p = end;
  if (fractionDigits >= 1) {
    int k = fractionDigits;
    if (k & 1) {
      const T q = v / 10;
      *--p = static_cast<char>('0' + static_cast<unsigned>(v - q * 10));
      v = q;
      --k;
    }
    for (; k > 0; k -= 2) {
      const T q = v / 100;
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * static_cast<unsigned>(v - q * 100), 2);
      v = q;
    }
  } else {
    *--p = '0';
  }
  *--p = '.';
  return PutDigitsBefore(p, v, wholeDigits);
}

void PutText(char* text, const char* made) {
  if (std::strlen(made) >= static_cast<size_t>(kValueTextSize)) made = "OL";
  std::strcpy(text, made);
}

// Type 3 meters measure one polarity only; a negative reading is a fault of
// the instrument, which the trace notes.
bool DropsSign(int type, bool negative) {
  if (type == 3 && negative) {
    Tescik("!!! ill.sign\r\n");
    return true;
  }
  return false;
}

int DeviceModeDigits(int16_t mode) {
  static const int kM[3] = {0, 3, 4};
  return mode >= 0 && mode <= 2 ? kM[mode] : 0;
}

// Appends "E+n" / "E-n" for a non-zero exponent.
void AppendExponent(char* out, size_t size, int exponent) {
  if (exponent == 0) return;
  const size_t n = std::strlen(out);
  std::snprintf(out + n, size - n, "E%c%d", exponent < 0 ? '-' : '+', std::abs(exponent));
}

void FormatType23(char* text, int64_t v, const MeterSampleInfo* info, int16_t correction) {
  const int s = info->SubChannel;
  const int range = s >= 0 && s <= 2 ? info->Ranges[s] : -1;
  double p;
  int decimals;
  if (s == 2) {
    // The drop voltage: square root of the stored value, scaled by the
    // range and the correction, plus 0.5 before the text is made.
    const double magnitude = std::sqrt(std::fabs(static_cast<double>(v)) * 0.1);
    p = magnitude * (range == 1 ? 38.3 : 3.87) * (1.0 + correction / 1000.0) + 0.5;
    if (v < 0) p = -p;
    decimals = 3;
  } else {
    p = static_cast<double>(v) * 0.001;
    if (range == 1) p *= 10;
    decimals = s == 0 ? 3 : 2;
  }
  char fixed[40];
  FormatFixedPoint(fixed, p, decimals, sizeof(fixed));
  // Zero-padded on the left to six characters, the zeros behind a minus.
  const bool negative = fixed[0] == '-';
  const char* digits = negative ? fixed + 1 : fixed;
  char out[48];
  int len = static_cast<int>(std::strlen(fixed));
  int pad = len < 6 ? 6 - len : 0;
  int n = 0;
  if (negative) out[n++] = '-';
  while (pad-- > 0) out[n++] = '0';
  std::strcpy(out + n, digits);
  PutText(text, out);
}

}  // namespace

void FormatFixedPoint(char* text, double value, int32_t decimals, int size) {
  if (size <= 0) return;
  text[0] = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  double scaled = value * std::pow(10.0, decimals);
  const bool negative = scaled < 0;
  double magnitude = std::floor(std::fabs(scaled) + 1e-6 + 0.5);
  char digits[48];
  if (!(magnitude < 1e18)) {  // NaN or beyond any text of the meters
    std::snprintf(text, size, "%s", "OL");
    return;
  }
  std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(magnitude));
  char out[64];
  int n = 0;
  if (negative) out[n++] = '-';
  const int count = static_cast<int>(std::strlen(digits));
  if (decimals == 0) {
    std::strcpy(out + n, digits);
  } else if (count <= decimals) {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = count; i < decimals; ++i) out[n++] = '0';
    std::strcpy(out + n, digits);
  } else {
    std::memcpy(out + n, digits, count - decimals);
    n += count - decimals;
    out[n++] = '.';
    std::strcpy(out + n, digits + count - decimals);
  }
  if (static_cast<int>(std::strlen(out)) >= size)
    std::snprintf(text, size, "%s", "OL");
  else
    std::strcpy(text, out);
}

int FormatDecodedValue(char* text, int32_t value, const MeterSampleInfo* info, int16_t deviceMode,
                       uint32_t versionWord, int16_t correction, double* elapsed2) {
  text[0] = 0;
  const int type = info->Type;
  const int s = info->SubChannel;
  bool negative = value < 0;
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  if (type == 3 && DropsSign(type, negative)) negative = false;

  const int64_t mid = (magnitude >> 12) & 0xFF;
  if (mid == 0xFF) {
    PutText(text, "OL");
    return 1;
  }
  if (mid == 0xF8) {
    PutText(text, "OT");
    return 1;
  }

  if (type == 23) {
    if (s == 2 && magnitude > 65535) {
      // A time correction of the drop-voltage channel, not a sample.
      if (versionWord >= kVersionWithCorrectionLength)
        *elapsed2 -= ((magnitude & 255) + 1) * 0.01;
      else
        *elapsed2 -= 0.01;
      ConversionLogPrintf("!!!%hd\r\n", static_cast<short>(value & 0xFFFF));
      return 0;
    }
    FormatType23(text, negative ? -magnitude : magnitude, info, correction);
    return 1;
  }
  if (type == 24) {
    char out[32];
    std::snprintf(out, sizeof(out), "%06lld", static_cast<long long>(magnitude));
    PutText(text, out);
    return 1;
  }

  const int range0 = info->Ranges[0];
  const int M = DeviceModeDigits(deviceMode);
  int c = 3;
  int fFlag = -1;
  switch (type) {
    case 0:
    case 19:
    case 20:
    case 21:
    case 10: c = 3; break;
    case 1:
    case 2:
    case 3:
    case 15:
    case 16:
    case 25:
    case 26: c = range0; break;
    case 4:
    case 5: c = range0 - 3 + M; break;
    case 6:
    case 7: c = range0 + 1; break;
    case 8:
    case 17:
    case 11:
    case 12: c = range0 + 3; break;
    case 9:
      c = range0 - 8;
      if (c > -2) c = -2;
      if (range0 == 7) magnitude *= 10;
      break;
    case 13:
    case 14:
      if (s == 1) {
        c = info->Ranges[1];
        fFlag = static_cast<int>(magnitude & 1);
        magnitude >>= 1;
      } else if (s == 2) {
        c = type == 14 ? info->Ranges[2] + 1 : info->Ranges[2] - 3 + M;
      } else {
        c = range0 - 3 + M;
      }
      break;
    case 18: c = 4; break;
    case 22: c = range0 - 3; break;
    default: c = 3; break;
  }
  // c into 1..3, the rest into an exponent in steps of three.
  int exponent = 0;
  if (type != 18) {
    if (c > 3) {
      exponent = 3 * ((c - 1) / 3);
      c -= exponent;
    } else if (c <= 0) {
      exponent = -3 * ((3 - c) / 3);
      c -= exponent;
    }
  }
  // This runs once per sample of a whole memory. The magnitude's digits, at
  // least six, with the point before the last 6 - c of them (with c of 6 and
  // more: at least c digits and ".0"); then the exponent and the flag. The
  // length comes first; then each character is written straight to its place
  // in the caller's text, right to left.
  const int fractionDigits = 6 - c;
  const uint64_t m = static_cast<uint64_t>(magnitude);
  int n = fractionDigits >= 1 ? 6 : c;
  while (n < 11 && m >= kPowersOf10[n]) ++n;
  const uint32_t exponentMagnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
  int e = 0;
  if (exponent != 0)
    for (e = 1; e < 10 && exponentMagnitude >= kPowersOf10[e];) ++e;
  const int length =
      1 + n + (fractionDigits >= 1 ? 1 : 2) + (exponent != 0 ? 2 + e : 0) + (fFlag >= 0 ? 3 : 0);
  // A text that does not fit is no number of the meter's.
  if (length >= kValueTextSize) {
    std::strcpy(text, "OL");
    return 1;
  }
  char* p = text + length;
  *p = 0;
  if (fFlag >= 0) {
    *--p = fFlag == 0 ? '+' : '-';
    *--p = 'F';
    *--p = ' ';
  }
  if (exponent != 0) {
    p = PutDigitsBefore(p, exponentMagnitude, e);
    *--p = exponent < 0 ? '-' : '+';
    *--p = 'E';
  }
  const int wholeDigits = fractionDigits >= 1 ? n - fractionDigits : n;
  // Readings fit 32 bits, whose division is the cheaper one.
  if (m <= 0xFFFFFFFFu)
    p = PutFixedBefore(p, static_cast<uint32_t>(m), fractionDigits, wholeDigits);
  else
    p = PutFixedBefore(p, m, fractionDigits, wholeDigits);
  *--p = negative ? '-' : '+';
  return 1;
}

void FormatRawValue(char* text, int32_t raw, const MeterSampleInfo* info, double rawFactor,
                    int16_t deviceMode) {
  text[0] = 0;
  if ((static_cast<uint32_t>(raw) & 0xFF000000u) == 0xFF000000u) {
    PutText(text, "OL");
    return;
  }
  double p = static_cast<int16_t>(raw & 0xFFFF) * rawFactor;
  bool negative = p < 0;
  p = std::fabs(p);
  const int type = info->Type;
  if (DropsSign(type, negative)) negative = false;
  const int range = info->Ranges[0];
  const int M = DeviceModeDigits(deviceMode);
  int c;
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 15:
    case 16:
    case 25:
    case 26: {
      static const double kLimits[5] = {0.45, 4.5, 45, 450, 1500};
      if (range < 0 || range > 4 || p > kLimits[range]) return PutText(text, "OL");
      c = range;
      break;
    }
    case 4:
    case 5: {
      static const double kLimits[4] = {0.00045, 0.0045, 0.045, 0.45};
      if (range < 0 || range > 3 || p > kLimits[range]) return PutText(text, "OL");
      c = range - 3 + M;
      break;
    }
    case 6:
    case 7: {
      static const double kLimits[2] = {4.5, 15};
      if (range < 0 || range > 1 || p > kLimits[range]) return PutText(text, "OL");
      c = range + 1;
      break;
    }
    default: return;
  }
  int exponent = 0;
  while (c > 3) {
    c -= 3;
    exponent += 3;
    p /= 1000;
  }
  while (c <= 0) {
    c += 3;
    exponent -= 3;
    p *= 1000;
  }
  char out[64];
  int n = 0;
  out[n++] = negative ? '-' : '+';
  if (c == 2 && p < 10) out[n++] = '0';
  if (c == 3 && p < 10) {
    out[n++] = '0';
    out[n++] = '0';
  } else if (c == 3 && p < 100)
    out[n++] = '0';
  FormatFixedPoint(out + n, p, 6 - c, static_cast<int>(sizeof(out)) - n);
  AppendExponent(out, sizeof(out), exponent);
  PutText(text, out);
}
