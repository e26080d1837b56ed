// The scale dialogs: a user scale for one input channel (3100, 3101), one
// calculated channel (3102, 3103) or the traces of the Y-t recorder (3104).
// They edit the working display records 20..26 and store the result through
// the scale engine (views/common/scale_engine.h) and the settings' scale keys.
#pragma once

#include <windows.h>

#include <cstdint>

enum : int { kScaleRowMax = 6 };

// The channel of dialogs 3100..3103, set by the caller.
extern int ScaleDialogChannel;
// 1 when a dialog was left with OK and applied; callers clear it first.
extern int ScaleDialogResult;
// The rows of dialog 3104: up to six channels.
struct ScaleRowTableState {
  int Channels[kScaleRowMax];
  int Count;
};
extern ScaleRowTableState ScaleRowTable;

// Dialog procedures; the template id is the init parameter.
extern "C" INT_PTR CALLBACK SetupScaleRange(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SetupScaleRangeCalc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SetupScaleRangeZ(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// The channel window's way into the dialogs: copies channel c's display
// record into working record 20, prepares the ends from the stored
// definition and opens dialog 3103 (calculated channel) or 3100. Returns the
// dialog's result.
INT_PTR OpenChannelScaleDialog(HWND owner, int channel);

// The Y-t recorder's ways into the dialogs, from the axis the plot build
// left for each trace. Both return 1 when the user changed a scale; then
// every shown trace's channel is marked changed and the recorder rebuilds.
// The readout panel: dialog 3100 or 3103 for one channel; nothing for a
// channel without an axis.
int OpenYtScaleDialog(HWND owner, int channel);
// The measuring band's value zoom: dialog 3104 with the shown traces zoomed
// onto the plot rows top..bottom (offsets from the plot top).
int OpenValueZoomDialog(HWND owner, int32_t top, int32_t bottom);
