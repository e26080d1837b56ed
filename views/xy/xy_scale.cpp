// The X-Y recorder's axes: values into pixel offsets along each slot's axis,
// automatic decade ranging or the user scale, and the axis description
// (full-scale number, unit, end texts, style, origin) that the paint and the
// side panel show.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/shell/ui_utils.h"
#include "views/common/channel_scales.h"
#include "views/common/scale_texts.h"
#include "views/xy/xy_points.h"

namespace {

// Offsets from 32765 to 32767 are marks, not pixels; dividing one would turn it into a false
// position on the plot.
bool IsMark(int32_t offset) { return offset >= kXyBelow && offset <= kXyNoPoint; }

// Entries from..to (exclusive) of one ring that hold an offset, divided
// after the axis grew.
void DivideOffsets(XyPointEntry* ring, XyRange range, int32_t to, int32_t n, int divisor) {
  if (divisor == 1) return;
  for (int32_t e = range.From; e != to; e = XyNext(e, n))
    if (!IsMark(ring[e].Offset)) ring[e].Offset = RescaledOffset(ring[e].Offset, divisor);
}

// Full scale maps to 2 * h pixels from the axis origin: 30 on a top of 60 with h = 200 gives 200.
// A zero top yields 0 instead of a division by zero.
int32_t Scaled(double value, double top, int h) {
  return top != 0 ? static_cast<int32_t>(value / top * 2.0 * h) : 0;
}

struct UserAxis {
  bool on = false;
  double span = 0, low = 0;
};

// Offsets on a user axis run from -h at the low end to h at the high end, around the plot's
// middle. With low 0, span 10 and h = 200, a value of 7.5 gives 0.75 * 400 - 200 = 100.
int32_t UserOffset(const UserAxis& u, double value, int h) {
  const double d = value - u.low;
  if (d < 0) return kXyBelow;
  if (d > u.span) return kXyAbove;
  return static_cast<int32_t>(d / u.span * 2.0 * h) - h;
}

// One scaling pass over the shown slots. Converting a point can enlarge its axis, and the offsets
// made before it are then divided to match, so full scale and end texts are settled only after all
// points are converted.
class XyScale {
 public:
  void Run(XyRange range);

 private:
  void InputEntry(int slot, int32_t e);
  void CalcEntry(int slot, int32_t e);
  void InputAxis(int slot);
  void CalcAxis(int slot);
  void AxisTexts(int slot);
  int Half(int slot) const { return slot == 0 ? s_->HalfWidth : s_->HalfHeight; }
  XyPointEntry* Ring(int slot) { return XyRings().Rings[XyRingOf(slot)]; }
  ChannelScaleState& Scale(int slot) { return table_->Channels[XyShownSlots().Slots[slot].Channel]; }

