// Only in the test build of the library (LANCABT.DLL): lets a test make the
// tunnel's reader thread stop answering the way a reader stuck in a log
// write would, holding the log lock and deaf to its stop request.
#include "lancab/win/tunnel_session.h"

namespace {

volatile LONG g_armed = 0;
volatile LONG g_stalled = 0;
HANDLE g_release = nullptr;  // manual reset; made before the first arming

}  // namespace

namespace lancab {

void TestHookReaderReceived() {
  if (!InterlockedExchange(&g_armed, 0)) return;
  EnterCriticalSection(&g_lancab.logLock);
  InterlockedExchange(&g_stalled, 1);
  // Bounded, so that a test run never hangs for good.
  WaitForSingleObject(g_release, 30000);
  InterlockedExchange(&g_stalled, 0);
  LeaveCriticalSection(&g_lancab.logLock);
}

}  // namespace lancab

// 1: the reader stalls right after the next bytes it receives; 0: a stalled
// reader goes on; 2: 1 while a reader is stalled, else 0.
extern "C" int WINAPI LancabTestStallReader(int mode) {
  if (!g_release) g_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  switch (mode) {
    case 1:
      ResetEvent(g_release);
      InterlockedExchange(&g_armed, 1);
      return 1;
    case 0: SetEvent(g_release); return 1;
    default: return g_stalled;
  }
}
