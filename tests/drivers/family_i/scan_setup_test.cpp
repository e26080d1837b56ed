/*
 * Runs the scanner set-up code against a simulated bus and checks the exact request payloads and
 * the resulting table values. A test fills the parameter tables, names the found addresses and
 * calls a send, read, clock, clear or search function. The frames reach the fake scanners through
 * the link's device callback, which logs them and answers from stored register bytes. Expected
 * payloads are written out by hand, so a change in register order or digit layout makes a
 * comparison fail. Tables, dialog model and set-up state outlive a test, so the fixture resets
 * them before each one.
 */
#include "drivers/family_i/portable/scan_setup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/driver_text.h"
#include "drivers/family_i/portable/scan_tables.h"
#include "drivers/family_i/portable/scan_transfer.h"
#include "tests/drivers/family_i/fake_setup_meter.h"
#include "tests/protocols/scripted_link.h"

namespace {

using namespace family_i;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kNow = 1046822400;  // 2003-03-05

// Scanners with set-up registers, written from the scanner's rules: a
// request is '*', '?', a command (4 write, 5 read, 2 clear memory) and a
// register; command 4 keeps P4..P11, command 5 gives them back in R4..R11
// (the channel register '&' one set per channel in P4).
struct RegisterScanner {
  // Keyed by register and channel. The second number is 0 except for register 0x26, whose channel
  // sets would otherwise overwrite each other.
  std::map<std::pair<int, int>, Bytes> registers;
  int clears = 0;
  // -1 means it never falls silent. The count runs over the scanner's whole life, so setting 0
  // later silences it at once, whatever it answered before.
  int silentAfter = -1;  // requests answered before it falls silent
  int answered = 0;
};

// Plays all scanners on one link. An address without an entry in the map behaves like an absent
// scanner: its requests are logged but get no answer.
struct RegisterBus {
  std::map<int, RegisterScanner> scanners;
  std::vector<std::pair<int, Bytes>> requests;  // address, payload
  void Attach(ScriptedLink& link) {
    // The callback captures this, so the bus must stay in place as long as the link can call it.
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      if (count != kBusFrameBytes) return;
      const Bytes s = DecodeRequest(data);
      // The address sits above two low bits that must be 1: address 4 arrives as 4 * 4 + 1 = 17.
      // Other frames are neither logged nor answered.
      if ((s[0] & 3) != 1 || s[1] != '*') return;
      const int address = s[0] >> 2;
      // Logged before the address is looked up, so retries, requests to silent or absent scanners
      // and broadcasts to address 0 count too. s[1] to s[12] are P0 to P11, which puts the command
      // P2 in s[3] and P4 in s[5].
      requests.emplace_back(address, Bytes(s.begin() + 1, s.begin() + 13));
      const auto it = scanners.find(address);
      if (it == scanners.end()) return;
      RegisterScanner& sc = it->second;
      if (sc.silentAfter >= 0 && sc.answered >= sc.silentAfter) return;
      ++sc.answered;
      const int command = s[3], reg = s[4];
      const std::pair<int, int> key(reg, reg == 0x26 ? s[5] : 0);
      // The address comes first and R0 (39) second, so R4 lands in answer[5].
      Bytes answer(14, 0);
      answer[0] = static_cast<uint8_t>(address);
      answer[1] = 39;
      if (command == 4) sc.registers[key] = Bytes(s.begin() + 5, s.begin() + 13);
      if (command == 2) ++sc.clears;
      if (command == 5) {
        // Reading a register that was never written creates it empty, and the answer then carries
        // zeros. The mask lets six bits through: 0x25, a sign bit with exponent field 5, comes
        // back whole.
        const Bytes& r = sc.registers[key];
        for (size_t i = 0; i < r.size() && i < 8; ++i) answer[5 + i] = r[i] & 0x3F;
      }
      l.Answer(answer, 5);
    };
  }
  std::vector<Bytes> PayloadsTo(int address) const {
    std::vector<Bytes> out;
    for (const auto& r : requests)
      if (r.first == address) out.push_back(r.second);
    return out;
  }
};

