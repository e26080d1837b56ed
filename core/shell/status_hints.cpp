/*
 * Keeps the state behind the status bar: one text slot shared by hints and busy messages, a
 * progress value, and a list of rectangles tied to hint ids. Busy messages win over hints, so
 * StatusSetText checks the current mode before it stores anything. The region functions change the
 * registry and go through RemoveAt, which also takes a vanishing region's hint off the bar. Return
 * values of 1 tell the caller to repaint; nothing is drawn here. The dialog tables are constant
 * data, searched by template id.
 */
#include "core/shell/status_hints.h"

#include <cstdio>
#include <cstring>

namespace {

void ForgetHint(StatusBarModel& m) {
  m.hintId = 0;
  m.hintText.clear();
  m.hintWindow = nullptr;
}

// Removing a region that shows its hint now clears the hint first.
void RemoveAt(HintRegistry& r, StatusBarModel& m, size_t i) {
  const HintRegion& h = r.regions[i];
  // Both id and window must match, since two windows may use the same id. StatusSetText leaves
  // hintWindow null, so the match needs the window to be stored in the model after the hint was
  // set. The call with no text blanks part 0, or only forgets the hint while a busy text is up.
  if (m.hintId == h.id && m.hintWindow == h.window) StatusSetText(m, kBusyHint, 0, nullptr, nullptr);
  r.regions.erase(r.regions.begin() + static_cast<long>(i));
}

}  // namespace

int StatusSetText(StatusBarModel& m, int mode, int id, const char* literal, TextLookup lookup) {
  // Any bit besides kBusyHint counts as busy, so a plain hint can replace another hint but not a
  // busy message.
  const bool busy = (m.mode & ~kBusyHint) != 0;
  if ((mode & kBusyHint) && busy) {
    // The refused hint is not remembered for later; the old one is forgotten too, and part0 keeps
    // the busy text.
    ForgetHint(m);
    return 0;
  }
  if (mode & (kBusyHint | kBusyText)) {
    ForgetHint(m);
    char text[300] = "";
    if (literal) {
      // The limit of 240 leaves room for the suffix below: a text of 239 characters still has 290
      // - 239 = 51 bytes for two blanks, the cancel text and the terminator.
      snprintf(text, 240, "%s", literal);
    } else if (id > 0 && lookup) {
      lookup(id, text, 240);
    }
    if (mode & kBusyHint) {
      m.hintId = literal ? -1 : id;
      if (literal) m.hintText = text;
      // A hint combined with one of these busy bits is only recorded; mode and part0 stay as they
      // are, so no repaint is needed.
      if (mode & (kBusyText | kBusyCancel | kBusyProgress)) return 0;
    }
    if ((mode & kBusyCancel) && lookup) {
      char esc[100] = "";
      lookup(6801, esc, sizeof esc);
      size_t len = strlen(text);
      snprintf(text + len, 290 - len, "%s%s", text[0] ? "  " : "", esc);
    }
    // m.mode still holds the previous mode here, so this must come before the assignment below.
    // Without a progress display before, the value becomes -1, which ProgressText shows as
    // nothing.
    if (!(m.mode & kBusyProgress)) m.progress = -1;
    else if (!(m.mode & kBusyKeepProgress)) m.progress = 0;
    m.mode = mode;
    m.part0 = text;
    return 1;
  }
  if (mode == 0) {
    if (m.mode == 0) return 0;
    m.part0.clear();
    m.progress = -1;
    m.mode = 0;
    ForgetHint(m);
    return 1;
  }
  // Cancel or progress bits without a hint or text bit change nothing.
  return 0;
}

int StatusSetProgress(StatusBarModel& m, int perMille) {
  if (!(m.mode & kBusyProgress) || perMille == m.progress) return 0;
  // Only the upper end is limited. A negative value is stored and gives an empty text and a split
  // at the left edge.
  m.progress = perMille > 1000 ? 1000 : perMille;
  return 1;
}

int ProgressSplit(const StatusBarModel& m, int left, int right) {
  // Multiplying before dividing keeps the fraction: from 100 to 300 at 250 per mille gives 100 +
  // 200 * 250 / 1000 = 150.
  if ((m.mode & kBusyProgress) && m.progress > 0) return left + (right - left) * m.progress / 1000;
  return left;
}

void ProgressText(const StatusBarModel& m, char* out, int size) {
  // Per mille becomes whole percent, rounded down: 456 shows as 45 %.
  if (m.progress >= 0) snprintf(out, size, "%d %%", m.progress / 10);
  else if (size > 0) out[0] = 0;
}

void SetHintRegionModel(HintRegistry& r, StatusBarModel& m, const void* window, const int* rect, int id,
                        const void* owner) {
  if (owner && !window) {
    // Runs backwards because RemoveAt erases the element and shifts those after it; the indices
    // still to visit stay valid.
    for (size_t i = r.regions.size(); i-- > 0;)
      if (r.regions[i].owner == owner) RemoveAt(r, m, i);
    return;
  }
  // With neither window nor owner the call means every region of every window. An id of -1 turns
  // any call into a removal, whatever rectangle came with it.
  if (!window) id = -1;
  if (id == -1) rect = nullptr;
  if (!rect && id == -1) {
    for (size_t i = r.regions.size(); i-- > 0;)
      if (!window || r.regions[i].window == window) RemoveAt(r, m, i);
    return;
  }
  for (size_t i = 0; i < r.regions.size(); ++i) {
    HintRegion& h = r.regions[i];
    // Window and id together are the key, so setting a region again moves it instead of adding a
    // second one. The owner given first is kept.
    if (h.window == window && h.id == id) {
      if (!rect) RemoveAt(r, m, i);
      else {
        h.left = rect[0];
        h.top = rect[1];
        h.right = rect[2];
        h.bottom = rect[3];
      }
      return;
    }
  }
  // A new region is dropped without notice when the table is full, the id is not positive or there
  // is no window.
  if (rect && r.regions.size() < kMaxHintRegions && id > 0 && window)
    r.regions.push_back({rect[0], rect[1], rect[2], rect[3], id, window, owner});
}

