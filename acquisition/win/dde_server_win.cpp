// The DDE server: other programs read CH1..CH4 (input channels 0..3) by a
// request or an advise link. The main window answers the initiate
// broadcast; each accepted conversation gets a hidden child window of class
// "MultDDECl" that handles all its further messages. Names, slots, tables and
// data layouts are acquisition/dde_tables.
#include <windows.h>
#include <dde.h>

#include <cstdio>
#include <cstring>

#include "acquisition/dde_tables.h"
#include "acquisition/win/dde_server_win.h"
#include "core/shell/win/ui_win.h"
#include "core/model/channel_model.h"

namespace {

enum : int {
  // Shown both for an acknowledgement that timed out and for one that came back negative.
  kMsgAckMissing = 7901,
  kMsgExecute = 7902,
  kMsgLinksFull = 7903,
  kMsgLinkDuplicate = 7904,
};
constexpr WORD kAckPositive = 0x8000;  // the fAck bit of the status word

struct DdeServerState {
  UINT linkFormat = 0;
  int registered = 0;
};
DdeServerState g_server;

HWND Win(DdeHandle h) { return reinterpret_cast<HWND>(h); }
DdeHandle Handle(HWND w) { return reinterpret_cast<DdeHandle>(w); }

// Callback for DdeRemoveLinks and DdeRemoveConversation: gives back what an unanswered update
// still holds. For a link that is not waiting, the atom and block are zero and only the harmless
// KillTimer runs.
void ReleaseWaiting(const DdeLink& l) {
  KillTimer(Win(l.Server), DdeAckTimerId(l.Item));
  if (l.WaitAtom) GlobalDeleteAtom(static_cast<ATOM>(l.WaitAtom));
  if (l.WaitData) GlobalFree(reinterpret_cast<HGLOBAL>(l.WaitData));
}

// Hands the atom on to the client with the message. If posting fails nobody will receive it, so
// the packed parameter and the atom are released here; callers must not touch the atom afterwards.
void PostAck(HWND server, HWND client, bool positive, ATOM atom) {
  const WORD word = positive ? kAckPositive : 0;
  const LPARAM lp = PackDDElParam(WM_DDE_ACK, word, atom);
  if (!PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(server), lp)) {
    FreeDDElParam(WM_DDE_ACK, lp);
    if (atom) GlobalDeleteAtom(atom);
  }
}

// A data block: the DDEDATA header, then the text or the one-cell table.
HGLOBAL MakeData(int item, int format, bool response, bool ackReq) {
  uint8_t body[300];
  const char* text = DdeSlotText(item);
  // CF_TEXT gets the plain text and every other format the table. A body length of 0 means there
  // is nothing to send, and the caller gets null.
  const size_t n = format == CF_TEXT ? DdeTextBody(text, body, sizeof body) : DdeTableBody(text, body, sizeof body);
  if (!n) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(DDEDATA) + n);
  if (!h) return nullptr;
  DDEDATA* d = static_cast<DDEDATA*>(GlobalLock(h));
  if (!d) {
    GlobalFree(h);
    return nullptr;
  }
  memset(d, 0, sizeof(DDEDATA));
  d->fResponse = response ? 1 : 0;
  // fRelease makes the client free the block once it has taken the value, so after a successful
  // post this side frees it only when the update is refused, times out or its link is removed.
  d->fRelease = 1;
  d->fAckReq = ackReq ? 1 : 0;
  d->cfFormat = static_cast<short>(format);
  memcpy(d->Value, body, n);
  GlobalUnlock(h);
  return h;
}

// Posts one data message; on failure the atom and block go at once.
bool PostData(HWND server, HWND client, HGLOBAL data, ATOM atom) {
  const LPARAM lp = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(data), atom);
  if (PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(server), lp)) return true;
  FreeDDElParam(WM_DDE_DATA, lp);
  if (atom) GlobalDeleteAtom(atom);
  if (data) GlobalFree(data);
  return false;
}

