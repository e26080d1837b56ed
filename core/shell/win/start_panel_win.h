// The start panel, the About box, the colour dialog, the pen set and the
// main window's frame.
#pragma once

#include <windows.h>

int StartPanel(int operation);
// A button or key press taken from the queue ends the start panel's logo
// animation at once (the final logo is drawn); the press then goes on to the
// program as usual.
void StartPanelInput(UINT message);
extern "C" LRESULT CALLBACK WinBegWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK ProcAbout(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SColorDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int SetupColor(HWND owner, int slot);
void CreatePenSet(HDC dc, HPEN* pens, int create);
void DrawMainFrame(HWND main, HDC dc);
