/*
 * Turns button presses and field texts of the calculated-channel dialog into formula edits, stored
 * definitions and renumbered view slots. CalcInsertText picks a snippet and a caret offset, which
 * InsertIntoFormula applies to the formula buffer. StoreCalcFields settles the name and slot
 * first, then compiles, and only a formula that yields tokens reaches PutCalcDefinition. The code
 * keeps no state of its own: definitions live behind the calc_channels functions, and view slots
 * are passed in by the caller.
 */
#include "core/formula/calc_dialog_logic.h"

#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/formula/formula_engine.h"
#include "core/formula/formula_host.h"

namespace {

// These tables are indexed by control id minus the first id of the group, so their order and
// length must match the id ranges in the header and the counts in CalcInsertText.
const char* const kFunctionTexts[] = {"sin()", "asin()", "cos()", "acos()", "tan()", "atan()",
                                      "ln()",  "lg()",   "sgn()", "abs()",  "^",     "dB()"};
const char* const kOperatorTexts[] = {"+", "-", "*", "/", "(", ")", "e", "pi", "dT", "SUM:"};
const char* const kDigitTexts[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kPrefixTexts[] = {"p", "n", "\xB5", "m", "k", "M", "G", "T"};

// Null counts as blank, so callers may pass a missing field text.
bool IsBlankText(const char* text) {
  if (!text) return true;
  while (*text && IsBlank(*text)) ++text;
  return *text == 0;
}

void DisableDropped(ViewChannelSlot& slot) {
  slot.Channel = 0;
  slot.Enabled = 0;
}

// Drops calculated channel 10 + k from one set and renumbers the later ones.
bool RenumberSet(ViewChannelSlot* slots, int n, int k) {
  bool used = false;
  const int deleted = kInputChannels + k;
  for (int i = 0; i < n; ++i) {
    ViewChannelSlot& s = slots[i];
    // Inputs lie below the deleted number and keep their place; numbers from kChannelCount up are
    // not channels and stay untouched.
    if (s.Channel < deleted || s.Channel >= kChannelCount) continue;
    // Must be read before DisableDropped clears Enabled. Disabled slots are renumbered too but do
    // not count as use.
    if (s.Enabled) used = true;
    // With ten inputs and k = 2, a slot showing channel 12 is cleared and one showing 13 becomes
    // 12.
    if (s.Channel == deleted)
      DisableDropped(s);
    else
      --s.Channel;
  }
  return used;
}

}  // namespace

const char* CalcInsertText(int control, int* caretBack) {
  int back = 0;
  const char* text = nullptr;
  if (control >= kCalcInsertChannelFirst && control < kCalcInsertChannelFirst + kInputChannels) {
    text = ChannelTokenName(control - kCalcInsertChannelFirst);
  } else if (control >= kCalcInsertFunctionFirst && control < kCalcInsertFunctionFirst + 12) {
    text = kFunctionTexts[control - kCalcInsertFunctionFirst];
    // After a function the caret goes between its parentheses.
    if (text[strlen(text) - 1] == ')') back = 1;
  } else if (control >= kCalcInsertOperatorFirst && control < kCalcInsertOperatorFirst + 10) {
    text = kOperatorTexts[control - kCalcInsertOperatorFirst];
  } else if (control >= kCalcInsertDigitFirst && control < kCalcInsertDigitFirst + 10) {
    text = kDigitTexts[control - kCalcInsertDigitFirst];
  } else if (control >= kCalcInsertPrefixFirst && control < kCalcInsertPrefixFirst + 8) {
    text = kPrefixTexts[control - kCalcInsertPrefixFirst];
  } else if (control == kCalcInsertPoint) {
    text = ".";
  }
  if (caretBack) *caretBack = back;
  return text;
}

int InsertIntoFormula(char* formula, int size, int selStart, int selEnd, const char* text, int caretBack,
                      int* caret) {
  if (!formula || !text) return 0;
  int len = static_cast<int>(strlen(formula));
  if (selStart < 0) selStart = 0;
  if (selStart > len) selStart = len;
  if (selEnd < selStart) selEnd = selStart;
  if (selEnd > len) selEnd = len;
  int add = static_cast<int>(strlen(text));
  int newLen = len - (selEnd - selStart) + add;
  // The second test keeps room for the terminator. Refusing before any write leaves both the
  // formula and the caret untouched.
  if (newLen > kMaxFormulaLength || newLen >= size) return 0;
  // The tail, with its terminator, has to move before the new text overwrites its old place;
  // memmove is needed because the ranges can overlap.
  memmove(formula + selStart + add, formula + selEnd, static_cast<size_t>(len - selEnd) + 1);
  memcpy(formula + selStart, text, static_cast<size_t>(add));
  // Inserting "sin()" with caretBack 1 over the "b" of "a+b" (selection 2 to 3) gives "a+sin()"
  // and caret 2 + 5 - 1 = 6, between the parentheses.
  if (caret) *caret = selStart + add - (caretBack > 0 && caretBack <= add ? caretBack : 0);
  return 1;
}

CalcStoreResult StoreCalcFields(void* owner, const char* name, const char* formula, const char* unit) {
  CalcStoreResult result{-1, 0, -1};
  char storedName[kMaxCalcNameLength + 1];
  if (IsBlankText(name)) {
    // An unnamed channel gets a name of its own; taking the count alone could
    // hit the name of an existing channel and silently replace it.
    for (int n = CalcChannelCount();; ++n) {
      snprintf(storedName, sizeof storedName, "___%d", n);
      if (FindCalcByName(storedName) < 0) break;
    }
  } else {
    CopyN(storedName, name, kMaxCalcNameLength);
  }
  int slot = FindCalcByName(storedName);
  // Only a new name needs a free slot; with ten defined, an existing name can still be replaced.
  if (slot < 0 && CalcChannelCount() >= kCalcChannels) {
    result.message = text_id::kCalcTenDefined;
    FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, result.message, "");
    return result;
  }
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(owner, formula ? formula : "", tokens);
  if (count == 0) {
    result.message = text_id::kCalcEmptyFormula;
    FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, result.message, "");
    return result;
  }
  if (count < 0) {
    // The compiler has shown its message; the caret goes to the error.
    result.caret = ~count;
    return result;
  }
  // An existing name keeps its slot, so the channel number shown in the views stays valid; passing
  // the count appends.
  result.slot = PutCalcDefinition(slot >= 0 ? slot : CalcChannelCount(), storedName, formula,
                                  unit ? unit : "", tokens, count);
  return result;
}

