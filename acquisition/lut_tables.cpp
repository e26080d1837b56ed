// Linearisation tables: the fixed-point arithmetic, the table text, the
// ".MDL" files and the conversion of live readings.
#include "acquisition/lut_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/file_helpers.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"

namespace {

struct LutState {
  // The file-backed tables' label, file name and Active flag live in the settings, while the
  // points of all tables are kept here.
  LutPoints points[kLutTableCount] = {};
  LutEntry work = {};  // Active, label and file name of the dialog's table
  LutMessageState messages;
};
LutState g_lut;
DefaultLutHost g_defaultHost;
LutHost* g_host = &g_defaultHost;

// Held to at least 1 and at most kMaxDisplayDigits, since the count is used as an exponent and as
// a field width throughout.
int Digits() {
  int d = ChannelModel().Digits;
  return d < 1 ? 1 : (d > kMaxDisplayDigits ? kMaxDisplayDigits : d);
}

// Gives 1 for a zero or negative n, so a position past the last digit scales by one.
int64_t Pow10(int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Frac counts units of the (D - 1)th decimal place, and pos is the number of integer digits less
// one. With D = 5, 12.34 is Int 12, Frac 3400, pos 1: 3400 / 10 + 12 * 1000 = 12340, read as
// 12.340. Fraction digits that do not fit at pos are cut off.
int64_t JoinFixed64(FixedPair value, int pos) {
  return value.Frac / Pow10(pos) + static_cast<int64_t>(value.Int) * Pow10(Digits() - 1 - pos);
}

int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Both parts carry the sign, so -0.5 is Int 0 with a negative Frac and testing Int alone would
// miss it.
bool IsNegative(const FixedPair& p) { return p.Int < 0 || p.Frac < 0; }

const char* UnitOf(int function) {
  const FunctionEntry* e = FunctionRow(function);
  return e ? e->Unit : "";
}

void Message(WindowRef parent, int id, int kind, const char* a1 = nullptr, const char* a2 = nullptr) {
  g_host->Message(parent, id, kind, a1, a2);
}

// The real value of a scaled integer at a decimal position.
double RealOf(int32_t scaled, int pos) { return scaled / static_cast<double>(Pow10(Digits() - 1 - pos)); }

// Prepares point r against its neighbour s, which must be prepared already; r == s marks the
// starting point, which gets a slope of 1. Returns -1 after a message when the inputs are not
// strictly increasing.
int PrepareLutSegment(WindowRef parent, LutPoints& t, int r, int s) {
  LutPoint& pr = t.Points[r];
  const LutPoint& ps = t.Points[s];
  const bool self = r == s;
  // The larger position wins, so it can only grow from the starting point outward and the integer
  // digits of both ends of the segment fit.
  pr.SegInPos = self ? pr.InPos : (ps.SegInPos > pr.InPos ? ps.SegInPos : pr.InPos);
  pr.SegIn = JoinFixed(pr.InCopy, pr.SegInPos);
  pr.SegOutPos = self ? pr.OutPos : (ps.SegOutPos > pr.OutPos ? ps.SegOutPos : pr.OutPos);
  pr.SegOut = JoinFixed(pr.Out, pr.SegOutPos);
  pr.Slope = 1.0;
  if (self) return 1;
  const double xr = RealOf(pr.SegIn, pr.SegInPos), xs = RealOf(ps.SegIn, ps.SegInPos);
  const double yr = RealOf(pr.SegOut, pr.SegOutPos), ys = RealOf(ps.SegOut, ps.SegOutPos);
  const bool ordered = s < r ? xs < xr : xs > xr;
  if (!ordered) {
    char number[12];
    snprintf(number, sizeof number, "%d", r + 1);
    Message(parent, text_id::kLutNotIncreasing, kLutMsgError, number);
    return -1;
  }
  const int d = Digits();
  // The slope is in output counts per input count. With D = 5 and the points (0, 0) and (2, 10),
  // the second has input position 0 and output position 1: 10 * 1000 / (2 * 10000) = 0.5.
  pr.Slope = ((yr - ys) * static_cast<double>(Pow10(d - 1 - pr.SegOutPos))) /
             ((xr - xs) * static_cast<double>(Pow10(d - 1 - pr.SegInPos)));
  return 1;
}

// Value, mantissa and state are set together so that they agree; DecPos and Range are left to the
// caller.
void MakeOverload(ReadingRec& r, int sign) {
  r.Value = sign < 0 ? -kOverloadValue : kOverloadValue;
  r.Mantissa = sign < 0 ? kMantissaNegOverload : kMantissaOverload;
  r.State = kStateOverload;
}

// The output's direction at one end of a table: +1 when the output grows
// with the input there, -1 when it falls, 0 when flat or a single point.
int EndSlopeSign(const LutPoints& t, bool upper) {
  const int n = t.PointCount;
  if (n < 2) return 0;
  const FixedPair& a = upper ? t.Points[n - 2].Out : t.Points[0].Out;
  const FixedPair& b = upper ? t.Points[n - 1].Out : t.Points[1].Out;
  return CompareFixed(b, a);
}

// Writes one number of the table text: sign place, D integer places with
// leading zeros as blanks, separator, D - 1 fraction places.
int FormatLutNumber(char* out, FixedPair value, bool inputColumn) {
  const int d = Digits();
  const bool negative = IsNegative(value);
  char frac[16], text[40];
  snprintf(frac, sizeof frac, "%0*ld", d - 1, std::labs(static_cast<long>(value.Frac)));
  snprintf(text, sizeof text, "%c%.*ld%c%s", negative ? '-' : '+', d, std::labs(static_cast<long>(value.Int)),
           DecimalSeparator() ? DecimalSeparator() : '.', frac);
  text[0] = ' ';
  int first = 1;
  // Stops before the last integer digit, so 0.5 keeps its leading zero. first follows the first
  // digit left standing, and the minus sign goes directly before it.
  for (int i = 0; i < d - 1 && text[1 + i] == '0'; ++i) {
    text[1 + i] = ' ';
    first = 2 + i;
  }
  if (negative) text[first - 1] = '-';
  int len = static_cast<int>(strlen(text));
  const int sep = 1 + d;
  // With D = 5, -12.34 starts as 00012.3400 and ends as -12.34 with blanks on both sides. A
  // fraction of zeros only is blanked whole, and the separator goes with it.
  for (int i = len - 1; i > sep && text[i] == '0'; --i) text[i] = ' ';
  if (text[sep + 1] == ' ') text[sep] = ' ';
  // The input column keeps its trailing blanks so that the output column lines up.
  if (!inputColumn) {
    while (len > 0 && text[len - 1] == ' ') --len;
    text[len] = 0;
  }
  memcpy(out, text, static_cast<size_t>(len) + 1);
  return len;
}

}  // namespace

LutPoints& LutTablePoints(int table) {
  // An index out of range falls back to the work table, so the reference returned is valid for any
  // argument.
  if (table < 0 || table >= kLutTableCount) table = kLutWorkTable;
  return g_lut.points[table];
}

LutEntry& LutTableInfo(int table) {
  if (table < 0 || table >= kInputChannels) return g_lut.work;
  return Settings().Luts.Entries[table];
}

// Resetting the count is enough to empty the table, as the points are read only up to PointCount.
// The file name stays; ClearChannelLut removes that too.
void ClearLutTable(int table) {
  LutPoints& t = LutTablePoints(table);
  t.PointCount = 0;
  t.Function = 0;
  LutEntry& e = LutTableInfo(table);
  e.Active = 0;
  e.Label[0] = 0;
}

void ClearChannelLut(int channel) {
  if (channel < 0 || channel >= kInputChannels) return;
  ClearLutTable(channel);
  LutTableInfo(channel).FileName[0] = 0;
}

LutHost* SetLutHost(LutHost* host) {
  LutHost* old = g_host;
  g_host = host ? host : &g_defaultHost;
  // The built-in host is reported as nullptr, so passing the result back to SetLutHost restores
  // whichever host was installed before.
  return old == &g_defaultHost ? nullptr : old;
}
LutHost& LutHostRef() { return *g_host; }

LutMessageState& LutMessages() { return g_lut.messages; }
// Allows the mismatch message and the yes/no question to appear once more.
void ResetLutMessages() {
  g_lut.messages.LutMsgState = 0;
  g_lut.messages.LutQuestionAsked = 0;
}

// ---------------------------------------------------------------------------
// Fixed-point numbers

FixedPair SplitFixed(int32_t scaled, int pos) {
  const int64_t unit = Pow10(Digits() - 1 - pos);
  FixedPair p;
  // The remainder takes the sign of the dividend, so both parts carry it. With D = 5, 12340 at pos
  // 1 gives Int 12 and Frac 340 * 10 = 3400.
  p.Frac = Clamp32((scaled % unit) * Pow10(pos));
  p.Int = Clamp32(scaled / unit);
  return p;
}

// Formed in 64 bits and held to the 32-bit range, so that a value far off
// the display never wraps round into a plausible number.
int32_t JoinFixed(FixedPair value, int pos) { return Clamp32(JoinFixed64(value, pos)); }

// Comparing Int first and Frac second is right for negative numbers too, because Frac is signed:
// -1.5 has the smaller Frac and sorts below -1.2.
int CompareFixed(FixedPair a, FixedPair b) {
  if (a.Int != b.Int) return a.Int < b.Int ? -1 : 1;
  if (a.Frac != b.Frac) return a.Frac < b.Frac ? -1 : 1;
  return 0;
}

namespace {

// Takes a length, so a word inside a longer line can be parsed in place. Returns 0 with the result
// left zero when the text is no number.
int ParseLutNumberN(const char* text, int n, FixedPair* out, int* pos) {
  *out = FixedPair{0, 0};
  *pos = 0;
  while (n > 0 && IsBlank(text[n - 1])) --n;
  const int d = Digits();
  int sign = 0, intDigits = 0, fracDigits = 0, total = 0;
  bool point = false, anyDigit = false;
  int64_t ip = 0, fp = 0;
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == ' ') {
      // Blanks may stand before the first digit, even after a sign, but not after one.
      if (anyDigit) return 0;
      continue;
    }
    if (c == '+' || c == '-') {
      if (sign) return 0;
      sign = c == '-' ? -1 : 1;
    } else if (c == '.' || c == ',') {
      if (point) return 0;
      point = true;
      // A number such as ".5" gets an implied integer digit 0, which uses up one of the D places.
      if (intDigits == 0) {
        intDigits = 1;
        ++total;
      }
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (!point) {
        // Leading zeros count as well; more than D integer digits refuse the number, whereas
        // surplus fraction digits are dropped below.
        if (++intDigits > d) return 0;
        ++total;
        ip = ip * 10 + (c - '0');
      } else if (total < d) {
        fp = fp * 10 + (c - '0');
        ++fracDigits;
        ++total;
      }
    } else {
      return 0;
    }
  }
  if (!anyDigit) return 0;
  *pos = intDigits - 1;
  // Brings the fraction to D - 1 places. With D = 5, ".5" has fp 5 and one fraction digit, so it
  // becomes 5 * 1000 = 5000.
  if (point) fp *= Pow10(d - 1 - fracDigits);
  if (sign < 0) {
    ip = -ip;
    fp = -fp;
  }
  out->Int = static_cast<int32_t>(ip);
  out->Frac = static_cast<int32_t>(fp);
  return 1;
}

}  // namespace

