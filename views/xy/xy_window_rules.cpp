/*
 * Turns the client area, the stored points and the channel scales into the numbers the X-Y plot
 * window needs. LayoutXyPlot comes first: it writes the plot box into the shared XyState() and
 * sets g_usable, and repainting, hit tests, snapping and axis values read that box. A mouse
 * position can be clamped by XyPlotPoint and moved onto a drawn point by XySnapTarget;
 * PickXyCrosshairPoint then fills g_readout from the crosshair in XyState(). The scroll, key, slot
 * and grid choices below work from their arguments and the channel scales, not from the box.
 */
#include "views/xy/xy_window_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell/ui_utils.h"
#include "views/common/channel_scales.h"
#include "views/common/view_state.h"
#include "views/xy/xy_panel.h"

namespace {

XyReadoutRecord g_readout[kXySlots] = {};
// False until a layout succeeds. It also guards the divisions by HalfWidth and HalfHeight in
// XyAxisValueText.
bool g_usable = false;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Ring entries from Tail up to Head, at most N.
template <typename F>
void ForStored(F f) {
  const XyRecState& s = XyState();
  const int32_t n = s.StoreCount;
  int32_t e = s.Tail;
  // Head is exclusive, so Tail == Head means an empty ring and f is not called. The bound on k
  // ends the walk after one round even if Head is not met.
  for (int32_t k = 0; k < n && e != s.Head; ++k, e = XyNext(e, n)) f(e);
}

int ShownSlots() { return XyShownSlots().Count < kXySlots ? XyShownSlots().Count : kXySlots; }

}  // namespace

XyReadoutRecord* XyReadout() { return g_readout; }

int LayoutXyPlot(const XyClientRect& client, int32_t scaleColumn6, int32_t sp) {
  XyRecState& s = XyState();
  int32_t left = client.left + scaleColumn6 + 2 * sp + 8, right = client.right - 15;
  int32_t top = client.top + 15, bottom = client.bottom - 35;
  const int32_t w = right - left, h = bottom - top;
  // The plot is made square by cutting the longer side: spare width goes at the left, spare height
  // at the bottom. A 400 x 300 client at the origin with scaleColumn6 40 and sp 5 gives left 58,
  // right 385, top 15, bottom 265; the 77 spare pixels move left to 135, and both halves become
  // 125.
  if (w > h)
    left += w - h;
  else if (h > w)
    bottom -= h - w;
  s.HalfWidth = (right - left) / 2;
  s.MidX = left + s.HalfWidth;
  s.PlotLeft = left;
  // Derived from the half, not from right, so the box is exactly two halves wide; an odd side of
  // 251 loses one pixel. PlotTop follows the same rule.
  s.PlotRight = left + 2 * s.HalfWidth;
  s.HalfHeight = (bottom - top) / 2;
  s.MidY = bottom - s.HalfHeight;
  s.PlotBottom = bottom;
  s.PlotTop = bottom - 2 * s.HalfHeight;
  // A window smaller than its margins leaves no plot: nothing is laid out.
  g_usable = s.HalfWidth >= 1 && s.HalfHeight >= 1;
  // The edges written above keep their values; the zero halves and g_usable mark the plot as
  // unusable.
  if (!g_usable) s.HalfWidth = s.HalfHeight = 0;
  return g_usable ? 1 : 0;
}

bool XyPlotUsable() { return g_usable; }

XyClientRect XyRepaintRect(const XyClientRect& client) {
  XyClientRect r = client;
  r.left = XyState().PlotLeft - 10;
  r.bottom = XyState().PlotBottom + 10;
  return r;
}

