// The program frame's shared handles and state, the UI font and device
// contexts that carry it, message boxes and dialogs by text id, the main
// window's title, colours and bitmaps.
#pragma once

#include <windows.h>

#include "core/shell/dispatcher.h"

// ---------------------------------------------------------------------------
// Shared handles and program state

struct ShellWindows {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;
  HWND toolbar = nullptr;
  HWND pictureButton = nullptr;
  HWND statusBar = nullptr;
  HWND startPanel = nullptr;
  HPALETTE palette = nullptr;
  HACCEL accelerators = nullptr;
  RECT design = {};  // the designed client rectangle
  int scrollX = 0, scrollY = 0, scrollMaxX = 0, scrollMaxY = 0;
  int toolbarHeight = 2;  // ToolbarHeight
  int sizing = 0, painting = 0;
  int settingsLoaded = 0;  // closing the main window saves the settings
  int fullSize = 0;        // views fill the whole client area (command 1512)
};
extern ShellWindows Shell;

// The program state the menus, status line and views follow; the command
// dispatcher (core/shell/dispatcher.h) owns and changes it.
extern ProgramStatus Program;

// FamilyEnabled[n]: the driver library of family n was found.
extern int FamilyEnabled[19];

// The loaded driver library, or none.
HMODULE LoadedDriver();

// What the frame's helpers need of the layers above the shell; the program
// installs them at its start. Until then no driver library is loaded and a
// box stands over its owner.
struct FrameHooks {
  HMODULE (*LoadedDriver)() = nullptr;
  // The window a box of `owner` stands over (the main window's last active
  // popup unless that is a progress window); nullptr when the owner is gone.
  HWND (*BoxParent)(HWND owner) = nullptr;
};
FrameHooks& FrameUi();

// ---------------------------------------------------------------------------
// UI font and device contexts

struct UiMetrics {
  HFONT UiFont = nullptr;
  int lineHeight = 13;  // height of "X" in the UI font
  int digitWidth = 7;   // width of "0"
  int StatusLineHeight = 34;
};
extern UiMetrics Ui;

int CreateUiFont(HDC screen, int width8, int lineHeight);
HFONT FitFont(HDC dc, int width, int height, LOGFONTA* description);
void PushDC(HDC dc);
void PopDC(HDC dc);
// The DC states PushDC holds; -1 once a mismatched PopDC disabled the stack.
int DCStackDepth();
HDC GetDCFont(HWND window);
void ReleaseDCFont(HWND window, HDC dc);
HDC BeginPaintFont(HWND window, PAINTSTRUCT* ps);
void EndPaintFont(HWND window, PAINTSTRUCT* ps);
// The pixel width of the first n characters of a text in the font of dc
// (an HDC): the measure that the portable layout rules take with the DC as
// their context.
int DcTextWidth(void* dc, const char* text, int n);
void SetWindowFont(HWND window);
void SetWaitCursor(int on);
RECT* GetViewRect(RECT* r, int full);

// ---------------------------------------------------------------------------
// Titles, boxes and dialogs

// The program's caption: the language's text, "Veltrano" until one is loaded.
const char* ProgramCaption();
void SetMainTitle(int full);
// Puts the program caption and a blank in front of the dialog's title.
void SetDialogTitle(HWND dialog);
void LogStartupStep(const char* format, ...) __attribute__((format(printf, 1, 2)));
int FailNoMemory();
int MsgBoxId(HWND owner, unsigned type, int textId, ...);
int MsgBoxIdTask(unsigned type, int textId, ...);
void MsgBoxIdText(HWND owner, unsigned type, const char* suffix, int textId, ...);
INT_PTR ShowDialog(int templateId, HWND owner, DLGPROC proc);
void FocusFirstEnabled(HWND dialog, ...);
// Opens a file or web address with the program the system associates with
// it (the shell's "open"); false where that failed. The shell library is
// loaded at the first call, not at the program's start.
bool ShellOpen(HWND owner, const char* target);

// The answer of a window that paints its texts itself to WM_GETTEXTLENGTH
// and WM_GETTEXT (msg): `text` of `length` characters, so that other
// programs can read what it shows.
LRESULT ReplyWindowText(UINT msg, WPARAM wp, LPARAM lp, const char* text, size_t length);

// ---------------------------------------------------------------------------
// Colours and bitmaps

int IsColorDC(HDC dc);
void BlitMaskedBitmap(HDC dc, int x, int y, int image, int mask, int centre);
int DrawKeyedBitmap(HDC dc, HINSTANCE module, LPCSTR name, COLORREF key, int x, int y, int* width,
                    int* height);
void DrawColorFrame(HWND window, int colour, int penWidth, int left, int top, int right, int bottom,
                    int corner, int dialogUnits);
void DrawColorButton(HWND dialog, int control, const DRAWITEMSTRUCT* item, int colour);
