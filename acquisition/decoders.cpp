#include "acquisition/decoders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "common/text_helpers.h"
#include "core/model/function_tables.h"

const int16_t kSendModeFunction[kSendModeCount] = {
    0,  4,  6,  2,  9,  12,  9,   12, 17, 21, 26, 13, 13, 31, 31, 16, 16, 17, 22, 0,   //  0..19
    0,  0,  31, 35, 38, 23,  102, 36, 37, 0,  0,  0,  0,  43, 15, 22, 40, 44, 50, 46,  // 20..39
    47, 48, 53, 56, 59, 61,  6,   96, 97, 56, 59, 63, 31, 66, 72, 94, 78, 84, 90, 2,   // 40..59
    53, 43, 53, 98, 99, 100, 95,  4,  26, 13, 13, 13, 13, 13, 13, 13, 13, 53,          // 60..77
};

const int16_t kFamilyAToI[kOldFunctionCount] = {
    0, 3, 4, 6, 2, 13, 14, 15, 16, 17, 18, 19, 20, 21, 8, 9, 11, 12, 7, 10, 22, 5, 1, 23, 24, 25, 26, 40,
};

namespace {

DefaultDecoderHost g_default;

// What the live channels' decodes left for the status line and the display
// filter.
struct DecoderState {
  DecoderHost* host = &g_default;
  uint32_t instrumentFlags = 0;
  int32_t lastDeviceCode = 0;
};
DecoderState g_state;

// Values of v besides a count.
constexpr int32_t kNoValue = -1;
constexpr int32_t kOverRange = -2;

// Binary frame layout.
enum : int {
  kByteDevice = 0,
  kByteFunction = 1,
  kByteStatus = 2,
  kByteFlags = 3,
  kByteRange = 4,
  kByteLowDigit = 5,
  kByteHighDigit = 9,
  kByteSixthDigit = 10,
  kByteFunctionHigh = 11,
  kByteSpare = 12,
};

enum : int { kDeviceScanner = 15 };

// One decode's working values.
struct Work {
  const DecodeContext* ctx = nullptr;
  DecodedReading* out = nullptr;
  DecoderHost* host = nullptr;
  int channel = 0;
  int family = 0;
  int32_t range = 0;
  int32_t decPos = 0;
  char coupling = ' ';
  int64_t v = 0;  // a count, kNoValue or kOverRange
  bool negative = false;
  bool overload = true;  // the frame's own overload bit; always set for texts
  int exponent = 0;      // family K texts: power of ten after 'E'
};

int Nibble(uint8_t b) { return b & 0x0F; }
bool Bit(uint8_t b, int bit) { return (b >> bit) & 1; }

int DigitCount(const Work& w) {
  int d = w.ctx->Digits;
  if (d < 1) d = 1;
  if (d > kMaxDisplayDigits) d = kMaxDisplayDigits;
  return d;
}

const FunctionEntry* Row(const Work& w, int range) {
  const DecodeContext& c = *w.ctx;
  if (!c.Functions || range < 0 || range > c.FunctionCount) return nullptr;
  return &c.Functions[range];
}

double RowReadingPeriod(const Work& w, int range) {
  const FunctionEntry* e = Row(w, range);
  return e ? e->ReadingPeriod : 0.0;
}

void SetDisplayDigits(Work& w, int digits) { w.out->DisplayDigits = digits; }
int DisplayDigitsOf(const Work& w) { return w.out->DisplayDigits; }
void SetReadingPeriod(Work& w, double period) {
  w.out->HasReadingPeriod = true;
  w.out->ReadingPeriod = period;
}

// Status bits of a frame or a send-mode separator: bit 0 the channel's bit
// 12 + c, bit 1 its bit c.
void TakeStatusBits(Work& w, int bits) {
  w.out->HasStatusBits = true;
  w.out->StatusBits = bits & 3;
}

// 1 / 10^(D - i) for decimal position i (1 for position 0).
double RecipStep(const Work& w, int decPos, int digits) {
  if (w.ctx->RecipSteps) return w.ctx->RecipSteps[decPos];
  static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
  return decPos >= 1 && decPos <= digits ? 1.0 / kPowers[digits - decPos] : 1.0;
}

// ---------------------------------------------------------------------------
// Binary frames

// A family A / family I index pair of the device-code-13 table.
struct Pair {
  int16_t a, i;
};

int PickIndex(const Work& w, Pair p) { return w.family == kFamilyA ? p.a : p.i; }

int AtMost(int x, int limit) { return x > limit ? limit : x; }

// Device code 13 (meters of the current series). False for an unknown function.
bool DecodeDevice13(Work& w, const uint8_t* f) {
  const int fn = Nibble(f[kByteFunction]);
  const int r = f[kByteRange] & 7;
  const int b = f[kByteRange];
  const int t = f[kByteFlags] & 3;
  auto set = [&](char coupling, Pair p, int dp) {
    w.coupling = coupling;
    w.range = PickIndex(w, p);
    w.decPos = dp;
  };
  switch (fn) {
    case 0: set(' ', {0, 0}, 0); break;
    case 1: r == 0 ? set('A', {22, 1}, 3) : set('A', {4, 2}, AtMost(r, 4)); break;
    case 2: r == 0 ? set('C', {21, 5}, 3) : set('C', {3, 6}, AtMost(r, 4)); break;
    case 3: r == 0 ? set('D', {1, 3}, 3) : set('D', {2, 4}, AtMost(r, 4)); break;
    case 4:
      if (r == 0)
        set(' ', {9, 17}, 3);
      else if (r <= 3)
        set(' ', {10, 18}, b & 3);
      else
        set(' ', {11, 19}, (b & 1) + 1);
      break;
    case 5: set('D', {8, 16}, 1); break;
    case 6: set(' ', {20, 22}, 3); break;
    case 7: r < 3 ? set(' ', {12, 20}, r + 1) : set(' ', {13, 21}, r - 2); break;
    case 8: r == 0 ? set('D', {18, 7}, 3) : set('D', {14, 8}, b & 3); break;
    case 9: set('D', {15, 9}, (b & 1) + 1); break;
    case 10: r == 0 ? set('C', {19, 10}, 3) : set('C', {16, 11}, b & 3); break;
    case 11: set('C', {17, 12}, (b & 1) + 1); break;
    case 12: r == 0 ? set(' ', {5, 13}, 3) : set(' ', {6, 14}, b & 3); break;
    case 13: set(' ', {26, 26}, 3); break;
    case 14:
      if (t == 0)
        r == 0 ? set('C', {24, 24}, 3) : set('C', {23, 23}, AtMost(r, 4));
      else if (t == 1)
        set(' ', {25, 25}, 0);
      else
        set(' ', {0, 0}, 0);
      break;
    default: return false;
  }
  return true;
}

// Device code 15, the scanner (family I indexes).
bool DecodeScanner(Work& w, const uint8_t* f, int fn) {
  const int r = f[kByteRange] & 7;
  auto set = [&](char coupling, int range, int dp) {
    w.coupling = coupling;
    w.range = range;
    w.decPos = dp;
  };
  // Voltage, current (DC, AC, AC+DC) share their range steps.
  auto volts = [&](char c, int milli, int unit) {
    r < 2 ? set(c, milli, r + 2) : set(c, unit, AtMost(r - 1, 4));
  };
  auto amps = [&](char c, int micro, int milli, int unit) {
    if (r == 0)
      set(c, micro, 3);
    else if (r <= 3)
      set(c, milli, r);
    else
      set(c, unit, AtMost(r - 3, 2));
  };
  switch (fn) {
    case 1: volts('D', 3, 4); break;
    case 2: volts('C', 5, 6); break;
    case 3: volts('A', 1, 2); break;
    case 4: amps('D', 7, 8, 9); break;
    case 5: amps('C', 10, 11, 12); break;
    case 8: {
      const int r8 = f[kByteRange] & 15;
      if (r8 < 2)
        set(' ', 17, r8 + 2);
      else if (r8 < 5)
        set(' ', 18, r8 - 1);
      else
        set(' ', 19, AtMost(r8 - 4, 4));
      break;
    }
    case 9: r < 3 ? set(' ', 20, r + 1) : set(' ', 21, r - 2); break;
    case 10: set(' ', 26, 3); break;
    case 11: r == 0 ? set('C', 13, 3) : set('C', 14, r & 3); break;
    case 15: set('D', 16, 1); break;
    case 18: set(' ', 22, 4); break;
    case 25:
    case 26: r == 0 ? set('C', 24, 3) : set('C', 23, AtMost(r, 4)); break;
    case 33: amps('A', 41, 42, 43); break;
    case 34: set(' ', 15, 3); break;
    default: return false;
  }
  return true;
}

// Device codes 1, 12 and 14 (family I indexes).
bool DecodeDevice1(Work& w, const uint8_t* f, int fn) {
  const int r = f[kByteRange] & 7;
  const int b = f[kByteRange];
  const int t = f[kByteFlags] & 3;
  auto set = [&](char coupling, int range, int dp) {
    w.coupling = coupling;
    w.range = range;
    w.decPos = dp;
  };
  auto hertz = [&](char c) { r == 0 ? set(c, 13, 3) : set(c, 14, b & 3); };
  switch (fn) {
    case 1: r == 0 ? set('D', 3, 3) : set('D', 4, AtMost(r, 4)); break;
    case 2: r == 0 ? set('C', 5, 3) : set('C', 6, AtMost(r, 4)); break;
    case 3: r == 0 ? set('A', 1, 3) : set('A', 2, AtMost(r, 4)); break;
    case 4: r == 0 ? set('D', 7, 3) : set('D', 8, b & 3); break;
    case 5: r == 0 ? set('C', 10, 3) : set('C', 11, b & 3); break;
    case 6: set('D', 9, (b & 1) + 1); break;
    case 7: set('C', 12, (b & 1) + 1); break;
    case 8:
    case 17:
      if (r == 0)
        set(' ', 17, 3);
      else if (r <= 3)
        set(' ', 18, b & 3);
      else
        set(' ', 19, (b & 1) + 1);
      break;
    case 9: r < 3 ? set(' ', 20, r + 1) : set(' ', 21, r - 2); break;
    case 10: set(' ', 26, 3); break;
    case 11:
    case 70:
    case 72:
    case 74:
    case 76: hertz('C'); break;
    case 12:
    case 69:
    case 71:
    case 73:
    case 75: hertz('A'); break;
    case 13:
    case 14:
    case 22:
      if (r < 3)
        set('C', 30, r + 1);
      else if (r < 6)
        set('C', 31, r - 2);
      else
        set('C', 32, r - 5);
      break;
    case 15:
    case 16: set('D', 16, 1); break;
    case 18: set(' ', 22, 4); break;
    case 23: set('A', 2, r == 0 ? 3 : 4); break;
    case 24: set(' ', 38, 0); break;
    case 25:
    case 26:
      if (t == 0)
        r == 0 ? set('C', 24, 3) : set('C', 23, AtMost(r, 4));
      else if (t == 1)
        set(' ', 25, 0);
      else
        set(' ', 0, 0);
      break;
    default: return false;
  }
  return true;
}

// The meters of the first series (device codes below 12 except 1): four
// digits, the function nibble indexes family A's table.
void DecodeOldDevice(Work& w, const uint8_t* f, int dc) {
  const uint8_t b4 = f[kByteRange];
  SetDisplayDigits(w, 4);
  w.overload = Bit(f[kByteFlags], 2);
  int fn = Nibble(f[kByteFunction]);
  char coupling = kTablesFamilyA.Functions[fn].DefCoupling;
  if (fn == 14 || fn == 15) {
    coupling = Bit(b4, 3) ? 'A' : 'D';
    if (dc == 11 && coupling == 'A') coupling = 'C';
  }
  int dp = b4 & 3;
  if (dp == 0) dp = 4;
  const bool series67 = dc == 6 || dc == 7;
  if (dp == 4 && (fn == 9 || fn == 10 || (fn == 11 && dc != 6))) {
    dp = 3;
    fn = series67 && Bit(b4, 3) ? 27 : 20;
  } else if (dp == 4 && fn == 14) {
    dp = 3;
    fn = series67 || coupling != 'D' ? 19 : 18;
  }
  if (fn == 14 && (series67 || coupling != 'D')) fn = 16;
  if (fn == 15 && (series67 || coupling != 'D')) fn = 17;
  if (w.family == kFamilyI) fn = kFamilyAToI[fn];
  w.range = fn;
  w.coupling = coupling;
  w.decPos = dp;
  const bool acVolts = w.family == kFamilyI ? (fn == 1 || fn == 2) : (fn == 4 || fn == 22);
  w.negative = !acVolts && Bit(b4, 2);
  SetReadingPeriod(w, RowReadingPeriod(w, fn));
}

// Digits from the highest position down to 5.
void ReadFrameDigits(Work& w, const uint8_t* f, int dc) {
  const int top = (dc == 12 || dc == 14 || dc == kDeviceScanner) ? kByteSixthDigit : kByteHighDigit;
  const bool oldDevice = dc < 12 && dc != 1;
  w.v = 0;
  for (int p = top; p >= kByteLowDigit && w.v >= 0; --p) {
    int digit = Nibble(f[p]);
    // The lowest position is blank (';') on meters that show one digit less
    // in a range, and unused on the four-digit meters.
    if (p == kByteLowDigit && (oldDevice || (dc > 12 && digit == 11))) digit = 0;
    if (digit <= 9)
      w.v = w.v * 10 + digit;
    else if (digit == 10)
      w.v = kOverRange;
    else
      w.v = kNoValue;
  }
}

// False when the frame's function is unknown.
bool DecodeBinary(Work& w, uint8_t* f) {
  const int dc = Nibble(f[kByteDevice]);
  w.out->DeviceCode = dc;
  if (dc == kDeviceScanner) {
    // The scanner sends the function's high nibble in byte 2 and its status
    // bits in byte 3.
    f[kByteFunctionHigh] = f[kByteStatus];
    f[kByteStatus] = f[kByteFlags] & 3;
    f[kByteFlags] &= 8;
    f[kByteSpare] = 0;
  }
  TakeStatusBits(w, f[kByteStatus]);
  if (dc < 12 && dc != 1) {
    DecodeOldDevice(w, f, dc);
  } else {
    // The later series only exist in family I's table; family A's collector
    // never hands them over.
    if (w.family == kFamilyA && dc != 13) return false;
    w.overload = Bit(f[kByteFlags], 3);
    const int nibble = Nibble(f[kByteFunction]);
    const int wide = nibble + 16 * Nibble(f[kByteFunctionHigh]);
    int digits = 5;
    bool known = false;
    double period = 0.0;
    if (dc == 13) {
      known = DecodeDevice13(w, f);
      period = known ? RowReadingPeriod(w, w.range) : 0.0;
    } else if (dc == kDeviceScanner) {
      digits = 6;
      known = DecodeScanner(w, f, wide);
    } else {
      digits = dc == 1 ? 5 : 6;
      known = DecodeDevice1(w, f, dc == 1 ? nibble : wide);
      if (known && dc == 1) period = RowReadingPeriod(w, w.range);
    }
    SetDisplayDigits(w, digits);
    if (!known) return false;
    SetReadingPeriod(w, period);
    if (w.range != 0) {
      if (w.decPos == 0) w.decPos = 1;
      if (w.decPos >= digits) w.decPos = 0;
    }
    bool unsignedRange;
    if (w.family == kFamilyI)
      unsignedRange = w.range == 1 || w.range == 2 || w.range == 17 || w.range == 18 || w.range == 19;
    else
      unsignedRange = w.range == 4 || w.range == 22;
    w.negative = !unsignedRange && Bit(f[kByteRange], 3);
  }
  ReadFrameDigits(w, f, dc);
  if (w.family == kFamilyI && dc != 12 && dc != 14 && dc != kDeviceScanner && w.v > 0) w.v *= 10;
  return true;
}

// ---------------------------------------------------------------------------
// Send mode (family I)

void DecodeSendMode(Work& w, const char* text) {
  SetDisplayDigits(w, 6);
  SetReadingPeriod(w, 0);
  w.range = 0;
  w.coupling = ' ';
  w.decPos = 0;
  const char* sep = nullptr;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80 && c <= 0x87) {
      sep = p;
      break;
    }
  }
  if (!sep) return;
  // The mode number, at most ten characters after the separator.
  const char* p = sep + 1;
  // Counted wide: ten digits of garbage on the line do not fit an int.
  int64_t mode = 0;
  int n = 0;
  while (n < 10 && p[n] >= '0' && p[n] <= '9') mode = mode * 10 + (p[n++] - '0');
  if (n == 0 || mode >= kSendModeCount) return;
  const int kind = w.host->SendModeAddressKind(w.channel);
  const int deviceKind = (kind == -1 || kind == -2) ? 2 : 0;
  if (kind == -2) SetDisplayDigits(w, 5);
  char value[kDecodeFrameLimit];
  const size_t length = static_cast<size_t>(sep - text);
  memcpy(value, text, length);
  value[length] = 0;
  SampleValue s = {};
  if (!w.host->ParseSendModeValue(kSendModeFunction[mode], deviceKind, value, &s)) return;
  const int flags = static_cast<unsigned char>(*sep) - 0x80;
  TakeStatusBits(w, flags & 3);
  w.overload = (flags & 4) != 0;
  w.range = s.Range;
  w.decPos = s.DecPos;
  w.coupling = s.Coupling;
  w.negative = s.Mantissa < 0;
  // An overload or a missing value keeps its meaning; its mantissa codes are
  // not digits.
  if (s.State == kStateOverload || s.Mantissa == kMantissaOverload || s.Mantissa == kMantissaNegOverload)
    w.v = kOverRange;
  else if (s.State != kStateValid || s.Mantissa == kMantissaNoValue)
    w.v = kNoValue;
  else
    w.v = s.Mantissa < 0 ? -static_cast<int64_t>(s.Mantissa) : s.Mantissa;
}

