// The set-up of the four-channel scanner as its set-up dialog, the transfer
// to the scanner and the set-up files see it: three tables of entries (the
// parameters with the four channels, the trigger, the temperature sensor),
// each entry one setting with its control, its list of choices or its number
// format, a condition that shows or hides it and its value; the range group
// of each channel's shared range box; and the rules that switch entries on
// and off as other settings change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

enum ScanTableId { kScanParamTable = 0, kScanTriggerTable = 1, kScanSensorTable = 2, kScanTables = 3 };

// Kinds of an entry: a choice from a list, a number with a spin control, a
// number, time span or date typed into an edit.
enum : int16_t { kScanList = 0, kScanSpin = 1, kScanEdit = 2 };
// The decimals field of a date and of a time span.
enum : int16_t { kScanDate = -1, kScanSpan = -2 };

struct ScanParamEntry {
  const char* key;         // key of the set-up file; "" for the channel entries
  int16_t kind;            // kScanList, kScanSpin, kScanEdit
  int16_t control;         // dialog control
  int16_t listOrSpin;      // list: first choice's text id; spin: its spin control
  int16_t countOrDecimals; // list: choices; numbers: decimals, kScanDate, kScanSpan
  int16_t condition;       // < 0 disabled, 0 shown, n > 0 shown while the channel's range group is n
  double minimum, maximum; // accepted range of a number
  int32_t value;           // choice, number x 10^decimals, seconds of a span, calendar seconds of a date
};

// Entries of the parameter table: seven general ones, then seven per
// channel (ScanChannelEntry).
enum : int {
  kScanRate = 0,
  kScanDuration = 1,
  kScanDurationDays = 2,
  kScanDurationTime = 3,
  kScanHysteresis = 4,
  kScanCycle = 5,
  kScanDeviceType = 6,
  kScanParamEntries = 35,
};
// Entry k of channel c (0 to 3).
enum : int {
  kChMode = 0,
  kChAutoRange = 1,
  kChFreqVRange = 2,
  kChVRange = 3,  // range group 1; the groups' entries follow in order
  kChOhmRange = 4,
  kChHzRange = 5,
  kChNfRange = 6,
  kChEntries = 7,
};
constexpr int ScanChannelEntry(int channel, int k) { return 7 + kChEntries * channel + k; }
enum : int {
  kTrMode = 0,
  kTrPretrigger = 1,
  kTrRetrigger = 2,
  kTrTime = 3,
  kTrDate = 4,
  kTrHigh = 5,
  kTrLow = 6,
  kTrTimeV = 7,
  kTrDateV = 8,
  kScanTriggerEntries = 9,
};
enum : int {
  kSnSensor = 0,
  kSnReferenceMode = 1,
  kSnUnit = 2,
  kSnLeadResistance = 3,
  kSnExternalReference = 4,
  kScanSensorEntries = 5,
};

// The keys of the channel sections, in entry order.
extern const char* const kScanChannelKeys[kChEntries];
// The range boxes of the four channels.
extern const int16_t kScanRangeBoxes[4];

struct ScannerSetupState {
  std::vector<ScanParamEntry> tables[kScanTables];
  int16_t rangeGroup[4] = {-1, -1, -1, -1};  // the group each channel's range box shows, -1 none
  int16_t heldUnit = 0;  // unit of the stored External Reference: 0 degrees C, 1 degrees F
  MeterSetupUi* ui = nullptr;  // texts (none: empty)
};
ScannerSetupState& ScannerSetup();
// The tables as built in, values at their defaults.
void RestoreScannerTables();
ScanParamEntry& ScanEntry(int table, int index);
int ScanEntryCount(int table);

// Every list entry 0, every number the larger of its minimum and 0, the
// trigger mode 4 (off), the date trigger at `now` (calendar seconds) and the
// held unit degrees C.
void ResetScannerSetup(int64_t now);

// The range group (1 "V Range" to 4 "nF Range") of a channel mode; -1 for a
// mode without ranges.
int ScanRangeGroup(int mode);

// A number into an entry: taken only within the entry's limits, multiplied
// by 10 once per decimal and truncated toward zero. 1 stored.
int StoreScanNumber(ScanParamEntry& entry, double x);
// A choice or a whole value from outside the dialog (a scanner, a set-up
// file): a list takes it only when it is one of its choices, a spin number
// only within its limits; time spans and dates as they come (a date only
// when the table can hold it). 1 stored.
int StoreScanValue(ScanParamEntry& entry, int64_t value);
// The number an entry stands for (value / 10^decimals).
double ScanNumber(const ScanParamEntry& entry);

// Brings the External Reference into the unit that "Unit" names (from the
// held unit) and holds that unit.
void AlignScanReference();
// The rules of a table: conditions of the entries that depend on others,
// the channels' range groups; the sensor table first aligns the External
// Reference with its unit.
void ApplyScanRules(int table);

// What one control of a table shows after the rules: an entry, or
// "- - - -" disabled (entry -1).
struct ScanControlView {
  int control = 0;
  int kind = kScanList;
  int spin = 0;  // spin control, 0 none
  int entry = -1;
  bool enabled = false;
};
// Applies the table's rules and says what each control shows, in the order
// the dialog fills them. Range boxes without a group come first.
std::vector<ScanControlView> PlanScanControls(int table);

// A combo box choice: the entry of this control that is shown takes the
// index. 1 when its value changed.
int StoreScanChoice(int table, int control, int index);
// The entry that an edit control shows (-1 none).
int ScanEditEntry(int table, int control);
// A typed text: a number, a time span ("s", "h:m" or "h:m:s") or a date
// ("y/m/d"). 1 stored; a text that is none of them changes nothing.
int CommitScanText(int table, int entry, const char* text);
// The text an edit shows for an entry.
std::string FormatScanValue(const ScanParamEntry& entry);
// The entry with this spin control (-1 none).
int ScanSpinEntry(int table, int spin);
// One spin step of a number entry; newRun starts a run.
int StepScanSpin(ScanParamEntry& entry, SpinState& spin, int direction, bool newRun);

}  // namespace family_i
