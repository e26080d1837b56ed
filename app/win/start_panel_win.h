// The start panel, the About box, the colour dialog, the pen set and the
// main window's frame.
#pragma once

#include <windows.h>

int StartPanel(int operation);
extern "C" LRESULT CALLBACK WinBegWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK ProcAbout(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SColorDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int SetupColor(HWND owner, int slot);
void CreatePenSet(HDC dc, HPEN* pens, int create);
void DrawMainFrame(HWND main, HDC dc);
