// The family R driver's serial ports: CreateFile with overlapped I/O, the
// meters' line settings, and the port search over the PC's port devices.
#include <windows.h>

#include <cstdio>

#include "common/win/com_port_devices.h"
#include "common/win/overlapped_port.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/frame/driver_frame.h"

namespace {

class WinVxlPort : public VxlPort {
 public:
  OverlappedComPort Line;

  ~WinVxlPort() override {
    if (Line.Handle != INVALID_HANDLE_VALUE) PurgeCom(Line.Handle);
  }

  int Read(uint8_t* buffer, int max) override { return Line.Read(buffer, max); }
  int Write(const uint8_t* data, int count) override { return Line.Write(data, count); }
  void Purge() override { PurgeCom(Line.Handle); }
  void Idle() override { Sleep(1); }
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
    return OpenNewPort<WinVxlPort>(name, baud);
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
