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
//   dde_client rects OUT
//
// writes "x y w h" of each channel window's client area, relative to the
// main window's outer rectangle (the picture that "uidriver shot" saves).
#include <windows.h>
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

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "rects")) return Rects(argv[2]);
  if (argc < 3) return 2;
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
