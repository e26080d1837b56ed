// A box for the UI driver's own check: it exists hidden and without its text
// for 2 s (as a message box does for a moment before it shows), then gets
// its text and shows; once a button is pressed it stays 5 s more, then goes.
// With the argument "question" it asks with Yes and No instead of showing a
// message with OK; with "lines" its message has two lines. The exit code is
// the button pressed (0 for none).
#include <windows.h>

#include <cstring>

namespace {
WNDPROC g_dialogProc;
DWORD g_pressed;
int g_button;

LRESULT CALLBACK BoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && !g_pressed) {
    g_pressed = GetTickCount();
    g_button = LOWORD(wp);
  }
  return CallWindowProcA(g_dialogProc, w, m, wp, lp);
}

// Handles the messages that come for the given time.
void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  MSG m;
  while (GetTickCount() - start < ms) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(10);
  }
}

void Button(HWND box, const char* label, int id, int x) {
  CreateWindowExA(0, "BUTTON", label, WS_CHILD | WS_VISIBLE, x, 50, 80, 24, box, reinterpret_cast<HMENU>(id),
                  GetModuleHandleA(nullptr), nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  const bool question = argc > 1 && !strcmp(argv[1], "question");
  const bool lines = argc > 1 && !strcmp(argv[1], "lines");
  HINSTANCE self = GetModuleHandleA(nullptr);
  HWND box = CreateWindowExA(0, "#32770", "Veltrano", WS_POPUP | WS_CAPTION, 100, 100, 300, 120, nullptr,
                             nullptr, self, nullptr);
  if (!box) return 1;
  HWND text = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 5, 280, 40, box,
                              reinterpret_cast<HMENU>(65535), self, nullptr);
  if (question) {
    Button(box, "&Yes", IDYES, 50);
    Button(box, "&No", IDNO, 150);
  } else {
    Button(box, "OK", IDOK, 100);
  }
  g_dialogProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc)));
  Pump(2000);
  SetWindowTextA(text, question ? "Replace the file?"
                       : lines  ? "A message of two lines:\nits second line."
                                : "The text of the box.");
  ShowWindow(box, SW_SHOW);
  // Pressed, or 60 s without.
  for (int i = 0; i < 600 && !g_pressed; ++i) Pump(100);
  Pump(5000);
  DestroyWindow(box);
  return g_button;
}
