// The bar display's rules: a record of harmonics (one order per block) as one
// bar per order in one or two panes. Which channels the panes show, the pixel
// layout, the scale of a pane and its ticks, bar heights, the ratio of an
// order to the fundamental, where a limit line lies and whether an order is
// over its limit, the readout texts, the buttons' texts, the status-bar
// hints, and record stepping. The window in views/bar/win draws from these.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "views/bar/harmonic_limits.h"

enum : int {
  kBarPanes = 2,
  kBarMaxOrders = 100,  // orders beyond the first 100 of a record are not shown
  kBarMaxTicks = 20,
  kBarTextSize = 22,
  kBarRatioOverflow = INT32_MAX,  // a ratio above 999.0 %: above every limit
  kBarPhaseButton = 9994,
  kBarChannelButton = 9990,  // + pane
};

struct BarTicks {
  int32_t Minor[kBarMaxTicks], Major[kBarMaxTicks];
  int MinorCount = 0, MajorCount = 0;
};

struct BarPane {
  int32_t Channel = -1, Second = -1;
  int32_t LimitFlag = 0, Signed = 0, BaseFunction = 0;
  float Value[kBarMaxOrders] = {};
  char Text[kBarMaxOrders][kBarTextSize] = {};
  uint8_t Valid[kBarMaxOrders] = {};
  int32_t Height[kBarMaxOrders] = {};
  float Scale = 0.0f;  // 0 automatic, > 0 full scale in the pane's unit, < 0 percent (negated)
  char ScaleText[kBarTextSize] = {};
  float FullScale = 0.0f;  // in display units
  int32_t PerMille = 0;    // full scale in per mille of the fundamental, 0..1000
  BarTicks Ticks;
};

// The channels the panes show.
struct BarChannelChoice {
  int PaneCount = 1;
  int32_t Channel[kBarPanes] = {-1, -1}, Second[kBarPanes] = {-1, -1};
  int32_t LimitFlag[kBarPanes] = {};
};
// quantityRows[c]: the quantity row of input channel c's current function
// (other families only; -1 unknown). phase: the phase selection.
BarChannelChoice ChooseBarChannels(int family, int phase, uint32_t mask, const int quantityRows[4],
                                   int limitQuantity);
// Family K with phase selection 3 and channels 0..3: pane 0 empty, pane 1
// channel 2 with a fixed fundamental of 100.
bool BarFamilyKSpecial(int family, int phase, uint32_t mask);
// Scale divisor of a pane: 1 for family R, 1000 for the others.
float BarDivisor(int family);

struct BarLayout {
  int32_t BottomLine, PaneHeight, ReadoutY, AxisRowY, TickLength, OrderMarkY, BaseY;
  int32_t MaxHeight, ClipHeight, SignedShift, LabelTop;
  double SignedFactor;
  int32_t LabelX, LabelWidth, BarsX, BarsWidth, BarWidth, OrderCount;
  int32_t BarX[kBarMaxOrders];
  int32_t FundamentalX, FundamentalWidth, SelectedX, SelectedWidth, PercentX, PercentWidth;
  int32_t TimeX, TimeWidth, RecordX, RecordWidth;
};
// h: line height of the interface font, w: width of its "0"; the text widths
// are those of "01: 0.000 mA", "01: 0.000 mA ( 0.000 A)" and " 100.00% ( 100.0%)".
BarLayout LayoutBar(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t h, int32_t w, int paneCount,
                    int orderCount, int32_t fundamentalText, int32_t selectedText, int32_t percentText);

// Minor and major scale ticks of tick scale t over maxHeight pixels.
BarTicks ComputeBarTicks(double t, int32_t maxHeight);

// The scale of a pane from its values: peak (largest |value| of the orders
// other than 1, else the fundamental), fundamental f, the peak order's value
// text, the pane's scale setting, divisor and unit text.
struct BarScale {
  double Top = 0;  // full scale in value units, 0: no scale
  float FullScale = 0;
  int32_t PerMille = 0;
  double TickScale = 0;
  char Text[kBarTextSize] = {};
};
BarScale ComputeBarScale(double peak, double fundamental, const char* peakText, float setting, float divisor,
                         const char* unit);