// Builds the 12 payload bytes P0 to P11 of a write request, in the form the bus logs them. Values
// go to P4 onwards; missing ones stay 0 and those past the eighth are ignored.
Bytes Write(int reg, const Bytes& values) {
  Bytes p(12, 0);
  p[0] = '*';
  p[1] = '?';
  p[2] = 4;
  p[3] = static_cast<uint8_t>(reg);
  for (size_t i = 0; i < values.size() && i < 8; ++i) p[4 + i] = values[i];
  return p;
}

class ScanSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreScannerTables();
    ResetScannerSetup(kNow);
    ResetScanLinkState();
    ScanDialog() = ScanDialogModel();
    ScannerSetup().ui = &ui;
    bus.Attach(link);
    scan.link = &link;
  }
  // The ui object belongs to the fixture, while the set-up state lives on after it; without this
  // the state would keep a dangling pointer.
  void TearDown() override { ScannerSetup().ui = nullptr; }
  // Fills the dialog model as a search would, without bus traffic. selected is an index into the
  // addresses, not an address.
  void Found(std::vector<int> addresses, int selected = 0) {
    ScanDialogModel& m = ScanDialog();
    m.count = 0;
    for (int a : addresses) m.addresses[m.count++] = static_cast<uint8_t>(a);
    m.selected = selected;
  }
  ScanParamEntry& Param(int e) { return ScanEntry(kScanParamTable, e); }
  ScanParamEntry& Trigger(int e) { return ScanEntry(kScanTriggerTable, e); }
  ScanParamEntry& Sensor(int e) { return ScanEntry(kScanSensorTable, e); }
  ScanParamEntry& Channel(int c, int k) { return Param(ScanChannelEntry(c, k)); }

  RecordingUi ui;
  ScriptedLink link;
  RegisterBus bus;
  ScanBus scan;
};

// Checks each payload and their order: four channel sets, then 0x22 and 0x24 to 0x2B, twelve
// writes in all. Numbers, times and dates travel as decimal digits, lowest first.
TEST_F(ScanSetup, SendWritesTheWorkedOutRegisters) {
  Param(kScanRate).value = 7;
  Param(kScanDeviceType).value = 1;
  Param(kScanHysteresis).value = 3;
  Param(kScanDuration).value = 1;
  Param(kScanCycle).value = 0;
  Param(kScanDurationDays).value = 2;
  Param(kScanDurationTime).value = 5400;  // 1:30:00
  Channel(0, kChMode).value = 5;          // Hz: code 3
  Channel(0, kChHzRange).value = 2;
  Channel(0, kChFreqVRange).value = 1;
  // Travels inverted: switched on it gives P7 = 0 in the channel set, while the channels left at 0
  // send 1.
  Channel(0, kChAutoRange).value = 1;
  Channel(1, kChMode).value = 0;          // no range: code 11, '?'
  Channel(2, kChMode).value = 11;         // nF: code 9
  Channel(2, kChNfRange).value = 7;
  Channel(3, kChMode).value = 1;
  Trigger(kTrMode).value = 2;
  Trigger(kTrPretrigger).value = 1;
  Trigger(kTrTime).value = 1;
  Trigger(kTrHigh).value = -12;
  Trigger(kTrLow).value = 99999;
  Trigger(kTrTimeV).value = 3723;         // 1:02:03
  // Day and month are sent counted from 0 and the year without its century, so register 0x29 gets
  // 4, 2 and 3, each with its units before its tens.
  Trigger(kTrDateV).value = kNow;         // 5 March 2003
  Sensor(kSnSensor).value = 1;
  // Stored in tenths as 123, which gives the digits 3, 2, 1, 0 in register 0x2B.
  StoreScanNumber(Sensor(kSnLeadResistance), 12.3);
  // Indexing the map is enough to create a scanner that answers without limit.
  bus.scanners[4];
  Found({4});
  ASSERT_EQ(1, SendScannerSetup(scan, 4));
  const std::vector<Bytes> want = {
      Write(0x26, {0, 3, 2, 0, 1, 0, 0, 0}),
      Write(0x26, {1, 11, 63, 1, 0, 0, 0, 0}),
      Write(0x26, {2, 9, 7, 1, 0, 0, 0, 0}),
      Write(0x26, {3, 10, 63, 1, 0, 0, 0, 0}),
      Write(0x22, {7, 1, 0, 3, 0, 1, 0, 0}),
      // -12 travels as -120: exponent field 5 with the sign bit.
      Write(0x24, {0, 0x25, 0, 2, 1, 0, 0, 0}),
      // 999990 takes all six digits.
      Write(0x25, {0, 0x05, 0, 9, 9, 9, 9, 9}),
      Write(0x27, {2, 0, 0, 0, 1, 0, 1, 1}),
      Write(0x28, {0, 0, 3, 0, 2, 0, 1, 0}),
      Write(0x29, {0, 0, 4, 0, 2, 0, 3, 0}),
      Write(0x2A, {0, 0, 0, 3, 1, 0, 2, 0}),
      // Sensor 1 (code 2) with 12.3 ohms as digits.
      Write(0x2B, {0, 2, 0, 3, 2, 1, 0, 0}),
  };
  EXPECT_EQ(want, bus.PayloadsTo(4));
}

