/*
 * Runs the demonstration in the main program's window: pages drawn into an off-screen bitmap, then
 * a guided tour that works the program's own windows. DemoInit builds surfaces, buttons and fonts
 * and shows page 0. DemoTick then hands each tick to the page rules or the tour rules according to
 * g_show.state, and these call back through WindowPageHost or WindowTourHost. DemoPaint copies the
 * finished page to the window, DemoHelp starts a chosen tour without the pages, and DemoFree
 * releases the drawing objects. Everything shares the one g_show, so only one show can run at a
 * time.
 */
#include "drivers/frame/demo_show_win.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "drivers/frame/core/dealer_file.h"
#include "drivers/frame/core/demo_pages.h"
#include "drivers/frame/core/guided_tours.h"
#include "drivers/frame/driver_frame.h"

namespace {

enum : int {
  kShowPages = 1,
  kShowTour = 3,
};

enum : int {
  kCmdNext = 1901,
  kCmdBack = 1902,
  kCmdEnd = 1903,
  kCmdFourth = 1904,
  kDealerListId = 1905,
  kDealerButtonId = 1906,
  kChooserDialog = 4420,
  kChooserList = 5371,
  kChooserPrompt = 31280,
  kChooserAll = 7,
};

// limit is the greatest width in pixels that a "B" may have; MakeFonts narrows the font until it
// fits.
struct FontSpec {
  int height, width, limit;
  const char* face;
  int family;
};
const FontSpec kFonts[3] = {{16, 7, 11, nullptr, FF_ROMAN}, {20, 10, 15, nullptr, FF_ROMAN},
                            {12, 6, 7, "MS Sans Serif", FF_SWISS}};

// accel is the upper-case letter behind the '&' of the label, or 0 when there is none.
struct ShowButton {
  HWND window = nullptr;
  int command = 0;
  char accel = 0;
};

// state is 0, kShowPages or kShowTour. started is set only at the end of a complete FullStart, so
// a tour begun by DemoHelp can run without it. The window, the instance and the loader belong to
// the caller; the device contexts, bitmaps, fonts, cursor and child windows are made here and
// released by DemoFree.
struct DemoShowModule {
  int state = 0;
  int started = 0;
  HWND mainWindow = nullptr;
  HINSTANCE mainInstance = nullptr;
  LoadStringXfarFn loadString = nullptr;
  int language = 0;
  int noButtons = 0;
  HDC pageDc = nullptr;
  HBITMAP pageBitmap = nullptr, pageOld = nullptr;
  HDC saveDc = nullptr;
  HBITMAP saveBitmap = nullptr, saveOld = nullptr;
  // The place on the page, in page coordinates, whose pixels lie at the origin of saveDc.
  RECT saved = {};
  HFONT fonts[3] = {};
  ShowButton buttons[4];
  HWND dealerList = nullptr, dealerButton = nullptr;
  int areaWidth = 0, areaHeight = 0, buttonHeight = 20;
  HCURSOR big = nullptr;
  int selectedDealer = 0;
  PageShow show;
  TourPlay tour;
  std::unique_ptr<DealerData> dealer;
};
DemoShowModule g_show;

// Finds the module from the address of a function inside it. The bitmaps and the cursor are loaded
// from this module, not from the main program's instance. The reference count is left alone, so
// there is nothing to release.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

// Gives an empty text when no loader is set or the loader writes nothing. Texts are cut to 511
// characters.
std::string Text(int id) {
  char buffer[512] = {};
  if (g_show.loadString) g_show.loadString(id, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// Waits on the tick count; the tours' clicks and typing are paced by it.
void BusyWait(DWORD ms) {
  // The unsigned difference in the loop stays right when the tick count wraps. No messages are
  // dispatched meanwhile, so the calling thread is held for the whole time.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) Sleep(ms < 20 ? 1 : 10);
}

// "&Next" gives 'N'. A label without '&', or with it as the last character, gives 0, which
// DemoCommand never matches.
char AccelOf(const std::string& text) {
  size_t at = text.find('&');
  if (at == std::string::npos || at + 1 >= text.size()) return 0;
  char c = text[at + 1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void DestroyButtons() {
  for (ShowButton& b : g_show.buttons) {
    // IsWindow is asked because a main window that is destroyed takes its child windows with it
    // and leaves stale handles here.
    if (b.window && IsWindow(b.window)) DestroyWindow(b.window);
    b = ShowButton();
  }
}

void CloseDealerList() {
  if (g_show.dealerList && IsWindow(g_show.dealerList)) DestroyWindow(g_show.dealerList);
  if (g_show.dealerButton && IsWindow(g_show.dealerButton)) DestroyWindow(g_show.dealerButton);
  g_show.dealerList = g_show.dealerButton = nullptr;
}

// Takes each bitmap out of its device context before deleting it, since GDI does not delete a
// bitmap that is still selected. The handles are tested one by one because MakeSurfaces may have
// stopped half-way, and nulled so that a second call does nothing.
void ReleaseDrawing() {
  for (HFONT& f : g_show.fonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  if (g_show.pageDc) {
    SelectObject(g_show.pageDc, g_show.pageOld);
    DeleteDC(g_show.pageDc);
  }
  if (g_show.pageBitmap) DeleteObject(g_show.pageBitmap);
  if (g_show.saveDc) {
    SelectObject(g_show.saveDc, g_show.saveOld);
    DeleteDC(g_show.saveDc);
  }
  if (g_show.saveBitmap) DeleteObject(g_show.saveBitmap);
  g_show.pageDc = g_show.saveDc = nullptr;
  g_show.pageBitmap = g_show.saveBitmap = g_show.pageOld = g_show.saveOld = nullptr;
}

// Centres the page in the area above the buttons: an area 800 wide gives (800 - 638) / 2 = 81. In
// a smaller area the result is negative and the page is cut on both sides.
int PageLeft() { return (g_show.areaWidth - kPageWidth) / 2; }
int PageTop() { return (g_show.areaHeight - kPageHeight) / 2; }

// Shows what was just drawn into the off-screen page at once.
void ShowPart(RECT r) {
  if (!g_show.mainWindow || !IsWindow(g_show.mainWindow)) return;
  // Page coordinates become client coordinates here; PageLeft and PageTop must match what
  // DemoPaint uses.
  OffsetRect(&r, PageLeft(), PageTop());
  InvalidateRect(g_show.mainWindow, &r, FALSE);
  // Has the window painted now instead of when the queue is empty, so that the elements of a page
  // can appear one after another.
  UpdateWindow(g_show.mainWindow);
}

// The style picks the shape: 0 is a square box, a positive value a rounded box with that corner
// size, and a negative one a rounded outline with corner -style - 1, so -13 gives 12. kRectFill is
// a box with its border in the fill colour. The two remaining styles save a piece of the page and
// put it back.
void DrawRect(const PageRect& e) {
  HDC dc = g_show.pageDc;
  RECT r = {e.left, e.top, e.right, e.bottom};
  switch (e.style) {
    case kRectSaveUnder: {
      int w = e.right - e.left, h = e.bottom - e.top;
      // The save bitmap is 256 by 256, so a larger area is saved only in part. There is one such
      // store, and each save replaces the one before.
      if (w > 256) w = 256;
      if (h > 256) h = 256;
      BitBlt(g_show.saveDc, 0, 0, w, h, dc, e.left, e.top, SRCCOPY);
      // Records the size after the cut, so that the restore copies back exactly what was saved.
      SetRect(&g_show.saved, e.left, e.top, e.left + w, e.top + h);
      return;
    }
    case kRectRestore: {
      const RECT& s = g_show.saved;
      BitBlt(dc, s.left, s.top, s.right - s.left, s.bottom - s.top, g_show.saveDc, 0, 0, SRCCOPY);
      ShowPart(s);
      return;
    }
    default: break;
  }
  HBRUSH brush = CreateSolidBrush(e.colour);
  HPEN pen = CreatePen(PS_SOLID, 1, e.style == kRectFill ? e.colour : RGB(0, 0, 0));
  // A negative style leaves the interior as it is; the solid brush is made all the same and
  // deleted below.
  HGDIOBJ oldBrush = SelectObject(dc, e.style < 0 ? GetStockObject(NULL_BRUSH) : brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (e.style == kRectFill || e.style == 0) {
    Rectangle(dc, e.left, e.top, e.right, e.bottom);
  } else {
    int corner = e.style > 0 ? e.style : -e.style - 1;
    RoundRect(dc, e.left, e.top, e.right, e.bottom, corner, corner);
  }
  // The old objects go back first, because a brush or pen must not be deleted while it is
  // selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  ShowPart(r);
}

bool ManyColours() {
  HDC screen = GetDC(nullptr);
  // Bits and planes are multiplied because a display may spread its colours over planes: 4 planes
  // of 1 bit give 4, which counts as few colours.
  bool many = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) >= 8;
  ReleaseDC(nullptr, screen);
  return many;
}

// Draws one bitmap resource at (x, y), scaled in percent, with a raster
// operation; returns its drawn rectangle (empty when nothing was drawn).
RECT DrawBitmapResource(int resource, int x, int y, int scale, DWORD rop) {
  RECT r = {0, 0, 0, 0};
  HBITMAP bitmap = LoadBitmapA(OwnModule(), MAKEINTRESOURCEA(resource));
  // The empty rectangle tells DrawBitmap that there is nothing to show.
  if (!bitmap) return r;
  BITMAP info;
  GetObject(bitmap, sizeof info, &info);
  // Whole-number percent, rounded down: 33 pixels at 75 give 24. A size that comes out as 0 draws
  // nothing.
  const int w = info.bmWidth * scale / 100, h = info.bmHeight * scale / 100;
  if (w > 0 && h > 0) {
    HDC source = CreateCompatibleDC(g_show.pageDc);
    HGDIOBJ old = SelectObject(source, bitmap);
    if (scale == 100) {
      BitBlt(g_show.pageDc, x, y, w, h, source, 0, 0, rop);
    } else {
      // Drops surplus rows and columns when shrinking, where the default mode would combine their
      // pixels and change the colours.
      SetStretchBltMode(g_show.pageDc, COLORONCOLOR);
      StretchBlt(g_show.pageDc, x, y, w, h, source, 0, 0, info.bmWidth, info.bmHeight, rop);
    }
    SelectObject(source, old);
    DeleteDC(source);
    SetRect(&r, x, y, x + w, y + h);
  }
  DeleteObject(bitmap);
  return r;
}

void DrawBitmap(const PageBitmap& e) {
  const bool many = ManyColours();
  const char family = DriverFamily.letter;
  RECT r;
  // A masked pair: the AND pass clears the shape's place where the mask is black, and the PAINT
  // pass puts the picture into it. The window is updated only after both, so the bare mask is not
  // shown.
  if (e.rop == 0) {
    r = DrawBitmapResource(DemoBitmapResource(family, e.index, many), e.x, e.y, e.scale, SRCAND);
    DrawBitmapResource(DemoBitmapResource(family, e.index + 1, many), e.x, e.y, e.scale, SRCPAINT);
  } else {
    r = DrawBitmapResource(DemoBitmapResource(family, e.index, many), e.x, e.y, e.scale,
                           e.rop == 1 ? SRCCOPY : static_cast<DWORD>(e.rop));
  }
  if (!IsRectEmpty(&r)) ShowPart(r);
}

void DrawPageText(const PageText& e) {
  std::string text;
  // A negative id loads nothing; ComposeDemoText then gets an empty loaded text and works from the
  // id and the dealer data. The dealer data must exist by now, which FullStart sees to before it
  // shows a page.
  const std::string loaded = e.textId >= 0 ? Text(e.textId) : std::string();
  if (!ComposeDemoText(e.textId, loaded, *g_show.dealer, g_show.selectedDealer, &text)) return;
  HDC dc = g_show.pageDc;
  const int font = e.font >= 0 && e.font < 3 ? e.font : 0;
  HGDIOBJ old = SelectObject(dc, g_show.fonts[font]);
  SIZE size;
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // x is the left edge, the middle or the right edge of the text. Centred at 319, a text 100 wide
  // starts at 269. An unknown alignment counts as right.
  int left = e.align == kAlignLeft ? e.x : e.align == kAlignCentre ? e.x - size.cx / 2 : e.x - size.cx;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, e.colour);
  TextOutA(dc, left, e.y, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, old);
  RECT r = {left, e.y, left + size.cx, e.y + size.cy};
  ShowPart(r);
}

// Has no state of its own and works on g_show, so callers make a new one for each call.
class WindowPageHost : public PageShowHost {
 public:
  void DrawPage(int page) override {
    const DemoPage& p = g_show.show.pages[page];
    // The order sets what covers what: bitmaps lie over rectangles, and texts over both. The page
    // number is not checked here and must be within the table.
    for (const PageRect& e : p.rects) DrawRect(e);
    for (const PageBitmap& e : p.bitmaps) DrawBitmap(e);
    for (const PageText& e : p.texts) DrawPageText(e);
  }
  void EnableButtons(bool back, bool next) override {
    for (ShowButton& b : g_show.buttons) {
      if (!b.window) continue;
      if (b.command == kCmdBack) EnableWindow(b.window, back);
      if (b.command == kCmdNext) EnableWindow(b.window, next);
    }
  }
  void Beep(int type) override { MessageBeep(static_cast<UINT>(type)); }
  bool OpenDealerList() override {
    const DealerData& d = *g_show.dealer;
    // Without a currency, a distributor and at least one dealer there is nothing to order from,
    // and no window is made.
    if (!d.currency[0] || !d.distributor[0] || d.dealerCount <= 0) return false;
    const int left = PageLeft(), top = PageTop();
    // A single dealer needs no list; only the button is made.
    if (d.dealerCount > 1) {
      g_show.dealerList = CreateWindowA("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                                        left + 100, top + 300, 150, 100, g_show.mainWindow,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDealerListId)),
                                        g_show.mainInstance, nullptr);
      if (!g_show.dealerList) return false;
      for (int i = 0; i < d.dealerCount; ++i)
        SendMessageA(g_show.dealerList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.dealers[i].name));
      SendMessageA(g_show.dealerList, LB_SETCURSEL, g_show.selectedDealer, 0);
    }
    g_show.dealerButton = CreateWindowA("BUTTON", Text(8004).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                        left + 300, top + 300, 130, g_show.buttonHeight, g_show.mainWindow,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDealerButtonId)),
                                        g_show.mainInstance, nullptr);
    return true;
  }
  // The leading :: picks the free function; without it the method would call itself. The same
  // holds for DestroyButtons below.
  void CloseDealerList() override { ::CloseDealerList(); }
  void DestroyButtons() override { ::DestroyButtons(); }
  bool HasTour() override { return g_show.tour.tour != nullptr; }
  void StartTour(uint32_t now) override {
    // FullStart has already selected the tour, so it only has to be rewound. From here on DemoTick
    // plays the tour, and DemoPaint no longer draws.
    g_show.state = kShowTour;
    BeginTour(g_show.tour, now);
  }
};

class WindowTourHost : public TourHost {
 public:
  bool MainWindowAlive() override { return g_show.mainWindow && IsWindow(g_show.mainWindow); }
  HWND Front() {
    if (!MainWindowAlive()) return nullptr;
    // Gives the main window itself when it has no popup open. Whatever else comes back counts as a
    // dialog, a message box included.
    HWND front = GetLastActivePopup(g_show.mainWindow);
    return front && IsWindow(front) ? front : nullptr;
  }
  int FrontWindow() override {
    HWND front = Front();
    if (!front) return kTourNoWindow;
    return front == g_show.mainWindow ? kTourMain : kTourDialog;
  }
  void ActivateFront() override {
    if (HWND front = Front()) {
      SetActiveWindow(front);
      BringWindowToTop(front);
    }
  }
  void Explain(int lParam) override { SendMessageA(g_show.mainWindow, WM_COMMAND, kCmdDemoExplain, lParam); }
  int Query(bool point, int target, bool mainCommand) override {
    // The low word says whether the target is a main window command and the high word carries the
    // target. The message is sent, not posted, because its answer is needed.
    LPARAM lp = MAKELPARAM(mainCommand ? 1 : 0, target);
    return static_cast<int>(
        SendMessageA(g_show.mainWindow, WM_COMMAND, point ? kCmdDemoQueryPoint : kCmdDemoQuery, lp));
  }
  void FlashCursor() override {
    SetCursor(g_show.big ? g_show.big : LoadCursor(nullptr, IDC_ARROW));
    // The two waits take at least 600 ms, more than the 500 ms that PlayTourStep counts from the
    // start of the tick, so the step is already due at the next tick.
    BusyWait(300);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    BusyWait(300);
  }
  void PostKey(int key) override {
    if (HWND front = Front()) PostMessageA(front, WM_COMMAND, kCmdDemoKey, key);
  }
  HWND Control(int id) {
    HWND front = Front();
    return front ? GetDlgItem(front, id) : nullptr;
  }
  bool ControlExists(int id) override { return Control(id) != nullptr; }
  // Check boxes and radio buttons are of this class too. For a missing control the name stays
  // empty and the answer is false.
  bool IsButton(int id) override {
    char name[32] = {};
    GetClassNameA(Control(id), name, sizeof name);
    return _stricmp(name, "button") == 0;
  }
  void Click(int id) override {
    HWND c = Control(id);
    if (!c) return;
    // Posted, not sent: a sent button-up that opens a modal dialog would not return until that
    // dialog closed. The point (2, 2) lies just inside the control's corner.
    PostMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    BusyWait(300);
    PostMessageA(c, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    BusyWait(300);
  }
  void PostCommand(int id) override {
    // The command goes to whichever window is in front, which PlayTourStep has checked against the
    // step's window.
    if (HWND front = Front()) PostMessageA(front, WM_COMMAND, id, 0);
  }
  void TypeText(int id, const std::string& text) override {
    // Sets the whole text again, one character longer each time: "2", "20", "200". The control is
    // looked up anew in each round because its dialog may have closed. The typing time counts
    // towards the step's wait: "2000" takes at least 1200 ms, so of a wait of 20 at most 800 ms
    // remain.
    for (size_t n = 1; n <= text.size(); ++n) {
      HWND c = Control(id);
      if (!c) return;
      SetWindowTextA(c, text.substr(0, n).c_str());
      UpdateWindow(c);
      BusyWait(300);
    }
  }
  std::string LoadText(int id) override { return Text(id); }
  void ControlAction(int id, int action) override {
    HWND c = Control(id);
    switch (action) {
      case kCtlDown: SendMessageA(c, WM_KEYDOWN, VK_DOWN, 0); break;
      case kCtlUp: SendMessageA(c, WM_KEYDOWN, VK_UP, 0); break;
      // Sets the mark without a click, so the dialog gets no notification of the change.
      case kCtlTick: SendMessageA(c, BM_SETCHECK, BST_CHECKED, 0); break;
      case kCtlUntick: SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0); break;
      case kCtlOpenList: SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0); break;
      case kCtlCloseList: SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0); break;
      default: break;
    }
  }
};

