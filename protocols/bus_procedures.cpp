/*
 * Wakes, searches, times and clears the meters of one bus, stepping through addresses 1 to 15 with
 * the frame calls. ReadBusClocks leaves its readings in g_clocks, where the dump writer picks them
 * up, so it has to run before the entries are written; it does not wake the bus itself.
 * SetSendMode keeps an adaptor's replaced speed in the shared bus state from the on call to the
 * off call. Detection and clearing run inside a BusSearch and stop early once the user cancels.
 */
#include "protocols/bus_procedures.h"

#include <cstring>

#include "protocols/line_protocol.h"

namespace {

BusClockRecord g_clocks[kBusAddresses];

// The top byte is the major and the next byte the minor number; anything below 1.2 is old.
// 0x01010000 gives 1.1 and is old, 0x01020000 gives 1.2 and is not.
bool OldFirmware(int32_t word) {
  const int major = static_cast<int>((static_cast<uint32_t>(word) >> 24) & 0xFF);
  const int minor = static_cast<int>((static_cast<uint32_t>(word) >> 16) & 0xFF);
  return major < 1 || (major == 1 && minor < 2);
}

void PutLe32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

void PackBusClockRecord(const BusClockRecord& r, uint8_t out[kBusClockRecordSize]) {
  out[0] = r.PcHour;
  out[1] = r.PcMinute;
  out[2] = r.PcSecond;
  out[3] = r.PcHundredths;
  PutLe32(out + 4, r.TickOffset);
  memcpy(out + 8, r.ClockDigits, 14);
  PutLe32(out + 22, r.Counter0);
  PutLe32(out + 26, r.StampTime);
  PutLe32(out + 30, r.Counter1);
}

BusClockRecord* BusClocks() { return g_clocks; }

void BusWakeUp(BusLink& link) {
  // Zero means nothing was written since the port was opened, so the bus counts as asleep.
  const uint32_t last = link.LastActivity();
  // A bus written to within the last 8 s is still awake.
  const bool awake = last != 0 && link.Ticks() - last < 8000;
  if (!awake) {
    if (link.ConnectionType() != 1) {
      static const uint8_t kDeselect[] = "ADDR 0\r\n";
      for (int i = 0; i < 2; ++i) {
        link.Write(kDeselect, 8);
        link.Wait(100);
      }
    }
    uint8_t preamble[50];
    memset(preamble, 0xAA, sizeof preamble);
    // At most 20 blocks of 50, 1000 bytes in all, each given up to 2 s to leave the output queue;
    // a port error ends the preamble but not the wake-up.
    for (int i = 0; i < 20; ++i) {
      if (link.Write(preamble, sizeof preamble) < 0) break;
      const uint32_t start = link.Ticks();
      while (link.OutQueue() > 0 && link.Ticks() - start < 2000) link.Idle();
    }
  }
  // Inside a search each of the long waits below may be the user's last:
  // a cancelled search wakes the bus no further.
  if (!link.SearchGoesOn()) return;
  link.Wait(link.ConnectionType() != 0 ? 3000 : 500);
  if (!link.SearchGoesOn()) return;
  uint8_t payload[12];
  MeterPayload(payload, 3, 0);
  BusTransact(link, payload, nullptr, 0, 0);
  if (!link.SearchGoesOn()) return;
  link.Wait(1000);
}

int IsDeviceSending(BusLink& link, int address) {
  uint8_t symbols[7];
  if (IdentifyBusDevicePage1(link, address, symbols) != kBusOk) return 0;
  return symbols[2] == 0x20 ? 1 : 0;  // page 1 symbol 6
}

// Looks first for line-protocol meters, then for bus meters on the addresses still free. An
// address is recorded at most once, so each list needs room for up to 15 entries; null lists are
// skipped. A cancelled search returns what it had found.
int DetectBusDevices(BusLink& link, int* addresses, int32_t* values, int* kinds, int acceptAll, int* sending,
                     int probe, uint32_t mask, int* adaptorData) {
  const BusLink::LocalTime now = link.Now();
  LinkTrace(link, "------ %02d.%02d.%04d %02d:%02d:%02d DETECT -----\r\n", now.Day, now.Month, now.Year, now.Hour,
            now.Minute, now.Second);
  if (sending) *sending = 0;
  if (adaptorData) *adaptorData = 0;
  if (link.ConnectionType() != 0)
    SetBusTimeouts(2700, 3700);
  else
    SetBusTimeouts(200, 1200);
  // A direct line gives up on a silent station after 0.3 s, and the whole
  // search on a line with nothing behind it takes about 13 s. Over a modem or
  // the network box every station may take 2.8 s: the search shows its
  // progress, and the user may end it.
  BusSearch search(link, link.ConnectionType() != 0);
  BusWakeUp(link);

  int count = 0;
  bool taken[kBusAddresses] = {};
  bool busMeter[kBusAddresses] = {};
  // Bit 0 stands for address 1: mask 5 admits addresses 1 and 3, mask 0 admits all.
  auto inMask = [mask](int a) { return mask == 0 || (mask & (1u << (a - 1))); };
  auto record = [&](int a, int32_t value, int kind) {
    if (addresses) addresses[count] = a;
    if (values) values[count] = value;
    if (kinds) kinds[count] = kind;
    ++count;
    taken[a] = true;
  };
  if (probe && link.ConnectionType() != 1) {
    for (int a = 1; a <= 10 && search.GoesOn(); ++a) {
      if (!inMask(a)) continue;
      const int r = SelectAsciiDevice(&link, a);
      if (r != 0) record(a, r == 1 ? -1 : -2, 0);
    }
    DeselectAsciiDevices(&link);
  }
  for (int a = 1; a <= 15 && count < 15; ++a) {
    if (!inMask(a) || taken[a]) continue;
    if (!search.GoesOn()) break;
    int cls = 0, kind = 0;
    int32_t firmware = 0;
    if (!detectDevice(link, a, &cls, &firmware, &kind)) continue;
    if (!acceptAll && cls == 0) continue;
    if (sending && IsDeviceSending(link, a)) *sending = 1;
    record(a, firmware, kind);
    busMeter[a] = true;
  }
  if (adaptorData && search.GoesOn()) {
    link.Wait(100);
    for (int a = 1; a <= 15 && search.GoesOn(); ++a)
      if (busMeter[a] && detectAdaptorMem(link, a)) *adaptorData = 1;
  }
  LinkTrace(link, "--- DETECTED %d\r\n", count);
  return count;
}

// Returns 1 on success, else 0. A negative address with on set broadcasts to the whole line; with
// on clear it does nothing. Otherwise the low four bits select the station.
int SetSendMode(BusLink& link, int address, int on) {
  LinkTrace(link, "%ld SetSendMode %d %s\r\n", static_cast<long>(link.Ticks()), address, on ? "ON" : "off");
  BusLinkState& bus = BusState();
  uint8_t payload[12];
  if (on && address < 0) {
    MeterPayload(payload, 6, 2);
    payload[4] = 2;
    // A frame that did not go out switched nothing. The stations' answers
    // to the broadcast are not evaluated.
    if (WriteFrame(link, payload, 0, 0) != kBusOk) return 0;
    uint8_t answer[kBusFrameSymbols];
    fillFrame(link, answer, kBusFrameSymbols);
    return 1;
  }
  if (!on && address < 0) return 0;
  const int a = address & 0xF;
  if (on) {
    const uint32_t start = link.Ticks();
    for (;;) {
      uint8_t symbols[7];
      if (IdentifyBusDevicePage1(link, a, symbols) == kBusOk && ((symbols[1] & 0x3F) < 12 || symbols[2] == 4)) break;
      // Tested after an attempt, so the station is asked at least once.
      if (link.Ticks() - start >= 3000) {
        LinkTrace(link, "%ld SetSendMode not set\r\n", static_cast<long>(link.Ticks()));
        return 0;
      }
      LinkTrace(link, "%ld SetSendMode ...\r\n", static_cast<long>(link.Ticks()));
      link.Wait(500);
    }
    bus.MemoryBlockPage[a] = 2;
    if (detectAdaptor(link, a)) {
      int saved[2];
      if (ReadAdaptorSpeed(link, a, saved)) {
        bus.SavedAdaptorSpeed[a][0] = saved[0];
        bus.SavedAdaptorSpeed[a][1] = saved[1];
      }
      const int plain[2] = {0, 0};
      WriteAdaptorSpeed(link, a, plain);
    }
    LinkTrace(link, "%ld SetSendMode OK (%ldms)\r\n", static_cast<long>(link.Ticks()),
              static_cast<long>(link.Ticks() - start));
    return 1;
  }
  // Off: give an adaptor back the speed it had, but only one that was saved.
  if (bus.SavedAdaptorSpeed[a][0] >= 0) {
    const int saved[2] = {bus.SavedAdaptorSpeed[a][0], bus.SavedAdaptorSpeed[a][1]};
    WriteAdaptorSpeed(link, a, saved);
  }
  // -1 marks nothing saved, so a second off call does not write an old speed again.
  bus.SavedAdaptorSpeed[a][0] = bus.SavedAdaptorSpeed[a][1] = -1;
  MeterPayload(payload, 6, 0);
  payload[4] = 0;
  return BusTransact(link, payload, nullptr, a, 0) == kBusOk ? 1 : 0;
}

// The time goes low byte first into bytes 1 to 4. Byte 0 is the XOR of these four and 15, with the
// top bit set: for a time of 1 that is 15 ^ 1 = 14, stored as 0x8E.
void BuildClockStamp(int64_t seconds, int yearTens, uint8_t out[6]) {
  const uint32_t t = static_cast<uint32_t>(seconds);
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(t >> (8 * i));
  out[0] = static_cast<uint8_t>(0x80 | (15 ^ out[1] ^ out[2] ^ out[3] ^ out[4]));
  out[5] = static_cast<uint8_t>(yearTens);
}

// Byte 5 is not covered by the check. Six zero bytes fail it, since their check byte would have to
// be 0x8F.
int32_t ClockStampTime(const uint8_t s[6]) {
  if (s[0] != static_cast<uint8_t>(0x80 | (15 ^ s[1] ^ s[2] ^ s[3] ^ s[4]))) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(s[1]) | (static_cast<uint32_t>(s[2]) << 8) |
                              (static_cast<uint32_t>(s[3]) << 16) | (static_cast<uint32_t>(s[4]) << 24));
}

