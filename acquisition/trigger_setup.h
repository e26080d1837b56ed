// The rules of the trigger and recording set-up: the start time typed as a
// date and a time, the limit values typed as a number with a unit, the
// pre-trigger share's step buttons and the check of a numbered file series.
// The dialog (dialog 5300) collects the texts and shows what these return.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "core/model/time_base.h"

enum : int {
  kTriggerFolderSize = 236,  // characters of the folder field
  kTriggerBaseNameSize = 5,
  kTriggerLimitTextSize = 9,
  kTriggerMaxStartAhead = 2678400,  // 31 days, in seconds
  kTriggerMinStartAhead = 60,
};

// The pre-trigger share's step buttons (0..100).
int PreTriggerStepUp(int share);    // down to a multiple of 10, plus 10, at most 100
int PreTriggerStepDown(int share);  // up to a multiple of 10, minus 10, at least 0

// What a start time typed as date and time gives.
struct TriggerStart {
  int Result;     // 1 adjusted (show the fields again), 0 taken or cleared, -1 refused
  int MessageId;  // 6065, 6066 or 6067 with the refusal; 0 otherwise
  double Start;   // seconds since 1990; 0 = none (cleared or refused)
  int Year, Month, Day, Hour, Minute, Second;  // the fields of Start
};
// now: the local wall clock. Dates are "d.m.y" ('/' as separator too), times
// "h:m:s"; either may give fewer numbers.
TriggerStart ParseTriggerStartText(const char* dateText, const char* timeText, const WallClock& now);

// A limit typed as a number and a unit word ("1,5 mV") for the functions of
// the current family (channel model); the display text is formatted with
// `width` digits. 0 parsed (or only blanks: out->State stays 0), -1 refused.
int ParseLimitValue(SampleValue* out, const char* text, int width);

// The entries of a channel's unit list: entry 0 is the percent entry (text
// 5303, not listed here); then one per prefix letter and function unit of
// every quantity of the family, without repeats. Returns the count written.
enum : int { kLimitUnitTextSize = 10, kMaxLimitUnits = 200 };
int LimitUnitEntries(char (*out)[kLimitUnitTextSize], int max);
// The entry (1..) that a valid limit's function and value stand for; 0 for a
// percent limit (function 0) or when none fits.
int LimitUnitEntryOf(const SampleValue& v, const char (*entries)[kLimitUnitTextSize], int count);
// The unit text used with the percent entry: that of the family's last function.
const char* PercentLimitUnit();

// The numbered recording files: checks folder, base name and count, makes
// the folder (and its missing parents) when it is not there yet, finds a
// series already there, asks whether to delete or continue it, and tries the
// first file. The first file number (1..999), or 0 when refused. Messages go
// through LinkMessage (7203..7209; 7219 the folder cannot be made; 6003).
int CheckAutoFileNames(void* owner, const char* folder, const char* name, int count);

// The numbered-files part of the dialog's OK: the recording settings (written
// to the settings file) and the recording writer's series take the whole
// folder field, at most five characters of the base name, the count and the
// first number found free.
struct AutoFileChoice {
  const char* Folder;
  const char* Name;
  int Count;
  int FirstNumber;
  int On;
  int Table;
};
void StoreAutoFileChoice(const AutoFileChoice& choice);
