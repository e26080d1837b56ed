#include "acquisition/channel_setup.h"
#include "acquisition/rx_rings.h"
#include "acquisition/send_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/link_state.h"

namespace {

void Texts(int id, char* out, int size) {
  const char* t = id == 7472 ? "Dev" : id == 7473 ? "In" : "";
  std::snprintf(out, static_cast<size_t>(size), "%s", t);
}

std::string Item(int family, int32_t index, int prefix, const SourceTextContext& c) {
  char out[128];
  SourceItemText(family, index, prefix, c, out, sizeof out);
  return out;
}

TEST(ChannelSetupSources, ItemTextsOfEachFamily) {
  static char names[10][32][32] = {};
  std::strcpy(names[1][2], "Voltage L1");
  const int32_t addresses[10] = {5, 17, 30, -1, -1, -1, -1, -1, -1, -1};
  SourceTextContext c;
  c.loadText = Texts;
  c.busAddresses = addresses;
  c.familyRNames = names;
  struct Case {
    int family;
    int32_t index;
    int prefix;
    const char* text;
  } cases[] = {
      {kLinkFamilyI, 0, 0, "In1"},
      {kLinkFamilyI, 7, 1, "Dev2.In4"},
      {kLinkFamilyI, 1039, 1, "Dev10.In4"},  // automatic input choice: 1000 + 39
      // Family K without the driver's names: the data point's number, after
      // the device's bus address.
      {kLinkFamilyK, 0, 0, "4"},
      {kLinkFamilyK, 26, 0, "89"},
      {kLinkFamilyK, 27, 0, "132"},
      {kLinkFamilyK, 149, 0, "254"},
      {kLinkFamilyK, 150, 0, "260"},
      {kLinkFamilyK, 273 + 18, 1, "17.76"},
      {kLinkFamilyK, 2 * 273 + 272, 1, "30.382"},
      {kLinkFamilyR, 32 + 2, 1, "2.Voltage L1"},
      {kLinkFamilyR, 5, 0, "#6"},
      {kLinkFamilyR, 9 * 32 + 31, 1, "10.#32"},
      {kLinkFamilyA, 3, 1, ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Item(k.family, k.index, k.prefix, c), k.text) << k.family << " " << k.index;
}

TEST(ChannelSetupSources, FamilyKTakesTheDriversNameWhenItHasOne) {
  SourceTextContext c;
  c.dataPointName = [](int code, char* out, int size) {
    if (code != 76) return 0;
    std::snprintf(out, static_cast<size_t>(size), "P total");
    return 1;
  };
  EXPECT_EQ(Item(kLinkFamilyK, 18, 0, c), "P total");
  EXPECT_EQ(Item(kLinkFamilyK, 19, 0, c), "78");
}

TEST(ChannelSetupSources, FamilyOShowsTheFunctionsUnitAndCoupling) {
  SourceTextContext c;
  struct Case {
    const char* unit;
    char coupling;
    const char* text;
  } cases[] = {{"V", 'A', "V AC"}, {"V", 'D', "V DC"}, {"A", 'X', "A ACDC"}, {"Ohm", ' ', "Ohm"}, {"", 'A', ""}};
  for (const Case& k : cases) {
    c.unitText = k.unit;
    c.coupling = k.coupling;
    EXPECT_EQ(Item(kLinkFamilyO, 0, 1, c), k.text) << k.unit << k.coupling;
  }
}

TEST(ChannelSetupSources, RangesAndEntriesPerFamily) {
  // Family K with three valid bus addresses lists three devices.
  const int32_t addresses[10] = {5, 17, 30, -1, 40, -1, -1, -1, -1, -1};
  EXPECT_EQ(ValidAddressCount(addresses), 3);
  EXPECT_EQ(SourceDeviceCount(kLinkFamilyK, 3), 3);
  EXPECT_EQ(SourceDeviceCount(kLinkFamilyK, 14), 10);
  char text[16];
  SourceDeviceText(kLinkFamilyK, 2, addresses, text, sizeof text);
  EXPECT_STREQ(text, "30");
  SourceDeviceText(kLinkFamilyI, 2, nullptr, text, sizeof text);
  EXPECT_STREQ(text, "3.");

  struct Case {
    int family;
    int32_t entry;
    bool inRange;
  } cases[] = {
      {kLinkFamilyI, 0, true},      {kLinkFamilyI, 39, true},      {kLinkFamilyI, 40, false},
      {kLinkFamilyI, -1, false},    {kLinkFamilyK, 3 * 273 - 1, true},
      // Entries of the automatic input choice keep their device and input:
      // opening the dialog after a measurement must not reset them.
      {kLinkFamilyI, 1039, true},   {kLinkFamilyI, 2003, true},    {kLinkFamilyI, 1040, false},
      {kLinkFamilyI, 3000, false},
      {kLinkFamilyK, 3 * 273, false}, {kLinkFamilyR, 319, true},   {kLinkFamilyR, 320, false},
      {kLinkFamilyO, 0, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SourceEntryInRange(k.family, k.entry, 3), k.inRange) << k.family << " " << k.entry;

  EXPECT_EQ(SourceEntryOf(kLinkFamilyI, 2, 3, 0), 11);
  EXPECT_EQ(SourceEntryOf(kLinkFamilyK, 2, 5, 3), 2 * 273 + 5);
  EXPECT_EQ(SourceEntryOf(kLinkFamilyK, 3, 0, 3), -1);  // beyond the valid addresses
  EXPECT_EQ(SourceEntryOf(kLinkFamilyR, 10, 0, 0), -1);
  EXPECT_EQ(SourceEntryOf(kLinkFamilyI, 0, 4, 0), -1);
}

TEST(ChannelSetupNames, TrimmedToThirtyWithoutTrailingBlanks) {
  char out[64];
  TrimChannelName("Boiler   ", out, sizeof out);
  EXPECT_STREQ(out, "Boiler");
  TrimChannelName("123456789012345678901234567890XYZ", out, sizeof out);
  EXPECT_STREQ(out, "123456789012345678901234567890");
  TrimChannelName("12345678901234567890123456789 X", out, sizeof out);
  EXPECT_STREQ(out, "12345678901234567890123456789");
  TrimChannelName("   ", out, sizeof out);
  EXPECT_STREQ(out, "");
  TrimChannelName(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST(ChannelSetupOk, AdapterServesSixDevicesAndEachSourceOnce) {
  struct Case {
    const char* name;
    uint32_t checked;
    int32_t map[10];
    uint32_t kept;
  } cases[] = {
      // Channels 1 to 10 on seven devices: the channel of the seventh new
      // device is off, later channels of known devices stay.
      {"seventh device", 0x3FF, {0, 4, 8, 12, 16, 20, 24, 1, 5, 9}, 0x3BF},
      // The later of two channels with one source is off.
      {"same source", 0x0F, {0, 1, 0, 2}, 0x0B},
      // The automatic input choice (1000 + entry) names the same input.
      {"automatic choice", 0x03, {5, 1005}, 0x01},
      // Unchecked channels neither count nor block.
      {"unchecked", 0x0A, {0, 0, 4, 0}, 0x0A & ~0x08u},
      {"nothing", 0, {0}, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(AdapterChannelMask(k.checked, k.map), k.kept) << k.name;
}

TEST(ChannelSetupFiles, EntriesAndDefaultSlots) {
  char out[80];
  FileChannelEntryText("Ch", 11, 1, "Pump", 1, out, sizeof out);
  EXPECT_STREQ(out, "Ch12* Pump");
  FileChannelEntryText("Ch", 0, 0, "Pump", 0, out, sizeof out);
  EXPECT_STREQ(out, "Ch1 ");
  // Thirty channels, channels 3, 12 and 29 hold data: they come first.
  uint8_t marked[30] = {};
  marked[2] = marked[11] = marked[28] = 1;
  int32_t slots[10];
  DefaultFileSlots(marked, 30, slots);
  const int32_t expected[10] = {2, 11, 28, 0, 1, 3, 4, 5, 6, 7};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(slots[n], expected[n]) << n;
}

LinkGroupInput Input(int family, int state, int linkMode, int request) {
  LinkGroupInput in;
  in.family = family;
  in.state = state;
  in.linkMode = linkMode;
  in.request = request;
  return in;
}

TEST(ChannelSetupLinkGroup, FamilyIAdapterAndSendMode) {
  LinkGroupView v = LinkGroupFor(Input(kLinkFamilyI, 0, 2, kCsLinkAdapter));
  EXPECT_EQ(v.linkMode, 2);
  EXPECT_TRUE(v.adapterRadioShown && v.sendRadioShown && v.swapLinkRadios);
  EXPECT_TRUE(v.speedShown && v.speedEnabled && v.portComboShown && v.portComboEnabled);
  EXPECT_FALSE(v.portLabelShown || v.speedKShown || v.speedOShown || v.addressTableShown);

  v = LinkGroupFor(Input(kLinkFamilyI, 0, 2, kCsLinkSend));
  EXPECT_EQ(v.linkMode, 3);
  EXPECT_EQ(v.checkedRadio, kCsLinkSend);
  EXPECT_FALSE(v.speedShown);
  EXPECT_TRUE(v.portComboShown);
}

TEST(ChannelSetupLinkGroup, OtherFamiliesHaveNoSendMode) {
  struct Case {
    int family;
    bool k, o, table;
  } cases[] = {{kLinkFamilyK, true, false, true}, {kLinkFamilyO, false, true, false}, {kLinkFamilyR, false, false, false}};
  for (const Case& c : cases) {
    LinkGroupView v = LinkGroupFor(Input(c.family, 0, 3, kCsLinkSend));
    EXPECT_EQ(v.linkMode, 2) << c.family;
    EXPECT_FALSE(v.sendRadioShown || v.adapterRadioShown || v.speedShown) << c.family;
    EXPECT_TRUE(v.portLabelShown && v.portComboShown) << c.family;
    EXPECT_EQ(v.speedKShown, c.k);
    EXPECT_EQ(v.speedOShown, c.o);
    EXPECT_EQ(v.addressTableShown, c.table);
  }
  // Family A: neither link button nor speeds.
  LinkGroupView a = LinkGroupFor(Input(kLinkFamilyA, 0, 3, kCsLinkSend));
  EXPECT_EQ(a.linkMode, 2);
  EXPECT_FALSE(a.adapterRadioShown || a.sendRadioShown || a.speedShown);
}

TEST(ChannelSetupLinkGroup, FileAndOnlineStatesLockTheLink) {
  LinkGroupInput in = Input(kLinkFamilyK, 1, 2, kCsLinkAdapter);
  in.fileChannels = 4;
  in.fileBlocks = 1;
  in.converters = 3;
  LinkGroupView v = LinkGroupFor(in);
  EXPECT_FALSE(v.portComboEnabled || v.testEnabled || v.speedKEnabled || v.addressTableEnabled ||
               v.converterEnabled || v.channelBoxesEnabled);
  // A file of thirty channels in one block keeps its channel boxes usable
  // (they are replaced by the file-channel lists).
  in.fileChannels = 30;
  EXPECT_TRUE(LinkGroupFor(in).channelBoxesEnabled);
  in.fileBlocks = 3;
  EXPECT_FALSE(LinkGroupFor(in).channelBoxesEnabled);
}

TEST(ChannelSetupLinkGroup, ConverterGroup) {
  // Without converters the list is hidden.
  EXPECT_FALSE(LinkGroupFor(Input(kLinkFamilyK, 0, 2, 0)).converterShown);

  // Family I on the adapter is direct: a modem choice is dropped and hung up.
  LinkGroupInput in = Input(kLinkFamilyI, 0, 2, kCsLinkAdapter);
  in.converters = 1;
  in.connectionType = kConnectionModem;
  LinkGroupView v = LinkGroupFor(in);
  EXPECT_TRUE(v.converterShown);
  EXPECT_FALSE(v.converterEnabled);
  EXPECT_TRUE(v.hangUp);
  EXPECT_EQ(v.connectionType, kConnectionDirect);

  // In send mode the modem stays; with the link up the port and the link
  // buttons are locked.
  in.request = kCsLinkSend;
  in.remoteEstablished = 1;
  v = LinkGroupFor(in);
  EXPECT_TRUE(v.converterEnabled);
  EXPECT_EQ(v.connectionType, kConnectionModem);
  EXPECT_FALSE(v.portComboEnabled || v.linkRadiosEnabled);
  in.remoteEstablished = 0;
  v = LinkGroupFor(in);
  EXPECT_TRUE(v.portComboEnabled && v.linkRadiosEnabled);

  // Family K over a modem: no speed choice; over the network box no port.
  in = Input(kLinkFamilyK, 0, 2, 0);
  in.converters = 3;
  in.connectionType = kConnectionModem;
  v = LinkGroupFor(in);
  EXPECT_FALSE(v.speedKEnabled);
  EXPECT_TRUE(v.portComboEnabled);
  in.connectionType = kConnectionNetBox;
  v = LinkGroupFor(in);
  EXPECT_TRUE(v.speedKEnabled);
  EXPECT_FALSE(v.portComboEnabled);
}

TEST(ChannelSetupButtons, FamilySpecificButtonsAndChoices) {
  EXPECT_TRUE(NameAfterSourceShown(kLinkFamilyR, 0));
  EXPECT_FALSE(NameAfterSourceShown(kLinkFamilyR, 2));
  EXPECT_FALSE(NameAfterSourceShown(kLinkFamilyO, 0));
  EXPECT_TRUE(AdviceButtonShown(kLinkFamilyI, 0));
  EXPECT_FALSE(AdviceButtonShown(kLinkFamilyI, 1));
  EXPECT_FALSE(AdviceButtonShown(kLinkFamilyK, 0));
  EXPECT_TRUE(BarButtonShown(kLinkFamilyK));
  EXPECT_FALSE(BarButtonEnabled(1, 1));
  EXPECT_TRUE(BarButtonEnabled(1, 2));
  EXPECT_TRUE(BarButtonEnabled(0, 0));
  EXPECT_EQ(ConnectionTypeOfSelection(1), 1);
  EXPECT_EQ(ConnectionTypeOfSelection(2), 2);
  EXPECT_EQ(ConnectionTypeOfSelection(-1), 0);
  EXPECT_EQ(ConnectionTypeOfSelection(3), 0);
}

TEST(ChannelSetupPorts, MultiPortChoice) {
  MultiPortChoice m{1, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const int ports[] = {5, 0, 7, 300, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  TakeMultiPortChoice(1, ports, 13, m);
  EXPECT_EQ(m.On, 1);
  const int32_t expected[10] = {5, 7, 9, 10, 11, 12, 13, 14, 15, 16};  // at most ten
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m.Ports[i], expected[i]) << i;
  // "USB-COM" switches the list off and keeps its numbers.
  TakeMultiPortChoice(0, ports, 13, m);
  EXPECT_EQ(m.On, 0);
  EXPECT_EQ(m.Ports[0], 5);
  // "SEL-COM" with nothing selected stays off.
  TakeMultiPortChoice(1, ports, 0, m);
  EXPECT_EQ(m.On, 0);
  EXPECT_EQ(m.Ports[0], 0);
}

TEST(ChannelSetupDetection, MapFromInputsSeen) {
  struct Case {
    const char* name;
    uint8_t seen[10];
    int made;
    int32_t map[10];
  } cases[] = {
      {"first inputs", {0x1, 0, 0x2}, 2, {0, 9, 0}},
      {"further inputs", {0x5, 0x8}, 3, {0, 2, 7}},
      // Ten devices each with two inputs: only the first inputs fit.
      {"ten devices",
       {0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3},
       10,
       {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}},
      // Three devices of four inputs: twelve would be too many; the first
      // two keep all four, the last one gets the two that are left.
      {"room for the last device", {0xF, 0xF, 0xF}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // Room is kept for the first input of every device to come.
      {"first inputs kept", {0xF, 0xF, 0x1, 0x1, 0x1, 0x1}, 10, {0, 1, 2, 3, 4, 5, 8, 12, 16, 20}},
      {"nothing found", {0}, 0, {0}},
  };
  for (Case& k : cases) {
    int32_t map[10];
    for (int32_t& e : map) e = 77;
    EXPECT_EQ(MapFromInputsSeen(k.seen, 10, map), k.made) << k.name;
    for (int n = 0; n < 10; ++n) EXPECT_EQ(map[n], k.map[n]) << k.name << " " << n;
  }
}

TEST(ChannelSetupDetection, InputsSeenComeFromTheLinkModesOwnSource) {
  // Through the adapter the stream's inputs per device count; in send mode
  // the sub-channels each found channel's meter delivered.
  AdapterStreamState() = AdapterStreamRecord();
  AdapterStreamState().InputsSeen[0] = 0x3;
  AdapterStreamState().InputsSeen[1] = 0x1;
  SendMode() = SendModeState();
  SendMode().Channels[0].Address = 1;
  SendMode().Channels[0].SubSeen = 0x1;
  SendMode().Channels[1].Address = 2;
  SendMode().Channels[1].SubSeen = 0x1;
  SendMode().Channels[2].Address = 3;
  SendMode().Channels[2].SubSeen = 0x1;  // not found by the test
  struct Case {
    int linkMode;
    uint8_t seen[3];
  } cases[] = {{kLinkModeAdapter, {0x3, 0x1, 0}}, {kLinkModeSendMode, {0x1, 0x1, 0}}};
  for (const Case& c : cases) {
    uint8_t seen[10];
    InterfaceTestInputsSeen(c.linkMode, 0x3, seen);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(seen[d], c.seen[d]) << c.linkMode << " " << d;
  }
  int32_t map[10];
  uint8_t seen[10];
  InterfaceTestInputsSeen(kLinkModeSendMode, 0x3, seen);
  EXPECT_EQ(MapFromInputsSeen(seen, 10, map), 2);
  EXPECT_EQ(map[1], 4) << "the second meter keeps its channel";
  SendMode() = SendModeState();
  AdapterStreamState() = AdapterStreamRecord();
}

TEST(ChannelSetupDetection, TestMaskLeavesOutUnusableEntries) {
  const int32_t map[10] = {0, 273, 600, 819, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(TestMaskFromMap(kLinkFamilyK, map, 2), 0x3F3u);  // 600 and 819 lie beyond two addresses
  const int32_t bad[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(TestMaskFromMap(kLinkFamilyR, bad, 0), 1u);  // channel 1 stays on
  EXPECT_EQ(TestMaskFromMap(kLinkFamilyO, bad, 0), 0x3FFu);
}

TEST(InterfaceTestFields, PortLinesBlinkTheirMark) {
  char out[64];
  struct Case {
    TestPortLine line;
    const char* text;
  } cases[] = {
      {{kLinkFamilyI, 3, 0, 0, 0, 0}, "COM3"},
      {{kLinkFamilyI, 3, 0, 0, 1, 0}, "COM3 \xBB"},
      {{kLinkFamilyI, 3, 0, 0, 1, 1}, "COM3  \xBB"},
      {{kLinkFamilyR, 1, 0, 0, 0, 0}, "USB-COM"},
      {{kLinkFamilyR, 1, 1, 0, 1, 0}, "SEL-COM \xBB"},
      {{kLinkFamilyK, 1, 0, 1, 0, 0}, "Box"},
  };
  for (const Case& c : cases) {
    TestPortText(c.line, "Box", out, sizeof out);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(InterfaceTestFields, ChannelLinesAndFoundMask) {
  char out[64];
  TestChannelText(kLinkFamilyI, "Chan", 2, 0, "V", 'A', out, sizeof out);
  EXPECT_STREQ(out, "Chan3  V AC");
  TestChannelText(kLinkFamilyI, "Chan", 9, 0, "", 'A', out, sizeof out);
  EXPECT_STREQ(out, "Chan10 ");
  TestChannelText(kLinkFamilyK, "Dev", 0, 17, "kW", 'C', out, sizeof out);
  EXPECT_STREQ(out, "Dev 17  kW ACDC");
  TestChannelText(kLinkFamilyO, "Chan", 0, 0, "A", 'X', out, sizeof out);
  EXPECT_STREQ(out, "Chan1  A");
  char label[8];
  TestLabelText("Channel", label, sizeof label);
  EXPECT_STREQ(label, "Chan");

  // A channel whose frames stop leaves as soon as the no-data warning names it.
  uint32_t found = TestFoundMask(0, 0x5, 0);
  EXPECT_EQ(found, 0x5u);
  found = TestFoundMask(found, 0, 0x4);
  EXPECT_EQ(found, 0x1u);
  EXPECT_EQ(TestFoundMask(found, 0x4, 0x4), 0x1u);
}

}  // namespace