// Returns -1 when no meter of a nonzero class answers, 0 when a read fails, 1 when an old meter is
// present and 2 after a full reading. After a 0 the table may hold a mix of new and earlier
// records.
int ReadBusClocks(BusLink& link) {
  bool part[kBusAddresses] = {};
  bool any = false, old = false;
  for (int a = 1; a <= 15; ++a) {
    int cls = 0;
    int32_t firmware = 0;
    if (!detectDevice(link, a, &cls, &firmware, nullptr) || cls == 0) continue;
    part[a] = any = true;
    // The latch is one broadcast for the whole line, so a single old meter sends all of them down
    // the path without it.
    if (OldFirmware(firmware)) old = true;
  }
  if (!any) return -1;
  uint32_t reference;
  if (!old) {
    int counter;
    for (int a = 1; a <= 15; ++a)
      if (part[a] && !ReadSetCounter(link, a, &counter)) return 0;
    // Taken at the start of a tick right before the latch, so the offsets below count from the
    // latch.
    reference = NextTick(link);
    // A broadcast: the stations do not answer it in turn, so its result
    // tells nothing; the reads that follow do.
    LatchBusCounters(link, 0, 1);
    for (int a = 1; a <= 15; ++a)
      if (part[a] && !ReadSetCounter(link, a, &counter)) return 0;
    for (int a = 1; a <= 15; ++a) {
      if (!part[a]) continue;
      uint32_t value = 0;
      if (!ReadBusCounter(link, a, 1, &value)) return 0;
      g_clocks[a].Counter1 = static_cast<int32_t>(value);
    }
  } else {
    // No stamps are read on this path; zero keeps those of an earlier run out of the dump.
    for (int a = 1; a <= 15; ++a) g_clocks[a].StampTime = 0;
    reference = NextTick(link);
  }
  for (int a = 1; a <= 15; ++a) {
    if (!part[a]) continue;
    BusClockRecord& r = g_clocks[a];
    // Tick and wall clock are taken together just before the meter's clock is read, so both belong
    // to that reading. Reference 5000 and tick 5340 give an offset of 340 ms.
    const uint32_t tick = NextTick(link);
    const BusLink::LocalTime now = link.Now();
    uint32_t counter0 = 0;
    if (!ReadBusDeviceClock(link, a, r.ClockDigits) || !ReadBusCounter(link, a, 0, &counter0)) return 0;
    r.Counter0 = static_cast<int32_t>(counter0);
    r.TickOffset = static_cast<int32_t>(tick - reference);
    r.PcHour = static_cast<uint8_t>(now.Hour);
    r.PcMinute = static_cast<uint8_t>(now.Minute);
    r.PcSecond = static_cast<uint8_t>(now.Second);
    r.PcHundredths = static_cast<uint8_t>((now.Millisecond % 1000) / 10);
    if (!old) {
      uint8_t stamp[6];
      if (!ReadClockStamp(link, a, 0, stamp) || !ReadClockStamp(link, a, 1, stamp + 3)) return 0;
      r.StampTime = ClockStampTime(stamp);
    }
  }
  return old ? 1 : 2;
}

