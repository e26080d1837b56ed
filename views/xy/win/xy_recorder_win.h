// The X-Y recorder's windows as the picture print sees them.
#pragma once

#include <windows.h>

// Draws the plot window and its side panel side by side at (x, y) of a
// print DC, each in its window's client size and framed; colour 0 draws
// black with patterned pens.
void PrintXyRecPicture(HDC dc, int x, int y, int colour);
