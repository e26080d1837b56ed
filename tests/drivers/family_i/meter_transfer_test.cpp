#include "drivers/family_i/portable/meter_transfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/family_i/portable/meter_param_map.h"
#include "drivers/family_i/portable/meter_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;
using Bytes = std::vector<uint8_t>;

struct Hooks : BusSearchHooks, ClockHooks {
  int adapterClocks = 1, scannerTime = 1, scanners = 0;
  bool ascii = false;
  std::vector<std::string> calls;
  bool ShiftAndCtrlHeld() override { return false; }
  bool DetectAdapterUnits() override { return false; }
  int ScanDetect(bool) override {
    calls.push_back("scan");
    return scanners;
  }
  bool SearchAsciiDevice(int) override { return ascii; }
  int SetAdapterClocks() override {
    calls.push_back("adapter");
    return adapterClocks;
  }
  int SetAllScannerTime() override {
    calls.push_back("scanner time");
    return scannerTime;
  }
};

class MeterTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    RestoreMeterTables();
    MeterSetup().ui = &ui;
    bus.Attach(link);
    meterBus.link = &link;
    meterBus.search = &hooks;
    meterBus.clocks = &hooks;
    link.localTime.Year = 2026;
    link.localTime.Month = 3;
    link.localTime.Day = 14;
    link.localTime.Hour = 9;
    link.localTime.Minute = 26;
    link.localTime.Second = 53;
    link.localTime.Seconds = 1773480413;
  }
  void TearDown() override { MeterSetup().ui = nullptr; }
  // A meter of a kind at an address, selected.
  FoundDevice Meter(int address, int kind, uint8_t nibble, uint8_t major = 1, uint8_t minor = 1) {
    FakeSetupMeter& m = bus.meters[address];
    m.kindNibble = nibble;
    m.major = major;
    m.minor = minor;
    FoundDevice d;
    d.address = static_cast<uint8_t>(address);
    d.kind = kind;
    d.version[0] = major;
    d.version[1] = minor;
    MeterSetup().kindClass = KindClass(kind);
    return d;
  }
  ScriptedLink link;
  FakeSetupBus bus;
  Hooks hooks;
  MeterBus meterBus;
  RecordingUi ui;
};

TEST_F(MeterTransfer, ReadAsksEveryRegisterOfTheClass) {
  const FoundDevice d = Meter(5, 9, 12);  // class 2
  bus.meters[5].function = 10;            // mode 9
  bus.meters[5].range[0] = 0x03;          // auto range on (bit 0x20 clear), volts range 3
  bus.meters[5].registers[{2, 0}] = {7, 63, 63, 63, 63, 63, 63, 63};
  ASSERT_EQ(1, ReadDeviceParameters(meterBus, &d, 0));
  const auto reads = bus.Payloads(5, 5);
  ASSERT_FALSE(reads.empty());
  // Register 2 of a class 2 meter is asked for with P4 = 1.
  EXPECT_EQ((Bytes{'+', '?', 5, 2, 1, 0, 0, 0, 0, 0, 0, 0}), reads[0]);
  int mapRows = 0;
  for (int r = 0; r < kParamMapRows; ++r) mapRows += (ParamMap(r).classMask & 2) ? 1 : 0;
  EXPECT_EQ(static_cast<size_t>(mapRows), reads.size());
  EXPECT_EQ(9, MeterRow(kMainTable, kMainModeC12).value);
  EXPECT_EQ(1, MeterRow(kMainTable, kMainAutoRange).value);
  EXPECT_EQ(3, MeterRow(kMainTable, kMainFirstRange).value);
  EXPECT_EQ(2, MeterRow(kMainTable, 1).value);  // rate byte 7
  // A class 4 meter is asked with P4 = 2; sub-indexed registers with theirs.
  bus.requests.clear();
  const FoundDevice d4 = Meter(6, 10, 14);
  ASSERT_EQ(1, ReadDeviceParameters(meterBus, &d4, 0));
  const auto reads4 = bus.Payloads(6, 5);
  EXPECT_EQ(2, reads4[0][4]);
  EXPECT_EQ((Bytes{'+', '?', 5, 4, 6, 0, 0, 0, 0, 0, 0, 0}), reads4[7]);
}

