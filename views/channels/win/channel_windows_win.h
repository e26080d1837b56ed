// The channel windows' services for the rest of the program.
#pragma once

#include <windows.h>

// Status-bar hint of a channel window at a packed client point: -1 with the
// channel's hint text in out, a text id, or 0.
int ChannelWndHint(HWND window, LPARAM point, char* out, int size);
// Draws the enabled channel windows into a print-out's rectangle.
void PrintChannelWindows(HDC dc, int x, int y, int width, int height, int colour);
