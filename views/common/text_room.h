// Room for texts in the views' small windows: a text is drawn whole or not
// at all, and never over another text. These rules work on the boxes the
// texts take in pixels; the windows measure the texts and draw what the
// rules leave.
#pragma once

// A box in pixels: left and top inside, right and bottom just outside.
struct TextBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Whether two boxes share a pixel.
bool BoxesMeet(const TextBox& a, const TextBox& b);

// The box that a text `width` x `height` pixels covers when it is drawn with
// the middle of its bottom edge at (x, y) and turned by `degrees` counter-
// clockwise about that point, as a font with that escapement draws it.
TextBox TurnedTextBox(int x, int y, int width, int height, double degrees);

// Where a line of text that starts at x `left` and stands from `top` to
// `bottom` must end so that it meets none of the boxes: at the left edge of
// the first box it would reach, and at most at `right`. A box that covers
// `left` itself leaves no room: the result is then `left`.
int RoomBeforeBoxes(int left, int top, int bottom, int right, const TextBox* boxes, int count);

// A row of texts placed one after another: each text is shown only where
// it stands whole between `left` and `right` and keeps `gap` pixels from
// every text shown before it. The texts are tried in the order given.
struct RowText {
  int Left = 0, Width = 0;  // wanted place
  bool Shown = false;
};
void PlaceRowTexts(RowText* texts, int count, int left, int right, int gap);