// ---------------------------------------------------------------------------
// Family R

struct RCode {
  int8_t m;  // function letter
  char coupling;
  int8_t sMin, sMax;  // accepted range steps; sMin > sMax: any
  int16_t first;      // range of sMin
  int8_t flags;
};

enum : int8_t {
  kRAny = 1,         // the step is not checked; `first` is the range
  kRStepToUnit = 2,  // step 1 with decimal position 1 becomes step 0, position 4
  kRCounts = 4,      // six digits; step 1 becomes 0 with the position + 3
  kRRpm = 8,         // kRPM with range kind 9
};

// m: coupling, steps, range of the lowest step (the next steps follow it).
const RCode kRCodes[] = {
    {0, 'D', -1, 0, 3, kRStepToUnit},
    {1, 'A', -1, 0, 1, kRStepToUnit},
    {29, 'A', -1, 0, 1, kRStepToUnit},
    {2, 'C', -1, 0, 5, kRStepToUnit},
    {26, 'C', -1, 0, 5, kRStepToUnit},
    {3, 'D', -2, 0, 7, 0},
    {4, 'A', -2, 0, 41, 0},
    {30, 'A', -2, 0, 41, 0},
    {5, 'C', -2, 0, 10, 0},
    {6, ' ', 0, 2, 13, 0},
    {7, ' ', 0, 2, 17, 0},
    {8, ' ', 0, 0, 16, 0},
    {9, ' ', 0, 2, 20, 0},
    {10, ' ', 0, 1, 22, kRStepToUnit},
    {11, ' ', 0, 1, 40, kRStepToUnit},
    {12, ' ', 0, 0, 15, 0},
    {13, ' ', 1, 1, 46, 0},
    {14, 'C', 0, 0, 47, 0},
    {15, ' ', 0, 1, 48, 0},
    {16, ' ', 0, 1, 50, 0},
    {17, 'D', -1, 1, 55, 0},
    {22, 'D', -1, 1, 55, 0},
    {18, 'A', -1, 1, 52, 0},
    {21, 'A', -1, 1, 52, 0},
    {31, 'A', -1, 1, 52, 0},
    {32, 'A', -1, 1, 52, 0},
    {19, 'C', -1, 1, 58, 0},
    {23, 'C', -1, 1, 58, 0},
    {20, ' ', 1, 0, 26, kRAny},
    {24, ' ', 1, 0, 61, kRAny | kRRpm},
    {25, ' ', 0, 0, 63, 0},
    {27, ' ', -2, 3, 29, 0},
    {28, ' ', -2, 3, 29, 0},
    {33, 'A', 1, 0, 15, kRAny},
    {34, 'D', 0, 1, 97, kRCounts},
    {35, 'A', 0, 1, 96, kRCounts},
    {36, ' ', -2, 3, 64, 0},
    {37, ' ', -2, 3, 70, 0},
    {38, ' ', 1, 0, 94, kRAny},
    {39, ' ', -2, 3, 76, 0},
    {40, ' ', -2, 3, 82, 0},
    {41, ' ', -2, 3, 88, 0},
    {43, 'C', 1, 0, 98, kRAny},
    {44, 'C', 1, 0, 99, kRAny},
};

