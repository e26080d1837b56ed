// A DDE client of the kind spreadsheets are: it talks to the running program
// through the platform's DDE management library.
//
//   dde_client OUT SECONDS [ITEM] [POKE_TEXT]
//
// Connects to service "VELTRANO", topic "VALUE"; writes "request <text>" for
// a one-time request of ITEM (default CH1), holds a hot link on it and writes
// "advise <text>" for every value it delivers for SECONDS seconds. With
// POKE_TEXT it pokes that text into the item after one second. Also writes
// "request CH9 refused" when the server refuses an unknown item. The hot link
// ends early when a file named OUT.stop appears, so that a script can hold it
// for exactly as long as it needs. Exit code 0 when connected, 1 otherwise.
//
//   dde_client raw OUT SECONDS
//
// talks with the bare DDE messages instead of the library: two client
// windows of this one program each broadcast an initiate ("raw conversations
// N" counts the servers that answered). Conversation A holds links on CH1
// and CH2 that ask for acknowledgements; it acknowledges every CH1 value at
// once, leaves the first CH2 value unanswered ("withheld A CH2") and
// acknowledges the later ones. Conversation B holds a link on CH1 without
// acknowledgements. Every value is written as "data A|B ITEM <text>" and
// every acknowledgement of an advise as "ack A|B ITEM positive|negative".
// Ends after SECONDS or when OUT.stop appears.
//
//   dde_client two OUT
//
// opens two conversations at once through the library and writes
// "library conversations N".
//
//   dde_client rects OUT
//
// writes "x y w h" of each channel window's client area, relative to the
// main window's outer rectangle (the picture that "uidriver shot" saves).
#include <windows.h>
#include <dde.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD g_inst = 0;
FILE* g_out = nullptr;
char g_stop[MAX_PATH] = "";

void WriteData(const char* what, HDDEDATA data) {
  char text[128] = {};
  if (data) DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
  // The server ends each text with CR LF.
  char* end = strpbrk(text, "\r\n");
  if (end) *end = 0;
  fprintf(g_out, "%s %s\n", what, text);
  fflush(g_out);
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    WriteData("advise", data);
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (g_stop[0] && GetFileAttributesA(g_stop) != INVALID_FILE_ATTRIBUTES) return;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
}

// The bare-message client.
struct RawConversation {
  HWND self, server;
  int ch2Values;
};
RawConversation g_raw[2];
bool g_initiating = false;

char RawName(HWND w) { return w == g_raw[1].self ? 'B' : 'A'; }

void RawItem(ATOM atom, char* name, int size) {
  name[0] = 0;
  if (atom) GlobalGetAtomNameA(atom, name, size);
}

LRESULT RawData(HWND w, LPARAM lp) {
  RawConversation& c = g_raw[RawName(w) - 'A'];
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_DATA, lp, &lo, &hi);
  FreeDDElParam(WM_DDE_DATA, lp);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(lo);
  const ATOM atom = static_cast<ATOM>(hi);
  char name[16], text[64] = {};
  RawItem(atom, name, sizeof name);
  bool ackReq = false, release = false;
  if (DDEDATA* d = block ? static_cast<DDEDATA*>(GlobalLock(block)) : nullptr) {
    ackReq = d->fAckReq != 0;
    release = d->fRelease != 0;
    strncpy(text, reinterpret_cast<const char*>(d->Value), sizeof text - 1);
    GlobalUnlock(block);
  }
  if (char* end = strpbrk(text, "\r\n")) *end = 0;
  fprintf(g_out, "data %c %s %s\n", RawName(w), name, text);
  if (RawName(w) == 'A' && !strcmp(name, "CH2") && c.ch2Values++ == 0) {
    // Left unanswered: the server drops it after its time-out and owns the
    // block and the atom until then.
    fprintf(g_out, "withheld A CH2\n");
  } else if (ackReq) {
    if (release && block) GlobalFree(block);
    const LPARAM ack = PackDDElParam(WM_DDE_ACK, 0x8000, atom);
    if (!PostMessageA(c.server, WM_DDE_ACK, reinterpret_cast<WPARAM>(w), ack)) FreeDDElParam(WM_DDE_ACK, ack);
  } else {
    if (release && block) GlobalFree(block);
    if (atom) GlobalDeleteAtom(atom);
  }
  fflush(g_out);
  return 0;
}

