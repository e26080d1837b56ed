// The start panel with the driver library's picture and animated logo, the
// About box, the colour choice of a channel, the pen set and the frame of the
// main window's top area.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "common/win/gdi_holders.h"
#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/shell/start_panel_layout.h"
#include "core/update/update_rules.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

const char kPanelClass[] = "WinBegWClassName";

// One instance serves the panel, the About box and the colour dialog. logoFrame is 0 or more
// exactly while the animation runs, and the paint, timer and input code all test it. The colour
// fields carry the exchange between SetupColor, which fills them before the dialog opens, and
// SColorDlgProc, which changes them.
struct StartPanelState {
  int firstPaint = 1;
  int logoFrame = -1;  // the animation frame on screen, -1 when none runs
  int registered = 0;
  int colourChosen = 0;
  int colourConfirmed = 0;
  int colourSlot = 0;
  char sample[40] = {};
  POINT aboutPictures[2] = {};
};
StartPanelState g_panel;

// Draws a bitmap resource of the loaded driver centred on (x, y), scaled by stretchNum /
// stretchDen. Without a driver or the resource it draws nothing. The holders go out of scope in
// reverse order, so the selection ends before the memory DC and the bitmap do.
void DrawDriverBitmap(HDC dc, int id, int x, int y, int stretchNum, int stretchDen) {
  OwnedBitmap b(LoadedDriver() ? LoadBitmapA(LoadedDriver(), MAKEINTRESOURCEA(id)) : nullptr);
  if (!b) return;
  BITMAP info;
  GetObjectA(b.get(), sizeof info, &info);
  MemoryDC memory(dc);
  if (!memory) return;
  SelectedObject selected(memory.get(), b.get());
  // Multiplying before dividing keeps the integer scale from becoming zero: a width of 200 at 3/10
  // gives 60, while 3 / 10 alone would be 0.
  int w = info.bmWidth * stretchNum / stretchDen, h = info.bmHeight * stretchNum / stretchDen;
  StretchBlt(dc, x - w / 2, y - h / 2, w, h, memory.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
}

// The family's name under the picture's band, in the user's language, in
// its box (FamilyNameFontHeight): whole, or not at all.
void DrawFamilyName(HDC dc, int x, int y) {
  char name[80];
  LoadStringX(text_id::kFamilyNameBase + ChannelModel().Family, name, sizeof name);
  if (!name[0]) return;
  const int n = static_cast<int>(strlen(name));
  auto boldFont = [](int height) {
    return CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial");
  };
  // The callback measures the name in a trial font of height h and reports its width and cell
  // height, so the choice rests on the font Windows really supplies. A result of 0 means that no
  // height fits, and the name is left out.
  const int height =
      FamilyNameFontHeight(kFamilyNameWidth, kFamilyNameHeight, [&](int h, int* width, int* cell) {
        OwnedFont font(boldFont(h));
        SelectedObject selected(dc, font.get());
        SIZE size = {};
        GetTextExtentPoint32A(dc, name, n, &size);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        *width = size.cx;
        *cell = tm.tmHeight;
      });
  if (!height) return;
  OwnedFont font(boldFont(height));
  SelectedObject selected(dc, font.get());
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  // Half of the unused box height goes above the text, so a smaller font still sits in the middle
  // of the box.
  TextOutA(dc, x, y + (kFamilyNameHeight - tm.tmHeight) / 2, name, n);
}

// NUMCOLORS is -1 on devices deeper than 8 bits per pixel, so the lower bound keeps those from
// counting as poor in colours. A monochrome device with 1 bit and 2 colours gives true.
bool FewColours(HDC dc) {
  int colours = GetDeviceCaps(dc, NUMCOLORS);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  return bits <= 4 && colours >= 1 && colours <= 15;
}

// The logo animation of the panel's first paint: the first logo grows in
// tenths, then the two closing pictures follow; each frame with the wait
// after it. The final logo 1010 comes last. The animation runs on the
// panel's timer, so the program takes input while the logo moves.
struct LogoFrame {
  int bitmap;
  int tenths;
  UINT waitMs;
};
// The waits add up to 9 * 100 + 2 * 500 = 1900 ms. Entry 9, the first logo at full size, has no
// wait, so 1012 is drawn over it in the same pass.
const LogoFrame kLogoFrames[] = {{1011, 1, 100}, {1011, 2, 100}, {1011, 3, 100}, {1011, 4, 100},
                                 {1011, 5, 100}, {1011, 6, 100}, {1011, 7, 100}, {1011, 8, 100},
                                 {1011, 9, 100}, {1011, 10, 0},  {1012, 10, 500}, {1013, 10, 500}};
const int kLogoFrameCount = static_cast<int>(sizeof kLogoFrames / sizeof kLogoFrames[0]);
const UINT_PTR kLogoTimer = 1;

// Whether the logo is drawn at all, and the point it is centred on.
bool LogoCentre(HDC dc, const RECT& r, POINT* centre) {
  // When the answer is false the point stays unset, so callers must test the result before they
  // use it.
  if (!LoadedDriver() || FewColours(dc)) return false;
  if (GetSystemMetrics(SM_CXSCREEN) < 640 || GetSystemMetrics(SM_CYSCREEN) < 480) return false;
  *centre = {(r.left + r.right) / 2 + 198, (r.top + r.bottom) / 2 + 123};
  return true;
}

// Draws the animation from its current frame on up to the next frame that is
// followed by a wait, and sets the panel's timer for that wait; past the last
// frame it draws the final logo and stops the timer.
void DrawLogoFrames(HWND panel, HDC dc, POINT c) {
  // A frame with a wait leaves logoFrame on itself, which lets a repaint draw it again; StepLogo
  // moves on when the timer fires. A frame without a wait falls through to the next one in this
  // loop.
  for (;;) {
    if (g_panel.logoFrame >= kLogoFrameCount) {
      g_panel.logoFrame = -1;
      KillTimer(panel, kLogoTimer);
      DrawDriverBitmap(dc, 1010, c.x, c.y, 1, 1);
      return;
    }
    const LogoFrame& f = kLogoFrames[g_panel.logoFrame];
    DrawDriverBitmap(dc, f.bitmap, c.x, c.y, f.tenths, 10);
    if (f.waitMs) {
      // Setting a timer with the same window and id replaces the running one, so the change from
      // 100 to 500 ms needs no KillTimer first.
      SetTimer(panel, kLogoTimer, f.waitMs, nullptr);
      return;
    }
    ++g_panel.logoFrame;
  }
}

// The first paint starts the animation; a later paint draws the frame on
// screen while it runs and the final logo after it.
void AnimateLogo(HDC dc, const RECT& r, int animate) {
  POINT c;
  if (!LogoCentre(dc, r, &c)) return;
  if (animate) {
    g_panel.logoFrame = 0;
    // The window that owns the timer is taken from the DC, so the first paint needs a DC that
    // belongs to the panel; a memory DC has no window.
    DrawLogoFrames(WindowFromDC(dc), dc, c);
  } else if (g_panel.logoFrame >= 0) {
    // A repaint during the animation leaves the timer and the frame number alone, so covering and
    // uncovering the panel neither speeds up nor delays the logo.
    const LogoFrame& f = kLogoFrames[g_panel.logoFrame];
    DrawDriverBitmap(dc, f.bitmap, c.x, c.y, f.tenths, 10);
  } else {
    DrawDriverBitmap(dc, 1010, c.x, c.y, 1, 1);
  }
}

// One step of the running animation, or its end (to the final logo).
void StepLogo(HWND panel, bool toEnd) {
  // A timer message can still be in the queue after a key press has ended the animation. It must
  // not start a new step, so it only makes sure that the timer is gone.
  if (g_panel.logoFrame < 0) {
    KillTimer(panel, kLogoTimer);
    return;
  }
  // Jumping to kLogoFrameCount makes DrawLogoFrames take its final branch at once. A normal step
  // from frame 8 goes to 9, which has no wait, and so ends on frame 10 with its 500 ms timer.
  g_panel.logoFrame = toEnd ? kLogoFrameCount : g_panel.logoFrame + 1;
  RECT r;
  GetClientRect(panel, &r);
  HDC dc = GetDC(panel);
  POINT c;
  // If the logo may no longer be drawn, for example because the driver was unloaded, the animation
  // is ended here; otherwise the timer would go on firing.
  if (LogoCentre(dc, r, &c)) {
    DrawLogoFrames(panel, dc, c);
  } else {
    g_panel.logoFrame = -1;
    KillTimer(panel, kLogoTimer);
  }
  ReleaseDC(panel, dc);
}

void PaintStartPanel(HDC dc, const RECT& r) {
  LogStartupStep("Wbeg %d x %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 GetDeviceCaps(dc, NUMCOLORS));
  // This return leaves firstPaint set, so the animation waits for the first paint that can really
  // show the picture.
  if (!LoadedDriver() || FewColours(dc)) return;
  if (g_panel.firstPaint) SetWaitCursor(1);
  // Whether the logo is there is all the first test needs: its resource is
  // looked up, not loaded; the picture is loaded once for its size and its
  // drawing.
  bool animated = FindResourceA(LoadedDriver(), MAKEINTRESOURCEA(1010), RT_BITMAP) != nullptr;
  int left = r.left, top = r.top;
  OwnedBitmap b(LoadBitmapA(LoadedDriver(), MAKEINTRESOURCEA(1000)));
  BITMAP picture;
  // If the picture cannot be loaded, left and top stay at the corner of the client area and the
  // text lines below are placed from there.
  if (b && GetObjectA(b.get(), sizeof picture, &picture)) {
    left = (r.left + r.right - picture.bmWidth) / 2;
    top = (r.top + r.bottom - picture.bmHeight) / 2;
    // A picture taller than the panel loses its top rows when the logo exists. With 500 rows in a
    // panel of 400, top would be -50, so cut is 50 and drawing starts with source row 50 at the
    // panel's top edge. Without the logo it is drawn from its first row.
    int cut = 0;
    if (top < r.top) {
      cut = r.top - top;
      top = r.top;
    }
    MemoryDC memory(dc);
    if (memory) {
      SelectedObject selected(memory.get(), b.get());
      BitBlt(dc, left, top, picture.bmWidth, picture.bmHeight - (animated ? cut : 0), memory.get(), 0,
             animated ? cut : 0, SRCCOPY);
    }
    // The name belongs to a spot in the picture, so it moves up by the same number of rows that
    // were cut off.
    DrawFamilyName(dc, left + kFamilyNameLeft, top + kFamilyNameTop - (animated ? cut : 0));
  }
  if (animated) {
    LogStartupStep("abb\n");
    OwnedFont font(CreateFontA(18, 8, 0, 0, 400, 0, 0, 0, 0, 3, 0, 0, FF_ROMAN, "Times New Roman"));
    SelectedObject selected(dc, font.get());
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    char line1[200], line2[200], version[20];
    LoadStringX(text_id::kStartPanelLine1, line1, sizeof line1);
    LoadStringX(text_id::kStartPanelLine2, line2, sizeof line2);
    // The version number holds the minor part in its last two digits: 1205 would give "V12.05".
    snprintf(version, sizeof version, "V%d.%02d", kProgramVersion / 100, kProgramVersion % 100);
    // With TA_RIGHT this is the right edge of the three lines, so texts of different length in
    // other languages end at the same column.
    int x = left + 624;
    if (line1[0]) TextOutA(dc, x, top + 119, line1, static_cast<int>(strlen(line1)));
    if (line1[0] && line2[0]) TextOutA(dc, x, top + 141, line2, static_cast<int>(strlen(line2)));
    TextOutA(dc, x, top + 163, version, static_cast<int>(strlen(version)));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
  }
  SetWaitCursor(0);
  if (g_panel.firstPaint) {
    g_panel.firstPaint = 0;
    if (animated) AnimateLogo(dc, r, 1);
  } else if (animated) {
    LogStartupStep("Logo\n");
    AnimateLogo(dc, r, 0);
  }
  LogStartupStep("---\n");
}

void DrawColorSample(HWND dialog, int colour, const char* text) {
  DrawColorFrame(dialog, colour, 1, 8, 72, 60, 90, 0, 1);
  // The sample box is given in dialog units. MapDialogRect turns it into pixels for the text, so
  // it follows the size of the dialog's font.
  RECT r = {8, 72, 60, 90};
  MapDialogRect(dialog, &r);
  HDC dc = GetDCFont(dialog);
  SetBkMode(dc, TRANSPARENT);
  const ColorRgb& c = ColorTable[colour & 15];
  // Light text on dark colours keeps the sample readable.
  SetTextColor(dc, (c.r + c.g + c.b) < 300 ? RGB(255, 255, 255) : RGB(0, 0, 0));
  DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ReleaseDCFont(dialog, dc);
}

}  // namespace

extern "C" LRESULT CALLBACK WinBegWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    // The paint scope is opened even when the main window is minimised, because an area that is
    // never validated would make Windows send WM_PAINT again and again.
    PaintScope paint(window);
    if (!IsIconic(Shell.mainWindow)) {
      RECT r;
      GetClientRect(window, &r);
      PaintStartPanel(paint.get(), r);
    }
    return 0;
  }
  if (msg == WM_TIMER && wp == kLogoTimer) {
    StepLogo(window, false);
    return 0;
  }
  // Windows drops the timer together with the window; clearing the frame number makes
  // StartPanelInput ignore later presses.
  if (msg == WM_DESTROY) g_panel.logoFrame = -1;
  return DefWindowProcA(window, msg, wp, lp);
}

