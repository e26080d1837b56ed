/*
 * Opens and closes a bus session, looks for devices on it, and carries out readings and setting
 * changes on those found. UseBusLink puts the mode, flags and port into the shared link state;
 * ConnectBus then has SearchBusDevices fill the shared found-device list, on which the later calls
 * rely. Monitor readings go from the registers into the data point tables, through the scaling and
 * out as text. A negative port code sends the session to a register image that is filled and moved
 * here instead of a port.
 */
#include "drivers/family_k/bus_session.h"

#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/trace_log.h"

namespace {

constexpr int kAddressRegister = 82;
constexpr int kSpeedRegister = 127;
constexpr int kScalingRegisters[5] = {42, 43, 48, 49, 97};  // UR, UG, IR, IG, UR2
constexpr int kMonitorCodes = 10;
constexpr int kMonitorText = 15;

void WaitCursor(bool on) {
  if (SessionHooks().waitCursor) SessionHooks().waitCursor(on);
}

// Without a releasePort hook the port itself is left as it is and just the own-port flag is
// dropped. The callers clear link.port afterwards.
void Release(BusTransport* port) {
  if (SessionHooks().releasePort) {
    SessionHooks().releasePort(port);
  } else {
    BusLink().ownPort = false;
  }
}

// A read of UR: whether a device answers at the address.
bool Answers(int address) { return ReadDataPointRun(address, ParameterTable(), kParUr, 1) != 0; }

// Sends 256 bytes of 0xFF and asks for no reply. On a port, old errors and received bytes are
// dropped first, so that leftovers are not taken for the answer to the first probe. Without a
// port, as in demonstration mode, nothing is sent.
void Resynchronise(BusTransport* port) {
  uint8_t ff[256];
  memset(ff, 0xFF, sizeof ff);
  if (BusLink().transportMode == kBusScript) {
    ScriptFrameTransfer(ff, sizeof ff, sizeof ff, 0);
  } else if (port) {
    port->ClearErrors();
    port->Purge();
    WriteBusChunks(port, ff, sizeof ff);
  }
}

// The slot of the list that holds the address, -1 when none.
int SlotOf(const int32_t* list, int address) {
  // A search for -1 gives the first empty slot, which is how ChangeDeviceAddress finds room for a
  // new address.
  for (int i = 0; i < kAddressListSize; ++i)
    if (list[i] == address) return i;
  return -1;
}

// Moves the used entries of the list to its front, keeping their order.
void CompactList(int32_t* list) {
  // A pass moves one entry one place forward and starts again, until no empty slot stands directly
  // before a used one: 5, -1, -1, 7 becomes 5, -1, 7, -1 and then 5, 7, -1, -1.
  for (bool moved = true; moved;) {
    moved = false;
    for (int i = 0; i + 1 < kAddressListSize; ++i)
      if (list[i] < 0 && list[i + 1] >= 0) {
        list[i] = list[i + 1];
        list[i + 1] = -1;
        moved = true;
        break;
      }
  }
}

struct DemoState {
  unsigned step = 0;
};
DemoState g_demo;

}  // namespace

BusSessionHooks& SessionHooks() {
  static BusSessionHooks hooks;
  return hooks;
}

void UseBusLink(int portCode, BusTransport* port) {
  BusLinkState& link = BusLink();
  // What an earlier session set is cleared first, because the branches below set just what differs
  // from a plain serial link. Code 2000 therefore keeps slowTiming off, while 2001 and the other
  // codes from 0 up turn it on.
  link.ownPort = false;
  link.slowTiming = false;
  link.demo = false;
  link.transportMode = kBusSerial;
  if (portCode == 2000) {
    link.transportMode = kBusScript;
  } else if (portCode == 2001) {
    link.transportMode = kBusTunnel;
    link.slowTiming = true;
  } else if (portCode >= 0) {
    link.slowTiming = true;
  } else {
    link.demo = true;
    port = nullptr;
    // Filling the image also restarts the wave, so a demonstration begins with the same readings
    // whenever it is selected.
    FillDemoRegisters(link.registerImage);
  }
  link.port = port;
}

