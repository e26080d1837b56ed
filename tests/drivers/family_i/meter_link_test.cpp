#include "drivers/family_i/portable/meter_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drivers/family_i/portable/line_commands.h"
#include "drivers/family_i/portable/scan_transfer.h"
#include "protocols/akku_protocol.h"
#include "tests/protocols/scripted_link.h"

namespace {

// Multimeters on a scripted bus: each answers requests to its address with
// the record the test gives, after a delay.
struct MeterBus {
  struct Meter {
    std::vector<uint8_t> record = std::vector<uint8_t>(12, 0);
    uint32_t delay = 5;
    int silentRequests = 0;  // the next requests get no answer
  };
  std::map<int, Meter> meters;
  std::vector<std::vector<uint8_t>> requests;  // symbols of every request
  std::vector<std::string> texts;              // text lines written
  void Attach(ScriptedLink& link) {
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      if (count != kBusFrameBytes) {
        texts.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        return;
      }
      const std::vector<uint8_t> s = DecodeRequest(data);
      requests.push_back(s);
      if ((s[0] & 3) != 3) return;
      auto it = meters.find(s[0] >> 2);
      if (it == meters.end()) return;
      Meter& m = it->second;
      if (m.silentRequests > 0) {
        --m.silentRequests;
        return;
      }
      std::vector<uint8_t> a = {0x3F, 39};
      a.insert(a.end(), m.record.begin() + 1, m.record.end());
      a.push_back(0);
      l.Answer(a, m.delay);
    };
  }
};

class MeterLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    bus.Attach(link);
  }
  ScriptedLink link;
  MeterBus bus;
};

TEST_F(MeterLink, DeviceKindsFromTheIdentifyAnswer) {
  struct Case {
    int nibble;
    uint8_t major, minor;
    int kind;  // 0: no known device
  } cases[] = {
      {12, 1, 0, 9}, {13, 1, 0, 9}, {14, 1, 1, 10}, {14, 1, 2, 11}, {14, 2, 0, 11}, {1, 1, 0, 8},
      {2, 1, 0, 4},  {5, 1, 0, 7},  {15, 1, 0, 6},  {0, 1, 0, 0},   {6, 1, 0, 0},   {11, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nibble);
    bus.meters[4].record[11] = static_cast<uint8_t>(0x30 | c.nibble);
    bus.meters[4].record[4] = c.major;
    bus.meters[4].record[3] = c.minor;
    int kind = -1;
    uint8_t version[2] = {};
    uint8_t record[12] = {};
    EXPECT_EQ(c.kind ? 1 : 0, family_i::detectDevice(link, 4, &kind, version, record));
    if (c.kind) {
      EXPECT_EQ(c.kind, kind);
      EXPECT_EQ(c.major, version[0]);
      EXPECT_EQ(c.minor, version[1]);
      EXPECT_EQ(c.nibble, record[11]);
    }
  }
  // The identify request: head 4 x 4 + 3, '+', '?', 3.
  EXPECT_EQ((std::vector<uint8_t>{19, '+', '?', 3, 0}), std::vector<uint8_t>(bus.requests[0].begin(), bus.requests[0].begin() + 5));
}