int ParseLutNumber(const char* text, FixedPair* out, int* pos) {
  return ParseLutNumberN(text, static_cast<int>(strlen(text)), out, pos);
}

// ---------------------------------------------------------------------------
// Table text

int ParseLutLine(WindowRef parent, int table, const char* line) {
  // Takes the first two words of the line as input and output and ignores anything after them.
  // Returns 1 for a point added, 0 for a blank line and -1 after an error message.
  LutPoints& t = LutTablePoints(table);
  const char* p = line;
  while (*p && IsBlank(*p)) ++p;
  const char* w1 = p;
  while (*p && !IsBlank(*p)) ++p;
  const int n1 = static_cast<int>(p - w1);
  if (n1 == 0) return 0;
  if (t.PointCount >= kLutMaxPoints) {
    Message(parent, text_id::kLutTooManyPoints, kLutMsgError);
    return -1;
  }
  while (*p && IsBlank(*p)) ++p;
  const char* w2 = p;
  while (*p && !IsBlank(*p)) ++p;
  const int n2 = static_cast<int>(p - w2);
  FixedPair in, outv;
  int inPos, outPos;
  const bool inOk = ParseLutNumberN(w1, n1, &in, &inPos) != 0;
  // A missing second word has length 0 and fails here like any other bad number.
  if (!inOk || !ParseLutNumberN(w2, n2, &outv, &outPos)) {
    char word[40], number[12];
    const char* bad = inOk ? w2 : w1;
    int len = inOk ? n2 : n1;
    if (len > static_cast<int>(sizeof word) - 1) len = static_cast<int>(sizeof word) - 1;
    memcpy(word, bad, static_cast<size_t>(len));
    word[len] = 0;
    snprintf(number, sizeof number, "%d", t.PointCount + 1);
    Message(parent, text_id::kLutBadNumber, kLutMsgError, word, number);
    return -1;
  }
  LutPoint& pt = t.Points[t.PointCount];
  pt = LutPoint{};
  pt.In = pt.InCopy = in;
  pt.InPos = inPos;
  pt.Out = outv;
  pt.OutPos = pt.OutPosCopy = outPos;
  pt.OutScaled = JoinFixed(outv, outPos);
  // Counted last, so a refused line leaves the table as it was.
  ++t.PointCount;
  return 1;
}

