// The Y-t recorder's readout panel and the print hook of the Y-t view.
#pragma once

#include <windows.h>

// The panel window while it exists.
HWND RecorderPanelWindow();
// The Enter key of the recorder: in file mode the statistics box's check
// is toggled; true when it was (the recorder then sends itself 6001).
bool ToggleRecorderStatsBox();
// Draws the recorder and its panel below it, 1:1 and framed, with the
// recorder's top left corner at (x, y) of the device context.
void PrintYtRecorder(HDC dc, int x, int y, int colour);
