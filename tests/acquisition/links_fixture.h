// Shared fixture of the link tests: a scripted serial instrument behind the
// port layer, a host that records message boxes and controls time, and a
// reset of the links' global state before each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/comm_port.h"
#include "acquisition/driver_host.h"
#include "acquisition/driver_setup.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/rx_rings.h"
#include "acquisition/serial_backend.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace links_test {

// One simulated port: bytes queued for the program, bytes it wrote, and
// switches for failures.
struct ScriptedPort {
  std::string name;
  std::string incoming;  // queued for reading
  std::string written;
  int statusFailures = 0;  // Status() fails this many times (-1: always)
  int readFails = 0;
  long writeShortBy = 0;  // bytes missing from a write
  int writeFails = 0;
  uint32_t outQueue = 0;  // reported output queue
  int systemReads = 0;
  int purges = 0;
  int purgeFlags = 0;
  PortLineSettings line;
  int lineSets = 0;
};

class ScriptedSerial : public SerialBackend {
 public:
  std::vector<std::string> present = {"COM1", "COM2"};
  std::vector<std::string> inUse;
  std::deque<ScriptedPort> ports;                            // one per open, in order
  std::vector<std::pair<const char*, const char*>> devices;  // FindComPorts walk

  ScriptedPort* Of(ComPort* port) { return static_cast<ScriptedPort*>(port->Handle); }
  ScriptedPort& Last() { return ports.back(); }

  int OpenDevice(const char* name, ComPort* port) override {
    bool exists = false;
    for (auto& p : present) exists |= p == name;
    for (auto& p : inUse)
      if (p == name) return 0;
    if (!exists) return 0;
    ports.push_back(ScriptedPort());
    ports.back().name = name;
    inUse.push_back(name);
    port->Handle = &ports.back();
    port->Read.Event = reinterpret_cast<void*>(1);
    port->Write.Event = reinterpret_cast<void*>(2);
    return 1;
  }
  void CloseDevice(ComPort* port) override {
    if (port->Handle == InvalidPortHandle()) return;
    ScriptedPort* p = Of(port);
    for (size_t i = 0; i < inUse.size(); ++i)
      if (inUse[i] == p->name) {
        inUse.erase(inUse.begin() + static_cast<long>(i));
        break;
      }
    port->Handle = InvalidPortHandle();
  }
  void Purge(ComPort* port, int flags) override {
    ScriptedPort* p = Of(port);
    ++p->purges;
    p->purgeFlags |= flags;
    if (flags & kPurgeRx) p->incoming.clear();
  }
  int Status(ComPort* port, PortStatus* status) override {
    ScriptedPort* p = Of(port);
    if (p->statusFailures != 0) {
      if (p->statusFailures > 0) --p->statusFailures;
      return 0;
    }
    status->InQueue = static_cast<uint32_t>(p->incoming.size());
    status->OutQueue = p->outQueue;
    return 1;
  }
  int Read(ComPort* port, void* buffer, int n) override {
    ScriptedPort* p = Of(port);
    ++p->systemReads;
    if (p->readFails) return -1;
    int take = n < static_cast<int>(p->incoming.size()) ? n : static_cast<int>(p->incoming.size());
    memcpy(buffer, p->incoming.data(), static_cast<size_t>(take));
    p->incoming.erase(0, static_cast<size_t>(take));
    return take;
  }
  int Write(ComPort* port, const void* data, int n, long* sent) override {
    ScriptedPort* p = Of(port);
    if (p->writeFails) {
      *sent = 0;
      return 0;
    }
    long count = n - p->writeShortBy;
    p->written.append(static_cast<const char*>(data), static_cast<size_t>(count));
    *sent = count;
    if (device) device(*p, std::string(static_cast<const char*>(data), static_cast<size_t>(count)));
    return 1;
  }
  // An instrument behind the ports: sees every block written and may queue
  // its answer in the port's incoming bytes.
  std::function<void(ScriptedPort&, const std::string&)> device;
  int SetLine(ComPort* port, const PortLineSettings& line) override {
    Of(port)->line = line;
    ++Of(port)->lineSets;
    return 1;
  }
  int GetLine(ComPort* port, PortLineSettings* line) override {
    *line = Of(port)->line;
    return 1;
  }
  void Enumerate() override {
    for (auto& d : devices)
      if (OfferComPortDevice(d.first, d.second)) break;
  }
};

struct Box {
  int id;
  std::string text;
  unsigned type;
  WindowRef owner;
};

