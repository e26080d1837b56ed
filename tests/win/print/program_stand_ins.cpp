// What the view windows' library takes from the program itself and this
// test program does not need.
#include <windows.h>

void ApplyAllScales() {}
void EnsureMinWindowSize(HWND) {}
extern "C" LRESULT CALLBACK BarScopeWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}
void PlaceStatusLineControls() {}