TEST_F(MeterTransfer, ModeAndRangesFromTheIdentifyAnswer) {
  struct Case {
    int kind;
    uint8_t nibble, function, r7, r8, r9;
    int mode, firstRow, first, secondRow, second, autoRange;
  } cases[] = {
      // class 4, mode 12: ranges from R8 and R9
      {10, 14, 13, 0x20, 2, 3, 12, 12, 2, 20, 1, 0},
      // class 8, mode 13: the second range R9 - 1
      {11, 14, 14, 0x20, 1, 2, 13, 12, 1, 21, 1, 0},
      // class 4, mode 3 (milliamperes): R7 and 7, halved
      {10, 14, 4, 0x25, 0, 0, 3, 13, 2, -1, 0, 0},
      // class 1, mode 10 (frequency): R7 - 1 and the voltage range R8
      {8, 1, 11, 0x03, 4, 0, 10, 17, 2, 22, 4, 1},
      // class 1, code 30: mode 19 without ranges
      {8, 1, 30, 0x20, 0, 0, 19, -1, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    const FoundDevice d = Meter(4, c.kind, c.nibble, 1, 3);
    FakeSetupMeter& m = bus.meters[4];
    m.function = c.function;
    m.range[0] = c.r7;
    m.range[1] = c.r8;
    m.range[2] = c.r9;
    m.clock[0] = 1;
    m.clock[1] = 12;
    ASSERT_EQ(1, ReadDeviceParameters(meterBus, &d, 0));
    EXPECT_EQ(c.mode, MeterRow(kMainTable, ModeRow(MeterSetup().kindClass)).value);
    EXPECT_EQ(c.autoRange, MeterRow(kMainTable, kMainAutoRange).value);
    if (c.firstRow >= 0) {
      EXPECT_EQ(c.first, MeterRow(kMainTable, c.firstRow).value);
    }
    if (c.secondRow >= 0) {
      EXPECT_EQ(c.second, MeterRow(kMainTable, c.secondRow).value);
    }
  }
}

TEST_F(MeterTransfer, AReadThatBreaksOffLeavesTheDefaults) {
  const FoundDevice d = Meter(5, 10, 14);
  bus.meters[5].registers[{2, 0}] = {5, 63, 63, 3, 63, 1, 63, 63};
  bus.meters[5].silentAfter = 3;
  EXPECT_EQ(0, ReadDeviceParameters(meterBus, &d, 0));
  EXPECT_EQ(0, MeterRow(kMainTable, 2).value);
  EXPECT_EQ(0, MeterRow(kMainTable, 6).value);
  // An answer without the answer mark, every time.
  bus.meters[5].silentAfter = -1;
  bus.meters[5].garbage = true;
  EXPECT_EQ(0, ReadDeviceParameters(meterBus, &d, 0));
  // Without a port or in demonstration mode: the defaults, no traffic.
  bus.requests.clear();
  MeterBus none;
  EXPECT_EQ(1, ReadDeviceParameters(none, &d, 0));
  none.link = &link;
  none.demonstration = true;
  EXPECT_EQ(1, ReadDeviceParameters(none, &d, 0));
  EXPECT_EQ(1, SendDeviceParameters(none, 5, true));
  EXPECT_EQ(1, ClearMeterMemory(none, &d));
  EXPECT_EQ(1, SetMeterClock(none, &d));
  EXPECT_EQ("- - - -", ReadBatteryVoltageText(none, &d));
  EXPECT_TRUE(bus.requests.empty());
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(MeterTransfer, SendWritesTheRegistersAndTheModeFrame) {
  Meter(3, 10, 14);
  ResetMeterSetup(0);
  MeterRow(kMainTable, 2).value = 4;               // rate
  MeterRow(kMainTable, kMainModeC48).value = 3;    // milliamperes DC
  MeterRow(kMainTable, kMainAutoRange).value = 0;  // fixed range
  MeterRow(kMainTable, 13).value = 2;              // third milliampere range
  ASSERT_EQ(1, SendDeviceParameters(meterBus, 3, true));
  const auto writes = bus.Payloads(3, 4);
  int mapRows = 0;
  for (int r = 0; r < kParamMapRows; ++r) mapRows += (ParamMap(r).classMask & 4) ? 1 : 0;
  ASSERT_EQ(static_cast<size_t>(mapRows), writes.size());
  EXPECT_EQ((Bytes{'+', '?', 4, 2, 3, 63, 63, 0, 63, 0, 63, 63}), writes[0]);
  const auto modes = bus.Payloads(3, 7);
  ASSERT_EQ(1u, modes.size());
  // Function code 4, the range as 2 x index + 1, fixed range in P10.
  EXPECT_EQ((Bytes{'+', '?', 7, 0, 0, 0, 4, 5, 0, 0, 1, 0}), modes[0]);
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(MeterTransfer, ModeFramesOfTheSpecialFunctions) {
  struct Case {
    int kind;
    uint8_t nibble;
    int mode, first, second, autoRange;
    Bytes p6to10;
  } cases[] = {
      {10, 14, 12, 3, 2, 0, {13, 0, 3, 5, 1}},   // code 13: P8 range, P9 2 x second + 1
      {10, 14, 13, 1, 1, 1, {14, 0, 1, 2, 0}},   // code 14: P9 second + 1
      {10, 14, 10, 2, 4, 0, {11, 3, 4, 0, 1}},   // code 11: coded first, second in P8
      {10, 14, 14, 0, 0, 0, {15, 1, 0, 0, 1}},   // code 15: P7 = 1
      {8, 1, 19, 0, 0, 0, {30, 1, 0, 0, 1}},     // class 1 code 30
      {8, 1, 8, 6, 0, 0, {9, 6, 0, 0, 1}},       // capacitance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    bus.requests.clear();
    Meter(3, c.kind, c.nibble);
    ResetMeterSetup(0);
    const uint8_t cls = MeterSetup().kindClass;
    bus.meters[3].function = static_cast<uint8_t>(FunctionCode(cls, c.mode));  // the switch stands right
    MeterRow(kMainTable, ModeRow(cls)).value = c.mode;
    MeterRow(kMainTable, kMainAutoRange).value = c.autoRange;
    const int g = FirstRangeGroup(cls, c.mode), h = SecondRangeGroup(cls, c.mode);
    if (g >= 0) MeterRow(kMainTable, kMainFirstRange + g).value = c.first;
    if (h >= 0) MeterRow(kMainTable, kMainSecondRange + h).value = c.second;
    ASSERT_EQ(1, SendDeviceParameters(meterBus, 3, true));
    EXPECT_TRUE(ui.warnings.empty());
    const auto modes = bus.Payloads(3, 7);
    ASSERT_EQ(1u, modes.size());
    EXPECT_EQ(c.p6to10, Bytes(modes[0].begin() + 6, modes[0].begin() + 11));
  }
}

TEST_F(MeterTransfer, ClassOneSwitchSetElsewhere) {
  Meter(9, 8, 1);
  bus.meters[9].function = 2;  // switch position 1
  ResetMeterSetup(0);
  MeterRow(kMainTable, kMainModeC12).value = 3;  // code 4 needs position 7
  ui.texts[21855] = "Meter %d: turn the switch to ";
  ui.texts[21863] = "mA";
  ASSERT_EQ(1, SendDeviceParameters(meterBus, 9, true));
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("Meter 9: turn the switch to mA", ui.warnings[0]);
  EXPECT_EQ(21854, ui.captions[0]);
  // The bus was reset ("ADDR 0" twice) and the mode frame still went out.
  EXPECT_EQ(2u, bus.texts.size());
  EXPECT_EQ(1u, bus.Payloads(9, 7).size());
  EXPECT_EQ(4, bus.meters[9].function);
}

TEST_F(MeterTransfer, SendFailures) {
  // Nobody at the address.
  Meter(3, 10, 14);
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 4, true));
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 4, false));
  // Another class there.
  bus.meters[4].kindNibble = 12;
  MeterSetup().otherKind = false;
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 4, true));
  EXPECT_TRUE(MeterSetup().otherKind);
  // Outside 1 to 15: nothing sent.
  const size_t before = bus.requests.size();
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 16, true));
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 0, true));
  EXPECT_EQ(before, bus.requests.size());
  // A meter that falls silent after a few registers.
  bus.meters[3].silentAfter = 4;
  EXPECT_EQ(0, SendDeviceParameters(meterBus, 3, false));
  ASSERT_EQ(3u, ui.warnings.size());
  EXPECT_EQ("T21676", ui.warnings[0]);
  EXPECT_EQ("T21675", ui.warnings[1]);
  EXPECT_EQ(21677, ui.captions[1]);
  EXPECT_EQ(21851, ui.captions[2]);
  // Send to all: one warning for the meter of another class.
  ui.warnings.clear();
  bus.meters[3].silentAfter = -1;
  bus.meters[3].answers = 0;
  SendParametersToAll(meterBus);
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("T21849", ui.warnings[0]);
  EXPECT_EQ(1u, bus.Payloads(3, 7).size());
}