void StartPanelInput(UINT message) {
  if (g_panel.logoFrame < 0 || !Shell.startPanel) return;
  // The non-client range also takes in releases and double clicks on the title bar and borders; in
  // the client area only the listed presses count.
  bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_LBUTTONDOWN ||
               message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
               (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK);
  if (press) StepLogo(Shell.startPanel, true);
}

// Operation 0 registers the window class and must succeed before 1 creates the panel; 2 moves an
// existing panel to its new place and 3 destroys it. Creating twice or moving without a panel
// changes nothing and still returns 1. When the layout finds no room the result is 0 and an
// existing panel stays as it is.
int StartPanel(int operation) {
  if (operation == 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WinBegWndProc;
    wc.hInstance = Shell.instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPanelClass;
    g_panel.registered = RegisterClassA(&wc) != 0;
    return g_panel.registered;
  }
  if (operation == 3) {
    if (Shell.startPanel) DestroyWindow(Shell.startPanel);
    Shell.startPanel = nullptr;
    return 1;
  }
  RECT v;
  GetViewRect(&v, Shell.fullSize);
  PanelPlace place;
  if (!StartPanelPlace(v.left, v.top, v.right - v.left, v.bottom - v.top, Ui.StatusLineHeight,
                       StatusBarHeight(), &place))
    return 0;
  if (operation == 1 && !Shell.startPanel) {
    // Reset before the window is created, since a visible window may be painted from then on. Each
    // new panel therefore plays the animation again.
    g_panel.firstPaint = 1;
    g_panel.logoFrame = -1;
    Shell.startPanel = CreateWindowExA(WS_EX_CLIENTEDGE, kPanelClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                       place.x, place.y, place.width, place.height, Shell.mainWindow, nullptr,
                                       Shell.instance, nullptr);
  } else if (operation == 2 && Shell.startPanel) {
    MoveWindow(Shell.startPanel, place.x, place.y, place.width, place.height, TRUE);
  }
  return 1;
}

