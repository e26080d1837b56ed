// The family R driver's serial ports: CreateFile with overlapped I/O, the
// meters' line settings, and the port search over the PC's port devices.
#include <windows.h>

#include <cstdio>

#include "common/win/com_port_devices.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/frame/driver_frame.h"

namespace {

class WinVxlPort : public VxlPort {
 public:
  HANDLE Handle = INVALID_HANDLE_VALUE;
  OVERLAPPED ReadBlock = {};
  OVERLAPPED WriteBlock = {};

  ~WinVxlPort() override {
    if (Handle != INVALID_HANDLE_VALUE) {
      PurgeComm(Handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
      CloseHandle(Handle);
    }
    if (ReadBlock.hEvent) CloseHandle(ReadBlock.hEvent);
    if (WriteBlock.hEvent) CloseHandle(WriteBlock.hEvent);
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

  void Purge() override { PurgeComm(Handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }
  void Idle() override { Sleep(1); }

 private:
  // Waits for a pending transfer; false (port errors cleared) on failure.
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

struct Search {
  const int* portList;
  int* out;
  int max;
  int count;
};

int OfferPort(const char* portName, const char* description, void* context) {
  Search& search = *static_cast<Search*>(context);
  int number = VxlTakesPort(portName, description, search.portList);
  if (!number) return 0;
  for (int i = 0; i < search.count; ++i)
    if (search.out[i] == number) return 0;
  VxlTrace("FindUsbComPorts - Use COM%d\r\n", number);
  search.out[search.count++] = number;
  return search.count >= search.max ? 1 : 0;
}

class WinVxlPorts : public VxlPortSystem {
 public:
  int FindCandidates(const int* portList, int* out, int max) override {
    Search search{portList, out, max, 0};
    WalkPortsClassDevices("FindUsbComPorts", OfferPort, &search, VxlTrace);
    // Where the device class names no port (Wine), the serial device map does.
    if (search.count == 0) WalkSerialDeviceMap("FindUsbComPorts", OfferPort, &search, VxlTrace);
    // Ports the user listed that no device list names (Wine maps a COM port
    // to a device file without listing it anywhere): opening them decides.
    if (search.count == 0 && portList)
      for (int i = 0; i < 10 && search.count < max; ++i)
        if (portList[i] > 0) {
          bool listed = false;
          for (int k = 0; k < search.count; ++k) listed = listed || out[k] == portList[i];
          if (!listed) {
            VxlTrace("FindUsbComPorts - Use COM%d\r\n", portList[i]);
            out[search.count++] = portList[i];
          }
        }
    return search.count;
  }

  VxlPort* Open(int comNumber, int baud) override {
    char name[32];
    snprintf(name, sizeof name, "\\\\.\\COM%d", comNumber);
    WinVxlPort* port = new WinVxlPort;
    const bool ok = OpenOverlappedPort(name, baud, &port->Handle, &port->ReadBlock, &port->WriteBlock);
    if (!ok) {
      delete port;
      return nullptr;
    }
    return port;
  }

  void Close(VxlPort* port) override { delete port; }
  void Lamp(int state) override { FrameSetCommLed(state); }
};

WinVxlPorts g_ports;

// Installed when the library is loaded.
struct Install {
  Install() { SetVxlPortSystem(&g_ports); }
};
Install g_install;

}  // namespace