void SendToLink(DdeLink& l) {
  HWND server = Win(l.Server), client = Win(l.Client);
  const ATOM atom = GlobalAddAtomA(DdeItemName(l.Item));
  // A deferred link is told only that the value changed: the data handle is null, no
  // acknowledgement is awaited, and the client fetches the value with a request.
  if (l.Deferred) {
    PostData(server, client, nullptr, atom);
    return;
  }
  HGLOBAL data = MakeData(l.Item, l.Format, false, l.AckRequested != 0);
  if (!data) {
    if (atom) GlobalDeleteAtom(atom);
    return;
  }
  if (!PostData(server, client, data, atom)) return;
  // The wait is recorded only after the post succeeded, because PostData has already released the
  // atom and block on failure. The timer id comes from the item, so links of one conversation to
  // different items time out separately.
  if (l.AckRequested) {
    SetTimer(server, DdeAckTimerId(l.Item), kDdeTimeoutMs, nullptr);
    l.Waiting = 1;
    l.WaitAtom = atom;
    l.WaitData = reinterpret_cast<DdeHandle>(data);
  }
}

void SendDdeAdvise(int item) {
  DdeTables& t = Dde();
  for (int i = 0; i < t.LinkCount; ++i) {
    DdeLink& l = t.Links[i];
    if (l.Item != item) continue;
    // Skip sends nothing now. A link still waiting for its acknowledgement can have Pending set,
    // and EndWait then sends the slot's text as it stands at that time.
    if (DdeUpdateLink(l) == DdeSend::Skip) continue;
    SendToLink(l);
  }
}

void ItemName(ATOM atom, char* out, int size) {
  // Cleared first, so atom 0 or a failed lookup gives an empty name. Callers pass 8 bytes, which
  // cuts longer names to 7 characters.
  out[0] = 0;
  if (atom) GlobalGetAtomNameA(atom, out, size);
}

void OnRequest(HWND w, HWND client, LPARAM lp) {
  // Registered formats start at 0xC000 and turn negative as a short: 0xC010 becomes -16368.
  // MakeData casts back to the same 16 bits for cfFormat, so the client sees its own format again.
  const int format = static_cast<short>(LOWORD(lp));
  const ATOM atom = static_cast<ATOM>(HIWORD(lp));
  char name[8];
  ItemName(atom, name, sizeof name);
  const int item = DdeItemIndex(name);
  if (item < 0) {
    PostAck(w, client, false, atom);
    return;
  }
  // Read again with more room, so that the reply carries the item name as the client wrote it and
  // not the shortened copy used for the lookup.
  char full[64] = {};
  GlobalGetAtomNameA(atom, full, sizeof full);
  HGLOBAL data = MakeData(item, format, true, false);
  const ATOM reply = GlobalAddAtomA(full);
  if (data) PostData(w, client, data, reply);
  else if (reply) GlobalDeleteAtom(reply);
  // The reply travels with its own atom reference, so the one that came with the request is given
  // back here. The refusal above reuses the request's atom instead and must not delete it.
  GlobalDeleteAtom(atom);
}

void OnAdvise(HWND w, HWND client, LPARAM lp) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ADVISE, lp, &lo, &hi);
  // Frees only the packing of the two values; the options block and the atom stay valid and are
  // dealt with below.
  FreeDDElParam(WM_DDE_ADVISE, lp);
  const ATOM atom = static_cast<ATOM>(hi);
  char name[8];
  ItemName(atom, name, sizeof name);
  DdeLink link{};
  link.Server = Handle(w);
  link.Client = Handle(client);
  link.Item = DdeItemIndex(name);
  link.ItemAtom = atom;
  bool ok = false;
  if (link.Item >= 0) {
    HGLOBAL options = reinterpret_cast<HGLOBAL>(lo);
    DDEADVISE* a = options ? static_cast<DDEADVISE*>(GlobalLock(options)) : nullptr;
    if (a) {
      link.AckRequested = a->fAckReq;
      link.Deferred = a->fDeferUpd;
      link.Format = a->cfFormat;
      GlobalUnlock(options);
      const int r = DdeAddLink(link);
      if (r == kDdeLinksFull) MsgBoxId(Shell.mainWindow, MB_OK | MB_ICONWARNING, kMsgLinksFull);
      if (r == kDdeLinkDuplicate) MsgBoxId(Shell.mainWindow, MB_OK | MB_ICONWARNING, kMsgLinkDuplicate);
      ok = r == kDdeLinkAdded;
      // Under the DDE protocol the server frees the options block only when it accepts the link.
      // After a negative acknowledgement the block still belongs to the client, so freeing it here
      // would free it twice.
      if (ok) GlobalFree(options);
    }
  }
  PostAck(w, client, ok, atom);
}