int CalcFieldsChanged(int k, const char* name, const char* formula, const char* unit) {
  const CalcDefinition* d = CalcDefinitionAt(k);
  // Without a stored definition there is nothing to compare, so any non-blank field is a change.
  if (!d) return !(IsBlankText(name) && IsBlankText(formula) && IsBlankText(unit));
  return CompareTrimmed(d->Name, name ? name : "") != 0 ||
         CompareTrimmed(d->Formula, formula ? formula : "") != 0 ||
         CompareTrimmed(d->Unit, unit ? unit : "") != 0;
}

int CheckTypedCalcName(void* owner, const char* name) {
  if (CalcChannelCount() < kCalcChannels || IsBlankText(name) || FindCalcByName(name) >= 0) return 0;
  FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, text_id::kCalcTenDefined, "");
  return 1;
}

int DeleteCalcChannel(int k, ViewChannelSets* sets) {
  if (k < 0 || k >= CalcChannelCount()) return 0;
  int used = 0;
  if (sets) {
    // Slots refer to channels by number, so they must shift together with the definitions that
    // RemoveCalcDefinition moves down.
    if (RenumberSet(sets->LoggerCalc, kLoggerSlots, k)) used |= kCalcSetLogger;
    if (RenumberSet(sets->RecorderCalc, kRecorderSlots, k)) used |= kCalcSetRecorder;
    if (RenumberSet(sets->XyCalc, kXyRecorderSlots, k)) used |= kCalcSetXy;
    if (RenumberSet(sets->ChannelWinCalc, kChannelWindowSlots, k)) used |= kCalcSetChannelWindows;
  }
  RemoveCalcDefinition(k);
  return used;
}

int BuildCalcUnitList(const char* ownUnit, char (*units)[kMaxCalcUnitLength + 1], int max) {
  int n = 0;
  auto add = [&](const char* text) {
    char unit[kMaxCalcUnitLength + 1];
    int u = 0;
    // Blanks are skipped without using up room, so "m V" becomes "mV"; the limit counts kept
    // characters only.
    for (const char* p = text; *p && u < kMaxCalcUnitLength; ++p)
      if (!IsBlank(*p)) unit[u++] = *p;
    unit[u] = 0;
    if (!u || n >= max) return;
    for (int i = 0; i < n; ++i)
      if (strcmp(units[i], unit) == 0) return;
    memcpy(units[n++], unit, static_cast<size_t>(u) + 1);
  };
  const ChannelModelState& model = ChannelModel();
  if (model.Functions)
    for (int i = 1; i <= model.FunctionCount - 2; ++i) add(model.Functions[i].Unit);
  // Added last, so a list already filled to max leaves it out.
  if (ownUnit) add(ownUnit);
  return n;
}

int CalcViewsNeedRecreating(int changed, int oldMode, int newMode, int programState) {
  if (oldMode != newMode) changed = 1;
  if (!changed || (programState != 1 && programState != 2)) return 0;
  // A switched mode matters for live and stored data alike. Otherwise the mode bit decides: mode 1
  // with changed definitions gives 1 for an open file and 0 when online.
  if (oldMode != newMode) return 1;
  // Value 2: the views show calculated channels of live data, 1: of stored data.
  return programState == 2 ? (newMode & 2) != 0 : (newMode & 1) != 0;
}

int CalcShowSwitchVisible(int offered, int openFileType) { return offered && openFileType != 7; }
