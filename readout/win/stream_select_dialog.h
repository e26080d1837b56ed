// Dialog 6071: the family R user picks the sub-channels (or, in the 16-value
// mode, the harmonic pairs) that become channels, at most ten.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK ReadVxlSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