// Returns 0 when the clocks are set, 1 when a meter is in one of four states that rule it out, and
// 2 after three failed attempts. The states of the whole line are checked before the first clock
// is written.
int SetBusClocks(BusLink& link) {
  SetBusBaseTimeout(link.ConnectionType() != 0 ? 2700 : 200);
  BusWakeUp(link);
  int mark[kBusAddresses] = {};
  for (int a = 1; a <= 15; ++a) {
    int cls = 0;
    uint8_t symbols[7];
    if (IdentifyBusDevice(link, a, &cls, symbols) != kBusOk) continue;
    const int state = symbols[3];  // page 0 symbol 7
    if (state == 13 || state == 14 || state == 22 || state == 23) return 1;
    // Class 2 meters are verified and stamped below; the others just get the broadcast.
    mark[a] = cls == 2 ? 2 : 1;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    int counters[kBusAddresses] = {};
    bool failed = false;
    for (int a = 1; a <= 15 && !failed; ++a)
      if (mark[a] == 2 && !ReadSetCounter(link, a, &counters[a])) failed = true;
    if (failed) continue;
    // Start of a new second of the C-library clock (bounded).
    const int64_t before = link.Now().Seconds;
    const uint32_t waitStart = link.Ticks();
    BusLink::LocalTime t = link.Now();
    while (t.Seconds == before && link.Ticks() - waitStart < 1500) {
      link.Idle();
      t = link.Now();
    }
    // Digits go lowest first: 13:45:07 becomes 0 0 7 0 5 4 3 1.
    const uint8_t time[8] = {0,
                             0,
                             static_cast<uint8_t>(t.Second % 10),
                             static_cast<uint8_t>(t.Second / 10),
                             static_cast<uint8_t>(t.Minute % 10),
                             static_cast<uint8_t>(t.Minute / 10),
                             static_cast<uint8_t>(t.Hour % 10),
                             static_cast<uint8_t>(t.Hour / 10)};
    const int year = t.Year % 100;
    // Day and month count from zero: 24 December 2026 becomes 3 2 1 1 6 2.
    const uint8_t date[6] = {static_cast<uint8_t>((t.Day - 1) % 10),   static_cast<uint8_t>((t.Day - 1) / 10),
                             static_cast<uint8_t>((t.Month - 1) % 10), static_cast<uint8_t>((t.Month - 1) / 10),
                             static_cast<uint8_t>(year % 10),          static_cast<uint8_t>(year / 10)};
    WriteBusTime(link, 0, time);
    WriteBusDate(link, 0, date);
    WriteBusCounterMode(link, 0);
    for (int a = 1; a <= 15 && !failed; ++a) {
      if (mark[a] != 2) continue;
      int now = 0;
      // The results of the broadcasts are not looked at; a counter that moved on by exactly 4,
      // modulo 64, is the evidence that they arrived. From 62 it has to reach 2.
      if (!ReadSetCounter(link, a, &now) || now != ((counters[a] + 4) % 64)) failed = true;
    }
    if (failed) continue;
    uint8_t stamp[6];
    BuildClockStamp(t.Seconds, year / 10, stamp);
    for (int a = 1; a <= 15 && !failed; ++a) {
      if (mark[a] != 2) continue;
      if (!WriteClockStamp(link, a, 0, stamp) || !WriteClockStamp(link, a, 1, stamp + 3)) failed = true;
    }
    if (!failed) return 0;
  }
  return 2;
}

// Mask bits count the memory meters in address order, not the addresses: with meters at 3, 7 and
// 9, mask 5 clears 3 and 9. Returns the number cleared, or -1 at the first failure, with earlier
// memories already cleared. The line-protocol memories come last and are not reached after a
// failure.
int ClearAllMemories(BusLink& link, uint32_t mask) {
  // The memory meters are searched for as by DetectBusDevices: a remote
  // link shows the progress and may be cancelled (the memories cleared so
  // far stay cleared and are counted).
  BusSearch search(link, link.ConnectionType() != 0);
  BusWakeUp(link);
  int count = 0;
  int bit = 0;
  for (int a = 1; a <= 15 && mask; ++a) {
    if (!search.GoesOn()) return count;
    int cls = 0;
    if (!detectDevice(link, a, &cls, nullptr, nullptr) || cls == 0) continue;
    const uint32_t b = 1u << bit++;
    if (mask & b) {
      if (!ClearBusDeviceMemory(link, a)) return -1;
      ++count;
    }
    mask &= ~b;
  }
  ClearAsciiMemories(&link);
  return count;
}
