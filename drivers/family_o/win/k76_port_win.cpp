// The family O library's serial line and entry points: CreateFile with
// overlapped I/O and the K76 line settings; MONITOROPEN, MONITOR and
// MONITORCLOSE over the portable line code.
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "common/win/overlapped_port.h"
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
  OverlappedComPort Line;

  int Read(uint8_t* buffer, int max) override { return Line.Read(buffer, max); }
  int Write(const uint8_t* data, int count) override { return Line.Write(data, count); }
  void Purge() override {
    PurgeCom(Line.Handle);
    for (int i = 0; i < 10; ++i) {
      DWORD errors = 0;
      if (ClearCommError(Line.Handle, &errors, nullptr)) break;
    }
  }
  bool Sending() override { return ComOutputQueued(Line.Handle) > 0; }
  void Idle() override { Sleep(1); }
};

class WinK76Ports : public K76PortSystem {
 public:
  K76Port* Open(int portIndex, int baud) override {
    // "COM" and the character '1' + index: indexes 0..8 give COM1..COM9,
    // others no port name.
    char name[16];
    snprintf(name, sizeof name, "COM%c", '1' + portIndex);
    return OpenNewPort<WinK76Port>(name, baud);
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
