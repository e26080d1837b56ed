/*
 * Works out one band's value scale as pixel positions and decides which of its labels get drawn.
 * BuildBandScale takes the first pen as the reference, compares the others with it, and lets each
 * difference strip something from the result. Its labels are in the form PlaceValueLabels expects,
 * which then drops those that would collide. y grows downwards, so a pen's Low lies at bottom and
 * its High at top. Nothing is kept between calls.
 */
#include "views/print/cont_print_page.h"

#include <cmath>
#include <cstring>

#include "views/common/channel_scales.h"

namespace {

// The first and last ticks are major whatever the step; with 11 ticks, offset 2 and step 4 the
// majors are 0, 2, 6 and 10.
int Major(int i, int count, int offset, int step) {
  return i == 0 || i == count - 1 || (step > 0 && i >= offset && (i - offset) % step == 0);
}

// Can also be true for a major tick, so callers test Major first.
int Medium(int i, int offset, int step) { return step > 0 && i >= offset && (i - offset) % step == 0; }

// The power of ten (milli-units) that label values are rounded to for a span:
// 1 below 100, 10 below 1000 ... up to 1000000 from 10000000.
double LabelRounding(double spanMilli) {
  double r = 1;
  // A span of 2500 passes the limits 100 and 1000, giving 100.
  for (double limit = 100; spanMilli >= limit && r < 1000000; limit *= 10) r *= 10;
  return r;
}

}  // namespace

void BuildBandScale(const ContPrintPen* const pens[], int count, int top, int bottom, ContBandScale* out,
                    void (*formatMs)(char* out, long ms)) {
  ContBandScale& s = *out;
  s.TickCount = s.DivisionCount = s.LabelCount = 0;
  s.AllMinor = s.NoNumbers = s.EndsOnly = 0;
  if (count <= 0) return;
  const ContPrintPen& first = *pens[0];
  const int ticks = first.Ticks[kPenTickCount];
  const int offset = first.Ticks[kPenTickOffset];
  const int majorStep = first.Ticks[kPenMajorStep];
  const int mediumStep = first.Ticks[kPenMediumStep];
  for (int p = 1; p < count; ++p) {
    const ContPrintPen& pen = *pens[p];
    if (pen.Ticks[kPenTickOffset] != offset) s.AllMinor = 1;
    const int n = pen.Ticks[kPenTickCount];
    if (n != ticks || pen.Low != first.Low || pen.High != first.High) s.NoNumbers = 1;
    // A differing count has already set NoNumbers, so a band reduced to its ends never carries
    // labels.
    if (n != ticks && CompareGridSteps(n - 1, ticks - 1) == -1) {
      s.EndsOnly = 1;
      break;
    }
  }
  // The lower limit keeps ticks - 1 from being zero as a divisor below; the upper one is the size
  // of Ticks.
  if (ticks < 2 || ticks > kContMaxTicks) {
    // No ticks: division lines at the band's edges only.
    s.Divisions[s.DivisionCount++] = top;
    s.Divisions[s.DivisionCount++] = bottom;
    return;
  }
  int majors = 0, mediums = 0;
  for (int i = 0; i < ticks; ++i) {
    if (Major(i, ticks, offset, majorStep)) ++majors;
    else if (Medium(i, offset, mediumStep)) ++mediums;
  }
  // Medium ticks get division lines only when majors and mediums together number at least four.
  const bool withMedium = majors + mediums >= 4;
  const double span = bottom - top;
  for (int i = 0; i < ticks; ++i) {
    const bool ends = i == 0 || i == ticks - 1;
    if (s.EndsOnly && !ends) continue;
    int cls = Major(i, ticks, offset, majorStep) ? kContTickMajor
              : Medium(i, offset, mediumStep)   ? kContTickMedium
                                                : kContTickMinor;
    if (cls == kContTickMinor && ticks > 61) continue;
    // Rounded to the nearest pixel: from top 100 to bottom 200 with 11 ticks, tick 3 lies at 170.
    const int y = bottom - static_cast<int>(std::floor(i * span / (ticks - 1) + 0.5));
    const int drawn = s.AllMinor ? kContTickMinor : cls;
    s.Ticks[s.TickCount++] = {y, drawn};
    // Uses cls rather than drawn, so division lines and labels survive when AllMinor shrinks the
    // ticks.
    const bool division = cls == kContTickMajor || (withMedium && cls == kContTickMedium);
    if (division && s.DivisionCount < kContMaxDivisions) s.Divisions[s.DivisionCount++] = y;
    if (cls == kContTickMajor && !s.NoNumbers && s.LabelCount < kContMaxLabels && formatMs) {
      const double unit = first.TextUnit > 0 ? first.TextUnit : 1;
      const double low = first.Low / unit * 1000, high = first.High / unit * 1000;
      const double r = LabelRounding(std::fabs(high - low));
      // For a scale of 0 to 2.5 with unit 1 and 5 ticks, tick 1 is 625 milli-units, rounded by 100
      // to 600.
      double v = std::floor((low + i * (high - low) / (ticks - 1)) / r + 0.5) * r;
      // Keeps the value within a 32-bit long for the cast.
      if (v > 2e9) v = 2e9;
      if (v < -2e9) v = -2e9;
      ContLabel& label = s.Labels[s.LabelCount++];
      formatMs(label.Text, static_cast<long>(v));
      label.Text[kContLabelSize - 1] = 0;
      label.y = y;
    }
  }
}

