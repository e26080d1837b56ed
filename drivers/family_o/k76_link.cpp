/*
 * Finds meters on a serial line and reads their answers by short text commands whose first
 * character is the address as a hex digit. Opening probes addresses 1 to 15 and numbers the
 * devices found as slots; the caller then refreshes a slot, takes its lines one by one until 0
 * comes back, and closes at the end. Port, device table, buffers and read positions live in the
 * one K76() state, which has no locking. The port itself comes from an exchangeable port system,
 * and a demonstration mode fills the same buffers without a port.
 */
#include "drivers/family_o/k76_link.h"

#include <cstdarg>
#include <cstring>

#include "common/platform.h"

namespace {

// Stands in while no port system is set, so g_system needs no null check and opening simply fails.
class NoLine : public K76PortSystem {
 public:
  K76Port* Open(int, int) override { return nullptr; }
  void Close(K76Port*) override {}
};
NoLine g_noLine;
K76PortSystem* g_system = &g_noLine;

// A command's bytes may still be on their way when the write has completed
// (an adapter's own buffer, a pseudo-terminal): a purge right after it waits
// until the line has carried them, so that it does not discard them.
constexpr uint32_t kLineMargin = 50;  // milliseconds
int g_lineBaud = 9600;
// The tick by which the last command should have left the line; it has a meaning only while
// g_carrying is true.
uint32_t g_carriedAt = 0;
bool g_carrying = false;

// The command texts are module data that sending changes in place (the
// address character).
char g_wake[] = "";
char g_monitorOn[] = "01A1";
char g_present[] = "0F";
char g_revision[] = "02F0";
char g_fetch[] = "01A2";
char g_start1[] = "02C5";
char g_start2[] = "0160";

long Now() { return static_cast<long>(PlatformTickCount()); }

}  // namespace

// Null puts the empty system back. The previous system is returned so that the caller can restore
// it.
K76PortSystem* SetK76PortSystem(K76PortSystem* system) {
  K76PortSystem* old = g_system;
  g_system = system ? system : &g_noLine;
  return old;
}

K76State& K76() {
  static K76State* state = [] {
    static K76State s;
    // -1 means no complete line; 0 would claim a line feed at the first byte.
    for (int i = 0; i < kK76Slots; ++i) s.LastLineEnd[i] = -1;
    return &s;
  }();
  return *state;
}

// Drops the port pointer without closing it, so an open port needs CloseK76Port first. The trace
// file is left as it is.
void ResetK76State() {
  K76State& state = K76();
  state.Port = nullptr;
  state.DeviceCount = 0;
  state.CurrentSlot = 0;
  state.EndMarker = 0;
  state.Demo = false;
  memset(state.Devices, 0, sizeof state.Devices);
  for (int i = 0; i < kK76Slots; ++i) {
    state.Buffers[i][0] = 0;
    state.LastLineEnd[i] = -1;
    state.ReadPosition[i] = 0;
  }
}

void K76Trace(const char* format, ...) {
  FILE* file = K76().Trace;
  if (!file) return;
  va_list args;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
}

char HexDigitChar(int value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
  return '?';
}

int BaudOfIndex(int baudIndex) { return baudIndex == 0 ? 4800 : baudIndex == 1 ? 9600 : 19200; }

// Changes the text in place: address 10 turns "01A2" into "A1A2". In a text of several lines the
// first character of each line is replaced; an empty text stays empty.
void PlaceK76Address(char* text, int address) {
  if (!text[0]) return;
  char c = HexDigitChar(address);
  text[0] = c;
  for (char* p = text; *p; ++p)
    if (*p == '\n' && p[1]) p[1] = c;
}

