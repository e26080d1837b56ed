/*
 * Exchanges the set-up dialog's parameter tables, clocks and single commands with meters on the
 * bus as 12-byte frames. A read resets the shared MeterSetup() state, takes mode and ranges from
 * the detect answer, then fills the tables row by row from the parameter map. A send walks the
 * same map the other way and ends with one mode frame. In both directions the state's kindClass
 * decides which rows and byte positions apply. Clock setting first waits for the PC second to
 * change, then sends time and date taken from that one moment.
 */
#include "drivers/family_i/portable/meter_transfer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/driver_text.h"
#include "drivers/family_i/portable/meter_param_map.h"
#include "drivers/family_i/portable/meter_tables.h"
#include "drivers/family_i/portable/line_commands.h"
#include "protocols/bus_frames.h"

namespace family_i {

namespace {

constexpr char kNoValue[] = "- - - -";
// Slightly more than one second, so that a running clock must change within the wait.
constexpr uint32_t kSecondWaitMs = 1100;

// Clears the whole frame first, so bytes a caller leaves alone go out as 0. Here command 4 writes
// a register and 5 reads one, with sub as the register number.
void Payload(uint8_t p[12], int command, int sub) {
  std::memset(p, 0, 12);
  p[0] = '+';
  p[1] = '?';
  p[2] = static_cast<uint8_t>(command);
  p[3] = static_cast<uint8_t>(sub);
}

// May be null; UiText then gives an empty string.
MeterSetupUi* Ui() { return MeterSetup().ui; }

std::string UiText(int id, int size) { return Ui() ? Ui()->Text(id, size) : std::string(); }

// The clock registers: 0 the time (hundredths 0, seconds, minutes, hours),
// 1 the date from P6 (day - 1, month 0 to 11, year modulo 100).
void TimePayload(uint8_t p[12], const BusLink::LocalTime& t) {
  Payload(p, 4, 0);
  ClockTimeDigits(p + 6, t);
}
void DatePayload(uint8_t p[12], const BusLink::LocalTime& t, int reg = 1) {
  Payload(p, 4, reg);
  ClockDateDigits(p + 6, t);
}

// Where a class 8 meter keeps its energy-pulse constant.
enum class PulsePlace { kNone, kRegister17, kWords };
// Decides by version, and for version 1.2 also by two bytes of the meter's clock answer. kNone
// stands both for a meter without the constant and for one that did not answer. wordAddress is set
// only with kWords.
PulsePlace EnergyPulsePlace(BusLink& link, int address, int* wordAddress) {
  int kind = 0;
  uint8_t version[2] = {};
  if (!detectDevice(link, address, &kind, version, nullptr)) return PulsePlace::kNone;
  const int major = version[0], minor = version[1];
  if (major == 0 || (major == 1 && minor <= 1)) return PulsePlace::kNone;
  uint8_t clock[7];
  if (!ReadDeviceClock(link, address, clock)) return PulsePlace::kNone;
  const int x = clock[1], y = clock[0];
  // The clock answer matters only for version 1.2, as 1.1 and below have already left and 1.3 and
  // above match here. It is read before this test, though, so a failed read gives kNone for newer
  // meters too.
  if (major > 1 || minor > 2 || x > 12 || (x == 12 && y > 6)) return PulsePlace::kRegister17;
  // What passes this line has x equal to 12 and y from 1 to 6.
  if (x < 12 || (x == 12 && y == 0)) return PulsePlace::kNone;
  *wordAddress = y == 1 ? 393 : 389;
  return PulsePlace::kWords;
}

}  // namespace

BusLink::LocalTime NextPcSecond(BusLink& link) {
  const BusLink::LocalTime start = link.Now();
  const uint32_t begun = link.Ticks();
  for (;;) {
    const BusLink::LocalTime now = link.Now();
    if (now.Seconds != start.Seconds) return now;
    // A clock that stands still ends the wait here, and the caller goes on with the unchanged
    // second.
    if (link.Ticks() - begun >= kSecondWaitMs) return now;
    link.Idle();
  }
}

void ClockTimeDigits(uint8_t out[6], const BusLink::LocalTime& t) {
  EncodeDigits(out, 2, t.Second);
  EncodeDigits(out + 2, 2, t.Minute);
  EncodeDigits(out + 4, 2, t.Hour);
}

// Day and month are sent counted from 0: 5 March 2024 becomes 4, 2, 24. ReadDeviceClockText relies
// on the same layout when it reads the register back.
void ClockDateDigits(uint8_t out[6], const BusLink::LocalTime& t) {
  EncodeDigits(out, 2, t.Day - 1);
  EncodeDigits(out + 2, 2, t.Month - 1);
  EncodeDigits(out + 4, 2, t.Year % 100);
}

std::string MeterClockText(int64_t seconds) { return SetupClockText(seconds, kMultimeterWeekdayBase, Ui()); }

std::string SetupClockText(int64_t seconds, int weekdayBase, MeterSetupUi* ui) {
  struct tm t;
  CalendarFromSeconds(seconds, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d, ", t.tm_hour, t.tm_min, t.tm_sec);
  return text + (ui ? ui->Text(weekdayBase + t.tm_wday, 9) : std::string());
}

// Finds the place anew on each call, which costs a detect and a clock read. value is written only
// when the result is 1.
int ReadEnergyPulse(BusLink& link, int address, double* value) {
  int a = 0;
  switch (EnergyPulsePlace(link, address, &a)) {
    case PulsePlace::kRegister17: {
      uint8_t p[12], r[12];
      Payload(p, 5, 17);
      if (TransactFrame(link, p, r, address, true) != kBusOk) return 0;
      *value = DecodeDeviceNumber(r + 4, 6);
      return 1;
    }
    case PulsePlace::kWords: {
      uint16_t low = 0, high = 0;
      if (!ReadDeviceWord(link, address, static_cast<uint16_t>(a), &low) ||
          !ReadDeviceWord(link, address, static_cast<uint16_t>(a + 2), &high))
        return 0;
      // The high word holds the exponent in its upper byte, then the sign in bit 7 and the top
      // seven mantissa bits. The leading mantissa bit is not stored, so 0x80 puts it back over the
      // sign. With high 0x8A7A and low 0 the exponent is 138 and the mantissa 0xFA0000, or
      // 16384000; times 2 to the power 138 - 152 that is 1000.
      const int exponent = high >> 8;
      if (exponent == 0) return 0;
      const double mantissa = (0x80 | (high & 0xFF)) * 65536.0 + low;
      const double x = std::ldexp(mantissa, exponent - 152);
      *value = (high & 0x80) ? -x : x;
      return 1;
    }
    default: return 0;
  }
}

int WriteEnergyPulse(BusLink& link, int address, double value) {
  int a = 0;
  switch (EnergyPulsePlace(link, address, &a)) {
    case PulsePlace::kRegister17: return 1;  // the newer meters take no constant over the bus
    case PulsePlace::kWords: {
      uint16_t low = 0, high = 0;
      if (value != 0) {
        int k = 0;
        const double m = std::frexp(std::fabs(value), &k);  // m in [0.5, 1)
        // The mask drops the top bit, which is always set because m is at least 0.5. For 1000, m
        // is 0.9765625 and k is 10, which gives 0x7A0000, so low is 0 and high is 0x8A7A, the
        // words ReadEnergyPulse turns back into 1000.
        const uint32_t mantissa = static_cast<uint32_t>(std::ldexp(m, 24)) & 0x7FFFFF;
        low = static_cast<uint16_t>(mantissa & 0xFFFF);
        high = static_cast<uint16_t>((mantissa >> 16) | (value < 0 ? 0x80 : 0) | ((k + 128) & 0xFF) << 8);
      }
      WriteDeviceWord(link, address, static_cast<uint16_t>(a), low);
      WriteDeviceWord(link, address, static_cast<uint16_t>(a + 2), high);
      return 1;
    }
    default: return 0;
  }
}

int ReadDeviceParameters(MeterBus& bus, const FoundDevice* selected, int64_t now) {
  ResetMeterSetup(now);
  if (!selected || !bus.link || bus.demonstration) return 1;
  BusLink& link = *bus.link;
  const int address = selected->address;
  uint8_t r[12];
  if (!detectDevice(link, address, nullptr, nullptr, r)) return 0;
  MeterSetupState& s = MeterSetup();
  const uint8_t cls = s.kindClass;
  MeterParamEntry& modeRow = MeterRow(kMainTable, ModeRow(cls));
  const int mode = ModeOfFunctionCode(cls, r[6]);
  // A mode past the end of the row's list leaves the default standing. The range groups below
  // therefore follow the row's value and not the raw answer.
  if (mode < modeRow.count) modeRow.value = mode;
  const int g = FirstRangeGroup(cls, modeRow.value);
  const int h = SecondRangeGroup(cls, modeRow.value);
  // The sense is inverted: a set bit means auto range off. The mode frame in SendDeviceParameters
  // inverts it again.
  MeterRow(kMainTable, kMainAutoRange).value = (r[7] & 0x20) ? 0 : 1;
  // Ignores an index outside the row's list, so the default range stays.
  auto setRange = [](int row, int index) {
    MeterParamEntry& e = MeterRow(kMainTable, row);
    if (index >= 0 && index < e.count) e.value = index;
  };
  // In these two modes the ranges sit one byte later in the answer. Elsewhere the first range
  // shares r[7] with the auto range bit, hence the mask of 7.
  if ((cls == 4 || cls == 8) && (modeRow.value == 12 || modeRow.value == 13)) {
    if (g >= 0) setRange(kMainFirstRange + g, FirstRangeIndex(g, r[8]));
    if (h >= 0) setRange(kMainSecondRange + h, SecondRangeIndex(h, r[9]));
  } else {
    if (g >= 0) setRange(kMainFirstRange + g, FirstRangeIndex(g, r[7] & 7));
    if (h >= 0) setRange(kMainSecondRange + h, SecondRangeIndex(h, r[8]));
  }
  if (cls == 8) {
    double pulse = 0;
    if (!ReadEnergyPulse(link, address, &pulse)) {
      ResetMeterSetup(now);
      return 0;
    }
    StoreParamValue(MeterRow(kMainTable, kMainEnergyPulse), pulse);
  }
  for (int i = 0; i < kParamMapRows; ++i) {
    const ParamMapRow& row = ParamMap(i);
    // The classes are single bits, so one row can serve several: a mask of 12 covers classes 4 and
    // 8.
    if (!(row.classMask & cls)) continue;
    uint8_t p[12], answer[12];
    Payload(p, 5, row.reg);
    p[4] = ReadSubIndex(row);
    if (TransactFrame(link, p, answer, address, true) != kBusOk) {
      // Earlier rows are already in the tables; the reset keeps a half-read set-up from staying
      // there.
      ResetMeterSetup(now);
      return 0;
    }
    DecodeMapRow(row, answer);
  }
  s.rememberedUnit = static_cast<int16_t>(MeterRow(kSensorTable, kSensUnit).value);
  return 1;
}

int SendDeviceParameters(MeterBus& bus, int address, bool showErrors, FoundDevice* detected) {
  if (bus.demonstration) return 1;
  if (address < 1 || address > 15 || !bus.link) return 0;
  BusLink& link = *bus.link;
  MeterSetupState& s = MeterSetup();
  const uint8_t cls = s.kindClass;
  int kind = 0;
  uint8_t version[2] = {};
  uint8_t r[12];
  if (!detectDevice(link, address, &kind, version, r)) {
    if (showErrors) Warn(Ui(), 21676, 21677);
    return 0;
  }
  // Filled before the class check, so the caller learns what answered even when the meter is of
  // another class and the result is 0.
  if (detected) {
    detected->address = static_cast<uint8_t>(address);
    detected->kind = kind;
    detected->version[0] = version[0];
    detected->version[1] = version[1];
  }
  if (KindClass(kind) != cls) {
    if (showErrors) Warn(Ui(), 21675, 21677);
    // SendParametersToAll looks at this flag after its loop, to show one message for all such
    // meters.
    s.otherKind = true;
    return 0;
  }
  // Only class 1 has its switch compared; -1 turns the test before the mode frame off.
  const int switchNow = cls == 1 ? SwitchPosition(r[6]) : -1;
  bool written = cls != 8 || WriteEnergyPulse(link, address, ParamRealValue(MeterRow(kMainTable, kMainEnergyPulse)));
  for (int i = 0; written && i < kParamMapRows; ++i) {
    const ParamMapRow& row = ParamMap(i);
    if (!(row.classMask & cls)) continue;
    uint8_t p[12];
    Payload(p, 4, row.reg);
    EncodeMapRow(row, p);
    written = TransactFrame(link, p, nullptr, address, true) == kBusOk;
  }
  // Registers sent before the failure keep their new values, and the mode frame is not sent.
  if (!written) {
    WarnWithNumber(Ui(), 21853, 21851, address);
    return 0;
  }
  // The mode frame: function, ranges and auto range.
  const int mode = MeterRow(kMainTable, ModeRow(cls)).value;
  const int t = FunctionCode(cls, mode);
  const int g = FirstRangeGroup(cls, mode);
  const int h = SecondRangeGroup(cls, mode);
  const int range = g >= 0 ? MeterRow(kMainTable, kMainFirstRange + g).value : 0;
  const int range2 = h >= 0 ? MeterRow(kMainTable, kMainSecondRange + h).value : 0;
  uint8_t p[12];
  Payload(p, 7, 0);
  p[6] = static_cast<uint8_t>(t);
  p[10] = MeterRow(kMainTable, kMainAutoRange).value == 0 ? 1 : 0;
  // The function code decides where the ranges go. Code 13 sends second range 0, 1, 2 as 1, 3, 5
  // and code 14 as 1, 2, 3; codes 11 and 12 use bytes 7 and 8; 15, 16 and, for class 1, 30 send a
  // fixed 1.
  if (t == 13) {
    p[8] = static_cast<uint8_t>(range);
    p[9] = static_cast<uint8_t>(2 * range2 + 1);
  } else if (t == 14) {
    p[8] = static_cast<uint8_t>(range);
    p[9] = static_cast<uint8_t>(range2 + 1);
  } else if (t == 11 || t == 12) {
    p[7] = static_cast<uint8_t>(FirstRangeByte(g, range));
    p[8] = static_cast<uint8_t>(range2);
  } else if (t == 15 || t == 16 || (cls == 1 && t == 30)) {
    p[7] = 1;
  } else {
    p[7] = static_cast<uint8_t>(FirstRangeByte(g, range));
  }
  const int needed = SwitchPosition(t);
  // The warning does not end the send: after the bus reset the mode frame still goes out, and the
  // switch is not read again here.
  if (switchNow >= 0 && needed < 100 && needed != switchNow) {
    // The meter takes the function only once its switch stands there.
    WarnWithNumber(Ui(), 21855, 21854, address, UiText(21856 + needed, 79));
    ResetBus(link, bus.borrowed);
  }
  return TransactFrame(link, p, nullptr, address, true) == kBusOk ? 1 : 0;
}

void SendParametersToAll(MeterBus& bus) {
  // An earlier single send may have left the flag set.
  MeterSetup().otherKind = false;
  for (int address = 1; address <= 15; ++address) SendDeviceParameters(bus, address, false);
  if (MeterSetup().otherKind) Warn(Ui(), 21849, 21677);
}

int SetMeterClock(MeterBus& bus, const FoundDevice* selected) {
  if (!selected || !bus.link || bus.demonstration) return 1;
  BusLink& link = *bus.link;
  const BusLink::LocalTime now = NextPcSecond(link);
  uint8_t a[12], b[12];
  TimePayload(a, now);
  DatePayload(b, now);
  if (TransactFrame(link, a, nullptr, selected->address, true) != kBusOk) return 0;
  if (TransactFrame(link, b, nullptr, selected->address, true) != kBusOk) return 0;
  const uint8_t cls = MeterSetup().kindClass;
  if (cls == 4 || cls == 8) {
    // Overwrites the first three bytes of the time stamp that SendTimeToAll stores. Its first byte
    // always has the top bit set, so zeros cannot be taken for a stamp.
    const uint8_t zero[3] = {0, 0, 0};
    WriteDeviceParam(link, selected->address, 0, zero);
  }
  return 1;
}

void SendTimeToAll(MeterBus& bus) {
  if (!bus.link || bus.demonstration || !bus.search) return;
  BusLink& link = *bus.link;
  uint8_t addresses[15];
  int kinds[15];
  int found;
  {
    // The search's progress shows from the bus reset on, which takes
    // seconds of its own before the search begins.
    BusSearch search(link, true);
    ResetBus(link, bus.borrowed);
    found = SearchBus(link, *bus.search, addresses, kinds, nullptr, bus.borrowed);
  }
  // No clock was set: the user hears that nothing answered.
  if (found == 0) {
    Warn(Ui(), 7777, 21847);
    return;
  }
  // The newest meters check the time they were given.
  int checked[15];
  int count = 0;
  for (int i = 0; i < found; ++i) {
    // Older kinds still get the time frames, but nothing is read back from them.
    if (kinds[i] < 11) continue;
    uint8_t r[12];
    // One newer meter that is silent or in one of these functions stops everything before any
    // clock has been changed.
    if (!detectDevice(link, addresses[i], nullptr, nullptr, r) || r[6] == 13 || r[6] == 14 || r[6] == 22 ||
        r[6] == 23) {
      Warn(Ui(), 21846, 21847);
      return;
    }
    checked[count++] = addresses[i];
  }
  // Only a failed meter check leads to another attempt. Once the meters have passed, a failure in
  // the later steps goes straight to the warning.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool passed = true;
    uint8_t noted[15] = {};
    uint8_t clock[7] = {};
    for (int i = 0; passed && i < count; ++i) {
      passed = ReadDeviceClock(link, checked[i], clock) == 1;
      noted[i] = clock[3];
    }
    if (!passed) continue;
    const BusLink::LocalTime now = NextPcSecond(link);
    uint8_t p[12];
    TimePayload(p, now);
    // Address 0 is none of the single addresses 1 to 15. The results of these three frames are not
    // used; the read-back below is the check.
    TransactFrame(link, p, nullptr, 0, false);
    DatePayload(p, now);
    TransactFrame(link, p, nullptr, 0, false);
    DatePayload(p, now, 3);
    TransactFrame(link, p, nullptr, 0, false);
    const uint32_t t = static_cast<uint32_t>(now.Seconds);
    const uint8_t b1 = t & 0xFF, b2 = (t >> 8) & 0xFF, b3 = (t >> 16) & 0xFF, b4 = (t >> 24) & 0xFF;
    // Check byte over the four bytes of the seconds count, with the top bit forced on. For t =
    // 0x66010203 the exclusive or with 15 gives 0x69, so b0 is 0xE9.
    const uint8_t b0 = static_cast<uint8_t>((15 ^ b1 ^ b2 ^ b3 ^ b4) | 0x80);
    for (int i = 0; passed && i < count; ++i) {
      // The time counts as taken only if clock[3] has moved on by exactly 4 since it was noted,
      // modulo 64: from 62 it must reach 2.
      passed = ReadDeviceClock(link, checked[i], clock) == 1 && clock[3] == ((noted[i] + 4) & 63);
      const uint8_t first[3] = {b0, b1, b2};
      const uint8_t second[3] = {b3, b4, clock[5]};
      passed = passed && WriteDeviceParam(link, checked[i], 0, first) && WriteDeviceParam(link, checked[i], 1, second);
    }
    if (!passed) continue;
    bool done = !bus.clocks || bus.clocks->SetAdapterClocks();
    // Without clock hooks the adapter step counts as done, but a scanner that is found then makes
    // the whole operation fail.
    if (done && bus.search->ScanDetect(bus.borrowed) > 0) done = bus.clocks && bus.clocks->SetAllScannerTime();
    if (done && !bus.borrowed && (bus.search->SearchAsciiDevice(0) || bus.search->SearchAsciiDevice(1)))
      done = SetAllClocksLine(link) == 1;
    if (done) return;
    break;
  }
  Warn(Ui(), 21846, 21847);
}

// Unlike SetMeterClock, having no selected meter or no port counts as failure here; demonstration
// mode still succeeds.
int ClearMeterMemory(MeterBus& bus, const FoundDevice* selected) {
  if (!selected) return 0;
  if (bus.demonstration) return 1;
  if (!bus.link) return 0;
  uint8_t p[12];
  Payload(p, 2, 0);
  return TransactFrame(*bus.link, p, nullptr, selected->address, true) == kBusOk ? 1 : 0;
}

void SwitchMemoryRecording(MeterBus& bus, const FoundDevice* selected, bool start) {
  if (!selected || !bus.link || bus.demonstration) return;
  if (start) StartMemoryRecording(*bus.link, selected->address);
  else SetMemoryRecording(*bus.link, selected->address, 0);
}

std::string ReadDeviceClockText(MeterBus& bus, const FoundDevice* selected, int64_t pcNow) {
  if (!selected || !bus.link || bus.demonstration) return MeterClockText(pcNow);
  uint8_t p[12], time[12], date[12];
  Payload(p, 5, 0);
  if (TransactFrame(*bus.link, p, time, selected->address, true) != kBusOk) return kNoValue;
  Payload(p, 5, 1);
  if (TransactFrame(*bus.link, p, date, selected->address, true) != kBusOk) return kNoValue;
  // Two-digit years up to 30 belong to the 2000s: 30 is 2030, 31 is 1931. The month is passed on
  // from 0 to 11 as stored, while the day gets its 1 back.
  const int yy = static_cast<int>(DecodeDigits(date + 10, 2));
  const int64_t seconds = SecondsFromCalendar(yy <= 30 ? 2000 + yy : 1900 + yy, static_cast<int>(DecodeDigits(date + 8, 2)),
                                              static_cast<int>(DecodeDigits(date + 6, 2)) + 1,
                                              static_cast<int>(DecodeDigits(time + 10, 2)),
                                              static_cast<int>(DecodeDigits(time + 8, 2)),
                                              static_cast<int>(DecodeDigits(time + 6, 2)));
  return MeterClockText(seconds);
}

std::string ReadBatteryVoltageText(MeterBus& bus, const FoundDevice* selected) {
  if (!selected || !bus.link || bus.demonstration) return kNoValue;
  uint8_t p[12], r[12];
  Payload(p, 3, 0);
  if (TransactFrame(*bus.link, p, r, selected->address, true) != kBusOk) return kNoValue;
  char text[32];
  // The low seven bits are tenths of a volt: 92 reads as 9.2 V, and 12.7 V is the highest value
  // that can be shown.
  std::snprintf(text, sizeof text, "%0.1lf V", (r[10] & 0x7F) * 0.1);
  return text;
}

}  // namespace family_i