int PrepareLut(WindowRef parent, int table) {
  LutPoints& t = LutTablePoints(table);
  const int n = t.PointCount;
  if (n <= 0) return 0;
  int i = 0;
  while (i < n && IsNegative(t.Points[i].In)) ++i;
  // Outward from the first non-negative input; a table of negative inputs
  // only is prepared from its last point down.
  const int start = i < n ? i : n - 1;
  // Each point needs its inner neighbour prepared first, hence the two passes away from the start.
  // For inputs -2, -1, 1, 3 the start is index 2: the first pass does 2, 1, 0 and the second 2, 3.
  // LinearizeReading depends on this when it picks its reference point.
  if (i > 0)
    for (int j = start; j >= 0; --j)
      if (PrepareLutSegment(parent, t, j, j == start ? j : j + 1) < 0) return -1;
  for (int k = i; k < n; ++k)
    if (PrepareLutSegment(parent, t, k, k == i ? k : k - 1) < 0) return -1;
  return 1;
}

// The result is 0 for the same quantity and prefix. 1000 stands for rows that cannot be compared:
// an index out of range or different quantities.
int PrefixDistance(int a, int b) {
  const int count = FunctionEntryCount();
  if (a < 0 || b < 0 || a >= count || b >= count) return 1000;
  const FunctionEntry* ea = FunctionRow(a);
  const FunctionEntry* eb = FunctionRow(b);
  if (!ea || !eb || ea->Quantity != eb->Quantity) return 1000;
  return ea->Prefix - eb->Prefix;
}

