// UI font, device-context wrappers, message boxes, dialogs and small drawing
// services of the main program.
#include <windows.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/win/gdi_holders.h"
#include "common/win/system_procs.h"
#include "common/text_ids.h"
#include "core/model/colors_table.h"
#include "core/shell/command_line.h"
#include "core/model/language_store.h"
#include "core/shell/ui_utils.h"
#include "core/shell/win/ui_win.h"
#include "core/shell/win/status_bar_win.h"

// Holds the frame's shared handles and metrics and serves the rest of the program with fonts,
// device contexts, message boxes, titles and small drawings. CreateUiFont fills Ui; from then on
// GetDCFont and BeginPaintFont select that font between a PushDC and the PopDC of their closing
// partner, so these pairs have to nest strictly. The message box functions build their text from a
// text id and end in ShowBox, which answers without a box in automatic mode. Layers above the
// shell supply the driver library and the box parent through g_hooks.
ShellWindows Shell;
ProgramStatus Program;
UiMetrics Ui;
int FamilyEnabled[19];

namespace {

constexpr int kDcStackSize = 1000;
// dc and level run in parallel; level is what SaveDC returned, or 0 when there is nothing to
// restore. top may grow past the arrays, because PushDC goes on counting entries it cannot store.
struct DcStackState {
  HDC dc[kDcStackSize];
  int level[kDcStackSize];
  int top = 0;  // -1: disabled
};
DcStackState g_dcs;

// remembered is kept apart from saved because SetCursor may return null for the earlier cursor,
// which is a valid value to restore.
struct CursorState {
  HCURSOR saved = nullptr;
  int remembered = 0;
};
CursorState g_cursor;

// The language's caption of the program, refreshed with the main title.
char g_caption[100] = "Veltrano";

FrameHooks g_hooks;

bool Silent() { return AutoModeLetter() != 0; }

// Without a hook a dead or null owner becomes nullptr, so the box opens without an owner instead
// of failing on a stale handle.
HWND BoxParent(HWND owner) {
  if (g_hooks.BoxParent) return g_hooks.BoxParent(owner);
  return owner && IsWindow(owner) ? owner : nullptr;
}

// In automatic mode nobody is there to press a button, so SilentMessage supplies the answer the
// caller gets.
int ShowBox(HWND owner, const char* text, unsigned type) {
  if (Silent()) return SilentMessage(text, type);
  return MessageBoxA(owner, text, g_caption, type);
}

}  // namespace

// Searches for a font by trial: each pass creates one, measures its "0" and its height, and lets
// FitFontStep correct the requested size until no further step is needed. After ten passes the
// last font is taken as it is. The caller owns the font; nullptr means that none could be created.
HFONT FitFont(HDC dc, int width, int height, LOGFONTA* d) {
  d->lfHeight = height;
  d->lfWidth = width;
  HFONT font = nullptr;
  for (int pass = 0; pass < 10; ++pass) {
    // The font of the previous pass can go here because it was taken out of the DC right after
    // measuring.
    if (font) DeleteObject(font);
    font = CreateFontIndirectA(d);
    if (!font) return nullptr;
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size;
    GetTextExtentPoint32A(dc, "0", 1, &size);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    int w = static_cast<int>(d->lfWidth), h = static_cast<int>(d->lfHeight);
    if (!FitFontStep(width, height, size.cx, tm.tmHeight, &w, &h)) break;
    d->lfWidth = w;
    d->lfHeight = h;
  }
  return font;
}

