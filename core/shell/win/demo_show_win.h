// The demonstration show, the program's side (rules in core/shell/demo_show.h):
// starting and ending a show, its popup with the explanations and the stop
// button, the pointer that moves to a tour's target, and the clean-up that
// answers the boxes a tour left open.
#pragma once

#include <windows.h>

// Command 1105: offers the tours and starts the chosen one; 1 when handled.
int StartDemoShow(HWND window);
// An input from the driver (a DemoTick or DemoCommand result); 4 ends the
// show. 1 when it acted.
int DemoShowControl(int input);
// Command 1908: lParam is the text id plus the mode (0 replace, 1 append,
// 2 title) times 0x10000.
void ShowDemoText(int id, int mode);
void MoveDemoCursor(int x, int y);
// With start 1 begins the clean-up; without, one timer tick of it: 1 while
// it has work pending.
int AnswerDemoBoxes(int start);
// The program is being closed. A running show ends as its end does, its
// user's settings back, but without loading the driver again or the
// clean-up: the close has closed the show's data already. 1 when a show
// ran.
int EndDemoShowForExit();
// The settings taken aside at the show's start come back, as the driver
// lets its show go (DrvDemoFree); after a show that ended with its data
// open, at the end of the clean-up that closes them (settingsWaiting).
void RestoreShowSettings();
// A clean-up that runs goes on without its pause and offers no tour at its
// end (CleanUpForExit); 1 when one runs.
int DemoCleanUpForExit();
void DestroyDemoPopup();
HWND DemoShowPopupWindow();
// The popup's window procedure (class "MultRemoteWCl").
LRESULT CALLBACK RemoteWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// What the show needs of the driver library and of the program's commands,
// which the program installs (the shell sits below both). Without them no
// show starts.
struct DemoShowHooks {
  void* (*DriverEntry)(const char* name) = nullptr;  // an export of the loaded driver
  int (*StartPages)(int language) = nullptr;         // the driver's pages: 0 when refused
  void (*FreeShow)() = nullptr;                      // the driver lets its show go
  int (*LoadDriver)(int family) = nullptr;           // the family's driver library again
  void (*CloseFile)() = nullptr;                     // closes the open file without saving
};
DemoShowHooks& DemoShowUi();