int ShowPage(int n) {
  WindowPageHost host;
  return ShowDemoPage(g_show.show, host, n, GetTickCount());
}

CnfLocale ReadLocale() {
  char decimal[8] = {}, thousand[8] = {}, digits[8] = {};
  GetProfileStringA("intl", "sDecimal", "", decimal, sizeof decimal);
  GetProfileStringA("intl", "sThousand", "", thousand, sizeof thousand);
  GetProfileStringA("intl", "iCurrDigits", "2", digits, sizeof digits);
  return LocaleFromProfile(decimal, thousand, digits);
}

CnfDate Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  CnfDate d;
  d.year = now.wYear;
  d.month = now.wMonth;
  d.day = now.wDay;
  return d;
}

// Needs mainWindow to be set. On failure it returns with whatever was made still in g_show, and
// the caller clears up through DemoFree.
bool MakeSurfaces() {
  HDC window = GetDC(g_show.mainWindow);
  if (!window) return false;
  g_show.pageDc = CreateCompatibleDC(window);
  // Made to match the window's context: a new memory context holds a one-colour bitmap, and a
  // bitmap made to match that would have no colours either.
  g_show.pageBitmap = CreateCompatibleBitmap(window, kPageWidth, kPageHeight);
  g_show.saveDc = CreateCompatibleDC(window);
  g_show.saveBitmap = CreateCompatibleBitmap(window, 256, 256);
  ReleaseDC(g_show.mainWindow, window);
  if (!g_show.pageDc || !g_show.pageBitmap || !g_show.saveDc || !g_show.saveBitmap) return false;
  g_show.pageOld = static_cast<HBITMAP>(SelectObject(g_show.pageDc, g_show.pageBitmap));
  g_show.saveOld = static_cast<HBITMAP>(SelectObject(g_show.saveDc, g_show.saveBitmap));
  PatBlt(g_show.pageDc, 0, 0, kPageWidth, kPageHeight, WHITENESS);
  return true;
}

