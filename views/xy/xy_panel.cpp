/*
 * Formats the texts for channel ranges, readout values, statistics and times into buffers the
 * caller supplies. Channels from kInputChannels up are calculated: their numbers are split into a
 * word and a unit prefix, while input channels use stored texts with a unit from the scale or the
 * function table. XyLiveValueText picks a statistic and passes valid ones on to
 * XyReadoutValueText.
 */
#include "views/xy/xy_panel.h"

#include <cstdio>
#include <cstring>

#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "views/common/channel_scales.h"

namespace {

// The unit of a value in range r: the function's unit, or for the
// linearisation pseudo-function the table's name the function row carries.
const char* RangeUnit(int range) {
  const FunctionEntry* f = FunctionRow(range);
  return f ? f->Unit : "";
}

// The first word of text, with the prefix ExpToPrefix cuts from it.
void WordWithPrefix(const char* text, char* out, int size, char* prefix) {
  // Stays an empty string when text has no word; the width 63 leaves room for the terminator.
  // ExpToPrefix must run before the copy to out, which takes the shortened word.
  char word[64] = {};
  std::sscanf(text, "%63s", word);
  *prefix = ExpToPrefix(word);
  std::snprintf(out, size, "%s", word);
}

// The prefix is joined to the unit: word 1.5 with prefix k and unit V gives "1.5 kV", without a
// prefix "1.5 V".
void CalcEnd(const char* axisText, const char* unit, char* out, int size) {
  char word[64], prefix;
  WordWithPrefix(axisText, word, sizeof word, &prefix);
  if (prefix)
    std::snprintf(out, size, "%s %c%s", word, prefix, unit);
  else
    std::snprintf(out, size, "%s %s", word, unit);
}

const char* CouplingText(char c) { return c == 'A' ? "AC" : c == 'D' ? "DC" : c == 'C' ? "ACDC" : ""; }

}  // namespace

// The result stays empty while the channel has no full scale. The channel indexes the scales
// unchecked, so it must be valid.
void XyRangeLineText(int channel, char* out, int size) {
  out[0] = 0;
  const ChannelScaleState& cs = ChannelScales().Channels[channel];
  if (cs.FullScale == 0) return;
  if (channel >= kInputChannels) {
    char lo[80], hi[80];
    CalcEnd(cs.AxisLowText, cs.UnitText, lo, sizeof lo);
    CalcEnd(cs.AxisHighText, cs.UnitText, hi, sizeof hi);
    std::snprintf(out, size, "%s \xF7 %s", lo, hi);
    return;
  }
  const ChannelModelState& m = ChannelModel();
  // Without a channel record, published is null: the scale's unit is used and the coupling is left
  // blank.
  const SampleValue* published = m.Channels ? &m.Channels->Published(channel).Slots[kSlotLast] : nullptr;
  // The last function row is the linearisation pseudo-function, whose unit comes from that row
  // instead of the channel's scale.
  const bool lut = published && published->Range == FunctionEntryCount() - 1;
  std::snprintf(out, size, "%s %c %s %s %s", cs.AxisLowText, '\xF7', cs.AxisHighText,
                lut ? RangeUnit(published->Range) : cs.UnitText, published ? CouplingText(published->Coupling) : "");
}

void XyReadoutValueText(int channel, const SampleValue& value, char* out, int size) {
  if (channel >= kInputChannels) {
    if (value.State != kStateValid) {
      std::snprintf(out, size, "---");
      return;
    }
    // EvalCalcChannel works on a copy because value is const; the text is read from the copy
    // afterwards. Only number and prefix are shown, without the unit.
    SampleValue v = value;
    EvalCalcChannel(&v, nullptr, channel - kInputChannels, 7);
    char word[64], prefix;
    WordWithPrefix(v.Text, word, sizeof word, &prefix);
    if (prefix)
      std::snprintf(out, size, "%s %c", word, prefix);
    else
      std::snprintf(out, size, "%s", word);
    return;
  }
  if (value.State != kStateValid)
    std::snprintf(out, size, "%s", value.Text);
  else if (value.Range == FunctionEntryCount() - 1)
    std::snprintf(out, size, "%s %s", value.Text, RangeUnit(value.Range));
  else
    std::snprintf(out, size, "%s %s %s", value.Text, RangeUnit(value.Range), "");
}

// Calculated channels, a missing channel record and lines outside 0 to 2 leave the text empty, as
// does any state other than valid or overload.
void XyLiveValueText(int channel, int line, char* out, int size) {
  out[0] = 0;
  const ChannelModelState& m = ChannelModel();
  if (channel >= kInputChannels || !m.Channels || line < 0 || line > 2) return;
  // The lines stand under the heads Minimum, Mean and Maximum: the overall
  // statistics of the channel record (an open file's are those it stored).
  const int slotOf[3] = {kSlotMin, kSlotMean, kSlotMax};
  const SampleValue& v = m.Channels->Published(channel).Slots[slotOf[line]];
  // On overload the minimum and maximum show their stored text, but the mean shows dashes.
  if (v.State == kStateValid)
    XyReadoutValueText(channel, v, out, size);
  else if (v.State == kStateOverload)
    std::snprintf(out, size, "%s", line == 1 ? "---" : v.Text);
}

// FormatTime returns the first text and fills other with the second, so it must run before other
// is copied. Both buffers need room for size bytes.
void XyTimeTexts(double time, char* first, char* second, int size) {
  char other[kTimeTextSize] = {};
  std::snprintf(first, size, "%s", FormatTime(time, other, 0));
  std::snprintf(second, size, "%s", other);
}
