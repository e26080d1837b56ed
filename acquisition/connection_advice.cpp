/*
 * Turns the user's channel choices and the counts of three interface kinds into a wiring plan with
 * advice lines, slot masks, rates, an adjusted interval and messages. A Planner serves one call:
 * Run clamps the input, lets the memory or the live planner deal out interfaces, and then judges
 * the plan by the row kinds, the recorded problem and whether the interval had to move. The
 * remaining functions read and print the settings record, expand references in texts, and work out
 * rates for a set of channels and write them over the bus.
 */
#include "acquisition/connection_advice.h"

#include "protocols/bus_frames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/model/interval_text.h"

namespace {

// Products such as 3 x 0.1 come out slightly above 0.3 in floating point; the slack keeps an
// exactly fitting interval from being refused.
constexpr double kIntervalTolerance = 1e-7;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// a x seconds is "not above" the interval T when it exceeds it by at most 1e-7 s.
bool NotAbove(double product, double interval) { return product <= interval + kIntervalTolerance; }

// Advice texts and messages.
enum : int {
  kTextModemChoice1 = 8650,
  kTextChoice1Bus = 8651,
  kMsgChoice1Bus = 8652,
  kTextKind2 = 8653,
  kTextKind1 = 8654,
  kTextChoice1Unit = 8655,
  kTextUnitLine = 8656,
  kTextMemKind1 = 8657,
  kTextMemKind0 = 8658,
  kTextMemChoice1 = 8659,
  kTextMemBusKind1 = 8660,
  kTextMemBusKind2 = 8661,
  kTextModemNoChoice1 = 8662,
  kTextNoUnit = 8663,
  kTextNoBus = 8664,
  kTextModemNoUnit = 8665,
  kMsgProblemBus = 8666,
  kMsgProblemUnit = 8667,
  kMsgProblemModem = 8668,
  kMsgNothingChosen = 8669,
  kMsgNoInterface = 8670,
  kTextTooMany = 8671,
  kMsgTooMany = 8672,
  kMsgLiveInterval = 8673,
  kMsgMemIntervalHalfMs = 8674,
  kMsgMemInterval = 8675,
  kMsgBelowFastBound = 8676,
  kMsgOutsideBound = 8677,
  kMsgProgram = 8616,
  kMsgProgramModem = 8617,
};

class Planner {
 public:
  explicit Planner(const AdviceInput& in) : in_(in) {}

  AdvicePlan Run();

 private:
  // Keeps messages in the order of their first report. Id 0 marks a free entry, a repeated id is
  // dropped, and so is a new one once all entries are taken.
  void AddMessage(int id) {
    for (int m : p_.Messages)
      if (m == id) return;
    for (int& m : p_.Messages)
      if (m == 0) {
        m = id;
        return;
      }
  }
  // Resets the argument count, so Arg calls must follow SetRow. Enabled is left as it was.
  void SetRow(int row, int kind, int text, int help) {
    AdviceRow& r = p_.Rows[row];
    r.Kind = kind;
    r.TextId = text;
    r.Help = help;
    r.ArgCount = 0;
  }
  void Arg(int row, int isInterval, int value) {
    AdviceRow& r = p_.Rows[row];
    if (r.ArgCount < 3) r.Args[r.ArgCount++] = AdviceArg{isInterval, value};
  }
  // Problem 2 (a bus channel without an interface) outweighs the others.
  void Problem(int n) {
    // Among the other problems the latest report wins.
    if (n == 2 || problem_ != 2) problem_ = n;
  }
  // Collects the extremes of the rows' index ranges, with -1 for "none yet". LowestLower to
  // HighestUpper is the span that suits at least some row, HighestLower to LowestUpper the one
  // that suits all. Ranges 14..24 and 8..27 give 8..27 and 14..24.
  void NoteBounds(int lower, int upper) {
    if (p_.LowestLower < 0 || lower < p_.LowestLower) p_.LowestLower = lower;
    if (p_.HighestLower < 0 || lower > p_.HighestLower) p_.HighestLower = lower;
    if (p_.LowestUpper < 0 || upper < p_.LowestUpper) p_.LowestUpper = upper;
    if (p_.HighestUpper < 0 || upper > p_.HighestUpper) p_.HighestUpper = upper;
  }
  // The rate of a memory-mode row class: 0 adapter units, 1 choice 3 on the
  // bus, 2 choices 5 and 6 on the bus.
  int AdviceRateIndex(int k) const {
    // Interval index 8 gives 14 for class 0, 9 for class 1 and 8 for class 2.
    if (k == 0) return Clamp(p_.Interval, kAdviceIndex50Ms, kAdviceIndex60s);
    if (k == 1) return Clamp(p_.Interval, kAdviceIndexOneMs, kAdviceIndex600s);
    return Clamp(p_.Interval, kAdviceIndexHalfMs, kAdviceIndex600s);
  }
  // Slots are bus addresses from 1, so bit 0 stays unused. The masks of AdviceChannelMap and
  // AdviceProgramRates start at bit 0 instead.
  static uint32_t Bit(int slot) { return 1u << slot; }

