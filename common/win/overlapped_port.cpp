/*
 * Opens a serial port, sets its line and moves bytes through it so that each call returns a
 * finished result although the handle is overlapped. Reads and writes take the same path: the
 * block is reset, the transfer started, and Finish turns its outcome into a byte count or -1. The
 * caller owns the handle and the blocks, one for each direction. A block carries one transfer at a
 * time, because successive calls reuse its event.
 */
#include "common/win/overlapped_port.h"

namespace {

void ClearPortError(HANDLE handle) {
  DWORD errors = 0;
  ClearCommError(handle, &errors, nullptr);
}

// Starts a transfer afresh on its block.
void Restart(OVERLAPPED* block) {
  block->Offset = 0;
  block->OffsetHigh = 0;
  ResetEvent(block->hEvent);
}

// The bytes a transfer moved: `started` is what ReadFile or WriteFile
// returned, done what it reported. A pending transfer is waited for; -1
// (port errors cleared) when it failed.
int Finish(HANDLE handle, OVERLAPPED* block, BOOL started, DWORD done) {
  if (started) return static_cast<int>(done);
  // The error code must be read before another API call can replace it; any code but pending means
  // that the transfer never began.
  if (GetLastError() != ERROR_IO_PENDING) {
    ClearPortError(handle);
    return -1;
  }
  // The wait is on the block's event. Only ERROR_IO_INCOMPLETE earns another round, at most 100 in
  // all.
  for (int round = 0; round < 100; ++round) {
    if (GetOverlappedResult(handle, block, &done, TRUE)) return static_cast<int>(done);
    if (GetLastError() != ERROR_IO_INCOMPLETE) break;
  }
  ClearPortError(handle);
  return -1;
}

}  // namespace

HANDLE OpenOverlappedCom(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SetComLine(HANDLE handle, unsigned long baud) {
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  // The present state is read first, so that the fields not set below keep the port's own values.
  if (!GetCommState(handle, &dcb)) return false;
  dcb.BaudRate = baud;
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
  return SetCommState(handle, &dcb) != 0;
}

bool OpenOverlappedPort(const char* name, unsigned long baud, HANDLE* handle, OVERLAPPED* read,
                        OVERLAPPED* write) {
  *handle = OpenOverlappedCom(name);
  if (*handle == INVALID_HANDLE_VALUE || !SetComLine(*handle, baud)) return false;
  read->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  write->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return read->hEvent && write->hEvent;
}

void CloseOverlappedPort(HANDLE handle, OVERLAPPED* read, OVERLAPPED* write) {
  if (read->hEvent) CloseHandle(read->hEvent);
  if (write->hEvent) CloseHandle(write->hEvent);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

int ReadQueuedCom(HANDLE handle, OVERLAPPED* block, void* buffer, int max) {
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(handle, &errors, &stat)) return -1;
  // Never more than the caller has room for.
  const DWORD room = max > 0 ? static_cast<DWORD>(max) : 0;
  // Asking only for bytes already queued keeps the read from waiting for more: with 30 queued and
  // a max of 16, 16 are read and 14 stay for the next call.
  const DWORD want = stat.cbInQue < room ? stat.cbInQue : room;
  if (want == 0) return 0;
  Restart(block);
  DWORD done = 0;
  const BOOL started = ReadFile(handle, buffer, want, &done, block);
  return Finish(handle, block, started, done);
}

int WriteCom(HANDLE handle, OVERLAPPED* block, const void* data, int count) {
  if (count <= 0) return 0;
  Restart(block);
  DWORD done = 0;
  const BOOL started = WriteFile(handle, data, static_cast<DWORD>(count), &done, block);
  return Finish(handle, block, started, done);
}

void PurgeCom(HANDLE handle) { PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

int ComOutputQueued(HANDLE handle) {
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(handle, &errors, &stat)) return -1;
  return static_cast<int>(stat.cbOutQue);
}
