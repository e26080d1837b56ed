#include "views/common/text_room.h"

#include <cmath>

bool BoxesMeet(const TextBox& a, const TextBox& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TextBox TurnedTextBox(int x, int y, int width, int height, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The corners about the bottom middle, y downwards; a turn counter-
  // clockwise on the screen takes (u, v) to (u c + v s, v c - u s).
  const double u[4] = {-width / 2.0, width / 2.0, width / 2.0, -width / 2.0};
  const double v[4] = {0, 0, -static_cast<double>(height), -static_cast<double>(height)};
  double left = 0, right = 0, top = 0, bottom = 0;
  for (int i = 0; i < 4; ++i) {
    const double px = u[i] * c + v[i] * s, py = v[i] * c - u[i] * s;
    if (i == 0 || px < left) left = px;
    if (i == 0 || px > right) right = px;
    if (i == 0 || py < top) top = py;
    if (i == 0 || py > bottom) bottom = py;
  }
  // Whole pixels outwards; a turn by a right angle leaves rounding dust
  // (cos 90 degrees is 6e-17) that must not add a pixel.
  constexpr double kDust = 1e-9;
  TextBox box;
  box.Left = x + static_cast<int>(std::floor(left + kDust));
  box.Right = x + static_cast<int>(std::ceil(right - kDust));
  box.Top = y + static_cast<int>(std::floor(top + kDust));
  box.Bottom = y + static_cast<int>(std::ceil(bottom - kDust));
  return box;
}

int RoomBeforeBoxes(int left, int top, int bottom, int right, const TextBox* boxes, int count) {
  int end = right;
  for (int i = 0; i < count; ++i) {
    const TextBox& b = boxes[i];
    if (b.Top >= bottom || b.Bottom <= top || b.Right <= left) continue;
    if (b.Left < end) end = b.Left;
  }
  // A box that covers the start leaves no room.
  return end < left ? left : end;
}

void PlaceRowTexts(RowText* texts, int count, int left, int right, int gap) {
  for (int i = 0; i < count; ++i) {
    RowText& t = texts[i];
    t.Shown = t.Width > 0 && t.Left >= left && t.Left + t.Width <= right;
    for (int k = 0; k < i && t.Shown; ++k) {
      const RowText& o = texts[k];
      if (o.Shown && t.Left < o.Left + o.Width + gap && o.Left < t.Left + t.Width + gap) t.Shown = false;
    }
  }
}
