// The DDE server's portable half: the names it answers to, the value slots
// it serves, the tables of conversations and advise links, and the byte
// layout of its data messages. Windows, atoms and data blocks are opaque
// handles here; the window procedure (win/dde_server_win.cpp) posts the
// messages.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  kDdeItems = 4,           // CH1..CH4, input channels 0..3
  kDdeSlots = 10,          // one value text per input channel
  kDdeSlotSize = 30,       // bytes of a slot text
  kDdeConversations = 10,  // at most
  kDdeLinks = 30,          // at most
  kDdeTimeoutMs = 10000,
};

using DdeHandle = uintptr_t;

// Name checks: the service "VELTRANO" on its first 8 characters, the topic
// "VALUE" on at most 7; any letter case; an empty name is accepted.
bool DdeServiceMatches(const char* name);
bool DdeTopicMatches(const char* name);
// The item of a name: the first of CH1..CH4 that occurs anywhere in its
// first 7 characters (any case); -1 for none.
int DdeItemIndex(const char* name);
const char* DdeItemName(int item);

// Value slots: the display text of a channel or a text a client poked.
void DdeSetSlot(int channel, const char* text);
// The slot text as served: an empty slot is a single blank.
const char* DdeSlotText(int channel);
// A poked text: up to the first carriage return, at most 29 characters.
void DdePokeSlot(int channel, const char* data, size_t size);

// Data message bodies after the flags word and the format: plain text
// ("text\r\n" and a zero) for format 1, else the one-cell table. Returns the
// bytes written (0 when out is too small).
size_t DdeTextBody(const char* text, uint8_t* out, size_t size);
size_t DdeTableBody(const char* text, uint8_t* out, size_t size);

struct DdeConversation {
  DdeHandle Server, Client;
  int Terminating;
};

struct DdeLink {
  DdeHandle Server, Client;
  int Item;
  DdeHandle ItemAtom;
  int AckRequested;
  int Deferred;  // notices without data
  int Waiting;   // a data message awaits its acknowledgement
  DdeHandle WaitAtom, WaitData;
  int Format;
  int Pending;  // a newer value arrived while waiting: sent once acknowledged
};

struct DdeTables {
  DdeConversation Conversations[kDdeConversations];
  int ConversationCount;
  DdeLink Links[kDdeLinks];
  int LinkCount;
};
DdeTables& Dde();
void ResetDde();

// 0 added; -1 table full or the server window already has a conversation.
int DdeAddConversation(DdeHandle server, DdeHandle client);
DdeConversation* DdeFindConversation(DdeHandle server);
// Removes a conversation and its links; each removed link is passed to
// release (its waiting atom and data) first.
void DdeRemoveConversation(DdeHandle server, void (*release)(const DdeLink&));

enum : int { kDdeLinkAdded = 0, kDdeLinksFull = -1, kDdeLinkDuplicate = -2, kDdeLinkInvalid = -3 };
int DdeAddLink(const DdeLink& link);
// Removes the conversation's link for item, or all its links for item -1;
// returns how many went.
int DdeRemoveLinks(DdeHandle server, int item, void (*release)(const DdeLink&));
// The conversation's link for item while it waits for an acknowledgement;
// an acknowledgement names its item, so each link is matched by its own and
// acknowledgements in any order reach the right link.
DdeLink* DdeFindWaitingLink(DdeHandle server, int item);
// Each waiting link has its own acknowledgement timer on the conversation
// window, told apart by the item (a conversation has one link per item).
inline unsigned DdeAckTimerId(int item) { return static_cast<unsigned>(item) + 1; }
inline int DdeAckTimerItem(uintptr_t id) { return id >= 1 && id <= kDdeItems ? static_cast<int>(id) - 1 : -1; }

// What an update of an item does to one link.
enum class DdeSend { Data, Notice, Skip };
// Decides for a link of the item: a link that still waits for the
// acknowledgement of its last data message gets nothing now and is marked
// pending, so that no second message is in flight and no waiting atom is
// overwritten; the newest value goes once the acknowledgement comes.
DdeSend DdeUpdateLink(DdeLink& link);