  void PlanMemory();
  void PlanLive();
  void LiveBusShared();
  void LiveWithUnits();
  void LiveByMode();

  // A reference, not a copy: the input must outlive the planner, which it does within PlanAdvice.
  const AdviceInput& in_;
  // The zero start matters: it empties the messages, masks and rates and leaves Mode at 0 for
  // memory mode.
  AdvicePlan p_{};
  // Clamped counts of interface kinds 0, 1 and 2. The planners use up local copies, so these keep
  // the totals.
  int a_ = 0, b_ = 0, c_ = 0;
  int problem_ = 0;
};

// Works in two stages. Interfaces are dealt out by group, so that the rows with the narrowest
// needs choose first; then addresses, texts, rates and bounds are filled in by row order.
void Planner::PlanMemory() {
  enum { kNone, kJ, kM, kL };
  int set[kAdviceRows];
  int kClass[kAdviceRows];
  // Behind a modem, kind 0 interfaces count as absent.
  int a = in_.Modem ? 0 : a_;
  int b = b_, c = c_;
  for (int row = 0; row < kAdviceRows; ++row) {
    int ch = p_.Choices[row];
    set[row] = ch == 1 ? kJ : (ch == 2 || ch == 4) ? kM : (ch == 3 || ch == 5 || ch == 6) ? kL : kNone;
    // Read only for rows in set kL: choice 3 starts at 1 ms, choices 5 and 6 at half a
    // millisecond.
    kClass[row] = ch == 3 ? 1 : 2;
    p_.Rows[row].Kind = -1;
  }
  // Interfaces: the memory-mode rows first, then the unit rows, then the bus rows.
  for (int row = 0; row < kAdviceRows; ++row)
    if (set[row] == kM) p_.Rows[row].Kind = b > 0 ? (--b, 1) : a > 0 ? (--a, 0) : -1;
  for (int row = 0; row < kAdviceRows; ++row) {
    if (set[row] != kJ) continue;
    if (in_.Modem) {
      // Choice 1 needs a unit on the line itself, which a modem link cannot reach.
      p_.Choices[row] = 0;
      set[row] = kNone;
      SetRow(row, -1, kTextModemNoChoice1, 0);
      AddMessage(kTextModemNoChoice1);
      // The cleared choice hides this row from Run's search for missing interfaces, so the plan
      // has to be made invalid here.
      p_.Valid = 0;
      continue;
    }
    // Prefers kind 0, while the rows served before prefer kind 1. With one of each, a choice 2 row
    // takes kind 1 and a choice 1 row still finds kind 0.
    p_.Rows[row].Kind = a > 0 ? (--a, 0) : b > 0 ? (--b, 1) : -1;
  }
  for (int row = 0; row < kAdviceRows; ++row)
    if (set[row] == kL) p_.Rows[row].Kind = c > 0 ? (--c, 2) : b > 0 ? (--b, 1) : a > 0 ? (--a, 0) : -1;

  int slot = 0;
  for (int row = 0; row < kAdviceRows; ++row) {
    if (set[row] == kNone) continue;
    // Counted before the interface is tested, so a row left without one still uses up its address
    // and the later rows keep theirs.
    int P = ++slot;
    int kind = p_.Rows[row].Kind;
    int rate0 = AdviceRateIndex(0);
    if (set[row] == kM) {
      if (kind == 1) {
        SetRow(row, 1, kTextMemKind1, 7);
        // Kind 1 stores the rate for both the device and the unit; the kind 0 branch sets the
        // unit's rate alone.
        p_.DeviceRate[P] = p_.UnitRate[P] = rate0;
        p_.Kind1Slots |= Bit(P);
      } else if (kind == 0) {
        SetRow(row, 0, kTextMemKind0, 8);
        p_.UnitRate[P] = rate0;
        p_.Kind0Slots |= Bit(P);
      } else {
        SetRow(row, -1, in_.Modem ? kTextModemNoUnit : kTextNoUnit, 0);
        Problem(in_.Modem ? 3 : 1);
        continue;
      }
      Arg(row, 0, P), Arg(row, 0, P), Arg(row, 1, rate0);
      NoteBounds(kAdviceIndex50Ms, kAdviceIndex60s);
      p_.MemorySlots |= Bit(P);
    } else if (set[row] == kJ) {
      if (kind < 0) {
        SetRow(row, -1, kTextNoUnit, 0);
        Problem(1);
        continue;
      }
      SetRow(row, kind, kTextMemChoice1, kind == 1 ? 9 : 10);
      Arg(row, 0, P), Arg(row, 1, rate0);
      p_.UnitRate[P] = rate0;
      (kind == 1 ? p_.Kind1Slots : p_.Kind0Slots) |= Bit(P);
      NoteBounds(kAdviceIndex50Ms, kAdviceIndex60s);
      p_.Choice1Slots |= Bit(P);
    } else {
      int k = kClass[row];
      int ratek = AdviceRateIndex(k);
      if (kind == 1) {
        SetRow(row, 1, kTextMemBusKind1, 11);
        Arg(row, 0, P), Arg(row, 1, ratek), Arg(row, 0, P);
        p_.DeviceRate[P] = ratek;
        p_.Kind1Slots |= Bit(P);
        NoteBounds(k == 1 ? kAdviceIndexOneMs : kAdviceIndexHalfMs, kAdviceIndex600s);
      } else if (kind == 2) {
        SetRow(row, 2, kTextMemBusKind2, 12);
        Arg(row, 0, P), Arg(row, 1, ratek);
        p_.DeviceRate[P] = ratek;
        NoteBounds(k == 1 ? kAdviceIndexOneMs : kAdviceIndexHalfMs, kAdviceIndex600s);
      } else if (kind == 0) {
        // A bus row that had to fall back on kind 0 takes on the limits of a unit, index 14 to 24,
        // and rate0 instead of its own class rate.
        SetRow(row, 0, kTextMemKind0, 8);
        Arg(row, 0, P), Arg(row, 0, P), Arg(row, 1, rate0);
        p_.UnitRate[P] = rate0;
        p_.Kind0Slots |= Bit(P);
        NoteBounds(kAdviceIndex50Ms, kAdviceIndex60s);
      } else {
        SetRow(row, -1, kTextNoBus, 0);
        Problem(2);
        continue;
      }
      p_.BusSlots |= Bit(P);
    }
  }
  // Moves the interval only as far as the widest span demands. If all rows allow 14..24, a user
  // index of 8 becomes 14, and Run then rejects the plan because the interval differs. With no row
  // served the bounds are -1 and the interval stays.
  if (p_.LowestLower >= 0) p_.Interval = Clamp(p_.Interval, p_.LowestLower, p_.HighestUpper);
  p_.ResultIndex = p_.Interval;
}

// With the modem box or a scanner (choice 6) every row goes on the bus.
void Planner::LiveBusShared() {
  int b = b_, c = c_;
  int x = 0;
  p_.Mode = 2;
  for (int row = 0; row < kAdviceLiveRows; ++row) {
    int ch = p_.Choices[row];
    if (ch == 0) continue;
    // Ten addresses are used up. Ending the loop leaves the later rows at kind -1, which Run
    // counts as not served.
    if (x > 9) {
      SetRow(row, -1, kTextTooMany, 0);
      AddMessage(kMsgTooMany);
      break;
    }
    // Such a row takes no address and no interface; its kind of -1 makes the plan invalid in Run.
    if (ch == 1) {
      SetRow(row, -1, in_.Modem ? kTextModemChoice1 : kTextChoice1Bus, 0);
      AddMessage(kMsgChoice1Bus);
      continue;
    }
    // A scanner uses three addresses, so x can pass ten: 9 in use plus a scanner gives 12. The
    // masks cover addresses 1 to 10, hence the tests before Bit(x) below.
    x += ch == 6 ? 3 : 1;
    bool inM = ch == 2 || ch == 4;
    // Choices 2 and 4 take kind 1 first. The others take kind 2 while any is left and turn to kind
    // 1 afterwards.
    int kind = (b > 0 && (inM || c == 0)) ? 1 : c > 0 ? 2 : b > 0 ? 1 : -1;
    if (kind == 1) {
      --b;
      SetRow(row, 1, kTextKind1, 2);
      Arg(row, 0, x), Arg(row, 0, x);
      // One kind 1 interface is enough to leave mode 2, and PlanLive then reckons 100 ms instead
      // of 50 ms for each row.
      p_.Mode = 3;
      if (x <= kAdviceRows) p_.Kind1Slots |= Bit(x);
    } else if (kind == 2) {
      --c;
      SetRow(row, 2, kTextKind2, 1);
      Arg(row, 0, x);
    } else {
      SetRow(row, -1, kTextNoBus, 0);
      Problem(2);
    }
    if (x <= kAdviceRows) p_.BusSlots |= Bit(x);
  }
}

// Rows of choice 1 share the line with units of the adapter.
void Planner::LiveWithUnits() {
  // Rows are served strictly in order. Choice 1 takes kind 0 first and the others kind 1 first, so
  // that the two groups compete only when their preferred kind runs out.
  int a = a_, b = b_;
  int x = 0;
  p_.Mode = 1;
  for (int row = 0; row < kAdviceLiveRows; ++row) {
    int ch = p_.Choices[row];
    if (ch == 0) continue;
    ++x;
    if (ch == 1) {
      if (a > 0 || b > 0) {
        SetRow(row, a > 0 ? 0 : 1, kTextChoice1Unit, a > 0 ? 4 : 3);
        // Must come after SetRow, whose arguments still test the old count.
        a > 0 ? --a : --b;
        Arg(row, 0, x);
        p_.Choice1Slots |= Bit(x);
        continue;
      }
    } else if (b > 0 || a > 0) {
      SetRow(row, b > 0 ? 1 : 0, kTextUnitLine, b > 0 ? 5 : 6);
      b > 0 ? --b : --a;
      Arg(row, 0, x), Arg(row, 0, x);
      p_.BusSlots |= Bit(x);
      continue;
    }
    SetRow(row, -1, kTextNoUnit, 0);
    Problem(1);
  }
}

// First picks one mode for the whole line from the number of rows, the interfaces and the
// interval, then deals out interfaces as that mode allows.
void Planner::LiveByMode() {
  int g = 0, v = 0;
  for (int row = 0; row < kAdviceLiveRows; ++row) {
    int ch = p_.Choices[row];
    if (ch == 0) continue;
    ++g;
    if (ch == 2 || ch == 4) ++v;
  }
  double T = kIntervalSteps[p_.Interval];
  int a = a_, b = b_, c = c_;
  // The first three tests ask for enough interfaces and enough time, the later ones for interfaces
  // alone. Four rows, one of them choice 2, with b = 1 and c = 3 need 0.4 s: at 0.5 s the first
  // test gives mode 3. At 50 ms with a = 0 the last count test gives mode 3 too, and PlanLive then
  // has to lengthen the interval.
  int mode;
  if (v > 0 && NotAbove(g * 0.1, T) && b >= v && b + c >= g)
    mode = 3;
  else if (c >= g && NotAbove(g * 0.05, T))
    mode = 2;
  else if (b + c >= g && NotAbove(g * 0.1, T))
    mode = 3;
  else if (a + b >= g)
    mode = 1;
  else if (c >= g)
    mode = 2;
  else if (b + c >= g)
    mode = 3;
  else
    mode = c > 0 ? 3 : 1;
  // When no count sufficed, the mode taken still has too few interfaces, so the loop below leaves
  // at least one row at kind -1 and Run rejects the plan.
  p_.Mode = mode;
  int x = 0;
  for (int row = 0; row < kAdviceLiveRows; ++row) {
    int ch = p_.Choices[row];
    if (ch == 0) continue;
    ++x;
    bool inM = ch == 2 || ch == 4;
    p_.BusSlots |= Bit(x);
    // In mode 3 choices 2 and 4 get kind 1 first, while the other rows leave it to them as long as
    // kind 2 lasts.
    if (mode == 3 && b > 0 && (inM || c == 0)) {
      --b;
      SetRow(row, 1, kTextKind1, 2);
      Arg(row, 0, x), Arg(row, 0, x);
      p_.Kind1Slots |= Bit(x);
    } else if (mode == 1) {
      if (b > 0 || a > 0) {
        SetRow(row, b > 0 ? 1 : 0, kTextUnitLine, b > 0 ? 5 : 6);
        b > 0 ? --b : --a;
        Arg(row, 0, x), Arg(row, 0, x);
      } else {
        SetRow(row, -1, kTextNoUnit, 0);
        Problem(1);
      }
    } else if (c > 0) {
      --c;
      SetRow(row, 2, kTextKind2, 1);
      Arg(row, 0, x);
    } else if (b > 0) {
      --b;
      SetRow(row, 1, kTextKind1, 2);
      Arg(row, 0, x), Arg(row, 0, x);
      p_.Kind1Slots |= Bit(x);
    } else {
      SetRow(row, -1, kTextNoBus, 0);
      Problem(2);
    }
  }
}

void Planner::PlanLive() {
  int t = p_.Interval;
  // Index 14 stays 14, 15 to 19 give 15, and anything above gives 16. The minimum for the bus
  // below can still raise this.
  p_.ResultIndex = t == kAdviceIndex50Ms ? 14 : (t - 15 > 4 ? 16 : 15);
  // Clearing the choices keeps Run from rejecting the plan over rows that live mode does not
  // serve; Enabled 0 locks their lists.
  for (int row = kAdviceLiveRows; row < kAdviceRows; ++row) {
    p_.Choices[row] = 0;
    p_.Rows[row].Enabled = 0;
  }
  bool anyScanner = false, anyChoice1 = false;
  int w = 0;
  for (int row = 0; row < kAdviceLiveRows; ++row) {
    anyScanner |= p_.Choices[row] == 6;
    anyChoice1 |= p_.Choices[row] == 1;
    w += p_.Choices[row] != 0;
  }
  if (a_ + b_ + c_ == 0) AddMessage(kMsgNoInterface);
  if (in_.Modem || anyScanner)
    LiveBusShared();
  else if (anyChoice1)
    LiveWithUnits();
  else
    LiveByMode();
  if (p_.Mode == 2 || p_.Mode == 3) {
    // The bus needs 50 ms (scanner interface) or 100 ms (adapter) per channel.
    double need = w * (p_.Mode == 2 ? 0.05 : 0.1);
    // Climbs from 50 ms to the first step that is long enough, ending at index 17 at the latest.
    // One row in mode 2 needs 0.05 s and stays at 14. ResultIndex is raised separately, because it
    // can lie below the minimum even when the user's interval is long enough.
    int c = kAdviceIndex50Ms;
    while (c < kAdviceIndexHalfSecond && kIntervalSteps[c] + kIntervalTolerance < need) ++c;
    if (p_.Interval < c) p_.Interval = c;
    if (p_.ResultIndex < c) p_.ResultIndex = c;
  }
}

// The order counts: defaults and clamped input first, then the planner, which may clear Valid and
// move Interval, and last the verdict that reads both.
AdvicePlan Planner::Run() {
  p_.Valid = 1;
  for (int row = 0; row < kAdviceRows; ++row) {
    p_.Choices[row] = Clamp(in_.Choices[row], 0, 6);
    p_.Rows[row] = AdviceRow{-1, 0, 0, 0, {}, 1};
  }
  p_.RangeLow = in_.Memory ? kAdviceIndexHalfMs : kAdviceIndex50Ms;
  p_.RangeHigh = in_.Memory ? kAdviceIndex600s : kAdviceIndexHour;
  p_.Interval = Clamp(in_.Interval, p_.RangeLow, p_.RangeHigh);
  // Taken after the clamp to the list's range, so only a change made by the planner counts as a
  // moved interval.
  p_.UserIndex = p_.Interval;
  p_.LowestLower = p_.HighestLower = p_.LowestUpper = p_.HighestUpper = -1;
  a_ = Clamp(in_.Counts[0], 0, kAdviceMaxCount);
  b_ = Clamp(in_.Counts[1], 0, kAdviceMaxCount);
  c_ = Clamp(in_.Counts[2], 0, kAdviceMaxCount);

  if (in_.Memory)
    PlanMemory();
  else
    PlanLive();

  if (problem_ == 1) AddMessage(kMsgProblemUnit);
  if (problem_ == 2) AddMessage(kMsgProblemBus);
  if (problem_ == 3) AddMessage(kMsgProblemModem);
  bool anyChoice = false;
  for (int row = 0; row < kAdviceRows; ++row) {
    if (p_.Choices[row] == 0) continue;
    anyChoice = true;
    if (p_.Rows[row].Kind < 0) p_.Valid = 0;
  }
  if (!anyChoice) {
    AddMessage(kMsgNothingChosen);
    p_.Valid = 0;
  }
  // Interval messages are held back until the wiring itself works out.
  if (p_.Valid) {
    if (in_.Memory) {
      // A moved interval makes the plan invalid. An interval that suits some rows but not all only
      // brings a message: index 9 with ranges 14..24 and 8..27 stays valid and reports
      // kMsgOutsideBound.
      if (p_.Interval != p_.UserIndex) {
        AddMessage(p_.UserIndex == kAdviceIndexHalfMs ? kMsgMemIntervalHalfMs : kMsgMemInterval);
        p_.Valid = 0;
      } else if (p_.LowestLower >= 0) {
        if (p_.Interval < p_.HighestLower)
          AddMessage(p_.HighestLower == kAdviceIndexOneMs ? kMsgBelowFastBound : kMsgOutsideBound);
        if (p_.Interval > p_.LowestUpper) AddMessage(kMsgOutsideBound);
      }
    } else if (p_.Interval != p_.UserIndex) {
      AddMessage(kMsgLiveInterval);
      p_.Valid = 0;
    }
  }
  // A valid plan whose rows are all choice 1 on kind 0 has none of these bits and gets no such
  // message.
  if (p_.Valid && (p_.BusSlots | p_.MemorySlots | p_.Kind1Slots))
    AddMessage(in_.Modem ? kMsgProgramModem : kMsgProgram);
  return p_;
}

// Indexed by help number less one. Each row has more places than ids, so the zero fill supplies
// the end mark that readers look for.
const int kHelpTexts[12][10] = {
    {9001, 9002, 9003, 9013},
    {9001, 9002, 9003, 9013, 9007, 9012, 9010},
    {9004, 9007, 9009},
    {9004, 9007, 9009},
    {9001, 9002, 9003, 9013, 9004, 9007, 9012, 9009},
    {9001, 9002, 9003, 9013, 9004, 9007, 9009},
    {9001, 9002, 9003, 9013, 9004, 9007, 9008, 9012, 9011},
    {9001, 9002, 9006, 9013, 9004, 9007, 9008, 9011},
    {9004, 9007, 9002, 9012, 9011},
    {9004, 9007, 9002, 9011},
    {9001, 9002, 9013, 9005, 9007, 9012, 9010},
    {9001, 9002, 9013, 9005},
};

// A whole number with optional surrounding blanks.
bool ReadInt(const char* text, int* out) {
  if (!text) return false;
  char tail = 0;
  // The extra %c catches trailing text: "5 " converts one item and passes, "5x" converts two and
  // fails. The output may have been written even when the result is false.
  return std::sscanf(text, "%d %c", out, &tail) == 1;
}

}  // namespace

