// The program's own pieces that tie the frame together: start-up, the main
// window procedure and the services that later parts of the program provide
// (their stand-ins live in standins.cpp until those parts are built).
#pragma once

#include <windows.h>

#include "acquisition/driver_host.h"
#include "app/win/shell_win.h"

// Start-up (main.cpp).
int InitApplication(HINSTANCE instance);
int RegisterMainClasses(HINSTANCE instance);
void RemoveSetupTempFolder();
int RemoveFolderContents(const char* folder, int nested);
void TraceStartBanner(const char* label);

// Main window (main_window.cpp).
LRESULT CALLBACK MainWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK RemoteWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void UpdateScrollRanges(HWND window);
void GetMinTrackSize(HWND window, POINT* out);
int ScrollViewsBy(int dx, int dy);
void StartAreaCopy();
// Copy (1301, 1302, Ctrl+C): the logger copies its rows in the logger view;
// elsewhere, and while the logger's own copy is not built, the rubber-band
// copy of a screen area starts.
void CopyCommand(int command, LPARAM lp);
void DrawSelectionBox();
void CopyAreaToClipboard();

struct MainWindowState {
  int stepRunning = 0;
  double nextSecond = 0;
  double lastStep = 0;
  double lastShownSecond = -1;
  int warningBox = 0;
  int suppressNoData = 0;
  int shift = 0;
  int selection = 0;
  POINT anchor = {}, current = {};
  // The full-size layout flag lives with the shared handles, where the menus
  // and the view layout read it.
  int& fullSize = Shell.fullSize;
  int repeatFileNumber = 0;  // the repeat counter and its start value live in Program
  HCURSOR cursors[12] = {};
  HCURSOR savedCursor = nullptr;
};
extern MainWindowState MainWin;

// Services of later parts (standins.cpp).
int MainWndCommand(HWND window, WPARAM wp, LPARAM lp);
void AcquireSamples();
int AllocateGlobalBuffers();
void FreeGlobalBuffers();
void InstallProgramHosts();
