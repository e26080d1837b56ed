#include "protocols/bus_procedures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocols/line_protocol.h"
#include "tests/protocols/bus_sim.h"

namespace {

class BusProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetLineState();
    sim.Attach(link);
    link.localTime.Year = 2026;
    link.localTime.Month = 12;
    link.localTime.Day = 12;
    link.localTime.Hour = 22;
    link.localTime.Minute = 5;
    link.localTime.Second = 7;
    link.localTime.Seconds = 1797113107;
  }
  int Preambles() const {
    int n = 0;
    for (auto& w : link.writes)
      if (w.size() == 50 && w[0] == 0xAA) ++n;
    return n;
  }
  int TextWrites(const char* text) const {
    int n = 0;
    for (auto& w : link.writes)
      if (std::string(w.begin(), w.end()) == text) ++n;
    return n;
  }
  ScriptedLink link;
  BusSim sim;
};

TEST_F(BusProcedures, WakeUpSkipsThePreambleOnAnAwakeBus) {
  BusWakeUp(link);
  EXPECT_EQ(Preambles(), 20);
  EXPECT_EQ(TextWrites("ADDR 0\r\n"), 2);
  link.writes.clear();
  link.now += 6500;  // the identify broadcast went out about 1200 + 6500 ms ago
  BusWakeUp(link);
  EXPECT_EQ(Preambles(), 0);
  EXPECT_EQ(link.writes.size(), 1u);  // the identify broadcast only
  link.writes.clear();
  link.now += 9000;
  link.connectionType = 1;  // modem: no line-protocol deselection
  const uint32_t start = link.now;
  BusWakeUp(link);
  EXPECT_EQ(Preambles(), 20);
  EXPECT_EQ(TextWrites("ADDR 0\r\n"), 0);
  EXPECT_GE(link.now - start, 4000u);  // 3000 ms remote wait and 1000 ms after the broadcast
}

TEST_F(BusProcedures, SearchHonoursTheMaskTheLineMetersAndTheClasses) {
  sim.meters[1];
  sim.meters[3];
  sim.meters[5].kind = 12;
  sim.lineMeters[3];
  int addresses[15], kinds[15];
  int32_t values[15];
  int sending = -1, adaptorData = -1;
  EXPECT_EQ(DetectBusDevices(link, addresses, values, kinds, 0, &sending, 1, 0x0005, &adaptorData), 2);
  EXPECT_EQ(addresses[0], 3);  // the line meter first
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(addresses[1], 1);
  EXPECT_EQ(values[1], 0x01031300);
  EXPECT_EQ(kinds[1], 14);
  for (auto& f : sim.frames) {
    const int a = f[0] >> 2;
    EXPECT_TRUE(a == 0 || a == 1) << "address " << a << " probed";
  }
  EXPECT_EQ(sending, 0);
  EXPECT_EQ(adaptorData, 0);
  // Kind 12 only with the accept-all flag.
  link.now += 10000;
  EXPECT_EQ(DetectBusDevices(link, addresses, values, kinds, 0, nullptr, 0, 0, nullptr), 2);
  link.now += 10000;
  EXPECT_EQ(DetectBusDevices(link, addresses, values, kinds, 1, nullptr, 0, 0, nullptr), 3);
  EXPECT_EQ(addresses[2], 5);
}

TEST_F(BusProcedures, SendModeOnAndOffKeepsTheAdaptorsSpeed) {
  SimMeter& m = sim.meters[4];
  m.adaptor = true;
  m.page1High = 3;  // below 12: switched
  EXPECT_EQ(SetSendMode(link, -1, 1), 1);
  EXPECT_EQ(SetSendMode(link, 4, 1), 1);
  EXPECT_EQ(BusState().MemoryBlockPage[4], 2);
  ASSERT_EQ(m.speedWrites.size(), 1u);
  EXPECT_EQ(m.speedWrites[0], std::make_pair(0, 0));
  EXPECT_EQ(SetSendMode(link, 4, 0), 1);
  ASSERT_EQ(m.speedWrites.size(), 2u);
  EXPECT_EQ(m.speedWrites[1], std::make_pair(2, 1));  // the speed saved before
  EXPECT_EQ(m.lastSendMode, 0);
  // A second switch-off has nothing saved and leaves the adaptor alone.
  EXPECT_EQ(SetSendMode(link, 4, 0), 1);
  EXPECT_EQ(m.speedWrites.size(), 2u);
  EXPECT_EQ(SetSendMode(link, -1, 0), 0);
}

