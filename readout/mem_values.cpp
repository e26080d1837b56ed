/*
 * Turns driver numbers into display samples with text, mantissa, decimal position and range.
 * FitSampleToRange works from a family's function table and moves between neighbouring rows;
 * FitValueToFile adds the data file's own fit, and InterpolateValue uses both. CurveSampleValue
 * and SpectrumValue instead use fixed rows and digit layouts, scale the number to an integer and
 * cut it to the digits shown. NaN and infinity are sorted out before numbers are converted to
 * integers.
 */
#include "readout/mem_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/double_rounding.h"

namespace {

SampleValue Blank() {
  SampleValue s{};
  s.Coupling = ' ';
  return s;
}

// Pads a text with blanks to at least 7 characters. The texts made here are
// at most a sign, five digits and a point: the field always holds them.
void SetText(SampleValue& s, const char* text) {
  // The precision cuts a longer text to the buffer, leaving room for the terminator.
  std::snprintf(s.Text, sizeof s.Text, "%-7.*s", static_cast<int>(sizeof s.Text) - 1, text);
}

// The text is the same for both signs; the sign survives in Mantissa and Value.
SampleValue Overload(int range, bool negative) {
  SampleValue s = Blank();
  SetText(s, "   OL");
  s.State = kStateOverload;
  s.DecPos = 3;
  s.Range = range;
  s.Mantissa = negative ? kMantissaNegOverload : kMantissaOverload;
  s.Value = negative ? -kMemOverload : kMemOverload;
  return s;
}

SampleValue NoValue(int range) {
  SampleValue s = Blank();
  s.State = kStateNoValue;
  s.Range = range;
  s.Mantissa = kMantissaNoValue;
  s.Value = kMemNoValue;
  return s;
}

SampleValue Valid(int range, int decPos, long count, const char* text) {
  SampleValue s = Blank();
  SetText(s, text);
  s.State = kStateValid;
  s.DecPos = decPos;
  s.Range = range;
  s.Mantissa = static_cast<int32_t>(count);
  // Value is read back from the text, so it equals what is shown, in the unit of the range, and
  // not the unrounded input.
  s.Value = std::atof(text);
  return s;
}

// The first n significant digits of |v| as an integer, the digits before
// the decimal point and the sign, as the C library's ecvt gives them.
void Digits(double v, int n, long* s, int* e, bool* negative) {
  *negative = v < 0;
  const double a = std::fabs(v);
  if (a == 0) {
    *s = 0;
    *e = 1;
    return;
  }
  char buffer[64];
  // printf does the rounding, including a carry into a new decade: with n = 4, 123.456 gives s =
  // 1235 and e = 3, while 9999.6 gives s = 1000 and e = 5.
  std::snprintf(buffer, sizeof buffer, "%.*e", n - 1, a);
  char* exp = std::strchr(buffer, 'e');
  long digits = 0;
  for (char* p = buffer; p < exp; ++p)
    if (*p >= '0' && *p <= '9') digits = digits * 10 + (*p - '0');
  *s = digits;
  *e = std::atoi(exp + 1) + 1;
}

// The next row is a coarser range only if it has the same quantity and the prefix exactly one
// higher; one such step is a factor of 1000, so the caller changes e by 3.
bool NextRange(const FitFamily& f, int row) {
  if (row < 0 || row + 1 > f.functionCount) return false;
  const FunctionEntry& a = f.functions[row];
  const FunctionEntry& b = f.functions[row + 1];
  if (a.Quantity != b.Quantity || b.Prefix != a.Prefix + 1) return false;
  if (a.Quantity < 0 || a.Quantity >= f.quantityCount) return false;
  return b.Prefix < f.quantities[a.Quantity].PrefixCount;
}

bool PreviousRange(const FitFamily& f, int row) {
  if (row <= 0 || row > f.functionCount) return false;
  const FunctionEntry& a = f.functions[row];
  const FunctionEntry& b = f.functions[row - 1];
  return a.Quantity == b.Quantity && a.Prefix > 0 && b.Prefix == a.Prefix - 1;
}

}  // namespace