// The reference has four digits, P7 to P10. 12345 tenths do not fit, so 1234 is sent and the
// exponent field rises from 2 to 3. A negative value adds the sign bit 0x20, turning 0x02 into
// 0x22.
TEST_F(ScanSetup, AThermocoupleReferenceGoesInDegreesCelsius) {
  struct Case {
    int unit;
    double reference;
    Bytes payload;  // P5..P11 of register 0x2B
  } cases[] = {
      {1, 212.0, {5, 0x02, 0, 0, 0, 1, 1}},  // 100.0 C = 1000 tenths
      {0, -5.5, {5, 0x22, 5, 5, 0, 0, 1}},
      {0, 1234.5, {5, 0x03, 4, 3, 2, 1, 1}},  // five digits: the last gives way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Sensor(kSnSensor).value = 2;
    Sensor(kSnReferenceMode).value = 1;
    Sensor(kSnUnit).value = c.unit;
    // Tells the set-up code that the stored number is already in this unit. Otherwise it would
    // convert the number first and the payload would be off.
    ScannerSetup().heldUnit = static_cast<int16_t>(c.unit);
    StoreScanNumber(Sensor(kSnExternalReference), c.reference);
    const Bytes p = ScannerSetupPayloads().back();
    EXPECT_EQ(c.payload, Bytes(p.begin() + 5, p.end()));
  }
}

TEST_F(ScanSetup, AReferenceReadInCelsiusIsSentRightAfterTheUnitChanged) {
  // As read from a scanner: 20.0 C held in C, "Unit" F.
  Sensor(kSnSensor).value = 2;
  StoreScanNumber(Sensor(kSnExternalReference), 20.0);
  Sensor(kSnUnit).value = 1;
  // Building the payloads first brings the held value into the new unit, 20.0 C to 68.0 F, and
  // then converts it back for sending: 200 tenths, digits 0, 0, 2, 0.
  const Bytes p = ScannerSetupPayloads().back();
  EXPECT_EQ((Bytes{0x02, 0, 0, 2, 0}), Bytes(p.begin() + 6, p.begin() + 11));
  EXPECT_EQ(680, Sensor(kSnExternalReference).value);  // now held in F
}

