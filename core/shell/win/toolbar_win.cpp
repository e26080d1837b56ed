// The main window's toolbar with its tool tips and the picture button.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "common/win/gdi_holders.h"
#include "core/model/language_store.h"
#include "core/shell/toolbar_table.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

// Builds the main window's toolbar on the common controls library, shows or hides it, and reads
// and changes the state of its buttons. CreateToolbar has to come first: until it has filled
// Shell.toolbar, the showing and button functions return early. The toolbar's window procedure is
// replaced because the owner-drawn picture button is a child of the toolbar and asks its parent
// for painting. ShowToolbar also keeps Shell.toolbarHeight, from which GetViewRect works out the
// area left for the views.
constexpr int kToolbarId = 7910;
constexpr int kPictureButtonId = 10;

// visible starts at 0 to match a toolbar created without WS_VISIBLE; tip has to outlive the tool
// tip request that hands out its address.
struct ToolbarState {
  WNDPROC original = nullptr;
  char tip[200] = {};
  int visible = 0;
};
ToolbarState g_tb;

LRESULT CALLBACK ToolbarSubclassProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // The button sends WM_DRAWITEM to its parent, which is the toolbar and not the main window. The
  // message still goes on to the original procedure after the picture is drawn.
  if (msg == WM_DRAWITEM && wp == kPictureButtonId) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    BlitMaskedBitmap(item->hDC, item->rcItem.left, item->rcItem.top, 2, 4, 0);
  }
  return CallWindowProcA(g_tb.original, window, msg, wp, lp);
}

// The right edge of the toolbar's last button (a separator is no button).
int ButtonsRight() {
  const int count = static_cast<int>(SendMessageA(Shell.toolbar, TB_BUTTONCOUNT, 0, 0));
  // Walking from the right makes the first real button found the answer. A button whose rectangle
  // cannot be read is passed over for its left neighbour.
  for (int i = count - 1; i >= 0; --i) {
    TBBUTTON button = {};
    if (!SendMessageA(Shell.toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button))) continue;
    if (button.fsStyle & TBSTYLE_SEP) continue;
    RECT r = {};
    if (SendMessageA(Shell.toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) return r.right;
  }
  return 0;
}

void LayoutPictureButton() {
  if (!Shell.toolbar || !Shell.pictureButton) return;
  RECT r;
  GetClientRect(Shell.toolbar, &r);
  // The picture sits flush right with one pixel free above and below: a client height of 28 gives
  // a button 26 high, starting at 1.
  MoveWindow(Shell.pictureButton, r.right - kPictureButtonWidth, r.top + 1, kPictureButtonWidth,
             r.bottom - r.top - 2, TRUE);
  // The picture gives way when the client width and the last button's edge leave no place for it.
  // SW_SHOWNA shows it without activating it.
  ShowWindow(Shell.pictureButton, PictureButtonShown(r.right, ButtonsRight()) ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

void CreateToolbar() {
  // With the toolbar already there, a call skips the creation and only sizes it again and places
  // the picture anew.
  if (!Shell.toolbar && Shell.mainWindow) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    const ToolButtonDef* defs;
    int n = ToolButtonTable(&defs);
    // The fixed array below takes kMaxToolButtons entries, so a longer table is cut off.
    if (n > kMaxToolButtons) n = kMaxToolButtons;
    TBBUTTON buttons[kMaxToolButtons] = {};
    for (int i = 0; i < n; ++i) {
      buttons[i].iBitmap = defs[i].image;
      buttons[i].idCommand = defs[i].command;
      buttons[i].fsState = TBSTATE_ENABLED;
      // The sign of the command picks the kind: 0 is a separator, 5 a push button, -5 a check
      // button that keeps -5 as its command.
      buttons[i].fsStyle = defs[i].command == 0  ? TBSTYLE_SEP
                           : defs[i].command > 0 ? TBSTYLE_BUTTON
                                                 : TBSTYLE_CHECK;
    }
    // The toolbar paints around its children: its background painted after
    // a size change would otherwise cover the picture, which is not painted
    // again.
    Shell.toolbar = CreateToolbarEx(
        Shell.mainWindow, WS_CHILD | WS_CLIPCHILDREN | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE,
        kToolbarId, 20, Shell.instance, 200, buttons, n, 16, 16, 16, 16, sizeof(TBBUTTON));
    if (Shell.toolbar) {
      HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 27, 0);
      // The image list copies the pictures; the bitmaps go again.
      OwnedBitmap strip(LoadBitmapA(Shell.instance, MAKEINTRESOURCEA(201)));
      OwnedBitmap mask(LoadBitmapA(Shell.instance, MAKEINTRESOURCEA(202)));
      if (images && strip) ImageList_Add(images, strip.get(), mask.get());
      if (images) SendMessageA(Shell.toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
      // The picture button only shows the picture: it has no command, so it
      // takes no clicks.
      Shell.pictureButton = CreateWindowA("BUTTON", "", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_OWNERDRAW, 0,
                                          0, kPictureButtonWidth, 20, Shell.toolbar,
                                          reinterpret_cast<HMENU>(kPictureButtonId), Shell.instance, nullptr);
      // The old procedure is kept because ToolbarSubclassProc hands its messages on to it.
      g_tb.original = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(Shell.toolbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolbarSubclassProc)));
    }
  }
  if (!Shell.toolbar) return;
  // The toolbar takes its new size first, since LayoutPictureButton reads the resulting client
  // rectangle.
  SendMessageA(Shell.toolbar, TB_AUTOSIZE, 0, 0);
  LayoutPictureButton();
  if (Shell.statusBar) InvalidateRect(Shell.statusBar, nullptr, TRUE);
}