// ---------------------------------------------------------------------------
// Applying a table

void ShowLutMismatch() {
  LutMessageState& m = g_lut.messages;
  // State 0 means nothing reported, 1 a message held back while the host was busy, 2 a message
  // shown. Names must be filled in beforehand, as CheckLutFunction does.
  m.LutMsgState = 2;
  Message(nullptr, text_id::kLutFunctionMismatch, kLutMsgInfo, m.Names[0], m.Names[1]);
}

// A function of 0 or more is the range of a reading, and the result is the table's point count. A
// negative one asks whether row -function or one of its alternative ranges suits the table, and
// the result is that range. 0 means no table is in use, -1 that the table does not fit.
int CheckLutFunction(int channel, int function) {
  if (channel < 0 || channel >= kInputChannels) return 0;
  LutEntry& info = LutTableInfo(channel);
  const LutPoints& t = LutTablePoints(channel);
  if (!info.Active) return 0;
  LutMessageState& m = g_lut.messages;
  const char* special = g_host->SpecialDataName();
  bool mismatch = false;
  int fits = function;
  if (special) {
    // Special data switches the channel's table off, so later calls return 0 at the Active test.
    info.Active = 0;
    mismatch = true;
  } else if (function >= 0) {
    mismatch = PrefixDistance(t.Function, function) != 0;
  } else {
    const int f = -function;
    fits = -1;
    if (PrefixDistance(t.Function, f) == 0) {
      fits = f;
    } else if (const FunctionEntry* e = FunctionRow(f)) {
      for (int k = 0; k < e->AltCount && k < kMaxAltRanges; ++k)
        if (PrefixDistance(t.Function, e->AltRanges[k]) == 0) {
          fits = e->AltRanges[k];
          break;
        }
    }
    mismatch = fits < 0;
  }
  if (mismatch) {
    // One report at a time: until ResetLutMessages is called, further mismatches only return -1.
    if (m.LutMsgState != 0) return -1;
    const int shown = function >= 0 ? function : -function;
    CopyBounded(m.Names[0], special ? special : UnitOf(shown), sizeof m.Names[0]);
    CopyBounded(m.Names[1], UnitOf(t.Function), sizeof m.Names[1]);
    if (g_host->Busy())
      m.LutMsgState = 1;
    else
      ShowLutMismatch();
    return -1;
  }
  if (!g_host->Busy() && !m.LutQuestionAsked) {
    // Set before the question is put, so a call made while it is open does not ask again.
    // Answering no switches the tables of all channels off.
    m.LutQuestionAsked = 1;
    if (g_host->Message(nullptr, text_id::kLutUseTables, kLutMsgYesNo, nullptr, nullptr) == kLutAnswerNo) {
      for (int c = 0; c < kInputChannels; ++c) LutTableInfo(c).Active = 0;
      return 0;
    }
  }
  return function < 0 ? fits : t.PointCount;
}

