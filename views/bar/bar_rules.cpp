/*
 * Works out the geometry, scales and texts of the bars from its arguments and keeps no state of
 * its own. LayoutBar supplies the pixel heights; ScaleBarPane uses them to turn a pane's values
 * into a scale, ticks and bar heights, which it stores in the pane. LimitLineY reads the stored
 * PerMille and FullScale, so a pane must be scaled before its limit lines are placed. The
 * remaining functions map clicks, button presses and dialog text to new selections or settings.
 */
#include "views/bar/bar_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/model/reading_types.h"
#include "core/settings/settings_state.h"

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

bool AllFour(uint32_t mask) { return (mask & 0xFu) == 0xFu; }

void Copy(char* out, int size, const std::string& text) { snprintf(out, size, "%s", text.c_str()); }

}  // namespace

bool BarFamilyKSpecial(int family, int phase, uint32_t mask) {
  return family == kFamilyK && phase == 3 && AllFour(mask);
}

float BarDivisor(int family) { return family == kFamilyR ? 1.0f : 1000.0f; }

BarChannelChoice ChooseBarChannels(int family, int phase, uint32_t mask, const int quantityRows[4],
                                   int limitQuantity) {
  BarChannelChoice c;
  if (family == kFamilyK) {
    c.PaneCount = 2;
    if (BarFamilyKSpecial(family, phase, mask)) {
      // Pane 0 keeps channel -1, so the data build reads nothing for it while both panes still
      // take up space.
      c.Channel[1] = 2;
    } else {
      c.Channel[0] = 0;
      c.Channel[1] = 1;
      if (AllFour(mask)) {
        c.Second[0] = 2;
        c.Second[1] = 3;
      }
    }
  } else if (family == kFamilyR) {
    c.PaneCount = 2;
    c.Channel[0] = 0;
    c.Channel[1] = 1;
  } else if ((mask & 3u) == 3u && quantityRows[0] == 2 && quantityRows[1] == 1) {
    c.PaneCount = 2;
    c.Channel[0] = 0;
    c.Channel[1] = 1;
    // The second channels are offered only when both have quantity row 12; otherwise they stay -1.
    if ((mask & 0xCu) == 0xCu && quantityRows[2] == 12 && quantityRows[3] == 12) {
      c.Second[0] = 2;
      c.Second[1] = 3;
    }
  } else {
    // The lowest channel in the mask is shown: mask 0100 binary gives channel 2. With no input
    // channel set the pane stays at -1.
    c.PaneCount = 1;
    for (int ch = 0; ch < kInputChannels; ++ch)
      if (mask & (1u << ch)) {
        c.Channel[0] = ch;
        break;
      }
  }
  // limitQuantity is compared with the pane index, so at most one pane carries the limit flag, and
  // none in family R.
  for (int p = 0; p < kBarPanes; ++p) c.LimitFlag[p] = family != kFamilyR && limitQuantity == p ? 1 : 0;
  return c;
}