void RecentreXyWindow() {
  XyRecState& s = XyState();
  RowCursorState& cursor = RowCursor();
  // Stays 1 on the early return; only a completed re-centring clears it.
  s.CrosshairPlaced = 1;
  if (cursor.OwnerView == kOwnerNone || cursor.OwnerView == kOwnerXyRecorder) return;
  YtRecorderHost* host = YtHost();
  int32_t first = host ? host->ViewPosition() : ViewPosition();
  // RecordOffset counts from the first visible record, so r is the absolute record. With first
  // 1000, offset 300 and 200 points, r is 1300, the new first is 1200 and the offset becomes 100.
  const int32_t r = first + cursor.RecordOffset;
  first = r - XyPointCount() / 2;
  if (first < 0) first = 0;
  if (host)
    host->SetViewPosition(first);
  else
    ViewPosition() = first;
  ClampXyWindowStart();
  // The clamp may have moved the start, so it is read back; otherwise first plus RecordOffset
  // would no longer name record r.
  first = host ? host->ViewPosition() : ViewPosition();
  cursor.RecordOffset = r - first;
  s.CrosshairPlaced = 0;
}

// The bar has one step per possible start up to 1000 and is scaled beyond that. 5000 records with
// n 1000 and start 2000 give span 4000, Max 1000 and Pos 500. A recording that fits the window
// gives {0, 0}.
XyScrollBar XyScrollBarFor(int32_t records, int32_t n, int32_t start) {
  const int32_t span = Abs(records) - n;
  if (span <= 0) return {0, 0};
  XyScrollBar bar;
  bar.Max = span < 1000 ? span : 1000;
  bar.Pos = start > span ? bar.Max : static_cast<int32_t>(static_cast<double>(start) / span * bar.Max + 0.5);
  return bar;
}

int32_t XyScrollStart(XyScrollRequest request, int32_t p, int32_t records, int32_t n, int32_t thumb,
                      int32_t scrollMax) {
  // Line steps move a quarter of the window and stop at the ends: with n 100 and 1000 records, p
  // 10 goes up to 0 and p 890 goes down to 900. Page steps move a whole window without that stop.
  const int32_t total = Abs(records), q = n / 4;
  switch (request) {
    case kXyLineUp:
      if (p - q >= 0) return p - q;
      return p > 0 ? 0 : p;
    case kXyLineDown:
      if (p + n + q <= total) return p + q;
      return p + n < total ? total - n : p;
    case kXyPageUp: return p > 0 ? p - n : p;
    case kXyPageDown: return p + n < total ? p + n : p;
    case kXyThumb:
      // Reverses XyScrollBarFor: thumb 500 of 1000 with 5000 records and n 1000 gives 2000. A
      // scrollMax of 0 would divide by zero.
      return scrollMax == 0
                 ? 0
                 : static_cast<int32_t>(static_cast<double>(thumb) / scrollMax * (total - n) + 0.5);
    case kXyHome: return 0;
    case kXyEnd: {
      const int32_t last = total - n + 1;
      return last > 0 ? last : 0;
    }
    default: return p;
  }
}

int XyPlotPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY, bool minimised) {
  const XyRecState& s = XyState();
  if (minimised || !g_usable) return 0;
  // Points up to 2 pixels outside are pulled onto the edge; farther out the result is 0 and outX
  // and outY stay untouched.
  if (x < s.PlotLeft - 2 || x > s.PlotRight + 2 || y > s.PlotBottom + 2 || y < s.PlotTop - 2) return 0;
  *outX = x < s.PlotLeft ? s.PlotLeft : x > s.PlotRight ? s.PlotRight : x;
  *outY = y < s.PlotTop ? s.PlotTop : y > s.PlotBottom ? s.PlotBottom : y;
  return 1;
}

bool XySnapTarget(int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  const XyRecState& s = XyState();
  const XyScreenPoints& screen = XyScreen();
  bool found = false;
  int32_t best = 0;
  // Slot 0 is the X axis and has no curve of its own, so the search starts at 1.
  for (int slot = 1; slot < ShownSlots(); ++slot) {
    ForStored([&](int32_t e) {
      const XyScreenPoint& p = screen.Parts[slot][e];
      if (p.x < s.PlotLeft - 5 || p.x > s.PlotRight + 5 || p.y < s.PlotTop - 5 || p.y > s.PlotBottom + 5)
        return;
      // Distance is the sum of both offsets, so 3 across and 4 down counts as 7. The strict
      // comparison keeps the first point found on a tie: the lower slot, then the entry nearer
      // Tail.
      const int32_t d = Abs(p.x - x) + Abs(p.y - y);
      if (!found || d < best) {
        found = true;
        best = d;
        *outX = p.x;
        *outY = p.y;
      }
    });
  }
  return found;
}

