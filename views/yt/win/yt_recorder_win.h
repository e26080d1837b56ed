// The Y-t recorder window's services for the rest of the program.
#pragma once

#include <windows.h>

// The recorder window while it exists.
HWND RecorderWindow();
// The time axis after a change of the shown data (0 no data, 1 new, 2 grown);
// an existing recorder lays itself out again and rebuilds.
void RecorderTimeAxisChanged(int mode);
// The whole-file zoom of the time axis, whether the recorder is shown or not:
// a recorder made later lays out the whole data; one already shown is laid
// out again.
void ZoomRecorderWhole();
// Both cursors moved and drawn (the panel is told); y: the level line or -1.
void MoveRecorderCursors(int first, int second, int y);
// The recorder repainted after its plot was rebuilt.
void RepaintRecorderAfterRebuild();

void PaintYtRecorder(HDC dc, int colour);
void DrawYtCursors(HDC dc);
void DrawGridMarks(HDC dc, const int* ticks, int count, int y);
void DrawPointDiamond(HDC dc, int x, int y);
void DrawCouplingSymbol(HDC dc, int x, int y, int letter);
