// The Y-t recorder's ways into the scale dialogs of
// views/common/win/scale_dialogs_win.h.
#pragma once

#include <windows.h>

#include <cstdint>

// Both work from the axis the plot build left for each trace and return 1
// when the user changed a scale; then every shown trace's channel is marked
// changed and the recorder rebuilds.
// The readout panel: dialog 3100 or 3103 for one channel; nothing for a
// channel without an axis.
int OpenYtScaleDialog(HWND owner, int channel);
// The measuring band's value zoom: dialog 3104 with the shown traces zoomed
// onto the plot rows top..bottom (offsets from the plot top).
int OpenValueZoomDialog(HWND owner, int32_t top, int32_t bottom);
