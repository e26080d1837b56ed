/*
 * Checks the data point tables, their scaling and their register transfers against one logger
 * simulated in memory. The tests put raw register values into rows looked up by name, call a
 * formatting, entry or transfer function, and check values, texts and dependent rows. Transfers go
 * to OneLogger, which parses a request when it is written and queues the reply that the following
 * reads drain. Tables, scaling, bus link and found devices are global, so the fixture resets them
 * around each test.
 */
#include "drivers/family_k/data_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/found_devices.h"

namespace {

uint32_t g_tick = 5000;
uint32_t FakeTick() { return g_tick += 1; }

// Searches the live, daily and parameter tables in that order, so the first row wins if a name
// occurs twice. The tests use the pointer unchecked, so the name has to exist.
DataPoint* Find(const char* name) {
  struct Table {
    DataPoint* rows;
    int n;
  } tables[] = {{LiveTable(), kLiveRows}, {DailyTable(), kDailyRows}, {ParameterTable(), kParameterRows}};
  for (const Table& t : tables)
    for (int i = 0; i < t.n; ++i)
      if (!strcmp(t.rows[i].name, name)) return &t.rows[i];
  return nullptr;
}

int g_warnings = 0;
int g_questions = 0;
int g_answer = 0;
void Warn(int, int) { ++g_warnings; }
int Ask(int, int) {
  ++g_questions;
  return g_answer;
}

// One logger at address 2 behind a port that answers read and write frames.
class OneLogger : public BusTransport {
 public:
  std::map<int, uint16_t> regs;
  std::vector<std::pair<int, int>> reads;  // (first register, count) per request
  std::vector<std::pair<int, std::vector<uint16_t>>> writes;
  int Read(uint8_t* buffer, int n) override {
    int count = 0;
    while (count < n && at_ < reply_.size()) buffer[count++] = reply_[at_++];
    return count;
  }
  int Write(const uint8_t* f, int n) override {
    // Anything shorter than 10 bytes or not starting with 2 counts as sent but leaves the queued
    // reply as it was.
    if (n < 10 || f[0] != 2) return n;
    int words = f[7];
    std::vector<uint16_t> answer;
    // Function 0x21 lists two bytes per register; the other branch takes four, the register number
    // and then its value, hence the steps of 2 * i and 4 * i. Registers that no test has set read
    // as 0.
    if (f[6] == 0x21) {
      int first = (f[8] << 8) | f[9];
      reads.push_back({first, words});
      for (int i = 0; i < words; ++i) answer.push_back(regs[(f[8 + 2 * i] << 8) | f[9 + 2 * i]]);
    } else {
      int first = (f[8] << 8) | f[9];
      std::vector<uint16_t> values;
      for (int i = 0; i < words; ++i) {
        values.push_back((f[10 + 4 * i] << 8) | f[11 + 4 * i]);
        regs[first + i] = values.back();
      }
      writes.push_back({first, values});
      answer.push_back(0);
    }
    reply_ = {2, static_cast<uint8_t>(answer.size()), 2, 1, 0x21, 0};
    unsigned check = 0;
    // The check word is the XOR of the answer words, so 1 and 3 give 2; it follows them, high byte
    // first.
    for (uint16_t w : answer) {
      reply_.push_back(w >> 8);
      reply_.push_back(w & 0xFF);
      check ^= w;
    }
    reply_.push_back(check >> 8);
    reply_.push_back(check & 0xFF);
    at_ = 0;
    return n;
  }

 private:
  std::vector<uint8_t> reply_;
  size_t at_ = 0;
};

class DataPointTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTickCountHook(FakeTick);
    ResetDataPoints();
    ResetBusLink();
    ClearFoundDevices();
    BusLink().port = &logger;
    SetTimeoutClass(1);
    Prompts().warn = Warn;
    Prompts().askYesNo = Ask;
    g_warnings = g_questions = g_answer = 0;
  }
  void TearDown() override {
    ResetDataPoints();
    ResetBusLink();
    ClearFoundDevices();
    SetTickCountHook(previous_);
  }
  OneLogger logger;
  TickCountHook previous_ = nullptr;
};