void OnUnadvise(HWND w, HWND client, LPARAM lp) {
  const ATOM atom = static_cast<ATOM>(HIWORD(lp));
  int item = -1;
  if (atom) {
    char name[8];
    ItemName(atom, name, sizeof name);
    item = DdeItemIndex(name);
  }
  // Without an atom, item stays -1 and DdeRemoveLinks is asked for the whole conversation. An atom
  // with an unknown name must not reach that case, so it removes nothing and is answered
  // negatively.
  const int removed = (atom && item < 0) ? 0 : DdeRemoveLinks(Handle(w), item, ReleaseWaiting);
  PostAck(w, client, removed > 0, atom);
}

void OnPoke(HWND w, HWND client, LPARAM lp) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_POKE, lp, &lo, &hi);
  FreeDDElParam(WM_DDE_POKE, lp);
  const ATOM atom = static_cast<ATOM>(hi);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(lo);
  char name[8];
  ItemName(atom, name, sizeof name);
  const int item = DdeItemIndex(name);
  DDEPOKE* p = block ? static_cast<DDEPOKE*>(GlobalLock(block)) : nullptr;
  // On refusal the block is only unlocked, never freed, since it remains the client's.
  if (!p || item < 0) {
    if (p) GlobalUnlock(block);
    PostAck(w, client, false, atom);
    return;
  }
  const SIZE_T size = GlobalSize(block);
  // The bytes available to the value, which bound how far DdePokeSlot may read; a block shorter
  // than the header gives 0 instead of wrapping round to a huge size.
  const size_t room = size > sizeof(DDEPOKE) - 1 ? size - (sizeof(DDEPOKE) - 1) : 0;
  DdePokeSlot(item, reinterpret_cast<const char*>(p->Value), room);
  // Read while the block is still locked, because p is no longer valid after the unlock.
  const bool release = p->fRelease != 0;
  GlobalUnlock(block);
  if (release) GlobalFree(block);
  // The acknowledgement goes first: a client that waits for it in a
  // synchronous poke takes the advise update of its own link only after it.
  PostAck(w, client, true, atom);
  SendDdeAdvise(item);
}

void OnExecute(HWND w, HWND client, LPARAM lp) {
  HGLOBAL command = reinterpret_cast<HGLOBAL>(lp);
  const char* text = command ? static_cast<const char*>(GlobalLock(command)) : nullptr;
  WORD status = 0;
  char copy[101] = {};
  if (text) {
    // The command is only copied for display, at most 100 characters, and is not carried out. The
    // copy is needed because the acknowledgement returns the block to the client before the box is
    // shown.
    snprintf(copy, sizeof copy, "%.100s", text);
    GlobalUnlock(command);
    status = kAckPositive;
  }
  // The command handle goes back in the acknowledgement so that the client can free it; it is not
  // freed here.
  const LPARAM reply = PackDDElParam(WM_DDE_ACK, status, reinterpret_cast<UINT_PTR>(command));
  if (!PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(w), reply)) FreeDDElParam(WM_DDE_ACK, reply);
  if (text) MsgBoxId(Shell.mainWindow, MB_OK, kMsgExecute, copy);
}

