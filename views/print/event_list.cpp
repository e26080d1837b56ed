/*
 * Stores event texts as fixed-size rows in one growing heap block, and turns event codes into
 * short names. Readers get the list itself, but its capacity is kept beside it, so rows must be
 * added and freed only through AddEventText and ClearEventList. Growing may move the block, which
 * invalidates row pointers taken earlier.
 */
#include "views/print/event_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct EventListStore {
  EventList list;
  int capacity = 0;
};
EventListStore g_events;

// The event channels' letter groups, three phases each, in code order.
const char* const kEventGroups[16] = {"DIP", "SWL", "INT", "OVV", "UNV", "TRN", "RVC", "FLK",
                                      "THD", "UNB", "FRQ", "OVI", "HAR", "MSV", "PST", "PLT"};

}  // namespace

EventList& ProgramEventList() { return g_events.list; }

void ClearEventList() {
  std::free(g_events.list.texts);
  g_events.list.texts = nullptr;
  g_events.list.count = 0;
  g_events.capacity = 0;
}

int AddEventText(const char* text) {
  EventList& list = g_events.list;
  if (list.count == g_events.capacity) {
    int grown = g_events.capacity ? g_events.capacity * 2 : 64;
    // On failure the old block stays valid and the list is unchanged.
    void* block = std::realloc(list.texts, static_cast<size_t>(grown) * kEventTextSize);
    if (!block) return 0;
    list.texts = static_cast<char (*)[kEventTextSize]>(block);
    g_events.capacity = grown;
  }
  std::snprintf(list.texts[list.count], kEventTextSize, "%s", text ? text : "");
  ++list.count;
  return 1;
}

const char* EventKindName(int code) {
  static char name[8];
  name[0] = '\0';
  if (code >= kFirstEventKind && code <= kLastEventKind) {
    // Code 2436 gives k = 4: group 1, phase 2, "SWL2".
    int k = code - kFirstEventKind;
    std::snprintf(name, sizeof name, "%s%d", kEventGroups[k / 3], k % 3 + 1);
  }
  return name;
}