TEST_F(DataPointTest, VoltageDecimalsFollowTheRatio) {
  DataPoint* ur = Find("UR");
  ur->raw = 23000;
  Find("UR2")->raw = 1;
  RefreshScaling();
  EXPECT_EQ(Scaling().voltDecimals, 0);
  ur->raw = 400;
  RefreshScaling();
  EXPECT_EQ(Scaling().voltDecimals, 2);
  Find("UG")->raw = 1;  // phase-to-phase connection
  RefreshScaling();
  EXPECT_EQ(Scaling().voltDecimals, 0);  // 400 exceeds 12 and 124
  Find("IR")->raw = 30;
  RefreshScaling();
  EXPECT_EQ(Scaling().currentDecimals, 1);  // exceeds 2 and 24
}

// Scaling is set by hand here, without RefreshScaling, to test the formats alone. For P, 100 at
// one decimal is 10.0 and the shown value is three times that.
TEST_F(DataPointTest, ScalingOfFormats) {
  Scaling().voltDecimals = 2;
  Scaling().currentDecimals = 2;  // V + C - 3 = 1
  DataPoint* p = Find("P");
  p->raw = 100;
  FormatDataPoint(p, false);
  EXPECT_DOUBLE_EQ(p->value, 30.0);
  EXPECT_STREQ(p->valueText, "30.0");
  p->raw = 0xFF9C;  // -100 as a signed register
  FormatDataPoint(p, false);
  EXPECT_DOUBLE_EQ(p->value, -30.0);
  DataPoint* wp = Find("WP");
  wp->raw = static_cast<int32_t>(0xFFFFFFF6u);
  FormatDataPoint(wp, false);
  EXPECT_DOUBLE_EQ(wp->value, -1.0);
  DataPoint* snr = Find("SNR");
  // Does not fit a signed 32-bit raw, which therefore holds a negative number; the text has to
  // read it as unsigned.
  snr->raw = static_cast<int32_t>(3000000000u);
  FormatDataPoint(snr, false);
  EXPECT_STREQ(snr->valueText, "3000000000");
  DataPoint* fut = Find("FUT");  // times stored in tenths
  fut->raw = 25;
  FormatDataPoint(fut, false);
  EXPECT_DOUBLE_EQ(fut->value, 250);
  DataPoint* ug = Find("UG");
  ug->raw = 1;
  FormatDataPoint(ug, false);
  EXPECT_EQ(ug->value, 1);
  Scaling().voltDecimals = -1;  // large ratios: tens of volts
  DataPoint* u1 = Find("U1N/U12");
  u1->raw = 23;
  FormatDataPoint(u1, false);
  EXPECT_DOUBLE_EQ(u1->value, 230);
  EXPECT_STREQ(u1->valueText, "230");
}

TEST_F(DataPointTest, DeviceDateAndTimeTexts) {
  SetUserProfileValue("intl", "sShortDate", "dd.MM.yyyy");
  DataPoint* dat = Find("DAT");
  DataPoint* tim = Find("TIM");
  // 506 four-year cycles of 1461 days, then leap year 2024 and 2025 (2 * 365 + 1), then 40 days
  // from 1 January to 10 February: day 740037.
  dat->raw = 2026 / 4 * 1461 + 2 * 365 + 1 + 40;  // 2026-02-10
  tim->raw = 12 * 3600000 + 34 * 60000 + 56000;
  FormatDataPoint(dat, true);
  FormatDataPoint(tim, true);
  EXPECT_STREQ(dat->valueText, "10.02.2026");
  EXPECT_STREQ(tim->valueText, "12:34:56");
  FormatDataPoint(dat, false);
  EXPECT_STREQ(dat->valueText, std::to_string(dat->raw).c_str());
  SetUserProfileValue("intl", "sShortDate", "");
}