// Looks for a line holding just 195 or 196. The states are 1 after a line end, 2 after "1", 3
// after "9", 4 after the last digit and 5 once a line end closes it, so "\n196\n" runs 1, 2, 3, 4,
// 5. The state lasts between calls, so a marker split over two reads is still found. From state 0
// a "1" does not count: a line end must come before the marker.
void TestEndMarker(const uint8_t* bytes, int count) {
  int& state = K76().EndMarker;
  for (int i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    if (b == '\n' || b == '\r')
      state = state == 4 || state == 5 ? 5 : 1;
    else if (b == '1')
      state = state == 1 || state == 5 ? 2 : 0;
    else if (b == '9')
      state = state == 2 ? 3 : 0;
    else if (b == '5' || b == '6')
      state = state == 3 ? 4 : 0;
    else
      state = 0;
  }
}

// Spins without giving up the processor. The unsigned difference stays right when the tick count
// wraps.
void WaitTicks(uint32_t milliseconds) {
  uint32_t start = PlatformTickCount();
  while (PlatformTickCount() - start < milliseconds) {
  }
}

// Does not store the port in K76(); the caller has to. The baud rate is kept for working out how
// long a command takes on the line.
K76Port* OpenK76Port(int portIndex, int baudIndex) {
  K76Port* port = g_system->Open(portIndex, BaudOfIndex(baudIndex));
  if (port) {
    g_system->Lamp(0);
    g_lineBaud = BaudOfIndex(baudIndex);
  }
  return port;
}

void CloseK76Port() {
  // The lamp call comes before the port check, so it is made even when no port is open.
  g_system->Lamp(-1);
  K76State& state = K76();
  if (!state.Port) return;
  state.Port->Purge();
  g_system->Close(state.Port);
  state.Port = nullptr;
}

void PurgeK76Port() {
  K76Port* port = K76().Port;
  if (!port) return;
  // The signed difference makes the comparison hold when the tick count wraps during the wait.
  if (g_carrying) {
    while (static_cast<int32_t>(PlatformTickCount() - g_carriedAt) < 0) port->Idle();
    g_carrying = false;
  }
  port->Purge();
}

int ReadK76Port(uint8_t* buffer, int max) {
  K76Port* port = K76().Port;
  if (!port) return -1;
  int got = port->Read(buffer, max);
  if (got > 0)
    g_system->Lamp(2);
  else if (got == 0)
    port->Idle();
  return got;
}

// Returns 1 when the command and its line feed were written, otherwise 0. The text must be
// writable, since the address is placed in it. An empty text sends the line feed alone.
int SendK76Command(char* text, int address) {
  K76Port* port = K76().Port;
  if (!port) return 0;
  WaitTicks(100);
  PlaceK76Address(text, address);
  K76Trace("(%ld)OUT: %s", Now(), text);
  int length = static_cast<int>(strlen(text));
  g_system->Lamp(1);
  if (length && port->Write(reinterpret_cast<const uint8_t*>(text), length) < length) {
    K76Trace(" error\r\n");
    return 0;
  }
  const uint8_t lineFeed = '\n';
  if (port->Write(&lineFeed, 1) != 1) {
    K76Trace(" error\r\n");
    return 0;
  }
  // The output queue empties within the time its bytes take on the line.
  uint32_t start = PlatformTickCount();
  while (port->Sending() && PlatformTickCount() - start < 2000) port->Idle();
  // A byte is counted as 10 bits, and the factor 10000 gives milliseconds: 4 characters and the
  // line feed at 9600 baud take 5 * 10000 / 9600 = 5 ms, 55 ms with the margin.
  g_carriedAt = PlatformTickCount() + static_cast<uint32_t>((length + 1) * 10000 / g_lineBaud) + kLineMargin;
  g_carrying = true;
  K76Trace("\r\n");
  return 1;
}

