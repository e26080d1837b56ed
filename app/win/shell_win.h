// The Windows side of the program's frame: the main window's shared handles
// and state, the UI font and device-context wrappers, message boxes by text
// id, menus, toolbar, status line, status bar with hints, start panel, About
// box, colours and the view windows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdarg>

#include "core/shell/dispatcher.h"
#include "core/datafile/mdf_host.h"
#include "core/shell/menu_state.h"
#include "core/shell/status_hints.h"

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
  RECT design = {};          // the designed client rectangle
  int scrollX = 0, scrollY = 0, scrollMaxX = 0, scrollMaxY = 0;
  int toolbarHeight = 2;     // ToolbarHeight
  int sizing = 0, painting = 0;
  int settingsLoaded = 0;
  int fullSize = 0;          // views fill the whole client area (command 1512)
};
extern ShellWindows Shell;

// The program state the menus, status line and views follow; the command
// dispatcher (core/dispatcher.h) owns and changes it.
extern ProgramStatus Program;

// FamilyEnabled[n]: the driver library of family n was found.
extern int FamilyEnabled[19];
extern int FamilyNameIds[19];

// ---------------------------------------------------------------------------
// UI utilities (UI font, DC stack, boxes, dialogs)

struct UiMetrics {
  HFONT UiFont = nullptr;
  int lineHeight = 13;       // height of "X" in the UI font
  int digitWidth = 7;        // width of "0"
  int StatusLineHeight = 34;
};
extern UiMetrics Ui;

int CreateUiFont(HDC screen, int width8, int lineHeight);
HFONT FitFont(HDC dc, int width, int height, LOGFONTA* description);
void PushDC(HDC dc);
void PopDC(HDC dc);
int DCStackDisabled();
HDC GetDCFont(HWND window);
void ReleaseDCFont(HWND window, HDC dc);
HDC BeginPaintFont(HWND window, PAINTSTRUCT* ps);
void EndPaintFont(HWND window, PAINTSTRUCT* ps);
void SetWindowFont(HWND window);
void SetWaitCursor(int on);
RECT* GetViewRect(RECT* r, int full);
void SetMainTitle(int full);
void SetDialogTitle(HWND dialog);
int IsColorDC(HDC dc);
void BlitMaskedBitmap(HDC dc, int x, int y, int image, int mask, int centre);
int DrawKeyedBitmap(HDC dc, HINSTANCE module, LPCSTR name, COLORREF key, int x, int y, int* width, int* height);
void DrawColorFrame(HWND window, int colour, int penWidth, int left, int top, int right, int bottom, int corner,
                    int dialogUnits);
void DrawColorButton(HWND dialog, int control, const DRAWITEMSTRUCT* item, int colour);
void LogStartupStep(const char* format, ...) __attribute__((format(printf, 1, 2)));
int FailNoMemory();
int MsgBoxId(HWND owner, unsigned type, int textId, ...);
int MsgBoxIdTask(unsigned type, int textId, ...);
// MsgBoxId with the arguments as a va_list (the hosts of the model modules).
int MsgBoxIdV(HWND owner, unsigned type, int textId, va_list args);
void MsgBoxIdText(HWND owner, unsigned type, const char* suffix, int textId, ...);
INT_PTR ShowDialog(int templateId, HWND owner, DLGPROC proc);
void FocusFirstEnabled(HWND dialog, ...);
extern char ProgramCaption[100];

// ---------------------------------------------------------------------------
// Language on the Windows side

HMENU BuildMenu(MenuItemDef* table, int first);
void FreeMenuPopups(MenuItemDef* table, int count);
void DestroyMainMenu();
void RemoveFamilyMenuItems();
int SelectLanguage(int i);
int ChooseLanguage();
extern "C" INT_PTR CALLBACK SLanguageDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
void DlgInitTexts(HWND dialog, int templateId);
// Short labels of the status line and views (21 texts).
const char* ShortLabel(int textId);

// ---------------------------------------------------------------------------
// Menus