// Makes each font and narrows it until its "B" is no wider than the limit. The first correction
// starts from the measured width, later ones from the width asked for: a "B" of 14 pixels against
// a limit of 11 leads to 12, then to 10. It ends at width 1 at the latest, or fails after 20
// rounds. MakeSurfaces must have run, as the measuring uses pageDc.
bool MakeFonts() {
  HDC dc = g_show.pageDc;
  for (int i = 0; i < 3; ++i) {
    const FontSpec& f = kFonts[i];
    int width = f.width;
    for (int round = 0; round < 20; ++round) {
      HFONT font = CreateFontA(f.height, width, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                               f.family | DEFAULT_PITCH, f.face);
      if (!font) return false;
      HGDIOBJ old = SelectObject(dc, font);
      SIZE size;
      GetTextExtentPoint32A(dc, "B", 1, &size);
      SelectObject(dc, old);
      g_show.fonts[i] = font;
      if (size.cx <= f.limit || width == 1) break;
      DeleteObject(font);
      g_show.fonts[i] = nullptr;
      int next = static_cast<int>((round == 0 ? size.cx : width) * 0.9);
      width = next < 1 ? 1 : next;
    }
    if (!g_show.fonts[i]) return false;
  }
  return true;
}

bool MakeButtons() {
  HDC screen = GetDC(nullptr);
  TEXTMETRICA tm = {};
  HGDIOBJ old = SelectObject(screen, GetStockObject(SYSTEM_FONT));
  GetTextMetricsA(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // Room for 14 average characters: with a width of 8 a button is 112 wide, and the four start at
  // 2, 116, 230 and 344.
  const int width = 14 * (tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
  const struct {
    int textId, command;
    // Back and next start disabled and stay so until the page rules call EnableButtons.
    bool enabled;
  } kinds[4] = {{8001, kCmdBack, false}, {8000, kCmdNext, false}, {8002, kCmdEnd, true}, {8003, kCmdFourth, true}};
  for (int i = 0; i < 4; ++i) {
    const std::string text = Text(kinds[i].textId);
    HWND b = CreateWindowA("BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 2 + i * (width + 2),
                           g_show.areaHeight + 4, width, g_show.buttonHeight, g_show.mainWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kinds[i].command)), g_show.mainInstance,
                           nullptr);
    // The buttons made so far are already in g_show, so the caller's DemoFree destroys them.
    if (!b) return false;
    EnableWindow(b, kinds[i].enabled);
    g_show.buttons[i].window = b;
    g_show.buttons[i].command = kinds[i].command;
    g_show.buttons[i].accel = AccelOf(text);
  }
  return true;
}

