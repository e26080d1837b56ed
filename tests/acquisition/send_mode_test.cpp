#include "acquisition/send_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/bus_port.h"
#include "acquisition/rx_rings.h"
#include "tests/acquisition/links_fixture.h"

namespace {

// Decoders that hand out scripted values per meter.
struct ScriptedDecoders : SendModeDecoderSource {
  struct Value {
    double time;
    const char* text;
    int mode;
    int sub;
    uint8_t flags;
  };
  std::map<int, std::deque<Value>> values;  // by address
  std::map<void*, int> open;
  int freed = 0;
  int handles[16] = {};

  void* Open(BusLink&, int address, int32_t) override {
    open[&handles[address]] = address;
    return &handles[address];
  }
  int Next(char* text, double* time, uint8_t record[64], void* decoder) override {
    auto& q = values[open[decoder]];
    if (q.empty()) return 4;
    const Value v = q.front();
    q.pop_front();
    strcpy(text, v.text);
    *time = v.time;
    memset(record, 0, 64);
    record[2] = static_cast<uint8_t>(v.mode);
    record[4] = 10;  // rate code: 1 s
    record[34] = static_cast<uint8_t>(v.sub);
    record[58] = v.flags;
    return 1;
  }
  void Free(void* decoder) override {
    ++freed;
    open.erase(decoder);
  }
};

class SendModePoll : public links_test::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    SetSendModeDecoderSource(&decoders);
    SendMode() = SendModeState();
    SetLinkMode(kLinkModeSendMode);
    SetLinkComIndex(0);
    AcqPorts().Open[0] = 1;
    AcqStep().BegTime = host.now - 20;
  }
  void TearDown() override {
    SetSendModeDecoderSource(nullptr);
    SendMode() = SendModeState();
    LinksTest::TearDown();
  }
  // Channel ch reads the meter at `address` (sub-channel `code` % 4).
  void Meter(int ch, int address, int32_t source, bool decoder) {
    SetLinkChannelSource(ch, source);
    SetLinkChannelMask(LinkChannelMask() | (1u << ch));
    SendModeChannel& c = SendMode().Channels[ch];
    c.Address = address;
    c.AddressCode = static_cast<int>(source);
    if (decoder) c.Decoder = decoders.Open(AcqBusLink(), address, 0);
  }
  ScriptedDecoders decoders;
};

TEST_F(SendModePoll, ValuesAreOrderedInTimeAcrossTheMeters) {
  SetLinkChannelMask(0);
  Meter(0, 1, 0, true);
  Meter(1, 2, 4, true);
  decoders.values[1] = {{9.5, "1.0", 1, 0, 0}, {10.0, "1.1", 1, 0, 0}};
  decoders.values[2] = {{9.9, "2.0", 1, 0, 0}, {10.05, "2.1", 1, 0, 0}};
  const int r = K74ReadCommBuffer();
  EXPECT_EQ(r, 0x1000);
  EXPECT_EQ(RingText(0), std::string("\0001.0\x80" "1\0\0001.1\x80" "1\0", 14));
  EXPECT_EQ(RingText(1), std::string("\0002.0\x80" "1\0", 7));  // 10.05 waits for the next poll
  EXPECT_EQ(PortAliveMask(), 1u);
  // Too soon after a delivery the step ends at once.
  host.now += 0.3;
  EXPECT_EQ(K74ReadCommBuffer(), -1);
  host.now += 0.3;
  decoders.values[1] = {{10.5, "1.2", 1, 0, 0}};
  EXPECT_EQ(K74ReadCommBuffer(), 0x1000);
  EXPECT_EQ(RingText(1), std::string("\0002.1\x80" "1\0", 7));
}

TEST_F(SendModePoll, SubChannelsFlagsAndSkippedValues) {
  SetLinkChannelMask(0);
  Meter(0, 3, 8, true);          // sub-channel 0 of meter 3
  Meter(1, 3, 1000 + 8, false);  // not yet assigned: takes the first value
  decoders.values[3] = {{9.0, "5.0", 12, 0, 0x83},
                        {9.1, "OT", 12, 0, 0},      // no value
                        {9.2, "7.0", 90, 0, 0},     // mode outside the table
                        {9.3, "6.0", 13, 1, 0}};    // sub-channel 1 of mode 13 goes on
  EXPECT_EQ(K74ReadCommBuffer(), 0x1000);
  // Channel 0 is the first with the address and takes sub-channel 0.
  EXPECT_EQ(RingText(0), std::string("\0005.0\x87" "12\0", 8));
  // Channel 1 was unassigned: it becomes sub-channel 0 too, so the value of
  // sub-channel 1 finds no channel of its own.
  EXPECT_EQ(SendMode().Channels[1].AddressCode % 1000, 12);
  EXPECT_EQ(SendMode().Channels[0].SubSeen, 3);
}

TEST_F(SendModePoll, RestartFreesAndForgetsTheDecoders) {
  SetLinkChannelMask(0);
  Meter(0, 2, 4, true);
  SendMode().Channels[0].AddressKind = -1;  // a line meter: no bus switch-off
  // No port: switching send mode on for all addresses fails.
  RestartSendMode();
  EXPECT_EQ(decoders.freed, 1);
  EXPECT_EQ(SendMode().Channels[0].Decoder, nullptr);
  char text[30];
  double t;
  uint8_t record[64];
  EXPECT_EQ(NextCvrtInSendMode(0, text, &t, record), 5);
}

TEST(SendModeTimes, NearestMinute) {
  EXPECT_DOUBLE_EQ(NearestMinuteTime(3605.0, 58.0), 3598.0);
  EXPECT_DOUBLE_EQ(NearestMinuteTime(3605.0, 10.0), 3610.0);
  EXPECT_DOUBLE_EQ(NearestMinuteTime(3650.0, 5.0), 3665.0);
  EXPECT_DOUBLE_EQ(SendModeRateInterval(10), 1.0);
  EXPECT_DOUBLE_EQ(SendModeRateInterval(30), 0.2);
}

}  // namespace