// Looks for a drawn point at exactly the crosshair's pixel, which is why the crosshair has to sit
// on coordinates such as XySnapTarget returns. Without a match all readouts stay invalid and
// SelectedEntry stays -1.
void PickXyCrosshairPoint() {
  XyRecState& s = XyState();
  for (XyReadoutRecord& r : g_readout) r.Valid = 0;
  s.SelectedEntry = -1;
  const XyScreenPoints& screen = XyScreen();
  const XyRingSet& rings = XyRings();
  const int slots = ShownSlots();
  for (int slot = 1; slot < slots; ++slot) {
    int32_t hit = -1;
    ForStored([&](int32_t e) {
      const XyScreenPoint& p = screen.Parts[slot][e];
      if (hit < 0 && p.x == s.CrosshairX && p.y == s.CrosshairY) hit = e;
    });
    if (hit < 0) continue;
    // When several slots have a point on this pixel, the last one decides SelectedEntry and
    // CursorChannel.
    s.SelectedEntry = hit;
    s.CursorChannel = XyShownSlots().Slots[slot].Channel;
    for (int t = 1; t < slots; ++t) {
      // The same entry index is used in each slot's ring, so the other Y channels show their
      // values for the entry that was hit.
      const XyPointEntry& entry = rings.Rings[XyRingOf(t)][hit];
      g_readout[t] = {1, entry.Time, entry.Value};
    }
    if (!g_readout[0].Valid) {
      const XyPointEntry& entry = rings.Rings[XyRingOf(0)][hit];
      g_readout[0] = {1, entry.Time, entry.Value};
    }
  }
}

int XyPanelBlockAt(int32_t y, int32_t h) {
  if (h <= 0) return -1;
  // The first block starts 3.5 lines down and each block is 6.5 lines high. With h 20 they start
  // at y 70, 200 and 330: y 200 gives d 130, then 13, then slot 1. Negative d has to be refused
  // first, because division truncates toward zero and would give slot 0.
  const int32_t d = y - 7 * h / 2;
  if (d < 0) return -1;
  const int s = (2 * d / h) / 13;
  return s < ShownSlots() ? s : -1;
}

int XyChannelOfKey(int key) {
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  if (key >= 'A' && key <= 'J') return kInputChannels + (key - 'A');
  // The digit keys count from 1, so '0' stands for the tenth input, index 9.
  if (key == '0') return 9;
  if (key >= '1' && key <= '9') return key - '1';
  return -1;
}

int XyKeyOfChannel(int channel) {
  if (channel >= kInputChannels) return 'A' + (channel - kInputChannels);
  return channel == 9 ? '0' : '1' + channel;
}

void XyAxisValueText(int slot, char* out, int size) {
  out[0] = 0;
  if (slot < 0 || slot >= ShownSlots() || size <= 0) return;
  const XyRecState& s = XyState();
  const int c = XyShownSlots().Slots[slot].Channel;
  const ChannelScaleStateTable& table = ChannelScales();
  const ChannelScaleState& cs = table.Channels[c];
  if (cs.FullScale == 0 || !g_usable) return;
  // The crosshair's place as a fraction of the axis: X from the left edge, Y from the bottom up.
  const double f = slot == 0 ? static_cast<double>(s.CrosshairX - s.PlotLeft) / (2 * s.HalfWidth)
                             : static_cast<double>(s.PlotBottom - s.CrosshairY) / (2 * s.HalfHeight);
  if (c >= kInputChannels) {
    double lo, hi;
    if (std::sscanf(cs.AxisLowText, "%lf", &lo) != 1 || std::sscanf(cs.AxisHighText, "%lf", &hi) != 1) return;
    // The axis value reads like a valid readout of the channel: 7 digits
    // with the exponent as a prefix letter.
    SampleValue v = {};
    v.State = kStateValid;
    v.Value = lo + f * (hi - lo);
    XyReadoutValueText(c, v, out, size);
    return;
  }
  long lo, hi;
  if (cs.UserScaleOn == 1) {
    lo = cs.UserMinMilli;
    hi = cs.UserMaxMilli;
  } else {
    // User limits are already in thousandths; the axis texts are read as whole units and scaled to
    // match.
    lo = std::atol(cs.AxisLowText) * 1000;
    hi = std::atol(cs.AxisHighText) * 1000;
    // When the Y axes share a bipolar style, a one-sided axis is mirrored about zero: 0..5000
    // becomes -5000..5000. Without this the value would not match the shared axis.
    if (slot > 0 && cs.AxisStyle != kAxisBipolar && table.SharedAxisStyle == kAxisBipolar) {
      if (lo == 0)
        lo = -hi;
      else if (hi == 0)
        hi = -lo;
    }
  }
  // With lo -5000, hi 5000 and f 0.25 this gives -2500.
  const long v = lo + static_cast<long>(f * (hi - lo) + 0.5);
  char text[64];
  InputAxisValueText(c, lo, hi, v, text, sizeof text);
  std::snprintf(out, static_cast<size_t>(size), "%-10s", text);
}