// Rows are stacked upwards from the pane's bottom, and their y values are relative to the pane's
// top. With h = 16, a height of 424 and two panes, BottomLine is 400, PaneHeight 196, ReadoutY
// 172, AxisRowY 148, BaseY 141 and MaxHeight 125. ClipHeight is then 135, so a bar that exceeds
// the scale visibly sticks out above a full one.
BarLayout LayoutBar(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t h, int32_t w, int paneCount,
                    int orderCount, int32_t fundamentalText, int32_t selectedText, int32_t percentText) {
  BarLayout l{};
  paneCount = std::max(1, std::min(paneCount, static_cast<int>(kBarPanes)));
  orderCount = std::max(1, std::min(orderCount, static_cast<int>(kBarMaxOrders)));
  l.BottomLine = (bottom - top) - 3 * h / 2;
  l.PaneHeight = (l.BottomLine - h / 2) / paneCount;
  l.ReadoutY = l.PaneHeight - 3 * h / 2;
  l.AxisRowY = l.ReadoutY - h / 2 - h;
  l.TickLength = std::max(3, h / 4);
  l.OrderMarkY = l.AxisRowY - l.TickLength - 2;
  l.BaseY = l.AxisRowY - l.TickLength - 3;
  l.MaxHeight = l.BaseY - h;
  l.ClipHeight = l.MaxHeight + 2 * h / 3;
  l.SignedFactor = l.MaxHeight > 0 ? (l.MaxHeight - (2 * h / 3) * 0.5) / (2.0 * l.MaxHeight) : 0.0;
  l.SignedShift = static_cast<int32_t>(l.MaxHeight * 0.5 + 0.5) + 2 * h / 3;
  l.LabelTop = l.BaseY - l.MaxHeight;
  l.LabelX = left + w;
  l.LabelWidth = 10 * w;
  l.BarsX = left + 12 * w;
  // Reserves at least three pixels per order plus ten, so in a narrow window the bars may run past
  // the right edge.
  l.BarsWidth = std::max(orderCount * 3 + 10, (right - left) - 14 * w);
  l.OrderCount = orderCount;
  // d becomes the narrowest slot, so that all bars get one width despite integer division. For a
  // width of 100 and three orders the slots start at 0, 33 and 66; d is 33, each bar is 17 wide
  // and is moved 16 to the right, which leaves the gap in front of it.
  int32_t d = l.BarsWidth;
  for (int n = 0; n < orderCount; ++n) {
    l.BarX[n] = l.BarsX + l.BarsWidth * n / orderCount;
    if (n > 0) d = std::min(d, l.BarX[n] - l.BarX[n - 1]);
  }
  l.BarWidth = d - d / 2;
  for (int n = 0; n < orderCount; ++n) l.BarX[n] += d / 2;
  l.FundamentalX = left + w;
  l.FundamentalWidth = fundamentalText + w;
  l.SelectedX = left + 3 * w + l.FundamentalWidth;
  l.SelectedWidth = selectedText + w;
  l.PercentX = l.SelectedX + l.SelectedWidth + w;
  l.PercentWidth = percentText + w;
  l.TimeX = left + w;
  l.TimeWidth = (right - left) / 2;
  l.RecordX = left + (right - left) / 2;
  l.RecordWidth = (right - left) - (right - left) / 2;
  return l;
}

BarTicks ComputeBarTicks(double t, int32_t maxHeight) {
  BarTicks ticks;
  // The negated test also catches NaN; the result then has no ticks.
  if (!(t > 0) || !std::isfinite(t)) return ticks;
  // Three significant digits: t = 0.ddd x 10^e.
  char digits[32];
  snprintf(digits, sizeof digits, "%.2e", t);
  const int lead = digits[0] - '0';
  const int e = atoi(strchr(digits, 'e') + 1) + 1;
  const double unit = std::pow(10.0, e - 2);
  double minor, major;
  // The leading digit picks the step so that the ticks stay readable. For t = 25 the lead is 2 and
  // unit is 1, giving minor ticks every 5 and major ones every 10; for t = 100 unit is 10 and the
  // steps are 10 and 50.
  if (lead == 1) {
    minor = unit;
    major = 5 * unit;
  } else if (lead <= 5) {
    minor = 5 * unit;
    major = 10 * unit;
  } else {
    minor = 10 * unit;
    major = 50 * unit;
  }
  // The one percent of slack keeps the top tick when t lies just under a round value: 9.999 prints
  // as 1.00e+01, and its tick at 10 is still drawn. Positions are heights above the base line, not
  // y values.
  auto fill = [&](double step, int32_t* out, int* count) {
    for (int k = 1; k * step <= 1.01 * t && *count < kBarMaxTicks; ++k)
      out[(*count)++] = static_cast<int32_t>(k * step / t * maxHeight);
  };
  fill(minor, ticks.Minor, &ticks.MinorCount);
  fill(major, ticks.Major, &ticks.MajorCount);
  return ticks;
}