// A negative show only asks for the current state; -1 comes back while there is no toolbar.
int ShowToolbar(int show) {
  if (!Shell.toolbar) return -1;
  if (show < 0) return g_tb.visible;
  if (show != g_tb.visible) {
    ShowWindow(Shell.toolbar, show ? SW_SHOW : SW_HIDE);
    g_tb.visible = show;
  }
  // The height is measured on every showing call, even if the toolbar was visible before: a window
  // 28 high gives 30, a hidden toolbar leaves 2.
  if (show) {
    RECT r;
    GetWindowRect(Shell.toolbar, &r);
    Shell.toolbarHeight = r.bottom - r.top + 2;
    InvalidateRect(Shell.toolbar, nullptr, TRUE);
  } else {
    Shell.toolbarHeight = 2;
  }
  return g_tb.visible;
}

void CheckToolButton(int command, int on) {
  if (!Shell.toolbar || Program.buildingPopup) return;
  SendMessageA(Shell.toolbar, TB_CHECKBUTTON, command, MAKELONG(on ? TRUE : FALSE, 0));
}

void EnableToolButton(int command, int on) {
  if (!Shell.toolbar || Program.buildingPopup) return;
  SendMessageA(Shell.toolbar, TB_ENABLEBUTTON, command, MAKELONG(on ? TRUE : FALSE, 0));
}

// Gives the kToolButton bits, not the control's own: enabled and checked becomes
// kToolButtonChecked, a state of 0 becomes kToolButtonDisabled. An unknown command gives 0, the
// same as an enabled, unchecked button.
int GetToolButtonState(int command) {
  if (!Shell.toolbar || ToolTipTextId(command) == 0) return 0;
  LRESULT state = SendMessageA(Shell.toolbar, TB_GETSTATE, command, 0);
  if (state < 0) return 0;
  return (state & TBSTATE_ENABLED ? 0 : kToolButtonDisabled) |
         (state & TBSTATE_CHECKED ? kToolButtonChecked : 0);
}

// The centre is given in screen coordinates; without a toolbar the result is -1 and out stays
// untouched.
int GetToolButtonCentre(int command, POINT* out) {
  if (!Shell.toolbar) return -1;
  RECT r;
  SendMessageA(Shell.toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&r));
  POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(Shell.toolbar, &p);
  *out = p;
  return 0;
}

// The control gets a pointer to the shared buffer, so each request overwrites the text of the one
// before. A command without a text id leaves the buffer empty.
void GetToolTipText(NMTTDISPINFOA* info) {
  int id = ToolTipTextId(static_cast<int>(info->hdr.idFrom));
  g_tb.tip[0] = 0;
  if (id) LoadStringX(id, g_tb.tip, sizeof g_tb.tip);
  info->lpszText = g_tb.tip;
}

void DrawPictureButton(const DRAWITEMSTRUCT* item) {
  BlitMaskedBitmap(item->hDC, item->rcItem.left, item->rcItem.top, 2, 4, 0);
}
