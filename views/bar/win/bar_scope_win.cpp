// The bar display's waveform window (class "MultBarScWCl"). Its class is
// registered with the other view classes, but no enabled family opens the
// window: its option in the harmonic limits dialog stays grey, command 1514
// stays grey, and the "fftspos" values are kept as they were read. A window
// of the class made all the same behaves as a plain child window.
#include <windows.h>

#include "views/common/win/view_procs.h"

extern "C" LRESULT CALLBACK BarScopeWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, msg, wp, lp);
}
