// Per-channel time offsets of an open recording: reading an offset typed as
// seconds, minutes:seconds or hours:minutes:seconds, its mark, and the state
// of the offset dialog (which boxes and edits are enabled, what they show,
// whether OK may be pressed). The dialog window only shows this state and
// feeds it the user's changes.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

enum : int {
  kShiftTextSize = 49,  // at most 48 characters are read
  kShiftMaxSeconds = 2592000,  // 30 days
};

// Reads an offset: blanks around it are ignored, the first ',' counts as
// '.', a leading '-' negates. "h:m:s", "m:s" or "s" with every field >= 0;
// an empty text is 0. The whole text must be a number form: "5abc" is
// refused. The value is rounded to whole steps of `resolution`.
// 1 with the value, 0 when the text is malformed.
int ParseShiftText(const char* text, double resolution, double* seconds);

enum ShiftMark : int {
  kShiftMarkNone = 0,  // ""  (0)
  kShiftMarkLater,     // ">>"
  kShiftMarkEarlier,   // "<<"
  kShiftMarkBad,       // "???": does not parse
  kShiftMarkTooFar,    // text 6160: beyond the limit or 30 days
};
// The mark of a text; `seconds` gets the value when it parses.
ShiftMark ShiftTextMark(const char* text, double resolution, double limit, double* seconds);
// The literal marks (the out-of-range mark is a language text).
const char* ShiftMarkText(ShiftMark mark);

// The offset dialog's state.
struct ShiftDialogState {
  // Given.
  uint32_t channelMask = 0;  // inputs of the open recording
  double current[kInputChannels] = {};
  double limit = 0;       // largest |offset| the recording accepts (besides 30 days)
  double resolution = 0;  // of the recording's type
  // Edited by the user.
  char commonText[kShiftTextSize] = {};
  bool checked[kInputChannels] = {};
  char newText[kInputChannels][kShiftTextSize] = {};
  // Shown.
  ShiftMark commonMark = kShiftMarkNone;
  bool commonValid = true;
  bool boxEnabled[kInputChannels] = {};
  bool editEnabled[kInputChannels] = {};
  ShiftMark marks[kInputChannels] = {};
  bool okEnabled = false;
};

// The dialog opens: the proposed common shift, the channel a band dragged
// (-1 none) and the channels of the last accepted shift (checked when no
// channel is named).
void ShiftDialogInit(ShiftDialogState* d, double preset, int preselect, uint32_t lastMask);
// The common shift or a check box changed: rewrites every new offset as the
// current one plus the common shift (checked) or the current one.
void ShiftCommonUpdate(ShiftDialogState* d);
// A new offset changed (or after the common update): marks, enabled edits
// and OK.
void ShiftChannelUpdate(ShiftDialogState* d, bool commonValid);
// Reset: the proposed shift again, every channel checked with new offset 0.
void ShiftDialogReset(ShiftDialogState* d, double preset);
// OK: the accepted offsets into `offsets` (rounded to the resolution); the
// returned mask has a bit per channel set.
uint32_t ShiftDialogAccept(const ShiftDialogState& d, double* offsets);
