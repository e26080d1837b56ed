/*
 * Runs the commands that write to the loggers (parameters, acquisition, memory clear, counter
 * resets, clock, automatic set-up) against a fake bus with loggers at addresses 5 and 7. A test
 * usually connects, which fills the found-device list, runs one command, and compares the writes
 * the bus recorded with the expected registers and values. Waits are measured on a fake clock that
 * moves one tick per reading. Link, tables and hooks are global, so loops over cases disconnect
 * before they connect again.
 */
#include "drivers/family_k/device_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/dbase_table.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/parameter_db.h"
#include "drivers/family_k/parameter_sets.h"
#include "tests/drivers/family_k/fake_loggers.h"

namespace {

using fake_k::FakeBus;
using fake_k::Words;

BusTransport* g_port = nullptr;
int g_opened = 0;
BusTransport* OpenHook(int, int) {
  ++g_opened;
  return g_port;
}
// The fixture owns the bus object, so a release only clears the ownership flag and deletes
// nothing.
void ReleaseHook(BusTransport*) { BusLink().ownPort = false; }

PcLocalTime g_now;
void Clock(PcLocalTime* out) { *out = g_now; }

int FieldName(int id, char* out, int size) {
  static const char* const kNames[] = {"DESCR", "NAME", "VALUE", "UNIT", "REMARK", "RECORD_NUM", "DATAPOINT"};
  if (id < 28650 || id > 28656) return 0;
  return snprintf(out, size, "%s", kNames[id - 28650]);
}

// Writes as (first register, count), the way the device saw them.
using Runs = std::vector<std::pair<int, int>>;

class DeviceCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTickCountHook(fake_k::FakeTick);
    ResetBusLink();
    ResetDataPoints();
    ClearFoundDevices();
    g_port = &bus;
    g_opened = 0;
    SessionHooks().openPort = OpenHook;
    SessionHooks().releasePort = ReleaseHook;
    SetPcClock(Clock);
    SetParameterDbFieldNames(FieldName);
    for (int address : {5, 7}) {
      auto& r = bus.loggers[address].registers;
      r[42] = 100;
      r[48] = 20;
      r[97] = 1;
      r[83] = 165;
      r[516] = 1;
      r[609] = 1;
      r[610] = 300;
    }
  }
  void TearDown() override {
    DisconnectBus();
    SessionHooks() = BusSessionHooks();
    SetPcClock(nullptr);
    ResetBusLink();
    SetTickCountHook(previous_);
  }
  // Connects with the given addresses, at most ten, the unused slots staying -1, and requires each
  // to be found. The search traffic is then dropped from reads and writes, so a test sees its own
  // command alone; frames keeps it.
  void Connect(std::initializer_list<int32_t> addresses) {
    int32_t list[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int i = 0;
    for (int32_t a : addresses) list[i++] = a;
    ASSERT_EQ(ConnectBus(1000, 0, &bus, list), static_cast<int>(addresses.size()));
    bus.writes.clear();
    bus.reads.clear();
  }
  Runs WriteRuns() const {
    Runs runs;
    for (const auto& w : bus.writes) runs.push_back({w.first, static_cast<int>(w.second.size())});
    return runs;
  }
  // Collects the values sent to one register in sending order, also from the middle of a run: 610
  // is the third value of a run starting at 608. An empty result means the register was not
  // written.
  Words ValuesWrittenTo(int reg) const {
    Words values;
    for (const auto& w : bus.writes)
      for (size_t i = 0; i < w.second.size(); ++i)
        if (w.first + static_cast<int>(i) == reg) values.push_back(w.second[i]);
    return values;
  }
  FakeBus bus;
  TickCountHook previous_ = nullptr;
};

