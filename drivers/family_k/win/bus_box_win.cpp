#include "drivers/family_k/win/bus_box_win.h"

#include "drivers/frame/ic_connection.h"

namespace {

class IcTunnelPort : public BusTransport {
 public:
  // ReadBytesIc gives -1 when the tunnel refuses: a port error.
  int Read(uint8_t* buffer, int n) override { return ReadBytesIc(reinterpret_cast<char*>(buffer), n); }
  int Write(const uint8_t* buffer, int n) override {
    return SendBytesIc(reinterpret_cast<const char*>(buffer), n) ? n : -1;
  }
};

class IcScriptRunner : public BusScriptRunner {
 public:
  int RunScript(char* reply, int size, int delayTime, int cntOut, int cntIn, const char* dataBuf) override {
    // Parameters are (name, is text, value) triples ended by a null name.
    return RunIcScript(reply, size, 2, "delayTime", 0, delayTime, "cntOut", 0, cntOut, "cntIn", 0, cntIn, "dataBuf",
                       1, dataBuf, static_cast<const char*>(nullptr));
  }
};

IcTunnelPort g_tunnel;
IcScriptRunner g_script;

}  // namespace

BusTransport* BoxTunnelPort() { return &g_tunnel; }
BusScriptRunner* BoxScriptRunner() { return &g_script; }
void CloseBoxLink() { FreeLancabDll(); }
