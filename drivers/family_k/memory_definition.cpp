/*
 * Works out how long a logger's interval and event memory lasts, and edits the list of points that
 * its interval records hold. Capacity figures run from CapacityOfTables through ComputeCapacity to
 * the two text functions. The list exists twice, as phase masks on the selectable entries and as
 * IS/QS rows in the parameter table. FillIntervalLists derives the masks from the rows, edits
 * change the masks, and RebuildIntervalSlots writes the rows back. A fill therefore has to come
 * before an edit, or rows the masks do not know are lost.
 */
#include "drivers/family_k/memory_definition.h"

#include <cstdio>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"

namespace {

enum : int {
  kLtypRow = kParMemory,
  kItypRow = kParMemory + 1,
  kSpaufRow = kParMemory + 2,
  kIintRow = kParMemory + 4,
  kIsRow = kParMemory + 5,
  kQsRow = kIsRow + kIntervalSlots,
  kFullMemory = 327680,   // words of a logger with the large memory
  kSmallMemory = 131072,  // program versions below 200
  kTypeCost = 32768,      // a linear (type 0) block keeps this back
};

int g_remembered = -1;  // entry the next filling selects; -1 none

DataPoint& Row(int row) { return ParameterTable()[row]; }

int EntryCount() {
  const SelectableEntry* list = SelectableList();
  int n = 0;
  while (list && list[n].code != 0) ++n;
  return n;
}

int Words(int code) { return IsTwoRegisterPoint(code) ? 2 : 1; }

// A point costs its words once per phase: a two-register point in phases 0 and 2 takes 4 slots.
int UsedByMasks() {
  const SelectableEntry* list = SelectableList();
  int used = 0;
  for (int i = 0; list && list[i].code != 0; ++i) used += Words(list[i].code) * CountBits4(list[i].phaseMask);
  return used;
}

std::string Figure(LoadStringFn texts, int id, std::initializer_list<long> args) {
  char format[100] = "";
  if (texts) texts(id, format, sizeof format);
  format[sizeof format - 1] = 0;
  return FormatWithIntegers(format, args);
}

}  // namespace

// Indexed by the IINT setting, unlike IntervalSeconds, whose record codes are shifted by one:
// index 1 is 600 s here and 60 s there.
int IntervalLengthSeconds(int iint) {
  static const int kSeconds[8] = {60, 600, 900, 3600, 86400, 10, 1, 300};
  return kSeconds[iint & 7];
}

CapacityFigures ComputeCapacity(const CapacityInput& in) {
  CapacityFigures f;
  long total = kFullMemory;
  if (in.parameterSource >= 2 && in.pver < 200) total = kSmallMemory;
  long intervals = 0, events = 0;
  switch (in.spauf) {
    case 0: case 3: events = total; break;
    case 1: intervals = total; break;
    case 2: case 4: intervals = events = total / 2; break;
    default: break;
  }
  // With spauf 2 and type 0 the interval half of the large memory is 327680 / 2 - 32768 = 131072
  // words.
  if (intervals > 0 && in.ityp == 0) intervals -= kTypeCost;
  if (events > 0 && in.ltyp == 0) events -= kTypeCost;
  // Curves count only in layouts 3 and up: each trigger adds 1 for setting 1 and 3 for setting 2,
  // so a record has 0 to 6.
  int curves = 0;
  if (in.spauf >= 3)
    for (int trigger : {in.voltageTrigger, in.currentTrigger}) curves += trigger == 1 ? 1 : trigger == 2 ? 3 : 0;
  f.intervalWords = intervals;
  f.eventWords = events;
  f.curves = curves;
  const long n = in.slots;
  if (intervals > 0 && n > 0) {
    const long p = IntervalLengthSeconds(in.iint);
    long r = 86400 / p;
    if (r < 1) r = 1;
    // Each day of records takes r x n words and a 5-word block header; the
    // memory keeps 5 words per 32768 for itself.
    long long o = static_cast<long long>(intervals) * 5 / 32768;
    // k counts the whole days that fit. With 131072 words, 4 slots and 900 s, r is 96, o starts at
    // 20 and grows by 384 + 5 per day, which gives k = 336.
    long k = 0;
    for (;;) {
      o += static_cast<long long>(r) * n;
      if (o >= intervals) break;
      o += 5;
      ++k;
    }
    // Only k - 1 day headers are deducted, so the example leaves 131072 - 20 - 335 x 5 = 129377
    // words, or 32344 samples.
    const long usable = intervals - (intervals * 5 / 32768 + (k > 1 ? k - 1 : 0) * 5);
    f.samples = usable / n;
    const long minutes = static_cast<long>(static_cast<long long>(p) * f.samples / 60);
    long hours = minutes >= 60 ? minutes / 60 : 0;
    // Under 24 hours k is 0. From 24 hours on the days come from the samples instead: the 8086
    // hours of the example become 336 days and 22 hours.
    long days = k;
    if (hours >= 24) {
      days = hours / 24;
      hours %= 24;
    }
    f.days = days;
    f.hours = hours;
    f.intervalShown = true;
  }
  if (events > 0 && in.phsel != 0) {
    f.eventShown = true;
    // A curve takes 206 words on top of the 6-word event: 131072 words hold 210 records with 3
    // curves, or 21845 plain events.
    f.events = curves > 0 ? events / (206L * curves + 6) : events / 6;
  }
  return f;
}

