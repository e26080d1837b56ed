// Real COM ports: CreateFile with overlapped I/O, ClearCommError, PurgeComm,
// the DCB, and the port list from SetupAPI's Ports class or, where that
// class lists nothing, from the registry's serial device map (the walk that
// the family R driver shares, common/win/com_port_devices.h).
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "acquisition/serial_backend.h"
#include "common/win/com_port_devices.h"
#include "core/shell/trace_log.h"

// Drives real COM ports through overlapped Win32 calls behind the serial backend interface.
// OpenDevice creates a handle and two events and stores them in the caller's ComPort; the other
// methods work on that block until CloseDevice gives them back. Read and Write use separate
// OVERLAPPED blocks, yet each waits for its own result, so callers see plain blocking calls.
// Opening and closing share the g_held table, which makes a second open of the same name fail. The
// ComPort blocks are cast to OVERLAPPED and not copied, so these assertions must hold.
static_assert(sizeof(PortOverlapped) == sizeof(OVERLAPPED), "ComPort blocks are OVERLAPPED records");
static_assert(offsetof(PortOverlapped, Offset) == offsetof(OVERLAPPED, Offset), "OVERLAPPED layout");
static_assert(offsetof(PortOverlapped, Event) == offsetof(OVERLAPPED, hEvent), "OVERLAPPED layout");
static_assert(offsetof(ComPort, Write) == sizeof(HANDLE), "handle, then the write block");
static_assert(offsetof(ComPort, Read) == sizeof(HANDLE) + sizeof(OVERLAPPED), "then the read block");

namespace {

HANDLE H(ComPort* port) { return static_cast<HANDLE>(port->Handle); }
OVERLAPPED* Ov(PortOverlapped& block) { return reinterpret_cast<OVERLAPPED*>(&block); }

// ClearCommError resets the driver's error state as well as reporting it. A driver set to abort on
// errors refuses further transfers until this call, so the failure paths of Read and Write end
// here; the values themselves are dropped.
void ClearPortError(ComPort* port) {
  DWORD errors = 0;
  COMSTAT stat;
  ClearCommError(H(port), &errors, &stat);
}

int OfferDevice(const char* portName, const char* description, void*) {
  return OfferComPortDevice(portName, description);
}

// Ports this process holds open. Windows refuses a second open of a COM port
// by itself; Wine opens the same device twice, and two handles would then
// take each other's bytes. The layer refuses it here as Windows would.
constexpr int kMaxHeldPorts = 64;
// A null handle marks a free slot. The name keeps at most 15 characters and its terminator.
struct HeldPort {
  HANDLE handle;
  char name[16];
};
HeldPort g_held[kMaxHeldPorts];

// The comparison ignores case, so "com3" finds a held "COM3". The handle is tested first because
// Release leaves the old name in the slot.
bool IsHeld(const char* name) {
  for (const HeldPort& held : g_held)
    if (held.handle && lstrcmpiA(held.name, name) == 0) return true;
  return false;
}

void Hold(HANDLE handle, const char* name) {
  for (HeldPort& held : g_held)
    if (!held.handle) {
      held.handle = handle;
      lstrcpynA(held.name, name, sizeof held.name);
      return;
    }
}

void Release(HANDLE handle) {
  for (HeldPort& held : g_held)
    if (held.handle == handle) held.handle = nullptr;
}

class WinSerialBackend : public SerialBackend {
 public:
  // Returns 1 when opened, 0 when refused. The port block is written after the handle and both
  // events exist, so a failed open leaves it as it was.
  int OpenDevice(const char* name, ComPort* port) override {
    if (IsHeld(name)) {
      // The code that CreateFile gives for a port in use, so callers see the same reason on
      // Windows and Wine.
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // The device prefix is needed from COM10 upwards, where the bare name does not open a port. It
    // takes 4 of the 32 bytes, which leaves 27 for the name and one for the terminator.
    char path[32] = "\\\\.\\";
    strncat(path, name, sizeof path - strlen(path) - 1);
    // Serial devices must be opened with share mode 0. The overlapped flag lets a read and a write
    // be under way on one handle.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    // Manual-reset events, as GetOverlappedResult expects; Read and Write reset them before each
    // transfer.
    HANDLE readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE writeEvent = readEvent ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (!readEvent || !writeEvent) {
      if (readEvent) CloseHandle(readEvent);
      CloseHandle(handle);
      return 0;
    }
    Hold(handle, name);
    port->Handle = handle;
    port->Read.Event = readEvent;
    port->Write.Event = writeEvent;
    return 1;
  }

  // A second call does nothing, because the first leaves null events and the invalid handle
  // behind.
  void CloseDevice(ComPort* port) override {
    if (port->Read.Event) CloseHandle(static_cast<HANDLE>(port->Read.Event));
    if (port->Write.Event) CloseHandle(static_cast<HANDLE>(port->Write.Event));
    port->Read.Event = port->Write.Event = nullptr;
    if (port->Handle != InvalidPortHandle()) {
      // Released before closing, since Windows may hand out the same handle value again once it is
      // closed.
      Release(H(port));
      CloseHandle(H(port));
    }
    port->Handle = InvalidPortHandle();
  }

  void Purge(ComPort* port, int flags) override {
    DWORD bits = 0;
    // The abort bit ends pending transfers in that direction, and the clear bit empties the
    // driver's buffer.
    if (flags & kPurgeTx) bits |= PURGE_TXABORT | PURGE_TXCLEAR;
    if (flags & kPurgeRx) bits |= PURGE_RXABORT | PURGE_RXCLEAR;
    PurgeComm(H(port), bits);
  }

  // Reading the errors also resets them, so each is reported once and the caller must not drop it.
  // On failure the status is left untouched.
  int Status(ComPort* port, PortStatus* status) override {
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(H(port), &errors, &stat)) return 0;
    status->Errors = errors;
    status->InQueue = stat.cbInQue;
    status->OutQueue = stat.cbOutQue;
    return 1;
  }

