// The status bar: hints for what lies under the mouse, busy texts with
// progress, and the thread's mouse and keyboard hooks.
#pragma once

#include <windows.h>

#include "core/shell/status_hints.h"

void PlaceStatusBar(HWND main);
int StatusBarHeight();
void SetStatusText(int mode, int id, const char* literal = nullptr);
void ClearStatusHint();
void SetStatusProgress(int perMille);
void DrawProgressPart(const DRAWITEMSTRUCT* item);
int PumpBusyMessages();
void ShowReadProgress(int step, int value);
// Kind of the running memory read-out, set by the read-out before each step:
// 0 adapter units, 2 records, others memory blocks; it chooses the busy text.
void SetReadOutKind(int kind);
// 1 while a read-out shows its progress (between steps 1 and 0).
int ReadOutActive();

void SetHintRegion(HWND window, const RECT* rect, int id, HWND owner);
void SetWindowHint(HWND window, int id, HWND owner);
// Removes every hint region of a window (before the window is destroyed).
void RemoveWindowHint(HWND window);
void SetControlHint(HWND dialog, int control, int id);
void SetHintRect(HWND window, int x, int y, int width, int height, int id, HWND owner);
void SetHintRectChoice(HWND window, int x, int y, int width, int height, int n, int index, const int* ids,
                       HWND owner);
void DlgInitTip(HWND dialog, int templateId);
// The drivers' dialogs register their hint tables through this callback; no
// table removes every region of the dialog.
extern "C" void __stdcall DlgInitTipFar(HWND dialog, const DlgHintEntry* rows);
void ShowHintAt(HWND window, LPARAM point);
// The views' own hint providers, asked before the hint regions in the order
// of the slots: each answers 0 for a window that is not its own, a text id,
// or -1 with a literal hint written into out.
enum ViewHintSlot : int {
  kHintRecorder = 0,
  kHintXyRecorder,
  kHintLogger,
  kHintChannelWindows,
  kHintBar,
  kViewHintSlots
};
using ViewHintProvider = int (*)(HWND window, LPARAM point, char* out, int size);
void SetViewHintProvider(int slot, ViewHintProvider provider);

void InstallMouseHook(int on);
void InstallKeyboardHook(int on);
