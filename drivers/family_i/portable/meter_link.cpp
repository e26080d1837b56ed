#include "drivers/family_i/portable/meter_link.h"

#include <cstring>

#include "protocols/bus_frames.h"

namespace family_i {

namespace {

constexpr uint32_t kRetryPauseMs = 200;

void Payload(uint8_t payload[12], int command, int sub) {
  std::memset(payload, 0, 12);
  payload[0] = '+';
  payload[1] = '?';
  payload[2] = static_cast<uint8_t>(command);
  payload[3] = static_cast<uint8_t>(sub);
}

// The four nibbles of a 16-bit value into p[0..3], lowest first.
void Nibbles(uint8_t* p, uint16_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (4 * i)) & 15);
}

}  // namespace

int TransactFrame(BusLink& link, const uint8_t payload[12], uint8_t* record, int address, bool retry) {
  uint8_t answer[kBusFrameSymbols];
  int r = kBusOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      if (!retry || r != kBusTimeout) break;
      link.Wait(kRetryPauseMs);
    }
    r = WriteFrame(link, payload, address, 0);
    if (r == kBusOk) r = fillFrame(link, answer, kBusFrameSymbols);
    if (r == kBusOk) break;
  }
  if (r != kBusOk) return r;
  // Only the answer mark counts; the first byte and the check byte are not
  // looked at.
  if (answer[1] != kAnswerValid) return kBusWrongAnswer;
  if (record) std::memcpy(record, answer + 1, 12);
  return kBusOk;
}

int detectDevice(BusLink& link, int address, int* kind, uint8_t* version, uint8_t* record) {
  LinkTrace(link, "%lu: detectDevice\r\n", static_cast<unsigned long>(link.Ticks()));
  uint8_t payload[12], r[12];
  Payload(payload, 3, 0);
  const int code = TransactFrame(link, payload, r, address, false);
  LinkTrace(link, "%lu: detectDevice %d\r\n", static_cast<unsigned long>(link.Ticks()), code);
  if (code != kBusOk) return 0;
  const int k = r[11] & 15;
  int found = 0;
  if (k == 12 || k == 13) found = 9;
  else if (k == 14) found = (r[4] > 1 || (r[4] == 1 && r[3] > 1)) ? 11 : 10;
  else if (k == 1) found = 8;
  else if (k >= 2 && k <= 5) found = k + 2;
  else if (k == 15) found = 6;
  if (!found) return 0;
  if (kind) *kind = found;
  if (version) {
    version[0] = r[4];
    version[1] = r[3];
  }
  if (record) {
    std::memcpy(record, r, 12);
    record[11] = static_cast<uint8_t>(k);
  }
  return 1;
}

int ReadDeviceClock(BusLink& link, int address, uint8_t out[7]) {
  uint8_t payload[12], r[12];
  Payload(payload, 3, 1);
  if (TransactFrame(link, payload, r, address, true) != kBusOk) return 0;
  std::memcpy(out, r + 3, 7);
  return 1;
}

int WriteDeviceParam(BusLink& link, int address, int reg, const uint8_t data[3]) {
  uint8_t payload[12];
  Payload(payload, 4, 16);
  payload[4] = static_cast<uint8_t>(reg);
  for (int k = 0; k < 3; ++k) {
    payload[5 + 2 * k] = data[k] & 15;
    payload[6 + 2 * k] = data[k] >> 4;
  }
  return TransactFrame(link, payload, nullptr, address, true) == kBusOk ? 1 : 0;
}

int ReadDeviceParam(BusLink& link, int address, int reg, uint8_t out[3]) {
  uint8_t payload[12], r[12];
  Payload(payload, 5, 16);
  payload[4] = static_cast<uint8_t>(reg);
  if (TransactFrame(link, payload, r, address, true) != kBusOk) return 0;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((r[5 + 2 * k] & 15) | (r[6 + 2 * k] << 4));
  return 1;
}