TEST_F(MeterLink, RetriesOnlyTimeOutsOfRetryCommands) {
  bus.meters[2].silentRequests = 1;
  uint8_t out[3];
  EXPECT_EQ(1, family_i::ReadDeviceParam(link, 2, 9, out));
  EXPECT_EQ(2u, bus.requests.size());
  bus.requests.clear();
  bus.meters[2].silentRequests = 1;
  EXPECT_EQ(0, family_i::detectDevice(link, 2, nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, bus.requests.size());
}

TEST_F(MeterLink, ALateDeviceIsFoundOnlyWithTheSlowLinkTimeOut) {
  // At the last address, so that no later request meets the late answer.
  bus.meters[15].record[11] = 1;
  bus.meters[15].delay = 250;
  struct NoHooks : family_i::BusSearchHooks {
    bool ShiftAndCtrlHeld() override { return false; }
    bool DetectAdapterUnits() override { return false; }
    int ScanDetect(bool) override { return 0; }
    bool SearchAsciiDevice(int) override { return false; }
  } hooks;
  uint8_t addresses[15];
  int kinds[15];
  EXPECT_EQ(0, family_i::SearchBus(link, hooks, addresses, kinds, nullptr, false));
  EXPECT_EQ(1, family_i::SearchBus(link, hooks, addresses, kinds, nullptr, true));
  EXPECT_EQ(15, addresses[0]);
  EXPECT_EQ(8, kinds[0]);
}

TEST_F(MeterLink, SearchListAndItsKeysAndLinks) {
  bus.meters[3].record[11] = 12;
  struct Hooks : family_i::BusSearchHooks {
    bool held = false;
    std::vector<int> ascii;
    bool ShiftAndCtrlHeld() override { return held; }
    bool DetectAdapterUnits() override { return true; }
    int ScanDetect(bool) override { return 2; }
    bool SearchAsciiDevice(int model) override {
      ascii.push_back(model);
      return true;
    }
  } hooks;
  uint8_t addresses[15];
  int kinds[15];
  uint8_t versions[15][2];
  ASSERT_EQ(5, family_i::SearchBus(link, hooks, addresses, kinds, versions, false));
  EXPECT_EQ((std::vector<int>{9, 3, 2, 0, 1}), std::vector<int>(kinds, kinds + 5));
  EXPECT_EQ((std::vector<uint8_t>{3, 1, 2, 3, 4}), std::vector<uint8_t>(addresses, addresses + 5));
  EXPECT_EQ((std::vector<std::string>{"ADDR 0\r\n", "ADDR 0\r\n"}), bus.texts);
  // Shift and Ctrl held: only the text-speaking instruments.
  hooks.held = true;
  hooks.ascii.clear();
  EXPECT_EQ(2, family_i::SearchBus(link, hooks, addresses, kinds, versions, false));
  EXPECT_EQ((std::vector<int>{0, 1}), hooks.ascii);
  // A borrowed (slow) link: no text is sent and they are not looked for.
  bus.texts.clear();
  hooks.held = false;
  hooks.ascii.clear();
  EXPECT_EQ(3, family_i::SearchBus(link, hooks, addresses, kinds, versions, true));
  EXPECT_TRUE(bus.texts.empty());
  EXPECT_TRUE(hooks.ascii.empty());
}

// The search's parts as the driver runs them, on the search's own line:
// the program's memory adapter broadcast, the scanners, the walks for the
// text-speaking instruments.
struct LineHooks : family_i::BusSearchHooks {
  explicit LineHooks(ScriptedLink& line) : l(line) {}
  ScriptedLink& l;
  bool ShiftAndCtrlHeld() override { return false; }
  bool DetectAdapterUnits() override {
    int sending = 0;
    return AkkuDetectUnits(l, 0, &sending) != 0;
  }
  int ScanDetect(bool slow) override { return DetectScanners(l, nullptr, nullptr, slow ? 1 : 0, nullptr); }
  bool SearchAsciiDevice(int model) override {
    family_i::LineLink().model = model;
    return family_i::SearchAsciiDevices(l, nullptr) > 0;
  }
};

// On a line with nothing behind it the search takes about 25 s on a direct
// line and a minute on a borrowed one: it always shows its progress, asks
// for the user's cancel at least every 4 s (the longest step: the bus reset
// or one address on a borrowed link), and a cancel ends it within one step,
// wherever it comes: at the first ask, in the walk of the addresses, half
// way, and at the last ask of a search that runs to its end.
TEST(MeterLinkSearch, TheSearchShowsItsProgressAndEndsOnACancel) {
  constexpr uint32_t kLongestStep = 4000;
  struct Run {
    int asks = 0;
    uint32_t took = 0, afterCancel = 0, longestUnasked = 0;
    bool progress = false, cancelled = false;
  };
  auto search = [](bool slow, int cancelAt) {
    ResetBusState();
    family_i::ResetLineLink();
    ResetScanLinkState();
    ScriptedLink silent;
    silent.cancelAtAsk = cancelAt;
    LineHooks hooks(silent);
    uint8_t addresses[15];
    const uint32_t start = silent.now;
    EXPECT_EQ(0, family_i::SearchBus(silent, hooks, addresses, nullptr, nullptr, slow));
    Run r;
    r.asks = static_cast<int>(silent.searchAsks.size());
    r.took = silent.now - start;
    r.progress = !silent.searchBegins.empty() && silent.searchBegins.front();
    r.longestUnasked = silent.LongestUnasked(start);
    r.cancelled = cancelAt > 0 && r.asks >= cancelAt;
    r.afterCancel = silent.now - silent.cancelTick;
    return r;
  };
  for (bool slow : {false, true}) {
    const std::string line = slow ? "borrowed line" : "direct line";
    const Run whole = search(slow, 0);
    EXPECT_TRUE(whole.progress) << line << ": no progress shown";
    EXPECT_GT(whole.took, kSearchPatienceMs) << line << ": the progress is needed";
    EXPECT_LE(whole.longestUnasked, kLongestStep) << line;
    ASSERT_GT(whole.asks, 12) << line;
    for (int cancelAt : {1, 3, 12, whole.asks / 2, whole.asks}) {
      const std::string what =
          line + ", cancel at ask " + std::to_string(cancelAt) + " of " + std::to_string(whole.asks);
      const Run r = search(slow, cancelAt);
      ASSERT_TRUE(r.cancelled) << what << ": the search ended before the cancel";
      EXPECT_TRUE(r.progress) << what << ": no progress shown";
      EXPECT_LE(r.longestUnasked, kLongestStep) << what;
      EXPECT_LE(r.afterCancel, kLongestStep) << what << ": after the cancel";
    }
  }
}

// The driver's other searches on a line with nothing behind it stay within
// the user's patience without a progress window: the calibrator's and the
// 73I's walk of the line, the scanners' broadcast (also after a search over
// a borrowed link), the clocks of the text-speaking instruments, and the
// scanners' memory transfer on a direct line. After a search over a
// borrowed link that transfer takes 2.8 s an address and shows its progress.
TEST(MeterLinkSearch, TheOtherSearchesEndWithinThePatience) {
  struct Case {
    const char* what;
    bool progress;
    std::function<void(ScriptedLink&)> run;
  } cases[] = {
      {"line instruments", false,
       [](ScriptedLink& l) { EXPECT_EQ(family_i::SearchAsciiDevices(l, nullptr), 0); }},
      {"scanners", false,
       [](ScriptedLink& l) { EXPECT_EQ(DetectScanners(l, nullptr, nullptr, 0, nullptr), 0); }},
      {"scanners, borrowed link", false,
       [](ScriptedLink& l) { EXPECT_EQ(DetectScanners(l, nullptr, nullptr, 1, nullptr), 0); }},
      {"line clocks", false, [](ScriptedLink& l) { EXPECT_EQ(family_i::SetAllClocksLine(l), 1); }},
      {"scanner transfer", false,
       [](ScriptedLink& l) {
         uint16_t mask = 1;
         EXPECT_EQ(AllScanToFile(l, "unused.scn", &mask, 0, nullptr), 0);
       }},
      {"scanner transfer, borrowed link", true,
       [](ScriptedLink& l) {
         ScanLinkState().baseTimeout = 2700;
         uint16_t mask = 1;
         EXPECT_EQ(AllScanToFile(l, "unused.scn", &mask, 0, nullptr), 0);
       }},
  };
  for (const Case& c : cases) {
    ResetBusState();
    family_i::ResetLineLink();
    ResetScanLinkState();
    ScriptedLink silent;
    const uint32_t start = silent.now;
    c.run(silent);
    EXPECT_EQ(silent.ShowedProgress(), c.progress) << c.what;
    if (c.progress)
      EXPECT_LE(silent.LongestUnasked(start), 4000u) << c.what;
    else
      EXPECT_LT(silent.now - start, kSearchPatienceMs) << c.what;
  }
}

TEST_F(MeterLink, WordsAndParameters) {
  MeterBus::Meter& m = bus.meters[5];
  m.record[8] = 0x4;
  m.record[9] = 0x3;
  m.record[10] = 0x2;
  m.record[11] = 0x31;  // only the low nibble counts
  uint16_t value = 0;
  ASSERT_EQ(1, family_i::ReadDeviceWord(link, 5, 0xABCD, &value));
  EXPECT_EQ(0x1234, value);
  EXPECT_EQ((std::vector<uint8_t>{'+', '?', 5, 14, 0x2D, 0xC, 0xB, 0xA, 0, 0, 0, 16}),
            std::vector<uint8_t>(bus.requests.back().begin() + 1, bus.requests.back().begin() + 13));
  EXPECT_EQ(0, family_i::WriteDeviceWord(link, 5, 0x0102, 0xF00D));
  EXPECT_EQ((std::vector<uint8_t>{'+', '?', 4, 14, 0x22, 0, 1, 0, 0xD, 0, 0, 0x1F}),
            std::vector<uint8_t>(bus.requests.back().begin() + 1, bus.requests.back().begin() + 13));
  EXPECT_EQ(kBusTimeout, family_i::WriteDeviceWord(link, 9, 1, 1));
  m.record = {39, 0, 0, 0, 0, 0xA, 0x5, 0x1, 0x2, 0xF, 0xF, 0};
  uint8_t out[3];
  ASSERT_EQ(1, family_i::ReadDeviceParam(link, 5, 7, out));
  EXPECT_EQ((std::vector<uint8_t>{0x5A, 0x21, 0xFF}), std::vector<uint8_t>(out, out + 3));
  const uint8_t data[3] = {0x12, 0x34, 0x56};
  ASSERT_EQ(1, family_i::WriteDeviceParam(link, 5, 7, data));
  EXPECT_EQ((std::vector<uint8_t>{'+', '?', 4, 16, 7, 2, 1, 4, 3, 6, 5, 0}),
            std::vector<uint8_t>(bus.requests.back().begin() + 1, bus.requests.back().begin() + 13));
}

}  // namespace
