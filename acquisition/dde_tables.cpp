// The DDE server's names, slots, tables and data layouts.
#include "acquisition/dde_tables.h"

#include <cctype>
#include <cstring>

namespace {

// Holds the DDE server's process-wide state and the operations on it. Channel texts enter through
// DdeSetSlot, directly or by way of DdePokeSlot, leave through DdeSlotText, and the two body
// builders lay a text out as message bytes. Conversations and links sit in packed arrays whose
// live entries come first, keyed by the server handle. Removal closes the gap at once, so a
// pointer into either table is good only until the next removal or reset.
struct DdeState {
  char slots[kDdeSlots][kDdeSlotSize] = {};
  DdeTables tables = {};
};
DdeState g_dde;

const char* const kItems[kDdeItems] = {"CH1", "CH2", "CH3", "CH4"};

// Case-insensitive comparison of the first n characters of a with b whole.
bool SameName(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i < n && a[i] && b[i]; ++i)
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
  if (i == n) return true;
  // Reached when a string ends before n characters, so both must end here. With n = 7, "value"
  // matches "VALUE" but "VALUES" does not.
  return a[i] == 0 && b[i] == 0;
}

void Put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool DdeServiceMatches(const char* name) { return !name || !name[0] || SameName(name, "VELTRANO", 8); }
bool DdeTopicMatches(const char* name) { return !name || !name[0] || SameName(name, "VALUE", 7); }

