// The analog scale model of the channel windows.
#include "views/common/analog_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_helpers.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "core/shell/ui_utils.h"

namespace {

// The range index one past the last function row marks a calculated channel.
bool IsCalcRange(int range) { return range == FunctionEntryCount(); }

// Full scale in display digits from the reading's decimal position.
long FullScale(const SampleValue& s, bool calc) {
  // The result counts display digits without the unit's factor. BuildAutoScale applies that factor
  // afterwards, so labels can show plain digits.
  const long b = ChannelModel().Display.RangeBaseDigit;
  const int d = s.DecPos;
  if (calc) {
    static const long kCalc[] = {10, 100, 1000, 10000};
    // Calculated channels ignore the base digit: DecPos 2 gives 100, and any position outside 1 to
    // 4 gives 100000.
    return d >= 1 && d <= 4 ? kCalc[d - 1] : 100000;
  }
  if (ChannelModel().Family == kFamilyA) {
    switch (d) {
      case 1: return b;
      case 2: return 10 * b;
      // On range 20 the reading itself picks the full scale, which becomes ten times larger from
      // 310 upwards.
      case 3: return s.Range == 20 && s.Value >= 310 ? 1000 * b : 100 * b;
      case 4: return 1000 * b;
      default: return 10000 * b;
    }
  }
  if (d >= 1 && d <= 5) {
    long f = b;
    // One power of ten is added per position after the first: base digit 6 with DecPos 3 gives
    // 600.
    for (int i = 1; i < d; ++i) f *= 10;
    return f;
  }
  return 100000 * b;
}

// d counts divisions from the scale's start and may be negative or above divisions in the
// over-range. The result matters beyond drawing: InsertScaleLabels puts a label only at ticks of a
// kind above 1.
int TickKind(int divisions, bool symmetric, int d) {
  if (divisions == 30) {
    if (symmetric) {
      if (d == 0 || d == 15 || d == 30) return 3;
      return d == 5 || d == 10 || d == 20 || d == 25 ? 1 : 0;
    }
    if (d == 0 || d == 30) return 3;
    if (d == 10 || d == 20) return 2;
    return d == 5 || d == 15 || d == 25 ? 1 : 0;
  }
  if (symmetric) {
    if (d == 0 || d == 10 || d == 20) return 3;
    return d % 2 == 0 ? 1 : 0;
  }
  if (d == 0 || d == 20) return 3;
  if (d == 10) return 2;
  return d % 2 == 0 ? 1 : 0;
}

}  // namespace

AutoScaleGeometry AutoGeometry(int range) {
  const int b = ChannelModel().Display.RangeBaseDigit;
  // Base digits 3 and 6 divide evenly into thirds, so 30 divisions give round labels, such as 200
  // and 400 on a 600 scale.
  if ((b == 3 || b == 6) && !IsCalcRange(range)) return {30, 7, 5};
  return {20, 10, 4};
}