int ConnectBus(int portCode, int speed, BusTransport* port, const int32_t* list) {
  // Must come before UseBusLink, which overwrites the port and the own-port flag that the release
  // of the old session still needs.
  DisconnectBus();
  if (portCode >= 0 && portCode <= 999) {
    port = SessionHooks().openPort ? SessionHooks().openPort(portCode, speed) : nullptr;
    UseBusLink(portCode, port);
    // Set after UseBusLink, because that call clears the flag.
    BusLink().ownPort = port != nullptr;
    if (!port) return 0;
  } else {
    UseBusLink(portCode, port);
  }
  // The port is taken from the link state, since demonstration mode has replaced the given one by
  // null there.
  return SearchBusDevices(BusLink().port, list);
}

int SearchBusDevices(BusTransport* port, const int32_t* list) {
  BusLinkState& link = BusLink();
  link.port = port;
  // The probes run under time-out class 0; class 1 is put back before returning, so no early
  // return may be added in between.
  SetTimeoutClass(0);
  ClearFoundDevices();
  WaitCursor(true);
  Resynchronise(port);
  const uint32_t sent = PlatformTickCount();
  // Gives the bus 310 ms of silence after the 0xFF bytes. The unsigned subtraction stays right
  // when the tick count wraps to 0.
  while (PlatformTickCount() - sent < 310) {
  }
  link.lastIoTick = PlatformTickCount();
  if (list) {
    // All ten slots are visited, so gaps in the list do no harm.
    for (int i = 0; i < kAddressListSize; ++i) {
      if (list[i] < 0 || !Answers(list[i])) continue;
      KLog("Found adr %d\r\n", list[i]);
      AddFoundDevice(list[i]);
    }
  } else {
    for (int address = 2; address <= 20; ++address) {
      if (!Answers(address)) continue;
      KLog("Found iadr %d\r\n", address);
      AddFoundDevice(address);
    }
  }
  SetTimeoutClass(1);
  WaitCursor(false);
  KLog("Found %d devices\r\n", FoundDevices().count);
  return FoundDevices().count;
}

int DisconnectBus() {
  BusLinkState& link = BusLink();
  // In demonstration mode there is no port to release. The transport mode and the demo flag stay
  // as they are.
  if (link.demo || link.port) {
    if (!link.demo) Release(link.port);
    link.port = nullptr;
  }
  ClearFoundDevices();
  return 0;
}

int SelectSingleAddress(BusTransport* port, int address) {
  if (BusLink().demo) return 1;
  if (address < 2 || address > 254) return 0;
  // A port already in the link state wins over the argument. Bytes still queued are dropped before
  // the probe, and when the address stays silent the device list is left unchanged.
  if (!BusLink().port) BusLink().port = port;
  if (BusLink().port && BusLink().transportMode != kBusScript) BusLink().port->Purge();
  if (!Answers(address)) return 0;
  FoundDeviceList& devices = FoundDevices();
  devices.address[0] = static_cast<uint8_t>(address);
  if (devices.count < 1) devices.count = 1;
  devices.current = 0;
  return 1;
}

int MapMonitorSlots(const int32_t* list, int* slotMap, int32_t* found) {
  int highest = 0;
  // Slots without a device keep -1, and a null list leaves the whole map at -1. With the list 5,
  // -1, 9 and the found devices 9, 5 the map begins 1, -1, 0 and the result is 3.
  for (int k = 0; k < kAddressListSize; ++k) {
    slotMap[k] = -1;
    if (found) found[k] = 0;
  }
  const FoundDeviceList& devices = FoundDevices();
  for (int j = 0; j < devices.count && list; ++j)
    for (int k = 0; k < kAddressListSize; ++k)
      if (list[k] == devices.address[j]) {
        slotMap[k] = j;
        if (found) found[k] = 1;
        if (k + 1 > highest) highest = k + 1;
        break;
      }
  return highest;
}

