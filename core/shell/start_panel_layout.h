// Where the start panel lies: 700 x 450 pixels, or the area where that is
// smaller, centred below the status line; not shown below 640 x 406.
#pragma once

struct PanelPlace {
  int x, y, width, height;
};
// view: the view rectangle's left, top, width and height. Returns false when
// the area is too small for the panel.
bool StartPanelPlace(int viewLeft, int viewTop, int viewWidth, int viewHeight, int statusLineHeight,
                     int statusBar, PanelPlace* out);