// Starts the show from nothing, whatever ran before. The order matters: the surfaces come before
// the fonts, which are measured on them, and the area sizes before the buttons, which are placed
// by them.
int FullStart(HWND window, HINSTANCE instance, LoadStringXfarFn loadString, const char* folder, int language) {
  DemoFree();
  if (!g_show.big) g_show.big = LoadCursorA(OwnModule(), "BIG");
  g_show.mainWindow = window;
  g_show.mainInstance = instance;
  g_show.loadString = loadString;
  g_show.noButtons = language < 0;
  // A negative language means a show without buttons and still carries the language: -1 is
  // language 0 and -3 is language 2. Numbers above 7 fall back to 0.
  g_show.language = language < 0 ? -(language + 1) : language;
  if (g_show.language > 7) g_show.language = 0;
  g_show.state = kShowPages;
  StartPageShow(g_show.show, DriverFamily.letter);
  // Tour 0 is made ready now; HasTour reports it to the page rules, which can switch to it after
  // the last page.
  SelectTour(g_show.tour, DriverFamily.letter, 0);
  // The dealer data outlives DemoFree, which frees only its item blocks, so it is allocated once
  // and filled again at each start.
  if (!g_show.dealer) g_show.dealer.reset(new (std::nothrow) DealerData);
  if (!g_show.dealer) return 0;
  LoadLocaleAndCnf(folder, ReadLocale(), Today(), *g_show.dealer);
  g_show.selectedDealer = 0;

  if (!MakeSurfaces()) {
    DemoFree();
    return 0;
  }
  HDC screen = GetDC(nullptr);
  TEXTMETRICA tm = {};
  HGDIOBJ old = SelectObject(screen, GetStockObject(SYSTEM_FONT));
  GetTextMetricsA(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  g_show.buttonHeight = tm.tmHeight > 0 ? tm.tmHeight * 3 / 2 : 20;
  RECT client;
  GetClientRect(window, &client);
  client.top += 30;
  client.bottom -= 30;
  g_show.areaWidth = client.right;
  // With a client height of 480 and buttons 24 high the area is 480 - 30 - 24 - 6 = 420, which
  // puts the page 5 pixels from the top and the buttons at 424.
  g_show.areaHeight = client.bottom - g_show.buttonHeight - 6;
  if ((!g_show.noButtons && !MakeButtons()) || !MakeFonts()) {
    DemoFree();
    return 0;
  }
  // Set before the first page and only after everything was made; DemoInit accepts a language
  // change on the strength of it.
  g_show.started = 1;
  ShowPage(0);
  return 1;
}

// The chooser's state while it is open.
struct Chooser {
  int current = 0;
  std::vector<int> listed;
};
Chooser g_chooser;

void LabelChooser(HWND dialog) {
  auto label = [&](int control, int textId) {
    // A missing text shows as "###" so that the control does not go blank.
    std::string t = Text(textId);
    SetDlgItemTextA(dialog, control, t.empty() ? "###" : t.c_str());
  };
  std::string caption = Text(23078);
  SetWindowTextA(dialog, caption.empty() ? "###" : caption.c_str());
  label(IDOK, 23321);
  label(kChooserAll, 23322);
  label(IDCANCEL, 23018);
  label(kChooserPrompt, 23323);
}

}  // namespace