TEST_F(BusProcedures, SwitchingOffAnAdaptorThatWasNeverSavedWritesNothing) {
  SimMeter& m = sim.meters[6];
  m.adaptor = true;
  EXPECT_EQ(SetSendMode(link, 6, 0), 1);
  EXPECT_TRUE(m.speedWrites.empty());
}

TEST_F(BusProcedures, SendModeFailures) {
  // All addresses: a frame write that fails is a failure.
  link.failWrites = 1;
  EXPECT_EQ(SetSendMode(link, -1, 1), 0);
  // A meter that never reports send mode is given three seconds.
  sim.meters[2].page1High = 0x13;
  sim.meters[2].page1Symbol6 = 0;
  const uint32_t start = link.now;
  EXPECT_EQ(SetSendMode(link, 2, 1), 0);
  EXPECT_GE(link.now - start, 3000u);
  EXPECT_LT(link.now - start, 4500u);
  sim.meters[2].page1Symbol6 = 4;
  EXPECT_EQ(SetSendMode(link, 2, 1), 1);
}

TEST_F(BusProcedures, ClocksAreSetAndRead) {
  sim.meters[2];
  sim.meters[7];
  EXPECT_EQ(SetBusClocks(link), 0);
  for (int a : {2, 7}) EXPECT_EQ(ClockStampTime(sim.meters[a].stamp), static_cast<int32_t>(link.localTime.Seconds));
  // The time broadcast carries the time of the new second.
  bool sawTime = false;
  for (auto& f : sim.frames)
    if ((f[0] >> 2) == 0 && f[3] == 4 && f[4] == 0) {
      sawTime = true;
      EXPECT_EQ(f[7], 7);  // seconds units
      EXPECT_EQ(f[9], 5);  // minutes units
      EXPECT_EQ(f[12], 2);  // hours tens
    }
  EXPECT_TRUE(sawTime);

  EXPECT_EQ(ReadBusClocks(link), 2);
  const BusClockRecord& r = BusClocks()[7];
  EXPECT_EQ(r.PcHour, 22);
  EXPECT_EQ(r.PcSecond, 7);
  EXPECT_EQ(r.ClockDigits[2], 1);
  EXPECT_EQ(r.ClockDigits[13], 2);
  EXPECT_EQ(int32_t(r.Counter0), 0x1000);
  EXPECT_EQ(int32_t(r.Counter1), 0x2000);
  EXPECT_EQ(int32_t(r.StampTime), static_cast<int32_t>(link.localTime.Seconds));
  EXPECT_GT(int32_t(r.TickOffset), int32_t(BusClocks()[2].TickOffset));
  sim.meters[7].stamp[0] ^= 1;
  EXPECT_EQ(ReadBusClocks(link), 2);
  EXPECT_EQ(int32_t(BusClocks()[7].StampTime), 0);
  sim.meters[2].minor = 1;  // firmware 1.1
  EXPECT_EQ(ReadBusClocks(link), 1);
  sim.meters.clear();
  EXPECT_EQ(ReadBusClocks(link), -1);
}

TEST_F(BusProcedures, ClockSettingRefusalsAndFailures) {
  sim.meters[1].state = 22;
  sim.meters[3];
  EXPECT_EQ(SetBusClocks(link), 1);
  for (auto& f : sim.frames) EXPECT_FALSE(f[3] == 4 && f[4] == 0) << "a clock was set";
  sim.meters[1].state = 0;
  sim.meters[3].counterStep = 5;
  int timeBroadcasts = 0;
  sim.frames.clear();
  EXPECT_EQ(SetBusClocks(link), 2);
  for (auto& f : sim.frames)
    if ((f[0] >> 2) == 0 && f[3] == 4 && f[4] == 0) ++timeBroadcasts;
  EXPECT_EQ(timeBroadcasts, 3);
}

TEST_F(BusProcedures, ClearingCountsMemoryMetersNotAddresses) {
  sim.meters[2];
  sim.meters[5].kind = 12;  // not a memory meter
  sim.meters[9];
  EXPECT_EQ(ClearAllMemories(link, 2), 1);
  EXPECT_FALSE(sim.meters[2].cleared);
  EXPECT_TRUE(sim.meters[9].cleared);
}

