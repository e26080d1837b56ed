// The status line below the toolbar and its communication lamps.
#pragma once

#include <windows.h>

#include <cstdint>

void PaintStatusLine(HDC dc, int mode);
void RedrawStatusLine(HWND window, int mode);
void ShowCommLeds(int redraw);

// What the status line shows of the instrument links and the acquisition.
struct StatusLineLinks {
  int remoteLink = 0;          // a connected modem (1) or network-box (2) link; 0 none
  int* lampState = nullptr;    // the port lamp's reported state, which the lamp advances
  uint32_t lastLampEvent = 0;  // tick of the network box's last lamp report
  uint32_t instrumentFlags = 0;
  int noDataWarning = 0;
  int unitChangeWarning = 0;
};
// The program installs these: the shell sits below the links and the
// program's own controls. Until then no link is connected and the port
// lamp is closed.
struct StatusLineHooks {
  void (*ReadLinks)(StatusLineLinks* out) = nullptr;
  // Moves the controls at the line's right end (the manual-sample button,
  // the data-set selector) when the width changed.
  void (*PlaceControls)() = nullptr;
};
StatusLineHooks& StatusLineUi();