// Returns 1 when a line feed arrived, which is replaced by the terminator. The first bytes may
// take 200 ms and each further piece 100 ms. On 0 the buffer may be unterminated, so it must not
// be used as a string. Bytes read beyond the line feed are not kept for a later call.
int fetchK76SingleLine(char* buffer, int size) {
  K76Port* port = K76().Port;
  if (!port || size < 2) return 0;
  int stored = 0;
  uint32_t deadline = PlatformTickCount() + 200;
  bool found = false;
  while (stored < size && !found) {
    if (static_cast<int32_t>(PlatformTickCount() - deadline) > 0) {
      K76Trace("\r\n%ld timeout\r\n", Now());
      return 0;
    }
    int got = port->Read(reinterpret_cast<uint8_t*>(buffer) + stored, size - stored);
    if (got < 0) {
      K76Trace("\r\n%ld error\r\n", Now());
      return 0;
    }
    if (got == 0) {
      port->Idle();
      continue;
    }
    g_system->Lamp(2);
    for (int i = stored; i < stored + got; ++i)
      if (buffer[i] == '\n') {
        buffer[i] = 0;
        found = true;
        break;
      }
    stored += got;
    deadline = PlatformTickCount() + 100;
  }
  return found ? 1 : 0;
}

// Returns the number of bytes, 0 for silence, -1 for a read error and -3 without a port. Reading
// ends at the end marker, at the size limit or when the line falls silent.
int GetK76Buffer(int send) {
  K76State& state = K76();
  if (!state.Port) return -3;
  const int slot = state.CurrentSlot;
  if (send) {
    // Clears leftovers of an earlier answer, which would otherwise be taken for the start of this
    // one.
    PurgeK76Port();
    SendK76Command(g_fetch, state.Devices[slot]);
  }
  state.EndMarker = 0;
  int total = 0;
  char* buffer = state.Buffers[slot];
  uint32_t deadline = PlatformTickCount() + 200;
  while (total < kK76FetchLimit && static_cast<int32_t>(PlatformTickCount() - deadline) <= 0) {
    int got = state.Port->Read(reinterpret_cast<uint8_t*>(buffer) + total, kK76FetchLimit - total);
    if (got < 0) {
      K76Trace(" error\r\n");
      PurgeK76Port();
      buffer[0] = 0;
      return -1;
    }
    if (got == 0) {
      state.Port->Idle();
      continue;
    }
    g_system->Lamp(2);
    TestEndMarker(reinterpret_cast<uint8_t*>(buffer) + total, got);
    total += got;
    deadline = PlatformTickCount() + 100;
    if (state.EndMarker == 5) break;
  }
  // The total can reach kK76FetchLimit, so a slot's buffer must be at least one byte longer than
  // that.
  buffer[total] = 0;
  return total;
}

int FetchK76Lines(int send) {
  K76State& state = K76();
  if (!state.Port) return -3;
  int total = GetK76Buffer(send);
  if (total < 0) return -1;
  if (total == 0) return -4;
  int lines = 0;
  const char* buffer = state.Buffers[state.CurrentSlot];
  for (int i = 0; i < total; ++i)
    if (buffer[i] == '\n') {
      ++lines;
      // Ends up at the last line feed, so an unfinished tail is not handed out: "001\n+1.2" gives
      // one line and the index 3.
      state.LastLineEnd[state.CurrentSlot] = i;
    }
  return lines;
}

// With refresh it fetches a new answer and passes on the result of FetchK76Lines; line is not
// touched and may be null. Without it, the next stored line is copied and 1 returned, or 0 when
// none is left.
int TakeK76Line(int refresh, char* line, int send) {
  K76State& state = K76();
  const int slot = state.CurrentSlot;
  if (refresh) {
    // Reset before fetching, so that after a failed fetch the slot has no lines instead of the old
    // ones.
    state.LastLineEnd[slot] = -1;
    state.ReadPosition[slot] = 0;
    return FetchK76Lines(send);
  }
  if (state.LastLineEnd[slot] < state.ReadPosition[slot]) return 0;
  const char* buffer = state.Buffers[slot];
  int position = state.ReadPosition[slot];
  int length = 0;
  while (position <= state.LastLineEnd[slot] && buffer[position] != '\n') {
    // The caller's line needs 30 bytes. A longer line is cut, but the position still moves on to
    // its line feed.
    if (length < 29) line[length++] = buffer[position];
    ++position;
  }
  line[length] = 0;
  // Steps over the line feed. After the last line the position lies beyond LastLineEnd, which the
  // check above takes as the end.
  state.ReadPosition[slot] = position + 1;
  return 1;
}

