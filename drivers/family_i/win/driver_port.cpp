#include "drivers/family_i/win/driver_port.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "drivers/frame/driver_frame.h"

namespace {

HANDLE H(ComPort* port) { return static_cast<HANDLE>(port->Handle); }
OVERLAPPED* Ov(PortOverlapped* block) { return reinterpret_cast<OVERLAPPED*>(block); }

static_assert(sizeof(PortOverlapped) == sizeof(OVERLAPPED), "ComPort blocks are OVERLAPPED records");

void ClearPortError(ComPort* port) {
  DWORD errors = 0;
  COMSTAT stat;
  ClearCommError(H(port), &errors, &stat);
}

// Waits for an overlapped transfer; the bytes moved or -1.
int Finish(ComPort* port, PortOverlapped* block, BOOL started, DWORD done) {
  if (started) return static_cast<int>(done);
  if (GetLastError() != ERROR_IO_PENDING) {
    ClearPortError(port);
    return -1;
  }
  for (;;) {
    if (GetOverlappedResult(H(port), Ov(block), &done, TRUE)) return static_cast<int>(done);
    if (GetLastError() != ERROR_IO_INCOMPLETE) {
      ClearPortError(port);
      return -1;
    }
  }
}

}  // namespace

ComPort* OpenComPort(int index) {
  if (index < 0) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", index + 1);
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(handle, &dcb)) {
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.XonLim = 200;
    dcb.XoffLim = 200;
    SetCommState(handle, &dcb);
  }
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
    if (port->Read.Event) CloseHandle(port->Read.Event);
    if (port->Write.Event) CloseHandle(port->Write.Event);
    CloseHandle(handle);
    delete port;
    return nullptr;
  }
  FrameSetCommLed(0);
  return port;
}

void CloseComPort(ComPort* port) {
  FrameSetCommLed(-1);
  if (!port) return;
  PurgeComm(H(port), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  CloseHandle(port->Read.Event);
  CloseHandle(port->Write.Event);
  CloseHandle(H(port));
  delete port;
}

int ReadComPort(ComPort* port, void* buffer, int count) {
  if (!port) return count;
  if (count <= 0) return 0;
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(H(port), &errors, &stat)) return -1;
  // Never more than the caller has room for.
  const DWORD want = stat.cbInQue < static_cast<DWORD>(count) ? stat.cbInQue : static_cast<DWORD>(count);
  if (want == 0) return 0;
  Ov(&port->Read)->Offset = 0;
  Ov(&port->Read)->OffsetHigh = 0;
  ResetEvent(port->Read.Event);
  DWORD done = 0;
  const BOOL started = ReadFile(H(port), buffer, want, &done, Ov(&port->Read));
  const int n = Finish(port, &port->Read, started, done);
  if (n > 0) FrameSetCommLed(2);
  return n;
}

int WriteComPort(ComPort* port, const void* data, int count) {
  if (!port) return count;
  FrameSetCommLed(1);
  if (count <= 0) return 0;
  Ov(&port->Write)->Offset = 0;
  Ov(&port->Write)->OffsetHigh = 0;
  ResetEvent(port->Write.Event);
  DWORD done = 0;
  const BOOL started = WriteFile(H(port), data, static_cast<DWORD>(count), &done, Ov(&port->Write));
  return Finish(port, &port->Write, started, done);
}

void PurgePort(ComPort* port) {
  if (port) PurgeComm(H(port), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool WaitOutputDrained(ComPort* port, unsigned timeoutMs) {
  if (!port) return true;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(H(port), &errors, &stat)) return true;
    if (stat.cbOutQue == 0) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(1);
  }
}
