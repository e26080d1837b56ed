// The rules of the family O set-up dialog: its setting combos and range
// lists, the settings command lines, a settings reply applied line by line,
// the run commands (start, stop, clear of the recording) and which controls
// are usable. The dialog (win/k76_setup_dialog.cpp) shows what these decide.
#pragma once

#include <cstdint>

enum : int { kK76SettingCount = 7, kK76ModeCount = 11, kK76RangeListCount = 6, kK76CommandSize = 8 };

// One setting combo: its control, its label, its texts (firstText + entry),
// its default entry, the command sent after the address character and the
// device's option letter of each entry.
struct K76SettingRecord {
  int Combo;
  int Label;
  int FirstText;
  int Entries;
  int DefaultEntry;
  const char* Command;
  const char* Letters;
};
// Mode, autorange, measure time, filter length, filter level, math program,
// temperature compensation; the mode's range has its own combo (1004).
extern const K76SettingRecord K76SettingTable[kK76SettingCount];

struct K76RangeList {
  int FirstText;
  int Entries;
  const char* Letters;
};
extern const K76RangeList K76RangeLists[kK76RangeListCount];
// The range list of a mode (entry of the mode combo); -1 for no mode.
int K76RangeListOfMode(int mode);

// What the setting combos hold: the selected entry of each record of
// K76SettingTable (Selection[0] is the mode) and the range chosen per mode.
struct K76Settings {
  int Selection[kK76SettingCount];
  int RangePerMode[kK76ModeCount];
};
// Every combo at its default entry, every range at 0.
void ResetK76Settings(K76Settings* settings);

// The seven command lines of SendK76Settings, address placeholder '0' first:
// the mode with the letter of range entry rangeEntry of mode rangeMode's
// list, then autorange, measure time, filter length, filter level, math
// program and temperature compensation.
void BuildK76SettingCommands(const K76Settings& settings, int rangeMode, int rangeEntry,
                             char commands[kK76SettingCount][kK76CommandSize]);
// Sends them to the device of the current slot: the count sent.
int SendK76Settings(const K76Settings& settings, int rangeMode, int rangeEntry);

// One line of a settings reply: 1 when it counts as applied. A mode line
// ("0", mode letter, range letter) selects the mode and stores its range; a
// line of another setting selects that combo's entry. A mode line counts
// as applied even when its mode letter is unknown or missing; a setting's
// line without a known letter does not.
int ApplyK76SettingLine(const char* line, K76Settings* settings);
// Reads the current slot's device settings into settings (reset first):
// 1 when at least one reply line was applied; in no-port mode 1 at once.
int ReadK76Settings(K76Settings* settings, int noPort);

// The recording's run commands, to address 0 with all set, else to the
// device of the current slot. rate is the start's rate digit (0..15).
enum K76RunAction : int { kK76RunStart, kK76RunStop, kK76RunClear };
void SendK76RunCommand(int action, int all, int rate = 5);
// The rate digit of measure-time entry `entry` ("13567"), 5 for none.
int K76StartRate(int measureTimeEntry);

// Whether a control of the dialog is usable in dialog state 0 (nothing
// known), 1 (devices found) or 2 (settings read).
bool K76ControlEnabled(int control, int dialogState, int allDevices);
// Controls whose enabled state depends on the dialog state, for the dialog
// to walk.
extern const int K76StateControls[];
extern const int K76StateControlCount;