// Example with four digits, a limit of 10 and factor 1: 12346 gives s = 1235 and e = 5. If a
// coarser row exists, e becomes 2 and the sample reads 12.35 there; Value is 12350 when that row's
// factor is 1000.
SampleValue* FitSampleToRange(SampleValue* sample, double value, int row, const FitFamily& f) {
  SampleValue& out = *sample;
  if (row < 0 || row > f.functionCount) row = 0;
  out.Range = row;
  out.DecPos = 0;
  // Value is not written on this path, so callers must go by State or the null result.
  if (std::isnan(value) || value == kMemNoValue) {
    out.Mantissa = kMantissaNoValue;
    out.State = kStateEmpty;
    return nullptr;
  }
  if (std::isinf(value) || std::fabs(value) == kMemOverload) {
    // An overload keeps its sign.
    out.Mantissa = value < 0 ? kMantissaNegOverload : kMantissaOverload;
    out.State = kStateOverload;
    out.Value = 0;
    return nullptr;
  }
  const int n = f.digits;
  const double factor = f.functions[row].Factor != 0 ? f.functions[row].Factor : 1;
  long s;
  int e;
  bool negative;
  Digits(value / factor, n, &s, &e, &negative);
  const double k = f.limitValue;
  // The limit applies to the leading digits: with a limit of 4, digits 5000 exceed 4000 and become
  // 500, one place fewer. From 10 upwards no four-digit number is cut.
  if (s > k * std::pow(10.0, n - 1)) {
    s /= 10;
    ++e;
  }
  while (e > 3 && NextRange(f, row)) {
    ++row;
    e -= 3;
  }
  // A value just above a decade of a row without a coarser range may show one
  // integer digit less, but only while its digits still fit the display: with
  // a limit of 10.1 the digits of 1000 to 1010 would take n + 1 places.
  const long top = static_cast<long>(std::pow(10.0, n));
  while (e > 3 && s * 10 < top && s <= k * std::pow(10.0, n - 2)) {
    --e;
    s *= 10;
  }
  // More integer digits than the display has, and no coarser row left.
  if (e > n) {
    out.Range = row;
    out.Mantissa = negative ? kMantissaNegOverload : kMantissaOverload;
    out.State = kStateOverload;
    out.DecPos = 0;
    out.Value = 0;
    return nullptr;
  }
  // Small values move to finer rows: 0.05 has e = -1, and one row down e = 2 shows 50.00.
  while (e <= 0 && PreviousRange(f, row)) {
    --row;
    e += 3;
  }
  // Without a finer row, leading zeros push digits out at the end: 0.05 goes from 5000 through 500
  // to 50, shown as 0.050.
  while (e <= 0) {
    s /= 10;
    ++e;
  }
  // A decimal position that the row's field in a data file does not keep
  // (it would read back ten or more times too small) gives way to whole
  // units, as n integer digits do: the fraction is dropped.
  if (e < n && e > LargestFieldPoint(f.functions[row])) {
    // With n = 4 and e = 3, 1235 becomes 123 and the sample shows whole units.
    for (int i = e; i < n; ++i) s /= 10;
    e = n;
  }
  out.Range = row;
  out.DecPos = e < n ? e : 0;
  out.Mantissa = static_cast<int32_t>(negative ? -s : s);
  out.State = kStateValid;
  // The weight of the last digit: with e = 2 and n = 4 it is 0.01. Value is rebuilt from the
  // rounded digits, so it agrees with the mantissa.
  const double count = out.DecPos == 0 ? 1.0 : std::pow(10.0, e - n);
  out.Value = (negative ? -1.0 : 1.0) * static_cast<double>(s) * count * f.functions[row].Factor;
  return sample;
}

