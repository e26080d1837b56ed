/*
 * Checks what the set-up window shows, without a window. A test puts devices and a state into the
 * shared MeterDialog and MeterSetup, then reads back what FillAddressBox, DeviceVersionText and
 * SetupControlStates make of them. SetFoundDevices comes before ChooseEntry, since an entry is an
 * index into that list. Texts come from RecordingUi, where a number without a text reads as T and
 * the number, such as T21850.
 */
#include "drivers/family_i/portable/meter_setup_view.h"

#include <gtest/gtest.h>

#include <map>

#include "drivers/family_i/portable/meter_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;

class SetupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreMeterTables();
    MeterSetup().ui = &ui;
    MeterDialog() = MeterDialogModel();
    ui.texts[21001] = "K75";
    ui.texts[21000] = "K73";
    ui.texts[21006] = "K68..K72";
    ui.texts[21007] = "K%d";
  }
  // The shared set-up outlives the fixture, so its pointer to ui must go before ui is destroyed.
  void TearDown() override { MeterSetup().ui = nullptr; }
  // A snapshot: take it again after each change of state or choice. Indexing the map with an id it
  // lacks gives false, so an EXPECT_FALSE also passes for a control that is not listed.
  std::map<int, bool> States() {
    std::map<int, bool> m;
    for (const auto& s : SetupControlStates()) m[s.first] = s.second;
    return m;
  }
  RecordingUi ui;
};

TEST_F(SetupWindow, ADemonstrationSearchListsEightDevices) {
  SetFoundDevices(DemoDevices());
  const AddressBox box = FillAddressBox();
  EXPECT_EQ("8", box.countText);
  EXPECT_EQ((std::vector<std::string>{"3", "7", "9", "12", "T21850", "T21869", "T21917", "T21918"}), box.entries);
  EXPECT_EQ(0, box.selected);
  // No entry was chosen yet: class 4 already follows from the preselected entry 0, a K75.
  EXPECT_EQ(4, MeterSetup().kindClass);
  ChooseEntry(0);
  EXPECT_EQ("K75 1.1", DeviceVersionText());
  ChooseEntry(2);
  EXPECT_EQ("K69", DeviceVersionText());
  EXPECT_EQ(1, MeterSetup().kindClass);
  ChooseEntry(1);
  EXPECT_EQ("K73", DeviceVersionText());
  ChooseEntry(3);
  EXPECT_EQ("K75 1.3", DeviceVersionText());
  ChooseEntry(5);
  EXPECT_EQ("- - - -", DeviceVersionText());
  EXPECT_EQ(0, MeterSetup().kindClass);
  // The list's choice stays within the list.
  MeterDialog().listSelected = 12;
  EXPECT_EQ(7, FillAddressBox().selected);
  // An empty list has no last index to fall back on, so the choice is -1 and the count text is
  // empty, not "0".
  SetFoundDevices({});
  const AddressBox none = FillAddressBox();
  EXPECT_EQ(-1, none.selected);
  EXPECT_EQ("", none.countText);
}

TEST_F(SetupWindow, VersionTextOfALoadedFileWithoutADevice) {
  for (auto c : std::vector<std::pair<uint8_t, std::string>>{
           {1, "K68..K72"}, {2, "K73"}, {4, "K75"}, {8, "K75 1.2+"}, {0, "- - - -"}}) {
    MeterSetup().kindClass = c.first;
    EXPECT_EQ(c.second, DeviceVersionText());
  }
}

TEST_F(SetupWindow, ButtonsFollowWhatIsShown) {
  SetFoundDevices(DemoDevices());
  MeterDialog().demonstration = true;
  auto s = States();
  EXPECT_FALSE(s[1602]);  // nothing chosen
  EXPECT_FALSE(s[1002]);
  EXPECT_TRUE(s[1612]);
  EXPECT_FALSE(s[1605]);
  EXPECT_TRUE(s[1001]);
  ChooseEntry(2);  // class 1
  s = States();
  EXPECT_TRUE(s[1602]);
  EXPECT_FALSE(s[1603]);
  MeterDialog().state = kShowsMeter;
  s = States();
  for (int id : {1603, 1605, 1606, 1607, 1608, 1609, 1610, 1611, 1613, 1614}) EXPECT_TRUE(s[id]) << id;
  MeterDialog().state = kShowsFile;
  s = States();
  for (int id : {1605, 1606, 1607, 1608, 1613, 1614}) EXPECT_TRUE(s[id]) << id;
  for (int id : {1603, 1609, 1610, 1611}) EXPECT_FALSE(s[id]) << id;
  // Class 2: no generator, no memory clearing.
  ChooseEntry(1);
  MeterDialog().state = kShowsMeter;
  s = States();
  EXPECT_FALSE(s[1608]);
  EXPECT_FALSE(s[1611]);
  // The other devices: the scanner, 74C and 73I open their own set-ups
  // (no multimeter file for them); the adapter's is the program's.
  for (int entry : {5, 6, 7}) {
    ChooseEntry(entry);
    s = States();
    EXPECT_TRUE(s[1602]) << entry;
    EXPECT_FALSE(s[1612]) << entry;
  }
  // Here s still holds the states of entry 7, the last of the loop.
  EXPECT_TRUE(s[1627]);
  EXPECT_TRUE(s[1628]);
  ChooseEntry(4);
  EXPECT_FALSE(States()[1602]);
  // The program's link: no port to choose, and no text-speaking instruments.
  MeterDialog().demonstration = false;
  MeterDialog().comIndex = -1;
  MeterDialog().borrowed = true;
  s = States();
  EXPECT_FALSE(s[1001]);
  EXPECT_FALSE(s[1627]);
  EXPECT_FALSE(s[1628]);
  ChooseEntry(6);
  EXPECT_FALSE(States()[1602]);
  ChooseEntry(5);
  EXPECT_TRUE(States()[1602]);
}

TEST_F(SetupWindow, SendingToAnAddressListsIt) {
  // In demonstration mode a send succeeds without traffic, so a bus without a link is enough to
  // test the listing.
  MeterBus demo;
  demo.demonstration = true;
  SetFoundDevices(DemoDevices());
  ChooseEntry(0);
  EXPECT_EQ(1, SendToAddress(demo, 5));
  // The new address goes behind the eight demonstration devices. It is listed as kind 10, whose
  // class is 4, the class of the chosen entry 0.
  ASSERT_EQ(9, MeterDialog().count);
  EXPECT_EQ(5, MeterDialog().found[8].address);
  EXPECT_EQ(10, MeterDialog().found[8].kind);
  EXPECT_EQ(1, SendToAddress(demo, 3));  // listed already
  EXPECT_EQ(9, MeterDialog().count);
  // A scanner's entry holds its list position, not an address.
  EXPECT_EQ(1, SendToAddress(demo, 0));
  EXPECT_EQ(10, MeterDialog().count);
  for (int a = 20; MeterDialog().count < 15; ++a) SendToAddress(demo, a);
  // The list is full at 15 entries. A further address takes over the last one, index 14, and the
  // count stays.
  EXPECT_EQ(1, SendToAddress(demo, 14));
  EXPECT_EQ(15, MeterDialog().count);
  EXPECT_EQ(14, MeterDialog().found[14].address);
}

}  // namespace