// Returns 0 and leaves Ui as it was when no font can be made. The metrics are measured from the
// font actually obtained, not from the wanted sizes.
int CreateUiFont(HDC screen, int width8, int lineHeight) {
  LOGFONTA d = {};
  strcpy(d.lfFaceName, "MS Sans Serif");
  d.lfWeight = 400;
  d.lfOutPrecision = 3;
  d.lfPitchAndFamily = 32;
  int w, h;
  UiFontTargets(width8, lineHeight, &w, &h);
  HFONT font = FitFont(screen, w, h, &d);
  if (!font) return 0;
  Ui.UiFont = font;
  {
    SelectedObject selected(screen, font);
    SIZE size;
    GetTextExtentPoint32A(screen, "X", 1, &size);
    Ui.lineHeight = size.cy;
    GetTextExtentPoint32A(screen, "0", 1, &size);
    Ui.digitWidth = size.cx;
  }
  Ui.StatusLineHeight = StatusLineHeightFor(Ui.lineHeight);
  return 1;
}

// A null dc is counted too, with level 0, so that the matching PopDC stays balanced. With 1000
// entries stored, the next push beeps, saves nothing and raises top to 1001.
void PushDC(HDC dc) {
  if (g_dcs.top < 0) return;
  if (g_dcs.top < kDcStackSize) {
    g_dcs.dc[g_dcs.top] = dc;
    g_dcs.level[g_dcs.top] = dc ? SaveDC(dc) : 0;
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
  }
  ++g_dcs.top;
}

// Undoes the latest PushDC. A null dc skips the comparison with the stored one. A pop from an
// empty stack, a different dc or an entry beyond the arrays sets top to -1; from then on PushDC
// does nothing and nothing is restored.
void PopDC(HDC dc) {
  if (g_dcs.top <= 0) {
    MessageBeep(MB_ICONEXCLAMATION);
    g_dcs.top = -1;
    return;
  }
  --g_dcs.top;
  if (g_dcs.top >= kDcStackSize || (dc && g_dcs.dc[g_dcs.top] != dc)) {
    g_dcs.top = -1;
    return;
  }
  // Restoring also puts back the font that was selected before, so the UI font is no longer held
  // by the DC.
  if (g_dcs.dc[g_dcs.top] && g_dcs.level[g_dcs.top]) RestoreDC(g_dcs.dc[g_dcs.top], g_dcs.level[g_dcs.top]);
}

int DCStackDepth() { return g_dcs.top; }

// The state is pushed before the font is selected; the other way round, PopDC would bring the UI
// font back instead of removing it. Each call needs its ReleaseDCFont.
HDC GetDCFont(HWND window) {
  HDC dc = GetDC(window);
  PushDC(dc);
  if (dc && Ui.UiFont) SelectObject(dc, Ui.UiFont);
  return dc;
}

void ReleaseDCFont(HWND window, HDC dc) {
  PopDC(dc);
  ReleaseDC(window, dc);
}

HDC BeginPaintFont(HWND window, PAINTSTRUCT* ps) {
  HDC dc = BeginPaint(window, ps);
  PushDC(dc);
  if (dc && Ui.UiFont) SelectObject(dc, Ui.UiFont);
  return dc;
}

// The null passes over the DC check, so the top entry has to be the one BeginPaintFont pushed.
void EndPaintFont(HWND window, PAINTSTRUCT* ps) {
  PopDC(nullptr);
  EndPaint(window, ps);
}

void SetWindowFont(HWND window) {
  if (IsWindow(window) && Ui.UiFont) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 1);
}

// Only the first switching on remembers the cursor; further ones would otherwise save the wait
// cursor itself. A single switching off restores it, however many calls came before.
void SetWaitCursor(int on) {
  if (on) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (!g_cursor.remembered) {
      g_cursor.saved = old;
      g_cursor.remembered = 1;
    }
  } else if (g_cursor.remembered) {
    SetCursor(g_cursor.saved);
    g_cursor.remembered = 0;
  }
}

// Without a main window the client rectangle counts as empty. The result is r itself, so the call
// can stand inside an expression.
RECT* GetViewRect(RECT* r, int full) {
  RECT client = {0, 0, 0, 0};
  if (Shell.mainWindow) GetClientRect(Shell.mainWindow, &client);
  UiRect c = {client.left, client.top, client.right, client.bottom};
  UiRect v =
      ComputeViewRect(c, full, Shell.design.right - Shell.design.left, Shell.design.bottom - Shell.design.top,
                      Shell.toolbarHeight, Shell.scrollX, Shell.scrollY);
  *r = {v.left, v.top, v.right, v.bottom};
  return r;
}

