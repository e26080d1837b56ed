/*
 * Drives the bus session against a simulated bus: searching for loggers, reading monitor values
 * and the clock, changing an address or the speed, and the demonstration mode. The session's state
 * lives behind global accessors such as BusLink() and FoundDevices(), so the fixture resets it
 * around each test. Hooks replace the opening and releasing of a port and the warning prompt, and
 * log their calls in globals. Reads and address changes work on the devices found by a search, so
 * those tests connect first and then compare the recorded traffic with exact lists.
 */
#include "drivers/family_k/bus_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "tests/drivers/family_k/fake_loggers.h"

namespace {

using fake_k::FakeBus;
using fake_k::Words;

struct HookLog {
  int opened = 0, released = 0, openIndex = -1, openSpeed = -1;
  BusTransport* port = nullptr;
};
// Shared by the two port hooks, which are free functions and have no fixture to write to. SetUp
// replaces it, so counts start at 0 in each test.
HookLog g_hooks;

BusTransport* OpenHook(int index, int speed) {
  ++g_hooks.opened;
  g_hooks.openIndex = index;
  g_hooks.openSpeed = speed;
  return g_hooks.port;
}
void ReleaseHook(BusTransport*) {
  ++g_hooks.released;
  // The session reads this flag after a release, so the hook has to clear it as part of giving up
  // the port.
  BusLink().ownPort = false;
}

// Holds the text id first, then the title id, of the last warning; 0 in both means none since
// SetUp.
int g_warnings[2];
void Warn(int text, int title) {
  g_warnings[0] = text;
  g_warnings[1] = title;
}

// Puts loggers at addresses 5 and 7 only. Any other address in a search list, such as 9, is probed
// but gives no device.
class BusSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fake clock lets timeouts pass without real waiting. The hook it replaces is kept so that
    // TearDown can put it back.
    previous_ = SetTickCountHook(fake_k::FakeTick);
    ResetBusLink();
    ResetDataPoints();
    ClearFoundDevices();
    g_hooks = HookLog();
    g_hooks.port = &bus;
    SessionHooks().openPort = OpenHook;
    SessionHooks().releasePort = ReleaseHook;
    Prompts().warn = Warn;
    g_warnings[0] = g_warnings[1] = 0;
    for (int address : {5, 7}) {
      auto& r = bus.loggers[address].registers;
      r[42] = 100;   // UR 1.00: voltages with 2 decimals
      r[48] = 20;    // IR 20: currents with 2 decimals
      r[97] = 1;     // UR2
      r[15] = 1200;  // P
      // Register 4 with the 2 voltage decimals above reads as 230.12.
      r[4] = 23012;
    }
  }
  void TearDown() override {
    // Disconnecting comes first, while the release hook and the bus member still exist. The tick
    // hook goes back last, so the session runs on fake time up to the end.
    DisconnectBus();
    SessionHooks() = BusSessionHooks();
    Prompts() = DataPointPrompts();
    ResetBusLink();
    SetTickCountHook(previous_);
  }
  // The register lists of the reads that probed with UR.
  std::vector<int> Probes() {
    // Returns one address per matching frame, in the order sent. A repeated probe would show up
    // twice, so comparing with an exact list also proves that a silent address is tried just once.
    std::vector<int> addresses;
    for (const auto& f : bus.frames)
      if (f[6] == 0x21 && f[7] == 1 && f[8] == 0 && f[9] == 42) addresses.push_back(f[2]);
    return addresses;
  }
  FakeBus bus;
  TickCountHook previous_ = nullptr;
};