int ChooseXySlots(const ViewChannelSlot set[kXySlots], uint32_t available, int calcCount,
                  const int32_t* inputMasks, ViewChannelSlot out[kXySlots], uint32_t* refused) {
  int count = 0;
  *refused = 0;
  // A repeated channel is dropped without setting a refused bit.
  auto taken = [&](int c) {
    for (int i = 0; i < count; ++i)
      if (out[i].Channel == c) return true;
    return false;
  };
  for (int s = 0; s < kXySlots; ++s) {
    const ViewChannelSlot& slot = set[s];
    // Accepted channels are packed into out without gaps, so positions there can differ from s,
    // whereas refused bits keep counting positions in set.
    if (s >= 2 && !slot.Enabled) continue;
    const int c = slot.Channel;
    bool take = false;
    if (c >= 0 && c < kInputChannels) {
      take = (available & (1u << c)) != 0;
    } else if (c >= kInputChannels && c - kInputChannels < calcCount) {
      const uint32_t needs = static_cast<uint32_t>(inputMasks[c - kInputChannels]) & 0x3FF;
      // Every needed input must be available: needs 0x5 with available 0x4 leaves 0x1, so the slot
      // is refused.
      take = (needs & ~available) == 0;
      if (!take) *refused |= 1u << s;
    }
    if (take && !taken(c)) out[count++] = {c, 1, 1};
  }
  for (int c = 0; count < 2 && c < kInputChannels; ++c)
    if ((available & (1u << c)) && !taken(c)) out[count++] = {c, 1, 1};
  if (count < 2) return 0;
  for (int s = count; s < kXySlots; ++s) out[s] = {0, 1, 0};
  return count;
}

XyYGrid ChooseXyYGrid(const int* channels, int count, int scaleBase) {
  XyYGrid g = {};
  for (int k = 0; k < count; ++k) {
    const ChannelScaleState& cs = ChannelScales().Channels[channels[k]];
    if (cs.FullScale == 0) continue;
    XyYGrid own = {};
    if (cs.AxisStyle == kAxisUser) {
      own.Lines = cs.GridLines;
      own.First = cs.GridFirst;
      own.Major = cs.GridMajor;
      own.Minor = cs.GridMinor;
    } else {
      own.Lines = scaleBase == 3 ? 61 : 21;
      own.Major = 10;
      own.Minor = 5;
    }
    if (!g.Any) {
      g = own;
      g.Any = true;
      continue;
    }
    if (own.First != g.First) g.Mixed = true;
    // Lines are compared as steps, one fewer than the lines: 21 lines are 20 steps.
    if (own.Lines != g.Lines && CompareGridSteps(g.Lines - 1, own.Lines - 1) < 0) {
      g.Clash = true;
      break;
    }
  }
  // At least two lines keeps the step count at 1 or more.
  if (g.Any && g.Lines < 2) g.Lines = 2;
  return g;
}

int32_t XyCommonZero(const int* channels, int count, int32_t halfHeight) {
  return CommonZero(channels, count, halfHeight);
}