// The ranges of a step when they do not simply follow the lowest one.
int RRange(const RCode& code, int s) {
  switch (code.m) {
    case 6: return s == 2 ? 104 : 13 + s;  // Hz, kHz, MHz
    case 9: return s == 2 ? 105 : 20 + s;  // nF, µF, mF
    case 10:
    case 11: return code.first;  // degrees: one range for both steps
    default: return code.first + (s - code.sMin);
  }
}

int RDisplayDigits(int k, int m) {
  switch (k) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11: return 5;
    case 1:
    case 9: return 4;
    case 2:
    case 3:
    case 13: return (m == 0 || m == 7) ? 5 : 4;
    case 12: return 6;
    default: return -1;
  }
}

// The value text before the '#': the number, read whole (blanks around it
// allowed). False when it is not a number.
bool ReadNumber(const char* text, size_t length, double* out) {
  char buffer[kDecodeFrameLimit];
  if (length == 0 || length >= sizeof buffer) return false;
  memcpy(buffer, text, length);
  buffer[length] = 0;
  char* end = nullptr;
  const double x = strtod(buffer, &end);
  if (end == buffer) return false;
  while (*end == ' ') ++end;
  if (*end || !std::isfinite(x)) return false;
  *out = x;
  return true;
}

// Six significant digits and the position of the decimal point relative to
// them (as ecvt reports it).
void SixDigits(double x, int64_t* v, int* point) {
  char text[32];
  snprintf(text, sizeof text, "%.5e", std::fabs(x));
  // d.ddddde[+-]xx
  int64_t digits = text[0] - '0';
  for (int i = 2; i <= 6; ++i) digits = digits * 10 + (text[i] - '0');
  *v = digits;
  *point = atoi(text + 8) + 1;
}

