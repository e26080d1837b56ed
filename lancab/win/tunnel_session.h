// The open serial tunnel: its socket, receive ring and reader thread.
#pragma once

#include "lancab/tunnel_ring.h"
#include "lancab/win/lancab_module.h"

namespace lancab {

struct TunnelSession {
  SOCKET sock = INVALID_SOCKET;
  CRITICAL_SECTION ringLock;
  TunnelRing ring;
  volatile LONG stopRequest = 0;
  volatile LONG running = 0;
  // The caller's side and the reader thread each hold one reference; the
  // last one out closes the socket and frees the session. So a reader that
  // outlives its stop wait is never killed and never left with a dangling
  // socket or lock.
  volatile LONG references = 1;
  HANDLE thread = nullptr;
};

// When a tunnel is open: stops the reader thread cooperatively (at most
// 10 s), closes the tunnel socket and clears the connected flag. Tunnel mode
// stays as it is. Returns false when the reader did not stop in time: the
// tunnel is closed all the same, but the library is broken until that
// thread has ended (ReaderStuck).
bool CloseTunnel();

// True while a reader thread that did not stop in time still runs. It may
// hold the log lock or a lock of the run time, so every export then fails
// at once without logging, sending or waiting. Once the thread has ended,
// this forgets it and the library works again.
bool ReaderStuck();

#ifdef LANCAB_TEST_HOOKS
// Test build only: called by the reader thread after each received chunk.
void TestHookReaderReceived();
#endif

}  // namespace lancab