const char* ProgramCaption() { return g_caption; }

// Only the full form refreshes g_caption, which message boxes and dialog titles use; the short
// form loads the caption into the title alone.
void SetMainTitle(int full) {
  if (!Shell.mainWindow) return;
  // Room for the longest full title: 500 characters, eight blanks, 99 of the caption and the end
  // mark make 608.
  char title[620];
  if (!full) {
    LoadStringX(text_id::kProgramCaption, title, 100);
  } else {
    LoadStringX(text_id::kProgramCaption, g_caption, sizeof g_caption - 1);
    char main[501];
    LoadStringX(text_id::kProgramTitle, main, sizeof main);
    snprintf(title, sizeof title, "%s        %s", main, g_caption);
  }
  // Every size message sets the title; a new text repaints the caption,
  // the same text needs nothing.
  char shown[sizeof title];
  if (GetWindowTextA(Shell.mainWindow, shown, sizeof shown) > 0 && strcmp(shown, title) == 0) return;
  SetWindowTextA(Shell.mainWindow, title);
}

// Meant for one call per dialog, as a second one would put the caption in front again.
void SetDialogTitle(HWND dialog) {
  char old[256], title[256];
  GetWindowTextA(dialog, old, sizeof old);
  snprintf(title, 255, "%s %s", g_caption, old);
  SetWindowTextA(dialog, title);
}

int DcTextWidth(void* dc, const char* text, int n) {
  SIZE size = {0, 0};
  GetTextExtentPoint32A(static_cast<HDC>(dc), text, n, &size);
  return size.cx;
}

// NUMCOLORS is -1 for devices of more than 8 bits per pixel, so values of 0 and below count as
// colour. A two-colour printer gives 0.
int IsColorDC(HDC dc) {
  int colours = GetDeviceCaps(dc, NUMCOLORS);
  return colours > 4 || colours <= 0 ? 1 : 0;
}

void BlitMaskedBitmap(HDC dc, int x, int y, int image, int mask, int centre) {
  MemoryDC memory(dc);
  if (!memory) return;
  const int ids[2] = {mask, image};
  // The mask comes first: its black pixels clear the target and its white ones keep it, then the
  // image is added with OR. In the reverse order the mask would wipe out the image just drawn.
  const DWORD ops[2] = {SRCAND, SRCPAINT};
  for (int i = 0; i < 2; ++i) {
    OwnedBitmap bitmap(LoadBitmapA(Shell.instance, MAKEINTRESOURCEA(ids[i])));
    if (!bitmap) continue;
    BITMAP info;
    GetObjectA(bitmap.get(), sizeof info, &info);
    SelectedObject selected(memory.get(), bitmap.get());
    // Centred, x and y name the middle: a bitmap 16 wide at x 100 starts at 92.
    int left = centre ? x - info.bmWidth / 2 : x;
    int top = centre ? y - info.bmHeight / 2 : y;
    BitBlt(dc, left, top, info.bmWidth, info.bmHeight, memory.get(), 0, 0, ops[i]);
  }
}

