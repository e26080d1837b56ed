// Where the start panel lies: 700 x 450 pixels, or the area where that is
// smaller, centred below the status line; not shown below 640 x 406.
#pragma once

#include <functional>

struct PanelPlace {
  int x, y, width, height;
};
// view: the view rectangle's left, top, width and height. Returns false when
// the area is too small for the panel.
bool StartPanelPlace(int viewLeft, int viewTop, int viewWidth, int viewHeight, int statusLineHeight,
                     int statusBar, PanelPlace* out);

// The family's name under the picture's band stands in a box of 598 x 22
// pixels (x 26 to 624, y 96 to 118 of the picture), above the right-aligned
// lines that start at y 119.
constexpr int kFamilyNameLeft = 26, kFamilyNameTop = 96;
constexpr int kFamilyNameWidth = 624 - 26, kFamilyNameHeight = 22;
// What a bold font of a height gives the name: its width and the height of
// its character cell (ascent and descent, so that the descenders count).
using NameFontMeasure = std::function<void(int fontHeight, int* width, int* cellHeight)>;
// The font height for the name: the largest of 24, 22, ... 12 pixels whose
// text fits the box whole, in width and in cell height; 0 when none does,
// and the name is left out rather than cut.
int FamilyNameFontHeight(int boxWidth, int boxHeight, const NameFontMeasure& measure);