  // Returns the bytes read, which may be fewer than n when a port timeout ends the read, or -1 on
  // failure.
  int Read(ComPort* port, void* buffer, int n) override {
    OVERLAPPED* ov = Ov(port->Read);
    ResetEvent(ov->hEvent);
    DWORD got = 0;
    if (ReadFile(H(port), buffer, static_cast<DWORD>(n), &got, ov)) return static_cast<int>(got);
    if (GetLastError() != ERROR_IO_PENDING) {
      ClearPortError(port);
      return -1;
    }
    // The bytes are queued already, so the read completes at once; wait for it.
    while (!GetOverlappedResult(H(port), ov, &got, TRUE)) {
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        ClearPortError(port);
        return -1;
      }
    }
    return static_cast<int>(got);
  }

  // Returns 1 when the transfer ended without error. A port timeout can end it early, so the
  // caller must compare sent with n.
  int Write(ComPort* port, const void* data, int n, long* sent) override {
    OVERLAPPED* ov = Ov(port->Write);
    ResetEvent(ov->hEvent);
    DWORD done = 0;
    *sent = 0;
    if (WriteFile(H(port), data, static_cast<DWORD>(n), &done, ov)) {
      *sent = static_cast<long>(done);
      return 1;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
      // Traced first, because ClearPortError may replace the last error code.
      TraceLastError();
      ClearPortError(port);
      return 0;
    }
    for (;;) {
      done = 0;
      if (GetOverlappedResult(H(port), ov, &done, TRUE)) {
        *sent += static_cast<long>(done);
        return 1;
      }
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        TraceLastError();
        ClearPortError(port);
        return 0;
      }
      *sent += static_cast<long>(done);
    }
  }

  int SetLine(ComPort* port, const PortLineSettings& line) override {
    // The current DCB is read first so that fields without a counterpart in PortLineSettings keep
    // the driver's values.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(H(port), &dcb)) return 0;
    dcb.BaudRate = line.Baud;
    dcb.ByteSize = static_cast<BYTE>(line.ByteSize);
    dcb.Parity = static_cast<BYTE>(line.Parity);
    dcb.StopBits = static_cast<BYTE>(line.StopBits);
    dcb.fBinary = line.Binary ? TRUE : FALSE;
    dcb.fParity = line.ParityCheck ? TRUE : FALSE;
    dcb.fDtrControl = line.DtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = line.RtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fOutxCtsFlow = line.CtsHandshake ? TRUE : FALSE;
    dcb.fOutxDsrFlow = line.DsrHandshake ? TRUE : FALSE;
    // With this on, the driver would drop bytes that arrive while DSR is low.
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = line.XonXoffOut ? TRUE : FALSE;
    dcb.fInX = line.XonXoffIn ? TRUE : FALSE;
    dcb.fNull = line.NullStrip ? TRUE : FALSE;
    dcb.XonLim = static_cast<WORD>(line.XonLimit);
    dcb.XoffLim = static_cast<WORD>(line.XoffLimit);
    dcb.XonChar = line.XonChar;
    dcb.XoffChar = line.XoffChar;
    return SetCommState(H(port), &dcb) ? 1 : 0;
  }

  int GetLine(ComPort* port, PortLineSettings* line) override {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(H(port), &dcb)) return 0;
    line->Baud = dcb.BaudRate;
    line->ByteSize = dcb.ByteSize;
    line->Parity = dcb.Parity;
    line->StopBits = dcb.StopBits;
    line->Binary = dcb.fBinary;
    line->ParityCheck = dcb.fParity;
    // A line under driver handshake control reads back as off; plain enable alone counts as on.
    line->DtrOn = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    line->RtsOn = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    line->CtsHandshake = dcb.fOutxCtsFlow;
    line->DsrHandshake = dcb.fOutxDsrFlow;
    line->XonXoffOut = dcb.fOutX;
    line->XonXoffIn = dcb.fInX;
    line->NullStrip = dcb.fNull;
    line->XonLimit = dcb.XonLim;
    line->XoffLimit = dcb.XoffLim;
    line->XonChar = dcb.XonChar;
    line->XoffChar = dcb.XoffChar;
    return 1;
  }

  void Enumerate() override {
    WalkPortsClassDevices("FindComPorts", OfferDevice, nullptr, Tescik);
    // Wine (and some USB adapter set-ups) list no devices in the Ports class
    // although the ports exist; the serial device map still names them.
    if (FoundComPorts().Count == 0) WalkSerialDeviceMap("FindComPorts", OfferDevice, nullptr, Tescik);
  }
};

WinSerialBackend g_platformBackend;

}  // namespace

SerialBackend& PlatformSerialBackend() { return g_platformBackend; }
