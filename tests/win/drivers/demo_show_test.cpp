// The demonstration show of a driver library as the main program drives
// it: VELTD_I.DLL loaded by file name, its pages played into a window of
// this test, its tour chooser opened on this program's dialog 4420.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using LoadStringFn = int(WINAPI*)(int, char*, int);
using DemoInitFn = int(WINAPI*)(HWND, HINSTANCE, LoadStringFn, const char*, int);
using DemoFreeFn = void(WINAPI*)();
using DemoPaintFn = void(WINAPI*)(HDC);
using DemoTickFn = int(WINAPI*)(HWND);
using DemoCommandFn = int(WINAPI*)(int, int);
using DemoHelpFn = int(WINAPI*)(HWND, HINSTANCE, LoadStringFn, int);
using DemoSetupFn = void(WINAPI*)(const char*, char*, int);

std::map<int, std::string> g_texts = {{8000, "&Next"},  {8001, "&Back"},  {8002, "&End"},   {8003, "&Language"},
                                      {8318, "A tour follows."},          {13001, "Tour of the program"},
                                      {13011, "Recording size"},          {13021, "Reading rate"},
                                      {13031, "Trigger"},                 {23323, "Choose a tour:"}};
bool g_noTitles = false;

int WINAPI TestLoadString(int id, char* buffer, int size) {
  auto it = g_texts.find(id);
  std::string text = it == g_texts.end() || (g_noTitles && id >= 13000) ? "" : it->second;
  snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
  return static_cast<int>(strlen(buffer));
}

struct DemoDll {
  HMODULE module = nullptr;
  DemoInitFn init = nullptr;
  DemoFreeFn free = nullptr;
  DemoPaintFn paint = nullptr;
  DemoTickFn tick = nullptr;
  DemoCommandFn command = nullptr;
  DemoHelpFn help = nullptr;
  DemoSetupFn setup = nullptr;
  template <typename F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  bool Load(const char* file) {
    module = LoadLibraryA(file);
    if (!module) return false;
    Bind(init, "DemoInit");
    Bind(free, "DemoFree");
    Bind(paint, "DemoPaint");
    Bind(tick, "DemoTick");
    Bind(command, "DemoCommand");
    Bind(help, "DemoHelp");
    Bind(setup, "DemoSetup");
    return init && free && paint && tick && command && help && setup;
  }
};

DemoDll dll;
HWND g_main = nullptr;

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The show's readiness questions: nothing is ready in this test window.
  if (m == WM_COMMAND && (LOWORD(wp) == 1909 || LOWORD(wp) == 1910)) return 0;
  return DefWindowProcA(w, m, wp, lp);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

class DemoShowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    loaded_ = dll.Load("VELTD_I.DLL");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DemoShowTestMain";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    g_main = CreateWindowA("DemoShowTestMain", "show", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "VELTD_I.DLL or one of its show exports is missing";
    ASSERT_NE(g_main, nullptr);
  }
  void TearDown() override { dll.free(); }
  int Start() { return dll.init(g_main, GetModuleHandleA(nullptr), TestLoadString, ".\\", 0); }
  static HWND Button(int id) { return GetDlgItem(g_main, id); }
  static bool loaded_;
};
bool DemoShowTest::loaded_ = false;

TEST_F(DemoShowTest, LanguageChangeNeedsAStart) {
  dll.free();
  EXPECT_EQ(dll.init(nullptr, nullptr, nullptr, nullptr, 9), 0);
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(dll.init(nullptr, nullptr, nullptr, nullptr, 9), 1);
  // Either form of the language change: any of the first three missing.
  EXPECT_EQ(dll.init(g_main, nullptr, TestLoadString, nullptr, 1), 1);
}

TEST_F(DemoShowTest, ButtonsAndTheirKeys) {
  ASSERT_EQ(Start(), 1);
  for (int id : {1901, 1902, 1903, 1904}) ASSERT_NE(Button(id), nullptr) << id;
  EXPECT_FALSE(IsWindowEnabled(Button(1901)));
  EXPECT_FALSE(IsWindowEnabled(Button(1902)));
  EXPECT_TRUE(IsWindowEnabled(Button(1903)));
  char text[32];
  GetWindowTextA(Button(1903), text, sizeof text);
  EXPECT_STREQ(text, "&End");
  EXPECT_EQ(dll.command(1907, 'e'), 4);
  EXPECT_EQ(dll.command(1907, 'N'), 0);  // next is grey on these pages
  EXPECT_EQ(dll.command(1907, 'Q'), 0);
  EXPECT_EQ(dll.command(1903, 0), 4);
  EXPECT_EQ(dll.command(1901, 0), 0);
  dll.free();
  EXPECT_EQ(Button(1903), nullptr);
}