// Converts the reading in place. Returns 0 with the reading untouched when no table applies, -1
// when it ends up without a value, and 1 when it was converted or became an overload.
int LinearizeReading(int channel, ReadingRec& r) {
  const int n = CheckLutFunction(channel, r.Range);
  if (n == 0) return 0;
  const int count = FunctionEntryCount();
  // The last row of the function table marks a linearised reading; it is set even when no value
  // results.
  r.Range = count - 1;
  r.Coupling = ' ';
  if (n < 0 || r.State == kStateEmpty || r.State == kStateNoValue) {
    r.Value = kNoValueNumber;
    r.Mantissa = kMantissaNoValue;
    r.State = kStateEmpty;
    return -1;
  }
  const LutPoints& t = LutTablePoints(channel);
  const int d = Digits();
  int32_t& digits = ChannelModel().DisplayDigits[channel];
  if (digits < d) digits = d;
  const FunctionEntry* lut = FunctionRow(count - 1);
  const double factor = lut ? lut->Factor : 1.0;
  if (r.State == kStateOverload) {
    // An overload is no point on the input axis: it stays an overload, in
    // the direction the table's output takes at that end.
    const bool upper = r.Mantissa >= 0 && r.Value >= 0;
    int sign = EndSlopeSign(t, upper);
    // EndSlopeSign tells how the output moves as the input rises, so it is reversed at the lower
    // end. An upper overload on a table with falling output thus becomes a negative one. A flat
    // end keeps the direction of the reading.
    if (!upper) sign = -sign;
    if (sign == 0) sign = upper ? 1 : -1;
    const LutPoint& end = t.Points[upper ? n - 1 : 0];
    r.DecPos = end.OutPos + 1 >= d ? 0 : end.OutPos + 1;
    MakeOverload(r, sign);
    return 1;
  }
  // DecPos is one more than the position used here, and 0 means no fraction digits, which is
  // position D - 1.
  int dp = r.DecPos - 1;
  if (dp < 0 || dp > d - 1) dp = d - 1;
  const FixedPair x = SplitFixed(r.Mantissa, dp);
  int lo = 0, hi = n - 1;
  // Ends with two neighbouring points. An input outside the table ends in the first or last
  // segment and is extrapolated along it.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (CompareFixed(x, t.Points[mid].In) < 0)
      hi = mid;
    else
      lo = mid;
  }
  int64_t mantissa = 0;
  int overload = 0;
  if (n == 1) {
    // A single point has no line to follow: only its exact input converts, and anything else is an
    // overload towards its side.
    const int c = CompareFixed(x, t.Points[0].In);
    if (c != 0) {
      r.DecPos = t.Points[0].OutPos + 1 >= d ? 0 : t.Points[0].OutPos + 1;
      MakeOverload(r, c);
      return 1;
    }
    r.DecPos = t.Points[0].OutPos + 1;
    mantissa = t.Points[0].OutScaled;
  } else {
    if (CompareFixed(x, t.Points[lo].In) < 0) hi = lo + 1;
    if (CompareFixed(x, t.Points[hi].In) > 0) lo = hi - 1;
    // Takes the end of the segment that lies farther from PrepareLut's starting point, because its
    // slope was computed against the other end. The lower end is taken when it is negative,
    // otherwise the upper.
    const LutPoint& ref = IsNegative(t.Points[lo].In) ? t.Points[lo] : t.Points[hi];
    // An exact hit returns the output as entered, with its own decimal position instead of the
    // segment's, which may have fewer decimals.
    if (CompareFixed(x, ref.In) == 0) {
      r.DecPos = ref.OutPos + 1;
      mantissa = ref.OutScaled;
    } else {
      // In 64 bits: a reading far outside the table is extrapolated, not
      // cut at the 32-bit limit.
      const int64_t m = JoinFixed64(x, ref.SegInPos);
      // With D = 5 and the points (0, 0) and (2, 10), an input of 1.5 gives m 15000 and o = (20000
      // - 15000) * 0.5 = 2500. The result is 10000 - 2500 = 7500 at DecPos 2, read as 7.500.
      const double o = (static_cast<double>(ref.SegIn) - m) * ref.Slope;
      r.DecPos = ref.SegOutPos + 1;
      const int64_t tenth = ChannelModel().Display.MaxDisplayCount / 10;
      const double off = ref.SegOut - o;
      if (std::fabs(off) > static_cast<double>(tenth) && r.DecPos >= d) {
        // No integer digit is left to gain, so the result is an overload already.
        overload = off < 0 ? -1 : 1;
      } else if (std::fabs(off) > 9e18) {
        // Beyond this size llround could not hold the result in 64 bits.
        overload = off < 0 ? -1 : 1;
      } else {
        int64_t w = ref.SegOut - std::llround(o);
        // Each step to one more integer digit divides by ten; a result that
        // still does not fit once the digits are used up is an overload.
        while (!overload && (w > tenth || w < -tenth)) {
          if (r.DecPos >= d) {
            overload = w < 0 ? -1 : 1;
          } else {
            ++r.DecPos;
            w /= 10;
          }
        }
        mantissa = w;
      }
    }
  }
  if (overload) {
    MakeOverload(r, overload);
    return 1;
  }
  r.Mantissa = Clamp32(mantissa);
  // A position after the last digit is stored as 0, the form the start of this method expects.
  if (r.DecPos >= d) r.DecPos = 0;
  // The last digit is worth 10 to the power DecPos - D: with D = 5, DecPos 2 and mantissa 7500 the
  // value is 7.5 times the factor.
  const double step = r.DecPos == 0 ? 1.0 : 1.0 / static_cast<double>(Pow10(d - r.DecPos));
  r.Value = r.Mantissa * step * factor;
  return 1;
}