// The order and grouping of the runs must match exactly. Version 164 ends the last ratings run at
// register 97, and 165 adds register 98.
TEST_F(DeviceCommandsTest, SendWritesRelayRatingsMemoryAndLcdRunsByProgramVersion) {
  struct Case {
    int pver;
    Runs ratings;
  } cases[] = {
      {164, {{42, 4}, {47, 4}, {61, 2}, {92, 6}}},
      {165, {{42, 4}, {47, 4}, {61, 2}, {92, 7}}},
  };
  for (const Case& c : cases) {
    Connect({5});
    LoadDefaultParameters();
    LiveTable()[kLivePver].raw = c.pver;
    ASSERT_EQ(SendParameters(), 1) << c.pver;
    Runs expected = {{516, 1}, {77, 1}, {608, 3}};
    expected.insert(expected.end(), c.ratings.begin(), c.ratings.end());
    // The run of 42 ends at 563 and the next begins at 568: 564 selects a memory block and 565
    // moves its page pointer, so they stay out of a parameter write.
    const Runs memory = {{517, 1}, {519, 2}, {522, 42}, {568, 40}, {611, 1}, {66, 10}};
    expected.insert(expected.end(), memory.begin(), memory.end());
    EXPECT_EQ(WriteRuns(), expected) << c.pver;
    EXPECT_EQ(ValuesWrittenTo(98).size(), c.pver > 164 ? 1u : 0u) << "FN only from version 165";
    DisconnectBus();
  }
}

// For the transfer the pulse register gets 0 in mode 0 and 0xFFFF in mode 2, while mode 1 sends
// the length itself. The table must show 300 again afterwards, or sending mode 0 or 2 would lose
// the length that was set.
TEST_F(DeviceCommandsTest, SendCarriesThePulseModeAndTheTableKeepsThePulseLength) {
  struct Case {
    int mode;
    uint16_t sent;
  } cases[] = {{0, 0}, {1, 300}, {2, 0xFFFF}};
  for (const Case& c : cases) {
    Connect({5});
    LoadDefaultParameters();
    DataPoint* par = ParameterTable();
    par[kParRpuls].raw = 300;
    par[kParRplsmd].raw = c.mode;
    ASSERT_EQ(SendParameters(), 1);
    EXPECT_EQ(ValuesWrittenTo(610), Words{c.sent}) << c.mode;
    EXPECT_EQ(par[kParRpuls].raw, 300) << c.mode;
    DisconnectBus();
  }
  // A relay write that finds no device leaves the pulse length too.
  Connect({5});
  ParameterTable()[kParRpuls].raw = 300;
  ParameterTable()[kParRplsmd].raw = 0;
  // Silenced only after connecting, since the search needs answers.
  bus.fault = FakeBus::kSilent;
  EXPECT_EQ(SendParameters(), 0);
  EXPECT_EQ(ParameterTable()[kParRpuls].raw, 300);
}

