/*
 * Opens a serial port for the bus, moves bytes over it with overlapped transfers, and ends it
 * according to who owns it. OpenBusPort returns a port only when its settings and both events are
 * in place, so Read and Write rely on them without checking. Each transfer either completes at
 * once or goes through Complete, which bounds the wait. CloseBusPort and ReleaseBusPort choose
 * what to do from the link's shared mode and ownership flag.
 */
#include "drivers/family_k/win/bus_port_win.h"

#include <cstdio>

namespace {

// Longest wait for one overlapped transfer of bytes that are already queued
// (reads) or fit the driver's output buffer (writes).
constexpr DWORD kTransferWaitMs = 5000;

void Lamp(int state) {
  if (BusLink().lamp) BusLink().lamp(state);
}

void TraceLastError(const char* what) {
  if (!BusLink().trace) return;
  char text[160];
  snprintf(text, sizeof text, "%s: system error %lu\r\n", what, static_cast<unsigned long>(GetLastError()));
  BusLink().trace(text);
}

// Completes an overlapped transfer within the bound; false on an error or
// when the wait ran out (the transfer is then cancelled).
bool Complete(HANDLE handle, OVERLAPPED* ov, HANDLE event, DWORD* done) {
  // Reads the error of the ReadFile or WriteFile that has just failed, so no other system call may
  // come between that call and this one.
  if (GetLastError() != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(event, kTransferWaitMs) != WAIT_OBJECT_0) {
    CancelIo(handle);
    return false;
  }
  return GetOverlappedResult(handle, ov, done, FALSE) != 0;
}

}  // namespace

// Also cleans up a port that was only partly opened, hence the test of each handle. Pending
// transfers are aborted before the handle is closed.
ComBusPort::~ComBusPort() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(handle_);
  }
  if (readEvent_) CloseHandle(readEvent_);
  if (writeEvent_) CloseHandle(writeEvent_);
}

int ComBusPort::Read(uint8_t* buffer, int n) {
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(handle_, &errors, &stat)) return -1;
  // Limited to what is queued, so a read may return fewer bytes than asked for and the caller has
  // to collect the rest.
  DWORD want = stat.cbInQue < static_cast<DWORD>(n) ? stat.cbInQue : static_cast<DWORD>(n);
  if (want == 0) {
    // Nothing queued: give the processor away for a moment instead of
    // spinning; the caller's time-outs are counted in ticks.
    Sleep(1);
    return 0;
  }
  OVERLAPPED ov = {};
  ov.hEvent = readEvent_;
  ResetEvent(readEvent_);
  DWORD done = 0;
  if (!ReadFile(handle_, buffer, want, &done, &ov) && !Complete(handle_, &ov, readEvent_, &done)) {
    ClearCommError(handle_, &errors, &stat);
    return -1;
  }
  return static_cast<int>(done);
}

int ComBusPort::Write(const uint8_t* buffer, int n) {
  OVERLAPPED ov = {};
  ov.hEvent = writeEvent_;
  ResetEvent(writeEvent_);
  DWORD done = 0;
  if (!WriteFile(handle_, buffer, static_cast<DWORD>(n), &done, &ov) &&
      !Complete(handle_, &ov, writeEvent_, &done)) {
    // Logged before ClearErrors, whose system calls could replace the last error.
    TraceLastError("!!COM WR ERROR");
    ClearErrors();
    return -1;
  }
  return static_cast<int>(done);
}

void ComBusPort::ClearErrors() {
  DWORD errors = 0;
  COMSTAT stat = {};
  // The retries are bounded, so a dead port cannot hold the caller here.
  for (int i = 0; i < 1000 && !ClearCommError(handle_, &errors, &stat); ++i) {
  }
}

void ComBusPort::Purge() { PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

ComBusPort* OpenBusPort(int index, int speed) {
  static const DWORD kBaud[4] = {9600, 19200, 56000, 115200};
  // The port name is built with a single digit: index 0 gives COM1 and index 8 gives COM9, so a
  // larger index would not form a number.
  if (index < 0 || index > 8 || speed < 0 || speed > 3) return nullptr;
  char name[16];
  snprintf(name, sizeof name, "\\\\.\\COM%c", '1' + index);
  ComBusPort* port = new ComBusPort();
  port->handle_ = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr);
  if (port->handle_ == INVALID_HANDLE_VALUE) {
    delete port;
    return nullptr;
  }
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  // The present settings are read first, so the fields not set below keep their values.
  bool ok = GetCommState(port->handle_, &dcb);
  if (ok) {
    dcb.BaudRate = kBaud[speed];
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.XonLim = 200;
    dcb.XoffLim = 200;
    ok = SetCommState(port->handle_, &dcb);
  }
  if (ok) {
    // Reads take only what is queued; nothing waits inside ReadFile.
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, kTransferWaitMs};
    SetCommTimeouts(port->handle_, &timeouts);
    // Manual-reset events stay signalled after a wait, which is why each transfer resets its own
    // event first.
    port->readEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    port->writeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ok = port->readEvent_ && port->writeEvent_;
  }
  if (!ok) {
    delete port;
    return nullptr;
  }
  // Old errors and leftover bytes are removed before the first exchange, so they cannot be taken
  // for a reply.
  port->ClearErrors();
  port->Purge();
  Lamp(0);
  return port;
}

void CloseBusPort(BusTransport* port) {
  Lamp(-1);
  if (!port) return;
  // Only a serial port was allocated with new. The tunnel is a static object and must not be
  // deleted, so it is closed through its own method; in other modes the port is left alone. The
  // mode must therefore still be the one the port was opened under.
  if (BusLink().transportMode == kBusSerial)
    delete port;
  else if (BusLink().transportMode == kBusTunnel)
    port->Close();
}

// A port that is not owned stays open and, in serial mode, is only emptied. The flag is cleared
// last because it decides between the two.
void ReleaseBusPort(BusTransport* port) {
  if (BusLink().ownPort)
    CloseBusPort(port);
  else if (port && BusLink().transportMode == kBusSerial)
    port->Purge();
  BusLink().ownPort = false;
}
