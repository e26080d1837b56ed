// Sample value texts: formatting with automatic ranging, overload marks,
// cutting to the instrument's digits with rounding, and reading them back.

#include "core/model/sample_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/settings_helpers.h"

namespace {

int DigitCount() {
  int d = ChannelModel().Digits;
  if (d < 1) d = 1;
  if (d > kMaxDisplayDigits) d = kMaxDisplayDigits;
  return d;
}

long long Pow10(int n) {
  static const long long kPowers[19] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000};
  if (n <= 0) return 1;
  if (n <= 18) return kPowers[n];
  long long p = kPowers[18];
  for (n -= 18; n > 0; --n) p *= 10;
  return p;
}

bool IsSeparator(char c) { return c == '.' || c == ','; }

// The temperature ranges in degrees Celsius, which never go below -273.
bool IsCelsiusRange(int family, int range) {
  return (family == kFamilyI && range == 22) || (family == kFamilyO && range == 16) ||
         (family == kFamilyR && range == 22);
}

// Sign position, then the digit field of D digits from m (leading zeros kept),
// with the separator after dp digits unless dp is D. m is below 10^D.
void BuildDigits(char* text, bool negative, long long m, int dp, int digits) {
  // Written from the last digit back; m has at most seven digits.
  const bool separator = dp >= 0 && dp < digits;
  int pos = 1 + digits + (separator ? 1 : 0);
  text[pos] = 0;
  uint32_t rest = static_cast<uint32_t>(m);
  for (int i = digits - 1; i >= 0; --i) {
    text[--pos] = static_cast<char>('0' + rest % 10);
    rest /= 10;
    if (separator && i == dp) text[--pos] = DecimalSeparator();
  }
  text[0] = negative ? '-' : ' ';
}

void BuildOverload(SampleValue& v, bool negative, int family) {
  v.State = kStateOverload;
  v.Value = negative ? -kOverloadValue : kOverloadValue;
  v.Mantissa = negative ? kMantissaNegOverload : kMantissaOverload;
  v.Text[0] = negative ? '-' : ' ';
  std::strcpy(v.Text + 1, OverloadText(family));
}

// The instruments show some functions with fewer digits than the family.
int CorrectedWidth(int family, int range, int decPos, int width) {
  if (family == kFamilyA) {
    if ((range == 20 || range == 12 || range == 13) && decPos != 0) return 4;
  } else if (family == kFamilyI) {
    if ((range == 20 || range == 21) && decPos != 5) return 4;
    if (range == 21 || range == 22) return 5;
    switch (range) {
      case 1:
      case 2:
      case 5:
      case 6:
      case 10:
      case 11:
      case 12:
      case 23:
      case 24:
      case 26:
      case 35:
      case 36:
      case 37: return 5;
      default: break;
    }
  }
  return width;
}

// Cuts the text to the instrument's digits; returns the last digit removed
// (0 when none was).
char CutToWidth(char* text, int width, int digits) {
  char removed = 0;
  if (width >= digits) return removed;
  size_t len = std::strlen(text);
  for (int step = width; step < digits; ++step) {
    if (len <= 1) break;  // the sign position stays
    const char last = text[len - 1];
    text[--len] = 0;
    if (last >= '0' && last <= '9') removed = last;
    if (len > 1 && IsSeparator(text[len - 1])) text[--len] = 0;
  }
  return removed;
}

// Adds 1 to the last remaining digit; returns false on a carry out of the
// first digit.
bool RoundUp(char* text) {
  for (int i = static_cast<int>(std::strlen(text)) - 1; i >= 1; --i) {
    char& c = text[i];
    if (c < '0' || c > '9') continue;
    if (c < '9') {
      ++c;
      return true;
    }
    c = '0';
  }
  return false;
}

// Decimal position for a display number d: the given dp when its digits hold
// d, else the smallest that does (D when none does).
int FitDecimalPosition(double d, int dp, int digits, int32_t maxCount, bool keep) {
  const long long h = static_cast<long long>(10.0 * d + 0.9999);
  if (keep && maxCount / Pow10(digits - dp) >= h) return dp;
  for (int p = 1; p <= digits; ++p)
    if (maxCount / Pow10(digits - p) >= h) return p;
  return digits;
}

