/*
 * Opens, closes and drives a serial port through overlapped I/O, behind ComPort records whose
 * handle and two event blocks belong together. OpenComPort makes all three or gives none, and
 * CloseComPort releases them. Reads, writes and closing also set the frame's line indicator.
 */
#include "drivers/family_i/win/driver_port.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "common/win/overlapped_port.h"
#include "drivers/frame/driver_frame.h"

namespace {

HANDLE H(ComPort* port) { return static_cast<HANDLE>(port->Handle); }
OVERLAPPED* Ov(PortOverlapped* block) { return reinterpret_cast<OVERLAPPED*>(block); }

// Ov() reinterprets the record's blocks as OVERLAPPED, which needs equal sizes; a differing layout
// stops the build here.
static_assert(sizeof(PortOverlapped) == sizeof(OVERLAPPED), "ComPort blocks are OVERLAPPED records");

}  // namespace

ComPort* OpenComPort(int index) {
  if (index < 0) return nullptr;
  char name[32];
  // The index counts from 0: 0 opens "\\.\COM1" and 9 opens "\\.\COM10".
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", index + 1);
  HANDLE handle = OpenOverlappedCom(name);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // A port whose line cannot be set is used as it stands.
  SetComLine(handle, CBR_9600);
  // Reads return at once with what is queued.
  COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 0};
  SetCommTimeouts(handle, &timeouts);
  ComPort* port = new (std::nothrow) ComPort{};
  if (!port) {
    CloseHandle(handle);
    return nullptr;
  }
  port->Handle = handle;
  port->Read.Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  port->Write.Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!port->Read.Event || !port->Write.Event) {
    CloseOverlappedPort(handle, Ov(&port->Read), Ov(&port->Write));
    delete port;
    return nullptr;
  }
  FrameSetCommLed(0);
  return port;
}

void CloseComPort(ComPort* port) {
  // The indicator is reset even for a NULL port.
  FrameSetCommLed(-1);
  if (!port) return;
  PurgeCom(H(port));
  CloseOverlappedPort(H(port), Ov(&port->Read), Ov(&port->Write));
  delete port;
}

int ReadComPort(ComPort* port, void* buffer, int count) {
  // Tested before the count, so demonstration mode returns the count unchanged.
  if (!port) return count;
  if (count <= 0) return 0;
  const int n = ReadQueuedCom(H(port), Ov(&port->Read), buffer, count);
  if (n > 0) FrameSetCommLed(2);
  return n;
}

int WriteComPort(ComPort* port, const void* data, int count) {
  if (!port) return count;
  FrameSetCommLed(1);
  return WriteCom(H(port), Ov(&port->Write), data, count);
}

void PurgePort(ComPort* port) {
  if (port) PurgeCom(H(port));
}

bool WaitOutputDrained(ComPort* port, unsigned timeoutMs) {
  if (!port) return true;
  const DWORD start = GetTickCount();
  for (;;) {
    const int queued = ComOutputQueued(H(port));
    if (queued <= 0) return true;
    // The unsigned difference stays right when the tick counter wraps round to 0.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(1);
  }
}