// The first match wins, so the steps must rise: 0.05 s gives index 14. A time beyond the last step
// gets the last index.
int RateIndexOf(double seconds) {
  for (int i = 0; i < kIntervalStepCount; ++i)
    if (kIntervalSteps[i] + kIntervalTolerance >= seconds) return i;
  return kIntervalStepCount - 1;
}

int ParseAdvimulValue(const char* text) {
  int v = 0;
  return ReadInt(text, &v) && v >= 1 && v <= 6 ? v : 0;
}

int ParseAdviakkuValue(const char* text) {
  int v = 0;
  return ReadInt(text, &v) && v >= 1 && v <= 1000 ? v : 0;
}

void ParseAdvimemValue(const char* text, int* memory, int* interval) {
  int m = 0, i = 0;
  // One number alone is not accepted; both values then fall back to 0. The index is not limited
  // here, Run clamps it later.
  if (!text || std::sscanf(text, "%d %d", &m, &i) != 2) m = i = 0;
  *memory = m != 0;
  *interval = i;
}

AdvicePlan PlanAdvice(const AdviceInput& in) { return Planner(in).Run(); }

// A number outside 1..12 gives a list holding just the end mark, so callers need no null test.
const int* AdviceHelpTexts(int help) {
  static const int kNone[1] = {0};
  return help >= 1 && help <= 12 ? kHelpTexts[help - 1] : kNone;
}