void CutTrailingZeros(char* text) {
  size_t n = strlen(text);
  // Without a point the zeros are significant: "100" stays, while "2.500" becomes "2.5" and
  // "3.000" becomes "3".
  if (!strchr(text, '.')) return;
  while (n > 1 && text[n - 1] == '0') text[--n] = 0;
  if (n > 1 && text[n - 1] == '.') text[--n] = 0;
}

// A setting of 0 scales to the peak, a positive one is an absolute full scale and a negative one a
// percentage of the fundamental. With setting -50 and fundamental 200, Top is 100, TickScale 50,
// PerMille 500 and the text "50 %".
BarScale ComputeBarScale(double peak, double fundamental, const char* peakText, float setting, float divisor,
                         const char* unit) {
  BarScale s;
  const double f = std::fabs(fundamental);
  // Top stays 0, which the callers take as no scale: there is nothing to show, or a percentage has
  // no fundamental to refer to.
  if (peak == 0 || (f == 0 && setting < 0)) {
    Copy(s.Text, sizeof s.Text, " ");
    return s;
  }
  char text[64];
  if (setting == 0) {
    const char* p = peakText ? peakText : "";
    // The scale applies to magnitudes, so the peak's minus sign is left out of its text.
    if (*p == '-') ++p;
    snprintf(text, sizeof text, "%s", p);
    s.Top = peak;
    s.TickScale = peak;
  } else {
    if (setting > 0) {
      const double t = std::min(std::max(static_cast<double>(setting), FftRangeLow(1)), FftRangeHigh(1));
      snprintf(text, sizeof text, "%.3f", t);
      s.TickScale = t;
      s.Top = divisor * t;
    } else {
      // p counts tenths of a percent, held between 0.1 and 100 percent. The ticks are computed in
      // percent here, not in value units.
      const int32_t p = std::min(std::max(Round(-static_cast<double>(setting) * 10), 1), 1000);
      s.Top = p * 0.001 * f;
      s.TickScale = p * 0.1;
      snprintf(text, sizeof text, "%.1f", s.TickScale);
    }
    CutTrailingZeros(text);
    const size_t n = strlen(text);
    snprintf(text + n, sizeof text - n, " %s", setting < 0 ? "%" : (unit ? unit : ""));
  }
  Copy(s.Text, sizeof s.Text, text);
  s.PerMille = f == 0 ? 0 : std::min(Round(s.Top * 1000 / f), 1000);
  s.FullScale = static_cast<float>(s.Top / divisor);
  return s;
}

int32_t BarHeight(double value, double top, int32_t maxHeight, int32_t clipHeight) {
  if (!(top > 0)) return 0;
  const double h = std::fabs(value) / top * maxHeight;
  // Written as a negated test so that a NaN value ends at the clip height instead of being
  // rounded.
  if (!(h <= maxHeight)) return clipHeight;
  const int32_t rounded = Round(h);
  return rounded > maxHeight ? clipHeight : rounded;
}

void ScaleBarPane(BarPane* pane, int orderCount, bool special, float divisor, const char* unit,
                  const BarLayout& layout) {
  orderCount = std::min(orderCount, static_cast<int>(kBarMaxOrders));
  // The fixed fundamental must be in place before the scale and the ratios are derived from it.
  if (special && orderCount > 1) pane->Value[1] = 100.0f;
  double peak = 0;
  int k = 1;
  // The fundamental is left out so that small harmonics can fill the pane. With a fundamental of
  // 200 and a largest harmonic of 20, the scale ends at 20 and the fundamental's bar is clipped.
  // Only when the other orders are all zero does the fundamental set the scale.
  for (int n = 0; n < orderCount; ++n)
    if (n != 1 && std::fabs(pane->Value[n]) > peak) {
      peak = std::fabs(pane->Value[n]);
      k = n;
    }
  const double f = orderCount > 1 ? std::fabs(pane->Value[1]) : 0.0;
  if (peak == 0) {
    peak = f;
    k = 1;
  }
  const BarScale s = ComputeBarScale(peak, f, k < orderCount ? pane->Text[k] : "", pane->Scale, divisor, unit);
  Copy(pane->ScaleText, sizeof pane->ScaleText, s.Text);
  pane->PerMille = s.PerMille;
  pane->FullScale = s.FullScale;
  pane->Ticks = s.Top > 0 ? ComputeBarTicks(s.TickScale, layout.MaxHeight) : BarTicks();
  // Runs over the whole array so that no height of an earlier, longer recording remains.
  for (int n = 0; n < kBarMaxOrders; ++n)
    pane->Height[n] = n < orderCount ? BarHeight(pane->Value[n], s.Top, layout.MaxHeight, layout.ClipHeight) : 0;
}

