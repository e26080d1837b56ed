// The window procedures of the views and the services of other parts that
// the view windows call. The channel windows and the recorders, logger and bar
// display define them; the program's stand-ins answer until they do.
#pragma once

#include <windows.h>

extern "C" {
LRESULT CALLBACK ChannelWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RecorderWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK RecorderAddWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LoggerWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LoggerAddWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK XyRecWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK XyRecAddWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK BarWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK BarScopeWndProc(HWND, UINT, WPARAM, LPARAM);
}

// The stored scale definitions of all channels applied again.
void ApplyAllScales();
// The main window grows to the minimum size of the current view.
void EnsureMinWindowSize(HWND main);