SampleValue* FitValueToFile(SampleValue* sample, double value, int row, const FitFamily& family,
                            const SampleCodecFamily& file) {
  if (!FitSampleToRange(sample, value, row, family)) return nullptr;
  FitSampleToField(sample, file);
  // The file's fit may change the state of a valid sample, so it is tested again.
  if (sample->State == kStateValid) return sample;
  sample->Value = 0;
  return nullptr;
}

void InterpolateValue(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                      double t, const FitFamily& f, const SampleCodecFamily& file) {
  const auto holds = [](const SampleValue& s) { return s.State == kStateValid || s.State == kStateOverload; };
  *out = a;
  if (!holds(a) || !holds(b)) {
    out->State = kStateEmpty;
    out->Mantissa = kMantissaNoValue;
    return;
  }
  if (a.State == kStateOverload || b.State == kStateOverload) {
    *out = a.State == kStateOverload ? a : b;
    return;
  }
  // Equal times would divide by zero, so a's value is taken. With 10 at time 0 and 20 at time 10,
  // time 3 gives 13.
  const double v = tb != ta ? a.Value + (b.Value - a.Value) * (t - ta) / (tb - ta) : a.Value;
  // The result is not needed: when the fit fails, *out already describes the overload or missing
  // value.
  FitValueToFile(out, v, a.Range, f, file);
}

// Codes outside 0..15 get row 43, as codes 0 and 11 do.
int FamilyKUnitRow(int unit) {
  static const int kRows[16] = {43, 42, 2, 6, 39, 11, 23, 35, 17, 29, 40, 43, 45, 47, 49, 41};
  return unit >= 0 && unit < 16 ? kRows[unit] : 43;
}

SampleValue CurveSampleValue(int code, double value) {
  int row;
  long r;
  if (code >= 40 && code <= 47) {
    row = code <= 43 ? 2 : 6;
    if (std::isnan(value)) return NoValue(row);
    if (std::isinf(value)) return Overload(row, value < 0);
    // At most two steps to coarser rows: 250000 with code 40 becomes 250 in row 3.
    for (int step = 0; step < 2 && std::fabs(value) > 99998; ++step) {
      ++row;
      value /= 1000;
    }
    // Bounding the value keeps the conversion to long in range; exactly 100000 gives 10000000
    // hundredths, which is reported as overload below.
    if (value > 100000) value = 100000;
    if (value < -100000) value = -100000;
    r = static_cast<long>(std::trunc(AsStoredDouble(value * 100)));
  } else {
    row = 42;
    if (std::isnan(value)) return NoValue(row);
    if (std::isinf(value)) return Overload(row, value < 0);
    double v = std::trunc(value);
    // Percentages arrive in tenths, so 567 shows as 056.7; negative ones count as zero.
    if (v < 0) v = 0;
    if (v > 100000) v = 100000;
    r = static_cast<long>(v);
  }
  // The sign stands in front of the digits of |r|.
  const long a = std::labs(r);
  const char sign = r < 0 ? '-' : ' ';
  char text[24];
  if (row == 42) {
    if (a >= 10000) return Overload(row, false);
    std::snprintf(text, sizeof text, "%c%03ld.%01ld", sign, a / 10, a % 10);
    return Valid(row, 3, r, text);
  }
  if (a >= 10000000) return Overload(row, r < 0);
  // As the number grows, decimals are cut, not rounded: 12345 hundredths show as 123.45, 123456 as
  // 1234.5 and 1234567 as 12345. The mantissa loses the same digits.
  if (a > 999000) {
    std::snprintf(text, sizeof text, "%c%05ld", sign, a / 100);
    return Valid(row, 0, r / 100, text);
  }
  if (a > 99900) {
    std::snprintf(text, sizeof text, "%c%04ld.%01ld", sign, a / 100, a / 10 % 10);
    return Valid(row, 4, r / 10, text);
  }
  std::snprintf(text, sizeof text, "%c%03ld.%02ld", sign, a / 100, a % 100);
  return Valid(row, 3, r, text);
}