// A value of 5 against a fundamental of 200 gives 25, which RatioText shows as 2.5%. A zero
// fundamental counts as overflow, even for a zero value.
int32_t HarmonicRatio(double value, double fundamental) {
  const double f = std::fabs(fundamental);
  if (f == 0) return kBarRatioOverflow;
  const double r = std::fabs(value) * 1000 / f;
  if (!(r <= 9990)) return kBarRatioOverflow;
  return Round(r);
}

std::string RatioText(int32_t ratio) {
  if (ratio == kBarRatioOverflow) return ">999%";
  char text[32];
  snprintf(text, sizeof text, "%3d.%01d%%", static_cast<int>(ratio / 10), static_cast<int>(ratio % 10));
  return text;
}

// Mode 0 treats the limit as a percentage of the fundamental, other modes as an absolute value in
// display units. With a limit of 4, PerMille 100 and MaxHeight 125, the line lies 50 pixels above
// the base. A limit beyond the scale, or a pane without one, puts the line at the clip height.
int32_t LimitLineY(const HarmonicLimitSet& set, int order, const BarPane& pane, float divisor, const BarLayout& layout,
                   int32_t barTop, int32_t baseY) {
  const double limit = set.Limits[order];
  const double value = pane.Value[order];
  const int32_t hmax = layout.MaxHeight;
  const int32_t clipped = baseY - layout.ClipHeight;
  int32_t y;
  int compare;  // limit against value: -1 below, 0 equal, 1 above
  if (set.Mode == 0) {
    const int32_t d = pane.PerMille;
    const int32_t l10 = Round(limit * 10);
    if (d <= 0 || l10 > d) return clipped;
    y = baseY - Round(limit * 10 / d * hmax);
    const int32_t ratio = HarmonicRatio(value, pane.Value[1]);
    const int32_t r = std::min<int32_t>(1000, ratio);
    compare = l10 < r ? -1 : l10 > r ? 1 : 0;
  } else {
    const double fs = pane.FullScale;
    if (!(fs > 0) || limit > fs) return clipped;
    y = baseY - Round(limit * hmax / fs);
    const double v = value / divisor;
    compare = limit < v ? -1 : limit > v ? 1 : 0;
  }
  if (y < baseY - hmax - 1) return clipped;
  // Rounding could put the line on the wrong side of the bar's top, so the numeric comparison
  // decides. Since y grows downwards, a limit below the value is moved at least one pixel under
  // the top, a higher one at least one above, and an equal one onto it.
  if (barTop > 0) {
    if (compare < 0 && y <= barTop) y = barTop + 1;
    else if (compare > 0 && y >= barTop) y = barTop - 1;
    else if (compare == 0) y = barTop;
  }
  return y;
}

bool OverBarLimit(const HarmonicLimitSet& set, int order, const BarPane& pane, float divisor) {
  // The fundamental is the reference and has no limit; a limit of 0 or less, tested below, means
  // none is set.
  if (order == 1 || order < 0 || order >= kLimitOrders) return false;
  const double limit = set.Limits[order];
  if (!(limit > 0)) return false;
  if (set.Mode == 0) {
    if (!pane.Valid[order]) return false;
    // Both sides are whole per mille: a limit of 4 percent becomes 40, so a ratio of 41 is over
    // and 40 is not. The overflow marker is larger than such limits and needs no case of its own.
    const int32_t ratio = HarmonicRatio(pane.Value[order], pane.Value[1]);
    return Round(limit * 10) < ratio;
  }
  return pane.Value[order] / divisor > limit;
}