int AdviceChannelMap(const int* choices, int32_t* entries, uint32_t* mask) {
  int n = 0;
  *mask = 0;
  for (int row = 0; row < kAdviceRows && n < kAdviceRows; ++row) {
    if (choices[row] == 0) continue;
    int count = choices[row] == 6 ? 3 : 1;
    for (int k = 0; k < count && n < kAdviceRows; ++k) {
      // Choices 2 and 6 in the first two rows give the entries 0, 4, 5, 6 and the mask 15. Mask
      // bits follow the entry number, not the row.
      entries[n] = row * 4 + k;
      *mask |= 1u << n;
      ++n;
    }
  }
  return n;
}

// Takes the slower of two rates: the recording index less 5, and the time the bus needs for all
// channels. Ten channels of kind 1 need 1 s, index 18; with recording index 19 the other rate is
// 14, so 18 is returned. The recording index less 5 must lie within the step table.
int AdviceChannelRate(int channelCount, int recordingIndex, int kind, int slow) {
  int r = recordingIndex - 5;
  if (r < 0) r = 0;
  // Steps longer than 2.1 s are replaced by index 19, so a slow recording does not slow the
  // channel further.
  if (kIntervalSteps[r] > 2.1) r = 19;
  int s = RateIndexOf(channelCount * (kind == 1 ? 0.1 : 0.05));
  int rate = s > r ? s : r;
  if (slow && rate < kAdviceIndexHalfSecond) rate = kAdviceIndexHalfSecond;
  return rate;
}