TEST_F(BusProcedures, ClockStampAndRecordBytes) {
  uint8_t s[6];
  BuildClockStamp(0x12345678, 2, s);
  EXPECT_EQ(s[1], 0x78);
  EXPECT_EQ(s[4], 0x12);
  EXPECT_EQ(s[5], 2);
  EXPECT_EQ(ClockStampTime(s), 0x12345678);
  BusClockRecord r{};
  r.PcHour = 1;
  r.TickOffset = 0x01020304;
  r.ClockDigits[13] = 9;
  r.Counter1 = -2;
  uint8_t b[kBusClockRecordSize];
  PackBusClockRecord(r, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 4);
  EXPECT_EQ(b[7], 1);
  EXPECT_EQ(b[21], 9);
  EXPECT_EQ(b[30], 0xFE);
  EXPECT_EQ(b[33], 0xFF);
}

}  // namespace

// A line with nothing behind it. Each search ends: on a direct line within
// the user's patience and without a progress window; over a modem or the
// network box (2.8 s a station) it shows its progress and asks for the
// user's cancel at least every 4 s, the longest single step (a station, or
// a wait of the wake-up). A cancel ends it within that step, with what was
// found so far.
TEST_F(BusProcedures, SearchesOnASilentLineEndInTimeOrShowTheirProgress) {
  constexpr uint32_t kLongestStep = 4000;
  struct Search {
    const char* what;
    std::function<int(ScriptedLink&)> run;
  } searches[] = {
      {"bus search",
       [](ScriptedLink& l) {
         return DetectBusDevices(l, nullptr, nullptr, nullptr, 0, nullptr, 1, 0, nullptr);
       }},
      {"bus search for the adaptors' data",
       [](ScriptedLink& l) {
         int data = 0;
         return DetectBusDevices(l, nullptr, nullptr, nullptr, 1, nullptr, 1, 0, &data);
       }},
      {"memory clearing", [](ScriptedLink& l) { return ClearAllMemories(l, 0xFFFFFFFFu); }},
  };
  for (const Search& s : searches) {
    for (int connection = 0; connection <= 2; ++connection) {
      const std::string what = std::string(s.what) + ", connection type " + std::to_string(connection);
      ScriptedLink silent;
      silent.connectionType = connection;
      ResetBusState();
      ResetLineState();
      const uint32_t start = silent.now;
      EXPECT_EQ(s.run(silent), 0) << what;
      const uint32_t took = silent.now - start;
      EXPECT_EQ(silent.ShowedProgress(), connection != 0) << what << " took " << took << " ms";
      if (!silent.ShowedProgress()) {
        EXPECT_LT(took, kSearchPatienceMs) << what;
      }
      EXPECT_LE(silent.LongestUnasked(start), kLongestStep) << what;
      // The user cancels at the third ask: nothing after that step.
      ScriptedLink cancelled;
      cancelled.connectionType = connection;
      cancelled.cancelAtAsk = 3;
      ResetBusState();
      ResetLineState();
      EXPECT_EQ(s.run(cancelled), 0) << what;
      ASSERT_GE(cancelled.searchAsks.size(), 3u) << what;
      EXPECT_LE(cancelled.now - cancelled.cancelTick, kLongestStep) << what << ": after the cancel";
    }
  }
}

// A cancel keeps what the search found before it: the meter at address 2
// stays in the list when the user cancels at address 5.
TEST_F(BusProcedures, ACancelledSearchKeepsWhatItFound) {
  sim.meters[2];
  sim.meters[7];
  link.connectionType = 2;
  int addresses[15];
  EXPECT_EQ(DetectBusDevices(link, addresses, nullptr, nullptr, 0, nullptr, 1, 0, nullptr), 2);
  // Asks: three in the wake-up, ten before the line addresses, then one
  // before each bus address.
  link.searchAsks.clear();
  link.cancelAtAsk = 3 + 10 + 5;
  EXPECT_EQ(DetectBusDevices(link, addresses, nullptr, nullptr, 0, nullptr, 1, 0, nullptr), 1);
  EXPECT_EQ(addresses[0], 2);
}
