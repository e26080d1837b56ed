// The ticks along the X-Y plot's axes and the grid they give: the divisions
// of an automatic axis (from the low edge, or both ways from the middle),
// the lines of a user scale's grid, the grid level their kinds give and the
// columns of the grid dots. The paint turns them into lines and pixels.
#pragma once

#include <cstdint>

#include "views/common/channel_scales.h"

enum : int { kXyTickMinor = 0, kXyTickMedium = 1, kXyTickMajor = 2 };

struct XyTicks {
  static constexpr int kMax = 200;
  int32_t Pos[kMax];
  int32_t Kind[kMax];
  int Count = 0;
  void Add(int32_t pos, int32_t kind) {
    if (Count < kMax) {
      Pos[Count] = pos;
      Kind[Count++] = kind;
    }
  }
  // The kind a tick must have to carry grid dots: 2 with 7 or more majors or
  // 16 or more majors and mediums, else 1 with 7 or more majors and mediums
  // or 16 or more ticks, else 0.
  int GridLevel() const;
};

// Divisions of an automatic axis: 30 for scale base 3 or 6, else 10.
int XyDivisions();

// Ticks of one axis from `low` (the plot's left edge, or its bottom with dir
// -1) over 2 x half pixels: mode kAxisUnipolar from the edge, kAxisBipolar
// both ways from the middle (every division twice), kAxisUser the lines of
// the grid in `grid` (its minor ticks only below 62 lines).
void XyAxisTicks(XyTicks& ticks, int mode, int32_t low, int32_t half, int dir, const ChannelScaleState& grid);

// The columns of the grid dots: the x of every tick of at least the grid
// level, in tick order, at most kXyGridColumns of them. Returns the count.
enum : int { kXyGridColumns = 20 };
int XyGridColumns(const XyTicks& x, int32_t out[kXyGridColumns]);
