// The vertical scale of every channel as the recorders show it: axis range,
// full-scale number, unit and axis texts, axis style, the user scale and its
// grid. The Y-t and the X-Y plot builds, the scale dialogs and the settings
// write it; the recorder paints and continuous printing read it. The snapshot
// is the copy of its scale part as of the last full repaint of a recorder.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

enum : int {
  kAxisBipolar = 0,
  kAxisUnipolar = 1,
  kAxisSigned = 3,  // the build's mark for a signed quantity; becomes 0
  kAxisUser = 7,
  kYtAxisTextSize = 50,
  kUnitTextSize = 10,
};

struct ChannelScaleState {
  int32_t AxisRange;       // function index that sets the axis; 0 none
  int32_t AxisSubPos;      // smallest digit sub-position seen with AxisRange
  int32_t AxisPrefix;      // prefix index of AxisRange
  int32_t UserScaleRange;  // function index the user scale was defined at
  // The scale part (compared by the window with its snapshot) from here on.
  int32_t FullScale;  // full-scale number on the axis; -1 user scale; 0 no data
  int32_t UserMinMilli, UserMaxMilli;
  double UserMin, UserMax;
  char UnitText[kUnitTextSize];
  char AxisLowText[kYtAxisTextSize], AxisHighText[kYtAxisTextSize];
  int32_t AxisStyle;
  int32_t UserScaleOn;
  int32_t Coupling;
  int32_t GridFirst, GridLines, GridMajor, GridMinor;
  double ScalePoints[2];
};

struct ChannelScaleStateTable {
  ChannelScaleState Channels[kChannelCount];
  int32_t SharedAxisStyle;
};
ChannelScaleStateTable& ChannelScales();

// The scale part of every channel as of the last full repaint: true when the
// current one differs (and the snapshot is refreshed).
bool RefreshScaleSnapshot();
void ClearScaleSnapshot();
// The snapshot of channel c (zero-filled after ClearScaleSnapshot).
const ChannelScaleState& ScaleSnapshotOf(int channel);

// The loaded family's scale constants: base B, limit L, mantissa limit and
// display digit count D.
struct FamilyScale {
  double B, R, M;
  int digits;
};
FamilyScale CurrentFamilyScale();

// What the recorders' scales take from the function entry of a range (range
// 0 or an unknown one gives the neutral answer).
int RangeQuantity(int range);   // -1 unknown
double RangeFactor(int range);  // 1 unknown
int RangeDecades(int range);    // decades the automatic axis may grow
// Whether the range's readings have a sign in the data shown: the open data's
// type may give a row a sign that live readings of it do not have
// (DataFunctionRow).
bool RangeSigned(int range);
int RangePrefix(int range);

// The height above the plot bottom (0 .. 2 x halfHeight) at which every
// listed channel with an axis puts its zero, or -1 when their zeros differ or
// one lies outside. Axes sharing it get one zero line (user-scale style).
int32_t CommonZero(const int* channels, int count, int32_t halfHeight);

// The value v (thousandths) of input channel c on an axis from lo to hi as a
// recorder writes it at a cursor: seconds-style digits of the channel, a
// blank and the axis unit; empty when it is negative on an unsigned function.
void InputAxisValueText(int channel, long lo, long hi, long v, char* out, int size);

// The divisor of earlier offsets after one more decade: 1 -> 10 -> 100 -> 0.
inline int NextDivisor(int d) { return d == 1 ? 10 : d == 10 ? 100 : 0; }
// An offset divided after the axis grew (divisor 0 sets it to 0); the marks
// 32765 to 32767 stay.
int32_t RescaledOffset(int32_t offset, int divisor);

// 0 when a is 2, 2.5, 4, 5 or 8 times b, or 3 or 0.3 times b with b divisible
// by 3; 1 when b is such a multiple of a; -1 otherwise. Two axes whose line
// counts compare so can share one grid.
int CompareGridSteps(int a, int b);

// The value-scale columns of the recorders (11 values: positions and widths)
// from the spacing sp and the widths a of "-0.000E-00" and b of "Off/On" +
// "M"; extraColumn adds the Y-t recorder's coupling column. Returns sp.
int LayoutScaleColumnsAt(int32_t columns[11], int sp, int a, int b, bool extraColumn);

// The top of value-scale row `row` (0 upper, 1 lower) of the k-th axis
// beside a recorder's plot from top to bottom, with rows h high, for
// rowCount traces (or Y slots): the upper rows run down from the plot's top,
// the lower rows up from its bottom.
int32_t ScaleRowY(int row, int32_t k, int32_t rowCount, int32_t top, int32_t bottom, int32_t h);
// The value-scale rows of axisCount axes that a plot shows. In a low plot the
// upper rows would run down onto the texts under the plot (`limit`: the time
// axis's unit, the X axis's values): an upper row is shown only where it ends
// above that. The lower rows would reach up onto the upper rows and write the
// bottom's values where the top's belong: they are shown only all together,
// below every upper row and above the limit.
struct ScaleRowsShown {
  int32_t upper = 0;  // upper rows of the axes 0 .. upper - 1
  bool lower = false;
};
ScaleRowsShown ShownScaleRows(int32_t axisCount, int32_t rowCount, int32_t top, int32_t bottom, int32_t h,
                              int32_t limit);
// Whether a line of text from y to y + h beside the plot (the zero's "0")
// keeps clear of the scale rows shown.
bool ClearOfScaleRows(const ScaleRowsShown& shown, int32_t axisCount, int32_t rowCount, int32_t top,
                      int32_t bottom, int32_t h, int32_t y);