namespace {

SampleValue Tenths(long v, int range) {
  if (v >= 10000) return Overload(range, false);
  char text[24];
  std::snprintf(text, sizeof text, " %03ld.%01ld", v / 10, v % 10);
  return Valid(range, 3, v, text);
}

// The range stays the same while the point moves: 123456 shows as 123.45 with mantissa 12345, and
// 1234567 as 1234.5.
SampleValue Thousandths(long v, int range) {
  if (std::labs(v) >= 100000000) return Overload(range, v < 0);
  char text[24];
  if (v <= 99999) {
    std::snprintf(text, sizeof text, " %02ld.%03ld", v / 1000, v % 1000);
    return Valid(range, 2, v, text);
  }
  if (v <= 999990) {
    std::snprintf(text, sizeof text, " %03ld.%02ld", v / 1000, (v % 1000) / 10);
    return Valid(range, 3, v / 10, text);
  }
  if (v <= 9999900) {
    std::snprintf(text, sizeof text, " %04ld.%01ld", v / 1000, (v % 1000) / 100);
    return Valid(range, 4, v / 100, text);
  }
  std::snprintf(text, sizeof text, " %05ld", v / 1000);
  return Valid(range, 0, v / 1000, text);
}

// Whole units below 10000 stay in row 47 and are filled up with zero decimals, so 42 shows as
// 42.000 with mantissa 42000. From 10000 on, row 48 shows thousands: 45678 becomes 45.678.
SampleValue PowerText(long v) {
  const int range = v < 10000 ? 47 : 48;
  if (v >= 1000000) return Overload(47, false);
  char text[32];  // room for any long: a negative power keeps its sign whole
  if (v <= 99) {
    std::snprintf(text, sizeof text, " %02ld.000", v);
    return Valid(range, 2, v * 1000, text);
  }
  if (v <= 999) {
    std::snprintf(text, sizeof text, " %03ld.00", v);
    return Valid(range, 3, v * 100, text);
  }
  if (v <= 9999) {
    std::snprintf(text, sizeof text, " %04ld.0", v);
    return Valid(range, 4, v * 10, text);
  }
  if (v <= 99999) {
    std::snprintf(text, sizeof text, " %02ld.%03ld", v / 1000, v % 1000);
    return Valid(range, 2, v, text);
  }
  std::snprintf(text, sizeof text, " %03ld.%02ld", v / 1000, (v % 1000) / 10);
  return Valid(range, 3, v / 10, text);
}

}  // namespace

SampleValue SpectrumValue(double x, SpectrumForm form) {
  int range;
  switch (form) {
    case kSpectrumCurrent: range = 6; break;
    case kSpectrumVoltage: range = 42; break;
    case kSpectrumPower: range = 47; break;
    case kSpectrumLiveTenths: range = 15; break;
    case kSpectrumLiveVoltage: range = 2; break;
    default: range = 43; break;
  }
  if (std::isnan(x)) return NoValue(range);
  if (std::isinf(x)) return Overload(form == kSpectrumPower ? 47 : range, x < 0);
  const double limit = form == kSpectrumPower ? 999999 : 99999;
  // One above the limit is enough to reach the overload test of each helper, and it keeps a huge
  // value within the range of long. Finite negative values become zero, unlike negative infinity,
  // which was handled above.
  if (x > limit) x = limit + 1;
  if (x < 0) x = 0;
  switch (form) {
    case kSpectrumCurrent: {
      long v = static_cast<long>(std::trunc(AsStoredDouble(x * 1000)));
      // A lone thousandth of a stored current counts as zero; the live forms keep it.
      if (v == 1) v = 0;
      return Thousandths(v, range);
    }
    case kSpectrumVoltage:
    case kSpectrumLiveTenths: return Tenths(static_cast<long>(std::trunc(AsStoredDouble(x * 10))), range);
    case kSpectrumPower: return PowerText(static_cast<long>(std::trunc(x)));
    default: return Thousandths(static_cast<long>(std::trunc(AsStoredDouble(x * 1000))), range);
  }
}