BarReadout BarReadoutTexts(const BarPane& pane, int paneIndex, int selected, int family, bool special,
                           const HarmonicLimitSet& set, float divisor) {
  BarReadout r;
  char text[96];
  snprintf(text, sizeof text, "01:%s", pane.Text[1]);
  r.Fundamental = text;
  // An order out of range leaves the other two texts empty, but the fundamental is still filled
  // in.
  if (selected < 0 || selected >= kBarMaxOrders) return r;
  if (selected == 0 && (family == kFamilyK || family == kFamilyR))
    snprintf(text, sizeof text, "THD:%s", pane.Text[0]);
  else
    snprintf(text, sizeof text, "%02d:%s", selected, pane.Text[selected]);
  r.Selected = text;
  const double limit = set.Limits[selected];
  const bool limited = family == kFamilyK && pane.LimitFlag && selected != 1 && limit > 0;
  // An absolute limit is appended to the selected order's text, a percentage limit to the percent
  // field further down, so just one of them can turn red.
  if (limited && set.Mode == 1) {
    snprintf(text, sizeof text, " (%g %c)", limit, paneIndex == 0 ? 'A' : 'V');
    r.Selected += text;
    r.SelectedRed = pane.Value[selected] / divisor > limit;
  }
  // The fundamental is a fixed number in this case, so its percentage would say nothing.
  if (special && selected == 1) {
    r.Percent = " ";
  } else if (pane.Valid[1] && pane.Valid[selected] && pane.Value[1] != 0) {
    const int32_t ratio = HarmonicRatio(pane.Value[selected], pane.Value[1]);
    r.Percent = RatioText(ratio);
    if (limited && set.Mode == 0) {
      snprintf(text, sizeof text, " (%.1f%%)", limit);
      r.Percent += text;
      r.PercentRed = ratio == kBarRatioOverflow || ratio * 0.1 > limit;
    }
  } else {
    r.Percent = " ";
  }
  return r;
}

std::string BarChannelButtonText(const char* name) {
  std::string s(name ? name : "");
  if (s.size() > 31) s.resize(31);
  // Returns false past the end, which lets the loop look two characters ahead. "Ch101" is cut to
  // "Ch", while "Ch1" stays whole.
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  for (size_t i = 0; i < s.size(); ++i)
    if (!digit(i) && digit(i + 1) && digit(i + 2)) {
      s.resize(i + 1);
      break;
    }
  s += " \xBB\xBB";
  if (s.size() > 40) s.resize(40);
  return s;
}

std::string BarPhaseButtonText(int phase, const char* last) {
  if (phase < 3) return "L" + std::to_string(phase + 1);
  return last ? last : "";
}

// With 12 channels a block, family K steps 0, 1, 2, 3, 0 and the others 0, 1, 2, 0. Fewer than
// four channels give 0, which also avoids a division by zero.
int NextBarPhase(int family, int phase, int perBlock) {
  const int n = perBlock / 4;
  if (family == kFamilyK) return phase + 1 > n ? 0 : phase + 1;
  return n > 0 ? (phase + 1) % n : 0;
}

int BarPhaseFor(int family, int phase, int perBlock, int blocks) {
  if (family == kFamilyR || blocks <= 1 || perBlock <= 4) return 0;
  const int last = family == kFamilyK ? perBlock / 4 : perBlock / 4 - 1;
  return phase < 0 || phase > last ? 0 : phase;
}

// With four channels, 0 steps to 2 when the other pane shows 1. With two channels the skip leads
// back to the same channel.
int NextBarChannel(int channel, int other, int perBlock) {
  if (perBlock <= 1) return channel;
  int c = (channel + 1) % perBlock;
  if (c == other) c = (c + 1) % perBlock;
  return c;
}