// Draws a bitmap resource straight from its stored bits, with palette entries of the colour 128,
// 0, 128 shown as key. Only palettes are changed, so a bitmap of more than 8 bits per pixel
// appears unaltered. A resource that cannot be loaded gives 0 and leaves width and height
// untouched.
int DrawKeyedBitmap(HDC dc, HINSTANCE module, LPCSTR name, COLORREF key, int x, int y, int* width,
                    int* height) {
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
  if (!header) return 0;
  // The pixels follow the header and the colour table, so the number of entries decides where they
  // start. Four bits give 16 entries: a 40-byte header plus 64 bytes puts the pixels at 104.
  int colours = header->biBitCount <= 8 ? (1 << header->biBitCount) : 0;
  if (header->biClrUsed && header->biBitCount <= 8) colours = static_cast<int>(header->biClrUsed);
  size_t size = header->biSize + colours * sizeof(RGBQUAD);
  // The colours are replaced in a copy, since the memory of a resource is not meant to be written.
  auto* copy = static_cast<BITMAPINFO*>(malloc(size));
  if (!copy) return 0;
  memcpy(copy, header, size);
  for (int i = 0; i < colours; ++i) {
    RGBQUAD& q = copy->bmiColors[i];
    if (q.rgbRed == 128 && q.rgbGreen == 0 && q.rgbBlue == 128) {
      q.rgbRed = GetRValue(key);
      q.rgbGreen = GetGValue(key);
      q.rgbBlue = GetBValue(key);
    }
  }
  const char* bits = reinterpret_cast<const char*>(header) + size;
  int w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, bits, copy, DIB_RGB_COLORS);
  free(copy);
  if (height) *height = h;
  if (width) *width = w;
  // The result is the width if the caller asked for it, otherwise just 1 for success.
  return width ? w : 1;
}

void DrawColorFrame(HWND window, int colour, int penWidth, int left, int top, int right, int bottom, int,
                    int dialogUnits) {
  RECT r = {left, top, right, bottom};
  if (dialogUnits) MapDialogRect(window, &r);
  HDC dc = GetDCFont(window);
  // This second level lies over the one from GetDCFont; PopDC and ReleaseDCFont take them off in
  // reverse order, and the palette selected below goes with the first.
  PushDC(dc);
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  // The mask keeps the index within 0 to 15, so colour 17 is drawn as colour 1.
  const ColorRgb& c = ColorTable[colour & 15];
  OwnedBrush brush(CreateSolidBrush(RGB(c.r, c.g, c.b)));
  OwnedPen white(CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
  OwnedPen black(CreatePen(PS_SOLID, penWidth, RGB(0, 0, 0)));
  {
    SelectedObject fill(dc, brush.get());
    {
      // The white outline, 3 pixels wide, covers an earlier black one of up to that width. Without
      // it a button losing the focus would keep the rest of its thick frame around the thin one.
      SelectedObject outline(dc, white.get());
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    SelectedObject outline(dc, black.get());
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  PopDC(dc);
  ReleaseDCFont(window, dc);
}

// The focus shows as a frame 3 pixels wide instead of 1. A change of selection alone draws
// nothing.
void DrawColorButton(HWND dialog, int control, const DRAWITEMSTRUCT* item, int colour) {
  int pen = (item->itemState & ODS_FOCUS) ? 3 : 1;
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_FOCUS))) return;
  RECT r;
  HWND button = GetDlgItem(dialog, control);
  GetWindowRect(button, &r);
  // The frame is drawn in the dialog's DC and not in the item's, so the rectangle is converted
  // from screen to dialog coordinates as two points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  DrawColorFrame(dialog, colour, pen, r.left, r.top, r.right, r.bottom, 0, 0);
}

// A null format starts the file afresh; other calls append. The file is closed after each entry,
// so the steps written so far remain if the program ends abruptly.
void LogStartupStep(const char* format, ...) {
  if (Switches().traceOff || !Switches().stepLog) return;
  if (!format) {
    FILE* f = fopen("rapfil0", "w");
    if (f) fclose(f);
    return;
  }
  FILE* f = fopen("rapfil0", "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fclose(f);
}

// The box has no owner and comes before the main window is destroyed. The constant 0 lets a caller
// return it directly as its failure.
int FailNoMemory() {
  MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, text_id::kNoMemory);
  if (Shell.mainWindow) DestroyWindow(Shell.mainWindow);
  return 0;
}

FrameHooks& FrameUi() { return g_hooks; }

HMODULE LoadedDriver() { return g_hooks.LoadedDriver ? g_hooks.LoadedDriver() : nullptr; }