void BuildAutoScale(int channel, const SampleValue& s, AnalogScale* scale, int signedFlag, int symmetric) {
  // Saved before the memset clears it, because the side chosen below depends on the previous one.
  // With a full scale of 600, the scale turns negative below -100 and returns only above 100, so a
  // value hovering around zero does not flip it. The caller must therefore pass the same scale
  // object each time.
  const int oldReversed = scale->Reversed;
  const int bipolar = symmetric ? 1 : (signedFlag ? 1 : 0);
  memset(scale, 0, sizeof *scale);
  const int count = FunctionEntryCount();
  const bool calc = IsCalcRange(s.Range);
  const FunctionEntry* e = FunctionRow(s.Range);
  // The last function row takes its unit from the input channel's own table entry instead of the
  // row.
  if (s.Range == count - 1 && channel >= 0 && channel < kInputChannels) {
    CopyBounded(scale->UnitText, Settings().Luts.Entries[channel].Label, sizeof scale->UnitText);
  } else if (calc) {
    const CalcDefinition* def = CalcDefinitionAt(channel - kInputChannels);
    CopyBounded(scale->UnitText, def ? def->Unit : "", sizeof scale->UnitText);
  } else if (e) {
    CopyBounded(scale->UnitText, e->Unit, sizeof scale->UnitText);
  }
  scale->QuantityRow = e ? e->Quantity : 0;
  scale->Bipolar = bipolar;

  const AutoScaleGeometry g = AutoGeometry(s.Range);
  // A bipolar scale has over-range ticks on both sides: 20 divisions with 4 over-range give 29
  // ticks, a one-sided scale 25.
  scale->TickCount = g.Divisions + (bipolar ? 2 : 1) * g.OverRange + 1;
  scale->LabelCount = 2;
  scale->Labels[0].Pos = kScaleLeft;
  scale->Labels[1].Pos = kScaleRight;

  const long f = FullScale(s, calc);
  double factor = 1.0;
  char exponent[20] = "";
  if (calc) {
    // The factor of a calculated channel comes from the reading's text: "1.5E+03" yields "1E+03",
    // so 1000. Without a valid reading or an exponent it stays 1.
    const char* ePos = s.State == kStateValid ? strchr(s.Text, 'E') : nullptr;
    if (ePos) {
      char number[24];
      snprintf(number, sizeof number, "1%s", ePos);
      factor = atof(number);
      CopyBounded(exponent, ePos, sizeof exponent);
      TrimRight(exponent);
    }
  } else if (e) {
    factor = e->Factor;
  }

  const double high = f * factor;
  long number0 = 0, number1 = f;
  scale->Labels[1].Value = scale->ScaleHigh = scale->LimitHigh = high;
  scale->ScaleHighMilli = scale->LimitHighMilli = static_cast<int32_t>(f * 1000);
  if (symmetric) {
    scale->Labels[0].Value = scale->ScaleLow = scale->LimitLow = -high;
    scale->ScaleLowMilli = scale->LimitLowMilli = static_cast<int32_t>(-f * 1000);
    number0 = -f;
  } else if (bipolar && ((oldReversed == 0 && s.Value < -high / 6) || (oldReversed == 1 && s.Value <= high / 6))) {
    // The scale stays on the negative side until the value rises above a
    // sixth of full scale again.
    scale->Reversed = 1;
    // The labels now run from 0 at the left to -high at the right, while ScaleLow and ScaleHigh
    // stay in numeric order.
    scale->Labels[1].Value = -high;
    number1 = -f;
    scale->ScaleLow = scale->LimitLow = -high;
    scale->ScaleLowMilli = scale->LimitLowMilli = static_cast<int32_t>(-f * 1000);
    scale->ScaleHigh = scale->LimitHigh = 0;
    scale->ScaleHighMilli = scale->LimitHighMilli = 0;
  }
  snprintf(scale->Labels[0].Text, sizeof scale->Labels[0].Text, "%ld", number0);
  if (calc)
    snprintf(scale->Labels[1].Text, sizeof scale->Labels[1].Text, "%ld%s %s", number1, exponent, scale->UnitText);
  else if (scale->UnitText[0] == ' ')
    snprintf(scale->Labels[1].Text, sizeof scale->Labels[1].Text, "%ld%s", number1, scale->UnitText);
  else
    snprintf(scale->Labels[1].Text, sizeof scale->Labels[1].Text, "%ld %s", number1, scale->UnitText);
  scale->Labels[1].CarriesUnit = scale->Labels[1].Value != 0;

  for (int t = 0; t < scale->TickCount && t < kMaxScaleTicks; ++t) {
    // On a bipolar scale tick 0 lies OverRange divisions before the start, so d begins negative
    // and its position falls left of kScaleLeft.
    const int d = bipolar ? t - g.OverRange : t;
    ScaleTick& tick = scale->Ticks[t];
    tick.Pos = kScaleLeft + d * g.Width;
    tick.Kind = static_cast<int8_t>(TickKind(g.Divisions, symmetric != 0, d));
    // On a signed scale that is not symmetric, ticks before zero still count as inside, matching
    // the mirrored limit in UpdatePointerPos.
    tick.OutsideLimits = d > g.Divisions || (symmetric && d < 0) ? 1 : 0;
  }
  scale->Built = 1;
  // This comes last because it reads the tick kinds and moves the end label set above.
  InsertScaleLabels(scale, g.Divisions, bipolar ? g.OverRange : 0);
}

