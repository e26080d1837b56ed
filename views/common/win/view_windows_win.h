// The view windows: their classes, creation by view mode and the table of
// the windows that stand.
#pragma once

#include <windows.h>

#include "core/model/channel_model.h"
#include "views/common/view_data_host.h"

extern HWND ViewWindows[17];
extern int ViewPresent[17];
extern int ChannelWindowCount;
extern int NewChannelWindowPos;
// The working channel set of the view being shown; the channel windows find
// their slot in it by NewChannelWindowPos.
extern ViewChannelSlot ActiveViewSet[12];
int RegisterViewClasses(HINSTANCE instance);
void CreateViewWindows();
void DestroyViewWindows();
void RefreshViewWindows(int n);
// The main window grows to the minimum size of the current view before the
// views are made; the program installs it.
void SetMainWindowSizer(void (*ensureMinSize)(HWND main));

// The channel set a recorder-like view shows now: the calculated set when the
// display mode asks for calculated channels in the current state (file or
// live), else the input set. Fills `taken` (at most `slots`), sets `*calc`
// and returns the number of slots taken; a calculated channel whose inputs
// are not shown gets message 7315. everySlot: the logger's rule (every slot
// of a channel is its own column), see TakeViewSet.
int TakeShownViewSet(bool file, const ViewChannelSlot* inputSet, ViewChannelSlot* calcSet, int slots,
                     ViewChannelSlot* taken, bool* calc, uint32_t* mask, bool everySlot = false);

// Asks the main window to close the open recording (a view whose records
// cannot be read any more does so).
void PostCloseData();
// The recorders' record access, bound to the program's state as it is now:
// the close and wait-cursor callbacks, the file mode, the program state and
// the recording flag. The views call it before they read records.
ProgramYtHost& BindProgramRecorderHost();
