/*
 * Turns the recorder's shared state (YtState, YtBuffers and the channel scales) into pixel rows,
 * short texts and point lists, read anew at each call, so the plot geometry and point buffers must
 * be filled first. Two functions also write to that state: YtTimeShiftDrag sets ShiftPreselect,
 * and YtEnvelopePolygons levels the rows of overloaded points in the buffer. A band drag runs from
 * YtTimeShiftDrag through BandShiftSeconds to a pixel offset of the kind YtEnvelopePolygons takes
 * as xOffset. Rows grow downwards, so a larger value has a smaller y.
 */
#include "views/yt/yt_paint_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/formula/calc_channels.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "views/yt/yt_plot.h"

namespace {

constexpr double kMaxShiftSeconds = 2592000.0;  // 30 days

// PointCount can exceed the point arrays, so loops over them stop at the smaller of the two.
int PointLimit() {
  const int n = YtState().PointCount;
  return n < kYtPointSlots ? n : kYtPointSlots;
}

}  // namespace

std::vector<YtReferenceLine> YtReferenceLines(uint32_t scaledChannels) {
  std::vector<YtReferenceLine> lines;
  const YtRecorderState& s = YtState();
  const ChannelScaleStateTable& scales = ChannelScales();
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    // The range tests come first: c must be a legal index before Channels[c] is read, and shifting
    // by 32 bits or more is undefined.
    if (c < 0 || c >= kChannelCount || c >= 32 || !(scaledChannels & (1u << c))) continue;
    const ChannelScaleState& cs = scales.Channels[c];
    if (cs.FullScale == 0) continue;
    for (double r : cs.ScalePoints) {
      if (!(r > 0 && r < 1)) continue;  // also refuses NaN
      // Scale points count up from the bottom: with PlotMidY 150 and PlotHalfHeight 100, r = 0.25
      // gives 250 - 50 = 200.
      const int32_t y = s.PlotMidY + s.PlotHalfHeight - static_cast<int32_t>(r * 2 * s.PlotHalfHeight);
      if (y <= top || y >= bottom) continue;
      lines.push_back({t, c, y, s.PlotLeft, s.PlotRight + 5});
    }
  }
  return lines;
}

// With a 100 s window on w = 500 pixels, a band of -26 pixels gives d = 5.2 s; at a 1 s interval
// this becomes 5 and returns as -5. The sign is put back last, so both limits test the plain
// length.
double BandShiftSeconds(int32_t pixels) {
  const YtRecorderState& s = YtState();
  const int w = s.PlotRight - s.PlotLeft - 1;
  const double span = s.WindowEnd - s.WindowStart;
  if (pixels == 0 || w <= 0 || !(span > 0)) return 0;
  const double d = std::abs(pixels) * span / w;
  if (d <= s.SampleInterval || d > kMaxShiftSeconds) return 0;
  const double r = RoundToStep(d, s.SampleInterval);
  return pixels < 0 ? -r : r;
}

YtShiftDrag YtTimeShiftDrag() {
  YtShiftDrag drag;
  YtRecorderState& s = YtState();
  if (s.BandMode != 2 || s.BandStart < 0) return drag;
  const RecorderBuffers& b = YtBuffers();
  const int32_t ax = s.PlotLeft + 1 + s.BandStart, ay = s.BandAnchorY;
  int64_t best = -1;
  const int n = PointLimit();
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    if (c < 0 || c >= kInputChannels) continue;
    for (int p = 0; p < n; ++p)
      for (int sv = 0; sv < kYtSubValues; ++sv) {
        const YtPoint& pt = b.YtPoints[t][sv][p];
        if (pt.y == kYtNoRow) continue;
        const int64_t d = std::llabs(static_cast<int64_t>(pt.x) - ax) + std::llabs(static_cast<int64_t>(pt.y) - ay);
        // The strict comparison keeps the earlier trace when two points are equally near.
        if (best < 0 || d < best) {
          best = d;
          drag.trace = t;
          drag.channel = c;
        }
      }
  }
  if (drag.trace < 0) return drag;
  s.ShiftPreselect = drag.channel;
  drag.seconds = BandShiftSeconds(s.BandEnd - s.BandStart);
  const double span = s.WindowEnd - s.WindowStart;
  const int w = s.PlotRight - s.PlotLeft - 1;
  // Derived from the rounded seconds, not from the band's own pixels, so the trace jumps by whole
  // sample intervals: 5 s of 100 s on 500 pixels is 25, even for a band of 26.
  if (drag.seconds != 0 && span > 0) drag.offset = static_cast<int32_t>(drag.seconds * w / span);
  return drag;
}

int32_t YtWideStep() {
  const RecorderBuffers& b = YtBuffers();
  const int n = PointLimit();
  // Integer division comes before the doubling: 100 points from x = 50 to 545 give 495 / 100 = 4,
  // so 8. Trace 0's first sub-value stands for the columns of every trace.
  int32_t wide = n > 0 ? (b.YtPoints[0][0][n - 1].x - b.YtPoints[0][0][0].x) / n * 2 : 0;
  return wide == 0 ? 2 : wide;
}

