// The program's own pieces that tie the frame together: start-up, the main
// window procedure, the Windows half of the dispatcher and the program's
// hosts of the libraries' services.
#pragma once

#include <windows.h>

#include <cstdarg>

#include "acquisition/driver_host.h"
#include "core/datafile/mdf_host.h"
#include "core/shell/win/ui_win.h"

// Start-up (main.cpp).
int InitApplication(HINSTANCE instance);
int RegisterMainClasses(HINSTANCE instance);
void RemoveSetupTempFolder();
int RemoveFolderContents(const char* folder, int nested);
void TraceStartBanner(const char* label);
// Marks the main window as that of an instance that is ending (or takes the
// mark away): a start meanwhile waits for its end instead of showing it.
void MarkInstanceClosing(HWND window, bool closing);
// The buffers of main initialisation: 1 when all were made. Freed when the
// main window is destroyed.
int AllocateGlobalBuffers();
void FreeGlobalBuffers();

// Main window (main_window.cpp).
LRESULT CALLBACK MainWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void UpdateScrollRanges(HWND window);
// The main window grows to the minimum size of the current view.
void EnsureMinWindowSize(HWND window);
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
  HCURSOR cursors[12] = {};
  HCURSOR savedCursor = nullptr;
};
extern MainWindowState MainWin;

// Command dispatcher (dispatcher_win.cpp): every command of the main window,
// the manual-sample button and the data-set selector on the status line, the
// recording trigger and the manuals.
int MainWndCommand(HWND window, WPARAM wp, LPARAM lp);
// Moves the controls at the status line's right end (the manual-sample
// button, the data-set selector) when its width changed.
void PlaceStatusLineControls();
void UpdateManualButton();
void CreateManualButton();
void DestroyManualButton();
void CreateDataSetSelector();
void DestroyDataSetSelector();
// CBN_DROPDOWN (1) and CBN_CLOSEUP (0) of the data-set selector.
void DataSetSelectorDropped(int dropped);
void ResetTrigger();
void OpenManual(HWND window, const char* file);
RecordingTriggerState& ProgramTrigger();

// The program's hosts of the libraries' services (program_hosts_win.cpp).
// MsgBoxId with the arguments as a va_list.
int MsgBoxIdV(HWND owner, unsigned type, int textId, va_list args);
void InstallProgramHosts();
// The hooks through which the lower layers' windows reach the higher ones
// (program_hooks_win.cpp).
void InstallProgramHooks();
