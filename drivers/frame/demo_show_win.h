// The demonstration show as the driver library plays it in the main
// program's window: the slide show of pages (DemoInit, DemoPaint, DemoTick,
// DemoCommand, DemoFree) and the guided tours (DemoHelp and its chooser).
// The rules are in core/demo_pages.h and core/guided_tours.h; this file
// draws, makes the buttons and sends the tours' window messages.
#pragma once

#include <windows.h>

// The main program's text callback.
typedef int(__stdcall* LoadStringXfarFn)(int id, char* buffer, int size);

extern "C" {
int __stdcall DemoInit(HWND mainWindow, HINSTANCE mainInstance, LoadStringXfarFn loadString, const char* folder,
                       int language);
void __stdcall DemoFree();
void __stdcall DemoPaint(HDC dc);
int __stdcall DemoTick(HWND mainWindow);
int __stdcall DemoCommand(int command, int argument);
int __stdcall DemoHelp(HWND mainWindow, HINSTANCE mainInstance, LoadStringXfarFn loadString, int currentTour);
INT_PTR __stdcall DemoHelpSelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
