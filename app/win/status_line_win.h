// The status line below the toolbar and its communication lamps.
#pragma once

#include <windows.h>

void PaintStatusLine(HDC dc, int mode);
void RedrawStatusLine(HWND window, int mode);
void ShowCommLeds(int redraw);

// Provided by the program: moves the controls at the status line's right end
// (the manual-sample button, the data-set selector) when the width changed.
void PlaceStatusLineControls();