LRESULT CALLBACK RawProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  RawConversation& c = g_raw[RawName(w) - 'A'];
  switch (m) {
    case WM_DDE_ACK: {
      if (g_initiating) {
        // The answer to the initiate: the first server is the partner; the
        // atoms are this client's to delete.
        if (!c.server) c.server = reinterpret_cast<HWND>(wp);
        else PostMessageA(reinterpret_cast<HWND>(wp), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(w), 0);
        if (LOWORD(lp)) GlobalDeleteAtom(LOWORD(lp));
        if (HIWORD(lp)) GlobalDeleteAtom(HIWORD(lp));
        return 1;
      }
      UINT_PTR lo = 0, hi = 0;
      UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi);
      FreeDDElParam(WM_DDE_ACK, lp);
      char name[16];
      RawItem(static_cast<ATOM>(hi), name, sizeof name);
      fprintf(g_out, "ack %c %s %s\n", RawName(w), name, (lo & 0x8000) ? "positive" : "negative");
      fflush(g_out);
      if (hi) GlobalDeleteAtom(static_cast<ATOM>(hi));
      return 0;
    }
    case WM_DDE_DATA: return RawData(w, lp);
    case WM_DDE_TERMINATE:
      if (reinterpret_cast<HWND>(wp) == c.server) c.server = nullptr;
      return 0;
    default: return DefWindowProcA(w, m, wp, lp);
  }
}

void RawAdvise(const RawConversation& c, const char* item, bool ackReq) {
  HGLOBAL options = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(DDEADVISE));
  if (!options) return;
  DDEADVISE* a = static_cast<DDEADVISE*>(GlobalLock(options));
  a->fAckReq = ackReq ? 1 : 0;
  a->fDeferUpd = 0;
  a->cfFormat = CF_TEXT;
  GlobalUnlock(options);
  const LPARAM lp = PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(options), GlobalAddAtomA(item));
  if (!PostMessageA(c.server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(c.self), lp)) FreeDDElParam(WM_DDE_ADVISE, lp);
}

int Raw(int seconds) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RawProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VeltranoRawDdeClient";
  if (!RegisterClassA(&wc)) return 1;
  for (RawConversation& c : g_raw)
    c.self = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  int connected = 0;
  for (RawConversation& c : g_raw) {
    for (int i = 0; i < 100 && !c.server; ++i) {
      const ATOM service = GlobalAddAtomA("VELTRANO"), topic = GlobalAddAtomA("VALUE");
      g_initiating = true;
      DWORD_PTR result = 0;
      SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(c.self),
                          MAKELPARAM(service, topic), SMTO_ABORTIFHUNG, 2000, &result);
      g_initiating = false;
      GlobalDeleteAtom(service);
      GlobalDeleteAtom(topic);
      if (!c.server) Pump(100);
    }
    if (c.server) ++connected;
  }
  fprintf(g_out, "raw conversations %d\n", connected);
  fflush(g_out);
  if (g_raw[0].server) {
    RawAdvise(g_raw[0], "CH1", true);
    RawAdvise(g_raw[0], "CH2", true);
  }
  if (g_raw[1].server) RawAdvise(g_raw[1], "CH1", false);
  Pump(static_cast<DWORD>(seconds) * 1000);
  for (RawConversation& c : g_raw)
    if (c.server) PostMessageA(c.server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(c.self), 0);
  const DWORD start = GetTickCount();
  while ((g_raw[0].server || g_raw[1].server) && GetTickCount() - start < 5000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(20);
  }
  fprintf(g_out, "done\n");
  fclose(g_out);
  return connected ? 0 : 1;
}

}  // namespace

