/*
 * Carries scales between the channel scale table and the display records, in both directions.
 * PrepareScaleCopy fills a working copy for the dialogs from the stored definition, the axis texts
 * or the user scale, and TakeUserScale brings the scale in a channel's own display record back
 * into the table. Input channels are prepared in thousandths, calculated channels in
 * floating-point values. The helpers have to run in order: BeginCopy overwrites the whole working
 * record, so the unit, quantity and ends are set after it.
 */
#include "views/common/scale_copies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"

namespace scale_copy {

bool IsCalc(int channel) { return channel >= kInputChannels && channel < kChannelCount; }

// The axis function of an input channel as the data shown read it (a sign
// included), or nullptr when it has none that names a range of the family.
const FunctionEntry* InputFunction(const ChannelScaleState& cs) {
  const ChannelModelState& m = ChannelModel();
  // Index 0 means no axis, and an index equal to FunctionCount is the mark of a calculated
  // channel; both are refused here.
  if (!m.Functions || cs.AxisRange <= 0 || cs.AxisRange >= m.FunctionCount) return nullptr;
  return DataFunctionRow(cs.AxisRange);
}

bool CalcAxis(const ChannelScaleState& cs) {
  const ChannelModelState& m = ChannelModel();
  // Calculated channels use the index just past the family's functions, the same number that
  // ApplyCalcScale stores.
  return m.Functions && cs.AxisRange == m.FunctionCount;
}

// An axis end text as a whole number of units, in thousandths.
int32_t AxisMilli(const char* text) {
  // Reading stops at the first character that is not a digit: "12.7" gives 12000, and a text
  // without a number gives 0.
  const long v = std::strtol(text, nullptr, 10);
  // 2147483 is the largest whole number whose thousandfold still fits into 32 bits.
  const long limit = 2147483L;
  return static_cast<int32_t>((v > limit ? limit : v < -limit ? -limit : v) * 1000);
}

// A stored end text as a number (',' read as '.'); 0 when unreadable.
double StoredEnd(const char* text) {
  char buffer[kScaleTextSize + 1];
  int n = 0;
  for (; text[n] && n < kScaleTextSize; ++n) buffer[n] = text[n] == ',' ? '.' : text[n];
  buffer[n] = 0;
  // A number at the front is enough: "1,5 V" gives 1.5.
  double v = 0;
  return std::sscanf(buffer, "%lf", &v) == 1 ? v : 0;
}

// The part every copy shares: the channel's own record as the base, the
// negated axis function and the user-scale flag.
ChannelDisplayRecord& BeginCopy(int n, int channel, const ChannelScaleState& cs) {
  ChannelDisplayRecord& w = DisplayRecord(kWorkRecord + n);
  // The copy also takes over the labels and ticks of the channel's own scale; they do not follow
  // the ends set later until the ticks are built again.
  w = DisplayRecord(channel);
  w.RangeIndex = -cs.AxisRange;
  w.Scale.UserScale = cs.UserScaleOn ? 1 : 0;
  w.Scale.Reversed = 0;
  return w;
}

void InputHead(ChannelDisplayRecord& w, const FunctionEntry& f, const ChannelScaleState& cs) {
  w.SignedRange = f.Signed;
  w.Scale.QuantityRow = f.Quantity;
  std::snprintf(w.Scale.UnitText, sizeof w.Scale.UnitText, "%s", cs.UnitText);
}

// Limits equal to the ends mean that no part of the scale counts as outside.
void SetMilliEnds(AnalogScale& s, int32_t lo, int32_t hi) {
  s.ScaleLowMilli = s.LimitLowMilli = lo;
  s.ScaleHighMilli = s.LimitHighMilli = hi;
}

}  // namespace scale_copy

using namespace scale_copy;

int PrepareScaleCopy(int channel) {
  if (channel < 0 || channel >= kChannelCount) return kScaleCopyNone;
  const ChannelScaleState& cs = ChannelScales().Channels[channel];
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[channel];
  if (IsCalc(channel)) {
    // Every return with kScaleCopyNone comes before BeginCopy, so the working copy then keeps its
    // former content.
    if (!CalcAxis(cs)) return kScaleCopyNone;
    ChannelDisplayRecord& w = BeginCopy(0, channel, cs);
    if (def.QuantityRow == ChannelModel().FunctionCount) {
      // Texts 0 and 1 are the scale ends, 2 and 3 the limits; the Milli values of an input channel
      // have the same order.
      w.Scale.ScaleLow = StoredEnd(def.Texts[0]);
      w.Scale.ScaleHigh = StoredEnd(def.Texts[1]);
      w.Scale.LimitLow = StoredEnd(def.Texts[2]);
      w.Scale.LimitHigh = StoredEnd(def.Texts[3]);
    } else {
      w.Scale.ScaleLow = w.Scale.LimitLow = cs.UserMin;
      w.Scale.ScaleHigh = w.Scale.LimitHigh = cs.UserMax;
    }
    return kScaleCopyCalc;
  }
  const FunctionEntry* f = InputFunction(cs);
  if (!f) return kScaleCopyNone;
  ChannelDisplayRecord& w = BeginCopy(0, channel, cs);
  InputHead(w, *f, cs);
  // Quantity 0 counts as no definition. The comparison keeps, for instance, stored voltage ends
  // from being offered on a resistance axis.
  if (!cs.UserScaleOn && def.QuantityRow != 0 && def.QuantityRow == f->Quantity) {
    w.Scale.ScaleLowMilli = def.Milli[0];
    w.Scale.ScaleHighMilli = def.Milli[1];
    w.Scale.LimitLowMilli = def.Milli[2];
    w.Scale.LimitHighMilli = def.Milli[3];
    std::snprintf(w.Scale.UnitText, sizeof w.Scale.UnitText, "%s", def.UnitText);
  } else if (!cs.UserScaleOn) {
    // Axis texts "-3" and "3" become the ends -3000 and 3000, with the limits at the same places.
    SetMilliEnds(w.Scale, AxisMilli(cs.AxisLowText), AxisMilli(cs.AxisHighText));
  } else {
    SetMilliEnds(w.Scale, cs.UserMinMilli, cs.UserMaxMilli);
  }
  return kScaleCopyInput;
}

void TakeUserScale(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  ChannelScaleState& cs = ChannelScales().Channels[channel];
  const AnalogScale& own = DisplayRecord(channel).Scale;
  if (!own.UserScale) {
    // Only the flag goes off; the ends and the range of the last user scale stay in the table.
    cs.UserScaleOn = 0;
    return;
  }
  cs.UserScaleOn = 1;
  // The ends hold for this axis function, so it is noted beside them.
  cs.UserScaleRange = cs.AxisRange;
  if (channel < kInputChannels) {
    // The table keeps the smaller value as minimum, whichever way round the record has them; the
    // direction of a reversed scale is not carried over. Calculated channels leave the thousandths
    // alone and pass on the floating-point ends below.
    cs.UserMinMilli = std::min(own.ScaleLowMilli, own.ScaleHighMilli);
    cs.UserMaxMilli = std::max(own.ScaleLowMilli, own.ScaleHighMilli);
  }
  cs.UserMin = std::min(own.ScaleLow, own.ScaleHigh);
  cs.UserMax = std::max(own.ScaleLow, own.ScaleHigh);
}
