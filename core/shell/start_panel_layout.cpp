/*
 * Places the start panel in the view area left by the status line and status bar, and picks a font
 * height for the name by measuring candidates from large to small.
 */
#include "core/shell/start_panel_layout.h"

bool StartPanelPlace(int viewLeft, int viewTop, int viewWidth, int viewHeight, int statusLineHeight,
                     int statusBar, PanelPlace* out) {
  int areaW = viewWidth - 4;
  // A 1000 x 600 view with both bars 20 high leaves 996 x 554, so the panel lies at x + 150, y +
  // 76.
  int areaH = viewHeight - (statusLineHeight + 4) - statusBar - 2;
  int w = areaW < 700 ? areaW : 700;
  int h = areaH < 450 ? areaH : 450;
  if (w < 640 || h < 406) return false;
  int dx = areaW > w ? (areaW - w) / 2 : 0;
  int dy = areaH > h ? (areaH - h) / 2 : 0;
  *out = {viewLeft + dx + 2, viewTop + statusLineHeight + 4 + dy, w, h};
  return true;
}

int FamilyNameFontHeight(int boxWidth, int boxHeight, const NameFontMeasure& measure) {
  for (int height = 24; height >= 12; height -= 2) {
    int width = 0, cell = 0;
    measure(height, &width, &cell);
    if (width <= boxWidth && cell <= boxHeight) return height;
  }
  return 0;
}