TEST_F(BusSessionTest, SearchesTheListOrAddressesTwoToTwenty) {
  // Entries of -1 are skipped even between used ones, so the search goes on to 7 and 9 after the
  // gaps.
  const int32_t list[10] = {5, -1, 7, -1, 9, -1, -1, -1, -1, -1};
  EXPECT_EQ(ConnectBus(3, 2, nullptr, list), 2);
  EXPECT_EQ(g_hooks.openIndex, 3);
  EXPECT_EQ(g_hooks.openSpeed, 2);
  EXPECT_EQ(Probes(), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(FoundDevices().count, 2);
  EXPECT_EQ(CurrentDeviceAddress(), 5);
  EXPECT_TRUE(BusLink().slowTiming);
  EXPECT_TRUE(BusLink().ownPort);

  // Drops the frames of the first search, so that Probes() sees the second one alone. A null list
  // means 19 probes, from 2 to 20.
  bus.frames.clear();
  EXPECT_EQ(ConnectBus(3, 2, nullptr, nullptr), 2);
  std::vector<int> all;
  for (int a = 2; a <= 20; ++a) all.push_back(a);
  EXPECT_EQ(Probes(), all);
  EXPECT_EQ(FoundDevices().address[1], 7);
}

TEST_F(BusSessionTest, TransportsByPortCode) {
  const int32_t list[10] = {7, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  struct Case {
    int code;
    int mode;
    bool slow;
    bool opens;
  } cases[] = {{0, kBusSerial, true, true}, {1000, kBusSerial, true, false}, {2001, kBusTunnel, true, false}};
  for (const Case& c : cases) {
    // A new log also clears the port pointer, so it has to be set again or the open hook would
    // return null.
    g_hooks = HookLog();
    g_hooks.port = &bus;
    // The bus is passed in for code 0 too, yet that code still opens its port through the hook.
    EXPECT_EQ(ConnectBus(c.code, 0, &bus, list), 1) << c.code;
    EXPECT_EQ(BusLink().transportMode, c.mode) << c.code;
    EXPECT_EQ(BusLink().slowTiming, c.slow) << c.code;
    EXPECT_EQ(g_hooks.opened, c.opens ? 1 : 0) << c.code;
    EXPECT_EQ(BusLink().ownPort, c.opens) << c.code;
    DisconnectBus();
    // The release hook runs once for a port handed in by the caller as well, not only for one the
    // session opened.
    EXPECT_EQ(g_hooks.released, 1) << c.code;
    EXPECT_EQ(BusLink().port, nullptr);
    EXPECT_EQ(FoundDevices().count, 0);
  }
  // The own port that cannot be opened: nothing found, no port held.
  g_hooks.port = nullptr;
  EXPECT_EQ(ConnectBus(4, 0, nullptr, list), 0);
  EXPECT_EQ(BusLink().port, nullptr);
}

TEST_F(BusSessionTest, AListOfEmptyEntriesFindsNothing) {
  // A list of nothing but -1 searches no address at all, unlike a null list, which searches the
  // default range.
  const int32_t list[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(ConnectBus(1000, 0, &bus, list), 0);
  EXPECT_TRUE(Probes().empty());
  EXPECT_EQ(CurrentDeviceAddress(), -1);
  char out[150];
  // The fill makes any write to the buffer visible. Texts lie 15 characters apart, so 150
  // characters hold ten of them.
  memset(out, 'x', sizeof out);
  const int32_t codes[] = {4, 0};
  EXPECT_EQ(ReadMonitorPoints(codes, out), 0);
  EXPECT_EQ(out[0], 'x');
}

TEST_F(BusSessionTest, MonitorSlotsFollowTheAddressList) {
  struct Case {
    const char* what;
    int32_t list[10];
    // The highest used slot counted from 1: slots 2 and 7 give 8, and 0 means that no slot has a
    // device.
    int highest;
    int32_t found[10];
  } cases[] = {
      {"slots 2 and 7", {-1, 9, 5, -1, -1, -1, -1, 7, -1, -1}, 8, {0, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
      {"an address twice: its first slot", {7, 7, -1, -1, -1, -1, -1, -1, -1, -1}, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty list", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 0, {}},
  };
  for (const Case& c : cases) {
    ConnectBus(1000, 0, &bus, c.list);
    int map[10];
    int32_t found[10];
    // A pattern other than 0 or 1 exposes slots that the mapping leaves unwritten.
    memset(found, 0x55, sizeof found);
    EXPECT_EQ(MapMonitorSlots(c.list, map, found), c.highest) << c.what;
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(found[k], c.found[k]) << c.what << " slot " << k;
      EXPECT_EQ(map[k] >= 0, c.found[k] == 1) << c.what << " slot " << k;
      if (map[k] >= 0) {
        // The map leads from a list slot to an index in the found devices, and a negative entry
        // marks a slot without one.
        EXPECT_EQ(FoundDevices().address[map[k]], c.list[k]) << c.what;
      }
    }
  }
}

TEST_F(BusSessionTest, MonitorReadsScalingAndCodesInOneExchange) {
  const int32_t list[10] = {5, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(ConnectBus(1000, 0, &bus, list), 1);
  // Removes the reads made while connecting, so that the single exchange below can be counted.
  bus.reads.clear();
  char out[150] = {};
  const int32_t codes[] = {15, 4, 905, 0};
  bus.loggers[5].registers[905] = 31;
  ASSERT_EQ(ReadMonitorPoints(codes, out), 1);
  ASSERT_EQ(bus.reads.size(), 1u);
  // The five scaling registers UR, UG, IR, IG and UR2 go first, then the codes in the caller's
  // order without the closing 0.
  EXPECT_EQ(bus.reads[0], (Words{42, 43, 48, 49, 97, 15, 4, 905}));
  // P: 1200 with V + C - 3 = 1 decimal, times 3.
  EXPECT_STREQ(out, "360.0");
  EXPECT_STREQ(out + 15, "230.12");
  EXPECT_STREQ(out + 30, "3.1");  // a harmonic daily value in tenths
}

TEST_F(BusSessionTest, ASilentLoggerLeavesTheTextsAsTheyWere) {
  const int32_t list[10] = {5, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(ConnectBus(1000, 0, &bus, list), 1);
  // The logger has to answer during the search, so the fault is set only after connecting.
  bus.fault = FakeBus::kSilent;
  char out[150];
  memset(out, 'x', sizeof out);
  const int32_t codes[] = {4, 10, 0};
  const uint32_t start = fake_k::FakeTicks();
  EXPECT_EQ(ReadMonitorPoints(codes, out), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[15], 'x');
  // Three tries of at most 4 s each (slow timing), 500 ms apart.
  EXPECT_LT(fake_k::FakeTicks() - start, 15000u);
}

TEST_F(BusSessionTest, ChangesTheAddressAndTheList) {
  struct Case {
    const char* what;
    int newAddress;
    int32_t list[10];
    FakeBus::Fault fault;
    int result;
    // The list is updated in place: the new address takes the old one's slot, a second entry of it
    // becomes -1, and if neither is listed it goes into the first empty slot.
    int32_t after[10];
  } cases[] = {
      {"old listed", 9, {5, 7, -1, -1, -1, -1, -1, -1, -1, -1}, FakeBus::kNone, 1,
       {9, 7, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"new listed too", 8, {5, 8, -1, -1, -1, -1, -1, -1, -1, -1}, FakeBus::kNone, 1,
       {8, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"neither listed", 9, {-1, 7, -1, -1, -1, -1, -1, -1, -1, -1}, FakeBus::kNone, 1,
       {9, 7, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"write refused", 9, {5, 7, -1, -1, -1, -1, -1, -1, -1, -1}, FakeBus::kRefuseWrites, 0,
       {5, 7, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (auto& c : cases) {
    bus.fault = FakeBus::kNone;
    // The new address must be free, since a change to one in use is refused. Logger 5 is set up
    // again below because each case starts from it.
    bus.loggers.erase(c.newAddress);
    bus.loggers.erase(8);
    bus.loggers[5].registers[42] = 100;
    const int32_t search[10] = {5, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(ConnectBus(1000, 0, &bus, search), 1) << c.what;
    bus.fault = c.fault;
    bus.writes.clear();
    EXPECT_EQ(ChangeDeviceAddress(0, c.newAddress, c.list), c.result) << c.what;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.list[i], c.after[i]) << c.what << " slot " << i;
    // A refused write is recorded by the bus too, so the register and value can be checked in all
    // four cases.
    ASSERT_FALSE(bus.writes.empty()) << c.what;
    EXPECT_EQ(bus.writes.back().first, 82) << c.what;
    EXPECT_EQ(bus.writes.back().second, (Words{static_cast<uint16_t>(c.newAddress)})) << c.what;
    // A refused write keeps the connection; a done change ends it.
    EXPECT_EQ(FoundDevices().count, c.result ? 0 : 1) << c.what;
    DisconnectBus();
  }
}

TEST_F(BusSessionTest, ChangeToAnAddressInUseIsRefused) {
  const int32_t search[10] = {5, 7, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(ConnectBus(1000, 0, &bus, search), 2);
  int32_t list[10] = {5, 7, -1, -1, -1, -1, -1, -1, -1, -1};
  bus.writes.clear();
  // Address 7 answered the search, so the change stops with a warning before anything is written.
  EXPECT_EQ(ChangeDeviceAddress(0, 7, list), 0);
  EXPECT_EQ(g_warnings[0], 27631);
  EXPECT_EQ(g_warnings[1], 27630);
  EXPECT_TRUE(bus.writes.empty());
  EXPECT_EQ(ChangeDeviceAddress(0, 5, list), 0);  // its own address
  EXPECT_EQ(list[0], 5);
}

TEST_F(BusSessionTest, NewSpeedGoesToEveryDevice) {
  const int32_t list[10] = {5, 7, 9, -1, -1, -1, -1, -1, -1, -1};
  // Opens port 2 at speed 1 to reach the loggers; the 3 arrives in register 127 as the value 0.
  // Address 9 has no logger, which leaves two writes.
  SetBusSpeedAll(2, 1, 3, list);
  EXPECT_EQ(g_hooks.openIndex, 2);
  EXPECT_EQ(g_hooks.openSpeed, 1);
  ASSERT_EQ(bus.writes.size(), 2u);
  for (const auto& w : bus.writes) {
    EXPECT_EQ(w.first, 127);
    EXPECT_EQ(w.second, (Words{0}));
  }
  EXPECT_EQ(g_hooks.released, 1);
  EXPECT_EQ(BusLink().port, nullptr);
}

TEST_F(BusSessionTest, DemonstrationPlaysOneLoggerWithLiveValues) {
  const int32_t list[10] = {2, 3, -1, -1, -1, -1, -1, -1, -1, -1};
  // Two addresses are listed, but the demonstration makes one device, at the first of them, and
  // sends no frame.
  ASSERT_EQ(ConnectBus(-2, 0, nullptr, list), 1);
  EXPECT_EQ(CurrentDeviceAddress(), 2);
  EXPECT_TRUE(bus.frames.empty());
  const int32_t codes[] = {4, 10, 9, 15, 0};
  std::string first[4];
  for (int round = 0; round < 3; ++round) {
    char out[150] = {};
    ASSERT_EQ(ReadMonitorPoints(codes, out), 1);
    for (int k = 0; k < 4; ++k) {
      const std::string text = out + 15 * k;
      EXPECT_FALSE(text.empty()) << k;
      EXPECT_NE(text.find('.'), std::string::npos) << text;
      if (round == 0) first[k] = text;
    }
    // The values may move between rounds, so their leading digits are checked in the first round
    // only.
    if (round == 0) {
      EXPECT_EQ(first[0].substr(0, 3), "230");
      EXPECT_EQ(first[1].substr(0, 2), "5.");
      EXPECT_EQ(first[2].substr(0, 3), "50.");
    }
  }
  DisconnectBus();
  // No port was opened for the demonstration, so disconnecting must not call the release hook.
  EXPECT_EQ(g_hooks.released, 0);
}

TEST_F(BusSessionTest, ClockOfTheCurrentDevice) {
  const int32_t list[10] = {7, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Without a connected device the clock read fails with 0 instead of using an address.
  EXPECT_EQ(ReadDeviceClock(), 0);
  ASSERT_EQ(ConnectBus(1000, 0, &bus, list), 1);
  const int32_t day = fake_k::DeviceDay(2024, 3, 5);
  auto& r = bus.loggers[7].registers;
  // Day and time each take two registers, high word first. The time counts milliseconds, so 1000
  // reads as 00:00:01.
  r[54] = static_cast<uint16_t>(day >> 16);
  r[55] = static_cast<uint16_t>(day);
  r[56] = 0;
  r[57] = 1000;
  ASSERT_EQ(ReadDeviceClock(), 1);
  EXPECT_NE(std::string(FoundDevices().dateTimeText).find("00:00:01"), std::string::npos);
}

}  // namespace
