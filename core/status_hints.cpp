/*
 * Decides what the status bar's first part and progress show, and maps window rectangles to hint
 * ids. StatusSetText arbitrates between hints and busy texts and sets the mode on which the
 * progress functions depend. SetHintRegionModel maintains the list that FindHintRegion searches.
 * StatusSetText and StatusSetProgress return 0 when they left the shown text and progress alone.
 */
#include "core/status_hints.h"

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
  // This must run while h is still valid, before the erase. Under a busy text the call only
  // forgets the hint fields and leaves part0 as it is.
  if (m.hintId == h.id && m.hintWindow == h.window) StatusSetText(m, kBusyHint, 0, nullptr, nullptr);
  r.regions.erase(r.regions.begin() + static_cast<long>(i));
}

}  // namespace

int StatusSetText(StatusBarModel& m, int mode, int id, const char* literal, TextLookup lookup) {
  const bool busy = (m.mode & ~kBusyHint) != 0;
  if ((mode & kBusyHint) && busy) {
    ForgetHint(m);
    return 0;
  }
  if (mode & (kBusyHint | kBusyText)) {
    ForgetHint(m);
    char text[300] = "";
    if (literal) {
      snprintf(text, 240, "%s", literal);
    } else if (id > 0 && lookup) {
      lookup(id, text, 240);
    }
    if (mode & kBusyHint) {
      m.hintId = literal ? -1 : id;
      if (literal) m.hintText = text;
      if (mode & (kBusyText | kBusyCancel | kBusyProgress)) return 0;
    }
    if ((mode & kBusyCancel) && lookup) {
      char esc[100] = "";
      lookup(6801, esc, sizeof esc);
      // The text holds at most 239 characters when it comes from a literal, so at least 51 bytes
      // remain here for the suffix.
      size_t len = strlen(text);
      snprintf(text + len, 290 - len, "%s%s", text[0] ? "  " : "", esc);
    }
    // These tests read the outgoing mode, so they must come before the assignment to m.mode.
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
  return 0;
}

int StatusSetProgress(StatusBarModel& m, int perMille) {
  if (!(m.mode & kBusyProgress) || perMille == m.progress) return 0;
  m.progress = perMille > 1000 ? 1000 : perMille;
  return 1;
}

int ProgressSplit(const StatusBarModel& m, int left, int right) {
  // Multiplying before dividing keeps the precision: left 10, right 210 and progress 250 give 10 +
  // 200 * 250 / 1000 = 60.
  if ((m.mode & kBusyProgress) && m.progress > 0) return left + (right - left) * m.progress / 1000;
  return left;
}

void ProgressText(const StatusBarModel& m, char* out, int size) {
  if (m.progress >= 0) snprintf(out, size, "%d %%", m.progress / 10);
  else if (size > 0) out[0] = 0;
}

void SetHintRegionModel(HintRegistry& r, StatusBarModel& m, const void* window, const int* rect, int id,
                        const void* owner) {
  if (owner && !window) {
    // Going backwards keeps the remaining indices right, since each erase shifts the later regions
    // down.
    for (size_t i = r.regions.size(); i-- > 0;)
      if (r.regions[i].owner == owner) RemoveAt(r, m, i);
    return;
  }
  // A null window without an owner turns into the remove-everything case below, whatever id and
  // rect were passed.
  if (!window) id = -1;
  if (id == -1) rect = nullptr;
  if (!rect && id == -1) {
    for (size_t i = r.regions.size(); i-- > 0;)
      if (!window || r.regions[i].window == window) RemoveAt(r, m, i);
    return;
  }
  for (size_t i = 0; i < r.regions.size(); ++i) {
    HintRegion& h = r.regions[i];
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
  if (rect && r.regions.size() < kMaxHintRegions && id > 0 && window)
    r.regions.push_back({rect[0], rect[1], rect[2], rect[3], id, window, owner});
}

// Edges are inclusive and the earliest region wins where several overlap. The result points into
// the registry, so use it before regions are added or removed.
const HintRegion* FindHintRegion(const HintRegistry& r, const void* window, int x, int y) {
  for (const HintRegion& h : r.regions)
    if (h.window == window && x >= h.left && x <= h.right && y >= h.top && y <= h.bottom) return &h;
  return nullptr;
}
