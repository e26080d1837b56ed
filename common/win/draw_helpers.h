// Drawing helpers of the helper library; each works in the device context's
// current font and background colour.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

int DrawTextFit(HDC dc, int left, int top, int boxWidth, const char* text, int alignment);
int GetTextWidth(HDC dc, const char* text);
int GetTextHeight(HDC dc);
// The text broken at its blanks into lines no wider than boxWidth in the
// context's font (WrapTextToBox).
std::vector<std::string> WrapTextOnDc(HDC dc, const char* text, int boxWidth);