TEST_F(DemoShowTest, PagesPlayThenTheTourBeginsAndGivesUp) {
  ASSERT_EQ(Start(), 1);
  const DWORD start = GetTickCount();
  int code = 0;
  bool pictureSeen = false;
  while (code == 0 && GetTickCount() - start < 12000) {
    Pump();
    Sleep(100);
    code = dll.tick(g_main);
    if (!pictureSeen) {
      // The program's paint handler: the page into the window's area.
      HDC window = GetDC(g_main);
      HDC memory = CreateCompatibleDC(window);
      HBITMAP bitmap = CreateCompatibleBitmap(window, 800, 600);
      HGDIOBJ old = SelectObject(memory, bitmap);
      PatBlt(memory, 0, 0, 800, 600, BLACKNESS);
      dll.paint(memory);
      RECT client;
      GetClientRect(g_main, &client);
      // Page 4 shows the instrument whole: its lit display lies 215 + 40,
      // 147 + 25 into the page, which is centred in the area.
      int buttonHeight = 0;
      RECT b;
      if (GetWindowRect(Button(1903), &b)) buttonHeight = b.bottom - b.top;
      const int areaHeight = client.bottom - 30 - buttonHeight - 6;
      const int x = (client.right - 638) / 2 + 215 + 40, y = (areaHeight - 410) / 2 + 147 + 25;
      COLORREF c = GetPixel(memory, x, y);
      pictureSeen = GetGValue(c) > 150 && GetRValue(c) < 80;
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
      ReleaseDC(g_main, window);
    }
  }
  EXPECT_EQ(code, 3);
  const DWORD pages = GetTickCount() - start;
  EXPECT_GE(pages, 6000u);
  EXPECT_LT(pages, 9000u);
  EXPECT_TRUE(pictureSeen);
  EXPECT_EQ(Button(1903), nullptr);  // the buttons go with the pages
  // Tour 0: this window answers no readiness question, so its first pointer
  // step waits 10 s and the tour ends with 4.
  const DWORD tourStart = GetTickCount();
  code = 0;
  while (code == 0 && GetTickCount() - tourStart < 20000) {
    Pump();
    Sleep(100);
    code = dll.tick(g_main);
  }
  EXPECT_EQ(code, 4);
  EXPECT_LT(GetTickCount() - tourStart, 16000u);
}

// Presses a chooser button from a timer once the chooser is open, and
// records the list's lines.
int g_press = IDOK;
std::vector<std::string> g_lines;
void CALLBACK PressInChooser(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = GetLastActivePopup(g_main);
  if (!dialog || dialog == g_main) return;
  KillTimer(nullptr, timer);
  HWND list = GetDlgItem(dialog, 5371);
  g_lines.clear();
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[100] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    g_lines.push_back(line);
  }
  g_lines.push_back(std::to_string(SendMessageA(list, LB_GETCURSEL, 0, 0)));
  PostMessageA(dialog, WM_COMMAND, g_press, 0);
}

int Choose(int press, int current) {
  g_press = press;
  SetTimer(nullptr, 0, 50, PressInChooser);
  return dll.help(g_main, GetModuleHandleA(nullptr), TestLoadString, current);
}

TEST_F(DemoShowTest, ChooserListsTheToursAndAnswers) {
  EXPECT_EQ(Choose(IDOK, 4), 4);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"Tour of the program", "   Recording size", "   Reading rate",
                                                "   Trigger", "2"}));
  // A fresh start's current tour (0, after the pages) is not listed: the
  // first listed tour is chosen, and the start button plays it.
  EXPECT_EQ(Choose(IDOK, 0), 1);
  EXPECT_EQ(g_lines.back(), "0");
  EXPECT_EQ(Choose(IDCANCEL, 1), -1);
  EXPECT_EQ(Choose(7, 1), -2);
  EXPECT_EQ(dll.help(nullptr, GetModuleHandleA(nullptr), TestLoadString, 1), -1);
  // Without any title text nothing is listed: the chooser closes by itself.
  g_noTitles = true;
  EXPECT_EQ(dll.help(g_main, GetModuleHandleA(nullptr), TestLoadString, 1), -1);
  g_noTitles = false;
}

TEST_F(DemoShowTest, SettingsAnswerFromTheLibrary) {
  char value[522];
  dll.setup("RATE", value, sizeof value);
  EXPECT_STREQ(value, "1.00e+00");
  dll.setup("loginp", value, 5);
  EXPECT_STREQ(value, "1100");
}

}  // namespace
