/*
 * Moves a scanner's set-up between the parameter tables and the scanner's registers, and keeps the
 * dialog's list of found scanners. Sending turns the tables into twelve 12-byte payloads and
 * passes them one by one through Exchange; reading asks for the same registers in the same order
 * and hands each answer to DecodeScannerRegister, which must stay the mirror of ChannelPayload and
 * ParamPayload. SearchScanners fills the shared dialog model, FillScanAddressBox then brings the
 * selection into range, and the calls for the selected scanner check ScanSelectionValid before
 * they use its address. The clock functions use the same digit formats but leave the tables alone.
 */
#include "drivers/family_i/portable/scan_setup.h"

#include <cstring>
#include <ctime>

#include "common/driver_text.h"
#include "drivers/family_i/portable/meter_param_map.h"
#include "drivers/family_i/portable/meter_transfer.h"
#include "drivers/family_i/portable/scan_tables.h"
#include "drivers/family_i/portable/scan_transfer.h"
#include "protocols/bus_frames.h"

namespace family_i {

namespace {

// Shown in place of the clock when either of its two registers could not be read.
constexpr char kNoValue[] = "- - - -";
constexpr int kWeekdayBase = kScannerWeekdayBase;

enum : int {
  kCommandClear = 2,
  kCommandWrite = 4,
  kCommandRead = 5,
  kRegClockTime = 0x00,
  kRegClockSet = 0x11,
  kRegClockDate = 0x21,
  kRegChannel = 0x26,
};
// The parameter registers in the order they are transferred.
const int kParamRegisters[8] = {0x22, 0x24, 0x25, 0x27, 0x28, 0x29, 0x2A, 0x2B};
// The scanner's sensor codes by "Sensor".
const uint8_t kSensorCodes[4] = {0, 2, 5, 6};
// A range box without a group sends this byte.
constexpr uint8_t kNoRange = 63;

// These four return references into the live tables, so an assignment through them changes the
// set-up directly and skips the checks of StoreScanValue.
ScanParamEntry& Param(int e) { return ScanEntry(kScanParamTable, e); }
ScanParamEntry& Trigger(int e) { return ScanEntry(kScanTriggerTable, e); }
ScanParamEntry& Sensor(int e) { return ScanEntry(kScanSensorTable, e); }
ScanParamEntry& Channel(int c, int k) { return Param(ScanChannelEntry(c, k)); }

// Indexes without a check, so ScanSelectionValid has to be true before this is called.
int SelectedAddress() { return ScanDialog().addresses[ScanDialog().selected]; }

int Digits(const uint8_t* r, int n) { return static_cast<int>(DecodeDigits(r, n)); }

// A time span as seconds, minutes and hours, two digits each.
void SpanDigits(uint8_t* p, int32_t seconds) {
  // A negative span is sent as zero. 3725 seconds become 05, 02, 01; the hours are not reduced
  // modulo 24, so longer spans stay whole.
  if (seconds < 0) seconds = 0;
  EncodeDigits(p, 2, seconds % 60);
  EncodeDigits(p + 2, 2, seconds / 60 % 60);
  EncodeDigits(p + 4, 2, seconds / 3600);
}
int32_t SpanOf(const uint8_t* r) { return Digits(r, 2) + 60 * Digits(r + 2, 2) + 3600 * Digits(r + 4, 2); }

// A date as day - 1, month 0 to 11 and year modulo 100.
void DateDigits(uint8_t* p, int32_t seconds) {
  // 15 March 2024 gives 14, 2 and 24, since tm_year counts from 1900 and 124 % 100 is 24. DateOf
  // adds the day back and restores the century.
  struct tm t;
  CalendarFromSeconds(seconds, &t);
  EncodeDigits(p, 2, t.tm_mday - 1);
  EncodeDigits(p + 2, 2, t.tm_mon);
  EncodeDigits(p + 4, 2, t.tm_year % 100);
}
// The scanner's year rule: below 90 is 20xx.
int64_t DateOf(const uint8_t* r) {
  // The two digits cover 1990 to 2089: 89 is read as 2089 and 90 as 1990.
  const int yy = Digits(r + 4, 2);
  return SecondsFromCalendar(yy < 90 ? 2000 + yy : 1900 + yy, Digits(r + 2, 2), Digits(r, 2) + 1, 0, 0, 0);
}

// Modes 0 and 1 have the codes 11 and 10, and the others move down by two, so mode 5 is sent as 3.
// ModeOfCode reverses this as long as mode - 2 stays below 10; mode 12 would collide with mode 1.
int ModeCode(int mode) {
  if (mode == 0) return 11;
  if (mode == 1) return 10;
  return mode - 2;
}
int ModeOfCode(int code) {
  if (code == 11) return 0;
  if (code == 10) return 1;
  return code + 2;
}

// A choice outside 0 to 3 is sent with the code of sensor 0, and ResistanceSensor treats it the
// same way, so code and payload layout agree.
uint8_t SensorCode(int sensor) { return sensor >= 0 && sensor < 4 ? kSensorCodes[sensor] : 0; }
int SensorOfCode(int code) {
  for (int i = 0; i < 4; ++i)
    if (kSensorCodes[i] == code) return i;
  // An unknown code is read as sensor 0.
  return 0;
}

// "Sensor" 0 and 1 are resistance thermometers with a lead resistance; 2
// and 3 thermocouples with a reference temperature.
bool ResistanceSensor(int sensor) { return sensor < 2 || sensor > 3; }

void ChannelPayload(uint8_t p[12], int c) {
  ScanRegisterPayload(p, kCommandWrite, kRegChannel);
  const int mode = Channel(c, kChMode).value;
  // The group is counted from 1: group 1 uses the entry kChVRange, group 2 the one after it. The
  // range entries must therefore stay consecutive in the table and in the order of the groups.
  // Zero means that the mode has no range box.
  const int group = ScanRangeGroup(mode);
  p[4] = static_cast<uint8_t>(c);
  p[5] = static_cast<uint8_t>(ModeCode(mode));
  p[6] = group > 0 ? static_cast<uint8_t>(Channel(c, kChVRange + group - 1).value) : kNoRange;
  // The register's sense is the reverse of the table's: choice 0 is sent as 1, any other choice as
  // 0. Decoding turns it back.
  p[7] = Channel(c, kChAutoRange).value == 0 ? 1 : 0;
  p[8] = static_cast<uint8_t>(Channel(c, kChFreqVRange).value);
}

// Fills in only the bytes that belong to the register; the rest stay as ScanRegisterPayload left
// them. A change of position here needs the same change in DecodeScannerRegister.
void ParamPayload(uint8_t p[12], int reg) {
  ScanRegisterPayload(p, kCommandWrite, reg);
  switch (reg) {
    case 0x22:
      p[4] = static_cast<uint8_t>(Param(kScanRate).value);
      p[5] = static_cast<uint8_t>(Param(kScanDeviceType).value);
      p[7] = static_cast<uint8_t>(Param(kScanHysteresis).value);
      p[9] = static_cast<uint8_t>(Param(kScanDuration).value);
      p[11] = static_cast<uint8_t>(Sensor(kSnUnit).value);
      break;
    case 0x24:
    case 0x25:
      // The limits travel as ten times their value.
      EncodeDeviceNumber(p + 5, 7, int64_t{Trigger(reg == 0x24 ? kTrHigh : kTrLow).value} * 10, 0);
      break;
    case 0x27:
      p[4] = static_cast<uint8_t>(Trigger(kTrMode).value);
      p[7] = static_cast<uint8_t>(Trigger(kTrRetrigger).value);
      p[8] = static_cast<uint8_t>(Trigger(kTrTime).value);
      p[9] = static_cast<uint8_t>(Trigger(kTrDate).value);
      p[10] = Param(kScanCycle).value == 0 ? 1 : 0;
      p[11] = static_cast<uint8_t>(Trigger(kTrPretrigger).value);
      break;
    case 0x28: SpanDigits(p + 6, Trigger(kTrTimeV).value); break;
    case 0x29: DateDigits(p + 6, Trigger(kTrDateV).value); break;
    case 0x2A:
      SpanDigits(p + 4, Param(kScanDurationTime).value);
      EncodeDigits(p + 10, 2, Param(kScanDurationDays).value);
      break;
    case 0x2B: {
      const int sensor = Sensor(kSnSensor).value;
      p[5] = SensorCode(sensor);
      if (ResistanceSensor(sensor)) {
        EncodeDigits(p + 7, 4, Sensor(kSnLeadResistance).value);
      } else {
        // The scanner takes its reference in tenths of a degree C.
        int64_t x = Sensor(kSnExternalReference).value;
        // With unit 1 the table holds tenths of a degree F: 770 (77.0 F) becomes (770 - 320) * 5 /
        // 9 = 250, which is 25.0 C. The cast cuts toward zero, so 771 gives 250 as well.
        if (Sensor(kSnUnit).value == 1) x = static_cast<int64_t>((x - 320) * 5.0 / 9.0);
        EncodeDeviceNumber(p + 6, 5, x, 1);
      }
      p[11] = static_cast<uint8_t>(Sensor(kSnReferenceMode).value);
      break;
    }
    default: break;
  }
}

// Reduces the link's result to 1 or 0. Writes pass a null record because their answer's contents
// are not used.
int Exchange(ScanBus& bus, const uint8_t p[12], uint8_t* record, int address) {
  return ScanTransact(*bus.link, p, record, address, true) == kBusOk ? 1 : 0;
}

}  // namespace

// One model for the whole process, created at the first call; the functions here share it through
// this reference.
ScanDialogModel& ScanDialog() {
  static ScanDialogModel model;
  return model;
}

// False in demonstration mode too, which keeps the made-up addresses of SearchScanners from being
// used on the bus.
bool ScanSelectionValid(const ScanBus& bus) {
  const ScanDialogModel& m = ScanDialog();
  return bus.link && !bus.demonstration && m.selected >= 0 && m.selected < m.count;
}

int SearchScanners(ScanBus& bus) {
  ScanDialogModel& m = ScanDialog();
  // Only the count is cleared. The old selection may now lie past the end of the list until
  // FillScanAddressBox corrects it.
  m.count = 0;
  if (bus.demonstration) {
    m.addresses[0] = 3;
    m.addresses[1] = 7;
    m.count = 2;
  } else if (bus.link) {
    uint8_t found[15] = {};
    const int n = DetectScanners(*bus.link, found, nullptr, 0, nullptr);
    for (int i = 0; i < n && i < 15; ++i) m.addresses[m.count++] = found[i];
  }
  return m.count;
}

ScanAddressBox FillScanAddressBox() {
  ScanDialogModel& m = ScanDialog();
  ScanAddressBox box;
  for (int i = 0; i < m.count; ++i) box.entries.push_back(std::to_string(m.addresses[i]));
  if (m.count > 0) {
    box.countText = std::to_string(m.count);
    // The upper limit comes first: with two scanners left, selection 4 becomes 1. The corrected
    // index is written back to the model, since SelectedAddress reads it there.
    if (m.selected > m.count - 1) m.selected = m.count - 1;
    if (m.selected < 0) m.selected = 0;
    box.selected = m.selected;
  }
  m.shown = box.selected;
  return box;
}

void ScanRegisterPayload(uint8_t payload[12], int command, int reg) {
  ScanPayload(payload, command);
  payload[3] = static_cast<uint8_t>(reg);
}

std::vector<std::vector<uint8_t>> ScannerSetupPayloads() {
  // Must come before the payloads are built: register 0x2B converts the reference temperature
  // according to the unit entry, so the value has to be in that unit already.
  AlignScanReference();
  std::vector<std::vector<uint8_t>> out;
  uint8_t p[12];
  for (int c = 0; c < 4; ++c) {
    ChannelPayload(p, c);
    out.emplace_back(p, p + 12);
  }
  for (int reg : kParamRegisters) {
    ParamPayload(p, reg);
    out.emplace_back(p, p + 12);
  }
  return out;
}

// Takes one answer into the tables. Values stored through StoreScanValue can be refused, and the
// entry then keeps what it had; an unknown register changes nothing.
void DecodeScannerRegister(int reg, int channel, const uint8_t r[12]) {
  switch (reg) {
    case kRegChannel: {
      if (channel < 0 || channel > 3) return;
      StoreScanValue(Channel(channel, kChMode), ModeOfCode(r[5]));
      // Read back from the table instead of from the answer: if the mode code was refused, the
      // range goes to the group of the mode still held.
      const int mode = Channel(channel, kChMode).value;
      const int group = ScanRangeGroup(mode);
      if (group > 0) StoreScanValue(Channel(channel, kChVRange + group - 1), r[6]);
      Channel(channel, kChAutoRange).value = r[7] == 1 ? 0 : 1;
      // ChannelPayload sends this byte for every mode, but it is taken back only for modes 5 and
      // 6.
      if (mode == 5 || mode == 6) StoreScanValue(Channel(channel, kChFreqVRange), r[8]);
      break;
    }
    case 0x22:
      StoreScanValue(Param(kScanRate), r[4]);
      StoreScanValue(Param(kScanDeviceType), r[5]);
      StoreScanValue(Param(kScanHysteresis), r[7]);
      StoreScanValue(Param(kScanDuration), r[9]);
      StoreScanValue(Sensor(kSnUnit), r[11]);
      break;
    case 0x24:
    case 0x25:
      // Undoes the factor of ten that ParamPayload applies to the limits.
      StoreScanNumber(Trigger(reg == 0x24 ? kTrHigh : kTrLow), DecodeDeviceNumber(r + 5, 7) / 10);
      break;
    case 0x27:
      StoreScanValue(Trigger(kTrMode), r[4]);
      StoreScanValue(Trigger(kTrRetrigger), r[7]);
      StoreScanValue(Trigger(kTrTime), r[8]);
      StoreScanValue(Trigger(kTrDate), r[9]);
      Param(kScanCycle).value = r[10] == 0 ? 1 : 0;
      StoreScanValue(Trigger(kTrPretrigger), r[11]);
      break;
    case 0x28: StoreScanValue(Trigger(kTrTimeV), SpanOf(r + 6)); break;
    case 0x29: StoreScanValue(Trigger(kTrDateV), DateOf(r + 6)); break;
    case 0x2A:
      StoreScanValue(Param(kScanDurationTime), SpanOf(r + 4));
      // As the scanner counts them, also beyond the dialog's nine days.
      Param(kScanDurationDays).value = Digits(r + 10, 2);
      break;
    case 0x2B: {
      // The sensor decides how the following bytes are read, as a lead resistance or as a
      // reference temperature. The entry for the other kind is left as it was.
      const int sensor = SensorOfCode(r[5]);
      Sensor(kSnSensor).value = sensor;
      if (ResistanceSensor(sensor)) Sensor(kSnLeadResistance).value = Digits(r + 7, 4);
      else StoreScanNumber(Sensor(kSnExternalReference), DecodeDeviceNumber(r + 6, 5));
      StoreScanValue(Sensor(kSnReferenceMode), r[11]);
      break;
    }
    default: break;
  }
}

int ReadScannerSetup(ScanBus& bus, int64_t now) {
  // The reset comes before the selection check, so without a usable scanner the caller gets the
  // defaults and the result 1.
  ResetScannerSetup(now);
  if (!ScanSelectionValid(bus)) return 1;
  const int address = SelectedAddress();
  uint8_t p[12], r[12];
  bool ok = true;
  for (int c = 0; ok && c < 4; ++c) {
    ScanRegisterPayload(p, kCommandRead, kRegChannel);
    p[4] = static_cast<uint8_t>(c);
    ok = Exchange(bus, p, r, address) == 1;
    if (ok) DecodeScannerRegister(kRegChannel, c, r);
  }
  for (int i = 0; ok && i < 8; ++i) {
    ScanRegisterPayload(p, kCommandRead, kParamRegisters[i]);
    ok = Exchange(bus, p, r, address) == 1;
    if (ok) DecodeScannerRegister(kParamRegisters[i], 0, r);
  }
  if (!ok) {
    // The loops stop at the first failed exchange. Registers decoded before it are dropped again,
    // so the tables hold either a full reading or the defaults, not a mixture.
    ResetScannerSetup(now);
    return 0;
  }
  return 1;
}

int SendScannerSetup(ScanBus& bus, int address) {
  // Nothing to send counts as success. Address 0 is refused here because it reaches every scanner
  // at once.
  if (address < 1 || address > 15 || !bus.link || bus.demonstration) return 1;
  for (const std::vector<uint8_t>& p : ScannerSetupPayloads())
    if (!Exchange(bus, p.data(), nullptr, address)) return 0;
  return 1;
}

int SendScannerSetupToAll(ScanBus& bus) {
  const ScanDialogModel& m = ScanDialog();
  // A scanner that fails does not stop the others; the result is 0 if at least one failed and 1
  // for an empty list.
  int ok = 1;
  for (int i = 0; i < m.count; ++i)
    if (!SendScannerSetup(bus, m.addresses[i])) ok = 0;
  return ok;
}

namespace {

// The clock frames: register 0x00 with the time after the hundredths,
// register '!' with the date from P6.
void ClockPayloads(uint8_t time[12], uint8_t date[12], const BusLink::LocalTime& t) {
  ScanRegisterPayload(time, kCommandWrite, kRegClockTime);
  ClockTimeDigits(time + 6, t);
  ScanRegisterPayload(date, kCommandWrite, kRegClockDate);
  ClockDateDigits(date + 6, t);
}

}  // namespace

int SetScannerClock(ScanBus& bus) {
  if (!ScanSelectionValid(bus)) return 1;
  uint8_t time[12], date[12];
  // Both frames come from one reading of the PC clock, so time and date belong together even
  // around midnight. The date is not sent when the time frame fails.
  ClockPayloads(time, date, bus.link->Now());
  const int address = SelectedAddress();
  return Exchange(bus, time, nullptr, address) && Exchange(bus, date, nullptr, address) ? 1 : 0;
}

int SetAllScannerClocks(BusLink* link) {
  if (!link) return 0;
  uint8_t time[12], date[12], set[12];
  ClockPayloads(time, date, NextPcSecond(*link));
  ScanRegisterPayload(set, kCommandWrite, kRegClockSet);
  // Every scanner takes a frame to address 0; what comes back is not asked
  // for, so a silent line is not asked again either.
  for (const uint8_t* p : {time, date, set}) ScanTransact(*link, p, nullptr, 0, false);
  // Says only that there was a link to send on, not that a scanner took the time.
  return 1;
}

std::string ReadScannerClockText(ScanBus& bus, int64_t pcNow) {
  MeterSetupUi* ui = ScannerSetup().ui;
  if (!ScanSelectionValid(bus)) return SetupClockText(pcNow, kWeekdayBase, ui);
  const int address = SelectedAddress();
  uint8_t p[12], time[12], date[12];
  ScanRegisterPayload(p, kCommandRead, kRegClockTime);
  if (!Exchange(bus, p, time, address)) return kNoValue;
  ScanRegisterPayload(p, kCommandRead, kRegClockDate);
  if (!Exchange(bus, p, date, address)) return kNoValue;
  // The date register gives midnight of the day in seconds, and the time register adds the seconds
  // since then.
  return SetupClockText(DateOf(date + 6) + SpanOf(time + 6), kWeekdayBase, ui);
}

int ClearScannerMemory(ScanBus& bus) {
  // Unlike the set-up and clock calls, this returns 0 without a valid selection, so the caller
  // does not take the memory as cleared.
  if (!ScanSelectionValid(bus)) return 0;
  uint8_t p[12];
  ScanPayload(p, kCommandClear);
  return Exchange(bus, p, nullptr, SelectedAddress());
}

std::vector<std::pair<int, bool>> ScanControlStates() {
  const ScanDialogModel& m = ScanDialog();
  // The index was stored by the last FillScanAddressBox, so it is compared with the present count,
  // which a new search may have lowered.
  const bool shown = m.shown >= 0 && m.shown < m.count;
  const bool scanner = m.state == kScanShowsScanner;
  const bool data = m.state != kScanShowsNothing;
  return {
      {1602, shown}, {1604, shown}, {1015, shown}, {1603, scanner}, {1611, scanner}, {1605, data},
      {1606, data},  {1607, data},  {1613, data},  {1614, false},
  };
}

}  // namespace family_i
