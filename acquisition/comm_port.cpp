/*
 * Opens, reads, writes and closes COM ports through an exchangeable backend and keeps the lamp
 * state and activity tick that belong to that traffic. A caller opens a port, passes the record to
 * each transfer and gives it back on close; the record lives on the heap between those two calls.
 * Transfers test demonstration mode first, then the handle, and only then reach the backend.
 * Enumeration runs the other way: the backend walks the devices and the helpers at the end collect
 * the port numbers in a shared list.
 */
#include "acquisition/comm_port.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/serial_backend.h"
#include "common/platform.h"
#include "core/shell/trace_log.h"

namespace {
CommLampRecord g_commLampState;
uint32_t g_lastPortActivity = 0;
FoundComPortList g_foundComPorts;
}  // namespace

CommLampRecord& CommLampState() { return g_commLampState; }
uint32_t& LastPortActivity() { return g_lastPortActivity; }
FoundComPortList& FoundComPorts() { return g_foundComPorts; }

namespace {

SerialBackend* g_backend = nullptr;

bool Demo() { return Links().DemoMode() != 0; }
bool Usable(ComPort* port) { return port && port->Handle != InvalidPortHandle(); }

void SetLampBit(int bit) {
  // State -1 has all bits set, so OR-ing a bit in would change nothing; leaving early also spares
  // the redraw.
  if (CommLampState().State == -1) return;
  CommLampState().State |= bit;
  Links().ShowCommLeds();
}

}  // namespace

// Hands back the previous backend so that the caller can restore it; nothing is deleted here. Null
// selects the platform's own backend.
SerialBackend* SetSerialBackend(SerialBackend* backend) {
  SerialBackend* old = g_backend;
  g_backend = backend;
  return old;
}

// Looked up anew on each call, so an exchange takes effect at once. A port should be closed under
// the backend that opened it.
SerialBackend& Serial() { return g_backend ? *g_backend : PlatformSerialBackend(); }

int OpenCommPort(ComPort** out, int comIndex) {
  // Demonstration mode has no port at all; the caller's pointer stays as it
  // was, so every user of the pointer checks demonstration mode or null first.
  if (Demo()) return 1;
  if (!out) return 0;
  *out = nullptr;
  ComPort* port = new (std::nothrow) ComPort;
  if (!port) return 0;
  // Zero clears both overlapped blocks, events included, but it is not the no-port value, so the
  // handle is set separately.
  memset(port, 0, sizeof *port);
  port->Handle = InvalidPortHandle();
  char name[16];
  // The index counts from 0: index 6 opens COM7.
  snprintf(name, sizeof name, "COM%d", comIndex + 1);
  if (!Serial().OpenDevice(name, port)) {
    delete port;
    return 0;
  }
  port->Read.Offset = port->Read.OffsetHigh = 0;
  port->Write.Offset = port->Write.OffsetHigh = 0;
  *out = port;
  // Has to leave -1 here, because SetLampBit ignores transfers while the state says closed.
  CommLampState().State = 0;
  Links().ShowCommLeds();
  LastPortActivity() = 0;
  return 1;
}

// The lamps go to closed even without a port. Clearing the caller's pointer makes a second close
// end at the null test instead of freeing the record twice.
void CloseCommPort(ComPort** place) {
  if (Demo()) return;
  CommLampState().State = -1;
  Links().ShowCommLeds();
  if (!place || !*place) return;
  ComPort* port = *place;
  if (Usable(port)) PurgeComPort(port);
  Serial().CloseDevice(port);
  delete port;
  *place = nullptr;
}

void PurgeComPort(ComPort* port) {
  if (Demo() || !Usable(port)) return;
  Serial().Purge(port, kPurgeTx | kPurgeRx);
}

void PurgeComPortRx(ComPort* port) {
  if (Demo() || !Usable(port)) return;
  Serial().Purge(port, kPurgeRx);
}

int QueryPortStatus(ComPort* port, PortStatus* status) {
  PortStatus ignored;
  // A null status is allowed for callers that only want the query's effect on the port. The result
  // is zeroed before the checks, so a refused call leaves no old values.
  if (!status) status = &ignored;
  *status = PortStatus();
  if (Demo() || !Usable(port)) return 0;
  return Serial().Status(port, status);
}

int ReadCommPort(ComPort* port, void* buffer, int maxCount) {
  if (Demo()) {
    // Demonstration flows count on the full count; the buffer gets zeros so
    // that a caller never takes stale bytes for received data.
    if (buffer && maxCount > 0) memset(buffer, 0, static_cast<size_t>(maxCount));
    return maxCount;
  }
  if (!Usable(port) || !buffer || maxCount < 0) return -1;
  PortStatus status;
  // A port whose status cannot be read is a port error, not an empty queue.
  if (!Serial().Status(port, &status)) return -1;
  // Asks for no more than is already queued: 300 bytes waiting and room for 256 gives 256, while
  // 12 waiting gives 12. The negative test above keeps the unsigned comparison valid.
  int n = static_cast<int>(status.InQueue < static_cast<uint32_t>(maxCount) ? status.InQueue : maxCount);
  if (n == 0) return 0;
  int got = Serial().Read(port, buffer, n);
  if (got < 0) return -1;
  if (got > 0) SetLampBit(kLampReceiveBit);
  return got;
}

