// The native build has no COM ports: every open fails and the port list
// stays empty. Tests install a scripted instrument instead.
#include "acquisition/serial_backend.h"

namespace {

class NoSerialBackend : public SerialBackend {
 public:
  int OpenDevice(const char*, ComPort*) override { return 0; }
  void CloseDevice(ComPort* port) override { port->Handle = InvalidPortHandle(); }
  void Purge(ComPort*, int) override {}
  int Status(ComPort*, PortStatus*) override { return 0; }
  int Read(ComPort*, void*, int) override { return -1; }
  int Write(ComPort*, const void*, int, long* sent) override {
    *sent = 0;
    return 0;
  }
  int SetLine(ComPort*, const PortLineSettings&) override { return 0; }
  int GetLine(ComPort*, PortLineSettings*) override { return 0; }
  void Enumerate() override {}
};

NoSerialBackend g_platformBackend;

}  // namespace

SerialBackend& PlatformSerialBackend() { return g_platformBackend; }