// Bar height of |value| under full scale `top`: rounded, the clip height
// beyond maxHeight, 0 with no scale.
int32_t BarHeight(double value, double top, int32_t maxHeight, int32_t clipHeight);

// Fills the pane's scale, ticks and bar heights from its values (steps 3 to
// 6 of the data build). special: the family K special case (pane 1).
void ScaleBarPane(BarPane* pane, int orderCount, bool special, float divisor, const char* unit,
                  const BarLayout& layout);

// |value(n)| x 1000 / |value(1)| in per mille, rounded; kBarRatioOverflow above 9990.
int32_t HarmonicRatio(double value, double fundamental);
// "%3d.%01d%%" of a per-mille ratio, ">999%" on overflow.
std::string RatioText(int32_t ratio);

// y of order n's limit line (Y the base line, b the drawn bar top or 0).
int32_t LimitLineY(const HarmonicLimitSet& set, int order, const BarPane& pane, float divisor, const BarLayout& layout,
                   int32_t barTop, int32_t baseY);
// Whether order n of the pane is over its limit in the set.
bool OverBarLimit(const HarmonicLimitSet& set, int order, const BarPane& pane, float divisor);

// The readout line of a pane: the fundamental's, the selected order's and the
// percentage field, with whether the latter two are drawn red.
struct BarReadout {
  std::string Fundamental, Selected, Percent;
  bool SelectedRed = false, PercentRed = false;
};
BarReadout BarReadoutTexts(const BarPane& pane, int pane_index, int selected, int family, bool special,
                           const HarmonicLimitSet& set, float divisor);

// Trailing zeros and then a trailing "." cut from a number text (never its
// first character).
void CutTrailingZeros(char* text);

// A channel button's text: the name cut after the first character that is
// not a digit but is followed by two digits, then " " and two "»".
std::string BarChannelButtonText(const char* name);
// The phase button's text: "L%d" below phase 3, else `last` (text 6151).
std::string BarPhaseButtonText(int phase, const char* last);
// Next phase selection: family K wraps after perBlock / 4 (its last value is
// the special case), the others at perBlock / 4.
int NextBarPhase(int family, int phase, int perBlock);
// The phase selection kept for a recording of `blocks` blocks of `perBlock`
// channels: 0 when it has no phase button (family R, one block, at most four
// channels a block) or the phase lies beyond its last one, which would shift
// the channel slots out of the block.
int BarPhaseFor(int family, int phase, int perBlock, int blocks);
// Next channel of a family R pane: wraps at perBlock, skips `other`.
int NextBarChannel(int channel, int other, int perBlock);

// Status-bar hint at a client point: 12060, 12063 or 0.
int BarHintId(const BarLayout& layout, int paneCount, int32_t x, int32_t y);
// The order under a click at x: the last whose bar starts at or left of x (-1 when none).
int BarOrderAt(const BarLayout& layout, int32_t x);
// The pane whose scale dialog a button release at (x, y) opens, or -1.
int BarScalePaneAt(const BarLayout& layout, int paneCount, int32_t x, int32_t y);

// Record stepping.
enum BarStep : int { kBarLineBack, kBarLineOn, kBarPageBack, kBarPageOn, kBarFirst, kBarLast, kBarThumb };
int32_t BarStepRecord(int step, int32_t current, int32_t recordCount, int32_t thumb);

// Scale dialog: the edit text of a scale setting (edit value, list item:
// 0 percent, 1 absolute), and reading the edit back. Returns false when the
// dialog stays open.
struct BarScaleEdit {
  std::string Text;
  int Item;
};
BarScaleEdit BarScaleEditOf(float setting);
bool ReadBarScale(const char* text, int item, bool plainPercent, float* setting);