int SetMemoryRecording(BusLink& link, int address, int on) {
  uint8_t payload[12];
  Payload(payload, 6, on ? 4 : 0);
  payload[4] = payload[3];
  return TransactFrame(link, payload, nullptr, address, true) == kBusOk ? 1 : 0;
}

int StartMemoryRecording(BusLink& link, int address) {
  uint8_t payload[12];
  Payload(payload, 6, 7);
  payload[4] = 7;
  return TransactFrame(link, payload, nullptr, address, true) == kBusOk ? 1 : 0;
}

int ReadDeviceWord(BusLink& link, int address, uint16_t wordAddress, uint16_t* value) {
  uint8_t payload[12], r[12];
  Payload(payload, 5, 14);
  Nibbles(payload + 4, wordAddress);
  payload[4] |= 0x20;
  payload[11] = 16;
  if (TransactFrame(link, payload, r, address, true) != kBusOk) return 0;
  if (value)
    *value = static_cast<uint16_t>((r[8] & 15) | (r[9] & 15) << 4 | (r[10] & 15) << 8 | (r[11] & 15) << 12);
  return 1;
}

int WriteDeviceWord(BusLink& link, int address, uint16_t wordAddress, uint16_t value) {
  uint8_t payload[12];
  Payload(payload, 4, 14);
  Nibbles(payload + 4, wordAddress);
  payload[4] |= 0x20;
  Nibbles(payload + 8, value);
  payload[11] |= 0x10;
  return TransactFrame(link, payload, nullptr, address, true);
}

void ResetBus(BusLink& link, bool borrowed) {
  if (!borrowed) {
    // Wakes the text-speaking instruments and deselects them.
    static const uint8_t kDeselect[] = {'A', 'D', 'D', 'R', ' ', '0', '\r', '\n'};
    for (int i = 0; i < 2; ++i) {
      link.Write(kDeselect, sizeof kDeselect);
      link.Wait(100);
    }
  }
  family_i::detectDevice(link, 0, nullptr, nullptr, nullptr);
  link.Wait(1000);
}

int SearchBus(BusLink& link, BusSearchHooks& hooks, uint8_t* addresses, int* kinds, uint8_t (*versions)[2],
              bool slow) {
  SetBusBaseTimeout(slow ? 2700 : 200);
  // On a line with nothing behind it the search asks 15 addresses (0.3 s
  // each, 2.8 s on a borrowed link), the program for its memory adapter,
  // the scanners, and walks the line twice for the text-speaking
  // instruments (8 s each): about 25 s on a direct line, a minute on a
  // borrowed one. So it always shows its progress, and a cancel ends it
  // with the list found so far.
  BusSearch search(link, true);
  int count = 0;
  auto add = [&](int address, int kind, uint8_t major, uint8_t minor) {
    if (addresses) addresses[count] = static_cast<uint8_t>(address);
    if (kinds) kinds[count] = kind;
    if (versions) {
      versions[count][0] = major;
      versions[count][1] = minor;
    }
    ++count;
  };
  if (!hooks.ShiftAndCtrlHeld()) {
    ResetBus(link, slow);
    for (int address = 1; address <= 15; ++address) {
      if (!search.GoesOn()) return count;
      int kind = 0;
      uint8_t version[2] = {};
      if (family_i::detectDevice(link, address, &kind, version, nullptr)) add(address, kind, version[0], version[1]);
    }
    // The other entries hold their own position in the list as address.
    if (count < 15 && search.GoesOn() && hooks.DetectAdapterUnits()) add(count, kKindAdapter, 0, 0);
    if (count < 15 && search.GoesOn() && hooks.ScanDetect(slow) > 0) add(count, kKindScanner, 0, 0);
  }
  // The text-speaking instruments are not looked for over a borrowed link.
  if (!slow && count < 15 && search.GoesOn() && hooks.SearchAsciiDevice(0))
    add(count, kKindCalibrator74C, 0, 0);
  if (!slow && count < 15 && search.GoesOn() && hooks.SearchAsciiDevice(1)) add(count, kKindMeter73I, 0, 0);
  return count;
}

}  // namespace family_i