class RecordingHost : public DefaultLinksHost {
 public:
  std::vector<Box> boxes;
  double now = 1000.0;
  int lampRedraws = 0;
  int destroyed = 0;
  std::deque<int> demoBytes;

  double TimeNow() override { return now; }
  void Delay(uint32_t) override {}
  // The answers of the coming boxes, in order; 1 (OK) when none is left.
  std::deque<int> answers;
  int ShowMessage(WindowRef owner, int textId, const char* text, unsigned type) override {
    boxes.push_back({textId, text, type, owner});
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void LoadText(int id, char* out, int size) override {
    if (id == 6027)
      snprintf(out, static_cast<size_t>(size), "COM%%d");
    else if (id == 6100 || id == 6101 || id == 7461 || id == 7470 || id == 7471)
      snprintf(out, static_cast<size_t>(size), "%d:%%s", id);
    else
      snprintf(out, static_cast<size_t>(size), "%d", id);
  }
  void ShowCommLeds() override { ++lampRedraws; }
  void DestroyMainWindow() override { ++destroyed; }
  bool ownFolder = false;  // the program's own folder instead of a made-up one
  void ProgramFolder(char* out, int size) override {
    if (ownFolder)
      DefaultLinksHost::ProgramFolder(out, size);
    else
      snprintf(out, static_cast<size_t>(size), "C:\\prog\\");
  }
  int DemoAdapterByte() override {
    if (demoBytes.empty()) return -1;
    int b = demoBytes.front();
    demoBytes.pop_front();
    return b;
  }
  // The floating-point guard's switches, in order.
  std::vector<int> fpGuard;
  void FloatingPointGuard(int on) override { fpGuard.push_back(on); }
  // Fake callbacks handed to drivers: distinct addresses.
  char fileNameCallback = 0, dialogTipCallback = 0, printerDcCallback = 0;
  void* FileNameCallback() override { return &fileNameCallback; }
  void* DialogTipCallback() override { return &dialogTipCallback; }
  void* PrinterDcCallback() override { return &printerDcCallback; }
  // Modal dialogs of the program: their template ids and owners; the action
  // stands in for what the user does in the dialog.
  std::vector<std::pair<int, WindowRef>> dialogs;
  std::function<void()> dialogAction;
  intptr_t RunDialog(WindowRef owner, int templateId, void*) override {
    dialogs.push_back({templateId, owner});
    if (dialogAction) dialogAction();
    return 1;
  }
  // The modem or network-box link the connection gets; nullptr: none.
  ComPort* remoteLink = nullptr;
  ComPort* ConnectRemoteLink(WindowRef) override { return remoteLink; }

  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (auto& b : boxes) ids.push_back(b.id);
    return ids;
  }
};

// Puts the links' state back to a fresh start and installs the scripted
// serial port and the recording host.
class LinksTest : public ::testing::Test {
 protected:
  ScriptedSerial serial;
  RecordingHost host;

  void SetUp() override {
    ResetSettingsState();
    ChannelModel().Family = kLinkFamilyI;
    ChannelModel().ActiveChannelMask = 1;
    memset(ChannelModel().ChannelSourceMap, 0, sizeof ChannelModel().ChannelSourceMap);
    LinkConfig() = LinkConfigRecord();
    AcqPorts() = AcqPortTable();
    PortErrorFlag() = 0;
    PortAliveMask() = 0;
    CommLampState() = CommLampRecord();
    LastPortActivity() = 0;
    FoundComPorts() = FoundComPortList();
    AdapterStreamState() = AdapterStreamRecord();
    ClearDriverFunctionIndices();
    memset(DriverValueText(), 0, sizeof DriverValueText());
    AllocRxRings();
    ResetAllRxRings();
    SetSerialBackend(&serial);
    SetLinksHost(&host);
  }
  void TearDown() override {
    for (int i = 0; i < kPortSlots; ++i)
      if (AcqPorts().Slot[i] && AcqPorts().Slot[i] != DriverOwnedSlot() && !host.demoMode) {
        ComPort* port = AcqPorts().Slot[i];
        CloseCommPort(&port);
      }
    AcqPorts() = AcqPortTable();
    SetSerialBackend(nullptr);
    SetLinksHost(nullptr);
  }

  std::string RingText(int channel) {
    std::string s;
    for (int b; (b = RxRingGetByte(channel)) >= 0;) s += static_cast<char>(b);
    return s;
  }
  void SetSources(std::initializer_list<int32_t> values) {
    int channel = 0;
    for (int32_t v : values) SetLinkChannelSource(channel++, v);
  }
};

}  // namespace links_test