// The strip from the order marks down gives 12060 from the first bar rightwards; the area left of
// the bars gives 12063. The two pixels just before the first bar belong to neither.
int BarHintId(const BarLayout& l, int paneCount, int32_t x, int32_t y) {
  const int32_t first = l.BarX[0];
  for (int p = 0; p < paneCount; ++p) {
    const int32_t top = p * l.PaneHeight;
    if (x >= first && y >= top + l.OrderMarkY && y < top + l.PaneHeight) return 12060;
    if (x < first - 2 && y >= top && y < top + l.OrderMarkY) return 12063;
  }
  return 0;
}

int BarOrderAt(const BarLayout& l, int32_t x) {
  int order = -1;
  // Bar starts ascend, so the last match wins: a click in the gap after a bar selects that bar,
  // and one right of the last bar selects the last order.
  for (int n = 0; n < l.OrderCount; ++n)
    if (l.BarX[n] <= x) order = n;
  return order;
}

int BarScalePaneAt(const BarLayout& l, int paneCount, int32_t x, int32_t y) {
  if (x >= l.BarX[0] - 2) return -1;
  if (y >= 0 && y < l.OrderMarkY) return 0;
  if (paneCount > 1 && y >= l.PaneHeight && y < l.PaneHeight + l.OrderMarkY) return 1;
  return -1;
}

int32_t BarStepRecord(int step, int32_t current, int32_t recordCount, int32_t thumb) {
  // The sign of the count is ignored, and an empty recording gives 0. A page is a thirtieth of the
  // range but at least 10: 601 records give pages of 20, 100 records pages of 10.
  const int32_t last = std::max<int32_t>(0, (recordCount < 0 ? -recordCount : recordCount) - 1);
  const int32_t page = std::max<int32_t>(10, last / 30);
  // The wider type keeps a step near the 32-bit limits from overflowing before the result is
  // clamped.
  int64_t next = current;
  switch (step) {
    case kBarLineBack: next = int64_t{current} - 1; break;
    case kBarLineOn: next = int64_t{current} + 1; break;
    case kBarPageBack: next = int64_t{current} - page; break;
    case kBarPageOn: next = int64_t{current} + page; break;
    case kBarFirst: next = 0; break;
    case kBarLast: next = last; break;
    case kBarThumb: next = thumb; break;
    default: break;
  }
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(next, 0), last));
}

BarScaleEdit BarScaleEditOf(float setting) {
  char text[64];
  // The automatic setting has no number of its own, so the dialog starts from 100 percent.
  if (setting == 0) return {"100", 0};
  if (setting > 0)
    snprintf(text, sizeof text, "%.3f", static_cast<double>(setting));
  else
    snprintf(text, sizeof text, "%.1f", -static_cast<double>(setting));
  CutTrailingZeros(text);
  return {text, setting > 0 ? 1 : 0};
}

// Text after the number is ignored, so "5 %" reads as 5. When false is returned, the setting is
// left untouched.
bool ReadBarScale(const char* text, int item, bool plainPercent, float* setting) {
  if (item != 0 && item != 1) return false;
  char copy[20];
  snprintf(copy, sizeof copy, "%s", text ? text : "");
  // Accepts a decimal comma: "1,5" is read like "1.5".
  for (char* c = copy; *c; ++c)
    if (*c == ',') *c = '.';
  char* end;
  const double v = strtod(copy, &end);
  if (end == copy || std::isnan(v)) return false;
  // Here the percentage is stored as a positive number, unlike below, where the sign tells percent
  // (negative) from absolute (positive).
  if (plainPercent) {
    *setting = static_cast<float>(std::min(std::max(v, 0.1), 100.0));
    return true;
  }
  const double clamped = std::min(std::max(v, FftRangeLow(item)), FftRangeHigh(item));
  *setting = static_cast<float>(item == 1 ? clamped : -clamped);
  return true;
}
