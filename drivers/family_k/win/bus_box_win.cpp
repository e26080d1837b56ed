#include "drivers/family_k/win/bus_box_win.h"

#include "drivers/frame/ic_connection.h"

namespace {

class IcTunnelPort : public BusTransport {
 public:
  // ReadBytesIc gives -1 when the tunnel refuses: a port error.
  int Read(uint8_t* buffer, int n) override {
    int got = ReadBytesIc(reinterpret_cast<char*>(buffer), n);
    // An empty ring: give the processor away for a moment, as the serial
    // port does; the caller's time-outs are counted in ticks.
    if (got == 0) Sleep(1);
    return got;
  }
  // Only 1 means every byte went out: the client's 3 (no tunnel open) and
  // the frame's 0 (refused) sent nothing.
  int Write(const uint8_t* buffer, int n) override {
    return SendBytesIc(reinterpret_cast<const char*>(buffer), n) == 1 ? n : -1;
  }
  // The box connection ends with the client library, which the frame frees.
  void Close() override { FreeLancabDll(); }
  // Empties the client's receive ring (at most 9,999 bytes; a reader that
  // keeps filling it is cut off after a bounded number of rounds).
  void Purge() override {
    char scratch[1000];
    for (int round = 0; round < 20 && ReadBytesIc(scratch, sizeof scratch) > 0; ++round) {
    }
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