// Carries the sample through a ReadingRec so that samples and readings share one conversion. Text
// is not among the fields copied back, so it still holds what it held before.
int ApplyLutToSample(int channel, SampleValue& v) {
  ReadingRec r{};
  r.DecPos = v.DecPos;
  r.Coupling = v.Coupling;
  r.Range = v.Range;
  r.State = v.State;
  r.Mantissa = v.Mantissa;
  r.Value = v.Value;
  const int result = LinearizeReading(channel, r);
  v.DecPos = r.DecPos;
  v.Coupling = r.Coupling;
  v.Range = r.Range;
  v.State = r.State;
  v.Mantissa = r.Mantissa;
  v.Value = r.Value;
  return result;
}

// ---------------------------------------------------------------------------
// Text and files

int FormatLutText(char* out, int size, int table) {
  if (size <= 0) return 0;
  out[0] = 0;
  const LutPoints& t = LutTablePoints(table);
  int len = 0;
  for (int i = 0; i < t.PointCount; ++i) {
    const LutPoint& p = t.Points[i];
    char in[40], o[40], line[96];
    FormatLutNumber(in, p.In, true);
    FormatLutNumber(o, SplitFixed(p.OutScaled, p.OutPosCopy), false);
    const int n = snprintf(line, sizeof line, "%s   %s\r\n", in, o);
    // Only whole lines are written, and the strict limit leaves room for the NUL; a line that does
    // not fit ends the text.
    if (len + n >= size) break;
    memcpy(out + len, line, static_cast<size_t>(n) + 1);
    len += n;
  }
  return len;
}

// Returns the number of points saved, 0 without touching the file when the table is empty, or -1
// after an error message.
int SaveLutFile(WindowRef parent, const char* path, int channel) {
  const LutPoints& t = LutTablePoints(channel);
  if (t.PointCount <= 0) return 0;
  FileHandle f = FileOpenWrite(path, nullptr, 2);
  if (f == kNoFile) {
    Message(parent, text_id::kLutFileNotCreated, kLutMsgError, path);
    return -1;
  }
  // Static because of its size, so the function must not be entered twice at once.
  static char text[kLutMaxPoints * 96 + 128];
  // Count, unit and label in the order ParseLutHeader reads them back.
  int len = snprintf(text, 128, "%d %s %s \r\n", static_cast<int>(t.PointCount), UnitOf(t.Function),
                     LutTableInfo(channel).Label);
  len += FormatLutText(text + len, static_cast<int>(sizeof text) - len, channel);
  for (int at = 0; at < len; at += 100) {
    const int piece = len - at < 100 ? len - at : 100;
    if (FileWrite(f, text + at, piece) != piece) {
      FileClose(f);
      Message(parent, text_id::kLutFileWriteError, kLutMsgError, path);
      return -1;
    }
  }
  FileClose(f);
  return t.PointCount;
}