int Rects(const char* path) {
  HWND main = FindWindowA("MultMWCl", nullptr);
  if (!main) return 1;
  FILE* out = fopen(path, "w");
  if (!out) return 2;
  RECT outer;
  GetWindowRect(main, &outer);
  for (HWND w = FindWindowExA(main, nullptr, "MultChWCl", nullptr); w;
       w = FindWindowExA(main, w, "MultChWCl", nullptr)) {
    if (!IsWindowVisible(w)) continue;
    RECT r;
    GetClientRect(w, &r);
    POINT o = {0, 0};
    ClientToScreen(w, &o);
    fprintf(out, "%ld %ld %ld %ld\n", static_cast<long>(o.x - outer.left), static_cast<long>(o.y - outer.top),
            static_cast<long>(r.right), static_cast<long>(r.bottom));
  }
  fclose(out);
  return 0;
}

int Two(const char* path) {
  FILE* out = fopen(path, "w");
  if (!out) return 2;
  if (DdeInitializeA(&g_inst, Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 1;
  HSZ service = DdeCreateStringHandleA(g_inst, "VELTRANO", CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, "VALUE", CP_WINANSI);
  HCONV conv[2] = {};
  int connected = 0;
  for (HCONV& c : conv) {
    c = DdeConnect(g_inst, service, topic, nullptr);
    if (c) ++connected;
  }
  fprintf(out, "library conversations %d\n", connected);
  for (HCONV c : conv)
    if (c) DdeDisconnect(c);
  DdeUninitialize(g_inst);
  fclose(out);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "rects")) return Rects(argv[2]);
  if (argc < 3) return 2;
  if (!strcmp(argv[1], "raw")) {
    if (argc < 4) return 2;
    g_out = fopen(argv[2], "w");
    if (!g_out) return 2;
    snprintf(g_stop, sizeof g_stop, "%s.stop", argv[2]);
    return Raw(atoi(argv[3]));
  }
  if (!strcmp(argv[1], "two")) return Two(argv[2]);
  g_out = fopen(argv[1], "w");
  if (!g_out) return 2;
  snprintf(g_stop, sizeof g_stop, "%s.stop", argv[1]);
  const int seconds = atoi(argv[2]);
  const char* itemName = argc > 3 ? argv[3] : "CH1";
  const char* poke = argc > 4 ? argv[4] : nullptr;
  if (DdeInitializeA(&g_inst, Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 1;
  HSZ service = DdeCreateStringHandleA(g_inst, "VELTRANO", CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, "VALUE", CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(g_inst, itemName, CP_WINANSI);
  HSZ unknown = DdeCreateStringHandleA(g_inst, "CH9", CP_WINANSI);
  HCONV conv = nullptr;
  for (int i = 0; i < 100 && !conv; ++i) {
    conv = DdeConnect(g_inst, service, topic, nullptr);
    if (!conv) Pump(100);
  }
  if (!conv) {
    fprintf(g_out, "no conversation\n");
    fclose(g_out);
    return 1;
  }
  fprintf(g_out, "connected\n");
  DWORD result = 0;
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, &result);
  WriteData("request", data);
  if (data) DdeFreeDataHandle(data);
  data = DdeClientTransaction(nullptr, 0, conv, unknown, CF_TEXT, XTYP_REQUEST, 5000, &result);
  fprintf(g_out, "request CH9 %s\n", data ? "answered" : "refused");
  if (data) DdeFreeDataHandle(data);
  if (!DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 5000, &result))
    fprintf(g_out, "advise refused\n");
  fflush(g_out);
  if (poke) {
    Pump(1000);
    char text[64];
    snprintf(text, sizeof text, "%s\r\nmore text", poke);
    const bool ok = DdeClientTransaction(reinterpret_cast<LPBYTE>(text), static_cast<DWORD>(strlen(text) + 1), conv,
                                         item, CF_TEXT, XTYP_POKE, 5000, &result) != nullptr;
    fprintf(g_out, "poke %s\n", ok ? "accepted" : "refused");
    fflush(g_out);
    Pump(static_cast<DWORD>(seconds > 1 ? seconds - 1 : 0) * 1000);
  } else {
    Pump(static_cast<DWORD>(seconds) * 1000);
  }
  DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTOP, 5000, &result);
  DdeDisconnect(conv);
  DdeUninitialize(g_inst);
  fprintf(g_out, "done\n");
  fclose(g_out);
  return 0;
}