// The range of r's quantity with the largest unit: r or one of its
// alternatives.
int LargestRangeOf(int r) {
  const FunctionEntry* row = FunctionRow(r);
  int top = r;
  for (int k = 0; k < row->AltCount && k < kMaxAltRanges; ++k) {
    const FunctionEntry* alt = FunctionRow(row->AltRanges[k]);
    if (alt && alt->Factor > FunctionRow(top)->Factor) top = row->AltRanges[k];
  }
  return top;
}

}  // namespace

const char* OverloadText(int family) { return family == kFamilyA ? "  0L  " : "  0L    "; }

const char* NoValueText(int width) {
  if (width == 4) return " ----  ";
  if (width == 5) return " ----- ";
  return " ------- ";
}

void FormatSampleValue(SampleValue& v, int width) {
  const ChannelModelState& model = ChannelModel();
  const int family = model.Family;
  const int digits = DigitCount();
  const int32_t max_count = model.Display.MaxDisplayCount;

  int r = v.Range;
  int dp = 0;
  bool negative = false;
  double x = 0;
  if (v.State == kStateValid || v.State == kStateOverload) {
    x = v.Value;
    // A value that is no number cannot be shown; an unknown range is no function.
    if (std::isnan(x)) v.State = kStateNoValue;
    if (!FunctionRow(r)) r = 0;
    dp = v.DecPos;
    if (dp <= 0 || dp > digits) dp = digits;
    negative = x < 0;
  }

  bool overload = v.State == kStateOverload;
  if (v.State == kStateValid && family == kFamilyA && r == 20) {
    // Family A's degrees Celsius: two decimals, three integer digits.
    if (x > 1000) {
      overload = true;
    } else {
      if (x < -273) x = -273;
      const long long m = static_cast<long long>(std::fabs(x) * 100 + 0.5);
      dp = 3;
      if (m >= Pow10(digits)) {
        overload = true;  // 999.995 and above do not fit the five digits
      } else {
        v.Mantissa = static_cast<int32_t>(negative ? -m : m);
        BuildDigits(v.Text, negative && m != 0, m, dp, digits);
      }
    }
  } else if (v.State == kStateValid) {
    if (IsCelsiusRange(family, r) && x < -273) x = -273;
    const double a = std::fabs(x);
    const FunctionEntry* row = FunctionRow(r);
    double d = a / row->Factor;
    bool refit = false;
    if (d >= row->OverLimit) {
      // Automatic ranging: the alternative that keeps the value below its
      // limit with the most digits.
      int chosen = r;
      double chosen_d = d;
      bool chosen_over = true;
      for (int k = 0; k < row->AltCount && k < kMaxAltRanges; ++k) {
        const FunctionEntry* alt = FunctionRow(row->AltRanges[k]);
        if (!alt) continue;
        const double df = a / alt->Factor;
        if (df < alt->OverLimit && (df > chosen_d || chosen_over)) {
          chosen = row->AltRanges[k];
          chosen_d = df;
          chosen_over = false;
        }
      }
      if (chosen != r) {
        r = chosen;
        refit = true;
      }
      d = chosen_d;
    }
    // Family O's memories keep readings beyond the limits of its ranges
    // (9.99999E+06 V), and its read-out, its decoder and the data file keep
    // them as values of seven integer digits without a point: such a value
    // is shown so, in its quantity's largest range. Only what seven digits
    // cannot hold is an overload.
    const bool beyond = !(d < FunctionRow(r)->OverLimit);
    bool wholeDigits = false;
    if (beyond && family == kFamilyO) {
      const int top = LargestRangeOf(r);
      const double inTop = a / FunctionRow(top)->Factor;
      wholeDigits = inTop < static_cast<double>(Pow10(digits));
      if (wholeDigits) {
        r = top;
        d = inTop;
      }
    }
    if (beyond && !wholeDigits) {
      overload = true;
    } else {
      dp = wholeDigits ? digits : FitDecimalPosition(d, dp, digits, max_count, !refit);
      long long m = static_cast<long long>(d * static_cast<double>(Pow10(digits - dp)) + 0.5);
      // Rounding can carry into a digit the field does not have: one more
      // integer digit then.
      while (m >= Pow10(digits) && dp < digits) {
        ++dp;
        m = static_cast<long long>(d * static_cast<double>(Pow10(digits - dp)) + 0.5);
      }
      if (m >= Pow10(digits)) {
        overload = true;  // more digits than the instrument has
      } else {
        v.Mantissa = static_cast<int32_t>(negative ? -m : m);
        BuildDigits(v.Text, negative && m != 0, m, dp, digits);
      }
    }
  }

  if (overload) {
    BuildOverload(v, negative, family);
  } else if (v.State != kStateValid) {
    std::strcpy(v.Text, NoValueText(width));
    v.Mantissa = kMantissaNoValue;
    v.State = v.State == kStateNoValue ? kStateNoValue : kStateEmpty;
    r = 0;
    dp = 0;
  }
  v.DecPos = dp % digits;
  v.Range = r;

  int w = CorrectedWidth(family, r, v.DecPos, width);
  const char removed = CutToWidth(v.Text, w, digits);
  if (removed >= '5' && v.State == kStateValid && !RoundUp(v.Text)) {
    // Rounding ran out of digits: the instrument would show an overload.
    BuildOverload(v, negative, family);
    w = CorrectedWidth(family, r, v.DecPos, width);
    CutToWidth(v.Text, w, digits);
  }
}