// Temperatures read with three decimals are shown with four integer digits
// and one decimal, on five digits: true when the reading is one.
bool FourIntegerDigits(Work& w, int range, int dp) {
  if ((range != 22 && range != 40) || dp != 3) return false;
  SetDisplayDigits(w, 5);
  w.decPos = 4;
  return true;
}

// Returns false for a text that is not a family R reading.
bool DecodeFamilyRCode(Work& w, const char* text) {
  const char* hash = strchr(text, '#');
  if (!text[0] || !hash || strlen(hash + 1) != 3) return false;
  const int m = hash[1] - 'A';
  const int k = hash[2] - 'A';
  const int e = static_cast<unsigned char>(hash[3]) - 100;
  if (m < 0 || m > 47) return false;
  int digits = RDisplayDigits(k, m);
  if (digits < 0) return false;
  // The range kind sets the digits even when the rest of the code is bad.
  SetDisplayDigits(w, digits);
  if (e < -80 || e > 80) return false;
  int dp, s;
  if (e < 1) {
    dp = (e % 3) + 3;
    s = (e - 3) / 3;
  } else {
    dp = ((e - 1) % 3) + 1;
    s = (e - 1) / 3;
  }
  const RCode* code = nullptr;
  for (const RCode& c : kRCodes)
    if (c.m == m) code = &c;
  if (!code) return false;
  int range;
  if (code->flags & kRAny) {
    range = code->first;
    if ((code->flags & kRRpm) && k == 9) range = 62;
  } else if (code->flags & kRCounts) {
    digits = 6;
    if (s == 1) {
      s = 0;
      dp += 3;
    }
    if (s != 0) return false;
    range = code->first;
  } else {
    // "1.2345" of the next step up is the unit range with four integer
    // digits (voltages take step 1 only so).
    if ((code->flags & kRStepToUnit) && s == 1 && dp == 1) {
      s = 0;
      dp = 4;
    }
    if (s < code->sMin || s > code->sMax) return false;
    range = RRange(*code, s);
  }
  SetDisplayDigits(w, digits);
  w.range = range;
  w.coupling = code->coupling;
  w.decPos = dp;

  double x;
  if (!ReadNumber(text, static_cast<size_t>(hash - text), &x)) return false;
  w.negative = std::signbit(x) && x != 0.0;
  int64_t v;
  int point;
  SixDigits(x, &v, &point);
  if (v < 1 || x == 0.0) {
    // Zero takes the decimal position of every other reading of the range.
    FourIntegerDigits(w, range, dp);
    w.v = 0;
    return true;
  }
  point -= 3 * s + dp;
  while (point < 0 && v > 0) {
    ++point;
    v /= 10;
  }
  if (point > 0) {
    w.v = kOverRange;
    return true;
  }
  if (FourIntegerDigits(w, range, dp)) v /= 10;
  w.v = v;
  return true;
}