int DdeItemIndex(const char* name) {
  if (!name) return -1;
  char upper[8] = {};
  for (int i = 0; i < 7 && name[i]; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
  // The lowest item wins, not the leftmost: "CH2CH1" gives 0. The name must fit whole in the 7
  // copied characters, so "INPUTCH1" gives -1.
  for (int k = 0; k < kDdeItems; ++k)
    if (strstr(upper, kItems[k])) return k;
  return -1;
}

const char* DdeItemName(int item) { return item >= 0 && item < kDdeItems ? kItems[item] : ""; }

void DdeSetSlot(int channel, const char* text) {
  if (channel < 0 || channel >= kDdeSlots) return;
  char* s = g_dde.slots[channel];
  size_t n = text ? strlen(text) : 0;
  if (n > kDdeSlotSize - 1) n = kDdeSlotSize - 1;
  if (n) memcpy(s, text, n);
  // A null or empty text leaves n at 0, which empties the slot.
  s[n] = 0;
}

const char* DdeSlotText(int channel) {
  if (channel < 0 || channel >= kDdeSlots || !g_dde.slots[channel][0]) return " ";
  return g_dde.slots[channel];
}

void DdePokeSlot(int channel, const char* data, size_t size) {
  if (channel < 0 || channel >= kDdeSlots) return;
  char text[kDdeSlotSize] = {};
  size_t n = 0;
  // The data needs no terminator, since size bounds the read; the zero-filled buffer supplies one.
  while (n < size && n < kDdeSlotSize - 1 && data[n] && data[n] != '\r') {
    text[n] = data[n];
    ++n;
  }
  DdeSetSlot(channel, text);
}

size_t DdeTextBody(const char* text, uint8_t* out, size_t size) {
  const size_t n = strlen(text);
  if (size < n + 3) return 0;
  memcpy(out, text, n);
  out[n] = '\r';
  out[n + 1] = '\n';
  out[n + 2] = 0;
  return n + 3;
}

size_t DdeTableBody(const char* text, uint8_t* out, size_t size) {
  size_t n = strlen(text);
  // The length must fit the single byte at out[12], so longer text is cut.
  if (n > 255) n = 255;
  const size_t total = 12 + 1 + n + 1;
  if (size < total) return 0;
  // Table record (16, length 4: one row, one column), then the string
  // record (2) with its length, the text's length byte, the text and a zero.
  Put16(out, 16);
  Put16(out + 2, 4);
  Put16(out + 4, 1);
  Put16(out + 6, 1);
  Put16(out + 8, 2);
  // Counts the length byte and the text but not the final zero: "1.5" gives 4 here, 3 in out[12]
  // and a total of 17 bytes.
  Put16(out + 10, static_cast<unsigned>(n + 1));
  out[12] = static_cast<uint8_t>(n);
  memcpy(out + 13, text, n);
  out[13 + n] = 0;
  return total;
}

DdeTables& Dde() { return g_dde.tables; }
// Clears slots and tables without calling any release, so waiting atoms and data must be released
// beforehand.
void ResetDde() { g_dde = DdeState(); }

DdeConversation* DdeFindConversation(DdeHandle server) {
  DdeTables& t = g_dde.tables;
  for (int i = 0; i < t.ConversationCount; ++i)
    if (t.Conversations[i].Server == server) return &t.Conversations[i];
  return nullptr;
}

int DdeAddConversation(DdeHandle server, DdeHandle client) {
  DdeTables& t = g_dde.tables;
  if (t.ConversationCount >= kDdeConversations || DdeFindConversation(server)) return -1;
  t.Conversations[t.ConversationCount++] = DdeConversation{server, client, 0};
  return 0;
}

void DdeRemoveConversation(DdeHandle server, void (*release)(const DdeLink&)) {
  DdeRemoveLinks(server, -1, release);
  DdeTables& t = g_dde.tables;
  for (int i = 0; i < t.ConversationCount; ++i)
    if (t.Conversations[i].Server == server) {
      // The last conversation fills the gap, so order is not kept here.
      t.Conversations[i] = t.Conversations[--t.ConversationCount];
      t.Conversations[t.ConversationCount] = DdeConversation{};
      return;
    }
}

int DdeAddLink(const DdeLink& link) {
  if (link.Item < 0 || link.Item >= kDdeItems) return kDdeLinkInvalid;
  DdeTables& t = g_dde.tables;
  // Checked before duplicates, so a repeated link in a full table reports kDdeLinksFull.
  if (t.LinkCount >= kDdeLinks) return kDdeLinksFull;
  for (int i = 0; i < t.LinkCount; ++i)
    if (t.Links[i].Server == link.Server && t.Links[i].Item == link.Item) return kDdeLinkDuplicate;
  DdeLink& l = t.Links[t.LinkCount++];
  l = link;
  // Waiting state is never taken from the caller; a new link starts with nothing in flight.
  l.Waiting = 0;
  l.Pending = 0;
  l.WaitAtom = l.WaitData = 0;
  return kDdeLinkAdded;
}

int DdeRemoveLinks(DdeHandle server, int item, void (*release)(const DdeLink&)) {
  DdeTables& t = g_dde.tables;
  int removed = 0;
  for (int i = 0; i < t.LinkCount;) {
    DdeLink& l = t.Links[i];
    if (l.Server == server && (item < 0 || l.Item == item)) {
      // Only waiting links are released, while the entry is still intact. The callback must not
      // change the link table, as l points into it.
      if (release && l.Waiting) release(l);
      // Table order is kept: advise updates go out in it.
      memmove(&t.Links[i], &t.Links[i + 1], sizeof(DdeLink) * static_cast<size_t>(t.LinkCount - i - 1));
      --t.LinkCount;
      t.Links[t.LinkCount] = DdeLink{};
      ++removed;
    } else {
      // Advances only when nothing was removed, because the next link has just moved into position
      // i.
      ++i;
    }
  }
  return removed;
}

DdeLink* DdeFindWaitingLink(DdeHandle server, int item) {
  DdeTables& t = g_dde.tables;
  for (int i = 0; i < t.LinkCount; ++i)
    if (t.Links[i].Server == server && t.Links[i].Waiting && t.Links[i].Item == item)
      return &t.Links[i];
  return nullptr;
}

DdeSend DdeUpdateLink(DdeLink& link) {
  if (link.Waiting) {
    // A flag, not a count: several updates during one wait leave a single resend.
    link.Pending = 1;
    return DdeSend::Skip;
  }
  link.Pending = 0;
  // Waiting is not set here; until the caller sets it, another update sends again.
  return link.Deferred ? DdeSend::Notice : DdeSend::Data;
}
