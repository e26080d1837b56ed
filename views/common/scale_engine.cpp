/*
 * Turns the texts of a scale dialog or of the settings into a finished scale with rounded ends,
 * limits, ticks and labels. ApplyScaleText does so for a function found by its unit, in
 * thousandths, and writes into the record it is given; ApplyCalcScale does so for calculated
 * channels, in four-digit mantissas with a common exponent, and also stores the definition and the
 * axis. Both finish in BuildScaleTicks. ScaleTextForSettings runs the first on a scratch record
 * and keeps the result until CommitSettingsScale, called for the same channel, puts it in force.
 * Refusals are reported through two hooks, which stay silent until set.
 */
#include "views/common/scale_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "core/shell/ui_utils.h"
#include "views/common/analog_scale.h"
#include "views/common/channel_scales.h"
#include "views/common/scale_texts.h"

namespace {

ScaleLimitMessageHook g_limitHook = nullptr;

// The first word of a text: leading blanks skipped, up to the first
// character at or below blank.
void FirstWord(const char* text, char* out, int size) {
  while (*text && static_cast<unsigned char>(*text) <= ' ') ++text;
  int n = 0;
  // The cast keeps characters above 127, such as a micro or ohm sign in an 8-bit character set,
  // from comparing as negative and ending the word.
  while (text[n] && static_cast<unsigned char>(text[n]) > ' ' && n < size - 1) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Both texts must have ended; otherwise "V" would match "VA".
  return *a == *b;
}

// The function entry 1..count - 1 whose unit's first word is the unit's; -1.
int FindUnitFunction(const char* unit) {
  const ChannelModelState& m = ChannelModel();
  if (!m.Functions) return -1;
  char word[16];
  FirstWord(unit ? unit : "", word, sizeof word);
  // An empty unit is turned down here, as it would match a row whose unit is empty.
  if (!word[0]) return -1;
  // Exact spelling is tried over all rows before letter case is ignored, since case tells prefixes
  // apart: "mV" must not find an "MV" row that comes earlier in the table.
  for (int pass = 0; pass < 2; ++pass)
    for (int e = 1; e < m.FunctionCount; ++e) {
      char own[16];
      FirstWord(m.Functions[e].Unit, own, sizeof own);
      if (pass == 0 ? std::strcmp(own, word) == 0 : SameIgnoringCase(own, word)) return e;
    }
  return -1;
}

// Zero counts as one digit and a sign is not counted.
int DigitCount(long v) {
  if (v < 0) v = -v;
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

long Power10(int n) {
  long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

void SetScaleLimitMessageHook(ScaleLimitMessageHook hook) { g_limitHook = hook; }

// Takes thousandths and shows whole units. The result is -1 with or without a hook, and
// ApplyScaleText hands it on as its own.
int ShowScaleLimitMsg(long lower, long upper) {
  if (g_limitHook) g_limitHook(lower / 1000, upper / 1000);
  return -1;
}

// All checks come before the first write to *w, so a refused scale leaves the record as it was.
// The typed order of t1 and t2 decides the direction of the scale; the stored ends are sorted.
int ApplyScaleText(int channel, ChannelDisplayRecord* w, const char* t1, const char* t2, const char* t3,
                   const char* t4, const char* unit, int updateEnds, int messages) {
  const ChannelModelState& m = ChannelModel();
  const int e = FindUnitFunction(unit);
  if (e < 0 || !m.Quantities) return kScaleRefused;
  const FunctionEntry& fe = m.Functions[e];
  if (fe.Quantity < 0 || fe.Quantity >= m.QuantityCount) return kScaleRefused;
  const QuantityEntry& q = m.Quantities[fe.Quantity];
  // The prefix index is used for both the letters and the factors, so it is checked before either
  // is read.
  if (q.PrefixCount <= 0 || fe.Prefix < 0 || fe.Prefix >= q.PrefixCount) return kScaleRefused;
  const char prefix = q.Prefixes[fe.Prefix];
  const double f = q.PrefixFactors[fe.Prefix] > 0 ? q.PrefixFactors[fe.Prefix] : 1.0;
  // f belongs to the chosen prefix and turns shown units into base units; g belongs to the last
  // prefix of the quantity and sets how far the over-range ticks may reach.
  const double g = q.PrefixFactors[q.PrefixCount - 1] > 0 ? q.PrefixFactors[q.PrefixCount - 1] : 1.0;

  // The largest value in thousandths, from the range with the chosen prefix.
  long long largest = -1;
  // The function's own full scale is taken when its unit starts with the prefix, else that of the
  // first alternative range that does. The multiplication runs in 64 bits because a full scale
  // times 1000 may not fit into 32.
  if (fe.Unit[0] == prefix) largest = static_cast<long long>(fe.FullScale) * 1000;
  for (int i = 0; largest < 0 && i < fe.AltCount && i < kMaxAltRanges; ++i) {
    const int a = fe.AltRanges[i];
    if (a >= 0 && a <= m.FunctionCount && m.Functions[a].Unit[0] == prefix)
      largest = static_cast<long long>(m.Functions[a].FullScale) * 1000;
  }
  if (largest < 0) largest = static_cast<long long>(m.Display.MaxDisplayCount / 100000) * 1000000;
  // The cap lets both P and -P fit into 32 bits.
  if (largest > 2000000000LL) largest = 2000000000LL;
  if (largest < 0) largest = 0;
  const int32_t P = static_cast<int32_t>(largest);

  const char* texts[4] = {t1, t2, t3, t4};
  int32_t v[4];
  for (int i = 0; i < 4; ++i)
    if (!ParseScaleMilli(texts[i], P, &v[i])) return messages ? ShowScaleLimitMsg(-P, P) : kScaleRefused;

  AnalogScale& s = w->Scale;
  // v keeps the order of the texts for the direction of the scale, while these pairs are sorted
  // for storing.
  const int32_t low = v[0] < v[1] ? v[0] : v[1], high = v[0] < v[1] ? v[1] : v[0];
  const int32_t limLow = v[2] < v[3] ? v[2] : v[3], limHigh = v[2] < v[3] ? v[3] : v[2];
  // Limits on the ends are allowed. With ends 0 and 10, limits 2 and 12 are refused, and this
  // refusal shows no message.
  if (limLow < low || limHigh > high) return kScaleLimitOutside;

  // Equal ends: widen by one step in the fourth significant digit.
  long a = v[0], b = v[1];
  if (a == b) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%+09ld", a);
    int z = 0;
    while (z < 4 && digits[1 + z] == '0') ++z;
    // 1234567 is written as "+01234567"; one leading zero gives a step of 1000, so the ends become
    // 1233567 and 1235567. Small values have four or more leading zeros and move by 1.
    const long step = Power10(4 - z);
    // Each end moves only while it stays within -P and P; at P itself just the lower one moves.
    if (a - step >= -static_cast<long>(P)) a -= step;
    if (b + step <= static_cast<long>(P)) b += step;
  }
  // An empty span leaves nothing to divide: the scale is refused rather than
  // built with zero divisions.
  if (a == b) return messages ? ShowScaleLimitMsg(-P, P) : kScaleRefused;

  // Round both ends to the span's second digit.
  const int sp = DigitCount(std::labs(a - b)) - 2;
  int32_t phase[2] = {0, 0};
  // Ends -12345 and 30000 have a span of 42345, so the step is 1000, the ends become -12000 and
  // 30000 and the phases 2 and 0. Division cuts towards zero. Spans below 100 stay unrounded with
  // phase 0.
  if (sp >= 1) {
    const long unitStep = Power10(sp);
    a = a / unitStep * unitStep;
    b = b / unitStep * unitStep;
    phase[0] = static_cast<int32_t>(std::labs(a) / unitStep % 10);
    phase[1] = static_cast<int32_t>(std::labs(b) / unitStep % 10);
  }

  w->RangeIndex = e;
  w->SignedRange = 1;
  s.Reversed = 0;
  s.ScaleLowMilli = low;
  s.ScaleHighMilli = high;
  s.LimitLowMilli = limLow;
  s.LimitHighMilli = limHigh;
  // Without updateEnds the record keeps the ends as typed, although the ticks below still run
  // between the rounded ones.
  if (updateEnds) {
    s.ScaleLowMilli = static_cast<int32_t>(a < b ? a : b);
    s.ScaleHighMilli = static_cast<int32_t>(a < b ? b : a);
  }
  s.ScaleLow = s.ScaleLowMilli * 0.001 * f;
  s.ScaleHigh = s.ScaleHighMilli * 0.001 * f;
  s.LimitLow = s.LimitLowMilli * 0.001 * f;
  s.LimitHigh = s.LimitHighMilli * 0.001 * f;
  s.QuantityRow = fe.Quantity;
  s.Bipolar = w->SignedRange;
  // The first character of a function's unit is its prefix place, so the prefix replaces it
  // instead of being put in front.
  std::snprintf(s.UnitText, sizeof s.UnitText, "%c%s", prefix, fe.Unit[0] ? fe.Unit + 1 : "");

  const int32_t ends[2] = {static_cast<int32_t>(a), static_cast<int32_t>(b)};
  BuildScaleTicks(channel, w, ends, phase, prefix, f, g, -P, P, updateEnds);
  return kScaleApplied;
}

// Lays out the end labels, the ticks between them and the over-range ticks. The record's limits,
// unit text and RangeIndex must be set before the call, because they are read here. The values are
// thousandths that f turns into base units; for a calculated channel they are mantissas with a
// matching f.
void BuildScaleTicks(int channel, ChannelDisplayRecord* w, const int32_t values[2], const int32_t phase[2],
                     char prefix, double f, double g, int32_t lower, int32_t upper, int flag) {
  AnalogScale& s = w->Scale;
  const long A = values[0], B = values[1];
  long n = std::labs(A - B);
  while (n != 0 && n % 10 == 0) n /= 10;
  // The significant digits of the span are the number of divisions: 42000 gives 42. A single digit
  // is too coarse, so a span of 5000 gives 50 instead of 5. The next line keeps an empty span from
  // leading to a division by zero.
  if (n < 10) n *= 10;
  if (n < 1) n = 1;
  // Room for the over-range ticks in the tick array.
  if (n > kMaxScaleTicks - 19) n = kMaxScaleTicks - 19;
  const int N = static_cast<int>(n);
  const int medium = N < 20 ? 5 : 10;

  // The number of ticks from an end to the next full ten when counting upwards: 12000 with phase 2
  // gives 8, -12000 gives 2. The outer remainder turns 10 into 0.
  for (int i = 0; i < 2; ++i) s.TickPhase[i] = values[i] >= 0 ? (10 - phase[i]) % 10 : phase[i];
  s.Reversed = A >= B;
  s.TickCount = N + 1;
  s.LabelCount = 2;

  // The two end labels.
  const ChannelModelState& m = ChannelModel();
  const bool calc = channel >= kInputChannels;
  // The last function row takes its unit from the channel's entry in Luts rather than from the
  // unit text.
  const bool table = !calc && w->RangeIndex == m.FunctionCount - 1;
  for (int i = 0; i < 2; ++i) {
    ScaleLabel& l = s.Labels[i];
    const long v = values[i];
    char number[24];
    if (calc && channel < kChannelCount)
      std::snprintf(number, sizeof number, "%s", Settings().ScaleDefs.Entries[channel].Texts[i]);
    else
      MsToText(number, v);
    if (v == 0)
      std::snprintf(l.Text, sizeof l.Text, "%s", number);
    else if (calc)
      std::snprintf(l.Text, sizeof l.Text, "%s %s", number, s.UnitText);
    else if (table && channel >= 0 && channel < kInputChannels)
      std::snprintf(l.Text, sizeof l.Text, "%s %s", number, Settings().Luts.Entries[channel].Label);
    else if (prefix == ' ')
      std::snprintf(l.Text, sizeof l.Text, "%s %s", number, s.UnitText[0] ? s.UnitText + 1 : "");
    else
      std::snprintf(l.Text, sizeof l.Text, "%s %c%s", number, prefix, s.UnitText[0] ? s.UnitText + 1 : "");
    l.Value = v * 0.001 * f;
    l.Pos = i == 0 ? kScaleLeft : kScaleRight;
    // A zero is written without a unit, which this flag records for the label.
    l.CarriesUnit = l.Value != 0;
  }

  // Unlike TickPhase, this follows the direction of the scale. Away from zero, 12000 to 30000, the
  // first full ten is 8 ticks in, at 20000; towards zero, 35000 to 12000, it is 5 ticks in, at
  // 30000.
  const int u = ((A >= 0 && A < B) || (A < 0 && B < A)) ? (10 - phase[0]) % 10 : phase[0];
  const int hiddenAbove = flag ? 61 : 41;
  for (int t = 0; t <= N; ++t) {
    ScaleTick& k = s.Ticks[t];
    // Multiplying before dividing puts the last tick exactly at kScaleRight; with 42 divisions the
    // ticks are 5 apart.
    k.Pos = t * kScaleSpan / N + kScaleLeft;
    const double value = f * (static_cast<double>(B - A) * t / N + A) * 0.001;
    // This test comes first, so a scale with too many ticks hides the two end ticks as well.
    // Below, t - u may be negative, which does not matter for a remainder compared with 0.
    if (s.TickCount > hiddenAbove)
      k.Kind = -1;
    else if (t % N == 0)
      k.Kind = 3;
    else if ((t - u) % medium == 0)
      k.Kind = 2;
    else if ((t - u) % 5 == 0)
      k.Kind = 1;
    else
      k.Kind = 0;
    k.OutsideLimits = value < s.LimitLow || value > s.LimitHigh;
  }
  // Kept before the over-range ticks raise TickCount; this is the number that ScaleTextForSettings
  // reports.
  s.TickCountCopy = s.TickCount;
  s.MediumTickPeriod = medium;
  s.SmallTickPeriod = 5;

  // Over-range ticks, alternately beyond the right and the left end.
  const double left = A * 0.001 * f, right = B * 0.001 * f, span = right - left;
  const double lo = lower * g * 0.001, hi = upper * g * 0.001;
  // Each tick lies a whole number of spans beyond an end. From 0 to 10 with a reach of -30 to 30,
  // the right side shows 20 and 30 and hides the rest. The at most 18 ticks fill the array exactly
  // when N has its largest value of 111: 112 + 18 = 130.
  for (int k = 1; k <= 9; ++k)
    for (int side = 0; side < 2; ++side) {
      if (s.TickCount >= kMaxScaleTicks) break;
      const double value = side == 0 ? right + k * span : left - k * span;
      ScaleTick& tick = s.Ticks[s.TickCount++];
      tick.Kind = (value >= lo && value <= hi) ? 1 : -1;
      tick.OutsideLimits = 1;
      tick.Pos = static_cast<int32_t>(ScaleOverflowPos(s.Reversed, left, right, span, value));
    }
  // Comes last because the rounded labels go to the ticks placed above.
  InsertScaleLabels(&s, N, 0);
}

namespace {

CalcScaleMessageHook g_calcHook = nullptr;

int CalcScaleRefused(int messages) {
  if (messages && g_calcHook) g_calcHook();
  return -1;
}

// A null or empty text fails, and so does one that does not begin with a number; whatever follows
// the number is ignored.
bool ReadCalcValue(const char* text, double* v) {
  char buf[64];
  int n = 0;
  for (; text && text[n] && n < static_cast<int>(sizeof buf) - 1; ++n)
    buf[n] = text[n] == ',' ? '.' : text[n];
  buf[n] = 0;
  return std::sscanf(buf, "%lf", v) == 1;
}

// A value to four significant digits: its text, a signed 4-digit mantissa
// and the decimal exponent x with value = mantissa x 10^(x - 4).
constexpr int kZeroExponent = -1000;
bool FormatFour(double value, char* text, int size, long* mantissa, int* exponent) {
  // A zero gets kZeroExponent, far below real exponents, so that it never decides the common
  // exponent in PrepareCalcScale.
  SampleValue s = {};
  if (!FormatCalcSample(&s, value, 4)) return false;
  const char* p = s.Text;
  while (*p == ' ') ++p;
  std::snprintf(text, size, "%s", p);
  *mantissa = s.Mantissa / 1000;
  *exponent = *mantissa == 0 ? kZeroExponent : s.DecPos + 1 + 3 * s.Exp3;
  return true;
}

// A negative n divides instead; at most one of the two loops runs.
double PowerOfTen(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  for (int i = 0; i > n; --i) p /= 10;
  return p;
}

}  // namespace

void SetCalcScaleMessageHook(CalcScaleMessageHook hook) { g_calcHook = hook; }

void FormatPrefixValue(double value, char* out, int size) {
  if (size <= 0) return;
  SampleValue s = {};
  FormatCalcSample(&s, value, 4);
  char text[sizeof s.Text + 1];
  const char* p = s.Text;
  while (*p == ' ') ++p;
  std::snprintf(text, sizeof text, "%s", p);
  const char letter = ExpToPrefix(text);
  if (letter)
    std::snprintf(out, size, "%s%c", text, letter);
  else
    std::snprintf(out, size, "%s", text);
}

namespace {

// A calculated channel's scale as the texts give it, before anything is
// stored: the four values, their formatted texts and mantissas, the common
// exponent and the phase digit.
struct CalcScaleParts {
  double v[4];
  char formatted[4][kScaleTextSize];
  long m[4];
  int X;
  int32_t phaseDigit;
};

// Brings the four values to one exponent, so that ends and limits can be compared and rounded as
// whole numbers. It stores nothing outside *p, which may be partly filled when it returns false.
bool PrepareCalcScale(const char* t1, const char* t2, const char* t3, const char* t4, CalcScaleParts* p) {
  double* v = p->v;
  long* m = p->m;
  // A missing limit text takes the end at its place; the two end texts are required.
  const char* texts[4] = {t1, t2, (t3 && t3[0]) ? t3 : t1, (t4 && t4[0]) ? t4 : t2};
  for (int i = 0; i < 4; ++i)
    if (!ReadCalcValue(texts[i], &v[i])) return false;
  // The ends are sorted, so a calculated channel's scale does not run backwards, whatever order
  // was typed.
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[2] > v[3]) std::swap(v[2], v[3]);
  // Limits beyond an end are pulled in rather than refused. If that leaves them equal, they open
  // to the whole scale: ends 0 and 10 with limits 20 and 30 give limits 0 and 10.
  for (int i = 2; i < 4; ++i) {
    if (v[i] < v[0]) v[i] = v[0];
    if (v[i] > v[1]) v[i] = v[1];
  }
  if (v[2] == v[3]) {
    v[2] = v[0];
    v[3] = v[1];
  }

  int x[4];
  for (int i = 0; i < 4; ++i)
    if (!FormatFour(v[i], p->formatted[i], kScaleTextSize, &m[i], &x[i])) return false;
  int X = kZeroExponent;
  for (int i = 0; i < 4; ++i)
    if (x[i] > X) X = x[i];
  if (X == kZeroExponent) X = 1;
  for (int i = 0; i < 4; ++i) {
    // With the values 5 and 100 the exponents are 1 and 3: the mantissa 5000 is divided twice to
    // 50, beside 1000 for 100. Differences of 4 or more leave no digit, which also covers the
    // exponent of zero.
    const int d = X - x[i];
    if (d >= 4)
      m[i] = 0;
    else
      for (int k = 0; k < d; ++k) m[i] /= 10;
  }
  // Ends that became equal are moved one step apart. A positive pair lowers its low end and any
  // other raises its high end, so a negative mantissa does not grow beyond four digits.
  if (m[0] == m[1]) {
    if (m[1] > 0)
      m[0] -= 1;
    else
      m[1] += 1;
  }
  // The step goes up while there is room below the upper end, else down, so the limits stay within
  // the ends.
  if (m[2] == m[3]) {
    if (m[3] < m[1])
      m[3] += 1;
    else
      m[2] -= 1;
  }
  const int sp = DigitCount(m[1] - m[0]) - 2;
  p->phaseDigit = 0;
  // Mantissas -1234 and 5678 have a span of 6912, so the step is 100, the ends become -1200 and
  // 5600 and the phase digit is 2, that of the low end.
  if (sp >= 1) {
    const long unitStep = Power10(sp);
    m[0] = m[0] / unitStep * unitStep;
    m[1] = m[1] / unitStep * unitStep;
    p->phaseDigit = static_cast<int32_t>(std::labs(m[0]) / unitStep % 10);
  }
  const double scaleFactor = PowerOfTen(X - 4);
  for (int i = 0; i < 4; ++i) {
    // Values and texts are made again from the rounded mantissas, so that both say the same.
    v[i] = m[i] * scaleFactor;
    long unusedM;
    int unusedX;
    if (!FormatFour(v[i], p->formatted[i], kScaleTextSize, &unusedM, &unusedX)) return false;
  }
  p->X = X;
  return true;
}

}  // namespace

// Runs the same checks as ApplyCalcScale without storing anything.
int CheckCalcScale(const char* t1, const char* t2, const char* t3, const char* t4) {
  CalcScaleParts parts;
  return PrepareCalcScale(t1, t2, t3, t4, &parts) ? 1 : 0;
}

int ApplyCalcScale(int messages, int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                   int mode) {
  // A channel that is not a calculated one returns 1 with nothing done; -1 is returned for refused
  // texts.
  if (channel < kInputChannels || channel >= kChannelCount) return 1;
  CalcScaleParts parts;
  if (!PrepareCalcScale(t1, t2, t3, t4, &parts)) return CalcScaleRefused(messages);
  double* v = parts.v;
  long* m = parts.m;
  char (&formatted)[4][kScaleTextSize] = parts.formatted;
  const int X = parts.X;
  const int32_t phaseDigit = parts.phaseDigit;

  // Accepted: store the definition, the window's scale and the axis.
  const ChannelModelState& model = ChannelModel();
  const CalcDefinition* def = CalcDefinitionAt(channel - kInputChannels);
  const char* unit = def ? def->Unit : "";
  ScaleDefEntry& stored = Settings().ScaleDefs.Entries[channel];
  std::snprintf(stored.UnitText, sizeof stored.UnitText, "%s", unit);
  // Must come before BuildScaleTicks, which reads the end labels of a calculated channel from
  // these stored texts.
  for (int i = 0; i < 4; ++i) std::snprintf(stored.Texts[i], sizeof stored.Texts[i], "%s", formatted[i]);
  stored.Mode = mode;
  stored.QuantityRow = model.FunctionCount;

  ChannelDisplayRecord temp = {};
  AnalogScale& s = temp.Scale;
  s.ScaleLow = v[0];
  s.ScaleHigh = v[1];
  s.LimitLow = v[2];
  s.LimitHigh = v[3];
  s.ScaleLowMilli = TextToMilli(formatted[0], static_cast<int32_t>(m[0]));
  s.ScaleHighMilli = TextToMilli(formatted[1], static_cast<int32_t>(m[1]));
  s.LimitLowMilli = TextToMilli(formatted[2], static_cast<int32_t>(m[2]));
  s.LimitHighMilli = TextToMilli(formatted[3], static_cast<int32_t>(m[3]));
  temp.RangeIndex = model.FunctionCount;
  // The row at FunctionCount is read, so the table has to be one row longer than that count.
  s.QuantityRow = model.Functions ? model.Functions[model.FunctionCount].Quantity : 0;
  s.Bipolar = 1;
  std::snprintf(s.UnitText, sizeof s.UnitText, "%s", unit);
  const int32_t ends[2] = {static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1])};
  const int32_t phases[2] = {phaseDigit, phaseDigit};
  // BuildScaleTicks multiplies by 0.001, so 10^(X - 1) here gives the mantissas their weight of
  // 10^(X - 4).
  const double f = PowerOfTen(X - 1);
  BuildScaleTicks(channel, &temp, ends, phases, ' ', f, f, -100000, 100000, 0);
  AnalogScale& own = DisplayRecord(channel).Scale;
  // Mode 1 puts the new scale in force; any other mode turns the user scale off and leaves the
  // rest of the record's scale alone.
  if (mode == 1) {
    own = s;
    own.UserScale = 1;
    own.Built = 1;
  } else {
    own.UserScale = 0;
  }

  ChannelAxisEntry& axis = Settings().Axes.Entries[channel];
  axis.Function = axis.DefFunction = model.FunctionCount;
  axis.Mode = mode;
  for (int i = 0; i < 4; ++i) axis.Values[i] = v[i];
  const double span = v[1] - v[0];
  // The limits are stored as fractions of the span, 0 at the low and 1 at the high end; a
  // vanishing span takes the whole range instead of dividing.
  if (span > 1e-30) {
    axis.LimitFractions[0] = (v[2] - v[0]) / span;
    axis.LimitFractions[1] = (v[3] - v[0]) / span;
  } else {
    axis.LimitFractions[0] = 0;
    axis.LimitFractions[1] = 1;
  }
  if (axis.LimitFractions[0] < 0) axis.LimitFractions[0] = 0;
  if (axis.LimitFractions[1] > 1) axis.LimitFractions[1] = 1;
  // The ends in 2000ths of the span, counted from zero: -1 to 3 gives -500 and 1500.
  axis.Span[1] = span > 0 ? static_cast<int32_t>(2000 * v[1] / span) : 0;
  axis.Span[0] = axis.Span[1] - 2000;
  axis.TickPhase = 0;
  char two[32];
  std::snprintf(two, sizeof two, "%.1e", span);
  // The two digits around the decimal point give the divisions: a span of 42 is written "4.2e+01"
  // and gives 42, a span of 5000 gives 50. A text without digits there gives 0 and the fallback
  // below.
  const int n = (two[0] >= '0' && two[0] <= '9' && two[2] >= '0' && two[2] <= '9')
                    ? (two[0] - '0') * 10 + (two[2] - '0')
                    : 0;
  if (n != 0) {
    axis.TickCount = n + 1;
    axis.MediumPeriod = n < 20 ? 5 : 10;
    axis.SmallPeriod = 5;
    axis.TickPhase = v[0] >= 0 ? (10 - phaseDigit) % 10 : phaseDigit;
  } else {
    axis.TickCount = axis.MediumPeriod = axis.SmallPeriod = 2;
  }
  std::snprintf(axis.UnitText, sizeof axis.UnitText, "%s", unit);
  std::snprintf(axis.StartText, sizeof axis.StartText, "%s", stored.Texts[0]);
  std::snprintf(axis.EndText, sizeof axis.EndText, "%s", stored.Texts[1]);
  return 1;
}

