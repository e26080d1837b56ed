// Harmonic limit sets of the bar display: four built-in sets from published
// standards and the user's set, the limits per harmonic order that a pane's
// bars are compared with; the FFT limits file (".MDB") that exchanges the
// user's set; and the rules of the limit dialog's fields. The user's set, the
// current set index and the waveform option live in the settings state
// (Settings().Fft), so that the settings file keeps them.
#pragma once

#include <cstdint>
#include <string>

enum : int {
  kLimitSetCount = 5,
  kUserLimitSet = 4,
  kLimitOrders = 100,  // limits per set, by harmonic order
  kShownLimitOrders = 51,  // orders 0..50 are shown, used and filed
};

struct HarmonicLimitSet {
  int32_t Quantity;  // A: 0 the current pane (pane 0), 1 the voltage pane (pane 1)
  int32_t Mode;      // M: 0 percent of the fundamental, 1 absolute in the pane's unit
  float Limits[kLimitOrders];  // 0 = no limit
};

// Set i (0..4, else set 0) as it stands now; the user set is read from the
// settings state.
HarmonicLimitSet LimitSetOf(int index);
// The current set (Settings().Fft.LimitSet, out of range counts as 0).
HarmonicLimitSet CurrentLimitSet();
// The name of a built-in set ("EN50160" ...); nullptr for the user set
// (its name is text 4092).
const char* BuiltInLimitSetName(int index);

// The user set as the settings keep it.
HarmonicLimitSet UserLimitSet();
// Stores the user set; returns 1 when anything changed.
int StoreUserLimitSet(const HarmonicLimitSet& set);

// The FFT limits file: "FFT Limits v1.0", "A<0|1>", "M<0|1>" and the 51 lines
// "%02d=%g" of orders 00..50, each line ended by CR LF.
std::string FormatFftLimitsFile(const HarmonicLimitSet& set);

enum FftLimitsRead : int {
  kFftLimitsOk = 0,
  kFftLimitsCannotOpen = 1,  // message 6001
  kFftLimitsBadFormat = 2,   // message 6006
  kFftLimitsCannotCreate = 3,  // message 6003
};
// Reads a ".MDB" file into `out` (limits of orders not in the file are 0).
// On a bad format `out` is left as it was; the caller keeps its set.
int ReadFftLimitsFile(const char* path, HarmonicLimitSet* out);
// Writes the user set to `path` (replacing a file that exists).
int WriteFftLimitsFile(const char* path, const HarmonicLimitSet& set);

// One limit field of dialog 4010 (at most 48 characters, "," read as "."),
// in mode `mode`: no number, or one from 0 up to below the mode's lower bound,
// gives 0; a number inside the range gives itself.
enum LimitFieldResult : int { kLimitFieldOk = 0, kLimitFieldOutOfRange = 1 };
int ReadLimitField(const char* text, int mode, float* limit);
// The field text of a limit: "%g" with every "." replaced by `decimal`, or
// empty when the limit is 0.0001 or less.
std::string LimitFieldText(float limit, char decimal);
// Whether the field of order n is shown in the dialog (family K hides orders
// above 40) and edited at all (order 1 never has a limit).
bool LimitFieldShown(int order, bool familyK);