extern "C" int __stdcall DemoInit(HWND mainWindow, HINSTANCE mainInstance, LoadStringXfarFn loadString,
                                  const char* folder, int language) {
  // All three must be given for a full start. If one is missing the call is taken as a language
  // change, which keeps the surfaces and, while a tour runs, only stores the number.
  if (mainWindow && mainInstance && loadString) return FullStart(mainWindow, mainInstance, loadString, folder, language);
  // A language change: the pages start again in the new language.
  if (!g_show.started) return 0;
  g_show.language = language >= 0 && language <= 7 ? language : 0;
  if (g_show.state == kShowPages) {
    StartPageShow(g_show.show, DriverFamily.letter);
    ShowPage(0);
  }
  return 1;
}

// Can be called after a start that stopped half-way or when nothing runs, because the handles are
// tested and nulled. The window, the loader and the selected tour stay as they are.
extern "C" void __stdcall DemoFree() {
  DestroyButtons();
  CloseDealerList();
  ReleaseDrawing();
  if (g_show.dealer) FreeCnfItemBlocks(*g_show.dealer);
  if (g_show.big) DestroyCursor(g_show.big);
  g_show.big = nullptr;
  g_show.state = 0;
  g_show.started = 0;
  g_show.show = PageShow();
}

extern "C" void __stdcall DemoPaint(HDC dc) {
  // Draws only while the pages run; during a tour the main window shows its own contents.
  if (g_show.state != kShowPages || !g_show.pageDc || !dc) return;
  BitBlt(dc, PageLeft(), PageTop(), kPageWidth, kPageHeight, g_show.pageDc, 0, 0, SRCCOPY);
}

