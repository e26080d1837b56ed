// The window procedures of the views, which the channel windows, the
// recorders, the logger and the bar display define.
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