void ParseSampleValue(SampleValue& v) {
  const ChannelModelState& model = ChannelModel();
  if (!model.Functions || v.Range < 0 || v.Range >= model.FunctionCount) {
    v.State = kStateEmpty;
    return;
  }
  const FunctionEntry& row = model.Functions[v.Range];
  v.Coupling = row.DefCoupling;
  auto refuse = [&v] {
    v.DecPos = 0;
    v.Value = 0;
    v.State = kStateEmpty;
  };
  if (v.Range == 0) {
    refuse();
    return;
  }

  char text[sizeof(v.Text) + 1];
  std::memcpy(text, v.Text, sizeof(v.Text));
  text[sizeof(v.Text)] = 0;

  if (std::strchr(text, 'L')) {
    v.DecPos = 0;
    v.Value = text[0] == '-' ? -kOverloadValue : kOverloadValue;
    v.State = kStateOverload;
    return;
  }

  const int digits = DigitCount();
  const char* sep = std::strchr(text, '.');
  if (!sep) sep = std::strchr(text, ',');
  if (sep) {
    const int dp = static_cast<int>(sep - text) - 1;
    if (dp < 1 || dp > digits - 1) {
      refuse();
      return;
    }
    v.DecPos = dp;
  } else {
    v.DecPos = 0;
  }

  // The number: blanks, an optional sign, digits with at most one separator,
  // blanks. Anything else is refused rather than guessed at.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool minus = false;
  if (*p == '-' || *p == '+') minus = *p++ == '-';
  long long count = 0;  // at most 17 digits fit the text
  int digit_count = 0, fraction_digits = 0;
  bool seen_sep = false;
  for (; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      ++digit_count;
      count = count * 10 + (*p - '0');
      if (seen_sep) ++fraction_digits;
    } else if (IsSeparator(*p) && !seen_sep) {
      seen_sep = true;
    } else {
      break;
    }
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (digit_count == 0 || *p) {
    refuse();
    return;
  }
  double number = static_cast<double>(count) / static_cast<double>(Pow10(fraction_digits));
  if (minus) number = -number;

  const double limit = model.Display.LargestNumber + 0.1;
  if (number < -limit || number > limit) {
    v.Value = number < 0 ? -kOverloadValue : kOverloadValue;
    v.State = kStateOverload;
    return;
  }
  if (number < 0 && !row.Signed) number = 0;
  v.Value = number * row.Factor;
  v.State = kStateValid;
}