// Both sets of rules use 0 for going on and 4 for the end, so the caller need not know which of
// them answered.
extern "C" int __stdcall DemoTick(HWND) {
  const DWORD now = GetTickCount();
  if (g_show.state == kShowPages) {
    WindowPageHost host;
    return PageShowTick(g_show.show, host, now);
  }
  if (g_show.state == kShowTour) {
    WindowTourHost host;
    return TourTick(g_show.tour, host, now);
  }
  return 0;
}

extern "C" int __stdcall DemoCommand(int command, int argument) {
  switch (command) {
    case kCmdNext:
    case kCmdBack: {
      if (g_show.state != kShowPages) return 0;
      WindowPageHost host;
      return PageShowNavigate(g_show.show, host, command == kCmdNext, GetTickCount());
    }
    case kCmdEnd: return kDemoEnd;
    case kCmdDemoKey: {
      // A key from a tour or the keyboard is matched in upper case against the letters of the
      // enabled buttons and then run as that button's command. The call to itself goes one level
      // deep, since no button carries kCmdDemoKey. kCmdFourth is left out here and gives 0.
      char key = static_cast<char>(argument);
      if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
      for (const ShowButton& b : g_show.buttons)
        if (b.window && b.accel && b.accel == key && IsWindowEnabled(b.window) && b.command != kCmdFourth)
          return DemoCommand(b.command, 0);
      return 0;
    }
    default: return 0;
  }
}