namespace {

// The text of a text id with the caller's arguments put in.
void FormatTextId(char (&text)[1000], int textId, va_list args) {
  char format[250];
  LoadStringX(textId, format, 249);
  vsnprintf(text, sizeof text, format, args);
}

}  // namespace

int MsgBoxId(HWND owner, unsigned type, int textId, ...) {
  ClearStatusHint();
  char text[1000];
  va_list args;
  va_start(args, textId);
  FormatTextId(text, textId, args);
  va_end(args);
  HWND parent = Shell.mainWindow ? BoxParent(owner) : nullptr;
  return ShowBox(parent, text, type);
}

int MsgBoxIdTask(unsigned type, int textId, ...) {
  ClearStatusHint();
  char text[1000];
  va_list args;
  va_start(args, textId);
  FormatTextId(text, textId, args);
  va_end(args);
  // With no owner given, MB_TASKMODAL is what blocks the thread's other top-level windows while
  // the box is open.
  return ShowBox(nullptr, text, type | MB_TASKMODAL);
}

void MsgBoxIdText(HWND owner, unsigned type, const char* suffix, int textId, ...) {
  ClearStatusHint();
  char format[360] = "", text[1000];
  if (textId) LoadStringX(textId, format, 249);
  // Text and suffix together stay within 351 characters, inside the buffer of 360: after a text of
  // 249 characters, 102 of the suffix fit. With text id 0 the suffix stands alone.
  strncat(format, suffix ? suffix : "", 351 - strlen(format));
  va_list args;
  va_start(args, textId);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  HWND parent = Shell.mainWindow ? BoxParent(owner) : nullptr;
  ShowBox(parent, text, type);
}

INT_PTR ShowDialog(int templateId, HWND owner, DLGPROC proc) {
  ClearStatusHint();
  // The template id also travels as the parameter of WM_INITDIALOG, so one dialog procedure can
  // tell which template it serves.
  return DialogBoxParamA(Shell.instance, MAKEINTRESOURCEA(templateId), owner, proc, templateId);
}

namespace {
SystemProc<decltype(&ShellExecuteA)> g_shellExecute{"shell32.dll", "ShellExecuteA"};
}  // namespace

// ShellExecute reports success by a value above 32; a missing file gives 2, hence false.
bool ShellOpen(HWND owner, const char* target) {
  const auto shellExecute = g_shellExecute.Get();
  // Without the shell library the opening fails as when no program opens it.
  return shellExecute &&
         reinterpret_cast<INT_PTR>(shellExecute(owner, "open", target, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// Takes control ids ended by 0 and gives the focus to the first enabled one, unless an enabled
// window has it already. The 0 itself stands for Cancel: the ids 101, 102, 0 try 101, 102 and then
// Cancel. At most ten entries are read, the 0 included.
void FocusFirstEnabled(HWND dialog, ...) {
  HWND focus = GetFocus();
  if (focus && IsWindowEnabled(focus)) return;
  va_list args;
  va_start(args, dialog);
  for (int i = 0; i < 10; ++i) {
    int id = va_arg(args, int);
    int control = id ? id : IDCANCEL;
    HWND item = GetDlgItem(dialog, control);
    if (item && IsWindowEnabled(item)) {
      SetFocus(item);
      break;
    }
    if (!id) break;
  }
  va_end(args);
}

LRESULT ReplyWindowText(UINT msg, WPARAM wp, LPARAM lp, const char* text, size_t length) {
  if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(length);
  // A size of 0 has to leave here, because wp - 1 is unsigned and would wrap to a huge count
  // below.
  if (wp == 0 || !lp) return 0;
  // The size in wp includes the end mark: a buffer of 5 gets 4 characters of a text of 10, and 4
  // is returned.
  const size_t n = length < wp - 1 ? length : wp - 1;
  std::memcpy(reinterpret_cast<char*>(lp), text, n);
  reinterpret_cast<char*>(lp)[n] = 0;
  return static_cast<LRESULT>(n);
}
