/*
 * Talks to the units over a BusLink in 14-byte frames, with one checked request and answer at the
 * bottom of each settings command. Detection yields a mask of units, AkkuReadUnit fills a slot of
 * the shared g_akku record list, and writing settings or reading blocks then takes the unit number
 * from that slot, so a slot must be read first. Block reading adds a speed ladder kept in g_akku
 * between calls. The nibble scanner and the decimal digit arithmetic at the end need no link.
 */
#include "protocols/akku_protocol.h"

#include <cstring>

#include "protocols/bus_frames.h"
#include "protocols/bus_procedures.h"
#include "protocols/line_protocol.h"

namespace {

AkkuLinkState g_akku;

// Kept between calls of AkkuFindBlockStart, which sees one nibble at a time. lastBlock starts at
// -1, which no header number can equal, so the first header is always reported.
struct FindState {
  int phase = 0;  // 0 idle, 1 armed, 2 collecting, 3 skipping one nibble
  int need = 0;
  int got = 0;
  uint8_t header[32] = {};
  int lastBlock = -1;
};
FindState g_find;

// Any nonzero connection type counts as remote, which lengthens the timeouts, wraps frames for
// single units and holds block transfers at speed 0.
bool Remote(BusLink& link) { return link.ConnectionType() != 0; }

// Answers read after one broadcast at most.
constexpr int kBroadcastReads = 2 * kAkkuUnits;

// Reads n bytes within ms; the count read.
int ReadBytes(BusLink& link, uint8_t* out, int n, uint32_t ms) {
  // The limit covers the whole read, not each byte. A timeout or a negative read still returns the
  // bytes so far, so callers compare the count with n.
  const uint32_t start = link.Ticks();
  int got = 0;
  while (got < n && link.Ticks() - start <= ms) {
    const int r = link.Read(out + got, n - got);
    if (r < 0) break;
    if (r == 0)
      link.Idle();
    else
      got += r;
  }
  return got;
}

// Waits up to 100 ticks for the output queue to empty, so that the answer timeout which follows
// does not run while the request is still being sent.
int WriteDrained(BusLink& link, const uint8_t* data, int n) {
  const int written = link.Write(data, n);
  const uint32_t start = link.Ticks();
  while (written > 0 && link.OutQueue() > 0 && link.Ticks() - start < 100) link.Idle();
  return written;
}

// 0 valid, 6 sum, 7 byte 1 or unit number.
int CheckAnswer(const uint8_t a[kAkkuFrame]) {
  // The low six bits of all 14 bytes, checksum included, must add up to a multiple of 64. The sum
  // is tested first, because the other fields mean nothing in a garbled frame.
  uint8_t sum = 0;
  for (int i = 0; i < kAkkuFrame; ++i) sum = static_cast<uint8_t>(sum + (a[i] & 0x3F));
  if (sum & 0x3F) return 6;
  const int unit = a[0] & 0xF;
  if ((a[1] & 0x3F) != 39 || unit < 1 || unit > 10) return 7;
  return 0;
}

// For these commands AkkuTransact reports success once the request is written. Command 6 with sub
// 0 still waits for an answer.
bool NoAnswer(int command, int sub) { return (command == 6 && sub != 0) || command == 7 || command == 8; }

// Bit unit-1 for each adapter unit in the list: units 1 and 3 give 0x5. Zero means that none is
// known yet, and a broadcast then accepts whichever units answer.
uint32_t ExpectedUnits() {
  uint32_t mask = 0;
  for (const AkkuUnit& u : g_akku.Units)
    if (u.Source == 1 && u.Unit >= 1 && u.Unit <= 10) mask |= 1u << (u.Unit - 1);
  return mask;
}

// The eight data bytes land in frame bytes 5 to 12; AkkuTransact fills in the header and the
// checksum. A null answer is replaced by a scratch frame, since the reply must be read and checked
// anyway.
int Transact(BusLink& link, int unit, int command, int sub, const uint8_t* data5to12, uint8_t* answer) {
  uint8_t request[kAkkuFrame] = {};
  if (data5to12) memcpy(request + 5, data5to12, 8);
  uint8_t scratch[kAkkuFrame];
  return AkkuTransact(link, unit, command, sub, request, answer ? answer : scratch);
}

// Command 5 with the parameter number as sub. On success the values start at answer byte 5.
int ReadParam(BusLink& link, int unit, int parameter, uint8_t answer[kAkkuFrame]) {
  return Transact(link, unit, 5, parameter, nullptr, answer);
}

// Command 4; data[k] becomes frame byte 5 + k, which mirrors the positions ReadParam returns. With
// unit 0 the result is the mask of answering units rather than 1.
int WriteParam(BusLink& link, int unit, int parameter, const uint8_t data[8]) {
  return Transact(link, unit, 4, parameter, data, nullptr);
}

}  // namespace