TEST_F(DataPointTest, EntryRoundingLimitsAndTheRatioMultiplier) {
  // A negative value rounds with 0.6: -1.45 at one decimal is stored as -15.
  DataPoint point = *Find("HYST");
  point.min = -100;
  point.value = -1.45;
  // -1.45 becomes -14.5, less 0.6 is -15.1, and the fraction is cut off.
  UnscaleDataPoint(&point, false);
  EXPECT_EQ(point.raw, -15);
  // UR = 1000.00 (raw 100000) is stored as 10000 with the multiplier 10.
  DataPoint* ur = Find("UR");
  DataPoint* un = Find("UN");
  // A ratio change rechecks UN, so it needs a voltage that stays within its limits at the new
  // decimals.
  un->raw = 23000;
  FormatDataPoint(un, false);  // 230.00 V while the ratio leaves 2 decimals
  ASSERT_EQ(un->value, 230.0);
  EXPECT_EQ(SetDataPointValue(ur, 1000.0), 1);
  EXPECT_EQ(ur->raw, 10000);
  EXPECT_EQ(Find("UR2")->raw, 10);
  EXPECT_STREQ(ur->valueText, "1000.00");
  FormatDataPoint(ur, false);
  EXPECT_DOUBLE_EQ(ur->value, 1000.0);
  EXPECT_EQ(SetDataPointValue(ur, 20000.0), 1);
  EXPECT_EQ(ur->raw, 20000);
  EXPECT_EQ(Find("UR2")->raw, 100);
  // Out of limits: warning, old value shown again.
  DataPoint* fn = Find("FN");
  fn->raw = 5000;
  EXPECT_EQ(SetDataPointValue(fn, 70.0), 0);
  EXPECT_EQ(g_warnings, 1);
  EXPECT_EQ(fn->raw, 5000);
  EXPECT_STREQ(fn->valueText, "50.00");
  EXPECT_EQ(SetDataPointValue(fn, 1e300), 0) << "a huge entry is refused, not wrapped";
  EXPECT_EQ(SetDataPointValue(fn, 49.5), 1);
  EXPECT_EQ(fn->raw, 4950);
}

// The voltage behind UN has to survive a ratio change: its raw value is worked out again for the
// new decimals, 23000 at two decimals becoming 230 at none.
TEST_F(DataPointTest, RatioChangeRechecksTheNominalVoltage) {
  DataPoint* ur = Find("UR");
  DataPoint* un = Find("UN");
  ur->raw = 100;  // 1.00
  RefreshScaling();
  ASSERT_EQ(Scaling().voltDecimals, 2);  // 100 exceeds 4 and 49
  un->raw = 23000;                        // 230.00 V
  FormatDataPoint(un, false);
  // A ratio of 100 leaves no decimals: 230 V is raw 230, within its limits.
  EXPECT_EQ(SetDataPointValue(ur, 100.0), 1);
  EXPECT_EQ(g_questions, 0);
  EXPECT_EQ(un->raw, 230);
  EXPECT_EQ(Scaling().voltDecimals, 0);
  // UN 1 V at a ratio of 1000 (tens of volts) rounds to raw 0, below its
  // minimum: the user is asked, and "no" keeps the old ratio.
  un->raw = 1;
  FormatDataPoint(un, false);
  g_answer = 0;
  EXPECT_EQ(SetDataPointValue(ur, 1000.0), 0);
  EXPECT_EQ(g_questions, 1);
  EXPECT_EQ(ur->raw, 10000);
  EXPECT_EQ(un->raw, 1);
  EXPECT_EQ(Scaling().voltDecimals, 0);
  // With yes, raw 1 at tens of volts now stands for 10 V instead of 1 V.
  g_answer = 1;
  EXPECT_EQ(SetDataPointValue(ur, 1000.0), 1);
  EXPECT_EQ(un->raw, 1) << "clamped to its minimum";
  EXPECT_EQ(Scaling().voltDecimals, -1);
}

TEST_F(DataPointTest, RunsOfConsecutiveRegisters) {
  // ReadDataPointRun is given its address, but WriteDataPointRun sends to the current found
  // device, so the list needs an entry.
  AddFoundDevice(2);
  DataPoint* par = ParameterTable();
  for (int r = 425; r <= 428; ++r) logger.regs[r] = static_cast<uint16_t>(r);
  // UL1 (425), UL1T (426-427) and UL2 (428) come in one exchange.
  int ul1 = 0;
  while (strcmp(par[ul1].name, "UL1")) ++ul1;
  ASSERT_EQ(ReadDataPointRun(2, par, ul1, 3), 1);
  ASSERT_EQ(logger.reads.size(), 1u);
  EXPECT_EQ(logger.reads[0], std::make_pair(425, 4));
  // Three rows fill four words because UL1T takes two, high half first: 426 * 65536 + 427 =
  // 27918763.
  EXPECT_EQ(par[ul1 + 1].raw, (426 << 16) | 427);
  // The 17 parameter rows have gaps: 42-45, 47-50, 61-62, 92-98.
  logger.reads.clear();
  ASSERT_EQ(ReadDataPointRun(2, par, 0, kParameterCount), 1);
  EXPECT_EQ(logger.reads.size(), 4u);
  // Writing: two-register values go high half first.
  par[ul1 + 1].raw = 0x00010002;
  ASSERT_EQ(WriteDataPointRun(par + ul1, 3), 1);
  ASSERT_EQ(logger.writes.size(), 1u);
  EXPECT_EQ(logger.writes[0].second, (std::vector<uint16_t>{425, 1, 2, 428}));
  ClearFoundDevices();
  EXPECT_EQ(WriteDataPointRun(par + ul1, 3), 0) << "no current device";
}