void InsertScaleLabels(AnalogScale* scale, int a, int b) {
  // The cast comes before the subtraction so that the difference cannot overflow 32 bits.
  double span = static_cast<double>(scale->ScaleHighMilli) - scale->ScaleLowMilli;
  double start = scale->ScaleLowMilli;
  if (scale->Reversed) {
    span = -span;
    start = scale->ScaleHighMilli;
  }
  // The rounding step follows the span: 600000 gives a step of 10000. A span below 1 keeps just
  // the labels it already has.
  const double size = std::fabs(span);
  double unit;
  if (size >= 10000000)
    unit = 1000000;
  else if (size >= 1000000)
    unit = 100000;
  else if (size >= 100000)
    unit = 10000;
  else if (size >= 10000)
    unit = 1000;
  else if (size >= 1000)
    unit = 100;
  else if (size >= 100)
    unit = 10;
  else if (size >= 1)
    unit = 1;
  else
    return;
  // Both ends are skipped since they have labels already, and the loop stops once the label array
  // is full.
  for (int i = 1; i < a && scale->LabelCount <= kMaxScaleLabels - 1; ++i) {
    const int t = b + i;
    if (t < 0 || t >= kMaxScaleTicks || scale->Ticks[t].Kind <= 1) continue;
    // The end label moves up one place; the new label takes its old place
    // and keeps its value and unit flag: only text and position are its own.
    const int last = scale->LabelCount - 1;
    scale->Labels[last + 1] = scale->Labels[last];
    ScaleLabel& l = scale->Labels[last];
    const double value = std::round((span * i / a + start) / unit) * unit;
    MsToText(l.Text, static_cast<long>(value));
    l.Pos = i * kScaleSpan / a + kScaleLeft;
    ++scale->LabelCount;
  }
}

// The overshoot t is measured in spans and compressed logarithmically: t = 1 moves the pointer
// about 0.05 of the scale past the end, t = 9 exactly one sixth. On a reversed scale span is
// negative too, so t still comes out positive.
double ScaleOverflowPos(int reversed, double start, double end, double span, double v) {
  if (span == 0) return kScaleLeft;
  if (reversed ? v > start : v < start) {
    const double t = (start - v) / span;
    // Keeps the logarithm's argument above zero.
    if (t <= -1) return kScaleLeft;
    // Beyond a tenfold overshoot (one sixth of the scale) the pointer is off
    // the scale; the test is on t itself so that no rounding of the
    // logarithm decides the edge.
    if (t > 9) return kPointerBelow;
    return -std::log10(t + 1) / 6 * kScaleSpan + kScaleLeft;
  }
  if (reversed ? v < end : v > end) {
    const double t = (v - end) / span;
    if (t <= -1) return kScaleLeft;
    if (t > 9) return kPointerAbove;
    return (std::log10(t + 1) / 6 + 1) * kScaleSpan + kScaleLeft;
  }
  return kScaleLeft;
}

PointerPlace UpdatePointerPos(const SampleValue& s, const AnalogScale& scale, int signedFlag) {
  PointerPlace p{kPointerNone, 0};
  const double v = s.Value;
  double low = scale.LimitLow, high = scale.LimitHigh;
  // A signed automatic scale shows one side at a time, but its alarm limits cover both: 0 to 600
  // is checked as -600 to 600. A value exactly on a limit raises no alarm.
  if (!scale.UserScale && signedFlag) {
    if (scale.LimitLow == 0) low = -scale.LimitHigh;
    if (scale.LimitHigh == 0) high = -scale.LimitLow;
  }
  p.Alarm = v < low || v > high ? 1 : 0;
  // InsertScaleLabels keeps the end label last, so the first and last labels give the ends however
  // many lie between.
  const int last = scale.LabelCount > 0 ? scale.LabelCount - 1 : 0;
  const double start = scale.Labels[0].Value, end = scale.Labels[last].Value;
  if (end == start) {
    // A scale without a span has no inside: only the side of the value counts.
    p.Pos = v < start ? kPointerBelow : (v > start ? kPointerAbove : kScaleLeft);
    return p;
  }
  // Dividing by the signed difference makes this run from 0 to 1 on reversed scales as well.
  const double e = (v - start) / (end - start);
  if (scale.UserScale) {
    if (e >= 0 && e <= 1)
      p.Pos = static_cast<int32_t>(e * kScaleSpan + kScaleLeft);
    else
      p.Pos = static_cast<int32_t>(ScaleOverflowPos(scale.Reversed, start, end, end - start, v));
    return p;
  }
  // The geometry must match the one BuildAutoScale used, or the pointer would not line up with the
  // ticks.
  const AutoScaleGeometry g = AutoGeometry(s.Range);
  // Divisions from the start, worked out with one rounding so that a value
  // on a division (the end of the over-range) lands on it on every build.
  const double ed = (v - start) * g.Divisions / (end - start);
  // The over-range is linear here and includes its last division: on a 0 to 600 scale with 30
  // divisions, 700 gives 35 and is still shown, while 701 is above.
  if (ed < -g.OverRange)
    p.Pos = kPointerBelow;
  else if (ed <= g.Divisions + g.OverRange)
    p.Pos = static_cast<int32_t>(ed * g.Width + kScaleLeft);
  else
    p.Pos = kPointerAbove;
  return p;
}