// Every register gets values that differ from the defaults where possible, so a field that is not
// decoded shows. Channel codes are translated back to modes, for example 3 to mode 5 and 7 to mode
// 9.
TEST_F(ScanSetup, ReadInDecodesEveryRegister) {
  RegisterScanner& sc = bus.scanners[3];
  sc.registers[{0x26, 0}] = {0, 11, 5, 1, 3, 0, 0, 0};  // mode 0: nothing more
  sc.registers[{0x26, 1}] = {1, 3, 2, 0, 1, 0, 0, 0};   // mode 5 (Hz), range 2, auto on, frequency range 1
  sc.registers[{0x26, 2}] = {2, 7, 4, 1, 2, 0, 0, 0};   // mode 9 (ohm), range 4, auto off
  sc.registers[{0x26, 3}] = {3, 40, 4, 1, 0, 0, 0, 0};  // a code beyond the list: mode stays
  sc.registers[{0x22, 0}] = {9, 1, 0, 14, 0, 1, 0, 1};
  sc.registers[{0x24, 0}] = {0, 0x25, 0, 2, 1, 0, 0, 0};
  sc.registers[{0x25, 0}] = {0, 0x05, 0, 5, 0, 0, 0, 0};
  sc.registers[{0x27, 0}] = {1, 0, 0, 1, 1, 1, 0, 1};
  sc.registers[{0x28, 0}] = {0, 0, 3, 0, 2, 0, 1, 0};
  sc.registers[{0x29, 0}] = {0, 0, 4, 0, 2, 0, 3, 0};
  sc.registers[{0x2A, 0}] = {0, 0, 0, 3, 1, 0, 5, 1};
  sc.registers[{0x2B, 0}] = {0, 6, 2, 5, 4, 0, 0, 1};  // sensor 3 at 4.5 C, reference mode 1
  Found({3});
  ASSERT_EQ(1, ReadScannerSetup(scan, kNow));
  EXPECT_EQ(0, Channel(0, kChMode).value);
  EXPECT_EQ(0, Channel(0, kChAutoRange).value);
  EXPECT_EQ(5, Channel(1, kChMode).value);
  EXPECT_EQ(2, Channel(1, kChHzRange).value);
  EXPECT_EQ(1, Channel(1, kChAutoRange).value);
  EXPECT_EQ(1, Channel(1, kChFreqVRange).value);
  EXPECT_EQ(9, Channel(2, kChMode).value);
  EXPECT_EQ(4, Channel(2, kChOhmRange).value);
  EXPECT_EQ(0, Channel(2, kChAutoRange).value);
  // The register holds 2 here, but an ohm mode has no frequency range, so the entry stays 0.
  EXPECT_EQ(0, Channel(2, kChFreqVRange).value);
  EXPECT_EQ(0, Channel(3, kChMode).value);
  EXPECT_EQ(9, Param(kScanRate).value);
  EXPECT_EQ(1, Param(kScanDeviceType).value);
  EXPECT_EQ(14, Param(kScanHysteresis).value);
  EXPECT_EQ(1, Param(kScanDuration).value);
  EXPECT_EQ(1, Sensor(kSnUnit).value);
  EXPECT_EQ(-12, Trigger(kTrHigh).value);
  // The digits give 50 and the limit is 5, as numbers in this register are sent times ten.
  EXPECT_EQ(5, Trigger(kTrLow).value);
  EXPECT_EQ(1, Trigger(kTrMode).value);
  EXPECT_EQ(1, Trigger(kTrRetrigger).value);
  EXPECT_EQ(1, Param(kScanCycle).value);  // inverted
  EXPECT_EQ(1, Trigger(kTrPretrigger).value);
  EXPECT_EQ(3723, Trigger(kTrTimeV).value);
  EXPECT_EQ(kNow, Trigger(kTrDateV).value);
  EXPECT_EQ(5400, Param(kScanDurationTime).value);
  // Units 5 and tens 1. This is past the 9 that StoreScanValue accepts for the entry, so read-in
  // keeps the scanner's count instead of limiting it.
  EXPECT_EQ(15, Param(kScanDurationDays).value);  // as the scanner counts them
  EXPECT_EQ(3, Sensor(kSnSensor).value);
  // Still 4.5 C in tenths although the unit read is F; the conversion waits until the controls are
  // planned, 4.5 * 1.8 + 32 = 40.1.
  EXPECT_EQ(45, Sensor(kSnExternalReference).value);
  EXPECT_EQ(1, Sensor(kSnReferenceMode).value);
  // The reference was read in C: the sensor dialog shows it in F.
  PlanScanControls(kScanSensorTable);
  EXPECT_EQ("40.1", FormatScanValue(Sensor(kSnExternalReference)));
}

