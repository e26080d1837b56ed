/*
 * Keeps the table of channel scales together with a byte copy of its scale part, by which a
 * recorder can tell whether anything drawn has changed. The other functions work without stored
 * state of their own: some read the loaded function table and give a neutral answer when a row is
 * missing, others do integer geometry for the value rows, the shared grid and the common zero
 * line. ClearOfScaleRows takes the result of ShownScaleRows, and both rest on ScaleRowY, so the
 * three need the same row count, height and plot edges.
 */
#include "views/common/channel_scales.h"

#include <initializer_list>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile/mdf_format.h"
#include "core/shell/ui_utils.h"

namespace {

// The snapshot has full records, but refreshing writes them from FullScale on, so AxisRange and
// the other fields before it stay zero there.
struct ScaleModule {
  ChannelScaleStateTable scales = {};
  ChannelScaleState snapshot[kChannelCount] = {};
};
ScaleModule g_scales;

// The scale part of a ChannelScaleState: from FullScale to the end.
constexpr size_t kScalePartOffset = offsetof(ChannelScaleState, FullScale);
// The part reaches to the end of the struct, so a field added after FullScale takes part in the
// comparison by itself.
constexpr size_t kScalePartSize = sizeof(ChannelScaleState) - kScalePartOffset;

}  // namespace

ChannelScaleStateTable& ChannelScales() { return g_scales.scales; }

// The loop does not stop at the first difference: one call brings every channel up to date, and a
// second call without a change in between returns false. Bytes behind the end of a shorter text
// count as a difference too.
bool RefreshScaleSnapshot() {
  bool changed = false;
  for (int c = 0; c < kChannelCount; ++c) {
    const char* now = reinterpret_cast<const char*>(&g_scales.scales.Channels[c]) + kScalePartOffset;
    char* kept = reinterpret_cast<char*>(&g_scales.snapshot[c]) + kScalePartOffset;
    if (std::memcmp(now, kept, kScalePartSize) != 0) {
      std::memcpy(kept, now, kScalePartSize);
      changed = true;
    }
  }
  return changed;
}

void ClearScaleSnapshot() { std::memset(g_scales.snapshot, 0, sizeof g_scales.snapshot); }

const ChannelScaleState& ScaleSnapshotOf(int channel) {
  static const ChannelScaleState none = {};
  return channel >= 0 && channel < kChannelCount ? g_scales.snapshot[channel] : none;
}

FamilyScale CurrentFamilyScale() {
  const ChannelModelState& m = ChannelModel();
  FamilyScale f;
  // Each constant falls back on its own. With nothing loaded the result is B 3, R 3.1, M 3100000
  // and 5 digits; a base digit of 6 alone gives R 6.1.
  f.B = m.Display.RangeBaseDigit > 0 ? m.Display.RangeBaseDigit : 3;
  f.R = m.Display.BaseDigitPlus > 0 ? m.Display.BaseDigitPlus : f.B + 0.1;
  f.M = m.Display.RangeCountLimit > 0 ? m.Display.RangeCountLimit : 3100000;
  f.digits = m.Digits > 0 ? m.Digits : 5;
  return f;
}

int RangeQuantity(int range) {
  const FunctionEntry* e = FunctionRow(range);
  return e ? e->Quantity : -1;
}
double RangeFactor(int range) {
  const FunctionEntry* e = FunctionRow(range);
  // A zero or negative factor also becomes 1, so the result can be used as a divisor.
  return e && e->Factor > 0 ? e->Factor : 1.0;
}
int RangeDecades(int range) {
  const FunctionEntry* e = FunctionRow(range);
  return e ? e->ScaleDiv : 0;
}
bool RangeSigned(int range) {
  const FunctionEntry* e = DataFunctionRow(range);
  return e && e->Signed;
}
int RangePrefix(int range) {
  const FunctionEntry* e = FunctionRow(range);
  return e ? e->Prefix : 0;
}

int32_t RescaledOffset(int32_t offset, int divisor) {
  // The marks must be caught before the division, which would turn 32767 into the ordinary offset
  // 3276.
  if (offset >= 32765 && offset <= 32767) return offset;
  // Offsets smaller than the divisor become 0, the others are cut towards zero: -57 with divisor
  // 10 gives -5.
  if (divisor == 0 || (offset < 0 ? -offset : offset) < divisor) return 0;
  return offset / divisor;
}

// With sp 4, a 60 and b 30 the second column starts at 66 and the next at 100; an extra column
// moves c[6] from 100 to 114. c[10] is 82, so that c[10] + c[9] meets the second column's right
// end at 96.
int LayoutScaleColumnsAt(int32_t columns[11], int sp, int a, int b, bool extraColumn) {
  int32_t* c = columns;
  c[0] = 2;
  c[1] = a;
  c[2] = 2 + a + sp;
  c[3] = b;
  c[4] = c[2] + b + sp;
  c[5] = 10;
  c[6] = c[4] + (extraColumn ? 10 + sp : 0);
  c[7] = 2;
  c[8] = 2 * sp;
  c[9] = 2 + 3 * sp;
  c[10] = c[2] + b - c[9];
  return sp;
}

