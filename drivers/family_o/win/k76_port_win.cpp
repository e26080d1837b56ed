// The family O library's serial line and entry points: CreateFile with
// overlapped I/O and the K76 line settings; MONITOROPEN, MONITOR and
// MONITORCLOSE over the portable line code.
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "common/win/com_port_devices.h"
#include "drivers/family_o/k76_link.h"
#include "drivers/frame/driver_frame.h"

namespace {

// All time conversions of the library work in GMT.
struct GmtClock {
  GmtClock() {
    _putenv("TZ=GMT0");
    _tzset();
  }
};
GmtClock g_gmtClock;

class WinK76Port : public K76Port {
 public:
  HANDLE Handle = INVALID_HANDLE_VALUE;
  OVERLAPPED ReadBlock = {};
  OVERLAPPED WriteBlock = {};

  ~WinK76Port() override {
    if (ReadBlock.hEvent) CloseHandle(ReadBlock.hEvent);
    if (WriteBlock.hEvent) CloseHandle(WriteBlock.hEvent);
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }

  int Read(uint8_t* buffer, int max) override {
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(Handle, &errors, &stat)) return -1;
    DWORD count = stat.cbInQue < static_cast<DWORD>(max) ? stat.cbInQue : static_cast<DWORD>(max);
    if (count == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(Handle, buffer, count, &got, &ReadBlock) && !Complete(&ReadBlock, &got)) return -1;
    return static_cast<int>(got);
  }
  int Write(const uint8_t* data, int count) override {
    DWORD written = 0;
    if (!WriteFile(Handle, data, count, &written, &WriteBlock) && !Complete(&WriteBlock, &written)) return -1;
    return static_cast<int>(written);
  }
  void Purge() override {
    PurgeComm(Handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    for (int i = 0; i < 10; ++i) {
      DWORD errors = 0;
      if (ClearCommError(Handle, &errors, nullptr)) break;
    }
  }
  bool Sending() override {
    DWORD errors = 0;
    COMSTAT stat = {};
    return ClearCommError(Handle, &errors, &stat) && stat.cbOutQue > 0;
  }
  void Idle() override { Sleep(1); }

 private:
  bool Complete(OVERLAPPED* block, DWORD* done) {
    if (GetLastError() != ERROR_IO_PENDING) {
      DWORD errors = 0;
      ClearCommError(Handle, &errors, nullptr);
      return false;
    }
    for (int round = 0; round < 100; ++round) {
      if (GetOverlappedResult(Handle, block, done, TRUE)) return true;
      if (GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
    DWORD errors = 0;
    ClearCommError(Handle, &errors, nullptr);
    return false;
  }
};

class WinK76Ports : public K76PortSystem {
 public:
  K76Port* Open(int portIndex, int baud) override {
    // "COM" and the character '1' + index: indexes 0..8 give COM1..COM9,
    // others no port name.
    char name[16];
    snprintf(name, sizeof name, "COM%c", '1' + portIndex);
    WinK76Port* port = new WinK76Port;
    const bool ok = OpenOverlappedPort(name, baud, &port->Handle, &port->ReadBlock, &port->WriteBlock);
    if (!ok) {
      delete port;
      return nullptr;
    }
    return port;
  }
  void Close(K76Port* port) override { delete port; }
  void Lamp(int state) override { FrameSetCommLed(state); }
};

WinK76Ports g_ports;
struct Install {
  Install() { SetK76PortSystem(&g_ports); }
};
Install g_install;

}  // namespace

extern "C" {

int __stdcall MONITOROPEN(int portIndex, int baudIndex, int rateCode) {
  K76State& state = K76();
  if (!state.Trace && !DriverFrame.traceOff) {
    state.Trace = fopen("c:\\temp\\k76dump.txt", "ab");
    if (state.Trace) {
      time_t now = time(nullptr);
      fprintf(state.Trace, "\r\n---------MONITOROPEN %s\r\n", ctime(&now));
    }
  }
  return K76MonitorOpen(portIndex, baudIndex, rateCode);
}

int __stdcall MONITOR(char* out, int refresh, int slot) { return K76Monitor(out, refresh, slot); }

void __stdcall MONITORCLOSE() { K76MonitorClose(); }

}  // extern "C"
