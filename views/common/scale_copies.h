// The recorders' way into the scale dialogs of one channel: from the axis
// of the channel scale table it prepares working copy 0 of the display
// records that dialogs 3100..3103 edit. The Y-t readout panel and the X-Y
// side panel both open their dialogs through it.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"
#include "views/common/channel_scales.h"
#include "views/common/display_record.h"

enum : int {
  kScaleCopyNone = 0,   // the channel has no axis: no dialog
  kScaleCopyInput = 1,  // working copy 0 prepared for the input channel dialog
  kScaleCopyCalc = 2,   // working copy 0 prepared for the calculated channel dialog
};

// Prepares working copy 0 for channel `channel` (0..19): the negated axis
// function (the dialogs' mark for a recorder caller), the user-scale flag and
// the ends: an input channel's stored scale definition when no user scale is
// in force and it holds for the axis's quantity, else the axis ends, else the
// user scale; a calculated channel's stored ends when its definition is of a
// calculated channel, else its user scale.
int PrepareScaleCopy(int channel);

// The pieces of a copy, for callers that prepare copies of their own.
namespace scale_copy {
bool IsCalc(int channel);
const FunctionEntry* InputFunction(const ChannelScaleState& cs);
bool CalcAxis(const ChannelScaleState& cs);
int32_t AxisMilli(const char* text);
double StoredEnd(const char* text);
ChannelDisplayRecord& BeginCopy(int n, int channel, const ChannelScaleState& cs);
void InputHead(ChannelDisplayRecord& w, const FunctionEntry& f, const ChannelScaleState& cs);
void SetMilliEnds(AnalogScale& s, int32_t lo, int32_t hi);
}  // namespace scale_copy