// Takes over a second. The final purge discards whatever was answered, so later reads start with
// the reply to the next command.
void WakeK76Device(int address) {
  PurgeK76Port();
  SendK76Command(g_wake, address);
  SendK76Command(g_monitorOn, address);
  WaitTicks(1000);
  PurgeK76Port();
}

// Returns 1 for a revision below the minimum, 0 for one that will do and -1 when none could be
// read. The reply overwrites the current slot's buffer.
int K76RevisionTooOld(int address) {
  SendK76Command(g_revision, address);
  WaitTicks(1000);
  K76State& state = K76();
  state.LastLineEnd[state.CurrentSlot] = -1;
  state.ReadPosition[state.CurrentSlot] = 0;
  if (GetK76Buffer(0) <= 0) return -1;
  const char* buffer = state.Buffers[state.CurrentSlot];
  const char* p = buffer;
  for (;; ++p) {
    while (*p && !(*p >= '0' && *p <= '9')) ++p;
    // The closing "195" or "196" line is no revision number.
    bool lineStart = p == buffer || p[-1] == '\n' || p[-1] == '\r';
    bool marker = lineStart && p[0] == '1' && p[1] == '9' && (p[2] == '5' || p[2] == '6') &&
                  (p[3] == '\n' || p[3] == '\r' || p[3] == 0);
    if (!marker) break;
    // Moves past the marker's digits to search on: "196\n12\n" gives revision 12.
    p += 3;
  }
  // A reply without any digit names no revision: the device did not answer.
  if (!*p) return -1;
  // The bound in the loop keeps the number below 1000000000, which fits a 32-bit long. Reading
  // stops at the first non-digit, so "1.25" counts as 1.
  long revision = 0;
  while (*p >= '0' && *p <= '9' && revision < 100000000) revision = revision * 10 + (*p++ - '0');
  return revision < kK76RevisionMinimum ? 1 : 0;
}

// Returns the number of devices, or -2 as soon as one has too old a revision, which also empties
// the table. Slots follow rising addresses. The revision replies all pass through slot 0's buffer.
int DetectK76Devices() {
  K76State& state = K76();
  state.CurrentSlot = 0;
  state.DeviceCount = 0;
  WakeK76Device(0);
  WaitTicks(1000);
  for (int address = 1; address <= 15; ++address) {
    SendK76Command(g_present, address);
    char line[30];
    // An address that sends no complete line in time is skipped.
    if (!fetchK76SingleLine(line, sizeof line)) continue;
    WakeK76Device(address);
    if (!((line[0] == '2') && (line[1] == 'D' || line[1] == 'd'))) {
      K76Trace("Detect failed <%s>\r\n", line);
      continue;
    }
    int old = K76RevisionTooOld(address);
    if (old < 0) {
      K76Trace("Detect no revision <%d>\r\n", address);
      continue;
    }
    if (old) {
      state.DeviceCount = 0;
      return -2;
    }
    state.Devices[state.DeviceCount++] = static_cast<uint8_t>(address);
  }
  return state.DeviceCount;
}

// Returns the device count, 0 for a negative port index, -1 when the port does not open and -2 for
// too old a device. The port stays open after 0 or -2 from the detection, so it still has to be
// closed. A list passed in needs room for 15 entries.
int OpenK76Line(int portIndex, int baudIndex, int32_t* list) {
  if (portIndex < 0) return 0;
  K76State& state = K76();
  if (state.Port) CloseK76Port();
  state.Port = OpenK76Port(portIndex, baudIndex);
  if (!state.Port) return -1;
  int count = DetectK76Devices();
  if (count > 0 && list)
    for (int i = 0; i < count; ++i) list[i] = state.Devices[i];
  return count;
}