int ParseLutHeader(const char* line, int* count, char* unit, int unitSize, char* label) {
  const char* p = line;
  while (*p && IsBlank(*p)) ++p;
  char* end = nullptr;
  const long n = strtol(p, &end, 10);
  // The number must end at a blank or at the end of the line, so "12x" is refused.
  if (end == p || (*end && !IsBlank(*end))) return 0;
  p = end;
  while (*p && IsBlank(*p)) ++p;
  int u = 0;
  while (*p && !IsBlank(*p)) {
    if (u < unitSize - 1) unit[u++] = *p;
    ++p;
  }
  unit[u] = 0;
  while (*p && IsBlank(*p)) ++p;
  // Both a unit and a label are required. A count beyond a million either way is then passed on as
  // -1, which fails the caller's range check.
  if (!u || !*p) return 0;
  // The label is the rest of the line: it may hold blanks ("deg C").
  char rest[kLutLineLimit + 1];
  CopyBounded(rest, p, sizeof rest);
  TrimRight(rest);
  CopyBounded(label, rest, kLutLabelSize + 1);
  TrimRight(label);
  *count = n < -1000000 || n > 1000000 ? -1 : static_cast<int>(n);
  return 1;
}

// Returns the number of points, or -1 on failure. Without a parent, a file that is missing or has
// a bad header fails silently. Active stays 0 after a successful load, so switching the table on
// is left to the caller.
int LoadLutFile(WindowRef parent, char* path, int channel) {
  char full[kMaxPath + 1] = {};
  FileHandle f = FileOpenRead(path, full);
  if (f == kNoFile) {
    if (parent) Message(parent, text_id::kLutFileNotOpened, kLutMsgError, path);
    return -1;
  }
  // The caller's buffer is overwritten with the full name, so it must have room for kMaxPath
  // characters.
  CopyBounded(path, full, kMaxPath);
  // Comes after the open: a file that cannot be opened leaves the old table in place, while a bad
  // header leaves an empty one.
  ClearLutTable(channel);
  LutPoints& t = LutTablePoints(channel);
  char line[kLutLineLimit + 2];
  int count = 0;
  char unit[16], label[kLutLabelSize + 1];
  int function = 0;
  if (FileReadLine(line, kLutLineLimit, f) && line[0] && ParseLutHeader(line, &count, unit, sizeof unit, label) &&
      count >= 1 && count <= kLutMaxPoints) {
    const int entries = FunctionEntryCount();
    // Row 0 and the last row, which LinearizeReading gives to converted readings, cannot be a
    // table's input. The first row with a matching unit wins. No match leaves function at 0, which
    // counts as an invalid file.
    for (int e = 1; e <= entries - 2 && !function; ++e)
      if (CompareTrimmed(UnitOf(e), unit) == 0) function = e;
  }
  if (!function) {
    FileClose(f);
    if (parent) {
      const char* name = strrchr(path, '\\');
      Message(parent, text_id::kLutFileInvalid, kLutMsgError, name ? name + 1 : path, ".MDL");
    }
    return -1;
  }
  t.Function = function;
  CopyBounded(LutTableInfo(channel).Label, label, kLutLabelSize + 1);
  int result = 1;
  for (;;) {
    if (!FileReadLine(line, kLutLineLimit, f)) break;
    const int r = ParseLutLine(parent, channel, line);
    if (r == 0) break;  // an empty line (or the end) ends the table
    if (r < 0) {
      result = -1;
      break;
    }
  }
  FileClose(f);
  // Slopes need the whole table, so they are computed only after the last line has been read.
  if (result > 0 && PrepareLut(parent, channel) < 0) result = -1;
  if (result < 0) {
    // A table that could not be read whole is no table: nothing half read
    // or unprepared may stay to convert readings.
    ClearLutTable(channel);
    return -1;
  }
  return t.PointCount;
}
