// The status bar's model: its mode word with the hint or busy text and the
// per-mille progress, and the registry of screen regions that carry hints.
#pragma once

#include <string>
#include <vector>

// Bits of the mode word.
enum : int {
  kBusyHint = 1,
  kBusyText = 2,
  kBusyCancel = 4,
  kBusyProgress = 8,
  kBusyKeepProgress = 16,
};

struct StatusBarModel {
  int mode = 0;
  int progress = -1;
  int hintId = 0;         // 0 none, -1 a literal
  std::string hintText;   // the literal hint
  const void* hintWindow = nullptr;
  std::string part0;      // what part 0 shows
};

// Looks a text id up (the language store in the program).
using TextLookup = void (*)(int id, char* out, int size);

// SetStatusText on the model; id > 0 a text id, literal a text (id ignored),
// both empty: no text. Returns 1 when the bar must be repainted.
int StatusSetText(StatusBarModel& m, int mode, int id, const char* literal, TextLookup lookup);
// SetStatusProgress: 1 when part 1 must be redrawn.
int StatusSetProgress(StatusBarModel& m, int perMille);
// The split x of the progress part and its text ("" for none).
int ProgressSplit(const StatusBarModel& m, int left, int right);
void ProgressText(const StatusBarModel& m, char* out, int size);

struct HintRegion {
  int left, top, right, bottom;
  int id;
  const void* window;
  const void* owner;
};
constexpr int kMaxHintRegions = 1000;

struct HintRegistry {
  std::vector<HintRegion> regions;
};

// SetHintRegion: rect nullptr removes; window nullptr with an owner removes all
// of the owner's regions. Returns the id of a hint that must be cleared
// because its region went away (0 when none).
void SetHintRegionModel(HintRegistry& r, StatusBarModel& m, const void* window, const int* rect, int id,
                        const void* owner);
// Removes every region of a window: what a control does when it is
// destroyed, so that a recreated control does not leave its old regions
// behind until the table is full.
void RemoveWindowHintsModel(HintRegistry& r, StatusBarModel& m, const void* window);
// The region under a point of a window (first pass of the search), nullptr when none.
const HintRegion* FindHintRegion(const HintRegistry& r, const void* window, int x, int y);

// One row of a dialog's hint table: the controls first .. first + count - 1
// carry the text id. A table ends at a zero control id.
struct DlgHintEntry {
  int control;
  int textId;
  int count;
};
// The rows cross into the driver libraries as three 32-bit numbers each.
static_assert(sizeof(DlgHintEntry) == 12, "DlgHintEntry is three 32-bit numbers");
// The built-in hint table of a dialog template, nullptr when none names it.
const DlgHintEntry* DialogHintTable(int templateId);