// RPLSMD is derived from RPULS: 0xFFFF gives mode 2 and 30 gives mode 1. ApplyRelayMode goes the
// other way, writing 0 for mode 0 and leaving the length alone for mode 1, and returns the old
// pulse so that SetRelayPulse can put it back.
TEST_F(DataPointTest, RelayPulseModeAndModeSubFields) {
  DataPoint* rpuls = Find("RPULS");
  DataPoint* mode = Find("RPLSMD");
  rpuls->raw = 0xFFFF;
  DeriveRelayMode(false);
  EXPECT_EQ(mode->raw, 2);
  EXPECT_EQ(SetDataPointValue(mode, 0), 1);
  int32_t old = ApplyRelayMode();
  EXPECT_EQ(old, 0xFFFF);
  EXPECT_EQ(rpuls->raw, 0);
  SetRelayPulse(old);
  rpuls->raw = 30;
  DeriveRelayMode(false);
  EXPECT_EQ(mode->raw, 1);
  ApplyRelayMode();
  EXPECT_EQ(rpuls->raw, 30);

  // The low two bits form the first field and the next two the second, so 0b0110 splits into 2 and
  // 1, while 1 and 3 join to 0b1011.
  Find("SMODE")->raw = 0b0110;
  SplitModeWord();
  EXPECT_EQ(ModeSubFields()[0].raw, 2);
  EXPECT_EQ(ModeSubFields()[1].raw, 1);
  ModeSubFields()[0].raw = 1;
  ModeSubFields()[1].raw = 3;
  JoinModeWord();
  EXPECT_EQ(Find("SMODE")->raw, 0b1011);
}

// Beyond filling the rows, the full read refreshes the scaling, derives the relay mode, splits the
// mode word and writes the clock text.
TEST_F(DataPointTest, ReadAllFromOneDevice) {
  EXPECT_EQ(ReadAllDataPoints(), 0) << "no device found";
  AddFoundDevice(2);
  logger.regs[42] = 400;   // UR 4.00
  logger.regs[97] = 1;     // UR2
  logger.regs[48] = 30;    // IR
  logger.regs[610] = 0xFFFF;
  logger.regs[54] = static_cast<uint16_t>(741449 >> 16);  // DAT 2029-12-23
  logger.regs[55] = static_cast<uint16_t>(741449 & 0xFFFF);
  logger.regs[522] = 0b0110;
  logger.regs[905] = 77;
  logger.regs[66] = 9;
  ASSERT_EQ(ReadAllDataPoints(), 1);
  EXPECT_EQ(Scaling().voltDecimals, 2);
  EXPECT_EQ(Scaling().currentDecimals, 1);
  // 65534 is no longer the 0xFFFF that marks mode 2, so the mode has to be derived before the
  // limits are applied.
  EXPECT_EQ(Find("RPLSMD")->raw, 2);
  EXPECT_EQ(Find("RPULS")->raw, 65534) << "clamped after the mode was taken";
  EXPECT_EQ(ModeSubFields()[0].raw, 2);
  EXPECT_EQ(Harmonics().y[0], 77);
  EXPECT_EQ(Find("LCD1")->raw, 9);
  EXPECT_NE(std::string(FoundDevices().dateTimeText).find("2029"), std::string::npos);
  for (const auto& read : logger.reads) EXPECT_LE(read.second, kMaxReadWords);
}

}  // namespace