void StartK76Monitor(int rateCode) {
  if (!K76().Port) return;
  char rate[8];
  // The mask leaves one hex digit, so the text stays four characters long: code 3 gives "0113".
  snprintf(rate, sizeof rate, "011%1X", rateCode & 0xF);
  PurgeK76Port();
  SendK76Command(g_monitorOn, 0);
  PurgeK76Port();
  SendK76Command(rate, 0);
  PurgeK76Port();
  SendK76Command(g_start1, 0);
  SendK76Command(g_monitorOn, 0);
  SendK76Command(g_start2, 0);
}

// Does not check the range; K76Monitor does so before calling.
void SelectK76Slot(int slot) { K76().CurrentSlot = slot; }

namespace {

// The demonstration meters: the two devices that the demonstration settings
// measure ("channels" 3), a DC voltage at address 1 and an AC voltage at
// address 2. Each refresh fills the slot's buffer as a real meter's answer
// would: its mode code line, its reading and the end marker.
constexpr int kDemoMeters = 2;
const char* const kDemoModes[kDemoMeters] = {"001", "011"};
const char* const kDemoReadings[kDemoMeters] = {"+1.2345E+0 VDC", "+230.1E+0 VAC"};

int OpenDemoMeters() {
  K76State& state = K76();
  // A real port is closed first, so the demonstration does not leave it open behind its back.
  if (state.Port) CloseK76Port();
  state.Demo = true;
  state.DeviceCount = kDemoMeters;
  for (int i = 0; i < kDemoMeters; ++i) state.Devices[i] = static_cast<uint8_t>(i + 1);
  return kDemoMeters;
}

// The slot must be below kDemoMeters; K76Monitor ensures this through the device count of 2.
void FillDemoBuffer(int slot) {
  K76State& state = K76();
  char* buffer = state.Buffers[slot];
  snprintf(buffer, kK76BufferSize, "%s\n%s\n196\n", kDemoModes[slot], kDemoReadings[slot]);
  state.ReadPosition[slot] = 0;
  // The text ends in a line feed, so its last index is the last line end: 23 characters in slot 0
  // give 22.
  state.LastLineEnd[slot] = static_cast<int>(strlen(buffer)) - 1;
}

}  // namespace

int K76MonitorOpen(int portIndex, int baudIndex, int rateCode) {
  if (portIndex < 0) return OpenDemoMeters();
  int count = OpenK76Line(portIndex, baudIndex, nullptr);
  // The rate code is held between 3 and 5, so 7 is sent as 5.
  if (count > 0) StartK76Monitor(rateCode < 3 ? 3 : rateCode > 5 ? 5 : rateCode);
  return count;
}

// A refresh of a valid slot returns 1 even if the fetch failed; the failure shows when the next
// read returns 0. A read takes its line off the slot even when out is null.
int K76Monitor(char* out, int refresh, int slot) {
  K76State& state = K76();
  // A slot outside the device table names no device.
  if (slot < 0 || slot >= kK76Slots || slot >= state.DeviceCount) {
    if (out && !refresh) out[0] = 0;
    return 0;
  }
  SelectK76Slot(slot);
  if (refresh) {
    if (state.Demo)
      FillDemoBuffer(slot);
    else
      TakeK76Line(1, nullptr, 1);
    return 1;
  }
  char line[30];
  if (!TakeK76Line(0, line, 0)) {
    if (out) out[0] = 0;
    return 0;
  }
  if (out) {
    strncpy(out, line, 15);
    // strncpy adds no terminator when it cuts a line, so out needs 16 bytes.
    out[15] = 0;
  }
  return 1;
}

void K76MonitorClose() {
  CloseK76Port();
  K76State& state = K76();
  if (state.Demo) {
    state.Demo = false;
    // With no devices left, K76Monitor turns down further calls for the demonstration slots.
    state.DeviceCount = 0;
  }
  if (state.Trace) {
    fputs("<<\r\n", state.Trace);
    fclose(state.Trace);
    // The trace file is closed here, and with the pointer cleared later trace calls do nothing.
    state.Trace = nullptr;
  }
}
