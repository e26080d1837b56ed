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

struct ChannelDisplayRecord;
// The unit list of an input channel's scale in a combo box (one entry per
// prefix of the scale's quantity, or the linearisation table's label), the
// record's unit selected; false when it cannot be filled.
bool ScaleUnitList(HWND dialog, int id, int channel, const ChannelDisplayRecord& w);

// Dialog procedures; the template id is the init parameter.
extern "C" INT_PTR CALLBACK SetupScaleRange(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SetupScaleRangeCalc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK SetupScaleRangeZ(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// The channel window's way into the dialogs: copies channel c's display
// record into working record 20, prepares the ends from the stored
// definition and opens dialog 3103 (calculated channel) or 3100. Returns the
// dialog's result.
INT_PTR OpenChannelScaleDialog(HWND owner, int channel);