int AdviceProgramRates(BusLink& link, uint32_t channels, uint32_t units, uint32_t slow, int recordingIndex) {
  int n = 0;
  // The total must be known before the first write, because each rate depends on the number of
  // channels sharing the bus.
  for (int ch = 0; ch < kAdviceRows; ++ch)
    if (channels & (1u << ch)) ++n;
  for (int ch = 0; ch < kAdviceRows; ++ch) {
    if (!(channels & (1u << ch))) continue;
    const int address = ch + 1;
    // A bit in units settles the matter without a query on the bus; detectAdaptor runs only for
    // the rest.
    const int kind = ((units >> ch) & 1) || detectAdaptor(link, address) ? 1 : 2;
    const int rate = AdviceChannelRate(n, recordingIndex, kind, (slow >> ch) & 1);
    // The rate is at least index 14, since even one channel needs 0.05 s, so the code written is 6
    // or more. A failure ends the loop, and devices already handled keep their new rate.
    if (!SetDeviceRate(link, address, rate - 8, -1)) return -1;
  }
  return 0;
}

namespace {
AdviceSettingsRecord g_adviceSettings{};
}  // namespace

AdviceSettingsRecord& AdviceSettings() { return g_adviceSettings; }

// An unknown key or an index out of range changes nothing, whereas an unreadable value for a known
// key is stored as 0.
void ParseAdviceValue(int which, int index, const char* text) {
  AdviceSettingsRecord& s = g_adviceSettings;
  if (which == kAdviceKeyChoice && index >= 0 && index < kAdviceRows)
    s.Choices[index] = ParseAdvimulValue(text);
  else if (which == kAdviceKeyCount && index >= 0 && index < kAdviceKinds)
    s.Counts[index] = ParseAdviakkuValue(text);
  else if (which == kAdviceKeyMemory)
    ParseAdvimemValue(text, &s.Memory, &s.Interval);
}

