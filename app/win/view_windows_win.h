// The view windows: their classes, creation by view mode and the table of
// the windows that stand.
#pragma once

#include <windows.h>

#include "core/model/channel_model.h"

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