AkkuLinkState& AkkuState() { return g_akku; }
void ResetAkkuState() {
  // The hooks are the program's wiring, not link state: they stay.
  const AkkuLinkState wiring = g_akku;
  g_akku = AkkuLinkState();
  g_akku.Warn = wiring.Warn;
  g_akku.DetectR = wiring.DetectR;
  g_akku.GiveMemoryData = wiring.GiveMemoryData;
  // Forgetting the last block number lets the next header be reported even if it carries the same
  // number.
  g_find = FindState();
}

// Written by explicit offsets, so the result does not depend on the host's byte order. The offsets
// have to stay in step with the layout asserts in the header, as the bytes are a stored format.
void PackAkkuUnit(const AkkuUnit& u, uint8_t out[110]) {
  memset(out, 0, 110);
  out[0] = u.Source;
  out[1] = u.IdentGeneration;
  out[2] = u.IdentByte5;
  out[3] = u.Mode;
  out[4] = u.Rate;
  out[5] = u.Hysteresis;
  out[6] = u.LimitFlag;
  out[7] = static_cast<uint8_t>(u.Parameter15);
  out[8] = static_cast<uint8_t>(u.Parameter15 >> 8);
  out[9] = u.NewGeneration;
  memcpy(out + 10, u.Label, 5);
  out[15] = u.LabelFlag;
  out[16] = u.Unit;
  memcpy(out + 17, u.Unused17, 12);
  out[29] = u.Trigger;
  out[30] = u.TriggerMode;
  out[31] = u.Parameter10;
  out[32] = u.Parameter8;
  memcpy(out + 33, u.Start, 6);
  memcpy(out + 39, u.Duration, 6);
  memcpy(out + 45, u.Parameter7, 11);
  memcpy(out + 56, u.Parameter6, 11);
  memcpy(out + 67, u.Clock, 8);
  out[75] = u.Weekday;
  out[76] = u.Week;
  out[77] = u.Parameter1Flag;
  memcpy(out + 78, u.Parameter14, 11);
  memcpy(out + 89, u.PcTime, 4);
  auto put16 = [&](int at, int16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  };
  // Low byte first: a MemoryEnd of 131072 becomes 00 00 02 00. The shift works on the unsigned
  // value so that negative numbers split cleanly.
  auto put32 = [&](int at, int32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put16(93, u.PcDay);
  put16(95, u.PcMonth);
  put16(97, u.PcYear);
  put16(99, u.PcWeekday);
  put32(101, u.MemoryStart);
  put32(105, u.MemoryEnd);
  out[109] = u.MemoryFlag;
}

// Completes the request in place, sends it and tries at most twice. A single unit gives 1 for a
// good answer, 0 for a wrong type or unit number, -1 on failure; unit 0 gives the mask of units
// that answered. ErrorCode: 6 sum, 7 type or number, 8 write, 9 units missing from a broadcast, 10
// timeout, 11 another unit answered. Callers must go by the result, since a successful second try
// leaves the first try's code standing.
int AkkuTransact(BusLink& link, int unit, int command, int sub, uint8_t request[kAkkuFrame],
                 uint8_t answer[kAkkuFrame]) {
  g_akku.ErrorCode = 0;
  request[0] = static_cast<uint8_t>((unit | 0x70) & 0x7F);
  request[1] = 0x2A;
  request[2] = 0;
  request[3] = static_cast<uint8_t>(command & 0x7F);
  request[4] = static_cast<uint8_t>(sub & 0x7F);
  uint8_t sum = 0;
  for (int i = 0; i < 13; ++i) {
    request[i] &= 0x7F;
    sum = static_cast<uint8_t>(sum + request[i]);
  }
  // Brings the sum of the 14 bytes to a multiple of 128. Unit 3, command 5, sub 2: 0x73 + 0x2A + 5
  // + 2 = 0xA4, so the checksum is 0x5C and the total 0x100.
  request[13] = static_cast<uint8_t>(-sum) & 0x7F;
  uint8_t wire[kBusFrameBytes];
  const uint8_t* out = request;
  int length = kAkkuFrame;
  // Only the 13 bytes after the unit byte are passed on, as CodeBusFrame gets the unit number
  // separately. Broadcasts go out as the plain frame even on a remote link.
  if (Remote(link) && unit != 0) {
    CodeBusFrame(request + 1, unit & 0xF, 1, wire);
    out = wire;
    length = kBusFrameBytes;
  }
  const bool broadcast = unit == 0;
  int result = -1;
  bool have = false;
  uint32_t mask = 0;
  for (int attempt = 0; attempt < 2 && !have; ++attempt) {
    if (WriteDrained(link, out, length) != length) {
      g_akku.ErrorCode = 8;
      return -1;
    }
    if (NoAnswer(command, sub)) {
      result = 1;
      have = true;
      break;
    }
    if (!broadcast) {
      const int got = ReadBytes(link, answer, kAkkuFrame, Remote(link) ? 2700 : 200);
      if (got != kAkkuFrame) {
        g_akku.ErrorCode = 10;
      } else {
        for (int i = 0; i < kAkkuFrame; ++i) answer[i] &= 0x3F;
        const int check = CheckAnswer(answer);
        if (check == 6) {
          g_akku.ErrorCode = 6;
        } else if (check == 7) {
          // The sum was right, so the frame arrived as it was sent; repeating the request is
          // pointless and the loop ends with 0.
          g_akku.ErrorCode = 7;
          result = 0;
          have = true;
        } else if ((answer[0] & 0xF) != unit) {
          g_akku.ErrorCode = 11;
        } else {
          result = 1;
          have = true;
        }
      }
    } else {
      const uint32_t expected = ExpectedUnits();
      // Each try counts afresh, so a unit that answered only the first time is not in the result.
      mask = 0;
      uint8_t a[kAkkuFrame];
      // Every unit answers once; a station that keeps sending (a stuck unit,
      // noise in 14-byte pieces) must not hold the program: read at most
      // twice as many answers as there can be units.
      int reads = 0;
      while (reads++ < kBroadcastReads && ReadBytes(link, a, kAkkuFrame, Remote(link) ? 2800 : 300) == kAkkuFrame) {
        for (uint8_t& b : a) b &= 0x3F;
        // A bad frame is skipped without ending the collection; only a pause with fewer than 14
        // bytes or the read limit does that.
        if (CheckAnswer(a) != 0) continue;
        // Identify answers with bit 0x20 in byte 5 are not counted, nor, outside family 8, those
        // whose byte 4 is above 2.
        if (command == 3 && ((a[5] & 0x20) || (g_akku.Family != 8 && a[4] > 2))) continue;
        mask |= 1u << ((a[0] & 0xF) - 1);
        // After a broadcast, answer holds the frame of the last unit accepted.
        memcpy(answer, a, kAkkuFrame);
      }
      if ((expected && mask != expected) || mask == 0) {
        g_akku.ErrorCode = 9;
      } else {
        result = static_cast<int>(mask);
        have = true;
      }
    }
    link.Wait(5);
  }
  // A broadcast that missed some units twice still returns those that did answer, with ErrorCode 9
  // telling the difference; none at all gives 0.
  if (!have && broadcast) result = static_cast<int>(mask);
  link.Wait(5);
  return result;
}

// Does nothing for family 17 or when the link was active within the last 8000 ticks. Otherwise it
// sends the deselect text twice and then 1000 bytes of 0xAA, with pauses that are longer on a
// remote link.
void AkkuWakeUp(BusLink& link) {
  if (g_akku.Family == 17) return;
  const uint32_t last = link.LastActivity();
  if (last != 0 && link.Ticks() - last < 8000) return;
  static const uint8_t kDeselect[] = "ADDR 0\r\n";
  for (int i = 0; i < 2; ++i) {
    // Eight characters, leaving out the string's terminating zero.
    link.Write(kDeselect, 8);
    link.Wait(Remote(link) ? 2600 : 100);
  }
  uint8_t preamble[50];
  memset(preamble, 0xAA, sizeof preamble);
  for (int i = 0; i < 20; ++i)
    if (link.Write(preamble, sizeof preamble) < 0) break;
  link.Wait(Remote(link) ? 3000 : 500);
}

// Returns a mask with bit unit-1 for each unit found, 0 for none or on failure. Only the bus
// search (type 8) can set *sending; for the others it stays 0.
int AkkuDetectUnits(BusLink& link, int sourceType, int* sending) {
  if (sending) *sending = 0;
  if (sourceType == 17) {
    if (!g_akku.DetectR) return 0;
    int numbers[32];
    const int n = g_akku.DetectR(numbers, 32);
    int mask = 0;
    for (int i = 0; i < n && i < 32; ++i)
      if (numbers[i] >= 1 && numbers[i] <= 10) mask |= 1 << (numbers[i] - 1);
    return mask;
  }
  if (sourceType == 8) {
    int addresses[15];
    int32_t values[15];
    const int n = DetectBusDevices(link, addresses, values, nullptr, 0, sending, 1, 0, nullptr);
    int mask = 0;
    for (int i = 0; i < n; ++i) {
      const int a = addresses[i];
      if (a < 1 || a > 10) continue;
      // Devices with the values -1 or -2 go into a second group of bits, 15 to 24, the rest into
      // bits 0 to 9. Address 3 sets bit 17 or bit 2.
      mask |= (values[i] == -1 || values[i] == -2) ? 1 << (a + 14) : 1 << (a - 1);
    }
    return mask;
  }
  if (sourceType == -1) return 0;
  AkkuWakeUp(link);
  uint8_t answer[kAkkuFrame];
  const int r = Transact(link, 0, 3, 0, nullptr, answer);
  return r > 0 ? r : 0;
}

namespace {

void Digits(uint8_t* out, const uint8_t* a, int from, int to) {
  // Bytes from `from` down to `to`.
  for (int i = from; i >= to; --i) *out++ = a[i];
}

// Reads memory pointers, identity, clock and settings one request at a time. Source becomes 1 only
// at the very end, so a read that breaks off leaves a slot that ExpectedUnits and AkkuWriteUnit
// treat as empty.
int ReadAdapterUnit(BusLink& link, AkkuUnit& r) {
  const int u = r.Unit;
  uint8_t a[kAkkuFrame];
  if (Transact(link, u, 1, 0, nullptr, a) != 1) return -1;
  // The pointers are 17 bits wide and come as nibbles; the start is sent only in steps of 4096.
  int32_t start = (a[9] & 0xF) * 4096 + ((a[10] & 1) ? 65536 : 0);
  int32_t end = (a[4] & 0xF) + (a[5] & 0xF) * 16 + (a[6] & 0xF) * 256 + (a[7] & 0xF) * 4096 + ((a[8] & 1) ? 65536 : 0);
  // The memory is a ring of 131072 bytes, and the end is unwrapped so that end minus start is the
  // length. Start 126976 and end 256 give 131328, hence 4352 bytes. Equal pointers mean empty
  // unless bit 3 of byte 8 is set, which means full.
  if (end < start || (end == start && (a[8] & 8))) end += 131072;
  r.MemoryStart = start;
  r.MemoryEnd = end;
  r.MemoryFlag = (a[8] >> 1) & 1;
  if (Transact(link, u, 3, 0, nullptr, a) != 1 || (a[5] & 0x20)) return -1;
  r.IdentGeneration = a[4];
  r.IdentByte5 = a[5];
  r.NewGeneration = a[4] >= 2 ? 1 : 0;
  if (r.NewGeneration && g_akku.Family != 8) return -1;
  // The PC time is taken directly before the unit's clock is read. A request placed between the
  // two would add its line time to their difference.
  NextTick(link);
  const BusLink::LocalTime pc = link.Now();
  r.PcTime[0] = static_cast<uint8_t>(pc.Hour);
  r.PcTime[1] = static_cast<uint8_t>(pc.Minute);
  r.PcTime[2] = static_cast<uint8_t>(pc.Second);
  r.PcTime[3] = static_cast<uint8_t>((pc.Millisecond % 1000) / 10);
  if (ReadParam(link, u, 0, a) != 1) return -1;
  memcpy(r.Clock, a + 5, 8);
  if (ReadParam(link, u, 1, a) != 1) return -1;
  r.Weekday = a[5] & 7;
  r.Week = static_cast<uint8_t>(a[8] * 16 + a[7]);
  r.Parameter1Flag = a[6] & 1;
  if (pc.Year < 1994 || pc.Year > 2030) {
    if (g_akku.Warn) g_akku.Warn(kAkkuYearWarning);
    return -1;
  }
  r.PcDay = static_cast<int16_t>(pc.Day);
  r.PcMonth = static_cast<int16_t>(pc.Month - 1);
  r.PcYear = static_cast<int16_t>(pc.Year - 1900);
  r.PcWeekday = static_cast<int16_t>(pc.Weekday);
  // Answer bytes 7 to 10 go to places 4 to 7 and three bits of byte 11 to place 8; the other
  // places stay zero. AkkuWriteUnit reverses exactly this.
  auto timeSetting = [&](int parameter, uint8_t out[11]) {
    if (ReadParam(link, u, parameter, a) != 1) return false;
    memset(out, 0, 11);
    memcpy(out + 4, a + 7, 4);
    out[8] = a[11] & 7;
    return true;
  };
  if (!timeSetting(7, r.Parameter7) || !timeSetting(6, r.Parameter6)) return -1;
  if (ReadParam(link, u, 2, a) != 1) return -1;
  r.Rate = a[5];
  if (ReadParam(link, u, 3, a) != 1) return -1;
  r.Hysteresis = a[5];
  if (ReadParam(link, u, 8, a) != 1) return -1;
  r.Parameter8 = a[5] ? 1 : 0;
  if (ReadParam(link, u, 13, a) != 1) return -1;
  r.LimitFlag = a[5] ? 1 : 0;
  for (int parameter : {4, 5}) {
    if (ReadParam(link, u, parameter, a) != 1) return -1;
    uint8_t* field = parameter == 4 ? r.Start : r.Duration;
    // The flag is bit 3 of byte 5. The five digits arrive lowest first and are stored highest
    // first.
    field[0] = (a[5] & 8) ? 1 : 0;
    if (r.NewGeneration)
      Digits(field + 1, a, 11, 7);
    else
      Digits(field + 1, a, 10, 6);
  }
  if (ReadParam(link, u, 9, a) != 1) return -1;
  r.Trigger = r.NewGeneration ? a[5] : (a[5] & 1);
  if (ReadParam(link, u, 11, a) != 1) return -1;
  // A new unit sends two separate bits: byte 5 = 0 and byte 6 = 1 give 2. An old unit sends the
  // mode as one value.
  r.TriggerMode = r.NewGeneration ? static_cast<uint8_t>((a[5] & 1) | ((a[6] & 1) << 1)) : a[5];
  if (ReadParam(link, u, 10, a) != 1) return -1;
  r.Parameter10 = a[5] & 1;
  if (ReadParam(link, u, 12, a) != 1) return -1;
  r.Mode = a[6] & 3;
  memset(r.Parameter14, 0, 11);
  // Parameters 14 and 15 are optional: if either cannot be read, the record is still accepted.
  if (ReadParam(link, u, 14, a) == 1) {
    memcpy(r.Parameter14 + 4, a + 5, 5);
    r.Parameter14[9] = static_cast<uint8_t>(a[10] + a[11] * 16);
    r.Parameter14[10] = a[12];
  }
  if (ReadParam(link, u, 15, a) == 1)
    r.Parameter15 = static_cast<uint16_t>((a[5] & 0xF) | ((a[6] & 0xF) << 4) | ((a[7] & 0xF) << 8) | ((a[8] & 0xF) << 12));
  else
    r.Parameter14[10] = 0;
  r.Source = 1;
  return 1;
}

}  // namespace

// Two digits a byte, a half byte counting whole. Half the index alone would
// list a 768-byte memory as 767 bytes and a memory of one byte as empty.
int32_t BytesOfDigits(int32_t lastDigit) { return lastDigit < 0 ? 0 : (lastDigit + 2) / 2; }

// Turns the zero-based unitIndex into unit number unitIndex + 1 and fills the slot from the source
// that sourceType selects. Returns 1, or -1 with Source left at 0.
int AkkuReadUnit(BusLink& link, int unitIndex, int slot, int sourceType) {
  if (slot < 0 || slot >= kAkkuUnits) return -1;
  AkkuUnit& r = g_akku.Units[slot];
  // Clears the label fields as well, so set-up values belong in the slot only after this call.
  memset(&r, 0, sizeof r);
  r.Unit = static_cast<uint8_t>(unitIndex + 1);
  if (sourceType == 8) {
    int blocks = 0, first = 0;
    int32_t last = 0;
    if (!ReadBusMemInfo(link, r.Unit, &blocks, &first, &last)) return -1;
    // A last digit index of 5 means six digits, (5 + 2) / 2 = 3 bytes. MemoryStart stays 0, so the
    // end is also the length.
    r.MemoryEnd = BytesOfDigits(last);
    r.Source = 2;
    return 1;
  }
  if (sourceType == 20) {
    int32_t size = 0;
    if (!ReadAsciiMemSize(&link, r.Unit, &size)) return -1;
    r.MemoryEnd = size;
    r.Source = 3;
    return 1;
  }
  // Scanner units are described by the family I driver: its memory fill
  // level in nibbles gives the bytes in use.
  if (sourceType == -1) {
    int32_t last = 0;
    if (!g_akku.GiveMemoryData || !g_akku.GiveMemoryData(link, r.Unit, &last)) return -1;
    r.MemoryEnd = BytesOfDigits(last);
    r.Source = 4;
    return 1;
  }
  return ReadAdapterUnit(link, r);
}

// Sends the record's settings to the unit in the slot, whose number and generation come from the
// slot, so a record from another unit can be used. Stops at the first parameter not answered with
// 1 and returns that result; the parameters before it are already changed in the unit. The slot's
// own record is not updated.
int AkkuWriteUnit(BusLink& link, int slot, const AkkuUnit& record) {
  if (slot < 0 || slot >= kAkkuUnits || record.Source == 0 || g_akku.Units[slot].Source == 0) return -1;
  AkkuUnit r = record;
  const bool unitNew = g_akku.Units[slot].NewGeneration != 0;
  if (r.NewGeneration != unitNew) {
    if (!r.NewGeneration) {  // an old record for a new unit
      // Hysteresis 0, 1 and 2 become 1, 2 and 3; higher values stay.
      if (r.Hysteresis < 3) ++r.Hysteresis;
      if (r.TriggerMode) r.TriggerMode = 1;
    } else {  // a new record for an old unit
      // Values are brought into a smaller range: Rate 14 becomes 11, Hysteresis 2 becomes 1 and 12
      // becomes 10. Without a trigger, Parameter10 is cleared too.
      if (r.Rate >= 12) r.Rate = 11;
      if (r.Hysteresis == 1 || r.Hysteresis == 2)
        --r.Hysteresis;
      else if (r.Hysteresis >= 11)
        r.Hysteresis = 10;
      if (r.Trigger)
        r.Trigger = 1;
      else
        r.Parameter10 = 0;
      if (r.TriggerMode & 1) r.TriggerMode = 10;
    }
  }
  const int u = g_akku.Units[slot].Unit;
  uint8_t d[8];
  int result;
  // The data index is the answer index less 5, so places 4 to 7 of the field return to frame bytes
  // 7 to 10 and place 8 to byte 11.
  for (int parameter : {7, 6}) {
    const uint8_t* field = parameter == 7 ? r.Parameter7 : r.Parameter6;
    memset(d, 0, 8);
    memcpy(d + 2, field + 4, 4);
    d[6] = field[8] & 7;
    if ((result = WriteParam(link, u, parameter, d)) != 1) return result;
  }
  const int simple[4][2] = {{2, r.Rate}, {3, r.Hysteresis}, {8, r.Parameter8}, {13, r.LimitFlag}};
  for (const auto& p : simple) {
    memset(d, 0, 8);
    d[0] = static_cast<uint8_t>(p[1]);
    if ((result = WriteParam(link, u, p[0], d)) != 1) return result;
  }
  for (int parameter : {4, 5}) {
    const uint8_t* field = parameter == 4 ? r.Start : r.Duration;
    memset(d, 0, 8);
    d[0] = field[0] ? 8 : 0;
    // Five digits from byte 10 (old) or 11 (new) downwards.
    const int top = r.NewGeneration ? 11 : 10;
    for (int i = 0; i < 5; ++i) d[top - 5 - i] = field[1 + i];
    if ((result = WriteParam(link, u, parameter, d)) != 1) return result;
  }
  memset(d, 0, 8);
  d[0] = r.NewGeneration ? r.Trigger : (r.Trigger ? 1 : 0);
  if ((result = WriteParam(link, u, 9, d)) != 1) return result;
  memset(d, 0, 8);
  if (r.NewGeneration) {
    d[0] = r.TriggerMode & 1;
    d[1] = (r.TriggerMode >> 1) & 1;
  } else {
    d[0] = r.TriggerMode;
  }
  if ((result = WriteParam(link, u, 11, d)) != 1) return result;
  memset(d, 0, 8);
  d[0] = r.Parameter10;
  return WriteParam(link, u, 10, d);
}

// Counts begun weeks from a fixed base: day 0 gives 0, days 1 to 7 give 1, day 10 gives (10 + 6) /
// 7 = 2. Times before the base give 0, and the number wraps at 256 to fit the two nibbles sent.
int AkkuWeekNumber(int64_t t) {
  const int64_t d = t >= 757400400 ? (t - 757400400) / 86400 : 0;
  return static_cast<int>(((d + 6) / 7) % 256);
}

// Four broadcasts: parameter 14 zeroed, time, weekday and week, then parameter 14 filled. The
// masks are ANDed, so the result names only units that answered all four: 0x7 followed by 0x5
// leaves 0x5. A step without an answer ends the sequence with 0.
int AkkuSetClocks(BusLink& link) {
  uint8_t d[8] = {};
  const int first = WriteParam(link, 0, 14, d);
  if (first <= 0) return 0;
  const BusLink::LocalTime t = link.Now();
  if (t.Year < 1994 || t.Year > 2030) {
    if (g_akku.Warn) g_akku.Warn(kAkkuYearWarning);
    return 0;
  }
  int mask = first;
  // Digits with the lower one first, after two zeros: 14:35:08 is sent as 0 0 8 0 5 3 4 1.
  const uint8_t time[8] = {0,
                           0,
                           static_cast<uint8_t>(t.Second % 10),
                           static_cast<uint8_t>(t.Second / 10),
                           static_cast<uint8_t>(t.Minute % 10),
                           static_cast<uint8_t>(t.Minute / 10),
                           static_cast<uint8_t>(t.Hour % 10),
                           static_cast<uint8_t>(t.Hour / 10)};
  int r = WriteParam(link, 0, 0, time);
  if (r <= 0) return mask & (r < 0 ? 0 : r);
  mask &= r;
  const int w = AkkuWeekNumber(t.Seconds);
  const uint8_t week[8] = {static_cast<uint8_t>(t.Weekday), 7, static_cast<uint8_t>(w & 0xF),
                           static_cast<uint8_t>(w >> 4), 0, 0, 0, 0};
  r = WriteParam(link, 0, 1, week);
  if (r <= 0) return mask & (r < 0 ? 0 : r);
  mask &= r;
  // Repeats minute, hour, weekday and week. It goes last, so a sequence broken off earlier leaves
  // parameter 14 zeroed in the units that took the first write.
  const uint8_t control[8] = {static_cast<uint8_t>(t.Minute % 10), static_cast<uint8_t>(t.Minute / 10),
                              static_cast<uint8_t>(t.Hour % 10),   static_cast<uint8_t>(t.Hour / 10),
                              static_cast<uint8_t>(t.Weekday),     static_cast<uint8_t>(w & 0xF),
                              static_cast<uint8_t>(w >> 4),        7};
  r = WriteParam(link, 0, 14, control);
  if (r <= 0) return mask & (r < 0 ? 0 : r);
  return mask & r;
}

// Index 1 is 19200 baud, 2 is 38400 and any other 9600. PortSpeed notes the requested index
// whether or not SetLine succeeds.
int AkkuSetBaud(BusLink& link, int speedIndex) {
  g_akku.PortSpeed = speedIndex;
  if (speedIndex == 1) return link.SetLine(19200, 6);
  if (speedIndex == 2) return link.SetLine(38400, 6);
  return link.SetLine(9600, 8);
}

// Sets the unit's block speed, not the port's: the command itself travels at speed 0, so the port
// is put back to that first. AkkuReadBlock switches the port once the block command is answered.
void AkkuSetUnitSpeed(BusLink& link, int slot, int speedIndex) {
  if (g_akku.PortSpeed != 0) AkkuSetBaud(link, 0);
  if (slot >= 0 && slot < kAkkuUnits) {
    // Parameter 12 holds speed and mode together, so the mode read earlier is sent along; a zero
    // there would overwrite it.
    const uint8_t d[8] = {static_cast<uint8_t>(speedIndex), g_akku.Units[slot].Mode, 0, 0, 0, 0, 0, 0};
    WriteParam(link, g_akku.Units[slot].Unit, 12, d);
  }
  g_akku.UnitSpeed = speedIndex;
}

namespace {

// Each byte carries a nibble and two check bits: bit 4 is set when bits 0 and 1 are equal, bit 5
// when bits 2 and 3 are. Nibble 3 travels as 0x33 and nibble 5 as 0x05. A single flipped bit among
// these six is caught.
inline bool CheckBitsGood(uint8_t s) {
  const int n = s & 0xF;
  const int b4 = ((n & 1) == ((n >> 1) & 1)) ? 1 : 0;
  const int b5 = (((n >> 2) & 1) == ((n >> 3) & 1)) ? 1 : 0;
  return ((s >> 4) & 1) == b4 && ((s >> 5) & 1) == b5;
}

}  // namespace

// Reads one block of 128 bytes and returns 1, with out starting with the data and its sum byte, or
// -1. ReadState 0, 2 and 4 send the block command at speed 2, 1 and 0; states 1 and 3 follow a
// success and send only the request byte. The block and unit numbers do not reach the unit in
// states 1 and 3, so calls must then run on in sequence, and a jump or another slot needs an even
// state first.
int AkkuReadBlock(BusLink& link, int slot, uint8_t out[kAkkuBlockAnswer], int block) {
  if (slot < 0 || slot >= kAkkuUnits) return -1;
  const int unit = g_akku.Units[slot].Unit;
  // After giving up, the next call tries once more at the lowest speed.
  if (g_akku.ReadState == 5) g_akku.ReadState = 4;
  g_akku.ErrorCode = 0;
  uint8_t request[8] = {};
  // Splits the byte address, block * 128, into nibbles above bit 7; the odd half goes into the sub
  // byte. Block 613 is address 0x13280: 2, 3, 1 and sub 8.
  request[0] = static_cast<uint8_t>((block / 2) % 16);
  request[1] = static_cast<uint8_t>((block / 32) % 16);
  request[2] = static_cast<uint8_t>((block / 512) % 2);
  request[3] = 1;
  while (g_akku.ReadState < 5) {
    const int state = g_akku.ReadState;
    int wanted;
    if (Remote(link))
      wanted = 0;
    else if (state == 0)
      wanted = 2;
    else if (state == 2)
      wanted = 1;
    else if (state == 4)
      wanted = 0;
    else
      wanted = g_akku.UnitSpeed;
    if (wanted != g_akku.UnitSpeed) AkkuSetUnitSpeed(link, slot, wanted);
    if (state == 0 || state == 2 || state == 4) {
      if (g_akku.PortSpeed != 0) AkkuSetBaud(link, 0);
      uint8_t frame[kAkkuFrame] = {};
      memcpy(frame + 5, request, 4);
      uint8_t answer[kAkkuFrame];
      // The block command: byte 4 = 8 for an odd block.
      if (AkkuTransact(link, unit, 0, (block & 1) ? 8 : 0, frame, answer) != 1) {
        // Marks the block command as the failing step and keeps its cause: a timeout, 10, becomes
        // 110. ReadState is unchanged, so the next call starts at the same speed.
        g_akku.ErrorCode += 100;
        return -1;
      }
      // Only now may the port change: the command and its answer went at speed 0, the block
      // follows at the wanted speed.
      AkkuSetBaud(link, wanted);
    } else {
      link.Wait(5);
    }
    static const uint8_t kRequest[3] = {0xFE, 0xF8, 0x80};
    if (link.Write(&kRequest[wanted], 1) != 1) {
      g_akku.ErrorCode = 1;
      return -1;
    }
    static const uint32_t kLimit[3] = {600, 400, 300};
    const int got = ReadBytes(link, out, kAkkuBlockAnswer, kLimit[wanted] + (Remote(link) ? 2500 : 0));
    int error = 0;
    if (got != kAkkuBlockAnswer) {
      error = 2;
    } else if ((out[0] & 0x3F) != unit) {
      error = 3;
    } else {
      uint8_t bytes[129];
      // The sum starts from the unit number and runs over the 128 data bytes, modulo 256. Each
      // byte comes as two coded nibbles, low one first.
      uint8_t sum = static_cast<uint8_t>(unit);
      for (int i = 0; i < 128 && !error; ++i) {
        const uint8_t lo = out[2 * i + 1], hi = out[2 * i + 2];
        if (!CheckBitsGood(lo) || !CheckBitsGood(hi)) error = 4;
        bytes[i] = static_cast<uint8_t>((lo & 0xF) | ((hi & 0xF) << 4));
        sum = static_cast<uint8_t>(sum + bytes[i]);
      }
      if (!error) {
        bytes[128] = static_cast<uint8_t>((out[257] & 0xF) | ((out[258] & 0xF) << 4));
        if (sum != bytes[128])
          error = 5;
        else
          memcpy(out, bytes, 129);
      }
    }
    if (!error) {
      if (state == 0) g_akku.ReadState = 1;
      if (state == 2) g_akku.ReadState = 3;
      link.Wait(5);
      return 1;
    }
    g_akku.ErrorCode = error;
    // A failure steps down to the next speed, and from the lowest to 5, which ends the loop; one
    // call thus makes at most three tries.
    g_akku.ReadState = state < 2 ? 2 : state < 4 ? 4 : 5;
    link.Wait(5);
  }
  return -1;
}

// Takes nibbles one by one, in order, and a negative n resets it. 15 then 14 opens a header of 12
// nibbles, or 24 if g is set; 1 is returned at its end if the block number is new, so a repeated
// header gives 0. Two 15s in a row return 2.
int AkkuFindBlockStart(int n, int g) {
  FindState& f = g_find;
  if (n < 0) {
    f = FindState();
    return 0;
  }
  switch (f.phase) {
    // The nibble after a lone 14 is dropped unread, so that a 15 in that place does not arm the
    // search.
    case 3:  // the nibble after a lone 14
      f.phase = 0;
      return 0;
    case 1:  // armed by 15
      if (n == 15) {
        f.phase = 0;
        return 2;
      }
      if (n == 14) {
        f.phase = 2;
        f.need = g ? 24 : 12;
        f.got = 0;
        return 0;
      }
      f.phase = 0;
      return 0;
    case 2:
      f.header[f.got++] = static_cast<uint8_t>(n);
      if (f.got < f.need) return 0;
      f.phase = 0;
      {
        // The lowest digit comes first: 3 2 1 0 is block 123.
        const int number = f.header[0] + 10 * f.header[1] + 100 * f.header[2] + 1000 * f.header[3];
        if (number != f.lastBlock) {
          f.lastBlock = number;
          return 1;
        }
      }
      return 0;
    default:
      if (n == 14)
        f.phase = 3;
      else if (n == 15)
        f.phase = 1;
      return 0;
  }
}

// Works from the last digit up. A returned borrow of 1 means a < b, and c is then the ten's
// complement: 123 - 456 gives 667. c may be a or b, as each place is read before it is written.
int SubtractDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n) {
  int borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    int d = a[i] - b[i] - borrow;
    borrow = d < 0 ? 1 : 0;
    c[i] = static_cast<uint8_t>(d + (borrow ? 10 : 0));
  }
  return borrow;
}