// Sends, reads back and compares every entry of every table. A channel set carries just the range
// its mode uses, so only entries that mode 6 and sensor 0 put to use are changed here; others
// would not survive the trip.
TEST_F(ScanSetup, WhatIsSentReadsBackTheSame) {
  bus.scanners[6];
  Found({6});
  Channel(2, kChMode).value = 6;
  Channel(2, kChHzRange).value = 3;
  Channel(2, kChFreqVRange).value = 2;
  Trigger(kTrMode).value = 0;
  Trigger(kTrLow).value = -4711;
  Param(kScanDurationTime).value = 86399;
  Sensor(kSnSensor).value = 0;
  Sensor(kSnLeadResistance).value = 999;
  ASSERT_EQ(1, SendScannerSetup(scan, 6));
  std::vector<int32_t> sent;
  for (int t = 0; t < kScanTables; ++t)
    for (int i = 0; i < ScanEntryCount(t); ++i) sent.push_back(ScanEntry(t, i).value);
  ASSERT_EQ(1, ReadScannerSetup(scan, kNow));
  std::vector<int32_t> read;
  for (int t = 0; t < kScanTables; ++t)
    for (int i = 0; i < ScanEntryCount(t); ++i) read.push_back(ScanEntry(t, i).value);
  EXPECT_EQ(sent, read);
}

TEST_F(ScanSetup, FailuresAndNothingToDo) {
  // A scanner that falls silent in the middle of a read-in: defaults, 0.
  bus.scanners[5].silentAfter = 6;
  bus.scanners[5].registers[{0x22, 0}] = {9, 0, 0, 0, 0, 0, 0, 0};
  Found({5});
  Param(kScanRate).value = 3;
  const uint32_t start = link.now;
  EXPECT_EQ(0, ReadScannerSetup(scan, kNow));
  // Neither the 3 set before nor the 9 in the register: an interrupted read-in must not leave a
  // mixture of old and new values.
  EXPECT_EQ(0, Param(kScanRate).value);
  EXPECT_LT(link.now - start, 10000u);  // the silence is bounded by the time-outs
  // A send stops at the first failing exchange.
  bus.requests.clear();
  // The scanner has used up its six answers above, so it stays silent from the first write on.
  EXPECT_EQ(0, SendScannerSetup(scan, 5));
  EXPECT_EQ(2u, bus.PayloadsTo(5).size());  // tried twice (retry)
  // Addresses outside 1 to 15 and a missing link are done without traffic;
  // so is demonstration mode.
  bus.requests.clear();
  EXPECT_EQ(1, SendScannerSetup(scan, 0));
  EXPECT_EQ(1, SendScannerSetup(scan, 16));
  ScanBus none;
  EXPECT_EQ(1, SendScannerSetup(none, 5));
  ScanBus demo;
  demo.demonstration = true;
  EXPECT_EQ(1, SendScannerSetup(demo, 5));
  EXPECT_EQ(1, ReadScannerSetup(demo, kNow));
  EXPECT_EQ(1, SetScannerClock(demo));
  // Unlike sending and setting the clock, clearing reports 0 when there is no real scanner to
  // clear.
  EXPECT_EQ(0, ClearScannerMemory(demo));
  EXPECT_EQ(0, SetAllScannerClocks(nullptr));
  EXPECT_TRUE(bus.requests.empty());
}

// Address 4 is listed but absent. The result is 0 for the whole round, yet scanner 9, which comes
// after it, still gets its full set of twelve writes.
TEST_F(ScanSetup, SendToAllGoesOnAfterAFailure) {
  bus.scanners[2];
  bus.scanners[9];
  Found({2, 4, 9});
  EXPECT_EQ(0, SendScannerSetupToAll(scan));
  EXPECT_EQ(12u, bus.PayloadsTo(2).size());
  EXPECT_EQ(12u, bus.PayloadsTo(9).size());
  Found({2, 9});
  EXPECT_EQ(1, SendScannerSetupToAll(scan));
}

