// A fake installer for the update's end-to-end checks: it writes where it
// was started ("started.txt" in its working folder: that folder and its own
// path) and shows a window of class "VtFakeSetupCl" until it is closed, a
// minute at most.
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK FakeSetupProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_TIMER: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  char folder[MAX_PATH] = "", program[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  GetModuleFileNameA(nullptr, program, sizeof program);
  if (FILE* f = fopen("started.txt", "w")) {
    fprintf(f, "%s\n%s\n%d\n", folder, program, show);
    fclose(f);
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FakeSetupProc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "VtFakeSetupCl";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("VtFakeSetupCl", "Fake set-up", WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr,
                              nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  SetTimer(window, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