// With bottom 300, three rows and h 12 the lower rows start at 270, 282 and 294. Halving before
// doubling keeps the shift even, so an odd product leaves the rows one pixel lower.
int32_t ScaleRowY(int row, int32_t k, int32_t rowCount, int32_t top, int32_t bottom, int32_t h) {
  return row == 0 ? top + k * h - 6 : bottom - 2 * ((rowCount - 1) * h / 2) + k * h - 6;
}

ScaleRowsShown ShownScaleRows(int32_t axisCount, int32_t rowCount, int32_t top, int32_t bottom, int32_t h,
                              int32_t limit) {
  ScaleRowsShown shown;
  while (shown.upper < axisCount && ScaleRowY(0, shown.upper, rowCount, top, bottom, h) + h <= limit)
    ++shown.upper;
  // Lower rows are considered once all upper rows fit; the test for no axes also keeps axisCount -
  // 1 below from becoming negative.
  if (axisCount <= 0 || shown.upper < axisCount) return shown;
  const int32_t upperEnd = ScaleRowY(0, axisCount - 1, rowCount, top, bottom, h) + h;
  shown.lower = ScaleRowY(1, 0, rowCount, top, bottom, h) >= upperEnd &&
                ScaleRowY(1, axisCount - 1, rowCount, top, bottom, h) + h <= limit;
  return shown;
}

bool ClearOfScaleRows(const ScaleRowsShown& shown, int32_t axisCount, int32_t rowCount, int32_t top,
                      int32_t bottom, int32_t h, int32_t y) {
  // Only the innermost row of each group is compared, and a text that just touches it still counts
  // as clear.
  if (shown.upper > 0 && y < ScaleRowY(0, shown.upper - 1, rowCount, top, bottom, h) + h) return false;
  if (shown.lower && axisCount > 0 && y + h > ScaleRowY(1, 0, rowCount, top, bottom, h)) return false;
  return true;
}

namespace {
bool MultipleOf(int a, int b) {
  // Without this test two zero counts would pass as multiples of each other.
  if (b == 0) return false;
  // a is 2, 2.5, 4, 5 or 8 times b (in tenths to keep 2.5 exact).
  for (int f : {20, 25, 40, 50, 80})
    if (10 * a == f * b) return true;
  if (b % 3 == 0 && (a == 3 * b || 10 * a == 3 * b)) return true;
  return false;
}
}  // namespace

// Equal counts give -1, because 1 is not among the factors; a caller has to treat them itself. For
// example (10, 4) gives 0 by the factor 2.5, and (4, 10) gives 1.
int CompareGridSteps(int a, int b) {
  if (MultipleOf(a, b)) return 0;
  if (MultipleOf(b, a)) return 1;
  return -1;
}

int32_t CommonZero(const int* channels, int count, int32_t halfHeight) {
  int32_t common = -1;
  bool any = false;
  for (int k = 0; k < count; ++k) {
    const int c = channels[k];
    const ChannelScaleState& cs = ChannelScales().Channels[c];
    // Channels without data have no say; a user scale stores -1 here and so takes part.
    if (cs.FullScale == 0) continue;
    int64_t lo, hi;
    if (cs.AxisStyle == kAxisUser) {
      lo = cs.UserMinMilli;
      hi = cs.UserMaxMilli;
    } else if (cs.AxisStyle == kAxisUnipolar) {
      lo = 0;
      hi = cs.FullScale;
    } else {
      lo = (c < kInputChannels && !RangeSigned(cs.AxisRange)) ? 0 : -static_cast<int64_t>(cs.FullScale);
      hi = cs.FullScale;
    }
    if (hi == lo) return -1;
    // An axis from -1000 to 3000 with halfHeight 100 has its zero at 1000 * 200 / 4000 = 50; a
    // symmetric one has it at 100. The 64-bit ends keep the product from overflowing.
    const int64_t z = -lo * 2 * halfHeight / (hi - lo);
    if (z < 0 || z > 2 * halfHeight) return -1;
    if (any && z != common) return -1;
    common = static_cast<int32_t>(z);
    any = true;
  }
  return common;
}

void InputAxisValueText(int channel, long lo, long hi, long v, char* out, int size) {
  if (size <= 0) return;
  const ChannelScaleState& cs = ChannelScales().Channels[channel];
  const long largest = labs(lo) > labs(hi) ? labs(lo) : labs(hi);
  const int digits =
      ChannelModel().DisplayDigits[channel] > 0 ? ChannelModel().DisplayDigits[channel] : ChannelModel().Digits;
  char number[40];
  FormatSeconds(number, v, largest, digits, 0);
  // Leading blanks go first, so that a minus sign ends up at out[0], where the last test looks for
  // it.
  const char* p = number;
  while (*p == ' ') ++p;
  std::snprintf(out, static_cast<size_t>(size), "%s %s", p, cs.UnitText);
  if (out[0] == '-' && !RangeSigned(cs.AxisRange)) out[0] = 0;
}
