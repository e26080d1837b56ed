// The views' window procedures, which the view windows' table names but
// this test program does not need.
#include <windows.h>

#include "views/common/win/view_procs.h"

#define VIEW_PROC(name)                                                    \
  extern "C" LRESULT CALLBACK name(HWND w, UINT m, WPARAM wp, LPARAM lp) { \
    return DefWindowProcA(w, m, wp, lp);                                   \
  }
VIEW_PROC(ChannelWndProc)
VIEW_PROC(LoggerWndProc)
VIEW_PROC(LoggerAddWndProc)
VIEW_PROC(XyRecWndProc)
VIEW_PROC(XyRecAddWndProc)