std::vector<std::vector<YtPoint>> YtEnvelopePolygons(int t, bool overloadBreaks, int32_t xOffset) {
  std::vector<std::vector<YtPoint>> polygons;
  if (t < 0 || t >= kYtMaxTraces) return polygons;
  RecorderBuffers& b = YtBuffers();
  YtPoint* lo = b.YtPoints[t][0];
  YtPoint* mean = b.YtPoints[t][1];
  YtPoint* hi = b.YtPoints[t][2];
  const int n = PointLimit();
  const int32_t wide = YtWideStep();
  auto hasRows = [&](int p) { return lo[p].y != kYtNoRow && hi[p].y != kYtNoRow; };
  auto overloaded = [&](int p) { return overloadBreaks && (b.YtOverload[p][t][0] || b.YtOverload[p][t][2]); };
  int p = 0;
  while (p < n) {
    if (!hasRows(p)) {
      ++p;
      continue;
    }
    const int start = p;
    const bool single = overloaded(p);
    if (single) {
      // The overloaded side stands for the whole point.
      if (b.YtOverload[p][t][0])
        hi[p].y = lo[p].y;
      else
        lo[p].y = hi[p].y;
    }
    ++p;
    bool wideEnd = false;
    while (!single && p < n) {
      // The point that ends a run is not consumed; the outer loop looks at it again and may start
      // the next run there. Testing hasRows first means a wide step is found just between points
      // that both have rows.
      if (!hasRows(p) || b.YtGap[p][t][0] || b.YtGap[p][t][2] || overloaded(p)) break;
      if (lo[p].x - lo[p - 1].x >= wide) {
        wideEnd = true;
        break;
      }
      ++p;
    }
    std::vector<YtPoint> poly;
    poly.reserve(2 * (p - start) + 4);
    for (int q = start; q < p; ++q) poly.push_back({hi[q].x + xOffset, hi[q].y});
    if (wideEnd) {
      // From the run's last column at its mean height to the next point and
      // back, so the band shows where the recording jumps.
      const int last = p - 1;
      const int32_t m = mean[last].y != kYtNoRow ? mean[last].y : (lo[last].y + hi[last].y) / 2;
      // a is m moved into the next point's band: with m = 100 and rows from 60 (hi) to 80 (lo), a
      // becomes 80. When m already lies within the band the connector stays level.
      int32_t a = m;
      if (lo[p].y < m)
        a = lo[p].y;
      else if (hi[p].y > m)
        a = hi[p].y;
      const int32_t x0 = lo[last].x + xOffset, x1 = lo[p].x + xOffset;
      poly.push_back({x0, m});
      poly.push_back({x1, a});
      poly.push_back({x1, a});
      poly.push_back({x0, m});
    }
    for (int q = p - 1; q >= start; --q) poly.push_back({lo[q].x + xOffset, lo[q].y});
    if (p - start == 1 && !wideEnd) {
      // A single point shows as a short slanted stroke.
      const int other = start + 1 < n ? start + 1 : start - 1;
      // Half the distance to a neighbouring point, held to 1..4 pixels: a distance of 6 gives 3.
      // With no neighbour it is 1.
      int32_t w = other >= 0 ? std::abs(lo[other].x - lo[start].x) / 2 : 1;
      if (w < 1) w = 1;
      if (w > 4) w = 4;
      poly[1].x += w;
    }
    polygons.push_back(std::move(poly));
  }
  return polygons;
}

int32_t YtCommonZeroY() {
  const YtRecorderState& s = YtState();
  int channels[kYtMaxTraces];
  int count = 0;
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t) channels[count++] = YtTraces().Slots[t].Channel;
  // CommonZero counts pixels up from the plot's bottom, so the result is turned into a row; a
  // negative result means no common zero.
  const int32_t z = CommonZero(channels, count, s.PlotHalfHeight);
  return z < 0 ? -1 : s.PlotMidY + s.PlotHalfHeight - z;
}

int32_t YtBarBaseLine() {
  const YtRecorderState& s = YtState();
  const int style = ChannelScales().SharedAxisStyle;
  if (style == kAxisBipolar) return s.PlotMidY;
  if (style == kAxisUser) {
    const int32_t y = YtCommonZeroY();
    if (y >= 0) return y;
  }
  return s.PlotMidY + s.PlotHalfHeight;
}

int32_t YtTriggerTextY(int32_t row, int32_t textHeight) {
  const int32_t below = row + 5;
  return below > YtState().PlotMidY ? row - textHeight - 10 : below;
}

void YtScaleRowTexts(int t, int row, char* number, int numberSize, char* unit, int unitSize) {
  const int c = YtTraces().Slots[t].Channel;
  const ChannelScaleState& cs = ChannelScales().Channels[c];
  char word[kYtAxisTextSize] = {};
  std::sscanf(row == 0 ? cs.AxisHighText : cs.AxisLowText, "%49s", word);
  if (c >= kInputChannels) {
    const char prefix = ExpToPrefix(word);
    if (prefix)
      std::snprintf(unit, unitSize, "%c%s", prefix, cs.UnitText);
    else
      std::snprintf(unit, unitSize, "%s", cs.UnitText);
  } else if (cs.AxisRange != 0 && cs.AxisRange == FunctionEntryCount() - 1) {
    std::snprintf(unit, unitSize, "%s", Settings().Luts.Entries[c].Label);
  } else {
    std::snprintf(unit, unitSize, "%s", cs.UnitText);
  }
  // Written last because ExpToPrefix has by then cut the exponent out of word.
  std::snprintf(number, numberSize, "%s", word);
}