void RemoveWindowHintsModel(HintRegistry& r, StatusBarModel& m, const void* window) {
  if (window) SetHintRegionModel(r, m, window, nullptr, -1, nullptr);
}

// All four edges belong to the region. Where regions overlap, the one registered first wins.
const HintRegion* FindHintRegion(const HintRegistry& r, const void* window, int x, int y) {
  for (const HintRegion& h : r.regions)
    if (h.window == window && x >= h.left && x <= h.right && y >= h.top && y <= h.bottom) return &h;
  return nullptr;
}

namespace {

// Several templates can share one set of rows. Unused template slots are zero by initialisation,
// which ends the search early; the rows need their own zero entry, since callers get only a
// pointer to the first row.
struct DialogHintTableDef {
  int templates[10];  // ends at 0
  DlgHintEntry rows[60];
};

// The status-bar hints of the program's own dialogs.
const DialogHintTableDef kDialogHintTables[] = {
    // Channel set-up.
    {{3007, 3037},
     {{3510, 12070, 10}, {3500, 12071, 10}, {3710, 12072, 10}, {11000, 12073, 10}, {3700, 12074, 10},
      {3520, 12075, 10}, {3530, 12076, 10}, {3595, 12077, 10}, {3722, 12078, 1}, {3723, 12079, 1},
      {3724, 12080, 1}, {11400, 12081, 1}, {3727, 12082, 3}, {11101, 12082, 5}, {11201, 12082, 4},
      {11301, 12082, 3}, {3731, 12083, 1}, {3726, 12084, 1}, {5208, 12085, 1}, {4100, 12086, 1},
      {4102, 12087, 1}, {5202, 12092, 1}, {5300, 12088, 1}, {4010, 12089, 1}, {3900, 12090, 1},
      {5209, 12091, 1}, {0, 0, 0}}},
    // Calculated channels.
    {{4100},
     {{4108, 12101, 1}, {4104, 12102, 1}, {4106, 12103, 1}, {4105, 12104, 1}, {4107, 12105, 1},
      {4109, 12106, 1}, {3530, 12107, 1}, {4181, 12108, 1}, {4182, 12109, 1}, {4183, 12110, 1},
      {4110, 12111, 1}, {4111, 12112, 1}, {4130, 12113, 12}, {4151, 12114, 1}, {4142, 12115, 6},
      {4148, 12116, 2}, {4150, 12117, 1}, {4180, 12118, 1}, {4102, 12119, 1}, {4184, 12120, 1},
      {4160, 12121, 10}, {4170, 12122, 8}, {4112, 12123, 10}, {0, 0, 0}}},
    // Open and save file dialogs.
    {{3001, 3006}, {{3038, 12124, 1}, {3034, 12125, 1}, {0, 0, 0}}},
    // Colour choice.
    {{3009}, {{3010, 12126, 15}, {0, 0, 0}}},
    // Bus address table.
    {{11400}, {{3595, 12127, 10}, {5208, 12128, 1}, {0, 0, 0}}},
    // Interface test.
    {{3726}, {{3727, 12129, 3}, {0, 0, 0}}},
    // Linearisation table.
    {{4000},
     {{4001, 12130, 1}, {4003, 12131, 1}, {4002, 12132, 1}, {4004, 12133, 1}, {4005, 12134, 1},
      {4006, 12135, 1}, {4182, 12136, 1}, {4007, 12137, 1}, {4008, 12138, 1}, {0, 0, 0}}},
    // Trigger and recording.
    {{5300},
     {{5321, 12139, 1}, {5322, 12140, 1}, {5323, 12141, 1}, {5324, 12142, 1}, {5320, 12143, 1},
      {5325, 12154, 1}, {5330, 12144, 10}, {5340, 12145, 10}, {5350, 12146, 10}, {5306, 12147, 1},
      {5307, 12148, 1}, {5305, 12149, 1}, {3041, 12149, 1}, {3042, 12149, 1}, {5308, 12150, 1},
      {5309, 12151, 1}, {5310, 12152, 1}, {5311, 12153, 1}, {0, 0, 0}}},
};

}  // namespace

// The returned rows are static constants and stay valid for the whole run. A row such as {3727,
// 12082, 3} gives controls 3727, 3728 and 3729 the same text.
const DlgHintEntry* DialogHintTable(int templateId) {
  if (templateId == 0) return nullptr;
  for (const DialogHintTableDef& table : kDialogHintTables)
    for (int i = 0; i < 10 && table.templates[i]; ++i)
      if (table.templates[i] == templateId) return table.rows;
  return nullptr;
}