extern "C" INT_PTR CALLBACK ProcAbout(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, static_cast<int>(lp));
      for (int i = 0; i < 2; ++i) {
        RECT r;
        HWND place = GetDlgItem(dialog, 3421 + i);
        if (!place) continue;
        GetWindowRect(place, &r);
        // GetWindowRect gives screen coordinates; the paint code needs them relative to the
        // dialog's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        g_panel.aboutPictures[i] = {r.left, r.top};
      }
      char text[460];
      // Reading at most 400 bytes into the 460 byte buffer keeps room for the version that is
      // appended behind the text.
      GetDlgItemTextA(dialog, 31101, text, 400);
      size_t len = strlen(text);
      snprintf(text + len, sizeof text - len, "V%d.%02d", kProgramVersion / 100, kProgramVersion % 100);
      SetDlgItemTextA(dialog, 31101, text);
      return TRUE;
    }
    case WM_PAINT: {
      PaintScope paint(dialog);
      BlitMaskedBitmap(paint.get(), g_panel.aboutPictures[0].x, g_panel.aboutPictures[0].y, 1, 3, 1);
      BlitMaskedBitmap(paint.get(), g_panel.aboutPictures[1].x, g_panel.aboutPictures[1].y, 2, 4, 1);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

extern "C" INT_PTR CALLBACK SColorDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, static_cast<int>(lp));
      char word[14];
      LoadStringX(text_id::kChannelWord, word, sizeof word);
      ColorSampleText(g_panel.sample, sizeof g_panel.sample, word, g_panel.colourSlot);
      DlgInitTip(dialog, 3009);
      return TRUE;
    }
    case WM_DRAWITEM: {
      int id = static_cast<int>(wp);
      if (id >= 3010 && id <= 3024)
        DrawColorButton(dialog, id, reinterpret_cast<const DRAWITEMSTRUCT*>(lp),
                        kColorButtonOrder[id - 3010]);
      return TRUE;
    }
    case WM_PAINT: {
      {
        PaintScope paint(dialog);  // validates the area; the sample draws itself below
      }
      DrawColorSample(dialog, g_panel.colourChosen, g_panel.sample);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id >= 3010 && id <= 3024) {
        // The 15 button ids 3010 to 3024 index the order table, so a button's place in the dialog
        // need not equal its colour number. The choice stays in g_panel until SetupColor takes it
        // over.
        g_panel.colourChosen = kColorButtonOrder[id - 3010];
        DrawColorSample(dialog, g_panel.colourChosen, g_panel.sample);
        return TRUE;
      }
      if (id == IDOK) {
        g_panel.colourConfirmed = 1;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    }
    // Removes the hint regions that DlgInitTip registered for this dialog, so that the registry
    // keeps no entries for it.
    case WM_DESTROY: DlgInitTip(dialog, 0); break;
  }
  return FALSE;
}

