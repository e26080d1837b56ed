/*
 * Carries scales between the recorder's channel scale table and the working records of the scale
 * dialogs. For a value zoom, the ends of each shown trace's axis are converted to the values at
 * two pixel rows and stored in a numbered working copy. In the other direction, a scale accepted
 * for an input channel is taken from its display record into the table, where it acts as the user
 * scale.
 */
#include "views/yt/yt_scale_copies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "views/common/display_record.h"
#include "views/common/scale_copies.h"
#include "views/yt/yt_band.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

using namespace scale_copy;

int PrepareYtScaleCopy(int channel) { return PrepareScaleCopy(channel); }

int PrepareValueZoomCopies(int32_t top, int32_t bottom, int32_t channels[6]) {
  const YtRecorderState& s = YtState();
  const int32_t H = 2 * s.PlotHalfHeight;
  int n = 0;
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces && n < 6; ++t) {
    const int channel = YtTraces().Slots[t].Channel;
    if (channel < 0 || channel >= kChannelCount) continue;
    const ChannelScaleState& cs = ChannelScales().Channels[channel];
    if (IsCalc(channel)) {
      if (!CalcAxis(cs)) continue;
      double lo = 0, hi = 0;
      if (!ZoomValueEnds(cs.UserMin, cs.UserMax, top, bottom, H, &lo, &hi) || lo == hi) continue;
      ChannelDisplayRecord& w = BeginCopy(n, channel, cs);
      w.Scale.ScaleLow = w.Scale.LimitLow = lo;
      w.Scale.ScaleHigh = w.Scale.LimitHigh = hi;
    } else {
      const FunctionEntry* f = InputFunction(cs);
      if (!f) continue;
      int32_t lo = cs.UserScaleOn ? cs.UserMinMilli : AxisMilli(cs.AxisLowText);
      int32_t hi = cs.UserScaleOn ? cs.UserMaxMilli : AxisMilli(cs.AxisHighText);
      // Before the rows are applied, an axis with one end at zero is mirrored: 0..10000 becomes
      // -10000..10000 in the first case, and -5000..0 becomes -5000..5000 in the second.
      if (ChannelScales().SharedAxisStyle == 0 && !f->Signed) {
        if (lo == 0) lo = -hi;
      } else if (hi == 0) {
        hi = -lo;
      }
      // The full scale in thousandths can exceed 32 bits, so it is multiplied in 64 bits and then
      // limited to the symmetric 32-bit range.
      const int64_t full = static_cast<int64_t>(f->FullScale) * 1000;
      const int32_t limit = static_cast<int32_t>(full > 2147483647    ? 2147483647
                                                 : full < -2147483647 ? -2147483647
                                                                      : full);
      int32_t newLo = 0, newHi = 0;
      if (!ZoomValueEndsMilli(lo, hi, top, bottom, H, limit, &newLo, &newHi) || newLo == newHi) continue;
      ChannelDisplayRecord& w = BeginCopy(n, channel, cs);
      InputHead(w, *f, cs);
      SetMilliEnds(w.Scale, newLo, newHi);
    }
    // The counter advances only after a copy is complete, so a skipped trace leaves no gap and
    // channels[n] matches copy n.
    channels[n++] = channel;
  }
  return n;
}

void TakeYtUserScale(int channel) {
  if (channel < 0 || channel >= kInputChannels) return;
  ChannelScaleState& cs = ChannelScales().Channels[channel];
  const AnalogScale& own = DisplayRecord(channel).Scale;
  if (!own.UserScale) {
    cs.UserScaleOn = 0;
    return;
  }
  cs.UserScaleOn = 1;
  cs.UserScaleRange = cs.AxisRange;
  // The ends are sorted, so the table holds minimum before maximum even if the dialog's scale runs
  // downwards.
  cs.UserMinMilli = std::min(own.ScaleLowMilli, own.ScaleHighMilli);
  cs.UserMaxMilli = std::max(own.ScaleLowMilli, own.ScaleHighMilli);
  cs.UserMin = std::min(own.ScaleLow, own.ScaleHigh);
  cs.UserMax = std::max(own.ScaleLow, own.ScaleHigh);
}
