#include "views/common/view_windows.h"

int XyPanelWidth(const ViewGeometry& g) {
  const int digits = 24 * g.digitWidth + 4, columns = 17 * g.maxCharWidth + 9;
  return digits > columns ? digits : columns;
}

int YtPanelHeight(int rows, int lineHeight) { return (rows + 1) * lineHeight + 2 * rows + 12; }

namespace {

// The Y-t panel's height Q: six rows (7 h + 24), or fewer where the recorder
// above it would not keep its plot. The recorder's window is H - S - Q - B - 4
// high; its plot takes the client area (2 pixels of edge on each side, the
// scroll bar) less h + kYtPlotMargins, halved and doubled in whole pixels.
int YtPanelRoom(const ViewGeometry& g) {
  const int h = g.lineHeight;
  const int both = g.height - g.statusRoom - g.statusBar - 4;
  const int recorder = kYtMinPlotLines * h + 1 + h + kYtPlotMargins + 4 + g.recorderScrollBar;
  int rows = 6;
  while (rows > 1 && both - YtPanelHeight(rows, h) < recorder) --rows;
  return YtPanelHeight(rows, h);
}

}  // namespace

bool ViewWindowRect(int viewMode, int slot, const ViewGeometry& g, ViewRect* out) {
  const int L = g.left, T = g.top, W = g.width, H = g.height, S = g.statusRoom, B = g.statusBar;
  const int Vb = g.bottom;
  switch (viewMode) {
    case 2: {
      int Q = YtPanelRoom(g);
      if (slot == kSlotYtRecorder)
        *out = {L + 2, T + S, W - 4, H - S - Q - B - 4};
      else if (slot == kSlotYtPanel)
        *out = {L + 2, Vb - Q - B - 2, W - 4, Q};
      else
        return false;
      return true;
    }
    case 3: {
      int Q = 4 * g.lineHeight + 24;
      if (slot == kSlotLogger)
        *out = {L + 2, T + S + Q + 2, W - 4, H - S - Q - B - 4};
      else if (slot == kSlotLoggerHeader)
        *out = {L + 2, T + S, W - 4, Q};
      else
        return false;
      return true;
    }
    case 4: {
      int Q = XyPanelWidth(g);
      // The plot window holds the value-scale columns (about 20 digit
      // widths), the plot's margins (23 pixels) and the plot. In a main
      // window so narrow that beside the panel no plot of at least 5 digit
      // widths would be left, the panel is left out and the plot takes the
      // whole width: a plot without its readouts rather than no plot.
      const bool panel = W - Q - 6 >= 25 * g.digitWidth + 23;
      if (slot == kSlotXyRecorder)
        *out = {L + 2, T + S, panel ? W - Q - 6 : W - 4, H - S - B - 2};
      else if (slot == kSlotXyPanel && panel)
        *out = {L + W - Q - 2, T + S, Q, H - S - B - 2};
      else
        return false;
      return true;
    }
    case 5:
      if (slot != kSlotBar) return false;
      *out = {L + 2, T + S + 2, W - 4, H - S - B - 4};
      return true;
    default: return false;
  }
}

ViewRect ChannelWindowRect(int k, int count, int single, const ViewGeometry& g) {
  const int W = g.width;
  const int A = g.height - g.statusRoom - g.statusBar;
  int width, height, x, y;
  if (count == 1 || single) {
    width = W;
    height = A;
    if (!single) {
      width = (2 * W) / 3;
      height = (2 * A) / 3;
    }
    x = (W - width) / 2;
    y = (A - height) / 2 + g.statusRoom;
  } else {
    width = W / 2;
    height = A / 2;
    x = ((k % 2) * W) / 2;
    y = ((k / 2) * A) / 2 + g.statusRoom;
  }
  return {g.left + x, g.top + y, width, height};
}

int SelectChannelSlots(const ChannelSelectInput& in, ViewChannelSlot* active, ViewChannelSlot* inputSet,
                       ViewChannelSlot* calcSet, void (*reportMissing)(char letter)) {
  if (in.storedDataView || in.programState != 2) return 0;
  const bool calcMode = in.calcLiveMode != 0;
  ViewChannelSlot* source = calcMode ? calcSet : inputSet;
  for (int j = 0; j < 4; ++j) active[j] = source[j];

  auto measured = [&](int channel) {
    return channel >= 0 && channel < 10 && ((in.activeMask >> channel) & 1u);
  };
  int count = 0;
  for (int j = 0; j < 4; ++j) {
    ViewChannelSlot slot = active[j];
    if (!slot.Enabled) continue;
    if (!calcMode) {
      if (slot.Channel >= 10 || !measured(slot.Channel)) continue;
    } else if (slot.Channel < 10) {
      if (!measured(slot.Channel)) continue;
    } else {
      int k = slot.Channel - 10;
      if (k >= in.calcCount) continue;
      unsigned needs = in.calcInputMask ? (in.calcInputMask[k] & 0x3FFu) : 0;
      if ((needs & in.activeMask) != needs) {
        if (reportMissing) reportMissing(static_cast<char>('A' + k));
        active[j].Enabled = 0;
        calcSet[j].Enabled = 0;
        continue;
      }
    }
    bool seen = false;
    for (int i = 0; i < count; ++i)
      if (active[i].Channel == slot.Channel) seen = true;
    if (seen) continue;
    active[count++] = slot;
  }
  if (count == 0) {
    for (int channel = 0; channel < 10; ++channel) {
      if (measured(channel)) {
        active[0] = {channel, active[0].SubValue, 1};
        count = 1;
        break;
      }
    }
  }
  for (int j = count; j < 4; ++j) active[j].Enabled = 0;
  return count;
}