// Returns 1 only if OK was pressed and the colour differs from the old one, so callers can skip
// redrawing otherwise. The channel's entry is written after the dialog has closed, which leaves it
// untouched on Cancel. Slots outside 0 to 19 are refused.
int SetupColor(HWND owner, int slot) {
  if (slot < 0 || slot >= 20) return 0;
  g_panel.colourSlot = slot;
  g_panel.colourChosen = ChannelColors()[slot];
  g_panel.colourConfirmed = 0;
  ShowDialog(3009, owner, SColorDlgProc);
  if (!g_panel.colourConfirmed || g_panel.colourChosen == ChannelColors()[slot]) return 0;
  ChannelColors()[slot] = g_panel.colourChosen;
  return 1;
}

// The array must have 33 entries: 0 to 15 solid in the table's colours, 16 to 31 black in
// repeating line styles, 32 thin solid black. Creating overwrites the entries without deleting
// them, so release an earlier set first. Releasing clears each entry and may be repeated.
void CreatePenSet(HDC dc, HPEN* pens, int create) {
  if (!create) {
    for (int i = 0; i < 33; ++i)
      if (pens[i]) {
        DeleteObject(pens[i]);
        pens[i] = nullptr;
      }
    return;
  }
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  int width = ColorPenWidth(GetDeviceCaps(dc, LOGPIXELSY));
  for (int i = 0; i < 16; ++i)
    pens[i] = CreatePen(PS_SOLID, width, RGB(ColorTable[i].r, ColorTable[i].g, ColorTable[i].b));
  const int styles[4] = {PS_DOT, PS_DASH, PS_DASHDOT, PS_DASHDOTDOT};
  // The dotted and dashed styles need width 1, as CreatePen draws wider pens of these styles
  // solid. Pen 21 has i = 5 and so takes style 1, PS_DASH.
  for (int i = 0; i < 16; ++i) pens[16 + i] = CreatePen(styles[i % 4], 1, RGB(0, 0, 0));
  pens[32] = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
}

void DrawMainFrame(HWND main, HDC dc) {
  RECT client;
  GetClientRect(main, &client);
  RECT top = {0, 0, client.right, Shell.toolbarHeight};
  FillRect(dc, &top, GetSysColorBrush(COLOR_BTNFACE));
  OwnedPen shadow(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
  OwnedPen light(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
  // The upper edge of each groove. With a toolbar height of 40 and a status line height of 30 they
  // lie at 38 and 71; the light line one pixel below each makes it look engraved.
  int ys[2] = {Shell.toolbarHeight - 2, Shell.toolbarHeight - 2 + Ui.StatusLineHeight + 3};
  for (int y : ys) {
    {
      SelectedObject selected(dc, shadow.get());
      MoveToEx(dc, 0, y, nullptr);
      LineTo(dc, client.right, y);
    }
    SelectedObject selected(dc, light.get());
    MoveToEx(dc, 0, y + 1, nullptr);
    LineTo(dc, client.right, y + 1);
  }
}