int ReadMonitorPoints(const int32_t* codes, char* out) {
  const int address = CurrentDeviceAddress();
  if (address < 0 || !codes || !out) return 0;
  uint16_t words[5 + kMonitorCodes];
  DataPoint* rows[kMonitorCodes] = {};
  int n = 0;
  // The five scaling registers go in front of the requested ones, so that ratios and readings come
  // from the same request and the decimals fit the values. At most 15 words are asked for.
  for (int i = 0; i < 5; ++i) words[i] = static_cast<uint16_t>(kScalingRegisters[i]);
  while (n < kMonitorCodes && codes[n] != 0) {
    const int reg = codes[n] & 0xFFFF;
    words[5 + n] = static_cast<uint16_t>(reg);
    rows[n] = FindDataPoint(reg);
    ++n;
  }
  if (BusLink().demo) StepDemoRegisters(BusLink().registerImage);
  // The start of -1 marks the words as register numbers; the values read replace them in the same
  // order.
  if (!ReadWordsRetry(BusLink().port, address, words, -1, 5 + n)) return 0;
  DataPoint* par = ParameterTable();
  // This order must match kScalingRegisters. The value of UR2 is set by hand because
  // RefreshScaling formats UR, UG, IR and IG but not UR2.
  par[kParUr].raw = words[0];
  par[kParUg].raw = words[1];
  par[kParIr].raw = words[2];
  par[kParIg].raw = words[3];
  par[kParUr2].raw = words[4];
  par[kParUr2].value = words[4];
  for (int k = 0; k < n; ++k)
    if (rows[k]) rows[k]->raw = rows[k]->isSigned ? static_cast<int16_t>(words[5 + k]) : words[5 + k];
  RefreshScaling();
  // A second loop is needed: the texts depend on decimals that RefreshScaling has just worked out
  // from the new ratios.
  for (int k = 0; k < n; ++k) {
    char* text = out + kMonitorText * k;
    if (rows[k]) {
      FormatDataPoint(rows[k], false);
      // The main program's texts are 15 bytes with their terminator.
      memcpy(text, rows[k]->valueText, kMonitorText - 1);
      text[kMonitorText - 1] = 0;
    } else {
      // No table row has this register, so the harmonic formatter gets the register number and the
      // word read.
      HarmonicValue(codes[k] & 0xFFFF, text, kMonitorText, words[5 + k], true);
    }
  }
  return 1;
}

int ChangeDeviceAddress(int index, int newAddress, int32_t* list) {
  FoundDeviceList& devices = FoundDevices();
  if (index < 0 || index >= devices.count) return 0;
  const int oldAddress = devices.address[index];
  if (newAddress == oldAddress) return 0;
  if (BusLink().demo) return 1;
  // Two devices at one address would answer together, so an address that already replies is
  // refused before anything is written.
  if (Answers(newAddress)) {
    if (Prompts().warn) Prompts().warn(27631, 27630);
    return 0;
  }
  const uint16_t value = static_cast<uint16_t>(newAddress);
  // Only an accepted write moved the device: the list follows the device.
  if (WriteWordsRetry(BusLink().port, oldAddress, &value, kAddressRegister, 1, true) != 1) return 0;
  if (list) {
    // If neither address is listed, the new one takes the first empty slot. If just the old one is
    // listed, it is replaced in place. If both are, the old slot is emptied, so that the new
    // address does not appear twice.
    const int oldSlot = SlotOf(list, oldAddress), newSlot = SlotOf(list, newAddress);
    if (oldSlot < 0 && newSlot < 0) {
      const int empty = SlotOf(list, -1);
      if (empty >= 0) list[empty] = newAddress;
    } else if (oldSlot >= 0 && newSlot < 0) {
      list[oldSlot] = newAddress;
    } else if (oldSlot >= 0) {
      list[oldSlot] = -1;
    }
    CompactList(list);
  }
  // With the flag cleared, releasePort purges the port instead of closing it; the flag is put back
  // afterwards. The device list is now empty, so a new search is needed.
  const bool own = BusLink().ownPort;
  BusLink().ownPort = false;
  DisconnectBus();
  BusLink().ownPort = own;
  return 1;
}

