/*
 * Works out where the ticks of a plot axis lie and which of them carry grid dots. XyAxisTicks
 * fills an XyTicks from the axis style; XyGridColumns then takes the level from GridLevel and
 * keeps the ticks of at least that kind.
 */
#include "views/xy/xy_ticks.h"

#include "core/model/channel_model.h"

namespace {

int KindOf(int i) { return i % 10 == 0 ? kXyTickMajor : i % 5 == 0 ? kXyTickMedium : kXyTickMinor; }

}  // namespace

// A bipolar axis of 30 divisions has 62 ticks with 8 majors and gives 2; a unipolar one of 10 has
// 11 ticks, 3 of them major or medium, and gives 0.
int XyTicks::GridLevel() const {
  int majors = 0, mediums = 0;
  for (int i = 0; i < Count; ++i) {
    if (Kind[i] == kXyTickMajor) ++majors;
    if (Kind[i] == kXyTickMedium) ++mediums;
  }
  if (majors >= 7 || majors + mediums >= 16) return 2;
  if (majors + mediums >= 7 || Count >= 16) return 1;
  return 0;
}

int XyDivisions() {
  const int b = ChannelModel().Display.RangeBaseDigit;
  return (b == 3 || b == 6) ? 30 : 10;
}

void XyAxisTicks(XyTicks& t, int mode, int32_t low, int32_t half, int dir, const ChannelScaleState& cs) {
  const int n = XyDivisions();
  if (mode == kAxisUnipolar) {
    // Multiplying before dividing keeps rounding from adding up, and 64 bits keep the product from
    // overflowing.
    for (int i = 0; i <= n; ++i) t.Add(low + dir * static_cast<int32_t>(2LL * half * i / n), KindOf(i));
  } else if (mode == kAxisBipolar) {
    const int32_t mid = low + dir * half;
    for (int i = 0; i <= n; ++i) {
      const int32_t d = static_cast<int32_t>(static_cast<long long>(half) * i / n);
      t.Add(mid + dir * d, KindOf(i));
      t.Add(mid - dir * d, KindOf(i));
    }
  } else {
    // At least two lines, so lines - 1 below is never zero.
    const int lines = cs.GridLines > 1 ? cs.GridLines : 11;
    for (int i = 0; i < lines; ++i) {
      int kind = kXyTickMinor;
      if (i == 0 || i == lines - 1 || (cs.GridMajor > 0 && (i - cs.GridFirst) % cs.GridMajor == 0))
        kind = kXyTickMajor;
      else if (cs.GridMinor > 0 && (i - cs.GridFirst) % cs.GridMinor == 0)
        kind = kXyTickMedium;
      if (kind == kXyTickMinor && lines >= 62) continue;
      t.Add(low + dir * static_cast<int32_t>(2LL * half * i / (lines - 1)), kind);
    }
  }
}

int XyGridColumns(const XyTicks& x, int32_t out[kXyGridColumns]) {
  const int level = x.GridLevel();
  int n = 0;
  for (int i = 0; i < x.Count && n < kXyGridColumns; ++i)
    if (x.Kind[i] >= level) out[n++] = x.Pos[i];
  return n;
}