// Ends a link's wait for its acknowledgement: a refused or missing one drops
// the update (the client owns nothing of it); a value that came meanwhile
// goes out now.
void EndWait(HWND w, DdeLink& l, bool positive, ATOM ackAtom) {
  KillTimer(w, DdeAckTimerId(l.Item));
  if (!positive) {
    if (l.WaitData) GlobalFree(reinterpret_cast<HGLOBAL>(l.WaitData));
    // When the acknowledgement brought the same atom, OnAck deletes it, so deleting it here too
    // would drop one reference too many. The timer passes 0, and then the atom is deleted here.
    if (l.WaitAtom && l.WaitAtom != ackAtom) GlobalDeleteAtom(static_cast<ATOM>(l.WaitAtom));
  }
  // The wait is cleared before resending, because SendToLink may start a new wait in these same
  // fields and restart the timer under the same id.
  l.Waiting = 0;
  l.WaitAtom = l.WaitData = 0;
  if (l.Pending) {
    l.Pending = 0;
    SendToLink(l);
  }
}

// An acknowledgement names its item: it ends the wait of that item's link
// only, whatever order the client answers in.
void OnAck(HWND w, LPARAM lp) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi);
  FreeDDElParam(WM_DDE_ACK, lp);
  const WORD status = static_cast<WORD>(lo);
  const ATOM atom = static_cast<ATOM>(hi);
  char name[8];
  ItemName(atom, name, sizeof name);
  const int item = atom ? DdeItemIndex(name) : -1;
  DdeLink* l = item >= 0 ? DdeFindWaitingLink(Handle(w), item) : nullptr;
  const bool positive = (status & kAckPositive) != 0;
  if (l) EndWait(w, *l, positive, atom);
  if (atom) GlobalDeleteAtom(atom);
  // The box comes last: it handles further messages while it is open, and those may remove the
  // link that l points to.
  if (!positive) MsgBoxId(Shell.mainWindow, MB_OK | MB_ICONWARNING, kMsgAckMissing);
}

// A link's acknowledgement did not come in time.
void OnAckTimer(HWND w, UINT_PTR id) {
  // Windows timers repeat, so this one is stopped even when no link is waiting any more.
  KillTimer(w, id);
  const int item = DdeAckTimerItem(id);
  DdeLink* l = item >= 0 ? DdeFindWaitingLink(Handle(w), item) : nullptr;
  if (!l) return;
  EndWait(w, *l, false, 0);
  MsgBoxId(Shell.mainWindow, MB_OK | MB_ICONWARNING, kMsgAckMissing);
}

void OnTerminate(HWND w, HWND client) {
  DdeConversation* c = DdeFindConversation(Handle(w));
  // If this side began the ending, the message is the client's reply and gets no answer; otherwise
  // the client is still owed one.
  if (c && !c->Terminating) PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(w), 0);
  // Must precede DestroyWindow, since ReleaseWaiting stops timers that belong to this window.
  DdeRemoveConversation(Handle(w), ReleaseWaiting);
  DestroyWindow(w);
}

}  // namespace

extern "C" LRESULT CALLBACK DDEWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Holds the client window for DDE messages only; for WM_TIMER the same parameter is the timer
  // id.
  HWND client = reinterpret_cast<HWND>(wp);
  switch (m) {
    case WM_DDE_REQUEST: OnRequest(w, client, lp); return 0;
    case WM_DDE_ADVISE: OnAdvise(w, client, lp); return 0;
    case WM_DDE_UNADVISE: OnUnadvise(w, client, lp); return 0;
    case WM_DDE_POKE: OnPoke(w, client, lp); return 0;
    case WM_DDE_EXECUTE: OnExecute(w, client, lp); return 0;
    case WM_DDE_ACK: OnAck(w, lp); return 0;
    case WM_TIMER: OnAckTimer(w, wp); return 0;
    case WM_DDE_TERMINATE: OnTerminate(w, client); return 0;
    default: break;
  }
  return DefWindowProcA(w, m, wp, lp);
}

