// The connection advice's Yes button over simulated stations on the bus
// port: bus meters (the bus simulator) and memory-adapter units (14-byte
// frames), the messages answered by the test.
#include "acquisition/advice_program.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/link_state.h"
#include "common/platform.h"
#include "protocols/akku_protocol.h"
#include "tests/acquisition/links_fixture.h"
#include "tests/protocols/bus_sim.h"

namespace {

// Memory-adapter units from their wire rules: a request is 14 bytes of 7
// bits (0x70 | unit, 0x2A, 0, command, sub, data, check); a unit answers
// with 14 bytes whose six-bit sum is 0, 39 in byte 1 and its number in byte 0.
struct SimUnit {
  int generation = 2;
  int speed = 2, mode = 0;
  std::map<int, std::vector<uint8_t>> writes;  // parameter: data bytes 5..12 of the last write
  int starts = 0;                              // command 6 sub 15
};

struct Stations {
  ScriptedLink shadow;
  BusSim bus;
  std::map<int, SimUnit> units;
  int broadcastStarts = 0;  // command 8 to every unit

  void Attach(links_test::ScriptedSerial& serial) {
    bus.Attach(shadow);
    serial.device = [this](links_test::ScriptedPort& p, const std::string& w) {
      const auto* d = reinterpret_cast<const uint8_t*>(w.data());
      if (w.size() == 14 && (d[0] & 0x70) == 0x70 && d[1] == 0x2A) {
        Unit(p, d);
        return;
      }
      shadow.Write(d, static_cast<int>(w.size()));
      for (const auto& b : shadow.rx) p.incoming.push_back(static_cast<char>(b.byte));
      shadow.rx.clear();
    };
  }

 private:
  static void Answer(links_test::ScriptedPort& p, int unit, std::map<int, uint8_t> fields) {
    uint8_t a[14] = {static_cast<uint8_t>(0x30 | unit), 39};
    for (auto& f : fields) a[f.first] = f.second & 0x3F;
    unsigned sum = 0;
    for (int i = 0; i < 13; ++i) sum += a[i] & 0x3F;
    a[13] = static_cast<uint8_t>((64 - sum % 64) % 64);
    p.incoming.append(reinterpret_cast<const char*>(a), 14);
  }
  void Unit(links_test::ScriptedPort& p, const uint8_t* d) {
    const int target = d[0] & 0xF, command = d[3], sub = d[4];
    if (command == 8 && target == 0) ++broadcastStarts;
    for (auto& [number, u] : units) {
      if (target != 0 && target != number) continue;
      if (command == 6 && sub == 15) ++u.starts;
      if (command == 3) Answer(p, number, {{4, static_cast<uint8_t>(u.generation)}, {5, 1}});
      if (command == 5 && sub == 12) Answer(p, number, {{5, static_cast<uint8_t>(u.speed)}, {6, static_cast<uint8_t>(u.mode)}});
      if (command == 4) {
        u.writes[sub] = std::vector<uint8_t>(d + 5, d + 13);
        Answer(p, number, {});
      }
    }
  }
};

uint32_t g_clock = 20000;
uint32_t Clock() { return g_clock += 1; }

class AdviceProgram : public links_test::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    oldClock_ = SetTickCountHook(&Clock);
    ResetAkkuState();
    AkkuState().Family = 8;
    SetLinkComIndex(0);
    SetLinkMode(kLinkModeSendMode);
    SetLinkSpeedIndex(0);
    stations.Attach(serial);
  }
  void TearDown() override {
    AdviceSession(nullptr, 0);
    SetTickCountHook(oldClock_);
    LinksTest::TearDown();
  }
  // The plan of rows 0 and 1 of a choice, with the interface counts.
  static AdvicePlan Plan(int choice, int a, int b, int c, bool memory, int interval) {
    AdviceInput in{};
    in.Choices[0] = in.Choices[1] = choice;
    in.Counts[0] = a;
    in.Counts[1] = b;
    in.Counts[2] = c;
    in.Memory = memory;
    in.Interval = interval;
    return PlanAdvice(in);
  }
  Stations stations;
  TickCountHook oldClock_ = nullptr;
};

