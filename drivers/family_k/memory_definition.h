// The memory definition of a logger: how much of its memory the events and
// the interval records get and how long that lasts, and the interval list,
// the data points and phases that the interval records hold (slots IS0..IS39
// with their phases QS0..QS39; a two-register point takes two slots).
#pragma once

#include <string>
#include <vector>

#include "common/driver_text.h"

enum : int { kIntervalSlots = 40 };

// Interval length in seconds of the IINT setting 0..7: 60, 600, 900, 3600,
// 86400, 10, 1, 300.
int IntervalLengthSeconds(int iint);

struct CapacityInput {
  int parameterSource = 0;  // 2 or 3: the figures of a device
  int pver = 0;
  int spauf = 0, ltyp = 0, ityp = 0, iint = 0;
  int voltageTrigger = 0, currentTrigger = 0;  // the two SMODE settings 0..2
  int slots = 0;                               // interval slots in use
  int phsel = 0;
};
struct CapacityFigures {
  long intervalWords = 0, eventWords = 0;
  int curves = 0;
  bool intervalShown = false;  // else "- - - -"
  long samples = 0, days = 0, hours = 0;
  bool eventShown = false;
  long events = 0;  // events (with curves: records of curves)
};
CapacityFigures ComputeCapacity(const CapacityInput& in);
// The input from the tables and the parameter source.
CapacityInput CapacityOfTables(int parameterSource);
// The texts of the MEMORYDEF capacity fields.
std::string IntervalCapacityText(const CapacityFigures& f, LoadStringFn texts);
std::string EventCapacityText(const CapacityFigures& f, LoadStringFn texts);

// Interval slots in use: up to the first empty one, at most 40.
int UsedIntervalSlots();
// The phase bits (1, 2, 4, 8 for phases 0..3) of the slots holding the code.
int CollectPhaseMask(int code);
int CountBits4(int mask);

// The interval list of INTERVALMLIST over the selectable data-point list.
struct IntervalLine {
  int entry;  // index into the selectable list
  int phase;  // -1 on the available list
  std::string text;
};
struct IntervalLists {
  std::vector<IntervalLine> available, selected;
  int used = 0;            // slots the masks take
  int availableSelection;  // the available list's selected line, -1 none
};
// Refreshes every entry's mask from the slots and makes both lists for the
// mode (the phase 0..3 being edited). phaseNames: the four short names.
IntervalLists FillIntervalLists(int mode, const std::string phaseNames[4]);
// Adds the entries of the chosen available lines in the mode's phase. The
// list stops before an entry that no longer fits; returns 0 then (the
// caller warns), else 1. The slots are rebuilt.
int AddIntervalEntries(int mode, const std::vector<int>& chosenEntries);
// Removes the (entry, phase) pairs of the chosen selected lines.
void RemoveIntervalLines(const std::vector<IntervalLine>& lines);
// Whether any entry is in the list, and clearing all.
bool AnyIntervalEntry();
void ClearIntervalEntries();
// IS0..IS39 and QS0..QS39 from the masks, in list and phase order.
void RebuildIntervalSlots();
// Forgets the entry the next filling selects (the dialog opens).
void ForgetIntervalSelection();