TEST_F(MeterTransfer, EnergyPulseConstant) {
  // A newer class 8 meter keeps it in register 17.
  Meter(2, 11, 14, 1, 3);
  bus.meters[2].registers[{17, 0}] = {4, 0, 5, 2, 1, 0, 0, 0};  // 1250 x 10^0
  double value = 0;
  ASSERT_EQ(1, ReadEnergyPulse(link, 2, &value));
  EXPECT_DOUBLE_EQ(1250, value);
  const size_t before = bus.requests.size();
  EXPECT_EQ(1, WriteEnergyPulse(link, 2, 99));
  EXPECT_TRUE(bus.Payloads(2, 4).empty());  // no frame: the step counts as done
  EXPECT_LT(before, bus.requests.size());
  // An older one (version 1.2, clock bytes 12 and 1): two words at 393.
  bus.meters[2].minor = 2;
  bus.meters[2].clock[0] = 1;
  bus.meters[2].clock[1] = 12;
  for (double x : {1000.0, -0.25, 3.5e5}) {
    ASSERT_EQ(1, WriteEnergyPulse(link, 2, x));
    ASSERT_EQ(1, ReadEnergyPulse(link, 2, &value)) << x;
    EXPECT_DOUBLE_EQ(x, value);
  }
  ASSERT_EQ(1, WriteEnergyPulse(link, 2, 0));
  EXPECT_EQ(0, bus.meters[2].words[393]);
  EXPECT_EQ(0, bus.meters[2].words[395]);
  // 1000 = 0.9765625 x 2^10: exponent byte 138, mantissa 0x7A0000 without its top bit.
  WriteEnergyPulse(link, 2, 1000);
  EXPECT_EQ(0x0000, bus.meters[2].words[393]);
  EXPECT_EQ(0x8A7A, bus.meters[2].words[395]);
  // With the clock bytes 12 and 2 the words sit at 389.
  bus.meters[2].clock[0] = 2;
  WriteEnergyPulse(link, 2, 1000);
  EXPECT_EQ(0x8A7A, bus.meters[2].words[391]);
  // Too old: version 1.1, or clock bytes below 12.
  bus.meters[2].minor = 1;
  EXPECT_EQ(0, ReadEnergyPulse(link, 2, &value));
  bus.meters[2].minor = 2;
  bus.meters[2].clock[1] = 11;
  EXPECT_EQ(0, WriteEnergyPulse(link, 2, 5));
  // A zero exponent byte is no value.
  bus.meters[2].clock[1] = 12;
  bus.meters[2].words[391] = 0x0012;
  EXPECT_EQ(0, ReadEnergyPulse(link, 2, &value));
}

