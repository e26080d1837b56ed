// Family R settings model: the measuring mode, its ranges and the further
// parameters of one meter model, read from a meter, sent back to one meter or
// to all meters of the model, with the number texts the meters speak. Every
// exchange goes over the line protocol of vxl_link.h; the questions the user
// must answer and the texts shown go through VxlSetupHost.
#pragma once

#include <cstdint>

#include "drivers/family_r/vxl_settings_tables.h"

// The wall clock of the PC (GetLocalTime on Windows).
struct VxlWallClock {
  int Year = 2000, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int Weekday = 6;  // 0 Sunday
};

// What the set-up needs of its surroundings: language texts, message boxes
// (owned by the window that has the focus) and the wall clock. Tests put a
// scripted user behind it.
class VxlSetupHost {
 public:
  virtual ~VxlSetupHost() = default;
  // The text of a text id; empty when unknown.
  virtual void Text(int id, char* out, int size);
  // A message box of the given type (kMb... of common/platform.h); the answer
  // as kId... .
  virtual int Box(const char* text, const char* title, unsigned type);
  virtual VxlWallClock LocalTime();
};
VxlSetupHost* SetVxlSetupHost(VxlSetupHost* host);
VxlSetupHost& SetupHost();

// The settings model, held for one model index at a time.
struct VxlSettings {
  int Model = 0;
  int Version = 0;      // software version x 100 of the meter it came from
  int Mode = -1;        // the measuring mode, -1 none
  int32_t Values[kVxlParamCount] = {};  // choice index, or number x 10^decimals
  int Ranges[kVxlModeCount][2] = {};    // first and second range index per mode
  int ClipChoices = kVxlClipChoices;    // 5, or 9 with the model-11 option
};
VxlSettings& VxlSettingsModel();

// Every parameter to its minimum (numbers; at least 0) or choice 0, both
// range indexes of every mode to 0, no mode.
void ResetSettingsModel();
// The mode list position kept as the MMode value.
void SetSettingsMode(int mode);
// MMode's choice: the mode at that position of the model's list.
void SetSettingsModeByPosition(int position);
// The number of choices of a list parameter on the current model.
int VxlChoiceCount(int param);
// The mode's ranges on the current model, with the model-11 option applied.
VxlModeRanges CurrentModeRanges(int mode);
// Whether the lead resistance applies to the chosen sensor.
bool LeadResistanceOffered();
// Whether CableC is kept from a model-1 meter whose software (1.00 and
// before) does not take it.
bool CableCLocked();

// ---------------------------------------------------------------------------
// Numbers

// The stored integer of the parameter's minimum or maximum.
int32_t VxlLimit(const ParamDescriptor& p, bool maximum);
// A value in the parameter's own unit: clamped to the limits, times
// 10^decimals, rounded to the nearest integer and rounded down to a multiple
// of the step.
int32_t VxlStoredValue(const ParamDescriptor& p, double value);
// A reply of the meter: the text sent at the minimum or the maximum stands
// for that limit, any other reply is read as a number in the unit the meter
// speaks (10^exponent), or as hh:mm:ss for durations. false when unreadable.
bool VxlValueOfReply(const ParamDescriptor& p, const char* reply, int32_t* out);
// The text sent for a stored integer.
void FormatSetValue(const ParamDescriptor& p, int32_t value, char* out, int size);
// "0." and at least 3 significant digits (decimals + exponent), trailing
// zeros removed, then "E+n" or "E-n": 1.5 with 3 decimals gives 0.15E+1.
void VxlMantissaText(double value, int decimals, char* out, int size);
// Number entry: leading blanks, sign, digits, '.' or ',' with digits (cut to
// decimals when decimals >= 0), optional exponent; the text must end after
// the number or at a blank. 1 with a finite value, else 0.
int ParseNumber(const char* text, int decimals, double* value);
// "h:m:s" with hours 0 to 23 and minutes and seconds 0 to 59.
int ParseTime(const char* text, int* hours, int* minutes, int* seconds);
// A duration "h:m:s" with minutes and seconds 0 to 59, in seconds.
int ParseDuration(const char* text, double* seconds);
// "y.m.d" or "y/m/d"; two-digit years below 90 are 20yy, 90 to 99 19yy.
int ParseDate(const char* text, int* year, int* month, int* day);
// The choice whose text matches the reply ('*' in a choice matches any
// rest), -1 when none does.
int VxlMatchChoice(const char* reply, const char* const* names, int count);

// ---------------------------------------------------------------------------
// Reading and sending

// Reads "SET?" of the selected device. mode gets the mode; with all four
// outputs given also the sensor (mode 13) or the first range value, and the
// second range value where the meter keeps it separately; -1 where none.
int ReadSetReply(int* mode, int* sensor, double* first, double* second);
// The range index of a value read from the meter: the first value (after the
// automatic entry) that is positive and not below it, the last when none is,
// 0 for values of 0 or less.
int VxlRangeIndexOf(const VxlRangeList& list, double value);
// Fills the settings model from the device (index into the device list); 1
// without reading when no device is given or in demonstration mode.
int ReadDeviceSettings(int device);
// Sends the parameters of a group whose send phase is the given one to the
// selected device.
int SendTableParams(int group, int phase);
// "SENS:" + token with the range texts; a separate setting of the second
// range (empty when none) goes to separate.
void BuildModeCommand(int mode, char* command, int size, char* separate, int separateSize);
// Asks the meter for its switch position until it fits the mode or the user
// cancels. 1 pass, 0 fail.
int CheckSwitchPosition(int mode);
// A language text with its one "%s" filled in (or the argument after it).
void VxlTextWith(int textId, const char* argument, char* out, int size);
// Shows the meter's last error text (message 20356), when there is one.
void VxlShowLastError();
// Sends the settings to device a (bus address, or minus the device index).
int SendDeviceSettings(int a);
// Sends them to every device of the dialog device's model.
int SendSettingsToModel(int dialogDevice);

// ---------------------------------------------------------------------------
// Rules the dialog applies

// The clamp-factor choices of the mode: 9 on a model-11 meter with its
// option in the option's clamp modes, else 5; a choice beyond becomes the
// last.
void ApplyClipChoiceCount();
// On model 5 OFF becomes 1:1; on models 1, 2, 4, 6, 7, 11, 12 and 13 a clamp
// mode turns OFF into 1:1 and any other mode a clamp factor into OFF.
void ApplyClampFactorRule();
// A range index chosen for a coupled mode: automatic on one side makes the
// other automatic too. which: 0 first, 1 second.
void SetRangeIndex(int mode, int which, int index);
// Range indexes beyond the lists (after the model-11 option cut them) become
// the last entry.
void ClampRangeIndexes(int mode);
