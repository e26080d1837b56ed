// Family O set-up rules: settings replies applied line by line, the settings
// and run command lines as a scripted meter receives them, and which
// controls are usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/family_o/k76_setup.h"
#include "tests/drivers/fake_k76_bus.h"
#include "tests/drivers/fake_vxl_meter.h"

namespace {

class K76SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldClock_ = SetTickCountHook(vt_test::SteppingClock);
    SetK76PortSystem(&bus);
    ResetK76State();
  }
  void TearDown() override {
    CloseK76Port();
    ResetK76State();
    SetK76PortSystem(nullptr);
    SetTickCountHook(oldClock_);
  }
  // Meters at 2 and 5 found on an open line; slot 1 (address 5) current.
  void Found() {
    bus.Meters[2];
    bus.Meters[5].Settings = {"0C3", "100", "115", "124", "131", "148", "1C2"};
    ASSERT_EQ(OpenK76Line(2, 1, nullptr), 2);
    SelectK76Slot(1);
    bus.Sent.clear();
  }
  vt_test::FakeK76Bus bus;

 private:
  TickCountHook oldClock_ = nullptr;
};

TEST(K76SettingLines, EachLineSelectsItsComboEntry) {
  struct Case {
    const char* line;
    int applied;
    int setting;  // index in K76SettingTable, -1 none
    int entry;
    int rangeMode;  // mode whose range changes, -1 none
    int range;
  } cases[] = {
      {"0C3", 1, 0, 7, 7, 4},   // mode entry 7, range '3' of list 3
      {"0D5", 1, 0, 8, 8, 2},   // list 4 is "035"
      {"0F2", 1, 0, 10, 10, 2},
      {"00X", 1, 0, 0, -1, 0},  // known mode, unknown range: the mode alone
      {"0Z1", 1, -1, 0, -1, 0}, // unknown mode: applied, nothing changes
      {"100", 1, 1, 0, -1, 0},
      {"117", 1, 2, 4, -1, 0},
      {"1C2", 1, 6, 1, -1, 0},
      {"1482", 1, 5, 2, -1, 0},  // letters after the third do not matter
      {"10X", 0, -1, 0, -1, 0},
      {"1c1", 0, -1, 0, -1, 0},  // commands compare with their case
      {"196", 0, -1, 0, -1, 0},  // the closing line
      // Short lines: a missing letter is no letter, not the text's end.
      {"0C", 1, 0, 7, -1, 0},    // the mode alone
      {"0", 1, -1, 0, -1, 0},    // a mode line without a mode
      {"10", 0, -1, 0, -1, 0},   // a setting without its letter
      {"", 0, -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    K76Settings s, before;
    ResetK76Settings(&s);
    before = s;
    EXPECT_EQ(ApplyK76SettingLine(c.line, &s), c.applied) << c.line;
    for (int i = 0; i < kK76SettingCount; ++i)
      EXPECT_EQ(s.Selection[i], i == c.setting ? c.entry : before.Selection[i]) << c.line << " setting " << i;
    for (int m = 0; m < kK76ModeCount; ++m)
      EXPECT_EQ(s.RangePerMode[m], m == c.rangeMode ? c.range : 0) << c.line << " mode " << m;
  }
}

TEST(K76SettingLines, CommandsCarryTheSelectedLetters) {
  K76Settings s;
  ResetK76Settings(&s);
  char commands[kK76SettingCount][kK76CommandSize];
  BuildK76SettingCommands(s, 0, 0, commands);
  const char* defaults[] = {"0009", "0101", "0111", "0120", "0130", "0140", "01C1"};
  for (int i = 0; i < kK76SettingCount; ++i) EXPECT_STREQ(commands[i], defaults[i]) << i;
  s.Selection[0] = 7;
  s.Selection[1] = 0;
  s.Selection[2] = 4;
  s.Selection[3] = 5;
  s.Selection[4] = 4;
  s.Selection[5] = 2;
  s.Selection[6] = 1;
  BuildK76SettingCommands(s, 7, 9, commands);
  const char* changed[] = {"00C8", "0100", "0117", "0129", "0134", "0148", "01C2"};
  for (int i = 0; i < kK76SettingCount; ++i) EXPECT_STREQ(commands[i], changed[i]) << i;
  // The range letter comes from the list of the mode the range combo shows.
  BuildK76SettingCommands(s, 8, 2, commands);
  EXPECT_STREQ(commands[0], "00C5");
  EXPECT_EQ(K76StartRate(0), 1);
  EXPECT_EQ(K76StartRate(4), 7);
  EXPECT_EQ(K76StartRate(-1), 5);
}

TEST(K76SettingLines, ControlsFollowTheDialogState) {
  struct Case {
    int control, state, all;
    bool enabled;
  } cases[] = {
      {1001, 0, 0, true},  {1002, 2, 0, true},  {1003, 1, 0, false}, {1004, 2, 0, true},
      {1010, 0, 0, false}, {1141, 1, 1, false}, {1141, 2, 0, true},  {1011, 0, 0, false},
      {1011, 1, 0, true},  {1145, 2, 0, true},  {1142, 0, 0, false}, {1142, 0, 1, true},
      {1143, 1, 0, true},  {1144, 2, 0, true},  {1144, 0, 1, true},  {1145, 0, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K76ControlEnabled(c.control, c.state, c.all), c.enabled)
        << c.control << " state " << c.state << " all " << c.all;
}

TEST_F(K76SetupTest, SettingsAreReadAndSentToTheCurrentDevice) {
  Found();
  K76Settings s;
  ASSERT_EQ(ReadK76Settings(&s, 0), 1);
  EXPECT_EQ(s.Selection[0], 7);
  EXPECT_EQ(s.RangePerMode[7], 4);
  const int want[] = {7, 0, 2, 4, 1, 2, 1};
  for (int i = 0; i < kK76SettingCount; ++i) EXPECT_EQ(s.Selection[i], want[i]) << i;
  const std::vector<std::string> asked = bus.SentTo('5');
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "2C2");

  bus.Sent.clear();
  EXPECT_EQ(SendK76Settings(s, 7, 4), 7);
  EXPECT_EQ(bus.Sent, (std::vector<std::string>{"50C3", "5100", "5115", "5124", "5131", "5148", "51C2"}));

  // A meter that does not answer, or whose reply names nothing known.
  bus.Meters[5].Settings = {"x", "ZZZ"};
  EXPECT_EQ(ReadK76Settings(&s, 0), 0);
  bus.Meters.erase(5);
  EXPECT_EQ(ReadK76Settings(&s, 0), 0);
  EXPECT_EQ(s.Selection[1], 1);  // back at the defaults
  // Without a line: nothing is sent, the defaults stand.
  CloseK76Port();
  bus.Sent.clear();
  EXPECT_EQ(ReadK76Settings(&s, 1), 1);
  EXPECT_EQ(SendK76Settings(s, 0, 0), 0);
  EXPECT_TRUE(bus.Sent.empty());
}

TEST_F(K76SetupTest, RunCommandsGoToTheDeviceOrToAll) {
  Found();
  struct Case {
    int action, all, rate;
    std::vector<std::string> sent;
  } cases[] = {
      {kK76RunStart, 0, 5, {"5190", "5115", "5160", "5191"}},
      {kK76RunStart, 1, 1, {"0190", "0111", "0160", "0191"}},
      {kK76RunStop, 0, 5, {"5190"}},
      {kK76RunStop, 1, 5, {"0190"}},
      {kK76RunClear, 1, 5, {"0190", "0194"}},
      {kK76RunClear, 0, 5, {"5190", "5194"}},
  };
  for (const Case& c : cases) {
    bus.Sent.clear();
    SendK76RunCommand(c.action, c.all, c.rate);
    EXPECT_EQ(bus.Sent, c.sent) << c.action << " all " << c.all;
  }
  // No purge came while a command was still on its way.
  EXPECT_EQ(bus.EarlyPurges, 0);
}

}  // namespace
