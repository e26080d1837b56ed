// The rules of the loggers' set-up dialog that need no window: which
// controls are enabled when, the ratio calculator, the address and raw
// register entries, and the edit pages (ratings and relay) with their spin
// stepping, the memory definition's choices and the phase boxes.
#pragma once

#include <cstdint>

#include "drivers/family_k/data_points.h"

// What the enabling rules look at.
struct SetupState {
  bool busy = false;
  int device = -1;   // current device, -1 none
  int source = 0;    // parameter source 0..3
  int found = 0;     // devices found
  bool portOpenedHere = false;
  bool demo = false;
  bool hasLink = false;
  bool addressEditor = false;  // an address editor and an address table were given
};
// The controls the rules cover, ended by 0.
extern const int kSetupRuleControls[];
bool SetupControlEnabled(int control, const SetupState& s);

// One pair of the ratio calculator: primary and secondary text, the unit of
// the ratio, the secondary above which the range index is 1, the largest
// secondary, the message offset (0 voltage, 1 current) and the largest ratio.
struct RatioPair {
  const char* primary;
  const char* secondary;
  double unit;
  double threshold;
  double limit;
  int offset;
  double largest;
};
struct RatioResult {
  bool ok = false;
  int range = -1;  // -1: both entries empty, nothing to change
  int32_t ratio = 0;
  double primary = 0;
};
// Checks a pair with the warnings and the rounding question of the
// calculator (through the data points' prompts).
RatioResult ComputeRatio(const RatioPair& pair);
// The voltage pair (ratio x 0.01 into UR, range into UG, the primary into UN)
// and the current pair (IR, IG). 1 when applied; 0 leaves the tables as
// they were (a warning was given).
int ApplyRatios(const RatioResult& voltage, const RatioResult& current);

// A bus address typed in SETADDR or SENDNUM: a number whose whole part is
// 2..254 (a fraction is ignored). 1 / 0.
int ParseBusAddress(const char* text, int* address);
// The raw register tool: a register 1..1000, a value -32768..65535.
int ParseRawRegister(const char* text, int* reg);
int ParseRawValue(const char* text, int* value);

// Edit pages: the ratings (17 rows) or the relay rows (RSTAT, RMODE, RPULS
// and the pulse mode RPLSMD).
void SelectEditPageRows(bool relay);
bool EditPageIsRelay();
DataPoint* PageRowByValueControl(int control);
DataPoint* PageRowBySpinControl(int spin);
// A combo choice or a whole number for the row of the value control; 1 set.
int SetPageValueByControl(int control, int integer);
// A typed text for the row of the edit: 1 set; 0 refused (the row shows its
// value again; a text that is no number is warned about like a value out of
// its limits).
int SetPageValueText(int control, const char* text);
int SetRelayModeValue(int index);
// The memory definition's choices: the rows of its controls, then the two
// SMODE settings (joined into SMODE).
int SetMemoryDefValue(int control, int integer);
// PHSEL from the five boxes: phases 1..3, "including harmonics" and
// "including flicker" (bits 3 and 4 set when those are not checked).
int PhaseSelectionOf(const bool checked[5]);
void ReadPhaseSelection(const bool checked[5]);
void PhaseBoxesOf(int phsel, bool checked[5]);

// One scroll message of a spin: code 0 up, 1 down, 8 end (stores the value
// shown). *show: the row and the text to put into its value control.
struct SpinOutcome {
  DataPoint* row = nullptr;
  bool show = false;
  char text[24] = "";
};
SpinOutcome SpinStep(int spinControl, int code);
void ForgetSpin();