// Gives the id of the tour it started, -2 when the chooser was left through kChooserAll, and -1
// when it was cancelled or the tour cannot be played.
extern "C" int __stdcall DemoHelp(HWND mainWindow, HINSTANCE mainInstance, LoadStringXfarFn loadString,
                                  int currentTour) {
  if (!mainWindow || !mainInstance || !loadString) return -1;
  // Stored before the dialog opens, because its procedure places itself by mainWindow and loads
  // its texts through loadString.
  g_show.mainWindow = mainWindow;
  g_show.mainInstance = mainInstance;
  g_show.loadString = loadString;
  g_chooser = Chooser();
  g_chooser.current = currentTour;
  INT_PTR chosen = DialogBoxParamA(mainInstance, MAKEINTRESOURCEA(kChooserDialog), mainWindow, DemoHelpSelProc,
                                   currentTour);
  if (chosen == -2) return -2;
  if (chosen < 0) return -1;
  SelectTour(g_show.tour, DriverFamily.letter, static_cast<int>(chosen));
  if (!g_show.tour.tour) return -1;
  if (!g_show.big) g_show.big = LoadCursorA(OwnModule(), "BIG");
  // Switching the state is enough to stop pages that are still running, since DemoTick and
  // DemoPaint go by it.
  g_show.state = kShowTour;
  BeginTour(g_show.tour, GetTickCount());
  return static_cast<int>(chosen);
}