namespace {
// The last scale that ScaleTextForSettings accepted and its channel, waiting for
// CommitSettingsScale; there is one place, so a later accepted call replaces it.
ChannelDisplayRecord g_settingsScale;
int g_settingsChannel = -1;
}  // namespace

// Works without messages and without touching the channel's own record. When the texts are
// refused, *out and the scale kept from an earlier call stay unchanged.
int ScaleTextForSettings(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                         const char* unit, int updateEnds, ScaleTextResult* out) {
  if (channel < 0 || channel >= kInputChannels) return kScaleRefused;
  ChannelDisplayRecord w = {};
  const int r = ApplyScaleText(channel, &w, t1, t2, t3, t4, unit, updateEnds, 0);
  if (r != kScaleApplied) return r;
  const AnalogScale& s = w.Scale;
  *out = ScaleTextResult{};
  out->Function = w.RangeIndex;
  out->QuantityRow = s.QuantityRow;
  // In the order of the texts: the start first, with the limit beside it.
  const bool rev = s.Reversed != 0;
  // The record holds sorted values, so a reversed scale swaps them back: the texts "10" and "0"
  // return 10 first, with the upper limit beside it.
  const double values[4] = {rev ? s.ScaleHigh : s.ScaleLow, rev ? s.ScaleLow : s.ScaleHigh,
                            rev ? s.LimitHigh : s.LimitLow, rev ? s.LimitLow : s.LimitHigh};
  const int32_t milli[4] = {
      rev ? s.ScaleHighMilli : s.ScaleLowMilli, rev ? s.ScaleLowMilli : s.ScaleHighMilli,
      rev ? s.LimitHighMilli : s.LimitLowMilli, rev ? s.LimitLowMilli : s.LimitHighMilli};
  for (int i = 0; i < 4; ++i) {
    out->Values[i] = values[i];
    out->Milli[i] = milli[i];
    char text[16];  // an int32 of milli-units is at most "-2147483.648"
    MsToText(text, milli[i]);
    std::snprintf(out->Texts[i], sizeof out->Texts[i], "%s", text);
  }
  out->TickCount = s.TickCountCopy;
  out->MediumPeriod = s.MediumTickPeriod;
  out->SmallPeriod = s.SmallTickPeriod;
  out->TickPhase = s.TickPhase[0];
  std::snprintf(out->UnitText, sizeof out->UnitText, "%s", s.UnitText);
  g_settingsScale = w;
  g_settingsChannel = channel;
  return kScaleApplied;
}

void CommitSettingsScale(int channel) {
  // Does nothing when the kept scale belongs to another channel.
  if (channel != g_settingsChannel) return;
  AnalogScale& own = DisplayRecord(channel).Scale;
  own = g_settingsScale.Scale;
  // The flags are set after the copy, which would overwrite them with the zeros of the scratch
  // record.
  own.UserScale = 1;
  own.Built = 1;
}

// Ends the user scale in the scale table, the display record and both settings entries, since each
// has its own flag or mode. The stored texts and end values stay.
void ClearChannelScale(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  ChannelScaleState& views = ChannelScales().Channels[channel];
  views.UserScaleOn = 0;
  views.UserScaleRange = 0;
  AnalogScale& own = DisplayRecord(channel).Scale;
  own.Built = 0;
  own.UserScale = 0;
  Settings().ScaleDefs.Entries[channel].Mode = 0;
  Settings().Axes.Entries[channel].Mode = 0;
}