int CommonZeroY(const ContPrintPen* const pens[], int count, int top, int bottom) {
  int y = -1;
  for (int p = 0; p < count; ++p) {
    const ContPrintPen& pen = *pens[p];
    const double lo = pen.Low < pen.High ? pen.Low : pen.High;
    const double hi = pen.Low < pen.High ? pen.High : pen.Low;
    // Equal ends are refused because the next line divides by their difference.
    if (!(lo <= 0 && hi >= 0) || lo == hi) return -1;
    // Also holds for a reversed scale: Low 30, High -10, top 100 and bottom 500 give 500 - 300 =
    // 200.
    const int py = bottom - static_cast<int>((0 - pen.Low) / (pen.High - pen.Low) * (bottom - top));
    if (p > 0 && py != y) return -1;
    y = py;
  }
  return y;
}

int PlaceValueLabels(const ContLabel* labels, int count, int textHeight, const ContSpan* taken, int takenCount,
                     int drawn[]) {
  ContSpan placed[kContMaxLabels + 1];
  int n = 0, shown = 0;
  // Claims the space as well as testing it, so call it only for a label that will be drawn. Spans
  // may touch: at height 10, labels at y 100 and 110 both fit, 109 does not.
  auto fits = [&](int y) {
    const int top = y - textHeight / 2, bottom = top + textHeight;
    for (int i = 0; i < takenCount; ++i)
      if (top < taken[i].bottom && taken[i].top < bottom) return false;
    for (int i = 0; i < n; ++i)
      if (top < placed[i].bottom && placed[i].top < bottom) return false;
    placed[n++] = {top, bottom};
    return true;
  };
  for (int i = 0; i < count; ++i) drawn[i] = 0;
  // "0" first when present, then from both ends inwards.
  for (int i = 0; i < count && n <= kContMaxLabels; ++i)
    if (strcmp(labels[i].Text, "0") == 0 && fits(labels[i].y)) {
      drawn[i] = 1;
      ++shown;
      break;
    }
  // Five labels are tried in the order 0, 4, 1, 3, 2. Texts "0" are left out here, since the pass
  // above has already tried them.
  for (int lo = 0, hi = count - 1; lo <= hi && n <= kContMaxLabels; ++lo, --hi) {
    if (!drawn[lo] && strcmp(labels[lo].Text, "0") != 0 && fits(labels[lo].y)) drawn[lo] = 1, ++shown;
    if (hi != lo && !drawn[hi] && strcmp(labels[hi].Text, "0") != 0 && fits(labels[hi].y))
      drawn[hi] = 1, ++shown;
  }
  return shown;
}
