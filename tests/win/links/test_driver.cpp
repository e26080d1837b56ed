// A driver library for the host tests only. It carries the real driver frame
// (identity handshake, version, lamp callback) and answers the live entry
// points of one family with scripted value texts:
//   family K: slot s of a found address (2 to 253) answers data point d
//             with "!s.d";
//             its set-up dialog edits the address table through the
//             program's callback, picks speed 2 and COM index 5 (with
//             VT_TEST_DRIVER_FPE set it raises a floating-point fault first);
//   family R: two meters with four items each; each text fills all 20 bytes;
//   family O: two devices; each started reading yields "<channel>.5" once.
// TestCallLog() gives a record of the arguments that arrived, so that a test
// sees what crossed the library boundary.
#include <windows.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {static_cast<char>('A' + TEST_FAMILY_INDEX), TEST_FAMILY_INDEX,
                                       6250 + TEST_FAMILY_INDEX, "TEST drv " TEST_FAMILY_TEXT};

namespace {

char g_log[2048];

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  size_t used = strlen(g_log);
  va_list args;
  va_start(args, format);
  vsnprintf(g_log + used, sizeof g_log - used, format, args);
  va_end(args);
}

}  // namespace

extern "C" int __stdcall TestCallLog(char* out, int size) {
  snprintf(out, static_cast<size_t>(size), "%s", g_log);
  g_log[0] = 0;
  return static_cast<int>(strlen(out));
}

extern "C" int __stdcall MONITORCLOSE() {
  Log("close;");
  FrameSetCommLed(-1);
  return 0;
}

#if TEST_FAMILY_INDEX == 10
extern "C" int __stdcall MONITOROPEN(int code, void* port, int* found, int speed, int* addresses) {
  Log("open %d %s %d;", code, port ? "port" : "none", speed);
  int highest = -1;
  // No logger answers at the top address 254.
  for (int k = 0; k < 10; ++k) {
    found[k] = addresses && addresses[k] >= 2 && addresses[k] < 254;
    if (found[k]) highest = k;
  }
  FrameSetCommLed(0);
  return highest + 1;
}

extern "C" void* __stdcall PRINTERDCFUN(void* callback) {
  Log("printer %p;", callback);
  return callback;
}

using LoadStringFn = int(__stdcall*)(int, char*, int);
using SetAdrTabFn = int(__stdcall*)(void*, int*);

extern "C" int __stdcall ECONENTRY(void* owner, LoadStringFn loadString, int code, void* port, int* speed,
                                   int* addresses, SetAdrTabFn setAdrTab, void* tip) {
  char text[64] = "?";
  int length = loadString ? loadString(6260, text, sizeof text) : -1;
  Log("econ %d %s speed %d table %d text %d;", code, port ? "port" : "none", speed ? *speed : -9,
      addresses ? addresses[0] : -9, length);
  // With VT_TEST_DRIVER_FPE set, the dialog meets a floating-point fault
  // first: the guard of its caller must catch it.
  if (getenv("VT_TEST_DRIVER_FPE")) raise(SIGFPE);
  if (setAdrTab) {
    int edited[10] = {7, 9, -1, -1, -1, -1, -1, -1, -1, -1};
    int changed = setAdrTab(owner, edited);
    Log("adr %d %d %d;", changed, edited[0], edited[1]);
  }
  if (speed) *speed = 2;
  (void)tip;
  return 5;
}

extern "C" void __stdcall MONITOR(int slot, int* ids, char* area) {
  Log("mon %d:", slot);
  for (int k = 0; k < 10 && ids[k]; ++k) {
    Log("%d,", ids[k]);
    snprintf(area + 15 * k, 15, "!%d.%d", slot, ids[k]);
  }
  Log(";");
  FrameSetCommLed(2);
}
#elif TEST_FAMILY_INDEX == 17
extern "C" int __stdcall MONITOROPEN(int code, int* available, int* codes, char* names, int* list) {
  Log("open %d %s;", code, list ? "list" : "none");
  for (int d = 0; d < 10; ++d)
    for (int i = 0; i < 32; ++i) available[d * 32 + i] = d < 2 && i < 4 ? 1 : 0;
  for (int i = 0; i < 10; ++i) codes[i] = i * 32;
  if (names) strcpy(names, "#1");
  return 2;
}

extern "C" int __stdcall MONITOR(int count, int* devices, int* items, char* values, void* a, void* b, void* c,
                                 void* d, void* e) {
  Log("mon %d%s:", count, a || b || c || d || e ? " extra" : "");
  for (int k = 0; k < count; ++k) {
    Log("%d/%d,", devices[k], items[k]);
    char text[32];
    snprintf(text, sizeof text, "%d.%d0000000000E+00#AAd", devices[k], items[k]);
    memcpy(values + 20 * k, text, 20);  // no room left for a terminating zero
  }
  Log(";");
  return count;
}
#elif TEST_FAMILY_INDEX == 14
namespace {
int g_pending[10];  // a started reading per channel
}  // namespace

extern "C" int __stdcall MONITOROPEN(int code, int speed, int rate) {
  Log("open %d %d %d;", code, speed, rate);
  return 2;
}

extern "C" int __stdcall MONITOR(char* text, int start, int channel) {
  if (channel < 0 || channel >= 10) return 0;
  if (start) {
    g_pending[channel] = 1;
    return 1;
  }
  text[0] = 0;
  if (!g_pending[channel]) return 0;
  g_pending[channel] = 0;
  snprintf(text, 16, "%d.5", channel);
  return 1;
}
#endif