// An empty list means the register must not be written at all. Each reset sends 0, 1, 0 as three
// separate writes, argument 0 to register 63 and argument 2 to register 65.
TEST_F(DeviceCommandsTest, CommandsOnTheirRegisters) {
  struct Case {
    const char* what;
    int (*run)();
    Words act, clear, statistics, counters;
  } cases[] = {
      {"acquisition on", [] { return SetAcquisition(1); }, {1}, {}, {}, {}},
      {"acquisition off", [] { return SetAcquisition(0); }, {0}, {}, {}, {}},
      {"stop and clear", [] { return StopAndClearMemory(); }, {0}, {1}, {}, {}},
      {"reset statistics", [] { return ResetCounterRegister(0); }, {}, {}, {0, 1, 0}, {}},
      {"reset counters", [] { return ResetCounterRegister(2); }, {}, {}, {}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Connect({5});
    bus.loggers[5].registers[516] = 7;
    EXPECT_EQ(c.run(), 1) << c.what;
    EXPECT_EQ(ValuesWrittenTo(516), c.act) << c.what;
    EXPECT_EQ(ValuesWrittenTo(77), c.clear) << c.what;
    EXPECT_EQ(ValuesWrittenTo(63), c.statistics) << c.what;
    EXPECT_EQ(ValuesWrittenTo(65), c.counters) << c.what;
    DisconnectBus();
  }
}

// The fake clock moves only when it is read, so the difference shows that the command kept
// waiting, at least 6000 ticks after switching on and 3000 after switching off. There is no upper
// bound here.
TEST_F(DeviceCommandsTest, AcquisitionWaitsForTheLoggerAndShowsWhatItReports) {
  struct Case {
    int on;
    uint32_t wait;
  } cases[] = {{1, 6000}, {0, 3000}};
  for (const Case& c : cases) {
    Connect({5});
    const uint32_t start = fake_k::FakeTicks();
    ASSERT_EQ(SetAcquisition(c.on), 1);
    EXPECT_GE(fake_k::FakeTicks() - start, c.wait);
    EXPECT_EQ(ParameterTable()[kParMemory + kMemoryRows - 1].raw, c.on) << "ACT read back";
    DisconnectBus();
  }
}

// Each command must give up by itself and return 0. A logger that never clears register 77 is
// waited for at least 13000 ticks, while a refusal is an answer and has to end the command within
// 2000.
TEST_F(DeviceCommandsTest, FailuresEndEveryCommandWithinItsLimits) {
  struct Case {
    const char* what;
    void (*fault)(FakeBus&);
    int (*run)();
    uint32_t atLeast, atMost;
  } cases[] = {
      {"memory never cleared", [](FakeBus& b) { b.loggers[5].clearStuck = true; }, [] { return StopAndClearMemory(); },
       13000, 20000},
      {"refused reset", [](FakeBus& b) { b.fault = FakeBus::kRefuseWrites; }, [] { return ResetCounterRegister(1); },
       0, 2000},
      {"refused acquisition", [](FakeBus& b) { b.fault = FakeBus::kRefuseWrites; }, [] { return SetAcquisition(1); },
       0, 2000},
      {"silent logger", [](FakeBus& b) { b.fault = FakeBus::kSilent; }, [] { return StopAndClearMemory(); }, 0,
       20000},
      {"silent reset", [](FakeBus& b) { b.fault = FakeBus::kSilent; }, [] { return ResetCounterRegister(0); }, 0,
       20000},
      {"silent clock", [](FakeBus& b) { b.fault = FakeBus::kSilent; }, [] { return SetClockAllDevices(); }, 0,
       20000},
  };
  for (const Case& c : cases) {
    Connect({5});
    c.fault(bus);
    const uint32_t start = fake_k::FakeTicks();
    EXPECT_EQ(c.run(), 0) << c.what;
    const uint32_t took = fake_k::FakeTicks() - start;
    EXPECT_GE(took, c.atLeast) << c.what;
    EXPECT_LE(took, c.atMost) << c.what;
    bus.fault = FakeBus::kNone;
    DisconnectBus();
  }
  // Without a current device no command addresses anyone.
  EXPECT_EQ(SetAcquisition(1), 0);
  EXPECT_EQ(StopAndClearMemory(), 0);
  EXPECT_EQ(ResetCounterRegister(0), 0);
  EXPECT_EQ(SendParameters(), 0);
  EXPECT_EQ(SetClockAllDevices(), 0);
  // Holds because the last case ran on a silent bus, which returns before it records a write; a
  // different case at the end would need the list cleared first.
  EXPECT_TRUE(bus.writes.empty());
}

// The dates sit on the edges of the four-year count: 2023-12-31 is day 505 * 1461 + 1096 + 364 =
// 739265, and 2024-01-01, the first day of a cycle, is 739266.
TEST_F(DeviceCommandsTest, TheClockGoesToEveryDeviceAsDayAndMilliseconds) {
  struct Case {
    PcLocalTime now;
    int32_t day, ms;
  } cases[] = {
      {{2024, 1, 1, 12, 34, 56, 789}, fake_k::DeviceDay(2024, 1, 1), fake_k::Ms(12, 34, 56, 789)},
      {{2023, 12, 31, 23, 59, 59, 0}, fake_k::DeviceDay(2023, 12, 31), fake_k::Ms(23, 59, 59)},
      {{2024, 2, 29, 0, 0, 0, 5}, fake_k::DeviceDay(2024, 2, 29), 5},
  };
  for (const Case& c : cases) {
    Connect({5, 7});
    g_now = c.now;
    ASSERT_EQ(SetClockAllDevices(), 1);
    const Words words = {static_cast<uint16_t>(c.day >> 16), static_cast<uint16_t>(c.day),
                         static_cast<uint16_t>(c.ms >> 16), static_cast<uint16_t>(c.ms)};
    ASSERT_EQ(bus.writes.size(), 2u);
    for (const auto& w : bus.writes) {
      EXPECT_EQ(w.first, 54);
      EXPECT_EQ(w.second, words);
    }
    EXPECT_EQ(bus.frames[bus.frames.size() - 1][2], 7) << "search order: 5, then 7";
    EXPECT_EQ(LiveTable()[kLiveDat].raw, c.day);
    DisconnectBus();
  }
}

// The table rows are set to values the logger does not hold, 0 and 42 against its 1 and 300. The
// write must therefore carry what the logger itself reports, and the edited rows must survive.
TEST_F(DeviceCommandsTest, AlarmResetRewritesTheRelayRegistersAndKeepsTheTables) {
  Connect({5});
  DataPoint* relay = ParameterTable() + kParRstat;
  relay[0].raw = 0;
  relay[1].raw = 0;
  relay[2].raw = 42;
  ASSERT_EQ(RewriteRelayRegisters(), 1);
  EXPECT_EQ(WriteRuns(), (Runs{{608, 3}}));
  EXPECT_EQ(bus.writes[0].second, (Words{0, 1, 300}));
  EXPECT_EQ(relay[1].raw, 0);
  EXPECT_EQ(relay[2].raw, 42);
}

// Port code -1 connects to the demonstration logger without a port: the commands return 1 and no
// frame may reach the bus.
TEST_F(DeviceCommandsTest, DemonstrationCommandsSucceedWithoutTraffic) {
  ASSERT_EQ(ConnectBus(-1, 0, nullptr, nullptr), 1);
  bus.frames.clear();
  EXPECT_EQ(ResetCounterRegister(0), 1);
  EXPECT_EQ(RewriteRelayRegisters(), 1);
  EXPECT_EQ(StopAndClearMemory(), 1);
  EXPECT_EQ(SetClockAllDevices(), 1);
  LoadDefaultParameters();
  EXPECT_EQ(SendParameters(), 1);
  EXPECT_TRUE(bus.frames.empty());
}

// The demonstration logger's clock shows the PC's time and runs with it:
// its clock reads, the set-up's read of every data point and its clock
// text, never day 0.
TEST_F(DeviceCommandsTest, DemonstrationLoggerClockRunsWithThePc) {
  ASSERT_EQ(ConnectBus(-1, 0, nullptr, nullptr), 1);
  g_now = {2024, 3, 5, 14, 7, 9, 250};
  ASSERT_EQ(ReadAllDataPoints(), 1);
  EXPECT_EQ(LiveTable()[kLiveDat].raw, fake_k::DeviceDay(2024, 3, 5));
  EXPECT_EQ(LiveTable()[kLiveTim].raw, (14 * 3600 + 7 * 60 + 9) * 1000 + 250);
  std::string shown = DateTextBuffer();
  EXPECT_NE(shown.find("2024"), std::string::npos) << shown;
  EXPECT_NE(shown.find("14:07:09"), std::string::npos) << shown;

  g_now = {2024, 12, 31, 23, 59, 58, 0};
  ASSERT_EQ(ReadDeviceClock(), 1);
  shown = DateTextBuffer();
  EXPECT_NE(shown.find("23:59:58"), std::string::npos) << shown;
  EXPECT_NE(shown.find("31"), std::string::npos) << shown;
  EXPECT_TRUE(bus.frames.empty());
}

// Each row runs connect, command and release in one call. The outcomes have their own result
// codes, and whichever is returned, the port must be released and the found list empty.
TEST_F(DeviceCommandsTest, AutoSetupResults) {
  const std::string db = testing::TempDir() + "autosetup.dbf";
  struct Case {
    const char* what;
    int letter;
    int portCode;
    int address;
    const char* path;
    void (*fault)(FakeBus&);
    int result;
  } cases[] = {
      {"acquisition on", 'A', 1000, 5, nullptr, nullptr, kAutoDone},
      {"clock", 'T', 1000, 7, nullptr, nullptr, kAutoDone},
      {"demonstration holds no port", 'A', -1, 2, nullptr, nullptr, kAutoNoPort},
      {"own port not opened", 'A', 2, 5, nullptr, nullptr, kAutoNoPort},
      {"nobody at the address", 'O', 1000, 9, nullptr, nullptr, kAutoNoDevice},
      {"refused", 'W', 1000, 5, nullptr, [](FakeBus& b) { b.fault = FakeBus::kRefuseWrites; }, kAutoFailed},
      {"database cannot be made", 'P', 1000, 5, "/nonexistent-folder/x.dbf", nullptr, kAutoNoDatabase},
      {"database", 'P', 1000, 5, db.c_str(), nullptr, kAutoDone},
  };
  for (const Case& c : cases) {
    bus.fault = FakeBus::kNone;
    if (c.fault) c.fault(bus);
    // Code 2 makes the set-up open the port itself, and OpenHook then returns null.
    g_port = c.portCode == 2 ? nullptr : &bus;
    bus.writes.clear();
    EXPECT_EQ(RunAutoSetup(c.letter, c.portCode, c.portCode >= 1000 ? &bus : nullptr, 0, c.address, c.path, nullptr),
              c.result)
        << c.what;
    EXPECT_EQ(BusLink().port, nullptr) << c.what << ": the port is released";
    EXPECT_EQ(FoundDevices().count, 0) << c.what;
  }
  EXPECT_EQ(bus.loggers[5].registers[516], 1);
  // One set of 636 records in the new table.
  std::vector<std::string> sets;
  ASSERT_EQ(ListParameterSets(db.c_str(), &sets), 1);
  EXPECT_EQ(sets.size(), 1u);
  int fields = 0, length = 0;
  int32_t records = 0;
  ASSERT_EQ(DbfGetLayout(&fields, &records, &length), 1);
  EXPECT_EQ(records, kParameterSetRecords);
  // The table is closed before it is removed, because Windows does not normally delete an open
  // file.
  CloseParameterDb();
  std::remove(db.c_str());
}

}  // namespace

// A download address typed while no logger was selected: the logger becomes
// the only found one, so the send reaches it.
TEST_F(DeviceCommandsTest, ATypedDownloadAddressIsTheFoundDeviceThatTheSendReaches) {
  BusLink().port = &bus;
  // No logger answers at 1, 255 or 9, and a failed selection must leave the found list empty. The
  // port was put in by hand because ConnectBus is not used here.
  for (int address : {1, 255, 9}) EXPECT_EQ(SelectSingleAddress(&bus, address), 0) << address;
  EXPECT_EQ(FoundDevices().count, 0);
  ASSERT_EQ(SelectSingleAddress(&bus, 7), 1);
  EXPECT_EQ(FoundDevices().count, 1);
  EXPECT_EQ(FoundDevices().current, 0);
  EXPECT_EQ(FoundDevices().address[0], 7);
  bus.writes.clear();
  EXPECT_EQ(SendParameters(), 1);
  // The fake bus records a write only if a logger exists at the address, so a filled list proves
  // that the send reached one.
  EXPECT_FALSE(bus.writes.empty());
}