void DecodeFamilyR(Work& w, const char* text) {
  if (!DecodeFamilyRCode(w, text)) {
    w.range = 0;
    w.coupling = ' ';
    w.decPos = 0;
  }
  SetReadingPeriod(w, RowReadingPeriod(w, w.range));
}

// ---------------------------------------------------------------------------
// Families K and O

// Family K data points 0 to 26 and their ranges.
const int8_t kFamilyKPoints[27] = {2,  2,  2,  2,  2,  39, 6,  6,  6, 6, 6,  11, 23, 35,
                                   40, 41, 41, 41, 42, 11, 11, 11, 2, 6, 41, 41, 41};

// The number in the (at most) three characters after 'E'; stops at the end
// of the text. False when it is out of range or a zero not written as a
// number ("E", "E+"); a signed zero ("E+0", "E-00") is 0.
bool ReadExponent(const char* p, int* exponent) {
  char part[4] = {};
  for (int i = 0; i < 3 && p[i]; ++i) part[i] = p[i];
  const int x = ReadBoundedInteger(part, 3);
  if (x < -12 || x > 15) return false;
  if (x == 0 && !StartsWithNumber(part)) return false;
  *exponent = x;
  return true;
}

void DecodeValueText(Work& w, const char* text) {
  int digits;
  if (w.family == kFamilyO) {
    w.range = w.ctx->FunctionIndex;
    digits = 7;
  } else {
    digits = 5;
    const int32_t source = w.ctx->DataSource;
    const int n = source < 0 ? -1 : source % 273;
    if (n < 0)
      w.range = 0;
    else if (n < 27)
      w.range = kFamilyKPoints[n];
    else if (n < 150)
      w.range = 42;
    else
      w.range = 6;
  }
  const FunctionEntry* e = Row(w, w.range);
  if (w.range < 0 || !e) {
    w.range = 0;
    e = Row(w, 0);
  }
  SetDisplayDigits(w, digits);
  w.decPos = 0;
  w.coupling = e ? e->DefCoupling : ' ';
  w.negative = false;
  w.v = 0;
  int count = 0;
  for (const char* p = text; *p && w.v >= 0; ++p) {
    const char ch = *p;
    if (ch == '-') {
      if (w.negative || count > 0)
        w.v = kNoValue;
      else
        w.negative = true;
    } else if (ch == '+') {
      if (w.negative || count > 0) w.v = kNoValue;
    } else if (ch >= '0' && ch <= '9') {
      if (count < digits) {
        w.v = w.v * 10 + (ch - '0');
        ++count;
      } else if (w.decPos == 0) {
        w.v = kOverRange;
      }
    } else if (ch == '.' || ch == ',') {
      if (w.decPos == 0 && count > 0)
        w.decPos = count;
      else
        w.v = kNoValue;
    } else if (ch == 'O' || ch == 'o' || ch == 'L' || ch == 'l') {
      w.v = kOverRange;
    } else if (ch == 'E' && w.family == kFamilyK) {
      if (!ReadExponent(p + 1, &w.exponent)) w.v = kOverRange;
      break;
    } else if (ch == '>') {
      w.v = kNoValue;
    } else {
      break;
    }
  }
  if (w.range == 0 || w.v < 0) {
    w.decPos = digits;
  } else if (count == 0) {
    w.v = kNoValue;
  } else {
    if (w.decPos == 0) w.decPos = count;
    for (int n = count; n < DigitCount(w); ++n) w.v *= 10;
  }
  SetReadingPeriod(w, RowReadingPeriod(w, w.range));
}