void SetBusSpeedAll(int portIndex, int speed, int newSpeed, const int32_t* list) {
  BusTransport* port = SessionHooks().openPort ? SessionHooks().openPort(portIndex, speed) : nullptr;
  if (!port) return;
  BusLinkState& link = BusLink();
  link.port = port;
  link.ownPort = true;
  link.demo = false;
  SetTimeoutClass(0);
  // The register counts the speeds the other way round: index 0 is sent as 3 and index 3 as 0.
  const uint16_t code = static_cast<uint16_t>(3 - newSpeed);
  // Silent addresses are skipped. The result of the write is dropped, so the caller does not learn
  // which devices took the new speed.
  auto tell = [&](int address) {
    if (Answers(address)) WriteWordsRetry(port, address, &code, kSpeedRegister, 1, false);
  };
  if (list) {
    for (int i = 0; i < kAddressListSize; ++i)
      if (list[i] >= 0) tell(list[i]);
  } else {
    for (int address = 2; address <= 20; ++address) tell(address);
  }
  SetTimeoutClass(1);
  // The own-port flag set above makes the hook close the port.
  Release(port);
  link.port = nullptr;
}

int ReadDeviceClock() {
  const int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  DataPoint* live = LiveTable();
  // The date and time rows lie next to each other at registers 54 to 57, so one request fetches
  // both.
  if (!ReadDataPointRun(address, live, kLiveDat, 2)) return 0;
  DeviceTimeTexts(FoundDevices().dateTimeText, live[kLiveDat].raw, live[kLiveTim].raw);
  return 1;
}

// The demonstration logger: a three-phase supply of about 230 V and 5 A at
// 50 Hz, transformer ratios 1 (voltages with two decimals, currents with
// two), serial number 12345, both memory blocks.
void FillDemoRegisters(uint16_t* image) {
  struct Register {
    int number;
    uint16_t value;
  };
  static const Register kValues[] = {
      {4, 23012},  {5, 22987},  {6, 23045}, {7, 12},    {8, 23015},  {9, 5001},   {10, 523}, {11, 498},
      {12, 511},   {13, 35},    {14, 1532}, {15, 12000}, {16, 1333},  {17, 12083},  {18, 98},  {19, 45},
      {20, 47},    {21, 44},    {42, 100},  {43, 0},    {44, 0},     {45, 23000}, {46, 0},   {48, 20},
      {49, 0},     {51, 0},     {52, 12345}, {53, 1},   {76, 8},     {78, 12030}, {79, 11450}, {80, 11780},
      {83, 280},   {84, 23000}, {85, 500},  {87, 40},   {88, 41},    {89, 39},    {97, 1},   {520, 2},
      {523, 4},
  };
  // Registers not named in the table read as 0.
  memset(image, 0, kRegisterImageSize * sizeof(uint16_t));
  for (const Register& r : kValues) image[r.number] = r.value;
  static const uint16_t kLcd[kLcdLines] = {4, 5, 6, 9, 10, 11, 12, 13, 15, 16};
  for (int i = 0; i < kLcdLines; ++i) image[66 + i] = kLcd[i];
  g_demo.step = 0;
}

// The values wander a little around their levels from one reading to the
// next, so that the channel windows and recorders show a live supply.
void StepDemoRegisters(uint16_t* image) {
  static const int kWave[16] = {0, 3, 6, 8, 9, 8, 6, 3, 0, -3, -6, -8, -9, -8, -6, -3};
  // The second wave runs five steps ahead of the first. At step 0, w is 0 and v is 8, so register
  // 10 becomes 523 + 32 = 555. The results are worked out from fixed levels, not from the last
  // reading, so they cannot drift away.
  const int w = kWave[g_demo.step % 16], v = kWave[(g_demo.step + 5) % 16];
  ++g_demo.step;
  image[4] = static_cast<uint16_t>(23012 + 7 * w);
  image[5] = static_cast<uint16_t>(22987 + 5 * v);
  image[6] = static_cast<uint16_t>(23045 - 6 * w);
  image[8] = static_cast<uint16_t>(23015 + 2 * v);
  image[9] = static_cast<uint16_t>(5001 + w / 3);
  image[10] = static_cast<uint16_t>(523 + 4 * v);
  image[11] = static_cast<uint16_t>(498 + 3 * w);
  image[12] = static_cast<uint16_t>(511 - 2 * v);
  image[15] = static_cast<uint16_t>(12000 + 60 * v);
  image[17] = static_cast<uint16_t>(12083 + 60 * v);
  image[78] = static_cast<uint16_t>(12030 + 90 * v);
}
