// The system side of the serial port layer. comm_port.cpp keeps the rules
// (demonstration mode, lamps, activity times, traces); a backend does the
// system calls. The Windows backend drives real COM ports with overlapped
// I/O; the native build has no ports; tests install a scripted instrument.
#pragma once

#include "acquisition/comm_port.h"

class SerialBackend {
 public:
  virtual ~SerialBackend() = default;

  // Opens the named port ("COM3") exclusively for overlapped reading and
  // writing and makes the read event, then the write event. On failure
  // everything made is closed again and 0 is returned.
  virtual int OpenDevice(const char* name, ComPort* port) = 0;
  // Closes the events and the handle that exist.
  virtual void CloseDevice(ComPort* port) = 0;
  // flags: kPurgeTx / kPurgeRx bits (abort and clear of that direction).
  virtual void Purge(ComPort* port, int flags) = 0;
  // ClearCommError: 1 answered, 0 failed.
  virtual int Status(ComPort* port, PortStatus* status) = 0;
  // Reads exactly n queued bytes and waits for them; the count, or -1 after
  // clearing the port error.
  virtual int Read(ComPort* port, void* buffer, int n) = 0;
  // Writes the block and waits until the system reports it finished. Stores
  // the bytes sent; 0 on a failure (error text traced, port error cleared).
  virtual int Write(ComPort* port, const void* data, int n, long* sent) = 0;
  virtual int SetLine(ComPort* port, const PortLineSettings& line) = 0;
  virtual int GetLine(ComPort* port, PortLineSettings* line) = 0;
  // Fills FoundComPorts() from the system's device lists.
  virtual void Enumerate() = 0;
};

enum : int { kPurgeTx = 1, kPurgeRx = 2 };

// The backend in use; nullptr reinstalls the platform's own. Returns the old one.
SerialBackend* SetSerialBackend(SerialBackend* backend);
SerialBackend& Serial();
// The platform's backend (acquisition/win or acquisition/posix).
SerialBackend& PlatformSerialBackend();