TEST_F(MeterTransfer, ClockOfOneMeter) {
  const FoundDevice d = Meter(3, 10, 14);
  ASSERT_EQ(1, SetMeterClock(meterBus, &d));
  const auto writes = bus.Payloads(3, 4);
  ASSERT_EQ(3u, writes.size());
  // 09:26:53 on 14 March 2026 (the scripted clock does not move on).
  EXPECT_EQ((Bytes{'+', '?', 4, 0, 0, 0, 3, 5, 6, 2, 9, 0}), writes[0]);
  EXPECT_EQ((Bytes{'+', '?', 4, 1, 0, 0, 3, 1, 2, 0, 6, 2}), writes[1]);
  EXPECT_EQ((Bytes{'+', '?', 4, 16, 0, 0, 0, 0, 0, 0, 0, 0}), writes[2]);
  // Its clock and battery texts.
  bus.meters[3].registers[{0, 0}] = {0, 0, 5, 4, 3, 2, 1, 1};   // 11:23:45
  bus.meters[3].registers[{1, 0}] = {0, 0, 3, 1, 2, 0, 6, 2};   // 14.03.2026, a Saturday
  ui.texts[21536] = "Sat";
  EXPECT_EQ("11:23:45, Sat", ReadDeviceClockText(meterBus, &d, 0));
  bus.meters[3].battery = 0x3B;
  EXPECT_EQ("5.9 V", ReadBatteryVoltageText(meterBus, &d));
  bus.meters[3].silentAfter = 0;
  EXPECT_EQ("- - - -", ReadDeviceClockText(meterBus, &d, 0));
  EXPECT_EQ("- - - -", ReadBatteryVoltageText(meterBus, &d));
  // Without a meter the PC clock.
  ui.texts[21534] = "Thu";
  EXPECT_EQ("0:00:00, Thu", ReadDeviceClockText(meterBus, nullptr, 0));
}

