// veltrano.exe: the program's entry point and its main window.
#include <windows.h>

#include <cstring>

#include "common/settings_helpers.h"

namespace {

const char kMainClass[] = "MultMWCl";

struct AppState {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;
};
AppState g_app;

LRESULT CALLBACK MainWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Closing the window ends in WM_DESTROY; the quit message posted here is what stops the loop
    // in WinMain.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

bool RegisterMainClass() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = g_app.instance;
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus 1, so that index 0 is not
  // taken for no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kMainClass;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Stored first, because RegisterMainClass takes the instance from g_app.
  g_app.instance = instance;
  MakeIniPath();
  if (!RegisterMainClass()) return 1;
  g_app.mainWindow = CreateWindowA(kMainClass, "Veltrano", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   640, 460, nullptr, nullptr, instance, nullptr);
  if (!g_app.mainWindow) return 1;
  ShowWindow(g_app.mainWindow, show);
  UpdateWindow(g_app.mainWindow);
  MSG msg;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error, so the test for more than 0 stops on
  // both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