CapacityInput CapacityOfTables(int parameterSource) {
  CapacityInput in;
  in.parameterSource = parameterSource;
  in.pver = LiveTable()[kLivePver].raw;
  in.spauf = Row(kSpaufRow).raw;
  in.ltyp = Row(kLtypRow).raw;
  in.ityp = Row(kItypRow).raw;
  in.iint = Row(kIintRow).raw;
  in.voltageTrigger = ModeSubFields()[0].raw;
  in.currentTrigger = ModeSubFields()[1].raw;
  in.slots = UsedIntervalSlots();
  in.phsel = Row(kParPhsel).raw;
  return in;
}

std::string IntervalCapacityText(const CapacityFigures& f, LoadStringFn texts) {
  if (!f.intervalShown) return "- - - -";
  if (f.days > 2) return Figure(texts, 28643, {f.samples, f.days});
  return Figure(texts, 28642, {f.samples, f.days, f.hours});
}

std::string EventCapacityText(const CapacityFigures& f, LoadStringFn texts) {
  if (!f.eventShown) return "- - - -";
  if (f.curves > 0) return Figure(texts, 28645, {f.events, f.curves});
  char text[24];
  snprintf(text, sizeof text, "%ld", f.events);
  return text;
}

// The first zero code ends the list, which works because RebuildIntervalSlots fills the slots
// without gaps.
int UsedIntervalSlots() {
  int n = 0;
  while (n < kIntervalSlots && Row(kIsRow + n).raw != 0) ++n;
  return n;
}

int CollectPhaseMask(int code) {
  int mask = 0;
  for (int i = 0; i < kIntervalSlots && Row(kIsRow + i).raw != 0; ++i)
    if (Row(kIsRow + i).raw == code) mask |= 1 << (Row(kQsRow + i).raw & 3);
  return mask;
}

int CountBits4(int mask) { return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1); }