TEST_F(AdviceProgram, LiveModeSetsTheMetersRateForTheSessionsInterval) {
  stations.bus.meters[1];
  stations.bus.meters[2];
  // Two meters on bus interfaces, read every second: mode 2, the bus needs
  // 0.1 s for them.
  const AdvicePlan p = Plan(2, 0, 0, 2, false, kAdviceIndexOneSecond);
  ASSERT_TRUE(p.Valid);
  ASSERT_EQ(p.Mode, 2);
  ASSERT_EQ(p.BusSlots, 0x6u);
  host.answers = {kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 1);
  EXPECT_EQ(host.Ids(), (std::vector<int>{8612}));
  for (int a : {1, 2}) {
    const SimMeter& m = stations.bus.meters[a];
    ASSERT_EQ(m.rateWrites.size(), 1u) << a;
    EXPECT_EQ(m.rateWrites[0][0], p.ResultIndex - 8) << a;
    EXPECT_EQ(m.rateWrites[0][3], 3) << "the second setting is kept";
  }
  EXPECT_FALSE(AdviceSessionActive());
  EXPECT_EQ(LinkMode(), kLinkModeSendMode) << "the session gives the mode back";
  EXPECT_TRUE(serial.inUse.empty()) << "and closes the port";
}

TEST_F(AdviceProgram, MemoryModeProgramsClocksAndRatesThenStartsTheRecordings) {
  stations.bus.meters[1];
  stations.bus.meters[2];
  // Two meters that record into their own memories through bus interfaces.
  const AdvicePlan p = Plan(5, 0, 0, 2, true, 20);
  ASSERT_TRUE(p.Valid);
  ASSERT_EQ(p.BusSlots, 0x6u);
  host.answers = {kIdYes, kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, true, false, nullptr), 1);
  EXPECT_EQ(host.Ids(), (std::vector<int>{8613, 8614}));
  for (int a : {1, 2}) {
    const SimMeter& m = stations.bus.meters[a];
    ASSERT_EQ(m.rateWrites.size(), 1u) << a;
    EXPECT_EQ(m.rateWrites[0][0], p.DeviceRate[a] - 8) << a;
    EXPECT_EQ(m.rateWrites[0][3], 14) << "second setting 14";
    EXPECT_EQ(m.lastSendMode, 7) << "recording started";
  }
  // The clocks were set at once (the time broadcast advances the counters).
  EXPECT_NE(stations.bus.meters[1].setCounter, SimMeter().setCounter);
}

TEST_F(AdviceProgram, TheAdapterLineIsSwitchedToLiveReading) {
  stations.units[1];
  stations.units[2];
  // Two meters on the adapter's own line (choice 1): mode 1.
  const AdvicePlan p = Plan(1, 2, 0, 0, false, kAdviceIndexOneSecond);
  ASSERT_TRUE(p.Valid);
  ASSERT_EQ(p.Mode, 1);
  ASSERT_EQ(p.Choice1Slots, 0x6u);
  host.answers = {kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 1);
  EXPECT_EQ(host.Ids(), (std::vector<int>{8618, 8619}));
  EXPECT_EQ(stations.broadcastStarts, 1) << "every unit started at once";
  EXPECT_EQ(LinkSpeedIndex(), 1) << "the units send at 19200 baud now";
  EXPECT_FALSE(AdviceSessionActive());
}

TEST_F(AdviceProgram, AMissingPlannedUnitIsNamedAndNothingProgrammed) {
  stations.bus.meters[1];
  stations.bus.meters[2];
  stations.units[1].generation = 2;
  // Two meters on second-generation units, read every second: mode 3.
  const AdvicePlan p = Plan(2, 0, 2, 0, false, kAdviceIndexOneSecond);
  ASSERT_TRUE(p.Valid);
  ASSERT_EQ(p.Mode, 3);
  ASSERT_EQ(p.Kind1Slots, 0x6u);
  host.answers = {kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 0);
  EXPECT_EQ(host.Ids(), (std::vector<int>{8612, 8623}));
  EXPECT_TRUE(stations.bus.meters[1].rateWrites.empty());
  EXPECT_FALSE(AdviceSessionActive());
  // With both units there, the meters' rates are set.
  stations.units[2].generation = 2;
  host.boxes.clear();
  host.answers = {kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 1);
  EXPECT_EQ(stations.bus.meters[2].rateWrites.size(), 1u);
}

TEST_F(AdviceProgram, CancelKeepsTheDialogAndARefusedRateIsNamed) {
  stations.bus.meters[1];
  stations.bus.meters[2];
  const AdvicePlan p = Plan(2, 0, 0, 2, false, kAdviceIndexOneSecond);
  host.answers = {kIdCancel};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 0);
  EXPECT_TRUE(stations.bus.meters[1].rateWrites.empty());
  stations.bus.meters[2].refuseRate = true;
  host.boxes.clear();
  host.answers = {kIdYes};
  EXPECT_EQ(AdviceProgramPlan(p, false, false, nullptr), 0);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].id, 8625);
  EXPECT_FALSE(AdviceSessionActive());
}

}  // namespace
