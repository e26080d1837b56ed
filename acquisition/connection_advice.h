// The connection advice: how up to ten family I measuring channels are wired.
// For every row the user names what is connected; the planner gives each row
// a bus address and an interface kind, writes its advice line, derives the
// sampling interval the wiring allows and says what does not fit. The plan is
// a pure function of the user's choices, the interface counts, the two
// options and the chosen interval, so the dialog only copies it to its
// controls.
#pragma once

#include <cstdint>

enum : int {
  kAdviceRows = 10,
  kAdviceLiveRows = 6,  // live mode plans the first six rows only
  kAdviceKinds = 3,
  kAdviceMessages = 6,
  kAdviceMaxCount = 10,  // counts above this plan as ten
};

// Interval indices of the interval table (kIntervalSteps).
enum : int {
  kAdviceIndexHalfMs = 8,
  kAdviceIndexOneMs = 9,
  kAdviceIndex50Ms = 14,
  kAdviceIndexHalfSecond = 17,
  kAdviceIndexOneSecond = 18,
  kAdviceIndex60s = 24,
  kAdviceIndex600s = 27,
  kAdviceIndexHour = 30,
};

// The first interval index whose interval is not smaller than x by more than
// 1e-7 s; at most the last index.
int RateIndexOf(double seconds);

// Settings values of the planner ("advimul" n, "adviakku" n, "advimem").
int ParseAdvimulValue(const char* text);   // 1..6, anything else 0
int ParseAdviakkuValue(const char* text);  // 1..1000, anything else 0
// Memory flag (any non-zero number is 1) and interval index; both 0 unless
// the text holds two numbers.
void ParseAdvimemValue(const char* text, int* memory, int* interval);

// One argument of an advice line: a number or the text of an interval index.
struct AdviceArg {
  int IsInterval;
  int Value;
};

struct AdviceRow {
  int Kind;      // -1 no interface, 0, 1 or 2
  int TextId;    // advice line, 0 none
  int Help;      // 0..12
  int ArgCount;  // 0..3
  AdviceArg Args[3];
  int Enabled;  // the row's list can be changed
};

struct AdviceInput {
  int Choices[kAdviceRows];  // 0..6
  int Counts[kAdviceKinds];  // the raw edit values
  int Modem;
  int Memory;
  int Interval;  // the selection of the interval list (t)
};

struct AdvicePlan {
  int Choices[kAdviceRows];  // as planned (a row may be cleared)
  AdviceRow Rows[kAdviceRows];
  int RangeLow, RangeHigh;  // the interval list's range
  int UserIndex;            // u: the user's index within the range
  int Interval;             // t after the planner's adjustments
  int ResultIndex;          // O: the interval the session uses
  int Mode;                 // 1..3 (live), 0 in memory mode
  // Slot table per bus address 1..10 (index 0 unused): rate indices, 0 none.
  int DeviceRate[kAdviceRows + 1];
  int UnitRate[kAdviceRows + 1];
  // Slot masks, bit n for bus address n.
  uint32_t BusSlots, Kind0Slots, Kind1Slots, MemorySlots, Choice1Slots;
  int LowestLower, HighestLower, LowestUpper, HighestUpper;  // -1 none
  int Messages[kAdviceMessages];                             // text ids, 0 empty
  int Valid;
};

AdvicePlan PlanAdvice(const AdviceInput& in);

// The help texts of a row's help number (1..12): up to nine ids, 0 ends.
const int* AdviceHelpTexts(int help);

// The channel map a live plan gives the session: for the rows in order, while
// fewer than ten entries exist, entry row x 4, and for choice 6 also row x 4 +
// 1 and + 2. Returns the number of entries; the mask has one bit per entry.
int AdviceChannelMap(const int* choices, int32_t* entries, uint32_t* mask);

// The rate a channel gets when a session starts: n channels, the index of the
// recording interval, kind 1 (adapter unit) or 2, and the slow flag.
int AdviceChannelRate(int channelCount, int recordingIndex, int kind, int slow);

class BusLink;
// Programs the storage rate of every meter of a send-mode session: bit n of
// `channels` is the meter at bus address n + 1, of `units` one known to sit
// on an adapter unit, of `slow` one that needs at least half a second (old
// firmware). A meter on an adapter unit (one answers at its address, or its
// bit is in `units`) is rated as kind 1, the others as kind 2; the rate
// code written is AdviceChannelRate - 8, the second setting is kept.
// 0 done, -1 when a rate write failed.
int AdviceProgramRates(BusLink& link, uint32_t channels, uint32_t units, uint32_t slow, int recordingIndex);

// What the planner keeps in the settings file: "advimul" 0..9 (the choices),
// "adviakku" 0..2 (the raw counts) and "advimem" (memory flag and interval
// index).
struct AdviceSettingsRecord {
  int Choices[kAdviceRows];
  int Counts[kAdviceKinds];
  int Memory;
  int Interval;
};
AdviceSettingsRecord& AdviceSettings();
enum : int { kAdviceKeyChoice = 0, kAdviceKeyCount = 1, kAdviceKeyMemory = 2 };
void ParseAdviceValue(int which, int index, const char* text);
int FormatAdviceValue(int which, int index, char* out, int size);

// Replaces "#d" by the d-th short text (ids 8603, 8604, 8605, 8632, 8607,
// 8608, 8631, 8609, 8610, 8611) and "#s" by `interval`; at most 498 characters.
void ExpandTextRefs(const char* text, const char* interval, void (*loadText)(int id, char* out, int size),
                    char* out, int size);
