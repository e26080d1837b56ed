// The Y-t recorder's labels in the recorder window.
#pragma once

#include <windows.h>

// The label commands 1072 (new), 1073 (next), 1074 (edit), 1075 (delete).
int RecLabelCommand(HWND recorder, int command);
// pass 0 (also clears the last layout) before the traces, 1 after them.
void DrawRecorderLabels(HDC dc, int pass);
// Selecting and dragging a label; true when the label took the message.
bool RecorderLabelMouse(HWND recorder, UINT msg, int x, int y);
// Scrolling, zooming, most keys, new data, a rebuild and the window's end
// leave no label selected.
void DeselectRecorderLabel();
// A label is selected: the measuring band does not start then.
bool RecorderLabelSelected();
// Arrow keys move the selected label; true when one is selected.
bool RecorderLabelKey(HWND recorder, WPARAM key);
// The status-bar hint over the recorder or its panel: a text id, or 0.
int RecorderHint(HWND window, LPARAM point, char* out, int size);