// The counterpart of ParseAdviceValue, with the same keys and ranges. It returns 0 and leaves the
// buffer untouched for anything else.
int FormatAdviceValue(int which, int index, char* out, int size) {
  const AdviceSettingsRecord& s = g_adviceSettings;
  if (which == kAdviceKeyChoice && index >= 0 && index < kAdviceRows)
    std::snprintf(out, static_cast<size_t>(size), "%d", s.Choices[index]);
  else if (which == kAdviceKeyCount && index >= 0 && index < kAdviceKinds)
    std::snprintf(out, static_cast<size_t>(size), "%d", s.Counts[index]);
  else if (which == kAdviceKeyMemory)
    std::snprintf(out, static_cast<size_t>(size), "%d %d", s.Memory, s.Interval);
  else
    return 0;
  return 1;
}

// Makes a single pass, so references inside an inserted text are not expanded again. Looking at
// p[1] stays within the string, because the end mark follows its last character.
void ExpandTextRefs(const char* text, const char* interval, void (*loadText)(int id, char* out, int size),
                    char* out, int size) {
  static const int kRefs[10] = {8603, 8604, 8605, 8632, 8607, 8608, 8631, 8609, 8610, 8611};
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '#' && p[1] >= '0' && p[1] <= '9' && loadText) {
      // Starts empty, so a loader that writes nothing adds nothing.
      char ref[128] = "";
      loadText(kRefs[p[1] - '0'], ref, sizeof ref);
      s += ref;
      ++p;
    } else if (p[0] == '#' && p[1] == 's' && interval) {
      s += interval;
      ++p;
    } else {
      s += *p;
    }
  }
  // Cut after expansion, so inserted texts count towards the limit; the caller's size can shorten
  // the result further.
  if (s.size() > 498) s.resize(498);
  std::snprintf(out, static_cast<size_t>(size), "%s", s.c_str());
}