// ---------------------------------------------------------------------------
// The common tail

// The entry after `range` is the same quantity with the next prefix.
bool HasNextPrefix(const Work& w, int range) {
  const DecodeContext& m = *w.ctx;
  const FunctionEntry* e = Row(w, range);
  const FunctionEntry* next = Row(w, range + 1);
  if (!e || !next || range + 1 >= m.FunctionCount - 1) return false;
  if (!m.Quantities || e->Quantity < 0 || e->Quantity >= m.QuantityCount) return false;
  if (e->Prefix >= m.Quantities[e->Quantity].PrefixCount - 1) return false;
  return next->Quantity == e->Quantity && next->Prefix == e->Prefix + 1;
}

// Family K: a power of ten from the text moves the reading to the range of
// the matching prefix and the decimal position.
void StepByExponent(Work& w) {
  const int digits = DisplayDigitsOf(w);
  int x = w.exponent;
  while (x > 2 && HasNextPrefix(w, w.range)) {
    ++w.range;
    x -= 3;
  }
  while (x > 0 && w.decPos > 0 && w.decPos < digits) {
    --x;
    ++w.decPos;
  }
  if (x > 0 && HasNextPrefix(w, w.range)) {
    ++w.range;
    x -= 3;
    if (w.decPos == 0) w.decPos = digits;
    while (x < 0 && w.decPos > 1) {
      ++x;
      --w.decPos;
    }
  }
  if (x != 0) w.v = kOverRange;
}