void SetMenuState(int state);
void ShowRightMenu(LPARAM point);
void SetReadMemoryMenuText();
extern "C" INT_PTR CALLBACK SetupRightMenuProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// ---------------------------------------------------------------------------
// Toolbar

void CreateToolbar();
int ShowToolbar(int show);
void CheckToolButton(int command, int on);
void EnableToolButton(int command, int on);
int GetToolButtonState(int command);
int GetToolButtonCentre(int command, POINT* out);
void GetToolTipText(NMTTDISPINFOA* info);
void DrawPictureButton(const DRAWITEMSTRUCT* item);

// ---------------------------------------------------------------------------
// Status bar, hints, hooks

extern StatusBarModel StatusBar;
extern HintRegistry Hints;
void PlaceStatusBar(HWND main);
int StatusBarHeight();
void SetStatusText(int mode, int id, const char* literal = nullptr);
void ClearStatusHint();
void SetStatusProgress(int perMille);
void DrawProgressPart(const DRAWITEMSTRUCT* item);
int PumpBusyMessages();
void ShowReadProgress(int step, int value);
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
// Kind of the running memory read-out, set by the read-out: 0 adapter units,
// 2 records, others memory blocks; it chooses the busy text of each step.
extern int ReadOutKind;
// 1 while a read-out shows its progress (between steps 1 and 0).
int ReadOutActive();
void ShowHintAt(HWND window, LPARAM point);
void InstallMouseHook(int on);
void InstallKeyboardHook(int on);

// ---------------------------------------------------------------------------
// Status line and lamps

void PaintStatusLine(HDC dc, int mode);
void RedrawStatusLine(HWND window, int mode);
void ShowCommLeds(int redraw);

// ---------------------------------------------------------------------------
// Start panel, About box, colours, pens

int StartPanel(int operation);
extern "C" LRESULT CALLBACK WinBegWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK ProcAbout(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SColorDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int SetupColor(HWND owner, int slot);
void CreatePenSet(HDC dc, HPEN* pens, int create);
void DrawMainFrame(HWND main, HDC dc);
// The loaded driver library, or none.
HMODULE LoadedDriver();

// ---------------------------------------------------------------------------
// View windows

extern HWND ViewWindows[17];
extern int ViewPresent[17];
extern int ChannelWindowCount;
extern int NewChannelWindowPos;
// The working channel set of the view being shown; the channel windows find
// their slot in it by NewChannelWindowPos.
extern ViewChannelSlot ActiveViewSet[12];
int RegisterViewClasses(HINSTANCE instance);
void CreateViewWindows();
void DestroyViewWindows();
void RefreshViewWindows(int n);

// ---------------------------------------------------------------------------
// Command dispatcher (dispatcher_win.cpp)

void UpdateManualButton();
void CreateManualButton();
void DestroyManualButton();
void CreateDataSetSelector();
void DestroyDataSetSelector();
// CBN_DROPDOWN (1) and CBN_CLOSEUP (0) of the data-set selector.
void DataSetSelectorDropped(int dropped);
// Moves the manual-sample button and the data-set selector with its buttons to
// their places at the status line's right end, when the window width changed.
void PlaceStatusLineControls();
void ResetTrigger();
void OpenManual(HWND window, const char* file);
RecordingTriggerState& ProgramTrigger();

// ---------------------------------------------------------------------------
// File dialogs (file_dialogs_win.cpp)

void OpenFileDlg(HINSTANCE instance, HWND owner, char* path, const char* extension, int filterTextId);
void SaveFileDlg(HINSTANCE instance, HWND owner, char* path, const char* extension, int filterTextId);
extern "C" int __stdcall GetFnameFar(HWND owner, int save, char* path, const char* comment, const char* list);
INT_PTR GetText(HWND owner, char* buffer, int promptTextId);
extern "C" INT_PTR CALLBACK GetTextDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Set around one save dialog to skip the overwrite question.
extern int OverwriteQuestionOff;