int WriteCommPort(ComPort* port, const void* data, int count) {
  if (Demo()) return count;
  if (!Usable(port) || (!data && count > 0) || count < 0) return -1;
  SetLampBit(kLampSendBit);
  // Stamped before and after the write, so a long block does not count as a quiet line; a failed
  // write keeps the first stamp.
  LastPortActivity() = PlatformTickCount();
  long sent = 0;
  if (!Serial().Write(port, data, count, &sent)) return -1;
  LastPortActivity() = PlatformTickCount();
  // A short write is traced but is no port error; the caller has to compare the returned count.
  if (sent != count) Tescik("!!COM WR ERROR dwBytesSent!=cnt (%d,%d)\r\n", static_cast<int>(sent), count);
  return static_cast<int>(sent);
}

int ProbeCommPort(int comIndex) {
  // The family R driver finds and opens its own ports.
  if (LinkFamily() == kLinkFamilyR) return 1;
  // In demonstration mode the open returns 1 and leaves this null, so any index counts as usable.
  ComPort* port = nullptr;
  if (!OpenCommPort(&port, comIndex)) return 0;
  CloseCommPort(&port);
  return 1;
}

int SetPortLine(ComPort* port, const PortLineSettings& line) {
  if (Demo() || !Usable(port)) return 0;
  return Serial().SetLine(port, line);
}

int GetPortLine(ComPort* port, PortLineSettings* line) {
  if (Demo() || !Usable(port) || !line) return 0;
  return Serial().GetLine(port, line);
}

extern "C" void
#ifdef _WIN32
    __stdcall
#endif
    SetCommLedFar(int event) {
  uint32_t tick = PlatformTickCount();
  // Tick 0 becomes 1, which keeps 0 free for "no event yet".
  CommLampState().LastEventTick = tick ? tick : 1;
  // On the network box every event is shown as it comes, 3 (failure) too.
  if (LinkConnectionType() == kConnectionNetBox) {
    CommLampState().State = event;
    Links().ShowCommLeds();
    return;
  }
  if (event == 0) {
    CommLampState().State = 0;
  } else if (event < 0) {
    CommLampState().State = -1;
  } else if ((event == 1 || event == 2) && CommLampState().State != -1) {
    // Bits add up: event 1 followed by event 2 gives state 3, until event 0 clears both.
    CommLampState().State |= event == 1 ? kLampSendBit : kLampReceiveBit;
  } else {
    return;
  }
  Links().ShowCommLeds();
}

// ---------------------------------------------------------------------------
// FindComPorts helpers

int ComPortNumberFromName(const char* name) {
  if (!name || strlen(name) <= 3) return 0;
  if (toupper(static_cast<unsigned char>(name[0])) != 'C' || toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      toupper(static_cast<unsigned char>(name[2])) != 'M')
    return 0;
  if (!isdigit(static_cast<unsigned char>(name[3]))) return 0;
  long number = 0;
  // The limit keeps the value far from overflow: the last step taken can give at most 999999. Text
  // after the digits is ignored, and COM0 ends as 0, the same as no port name.
  for (const char* p = name + 3; isdigit(static_cast<unsigned char>(*p)) && number < 100000; ++p)
    number = number * 10 + (*p - '0');
  return number > 0 ? static_cast<int>(number) : 0;
}

int AddFoundComPort(int number) {
  // Tested before the duplicate search, so a full list answers 1 for any number and the walk can
  // stop.
  if (FoundComPorts().Count >= kMaxFoundComPorts) return 1;
  for (int i = 0; i < FoundComPorts().Count; ++i)
    if (FoundComPorts().Numbers[i] == number) return 0;
  Tescik("FindComPorts - Use COM%d\r\n", number);
  FoundComPorts().Numbers[FoundComPorts().Count++] = number;
  return FoundComPorts().Count >= kMaxFoundComPorts ? 1 : 0;
}

int OfferComPortDevice(const char* portName, const char* description) {
  int number = 0;
  if (portName) {
    Tescik("FindComPorts - PortName=<%s>\r\n", portName);
    number = ComPortNumberFromName(portName);
    if (number) Tescik("FindComPorts - bAdded1\r\n");
  }
  if (!number) return 0;
  Tescik("FindComPorts - bAdded2\r\n");
  // A device without a description is dropped even when its port name was good.
  if (!description) return 0;
  Tescik("FindComPorts - Result:[%s][COM%d]\r\n", description, number);
  return AddFoundComPort(number);
}

void FindComPorts() {
  Tescik("FindComPorts()\r\n");
  FoundComPorts().Count = 0;
  Serial().Enumerate();
}