// Returns the carry out of the top digit, which c cannot hold: 950 + 075 gives 025 and 1.
int AddDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n) {
  int carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    int d = a[i] + b[i] + carry;
    carry = d >= 10 ? 1 : 0;
    c[i] = static_cast<uint8_t>(d - (carry ? 10 : 0));
  }
  return carry;
}

// Ten's complement, 0 - a, which turns the 667 of a borrowed subtraction back into 333. Handles at
// most 64 digits.
void NegateDigits(const uint8_t* a, uint8_t* c, int n) {
  uint8_t zero[64] = {};
  if (n > 64) n = 64;
  SubtractDigits(zero, a, c, n);
}

// Adds magnitudes when the signs match, otherwise subtracts and takes the sign of the larger. 123
// plus -456: the subtraction borrows, 667 is negated to 333 and the sign digit flips to 8. Equal
// magnitudes give zero with a's sign. c needs n + 1 places, and the digits must have room for the
// sum, because the carry is not kept.
void AddSignedDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n) {
  if (n > 63) n = 63;
  if (a[n] == b[n]) {
    AddDigits(a, b, c, n);
    c[n] = a[n];
    return;
  }
  uint8_t t[64];
  if (!SubtractDigits(a, b, t, n)) {
    memcpy(c, t, static_cast<size_t>(n));
    c[n] = a[n];
  } else {
    NegateDigits(t, c, n);
    c[n] = static_cast<uint8_t>(a[n] ^ 8);
  }
}
