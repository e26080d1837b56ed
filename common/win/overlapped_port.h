// A serial port as the driver libraries talk through it: opened for
// overlapped transfers, set to 8 data bits, no parity and one stop bit with
// DTR and RTS on, read for what the port has queued, written, and each
// transfer waited for. Each family keeps its own rules around it: the port's
// name, the baud rate, the lamps and what a failure means to its protocol.
#pragma once

#include <windows.h>

// CreateFile of the port `name` ("COM1", "\\.\COM12") for overlapped
// transfers; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenOverlappedCom(const char* name);
// The line at `baud`, 8 data bits, no parity, one stop bit, DTR and RTS on,
// no XON/XOFF. false when the port's state cannot be read or set.
bool SetComLine(HANDLE handle, unsigned long baud);
// OpenOverlappedCom and SetComLine, then a manual-reset event for each
// transfer block. The handle and events are stored even when a later step
// fails, so the caller's clean-up closes whatever was opened.
bool OpenOverlappedPort(const char* name, unsigned long baud, HANDLE* handle, OVERLAPPED* read,
                        OVERLAPPED* write);
// Closes the blocks' events and the handle, each where it was made.
void CloseOverlappedPort(HANDLE handle, OVERLAPPED* read, OVERLAPPED* write);

// What the port has queued, at most max bytes, read through `block`: the
// bytes read, 0 when none are queued, -1 on a port error.
int ReadQueuedCom(HANDLE handle, OVERLAPPED* block, void* buffer, int max);
// count bytes written through `block`: the bytes written, -1 on a port error.
int WriteCom(HANDLE handle, OVERLAPPED* block, const void* data, int count);
// Both queues emptied and pending transfers ended, in both directions.
void PurgeCom(HANDLE handle);
// The bytes waiting in the output queue; -1 when the port's status cannot
// be read.
int ComOutputQueued(HANDLE handle);

// The port of a driver's port class: the handle and its two transfer blocks,
// closed with the object.
struct OverlappedComPort {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  OVERLAPPED ReadBlock = {};
  OVERLAPPED WriteBlock = {};

  OverlappedComPort() = default;
  OverlappedComPort(const OverlappedComPort&) = delete;
  OverlappedComPort& operator=(const OverlappedComPort&) = delete;
  ~OverlappedComPort() { CloseOverlappedPort(Handle, &ReadBlock, &WriteBlock); }

  bool Open(const char* name, unsigned long baud) {
    return OpenOverlappedPort(name, baud, &Handle, &ReadBlock, &WriteBlock);
  }
  int Read(void* buffer, int max) { return ReadQueuedCom(Handle, &ReadBlock, buffer, max); }
  int Write(const void* data, int count) { return WriteCom(Handle, &WriteBlock, data, count); }
};

// A new port object of class P (a driver's port class with an
// OverlappedComPort member `Line`) opened on `name` at `baud`; nullptr when
// the port cannot be opened or set.
template <class P>
P* OpenNewPort(const char* name, unsigned long baud) {
  P* port = new P;
  if (!port->Line.Open(name, baud)) {
    delete port;
    return nullptr;
  }
  return port;
}