void ApplyFamilyLimits(Work& w) {
  const int32_t maxCount = w.ctx->MaxDisplayCount;
  switch (w.family) {
    case kFamilyI:
      if (w.range == 15) {
        if (w.v > 100000) w.v = 100000;
      } else if (w.range == 22) {
        if (w.negative && w.v > 273000) w.v = 273000;
        if (w.v > 999999) w.v = kOverRange;
      } else if (w.range == 38) {
        if (w.v > 999999) w.v = kOverRange;
      } else if (w.v > 309999) {
        w.v = kOverRange;
      }
      break;
    case kFamilyA:
      if (w.range == 7) {
        if (w.v > 10000) w.v = 10000;
      } else if (w.range == 20) {
        if (w.negative && w.v > 27300) w.v = 27300;
        if (w.v > 99999) w.v = kOverRange;
      } else if (w.range == 13 && w.decPos == 0) {
        w.v /= 10;
      } else if (w.v > 30999) {
        w.v = kOverRange;
      }
      break;
    case kFamilyO:
      if (w.v >= maxCount / 10 - 1) w.v = kOverRange;
      break;
    case kFamilyK:
    case kFamilyR:
      if (w.v > maxCount / 10) w.v = kOverRange;
      break;
    default: break;
  }
}

int Tail(Work& w) {
  ReadingRec& r = w.out->Reading;
  const int digits = DigitCount(w);
  if (w.range == 0) w.v = kNoValue;
  if (w.v > 0 && w.family == kFamilyK && w.exponent != 0) StepByExponent(w);
  if (w.v > 0) ApplyFamilyLimits(w);
  const FunctionEntry* e = Row(w, w.range);
  if (!e) {
    // A range the family's table does not have is no reading at all.
    w.range = 0;
    w.v = kNoValue;
    e = Row(w, 0);
  }
  const bool isSigned = e && e->Signed;
  r.Coupling = w.coupling;
  r.Range = w.range;
  if (w.v < 0) {
    const int overloadPos = e ? e->Group : 9;
    const bool overload = w.v == kOverRange && (w.family == kFamilyI || w.overload ||
                                                overloadPos <= ((w.decPos + digits - 1) % digits) + 1 ||
                                                (!isSigned && w.negative));
    if (overload) {
      if (w.family != kFamilyR && overloadPos >= 0 && overloadPos < 9) w.decPos = overloadPos;
      r.Value = w.negative ? -kOverloadValue : kOverloadValue;
      r.Mantissa = w.negative ? kMantissaNegOverload : kMantissaOverload;
      r.State = kStateOverload;
    } else {
      r.Value = kNoValueNumber;
      r.Mantissa = kMantissaNoValue;
      r.State = w.v == kOverRange ? kStateEmpty : kStateNoValue;
    }
    r.DecPos = w.decPos;
    const ReadingRec raw = r;
    if (w.host->LinearizeReading(w.channel, r) && raw.State == kStateOverload && r.State != kStateOverload) {
      // A table may give the overload its own range and the direction its
      // output takes, but never a value: an overload is no point on the curve.
      r.State = kStateOverload;
      r.Value = raw.Value;
      r.Mantissa = raw.Mantissa;
    }
    return 1;
  }
  int64_t v = w.negative ? -w.v : w.v;
  if (v < 0 && !isSigned) v = 0;
  r.State = kStateValid;
  r.Mantissa = static_cast<int32_t>(v);
  r.DecPos = w.decPos;
  if (!w.host->LinearizeReading(w.channel, r)) {
    if (r.DecPos >= digits || r.DecPos < 0) r.DecPos = 0;
    r.Value = r.Mantissa * RecipStep(w, r.DecPos, digits) * e->Factor;
  }
  return 1;
}

}  // namespace

