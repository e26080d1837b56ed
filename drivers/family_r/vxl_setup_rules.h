// The rules of the family R set-up dialog that need no window: the dialog's
// state, which controls are enabled, how numbers are shown and entered, and
// the accelerating spin controls.
#pragma once

#include <cstdint>

#include "drivers/family_r/vxl_settings.h"
#include "drivers/family_r/vxl_setup_file.h"

enum : int { kVxlSettingsNone = 0, kVxlSettingsFromFile = 1, kVxlSettingsFromMeter = 2 };

struct VxlDialogState {
  int DialogDevice = -1;  // index into the device list, -1 none
  int SettingsState = kVxlSettingsNone;
  int Busy = 0;           // a sub-dialog or a refresh runs
  int StopQueries = 0;    // the user declined further status queries
  int StoreFlag = 0, RelativeFlag = 0;
  char FileName[260] = {};
  char Comment[kVxlCommentSize] = {};
};
VxlDialogState& VxlDialog();

// Makes a device the dialog device: its model and software version become
// the settings model's; the settings are no longer loaded.
void ChooseDialogDevice(int device);
// The dialog device's model, -1 without one.
int DialogDeviceModel();

// Which controls of the main dialog are enabled.
struct VxlSetupEnables {
  bool DeviceList, Read, SetClock, SetAllClocks, Send, Reset, Defaults, ClearMemory, Load, Save;
  bool Sensor, ClampFactor, Energy, Mains, Harmonics, Trigger;
  bool RelativeOn, RelativeOff, StoreOn, StoreOff, Personalize;
  bool StoringShown;  // the indicator shows storing
};
VxlSetupEnables VxlSetupControlRules();

// The text a number control shows: the language text for the minimum (text
// id) or the maximum (text id + 1) where it is not empty, a duration as
// hh:mm:ss, else value / 10^decimals with that many decimals and the given
// decimal character.
void VxlNumberText(const ParamDescriptor& p, int32_t value, char decimal, char* out, int size);
// A typed entry: the minimum's or maximum's text (ignoring case; the
// maximum's only when it has two characters or more) sets that limit;
// otherwise the number (or duration) is clamped, scaled and stepped. 0 when
// the entry is not a number (the value stays).
int VxlEnterNumber(const ParamDescriptor& p, const char* text, int32_t* value);

// The spin controls: the step starts at the parameter's step, shrinks near
// the limits and grows by ten (durations: through 10 s, 1 min, 10 min, 1 h)
// while the value passes multiples of ten steps; a held button moves at most
// once in 500 ms.
struct VxlSpinState {
  int LastSpin = 0;
  int32_t Step = 1;
  uint32_t LastTick = 0;
  bool Moved = false;
};
// direction +1 (SB_LINEUP) or -1 (SB_LINEDOWN); true when the value moved.
bool VxlSpinStep(VxlSpinState& state, int spin, const ParamDescriptor& p, int32_t* value, int direction,
                 uint32_t now);
// SB_ENDSCROLL: the next press starts afresh.
void VxlSpinEnd(VxlSpinState& state);