TEST_F(MeterTransfer, MemoryCommands) {
  const FoundDevice d = Meter(3, 10, 14);
  EXPECT_EQ(1, ClearMeterMemory(meterBus, &d));
  SwitchMemoryRecording(meterBus, &d, true);
  SwitchMemoryRecording(meterBus, &d, false);
  EXPECT_EQ((Bytes{'+', '?', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bus.Payloads(3, 2)[0]);
  const auto six = bus.Payloads(3, 6);
  ASSERT_EQ(2u, six.size());
  EXPECT_EQ((Bytes{'+', '?', 6, 7, 7, 0, 0, 0, 0, 0, 0, 0}), six[0]);
  EXPECT_EQ((Bytes{'+', '?', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}), six[1]);
  EXPECT_EQ(0, ClearMeterMemory(meterBus, nullptr));
}

TEST_F(MeterTransfer, ClocksOfAllMetersAreCheckedByTheNewest) {
  Meter(2, 11, 14, 1, 3);
  Meter(5, 10, 14, 1, 1);
  bus.meters[2].clock[3] = 62;
  bus.meters[2].clock[5] = 0x2A;
  SendTimeToAll(meterBus);
  EXPECT_TRUE(ui.warnings.empty());
  // Broadcast: time, date, date confirmed with register 3.
  const auto broadcast = bus.Payloads(0, 4);
  ASSERT_EQ(3u, broadcast.size());
  EXPECT_EQ(0, broadcast[0][3]);
  EXPECT_EQ(1, broadcast[1][3]);
  EXPECT_EQ(3, broadcast[2][3]);
  // The newest meter gets the check bytes of the second: 1773480413 = 0x69B529DD.
  const auto params = bus.Payloads(2, 4);
  ASSERT_EQ(2u, params.size());
  const uint8_t b0 = static_cast<uint8_t>((15 ^ 0xDD ^ 0x29 ^ 0xB5 ^ 0x69) | 0x80);
  EXPECT_EQ((Bytes{'+', '?', 4, 16, 0, static_cast<uint8_t>(b0 & 15), static_cast<uint8_t>(b0 >> 4), 0xD, 0xD,
                   0x9, 0x2, 0}),
            params[0]);
  EXPECT_EQ((Bytes{'+', '?', 4, 16, 1, 0x5, 0xB, 0x9, 0x6, 0xA, 0x2, 0}), params[1]);
  // The search asked for scanners once; after the meters the adapter units
  // and (none found) the scanners.
  EXPECT_EQ((std::vector<std::string>{"scan", "adapter", "scan"}), hooks.calls);
}

TEST_F(MeterTransfer, ClocksOfAllFailLoudly) {
  Meter(2, 11, 14, 1, 3);
  // A meter in a function that cannot take the time.
  bus.meters[2].function = 22;
  SendTimeToAll(meterBus);
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("T21846", ui.warnings[0]);
  EXPECT_EQ(21847, ui.captions[0]);
  // A scanner on the bus that cannot be set.
  bus.meters[2].function = 1;
  hooks.scanners = 1;
  hooks.scannerTime = 0;
  SendTimeToAll(meterBus);
  EXPECT_EQ(2u, ui.warnings.size());
}

TEST_F(MeterTransfer, ClocksOfAllOnASilentBusSayThatNothingAnswered) {
  SendTimeToAll(meterBus);
  // The search's progress showed before the bus reset's first frame.
  ASSERT_FALSE(link.searchBegins.empty());
  EXPECT_TRUE(link.searchBegins.front());
  EXPECT_EQ(0u, link.writesAtSearchBegin.front());
  // No clock was set, and the user is told that nothing answered.
  EXPECT_TRUE(bus.Payloads(0, 4).empty());
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("T7777", ui.warnings[0]);
  EXPECT_EQ(21847, ui.captions[0]);
}

}  // namespace