TEST_F(ScanSetup, Clocks) {
  bus.scanners[3];
  Found({3});
  link.localTime.Year = 2003;
  link.localTime.Month = 3;
  link.localTime.Day = 5;
  link.localTime.Hour = 14;
  link.localTime.Minute = 7;
  link.localTime.Second = 59;
  link.localTime.Seconds = kNow + 14 * 3600 + 7 * 60 + 59;
  ASSERT_EQ(1, SetScannerClock(scan));
  // The time goes to register 0x00 as 59, 07 and 14, units before tens, and the date to 0x21 in
  // the layout of 0x29.
  EXPECT_EQ((std::vector<Bytes>{Write(0x00, {0, 0, 9, 5, 7, 0, 4, 1}), Write(0x21, {0, 0, 4, 0, 2, 0, 3, 0})}),
            bus.PayloadsTo(3));
  EXPECT_EQ("14:07:59, T25090", ReadScannerClockText(scan, 0));
  // All clocks: time, date and register 0x11 to address 0.
  bus.requests.clear();
  // Nobody answers at address 0, so success here cannot depend on a reply.
  EXPECT_EQ(1, SetAllScannerClocks(&link));
  ASSERT_EQ(3u, bus.PayloadsTo(0).size());
  EXPECT_EQ(Write(0x11, {0, 0, 0, 0, 0, 0, 0, 0}), bus.PayloadsTo(0)[2]);
  // No answer: "- - - -"; no selection: the PC clock.
  bus.scanners[3].silentAfter = 0;
  EXPECT_EQ("- - - -", ReadScannerClockText(scan, 0));
  // Index 1 is past the single address found, which counts as no selection. The text then comes
  // from the time passed in, ten seconds after midnight.
  ScanDialog().selected = 1;
  EXPECT_EQ("0:00:10, T25090", ReadScannerClockText(scan, kNow + 10));
}

// A clear is command 2 with the rest of the payload zero. The result follows the scanner's answer,
// so a silent scanner gives 0.
TEST_F(ScanSetup, ClearMemory) {
  bus.scanners[3];
  Found({3});
  EXPECT_EQ(1, ClearScannerMemory(scan));
  EXPECT_EQ(1, bus.scanners[3].clears);
  EXPECT_EQ((Bytes{'*', '?', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bus.PayloadsTo(3).back());
  bus.scanners[3].silentAfter = 0;
  EXPECT_EQ(0, ClearScannerMemory(scan));
}

TEST_F(ScanSetup, SearchAndWindowStates) {
  ScanBus demo;
  demo.demonstration = true;
  ASSERT_EQ(2, SearchScanners(demo));
  // Past the end on purpose: with two entries, filling the box brings the selection back to the
  // last one, index 1.
  ScanDialog().selected = 5;
  const ScanAddressBox box = FillScanAddressBox();
  EXPECT_EQ((std::vector<std::string>{"3", "7"}), box.entries);
  EXPECT_EQ("2", box.countText);
  EXPECT_EQ(1, box.selected);
  struct Case {
    int shown, state;
    std::map<int, bool> enabled;
  } cases[] = {
      {-1, kScanShowsNothing, {{1602, false}, {1604, false}, {1015, false}, {1603, false}, {1605, false}, {1614, false}}},
      {0, kScanShowsNothing, {{1602, true}, {1604, true}, {1015, true}, {1611, false}, {1613, false}}},
      {0, kScanShowsFile, {{1603, false}, {1611, false}, {1605, true}, {1606, true}, {1607, true}, {1613, true}}},
      {1, kScanShowsScanner, {{1603, true}, {1611, true}, {1605, true}, {1614, false}}},
  };
  for (const Case& c : cases) {
    ScanDialog().shown = c.shown;
    ScanDialog().state = c.state;
    std::map<int, bool> states;
    // A control that is not in the returned list reads as disabled, because indexing the map
    // creates false.
    for (const auto& s : ScanControlStates()) states[s.first] = s.second;
    for (const auto& e : c.enabled) EXPECT_EQ(e.second, states[e.first]) << c.shown << " " << c.state << " " << e.first;
  }
  // Without scanners: an empty box, nothing shown.
  ScanBus none;
  // A bus without a link finds nothing. The count left by the demonstration search must go too, or
  // the box would still list 3 and 7.
  EXPECT_EQ(0, SearchScanners(none));
  EXPECT_EQ(-1, FillScanAddressBox().selected);
  EXPECT_EQ("", FillScanAddressBox().countText);
}

}  // namespace