IntervalLists FillIntervalLists(int mode, const std::string phaseNames[4]) {
  IntervalLists lists;
  SelectableEntry* list = SelectableList();
  const int count = EntryCount();
  const int bit = 1 << (mode & 3);
  for (int i = 0; i < count; ++i) list[i].phaseMask = CollectPhaseMask(list[i].code);
  lists.used = UsedByMasks();
  int selection = -1;
  for (int i = 0; i < count; ++i) {
    if (!(list[i].phaseMask & bit)) {
      // The first free entry at or after the remembered one is selected: once entry 5 has been
      // added, g_remembered is 6, and the line of entry 6 or the next free one is taken.
      if (selection < 0 && g_remembered >= 0 && i >= g_remembered) selection = static_cast<int>(lists.available.size());
      lists.available.push_back({i, -1, list[i].text});
    }
    for (int phase = 0; phase < 4; ++phase) {
      if (!(list[i].phaseMask & (1 << phase))) continue;
      std::string text = list[i].text;
      if (!phaseNames[phase].empty()) text += " (" + phaseNames[phase] + ")";
      lists.selected.push_back({i, phase, text});
    }
  }
  const int shown = static_cast<int>(lists.available.size());
  if (g_remembered < 0) selection = 0;
  // Remembered past the last entry, or lying beyond the list: the last line.
  if (selection < 0 || selection >= shown) selection = shown - 1;
  lists.availableSelection = shown > 0 ? selection : -1;
  g_remembered = -1;
  return lists;
}

int AddIntervalEntries(int mode, const std::vector<int>& chosenEntries) {
  SelectableEntry* list = SelectableList();
  const int count = EntryCount();
  const int bit = 1 << (mode & 3);
  int used = UsedByMasks();
  int result = 1;
  if (used < kIntervalSlots) {
    for (int e : chosenEntries) {
      if (e < 0 || e >= count || (list[e].phaseMask & bit)) continue;
      const int words = Words(list[e].code);
      // With 39 slots used, a two-register point would need 41 and ends the loop; entries chosen
      // after it are not tried, even one-word ones. The refused entry itself is remembered.
      if (used + words > kIntervalSlots) {
        g_remembered = e;
        result = 0;
        break;
      }
      g_remembered = e + 1;
      list[e].phaseMask |= bit;
      used += words;
    }
  }
  RebuildIntervalSlots();
  return result;
}

void RemoveIntervalLines(const std::vector<IntervalLine>& lines) {
  SelectableEntry* list = SelectableList();
  const int count = EntryCount();
  for (const IntervalLine& line : lines)
    if (line.entry >= 0 && line.entry < count && line.phase >= 0) list[line.entry].phaseMask &= ~(1 << (line.phase & 3));
  RebuildIntervalSlots();
}

bool AnyIntervalEntry() {
  const SelectableEntry* list = SelectableList();
  for (int i = 0; list && list[i].code != 0; ++i)
    if (list[i].phaseMask) return true;
  return false;
}

void ClearIntervalEntries() {
  SelectableEntry* list = SelectableList();
  for (int i = 0; list && list[i].code != 0; ++i) list[i].phaseMask = 0;
  RebuildIntervalSlots();
}

// Slots come out by entry, then by phase: a one-word entry with mask 5 fills two slots, for phases
// 0 and 2.
void RebuildIntervalSlots() {
  const SelectableEntry* list = SelectableList();
  int slot = 0;
  for (int i = 0; list && list[i].code != 0 && slot < kIntervalSlots; ++i) {
    for (int phase = 0; phase < 4 && slot < kIntervalSlots; ++phase) {
      if (!(list[i].phaseMask & (1 << phase))) continue;
      Row(kIsRow + slot).raw = list[i].code;
      Row(kQsRow + slot).raw = phase;
      ++slot;
      // A two-register point's second word, unless its first took the last slot.
      if (Words(list[i].code) == 2 && slot < kIntervalSlots) {
        Row(kIsRow + slot).raw = list[i].code + 1;
        Row(kQsRow + slot).raw = phase;
        ++slot;
      }
    }
  }
  // The rest is zeroed so that UsedIntervalSlots and CollectPhaseMask stop at the new end and do
  // not run into codes of a longer former list.
  for (; slot < kIntervalSlots; ++slot) {
    Row(kIsRow + slot).raw = 0;
    Row(kQsRow + slot).raw = 0;
  }
  for (int i = 0; i < kIntervalSlots; ++i) {
    FormatDataPoint(&Row(kIsRow + i), false);
    FormatDataPoint(&Row(kQsRow + i), false);
  }
}

void ForgetIntervalSelection() { g_remembered = -1; }
