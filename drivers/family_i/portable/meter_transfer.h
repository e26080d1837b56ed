// The multimeter set-up on the bus: reading a meter's whole set-up into the
// tables, sending the tables to one meter or to every address, the meter
// clocks, the meter memory, and the clock, battery and energy-pulse
// read-outs of the set-up dialog.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/family_i/portable/meter_link.h"

namespace family_i {

// One entry of the dialog's list of found devices.
struct FoundDevice {
  uint8_t address = 0;  // the entry's own position for kinds 0 to 3
  int kind = 0;
  uint8_t version[2] = {0, 0};  // major, minor
};

// What setting all clocks asks of the rest of the driver besides the search.
class ClockHooks {
 public:
  virtual ~ClockHooks() = default;
  virtual int SetAdapterClocks() = 0;   // 1 done (also when there is no adapter)
  virtual int SetAllScannerTime() = 0;  // 1 done
};

// The bus of the set-up dialog.
struct MeterBus {
  BusLink* link = nullptr;          // the open port; nullptr: none
  bool demonstration = false;       // every operation succeeds without traffic
  bool borrowed = false;            // the program's link (slow, no text lines)
  BusSearchHooks* search = nullptr;
  ClockHooks* clocks = nullptr;
};

// The selected meter's set-up into the tables (reset first; the current
// class decides the layout). 1 read, also when there is no meter or port;
// 0 failed, with the tables at their defaults. now: the PC time for the
// defaults.
int ReadDeviceParameters(MeterBus& bus, const FoundDevice* selected, int64_t now);
// The tables to the meter at an address: its registers and the mode frame.
// 1 sent, 0 not (with warnings when showErrors; a failed register write is
// always reported). detected: the kind and version found there.
int SendDeviceParameters(MeterBus& bus, int address, bool showErrors, FoundDevice* detected = nullptr);
// Addresses 1 to 15, without messages but one for meters of another class.
void SendParametersToAll(MeterBus& bus);
// The selected meter's clock at the next PC second. 1 done or nothing to do.
int SetMeterClock(MeterBus& bus, const FoundDevice* selected);
// Every meter's clock, then the adapter units', the scanners' and the
// text-speaking instruments'; failures are shown.
void SendTimeToAll(MeterBus& bus);
int ClearMeterMemory(MeterBus& bus, const FoundDevice* selected);
void SwitchMemoryRecording(MeterBus& bus, const FoundDevice* selected, bool start);
// "h:mm:ss, weekday" of the meter's clock, "- - - -" when it does not
// answer, the PC clock's (pcNow) without a meter or port.
std::string ReadDeviceClockText(MeterBus& bus, const FoundDevice* selected, int64_t pcNow);
// "12.3 V", or "- - - -".
std::string ReadBatteryVoltageText(MeterBus& bus, const FoundDevice* selected);
// The energy-pulse constant of a class 8 meter. 1 / 0.
int ReadEnergyPulse(BusLink& link, int address, double* value);
int WriteEnergyPulse(BusLink& link, int address, double value);

// The clock text of calendar seconds: "h:mm:ss, " and the weekday text.
std::string MeterClockText(int64_t seconds);
// The same with the weekday texts from weekdayBase (0 Sunday) of a dialog's
// texts.
class MeterSetupUi;
std::string SetupClockText(int64_t seconds, int weekdayBase, MeterSetupUi* ui);

// Waits (at most 1.1 s) for the next second of the PC clock and returns it.
BusLink::LocalTime NextPcSecond(BusLink& link);
// The bus instruments' clock fields, two digits each, lowest first: seconds,
// minutes, hours; and day - 1, month 0 to 11, year modulo 100.
void ClockTimeDigits(uint8_t out[6], const BusLink::LocalTime& t);
void ClockDateDigits(uint8_t out[6], const BusLink::LocalTime& t);

}  // namespace family_i