int RegisterDDEClass(HINSTANCE instance) {
  g_server.linkFormat = RegisterClipboardFormatA("Link");
  if (!g_server.linkFormat) return 0;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DDEWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "MultDDECl";
  if (!RegisterClassA(&wc)) return 0;
  // Set only after both registrations succeeded; until then DDEInitiate ignores every broadcast.
  g_server.registered = 1;
  return 1;
}

void DDEInitiate(HWND main, HWND client, LPARAM lp) {
  if (!g_server.registered) return;
  const ATOM service = static_cast<ATOM>(LOWORD(lp)), topic = static_cast<ATOM>(HIWORD(lp));
  char name[16] = {};
  // A zero service or topic atom is a wildcard and matches. Nine bytes hold the eight characters
  // of the service name and the final zero.
  if (service) {
    GlobalGetAtomNameA(service, name, 9);
    if (!DdeServiceMatches(name)) return;
  }
  if (topic) {
    GlobalGetAtomNameA(topic, name, 8);
    if (!DdeTopicMatches(name)) return;
  }
  HWND w = CreateWindowA("MultDDECl", "MultDDEServer", WS_CHILD, 0, 0, 0, 0, main, nullptr, Shell.instance, nullptr);
  if (!w) return;
  // Entered in the table before the client is told of the window, so that its first message
  // already finds the conversation. A refused entry takes the window down again.
  if (DdeAddConversation(Handle(w), Handle(client)) < 0) {
    DestroyWindow(w);
    return;
  }
  const ATOM a = GlobalAddAtomA("VELTRANO"), t = GlobalAddAtomA("VALUE");
  // The initiate answer is sent, not posted, with the atoms directly in the parameter. A result of
  // 0 is taken to mean that the client did not take them over.
  if (!SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(w), MAKELPARAM(a, t))) {
    GlobalDeleteAtom(a);
    GlobalDeleteAtom(t);
  }
}

void PublishDdeValue(int channel) {
  if (channel < 0 || channel >= kDdeSlots) return;
  ChannelModelState& m = ChannelModel();
  if (!m.Channels) return;
  const SampleValue& v = m.Channels->Published(channel).Slots[kSlotDisplay];
  if (v.State != kStateEmpty) {
    // The published text may fill its array without a final zero, so it is copied into one byte
    // more and terminated there.
    char text[sizeof v.Text + 1];
    memcpy(text, v.Text, sizeof v.Text);
    text[sizeof v.Text] = 0;
    DdeSetSlot(channel, text);
  } else {
    DdeSetSlot(channel, "");
  }
  // Channels from kDdeItems up to kDdeSlots - 1 have their slot stored but notify no links.
  if (channel < kDdeItems) SendDdeAdvise(channel);
}

void DDETerminateAll() {
  DdeTables& t = Dde();
  for (int i = 0; i < t.ConversationCount; ++i) {
    // Marked so that OnTerminate takes the client's message as the reply and does not send
    // another. Posting runs no handler here, so the table does not shrink during this loop.
    t.Conversations[i].Terminating = 1;
    PostMessageA(Win(t.Conversations[i].Client), WM_DDE_TERMINATE,
                 reinterpret_cast<WPARAM>(Win(t.Conversations[i].Server)), 0);
  }
  const DWORD start = GetTickCount();
  bool terminated = false;
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it gives 32
  // ms. Conversations still open at the timeout are left as they are.
  while (GetTickCount() - start < static_cast<DWORD>(kDdeTimeoutMs)) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) {
      if (!Dde().ConversationCount) break;
      Sleep(10);
      continue;
    }
    if (msg.message == WM_DDE_TERMINATE) terminated = true;
    // Dispatching a terminate runs OnTerminate, which removes the conversation; that is how the
    // count this loop waits for reaches 0.
    DispatchMessageA(&msg);
    if (terminated && !Dde().ConversationCount) break;
  }
}
