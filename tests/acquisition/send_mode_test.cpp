#include "acquisition/send_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/bus_port.h"
#include "acquisition/rx_rings.h"
#include "acquisition/connection_advice.h"
#include "drivers/family_i/portable/scan_decoder.h"
#include "common/platform.h"
#include "tests/protocols/bus_sim.h"
#include "tests/acquisition/links_fixture.h"
#include "tests/drivers/family_i/scan_image_encoder.h"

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

// ---------------------------------------------------------------------------
// Scanners in send mode: the family I driver's exports, here over the driver's
// own decoder fed by scripted send-mode blocks.

namespace scan_test {

// The scanner's blocks as the driver's link would read them: each block holds
// the whole stream so far (the decoder goes on where the previous one ended).
struct ScriptedScanner : ScanBlockSource {
  std::deque<std::pair<int, std::vector<uint8_t>>> blocks;
  int ReadMemoryBlock(uint8_t* data, int* reset) override {
    *reset = 0;
    if (blocks.empty()) return 0;
    const auto b = blocks.front();
    blocks.pop_front();
    std::memcpy(data, b.second.data(), b.second.size() < 850 ? b.second.size() : 850);
    return b.first;
  }
  void RestartSendMode() override {}
};

struct Driver {
  ScriptedScanner scanner;
  std::vector<uint8_t> scanners;  // addresses the scanner search finds
  int searches = 0;
  std::vector<std::vector<int>> switches;  // address, on
  int starts = 0;
  int startMode = -1;
  int frees = 0;
};
Driver* g_driver = nullptr;

int VT_STDCALL FakeScanDetect(ComPort*, uint8_t* addresses, int* identities, int, int* flag) {
  ++g_driver->searches;
  for (size_t i = 0; i < g_driver->scanners.size(); ++i) {
    if (addresses) addresses[i] = g_driver->scanners[i];
    if (identities) identities[i] = 0x01020304;
  }
  if (flag) *flag = 0;
  return static_cast<int>(g_driver->scanners.size());
}
int VT_STDCALL FakeScanSendMode(ComPort*, int address, int on) {
  g_driver->switches.push_back({address, on});
  return 1;
}
void* VT_STDCALL FakeScanStartBlock(ComPort*, uint8_t address, int mode) {
  ++g_driver->starts;
  g_driver->startMode = mode;
  auto* ctx = new ScanDecoderCtx();
  ScanStartBlockConvert(ctx, 0, address, mode);
  return ctx;
}
int VT_STDCALL FakeNextCvrtScan(char* text, double* time, ScanWorkRecord* record, void* handle) {
  return ScanNextConvert(static_cast<ScanDecoderCtx*>(handle), ScanImage{nullptr, 0}, &g_driver->scanner, text,
                         time, record);
}

class ScanLoader : public DriverLoader {
 public:
  std::map<std::string, void*> exports = {{"SCANDETECT", reinterpret_cast<void*>(&FakeScanDetect)},
                                          {"SCANSENDMODE", reinterpret_cast<void*>(&FakeScanSendMode)},
                                          {"SCANSTARTBLOCKCVRT", reinterpret_cast<void*>(&FakeScanStartBlock)},
                                          {"NEXTCVRTSCAN", reinterpret_cast<void*>(&FakeNextCvrtScan)}};
  void* Load(const char*) override { return nullptr; }
  void Free(void*) override {}
  void* Find(void*, const char* name) override {
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  void FreeHandle(void* handle) override {
    ++g_driver->frees;
    delete static_cast<ScanDecoderCtx*>(handle);
  }
};

}  // namespace scan_test

class SendModeScanner : public SendModePoll {
 protected:
  void SetUp() override {
    SendModePoll::SetUp();
    scan_test::g_driver = &driver;
    oldLoader = SetDriverLoader(&loader);
    oldModule = DriverHost().Module;
    DriverHost().Module = &loader;
    SetLinkChannelMask(0);
  }
  void TearDown() override {
    EndSendModeSession();
    DriverHost().Module = oldModule;
    SetDriverLoader(oldLoader);
    scan_test::g_driver = nullptr;
    SendModePoll::TearDown();
  }
  // Channel ch shows curve `curve` of the scanner at `address`.
  void Curve(int ch, int address, int curve) {
    SetLinkChannelSource(ch, (address - 1) * 4 + curve);
    SetLinkChannelMask(LinkChannelMask() | (1u << ch));
    SendMode().Channels[ch].Address = address;
    SendMode().Channels[ch].AddressCode = address * 4 + curve;
  }
  scan_test::Driver driver;
  scan_test::ScanLoader loader;
  DriverLoader* oldLoader = nullptr;
  void* oldModule = nullptr;
};

TEST_F(SendModeScanner, ReadingsOfEachCurveReachTheirChannelsWithModeAndFlags) {
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.function[0] = 1;  // volts
  h.function[1] = 4;  // amperes
  h.rate = 4;         // one reading a second
  w.Header(h);
  w.TimeTag(9, 0, 0);
  w.ChannelSet(4, 1);  // curve 0, status bit 0
  w.Reading(1000);
  w.MoveTo(1);
  w.ChannelSet(5, 2);  // curve 1, status bit 1
  w.Reading(-250);
  const size_t drained = w.Size();  // curve 1's reading, a second on, ends the drain at the open
  w.MoveTo(0);
  w.Reading(1500);
  w.MoveTo(1);
  w.Reading(-300);
  w.MoveTo(0);
  w.Reading(2000);
  driver.scanner.blocks.push_back({static_cast<int>(drained), w.Packed()});
  driver.scanner.blocks.push_back({static_cast<int>(w.Size()), w.Packed()});

  Curve(0, 3, 0);
  Curve(1, 3, 1);
  ASSERT_EQ(OpenScanSendModeChannel(0, 3, 2), 1);
  EXPECT_EQ(driver.switches, (std::vector<std::vector<int>>{{3, 1}}));
  EXPECT_EQ(driver.startMode, 2);
  EXPECT_TRUE(SendMode().Channels[0].Scanner);

  EXPECT_EQ(K74ReadCommBuffer(), 0x1000);
  // The value text, the separator with the status bits of the latest
  // channel set (the work record keeps one) and the curve's measuring mode;
  // each curve on the channel of its sub-channel.
  EXPECT_EQ(RingText(0), std::string("\0+001.500\x82" "1\0\0+002.000\x82" "1\0", 24));
  EXPECT_EQ(RingText(1), std::string("\0-00.0300\x82" "4\0", 12));
  EXPECT_EQ(SendMode().Channels[0].SubSeen, 3);

  // A new recording file: the scanner is switched off and on again through
  // the driver, its old decoder freed the platform's way.
  RestartSendMode();
  EXPECT_EQ(driver.frees, 1);
  EXPECT_EQ(driver.switches.back(), (std::vector<int>{3, 0}));
  // Without a port the bus's send mode cannot be switched on: no decoder.
  EXPECT_EQ(SendMode().Channels[0].Decoder, nullptr);
}

TEST_F(SendModeScanner, WithoutTheDriverExportsNothingIsConverted) {
  Curve(0, 3, 0);
  loader.exports.erase("NEXTCVRTSCAN");
  ASSERT_EQ(OpenScanSendModeChannel(0, 3, 0), 1);
  char text[kSendModeTextSize];
  double t;
  uint8_t record[kSendModeRecordSize];
  EXPECT_EQ(NextCvrtInSendMode(0, text, &t, record), 5);
  EXPECT_EQ(K74ReadCommBuffer(), 0);
  // No decoder handle from the driver: the scanner's send mode goes off again.
  loader.exports.erase("SCANSTARTBLOCKCVRT");
  EXPECT_EQ(OpenScanSendModeChannel(1, 3, 0), 0);
  EXPECT_EQ(driver.switches.back(), (std::vector<int>{3, 0}));
  loader.exports.erase("SCANSENDMODE");
  EXPECT_EQ(OpenScanSendModeChannel(1, 3, 0), 0);
}

// The send-mode session start: selected channels whose device no bus meter
// answered for are opened as scanner channels when the driver's scanner
// search finds a scanner at that address.
TEST_F(SendModeScanner, SessionStartOpensTheChannelsOfFoundScanners) {
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.function[0] = 1;
  h.function[1] = 4;
  h.rate = 4;
  w.Header(h);
  w.TimeTag(9, 0, 0);
  w.ChannelSet(4, 0);
  w.Reading(1000);
  w.MoveTo(1);
  w.ChannelSet(5, 0);
  w.Reading(-250);
  const size_t drained = w.Size();
  w.MoveTo(0);
  w.Reading(1500);
  w.MoveTo(1);
  w.Reading(-300);
  driver.scanner.blocks.push_back({static_cast<int>(drained), w.Packed()});
  driver.scanner.blocks.push_back({static_cast<int>(w.Size()), w.Packed()});

  Curve(0, 3, 0);
  Curve(1, 3, 1);  // a second curve of the same scanner: no second decoder
  Curve(2, 5, 0);  // nothing at address 5
  // Address 12 lies outside the channels' devices, 3 is listed twice.
  driver.scanners = {12, 3, 3};
  EXPECT_EQ(StartSendModeSession(nullptr, nullptr), 1);
  EXPECT_EQ(driver.searches, 1);
  EXPECT_EQ(driver.switches, (std::vector<std::vector<int>>{{3, 1}}));
  EXPECT_EQ(driver.starts, 1);
  const SendModeChannel* c = SendMode().Channels;
  EXPECT_TRUE(c[0].Scanner);
  EXPECT_NE(c[0].Decoder, nullptr);
  EXPECT_EQ(c[0].AddressKind, 0);
  EXPECT_FALSE(c[1].Decoder);
  EXPECT_FALSE(c[2].Scanner);
  EXPECT_FALSE(c[2].Decoder);

  // The scanner's readings reach the channels of their curves.
  AcqStep().BegTime = host.now - 20;
  EXPECT_EQ(K74ReadCommBuffer(), 0x1000);
  EXPECT_EQ(RingText(0), std::string("\0+001.500\x80" "1\0", 12));
  EXPECT_EQ(RingText(1), std::string("\0-00.0300\x80" "4\0", 12));

  // The session end frees the driver's decoder the platform's way.
  EndSendModeSession();
  EXPECT_EQ(driver.frees, 1);
  EXPECT_FALSE(c[0].Decoder);
}

TEST_F(SendModeScanner, SessionStartWithoutScannersOpensNothing) {
  Curve(0, 3, 0);
  // No scanner on the bus, then a driver without the scanner search.
  EXPECT_EQ(StartSendModeSession(nullptr, nullptr), 0);
  EXPECT_EQ(driver.searches, 1);
  loader.exports.erase("SCANDETECT");
  driver.scanners = {3};
  EXPECT_EQ(StartSendModeSession(nullptr, nullptr), 0);
  EXPECT_EQ(driver.searches, 1);
  // The scanner is found but its send mode does not switch on.
  loader.exports["SCANDETECT"] = reinterpret_cast<void*>(&scan_test::FakeScanDetect);
  loader.exports.erase("SCANSENDMODE");
  EXPECT_EQ(StartSendModeSession(nullptr, nullptr), 0);
  EXPECT_FALSE(SendMode().Channels[0].Scanner);
  EXPECT_FALSE(SendMode().Channels[0].Decoder);
  EXPECT_TRUE(driver.switches.empty());
}

namespace {

// Bus meters behind the scripted serial port: the bus simulator answers
// every request written, and its answer is on the port at once.
struct BusOnPort {
  ScriptedLink shadow;
  BusSim sim;
  void Attach(links_test::ScriptedSerial& serial) {
    sim.Attach(shadow);
    serial.device = [this](links_test::ScriptedPort& p, const std::string& w) {
      shadow.Write(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size()));
      for (const auto& b : shadow.rx) p.incoming.push_back(static_cast<char>(b.byte));
      shadow.rx.clear();
    };
  }
};

uint32_t g_busClock = 5000;
uint32_t BusClock() { return g_busClock += 1; }

class SendModeStart : public SendModePoll {
 protected:
  void SetUp() override {
    SendModePoll::SetUp();
    oldClock_ = SetTickCountHook(&BusClock);
    bus.Attach(serial);
    port_ = OpenMeterBusPort(0);
    ASSERT_NE(port_, nullptr);
    // Channels 0 and 1 on the meters at addresses 1 and 2.
    SetLinkChannelMask(3);
    SetLinkChannelSource(0, 0);
    SetLinkChannelSource(1, 4);
  }
  void TearDown() override {
    EndSendModeSession();
    if (port_) CloseCommPort(&port_);
    SetTickCountHook(oldClock_);
    SendModePoll::TearDown();
  }
  BusOnPort bus;
  ComPort* port_ = nullptr;
  TickCountHook oldClock_ = nullptr;
};

TEST_F(SendModeStart, TheMetersRatesFollowTheRecordingInterval) {
  // Both meters store a value a minute; the recording takes one a second.
  SimMeter& a = bus.sim.meters[1];
  SimMeter& b = bus.sim.meters[2];
  a.rate = b.rate = 16;
  a.page1Symbol6 = b.page1Symbol6 = 4;  // page 1 shows send mode once it is on
  host.samplingInterval = 1.0;
  ASSERT_EQ(StartSendModeSession(nullptr, port_), 1);
  // Two channels without adapter units: the bus rule for kind 2.
  const int code = AdviceChannelRate(2, RateIndexOf(1.0), 2, 0) - 8;
  for (SimMeter* m : {&a, &b}) {
    ASSERT_EQ(m->rateWrites.size(), 1u) << "meter command 4, parameter 2";
    EXPECT_EQ(m->rateWrites[0][0], code);
    EXPECT_EQ(m->rateWrites[0][3], 3) << "the second setting is kept";
  }
  // A meter that refuses the rate ends the start.
  EndSendModeSession();
  b.refuseRate = true;
  EXPECT_EQ(StartSendModeSession(nullptr, port_), 0);
  EXPECT_FALSE(SendMode().Channels[0].Decoder);
  EXPECT_FALSE(SendMode().Channels[1].Decoder);
}

}  // namespace