DecoderHost* SetDecoderHost(DecoderHost* host) {
  DecoderHost* old = g_state.host;
  g_state.host = host ? host : &g_default;
  return old == &g_default ? nullptr : old;
}

DecoderHost& Decoders() { return *g_state.host; }

uint32_t InstrumentFlagWord() { return g_state.instrumentFlags; }
int32_t LastDeviceCode() { return g_state.lastDeviceCode; }
void ClearInstrumentFlags() { g_state.instrumentFlags = 0; }

int DecodeReading(const uint8_t* frame, int length, const DecodeContext& ctx, DecodedReading* out) {
  *out = DecodedReading();
  // A working copy: the scanner's frame is rearranged in place, and a text
  // is read up to its NUL or the end of the buffer.
  uint8_t f[kDecodeFrameLimit];
  size_t n =
      frame && length > 0 ? static_cast<size_t>(length < kDecodeFrameLimit ? length : kDecodeFrameLimit) : 0;
  if (n) memcpy(f, frame, n);
  if (n < sizeof f) memset(f + n, 0, sizeof f - n);
  Work w;
  w.ctx = &ctx;
  w.out = out;
  w.host = ctx.Host ? ctx.Host : &g_default;
  w.channel = ctx.Channel;
  w.family = ctx.Family;
  const char* text = reinterpret_cast<const char*>(f);
  switch (w.family) {
    case kFamilyA:
    case kFamilyI:
      if (w.family == kFamilyI && ctx.SendMode) {
        f[kDecodeFrameLimit - 1] = 0;
        DecodeSendMode(w, text);
      } else if (!DecodeBinary(w, f)) {
        return 0;
      }
      break;
    case kFamilyR:
      f[kDecodeFrameLimit - 1] = 0;
      DecodeFamilyR(w, text);
      break;
    case kFamilyK:
    case kFamilyO:
      f[kDecodeFrameLimit - 1] = 0;
      DecodeValueText(w, text);
      break;
    default: w.range = 0; break;
  }
  return Tail(w);
}

namespace {

DecodeContext ContextOf(const ChannelModelState& m, int channel) {
  DecodeContext ctx;
  ctx.Family = m.Family;
  ctx.Digits = m.Digits;
  ctx.Functions = m.Functions;
  ctx.FunctionCount = m.FunctionCount;
  ctx.Quantities = m.Quantities;
  ctx.QuantityCount = m.QuantityCount;
  ctx.MaxDisplayCount = m.Display.MaxDisplayCount;
  ctx.RecipSteps = m.RecipSteps;
  ctx.Channel = channel;
  ctx.Host = g_state.host;
  if (m.Family == kFamilyI) ctx.SendMode = LinkMode() == kLinkModeSendMode;
  if (channel >= 0 && channel < kInputChannels) {
    if (m.Family == kFamilyK) ctx.DataSource = LinkChannelSource(channel);
    if (m.Family == kFamilyO) ctx.FunctionIndex = DriverFunctionIndex()[channel];
  }
  return ctx;
}

}  // namespace

DecodeContext ChannelDecodeContext(int channel) { return ContextOf(ChannelModel(), channel); }

int DecodeChannelReading(int channel, const uint8_t* frame, int length, ReadingRec& current) {
  if (channel < 0 || channel >= kInputChannels) return 0;
  ChannelModelState& m = ChannelModel();
  DecodedReading d;
  const int result = DecodeReading(frame, length, ContextOf(m, channel), &d);
  if (d.DisplayDigits) m.DisplayDigits[channel] = d.DisplayDigits;
  if (d.HasReadingPeriod) m.ReadingPeriod[channel] = d.ReadingPeriod;
  if (d.HasStatusBits) {
    const uint32_t bits = (1u << channel) | (1u << (12 + channel));
    uint32_t set = 0;
    if (d.StatusBits & 1) set |= 1u << (12 + channel);
    if (d.StatusBits & 2) set |= 1u << channel;
    g_state.instrumentFlags = (g_state.instrumentFlags & ~bits) | set;
  }
  g_state.lastDeviceCode = d.DeviceCode;
  if (result) {
    const int32_t filter = current.Filter;
    current = d.Reading;
    current.Filter = filter;
  }
  return result;
}
