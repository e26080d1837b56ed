// The bar display window (class "MultBarWCl", view slot 16): a record of
// harmonics as one bar per order. The picture print draws it through
// PrintBarView; the data list print takes its channels from GetBarChannels.
#pragma once

#include <windows.h>

#include "core/model/channel_model.h"

// Paints the display at (x, y) of the DC 1:1 and frames it with a black line.
void PrintBarView(HDC dc, int x, int y, int colour);
// The shown channels (at most 10 entries); returns the count.
int GetBarChannels(ViewChannelSlot* out);
// Paints the whole display from the state of the last data build.
void PaintBarDisplay(HDC dc, int colour);