extern "C" INT_PTR __stdcall DemoHelpSelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      LabelChooser(dialog);
      RECT main, own;
      GetWindowRect(g_show.mainWindow, &main);
      GetWindowRect(dialog, &own);
      // Sits 10 pixels inside the lower right corner of the main window and keeps its own size.
      SetWindowPos(dialog, nullptr, main.right - 10 - (own.right - own.left), main.bottom - 10 - (own.bottom - own.top),
                   0, 0, SWP_NOSIZE | SWP_NOZORDER);
      HWND list = GetDlgItem(dialog, kChooserList);
      for (const Tour& t : TourTable(DriverFamily.letter)) {
        // Only tours with a level of 0 or more and a title step in front are listed, so tour 0
        // with its -1 stays out.
        if (t.level < 0 || t.steps.empty() || t.steps[0].action != kTourTitle || t.steps[0].text <= 0) continue;
        std::string title = Text(t.steps[0].text);
        if (title.empty()) continue;
        // Three blanks for each level: the tours of level 1 stand indented under tour 1.
        std::string line(static_cast<size_t>(3 * t.level), ' ');
        line += title;
        int at = static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
        // The id goes along as item data, since a line number says nothing about it: the third
        // line holds tour 4.
        SendMessageA(list, LB_SETITEMDATA, at, t.id);
        g_chooser.listed.push_back(t.id);
        if (t.id == g_chooser.current) SendMessageA(list, LB_SETCURSEL, at, 0);
      }
      // Nothing to choose: the chooser closes by itself.
      if (g_chooser.listed.empty()) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      // The current tour is not listed (the tour after the pages, the one
      // of a fresh start): the first tour is chosen, so that the list's
      // first line, which looks current, is what the start button plays.
      if (SendMessageA(list, LB_GETCURSEL, 0, 0) == LB_ERR) SendMessageA(list, LB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      HWND list = GetDlgItem(dialog, kChooserList);
      if (id == IDOK || (id == kChooserList && HIWORD(wParam) == LBN_DBLCLK)) {
        int at = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        // Without a selection the list answers LB_ERR, which is negative, and the dialog ends as
        // if cancelled.
        EndDialog(dialog, at >= 0 ? SendMessageA(list, LB_GETITEMDATA, at, 0) : -1);
        return TRUE;
      }
      if (id == kChooserAll) {
        EndDialog(dialog, -2);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, -1);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}
