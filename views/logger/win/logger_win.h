// The logger window's services for the rest of the program: its paint
// functions (the picture print draws through PrintLoggerView) and the export
// of the selected rows.
#pragma once

#include <windows.h>

void PaintLoggerTable(HDC dc);
void PaintLoggerHeader(HDC dc, int colour);
void PaintCursorTime(HDC dc);
// Draws the header panel and the table at (x, y) of a printer DC.
void PrintLoggerView(HDC dc, int x, int y, int colour);
// The records between the selection ends to the clipboard (0) or into a text
// file chosen in the save dialog (1); file mode only.
void ExportLoggerRows(HWND owner, int toFile);
// Status-bar hint of the logger and its header panel at a packed client
// point: -1 with the row's time or the column's channel in out, or 0.
int LoggerHint(HWND window, LPARAM point, char* out, int size);