  XyRecState* s_ = nullptr;
  ChannelScaleStateTable* table_ = nullptr;
  FamilyScale fam_ = {};
  XyRange range_ = {0, 0};
  int32_t n_ = kXyMaxPoints;
  int slots_ = 0;
  int shared_ = 0;
  UserAxis user_[kXySlots];
};

void XyScale::InputEntry(int slot, int32_t e) {
  XyPointEntry& entry = Ring(slot)[e];
  const SampleValue& v = entry.Value;
  ChannelScaleState& cs = Scale(slot);
  XySlotScale& ss = s_->Slots[slot];
  // A reading without a value (state 0 or 1) is no point; its number is the
  // no-value code, which would otherwise land at the axis end.
  if (v.State < kStateValid) {
    entry.Offset = kXyNoPoint;
    return;
  }
  const int d = fam_.digits;
  // Wraps the decimal position into 0 to d - 1: with d = 5, DecPos 1 gives 0 and DecPos 0 gives 4.
  // The second modulo keeps a negative remainder out.
  const int sub = ((d + v.DecPos - 1) % d + d) % d;
  // The range with the smallest prefix among the points sets the axis. Within that range the
  // smallest position is kept.
  if (cs.AxisRange == 0 || RangePrefix(v.Range) < cs.AxisPrefix) {
    cs.AxisRange = v.Range;
    cs.AxisPrefix = RangePrefix(v.Range);
    cs.AxisSubPos = sub;
  } else if (cs.AxisRange == v.Range && sub < cs.AxisSubPos) {
    cs.AxisSubPos = sub;
  }
  cs.Coupling = v.Coupling;
  // A user scale belongs to one quantity. When the axis now measures another, the scale is dropped
  // and automatic ranging restarts from the new range's factor. Storing the range keeps this from
  // repeating at the next point.
  if (cs.AxisRange != 0 && RangeQuantity(cs.AxisRange) != RangeQuantity(cs.UserScaleRange)) {
    cs.UserScaleOn = 0;
    cs.UserScaleRange = cs.AxisRange;
    user_[slot].on = false;
    const double f = RangeFactor(cs.AxisRange);
    ss.SlotTop = (fam_.B + 1e-5) * f;
    ss.SlotLimit = (fam_.B + 0.10001) * f;
    ss.SlotDecade = 0;
  }
  const int h = Half(slot);
  if (user_[slot].on) {
    entry.Offset = UserOffset(user_[slot], v.Value, h);
    return;
  }
  bool overload = v.State == kStateOverload;
  if (!overload) {
    int m = 1;
    // Grows the axis a decade at a time until the value fits: with a limit of 60.1, a value of 450
    // takes one step to 601. When the range has no decade left, the value is treated as an
    // overload. A reading already marked as overload never enlarges the axis.
    while (std::fabs(v.Value) > ss.SlotLimit) {
      if (ss.SlotDecade >= RangeDecades(cs.AxisRange)) {
        overload = true;
        break;
      }
      ++ss.SlotDecade;
      ss.SlotTop *= 10;
      ss.SlotLimit *= 10;
      m = NextDivisor(m);
    }
    // Needed even if the loop ended in an overload, because the top has grown by then. Entry e
    // itself is excluded, as it is converted below with the new top.
    DivideOffsets(Ring(slot), range_, e, n_, m);
  }
  // Only a signed range can overflow downwards; otherwise the sign of the number is ignored.
  if (overload)
    entry.Offset = (RangeSigned(cs.AxisRange) && v.Value < 0) ? kXyBelow : kXyAbove;
  else
    entry.Offset = Scaled(v.Value, ss.SlotTop, h);
}

void XyScale::CalcEntry(int slot, int32_t e) {
  XyPointEntry& entry = Ring(slot)[e];
  const SampleValue& v = entry.Value;
  ChannelScaleState& cs = Scale(slot);
  XySlotScale& ss = s_->Slots[slot];
  if (v.State != kStateValid) {
    entry.Offset = kXyNoPoint;
    return;
  }
  int digit = v.DecPos, exponent = v.Exp3 / 3;
  // A mantissa above the family's M needs the next decade. Three digits make one exponent step, so
  // digit 2 with exponent 0 becomes digit 0 with exponent 1.
  if (std::abs(v.Mantissa) > fam_.M) {
    ++digit;
    if (digit == 3) {
      digit = 0;
      ++exponent;
    }
  }
  // For a calculated slot SlotLimit holds the base number B and never grows. With SlotLimit 60,
  // digit 1 and exponent 1 the top is 60 * 10^4 = 600000.
  auto take = [&]() {
    ss.SlotDecade = exponent;
    ss.SlotDigit = digit;
    ss.SlotTop = std::pow(10.0, digit + 3 * exponent) * ss.SlotLimit;
  };
  // Zero says nothing about the size of the values, so it follows an axis already fixed and does
  // not fix one. The first other value does; zeros converted before it lie at offset 0 and need no
  // division.
  if (v.Mantissa == 0) {
    if (ss.SlotFixed) {
      exponent = ss.SlotDecade;
      digit = ss.SlotDigit;
    }
  } else if (!ss.SlotFixed) {
    take();
    ss.SlotFixed = 1;
  }
  // Calculated channels have no measuring range, so this number fills AxisRange. CalcAxis reads a
  // zero there as an axis without values.
  const int marker = FunctionEntryCount();
  if (cs.AxisRange != marker) {
    cs.AxisRange = marker;
    cs.AxisSubPos = digit;
    take();
  }
  if (cs.AxisRange != cs.UserScaleRange) {
    cs.UserScaleOn = 0;
    cs.UserScaleRange = cs.AxisRange;
    user_[slot].on = false;
  }
  const int h = Half(slot);
  if (user_[slot].on) {
    entry.Offset = UserOffset(user_[slot], v.Value, h);
    return;
  }
  // k is how many decades the value needs beyond the axis: axis digit 2, exponent 0 against value
  // digit 1, exponent 1 gives 4 - 2 = 2, so older offsets are divided by 100. With k = 0 and a
  // higher exponent only the notation changes, and the offsets stay.
  const int k = (3 * exponent + digit) - (3 * ss.SlotDecade + ss.SlotDigit);
  if (k > 0 || (k == 0 && ss.SlotDecade < exponent)) {
    take();
    if (k > 0) DivideOffsets(Ring(slot), range_, e, n_, k == 1 ? 10 : k == 2 ? 100 : 0);
  }
  entry.Offset = Scaled(v.Value, ss.SlotTop, h);
}

void XyScale::InputAxis(int slot) {
  ChannelScaleState& cs = Scale(slot);
  XySlotScale& ss = s_->Slots[slot];
  cs.AxisStyle = kAxisBipolar;
  if (cs.AxisRange == 0) {
    cs.FullScale = 0;
    return;
  }
  if (user_[slot].on) {
    cs.AxisStyle = kAxisUser;
    cs.FullScale = -1;
    if (slot > 0) shared_ = kAxisUser;
    return;
  }
  int m = 1;
  const double factor = RangeFactor(cs.AxisRange);
  // Small values may have left the top below the range's own factor; it is raised here, and m
  // collects the steps for the division at the end.
  while (ss.SlotTop < factor && ss.SlotDecade < RangeDecades(cs.AxisRange)) {
    ++ss.SlotDecade;
    ss.SlotTop *= 10;
    ss.SlotLimit *= 10;
    m = NextDivisor(m);
  }
  const int style = RangeSigned(cs.AxisRange) ? kAxisSigned : kAxisUnipolar;
  cs.AxisStyle = style;
  if (slot > 0) shared_ |= style;
  const ChannelModelState& model = ChannelModel();
  const FunctionEntry* f = FunctionRow(cs.AxisRange);
  const int q = RangeQuantity(cs.AxisRange);
  const QuantityEntry* row =
      (model.Quantities && q >= 0 && q < model.QuantityCount) ? &model.Quantities[q] : nullptr;
  auto prefixFactor = [&](int k) {
    return (row && k >= 0 && k < row->PrefixCount && row->PrefixFactors[k] > 0) ? row->PrefixFactors[k] : 1.0;
  };
  // Starts at the smallest prefix seen and moves up while the top would be too long a number. With
  // B = 60, factors 1 and 1000 and a top of 60000, the second prefix is taken and the number
  // becomes 60.
  int k = cs.AxisPrefix;
  if (row)
    while (k < row->PrefixCount - 1 && ss.SlotTop / prefixFactor(k) > fam_.B * 100 + 0.002) ++k;
  const double t = ss.SlotTop / prefixFactor(k);
  // The tolerance must exceed the 1e-5 added to SlotTop: a top of 60.00001 has to count as 60, not
  // step up to 600.
  const double b = fam_.B + 3e-5;
  double full = fam_.B;
  if (t > b * 1000)
    full = fam_.B * 10000;
  else if (t > b * 100)
    full = fam_.B * 1000;
  else if (t > b * 10)
    full = fam_.B * 100;
  else if (t > b)
    full = fam_.B * 10;
  cs.FullScale = static_cast<int32_t>(full);
  const double top = cs.FullScale * prefixFactor(k);
  if (f) {
    std::snprintf(cs.UnitText, sizeof cs.UnitText, "%s", f->Unit);
    // The prefix replaces the unit's first character, so an empty unit is left alone.
    if (row && k >= 0 && k < row->PrefixCount && cs.UnitText[0]) cs.UnitText[0] = row->Prefixes[k];
  }
  // The top must reach the number shown at the axis end, or points would not agree with the text.
  while (m != 0 && ss.SlotTop < top) {
    ss.SlotTop *= 10;
    ss.SlotLimit *= 10;
    m = NextDivisor(m);
  }
  DivideOffsets(Ring(slot), range_, range_.To, n_, m);
}

void XyScale::CalcAxis(int slot) {
  ChannelScaleState& cs = Scale(slot);
  const XySlotScale& ss = s_->Slots[slot];
  cs.AxisStyle = kAxisBipolar;
  if (cs.AxisRange == 0) {
    cs.FullScale = 0;
    return;
  }
  YtCalcSource* calc = YtHost() ? YtHost()->Calc() : nullptr;
  const int k = XyShownSlots().Slots[slot].Channel - kInputChannels;
  std::snprintf(cs.UnitText, sizeof cs.UnitText, "%s", calc && k < calc->Count() ? calc->Unit(k) : "");
  if (user_[slot].on) {
    shared_ = kAxisUser;
    cs.AxisStyle = kAxisUser;
    cs.FullScale = -1;
    return;
  }
  shared_ |= kAxisSigned;
  cs.AxisStyle = kAxisSigned;
  static const int kPow[4] = {1, 10, 100, 1000};
  // Keeps the index inside kPow. With B = 60, digit 2 gives a full scale of 6000; the exponent is
  // added by the label.
  const int d = ss.SlotDigit < 0 ? 0 : ss.SlotDigit > 3 ? 3 : ss.SlotDigit;
  cs.FullScale = static_cast<int32_t>(fam_.B) * kPow[d];
}

void XyScale::AxisTexts(int slot) {
  ChannelScaleState& cs = Scale(slot);
  XySlotScale& ss = s_->Slots[slot];
  const bool calc = XyShownSlots().Slots[slot].Channel >= kInputChannels;
  // Turns the working styles into the final ones. The else matters: a signed axis that became
  // bipolar must not go on to unipolar.
  if (cs.AxisStyle == kAxisBipolar)
    cs.AxisStyle = kAxisUnipolar;
  else if (cs.AxisStyle == kAxisSigned)
    cs.AxisStyle = kAxisBipolar;
  // X keeps its own style. The Y axes take the shared one so that they agree on a zero line,
  // unless it is the user style, where each keeps its own.
  const int mode = (slot == 0 || shared_ == kAxisUser) ? cs.AxisStyle : shared_;
  const double power = std::pow(10.0, 3 * ss.SlotDecade);
  if (mode == kAxisUser) {
    if (calc) {
      FormatScaleValue(cs.AxisLowText, kYtAxisTextSize, cs.UserMin);
      FormatScaleValue(cs.AxisHighText, kYtAxisTextSize, cs.UserMax);
    } else {
      MsToText(cs.AxisLowText, cs.UserMinMilli);
      MsToText(cs.AxisHighText, cs.UserMaxMilli);
    }
  } else {
    if (calc) {
      FormatScaleLabel(cs.AxisHighText, kYtAxisTextSize, ss.SlotDecade, cs.FullScale);
      // The dialog's limits are plain values, so the exponent is multiplied in: full scale 600
      // with SlotDecade 1 gives 600000. A full scale of 0 leaves them untouched.
      if (cs.FullScale != 0) cs.UserMax = cs.FullScale * power;
    } else {
      std::snprintf(cs.AxisHighText, kYtAxisTextSize, "%d", static_cast<int>(cs.FullScale));
    }
    if (mode == kAxisBipolar) {
      if (calc) {
        FormatScaleLabel(cs.AxisLowText, kYtAxisTextSize, ss.SlotDecade, -static_cast<long>(cs.FullScale));
        if (cs.FullScale != 0) cs.UserMin = -cs.FullScale * power;
      } else if (RangeSigned(cs.AxisRange)) {
        std::snprintf(cs.AxisLowText, kYtAxisTextSize, "%d", -static_cast<int>(cs.FullScale));
      } else {
        // An unsigned input can land on a bipolar axis through the shared style; it has no
        // negative end to name.
        std::snprintf(cs.AxisLowText, kYtAxisTextSize, "0");
      }
    } else {
      std::snprintf(cs.AxisLowText, kYtAxisTextSize, "0");
      // Only the calculated channels keep their automatic range as the
      // dialog's start; an input channel's UserMin is the user's own.
      if (calc && cs.FullScale != 0) cs.UserMin = 0;
    }
  }
  // User offsets are centred on the middle as well, so only a unipolar axis starts at the plot's
  // edge.
  const bool middle = mode != kAxisUnipolar;
  if (slot == 0)
    ss.AxisOrigin = middle ? s_->MidX : s_->PlotLeft;
  else
    ss.AxisOrigin = middle ? s_->MidY : s_->PlotBottom;
  // Full scale is 2 * h pixels, but a bipolar axis has only h on either side: with h = 200, 400 /
  // 2 = 200.
  ss.AxisDivisor = mode == kAxisBipolar ? 2 : 1;
}

void XyScale::Run(XyRange range) {
  s_ = &XyState();
  table_ = &ChannelScales();
  fam_ = CurrentFamilyScale();
  range_ = range;
  // The rings wrap at the count they were filled with, so this is read from the store and not from
  // the settings.
  n_ = s_->StoreCount;
  slots_ = XyShownSlots().Count < kXySlots ? XyShownSlots().Count : kXySlots;
  // 1. Resets.
  for (int s = 0; s < slots_; ++s) {
    const int c = XyShownSlots().Slots[s].Channel;
    const int i = XyRingOf(s);
    ChannelScaleState& cs = Scale(s);
    XySlotScale& ss = s_->Slots[s];
    // Clearing AxisRange makes the first usable point choose the axis again; without the bit an
    // axis keeps the size it has grown to.
    if (s_->RescaleMask & (1u << i)) {
      ss.SlotTop = fam_.B + 1e-5;
      ss.SlotLimit = c < kInputChannels ? fam_.R + 1e-5 : fam_.B;
      ss.SlotDecade = 0;
      ss.SlotFixed = 0;
      cs.AxisRange = 0;
    }
    cs.Coupling = ScaleSnapshotOf(c).Coupling;
    // A user scale with equal ends has no span to divide by: it counts as off.
    user_[s] = UserAxis();
    if (cs.UserScaleOn == 1 && cs.UserMax != cs.UserMin) {
      user_[s].on = true;
      user_[s].span = cs.UserMax - cs.UserMin;
      user_[s].low = cs.UserMin;
    }
  }
  // 2. Conversion.
  for (int s = 0; s < slots_; ++s) {
    const int i = XyRingOf(s);
    const bool all = (s_->RescaleMask & (1u << i)) != 0;
    XyPointEntry* ring = Ring(s);
    for (int32_t e = range.From; e != range.To; e = XyNext(e, n_)) {
      // Finished offsets are kept unless the axis was reset, since growth has already corrected
      // them.
      if (!all && ring[e].Offset != kXyNoPoint) continue;
      if (i < kInputChannels)
        InputEntry(s, e);
      else
        CalcEntry(s, e);
    }
  }
  // 3., 4. Axis descriptions; 5. the shared style.
  shared_ = 0;
  // Every slot must add its style before the first text is made, because the Y texts depend on the
  // shared result.
  for (int s = 0; s < slots_; ++s) {
    if (XyShownSlots().Slots[s].Channel < kInputChannels)
      InputAxis(s);
    else
      CalcAxis(s);
  }
  if (shared_ == 0)
    shared_ = kAxisUnipolar;
  else if (shared_ == kAxisSigned)
    shared_ = kAxisBipolar;
  table_->SharedAxisStyle = shared_;
  // 6. Texts and origins.
  for (int s = 0; s < slots_; ++s) AxisTexts(s);
  // 7. End.
  s_->RescaleMask = 0;
  if (YtHost()) YtHost()->SetWaitCursor(0);
}

}  // namespace

void ScaleXyPoints(XyRange range) {
  XyScale scale;
  scale.Run(range);
}
