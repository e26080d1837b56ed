// Channel model: family selection, masks, view sets and record initialisation.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/function_tables.h"

namespace {

// A host that records what the channel model asks of the rest of the program.
class FakeHost : public ChannelModelHost {
 public:
  // Settings that the model reads and may write back through the setters; a test sets them before
  // a call and reads the outcome here. The counters below run on for the whole test.
  double interval = 1.0;
  int link_mode = 2;
  int connection = 0;
  int single_port = -1;
  int usb_cleared = 0;
  int demo = 0;
  int driver_name = 0;
  int driver_loaded = 0;
  int has_open_ic = 0;
  int open_ic_mask = 0;
  int bus_normalised = 0;
  int remote_ended = 0;
  int menu_rebuilt = 0;
  int readout_cleared = 0;
  int run_reset = 0;
  int run_settings_reset = 0;
  int separator_read = 0;
  int alloc_result = 1;
  std::vector<int> display_reset, scale_cleared, lut_cleared;
  SampleValue levels[kInputChannels][2] = {};

  double SamplingInterval() override { return interval; }
  void SetSamplingInterval(double s) override { interval = s; }
  int LinkMode() override { return link_mode; }
  void SetLinkMode(int m) override { link_mode = m; }
  int ConnectionType() override { return connection; }
  void SetConnectionType(int t) override { connection = t; }
  void SetSinglePortIndex(int i) override { single_port = i; }
  void ClearUsbPortFlag() override { ++usb_cleared; }
  int DemoMode() override { return demo; }
  int DriverFamilyNameId() override { return driver_name; }
  int DriverLoaded() override { return driver_loaded; }
  // With has_open_ic at 0 the mask is left unwritten, so a caller may use it only after a result
  // of 1.
  int DriverOpenIcMask(int* mask) override {
    if (!has_open_ic) return 0;
    *mask = open_ic_mask;
    return 1;
  }
  void NormaliseBusAddressTable() override { ++bus_normalised; }
  void EndRemoteConnection() override { ++remote_ended; }
  void RebuildReadMemoryMenuText() override { ++menu_rebuilt; }
  void ClearMemoryReadoutStates() override { ++readout_cleared; }
  void ResetRunState() override { ++run_reset; }
  void ResetRunSettings() override { ++run_settings_reset; }
  void ReadDecimalSeparator() override { ++separator_read; }
  // Hands out the address of the stored level: the model changes it in place and the tests read
  // the change from levels.
  SampleValue* TriggerLevel(int channel, int which) override { return &levels[channel][which]; }
  int AllocDisplayRecords() override { return alloc_result; }
  void FreeDisplayRecords() override {}
  void ResetDisplayRecord(int channel) override { display_reset.push_back(channel); }
  void ClearScaleState(int channel) override { scale_cleared.push_back(channel); }
  void ClearLutState(int channel) override { lut_cleared.push_back(channel); }
};

class ChannelModelTest : public testing::Test {
 protected:
  // The model state is global, so each test starts it afresh; otherwise the family, masks and view
  // sets of one test would reach the next.
  void SetUp() override {
    previous_ = SetChannelModelHost(&host_);
    // Other suites may leave their channel table behind: free it, not drop it.
    FreeChannelTable();
    ChannelModel() = ChannelModelState();
  }
  // The table is freed before the state is overwritten, because the state holds the pointer to it.
  // The earlier host is put back because host_ ends with the fixture.
  void TearDown() override {
    FreeChannelTable();
    SetChannelModelHost(previous_);
    ChannelModel() = ChannelModelState();
  }
  // M_Init works from the stored Family, hence the order. Nothing else is reset here, so tests can
  // select families in turn and watch what carries over.
  void SelectFamily(int family) {
    ChannelModel().Family = family;
    M_Init();
  }

  FakeHost host_;
  ChannelModelHost* previous_ = nullptr;
};

TEST_F(ChannelModelTest, MInitSetsTheFamilyDisplayConstants) {
  struct Case {
    int family;
    double grid, finest;
    int digits, owns_ports, entries;
    const char* input_template;
  };
  const Case cases[] = {
      {kFamilyA, 0.05, 0.05, 5, 0, 29, "00000-. M"},  {kFamilyI, 0.05, 0.0005, 6, 0, 107, "000000-. M"},
      {kFamilyK, 1.0, 0.05, 5, 0, 51, "00000-. M"},   {kFamilyO, 0.1, 0.05, 7, 0, 19, "0000000-. M"},
      {kFamilyR, 1.0, 0.05, 6, 1, 107, "000000-. M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    SelectFamily(c.family);
    const ChannelModelState& m = ChannelModel();
    EXPECT_EQ(m.TimeGrid, c.grid);
    EXPECT_EQ(m.FinestMemoryStep, c.finest);
    EXPECT_EQ(m.Digits, c.digits);
    EXPECT_EQ(m.TextWidth, c.digits + 2);
    EXPECT_EQ(m.DriverOwnsPorts, c.owns_ports);
    EXPECT_EQ(m.FunctionCount, c.entries);
    EXPECT_EQ(FunctionEntryCount(), c.entries);
    // The count leaves out the CAL row that follows LUT. Family A with 29 entries has LUT in row
    // 28 and CAL in row 29; rows 30 and -1 give null.
    EXPECT_STREQ(FunctionRow(c.entries - 1)->Unit, "LUT");
    EXPECT_STREQ(FunctionRow(c.entries)->Unit, "CAL");
    EXPECT_EQ(FunctionRow(c.entries + 1), nullptr);
    EXPECT_EQ(FunctionRow(-1), nullptr);
    EXPECT_STREQ(m.InputWidthTemplate, c.input_template);
    EXPECT_STREQ(m.CalcWidthTemplate, "0000000.-E-00");
    EXPECT_EQ(m.Display.MaxDisplayCount, FamilyTablesOf(c.family)->Display.MaxDisplayCount);
  }
  // The counters cover all five M_Init calls of the loop: the menu text and bus table are redone
  // five times, the USB flag is cleared just once.
  EXPECT_EQ(host_.usb_cleared, 1);
  EXPECT_EQ(host_.single_port, 0);  // family R opens its own ports
  EXPECT_EQ(host_.menu_rebuilt, 5);
  EXPECT_EQ(host_.bus_normalised, 5);
}

TEST_F(ChannelModelTest, ReciprocalDecimalSteps) {
  SelectFamily(kFamilyI);
  const double* r = ChannelModel().RecipSteps;
  EXPECT_EQ(r[0], 1.0);
  EXPECT_DOUBLE_EQ(r[1], 1e-5);
  EXPECT_DOUBLE_EQ(r[5], 0.1);
  EXPECT_EQ(r[6], 1.0);
  EXPECT_EQ(r[7], 1.0);
}

TEST_F(ChannelModelTest, FamilyNameComesFromTheDriverExceptForFamilyA) {
  host_.driver_name = 6260;
  SelectFamily(kFamilyA);
  // Family A ends with 6250 although the driver reports 6260; K and O take over the driver's
  // number, even when it is 0.
  EXPECT_EQ(ChannelModel().FamilyNameId, 6250);
  SelectFamily(kFamilyK);
  EXPECT_EQ(ChannelModel().FamilyNameId, 6260);
  host_.driver_name = 0;
  SelectFamily(kFamilyO);
  EXPECT_EQ(ChannelModel().FamilyNameId, 0);  // shown as "..."
}

TEST_F(ChannelModelTest, MInitFitsTheLinkModeToTheFamily) {
  struct Case {
    int family, before, after;
  };
  const Case cases[] = {
      {kFamilyA, 0, 0}, {kFamilyA, 3, 2}, {kFamilyI, 0, 0}, {kFamilyI, 3, 3},
      {kFamilyK, 0, 2}, {kFamilyK, 3, 2}, {kFamilyO, 1, 2}, {kFamilyR, 5, 5},
  };
  for (const Case& c : cases) {
    host_.link_mode = c.before;
    SelectFamily(c.family);
    EXPECT_EQ(host_.link_mode, c.after) << c.family << " from " << c.before;
  }
}

TEST_F(ChannelModelTest, MInitRaisesOnlyANonZeroIntervalToTheTimeGrid) {
  struct Case {
    int family;
    double before, after;
  };
  // The time grids are 0.05 for I, 0.1 for O and 1.0 for K. An interval of 0.01 therefore rises to
  // 0.05 or 1.0, while 2.0 is above the grid and stays.
  const Case cases[] = {
      {kFamilyI, 0.0, 0.0},   {kFamilyK, 0.0, 0.0},   {kFamilyI, 0.01, 0.05},
      {kFamilyK, 0.01, 1.0},  {kFamilyO, 0.05, 0.1},  {kFamilyK, 2.0, 2.0},
      {kFamilyI, 0.05, 0.05}, {kFamilyK, 1e-8, 1e-8},  // below 1e-7 counts as 0
  };
  for (const Case& c : cases) {
    host_.interval = c.before;
    SelectFamily(c.family);
    EXPECT_EQ(host_.interval, c.after) << c.family << " from " << c.before;
  }
}

TEST_F(ChannelModelTest, FamilyChangeSwitchesOffTriggerLevelsBeyondTheNewTable) {
  SelectFamily(kFamilyI);
  host_.levels[0][0].State = kStateValid;
  // Family K has 51 entries, so a valid level survives the change only with a range below 51: 50
  // stays, while 51 and 106 are switched off.
  host_.levels[0][0].Range = 51;
  host_.levels[0][1].State = kStateValid;
  host_.levels[0][1].Range = 50;
  host_.levels[3][1].State = kStateValid;
  host_.levels[3][1].Range = 106;
  // Only valid levels are switched off: this one keeps its state although range 90 is beyond the
  // table of family K too.
  host_.levels[4][0].State = kStateNoValue;
  host_.levels[4][0].Range = 90;
  SelectFamily(kFamilyK);
  EXPECT_EQ(host_.levels[0][0].State, kStateEmpty);
  EXPECT_EQ(host_.levels[0][1].State, kStateValid);
  EXPECT_EQ(host_.levels[3][1].State, kStateEmpty);
  EXPECT_EQ(host_.levels[4][0].State, kStateNoValue);
  EXPECT_GE(host_.readout_cleared, 2);
}

TEST_F(ChannelModelTest, SelectFunctionTablesCutsTheActiveMask) {
  // All these bits lie above the ten input channels (0x3FF). Cutting them leaves 0, which becomes
  // channel 0 for family I; 0x1405 below keeps its low part, 0x005.
  ChannelModel().ActiveChannelMask = 0xFC00;
  SelectFamily(kFamilyI);
  EXPECT_EQ(ChannelModel().ActiveChannelMask, 1u);
  ChannelModel().ActiveChannelMask = 0x1405;
  SelectFunctionTables();
  EXPECT_EQ(ChannelModel().ActiveChannelMask, 0x005u);
}

TEST_F(ChannelModelTest, NormaliseActiveMaskForSingleLineFamilies) {
  for (int family : {kFamilyK, kFamilyO, kFamilyR}) {
    ChannelModel().Family = family;
    // For these families an empty mask stands for all ten channels. A mask with channels left only
    // loses the bits above 0x3FF, so 0x1C21 becomes 0x21.
    ChannelModel().ActiveChannelMask = 0;
    NormaliseActiveMask();
    EXPECT_EQ(ChannelModel().ActiveChannelMask, 0x3FFu) << family;
    ChannelModel().ActiveChannelMask = 0x1C00 | 0x21;
    NormaliseActiveMask();
    EXPECT_EQ(ChannelModel().ActiveChannelMask, 0x21u) << family;
  }
}

TEST_F(ChannelModelTest, NormaliseActiveMaskKeepsSixAdapterUnits) {
  for (int family : {kFamilyA, kFamilyI}) {
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    // Units (item / 4): 0 0 1 2 3 4 5 6 0 1; the eighth channel is on a seventh unit.
    const int32_t items[kInputChannels] = {0, 1, 4, 8, 12, 16, 20, 24, 2, 5};
    std::memcpy(m.ChannelSourceMap[kMapFamilyI], items, sizeof(items));
    m.ActiveChannelMask = 0x3FF;
    NormaliseActiveMask();
    // Channels 0 to 6 already use units 0 to 5, so channel 7 on unit 6 is dropped. Channels 8 and
    // 9 come later but stay, because they sit on units 0 and 1, which are already counted.
    EXPECT_EQ(m.ActiveChannelMask, 0x3FFu & ~(1u << 7)) << family;

    // The same source item twice: only the first channel keeps it.
    const int32_t twice[kInputChannels] = {5, 6, 5, 2003, 2007, 3003, 7, 8, 9, 10};
    std::memcpy(m.ChannelSourceMap[kMapFamilyI], twice, sizeof(twice));
    // Channels 0 to 3 hold items 5, 6, 5 and 2003. Channel 2 repeats item 5 and is dropped, which
    // leaves 0x00B.
    m.ActiveChannelMask = 0x00F;
    NormaliseActiveMask();
    EXPECT_EQ(m.ActiveChannelMask, 0x00Bu) << family;
    // Units count modulo 1000: 2003 and 3003 are the same unit as item 3.
    m.ActiveChannelMask = 0x038;
    NormaliseActiveMask();
    // All three channels stay: sharing a unit is allowed, and 2003 and 3003 are different items,
    // so neither counts as a repeat of the other.
    EXPECT_EQ(m.ActiveChannelMask, 0x038u) << family;
  }
}

TEST_F(ChannelModelTest, NormaliseActiveMaskSkipsInactiveChannelsWhenCountingUnits) {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  // Item 4 * n puts channel n on unit n, one unit for each channel. If inactive channel 0 were
  // counted, it would use up one of the six units and the result would be 0x03E.
  for (int n = 0; n < kInputChannels; ++n) m.ChannelSourceMap[kMapFamilyI][n] = 4 * n;
  m.ActiveChannelMask = 0x3FE;  // channels 1..9 on nine units
  NormaliseActiveMask();
  EXPECT_EQ(m.ActiveChannelMask, 0x07Eu);  // the first six active ones
}

TEST_F(ChannelModelTest, EnsureLoggerColumn) {
  ChannelModelState& m = ChannelModel();
  ViewChannelSlot* slots = m.ViewSets.LoggerInput;
  for (int k = 0; k < kLoggerSlots; ++k) slots[k] = {k, 1, 0};
  slots[10] = {10, 1, 1};  // a calculated channel does not count
  m.ActiveChannelMask = 0x0C;
  // The mask 0x0C holds channels 2 and 3 and no enabled slot shows either, so slot 0 is given the
  // lowest of them.
  EnsureLoggerColumn(0);
  EXPECT_EQ(slots[0].Channel, 2);
  EXPECT_EQ(slots[0].SubValue, 1);
  EXPECT_EQ(slots[0].Enabled, 1);

  // An enabled slot showing an active channel keeps the set as it is.
  slots[0] = {0, 2, 0};
  // Channel 3 is in the mask 0x0C, so this one enabled slot is enough and slot 0 stays disabled.
  slots[5] = {3, 0, 1};
  EnsureLoggerColumn(0);
  EXPECT_EQ(slots[0].Channel, 0);
  EXPECT_EQ(slots[0].Enabled, 0);

  // Choice 1 looks at the channels of the open data file.
  m.FileChannelMask = 0x100;
  // Slot 5 is still enabled on channel 3, but that is not in the file mask 0x100, so slot 0 is set
  // to channel 8.
  EnsureLoggerColumn(1);
  EXPECT_EQ(slots[0].Channel, 8);
  EXPECT_EQ(slots[0].Enabled, 1);

  // An empty active mask counts as channel 0.
  for (int k = 0; k < kLoggerSlots; ++k) slots[k].Enabled = 0;
  m.ActiveChannelMask = 0;
  // Choice 2 goes by the active mask as choice 0 does; the file mask is still 0x100 and would have
  // given channel 8.
  EnsureLoggerColumn(2);
  EXPECT_EQ(slots[0].Channel, 0);
  EXPECT_EQ(slots[0].Enabled, 1);
}

TEST_F(ChannelModelTest, DefaultViewSetsFromMask) {
  ChannelModelState& m = ChannelModel();
  ViewChannelSets& v = m.ViewSets;
  // Sub-value 2 is planted here and in the XY set to show that only channels and enabled flags are
  // rewritten in these views.
  for (int k = 0; k < kRecorderSlots; ++k) v.RecorderInput[k] = {9, 2, 1};
  v.XyInput[1].SubValue = 2;
  m.ActiveChannelMask = 0x2D6;  // channels 1, 2, 4, 6, 7, 9
  DefaultViewSetsFromMask();

  // The logger spends three slots on each channel, one for each sub-value 0 to 2. Its twelve slots
  // are full after channels 1, 2, 4 and 6, so 7 and 9 are left out, while the recorder's six slots
  // hold all six.
  const int logger_expect[kLoggerSlots][3] = {{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {2, 0, 1},
                                              {2, 1, 1}, {2, 2, 1}, {4, 0, 1}, {4, 1, 1},
                                              {4, 2, 1}, {6, 0, 1}, {6, 1, 1}, {6, 2, 1}};
  for (int k = 0; k < kLoggerSlots; ++k) {
    EXPECT_EQ(v.LoggerInput[k].Channel, logger_expect[k][0]) << k;
    EXPECT_EQ(v.LoggerInput[k].SubValue, logger_expect[k][1]) << k;
    EXPECT_EQ(v.LoggerInput[k].Enabled, logger_expect[k][2]) << k;
    EXPECT_EQ(std::memcmp(&v.LoggerInput[k], &v.LoggerCalc[k], sizeof(ViewChannelSlot)), 0);
  }
  const int recorder_expect[kRecorderSlots] = {1, 2, 4, 6, 7, 9};
  for (int k = 0; k < kRecorderSlots; ++k) {
    EXPECT_EQ(v.RecorderInput[k].Channel, recorder_expect[k]);
    EXPECT_EQ(v.RecorderInput[k].Enabled, 1);
    EXPECT_EQ(v.RecorderInput[k].SubValue, 2) << "sub-values of the other views stay";
    EXPECT_EQ(v.RecorderCalc[k].Channel, recorder_expect[k]);
  }
  for (int k = 0; k < kXyRecorderSlots; ++k) {
    EXPECT_EQ(v.XyInput[k].Channel, recorder_expect[k]);
    EXPECT_EQ(v.ChannelWinInput[k].Channel, recorder_expect[k]);
    EXPECT_EQ(v.ChannelWinCalc[k].Enabled, 1);
  }
  EXPECT_EQ(v.XyInput[1].SubValue, 2);

  // Fewer channels than slots: the rest are disabled with channel 0.
  m.ActiveChannelMask = 0x200;
  // Channel 9 alone fills logger slots 0 to 2 but a single recorder slot. The unused logger slots
  // must also go back to sub-value 1, not keep the 0 to 2 pattern.
  DefaultViewSetsFromMask();
  EXPECT_EQ(v.LoggerInput[2].Channel, 9);
  EXPECT_EQ(v.LoggerInput[3].Channel, 0);
  EXPECT_EQ(v.LoggerInput[3].SubValue, 1);
  EXPECT_EQ(v.LoggerInput[3].Enabled, 0);
  EXPECT_EQ(v.LoggerCalc[11].Enabled, 0);
  EXPECT_EQ(v.RecorderInput[0].Channel, 9);
  EXPECT_EQ(v.RecorderInput[1].Channel, 0);
  EXPECT_EQ(v.RecorderInput[1].Enabled, 0);
  EXPECT_EQ(v.RecorderCalc[5].Enabled, 0);
  EXPECT_EQ(v.ChannelWinCalc[3].Enabled, 0);
}

class FakeSlotDialog : public ChannelSlotDialog {
 public:
  uint32_t mask = 0;
  uint32_t enabled = 0x3FF;
  std::map<int, std::string> markers;
  std::map<int, int> checked;
  void SetMarker(int control, const char* text) override { markers[control] = text; }
  // Turns a check box number into a bit of enabled: with the boxes starting at 3510, control 3515
  // asks for bit 5. It holds only for numbers from the base upwards.
  int IsControlEnabled(int control) override { return (enabled >> (control - kChannelCheckBase)) & 1; }
  void SetChecked(int control, int state) override { checked[control] = state; }
  uint32_t ChannelMask() override { return mask; }
};

TEST_F(ChannelModelTest, AssignChannelSlots) {
  FakeSlotDialog dialog;
  dialog.mask = 0x0A5;     // channels 0, 2, 5, 7
  dialog.enabled = 0x3DF;  // channel 5's box is disabled
  // Markers follow the channel mask alone, so channel 5 gets one in spite of its disabled box. The
  // slots take only channels whose box is enabled: 0, 2 and 7, here with one logger slot each and
  // not three.
  AssignChannelSlots(dialog, 1);
  EXPECT_EQ(dialog.markers[3700], "\xBB");
  EXPECT_EQ(dialog.markers[3705], "\xBB");
  EXPECT_EQ(dialog.markers[3701], "");
  EXPECT_EQ(dialog.checked[3510], 1);
  EXPECT_EQ(dialog.checked[3511], 0);
  // Asked with count(), because operator[] would insert a 0 and hide that the box was never set.
  EXPECT_EQ(dialog.checked.count(3515), 0u);
  const ViewChannelSets& v = ChannelModel().ViewSets;
  EXPECT_EQ(v.LoggerInput[0].Channel, 0);
  EXPECT_EQ(v.LoggerInput[1].Channel, 2);
  EXPECT_EQ(v.LoggerInput[2].Channel, 7);
  EXPECT_EQ(v.LoggerInput[2].SubValue, 1);
  EXPECT_EQ(v.LoggerInput[3].Enabled, 0);
  EXPECT_EQ(v.RecorderInput[2].Channel, 7);
  EXPECT_EQ(v.RecorderInput[3].Enabled, 0);
  EXPECT_EQ(v.ChannelWinInput[2].Enabled, 1);

  // The map still holds the marker of the first call, so an empty text proves that argument 0
  // rewrites it.
  AssignChannelSlots(dialog, 0);
  EXPECT_EQ(dialog.markers[3700], "");
}

TEST_F(ChannelModelTest, SetDefaultChannelMaps) {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyK;
  EXPECT_EQ(SetDefaultChannelMaps(0), 0x3FFu);
  // Outside the device numbering each map is the identity, so channel 7 has source 7 in all of
  // them.
  for (int k = 0; k < kChannelMapCount; ++k) EXPECT_EQ(m.ChannelSourceMap[k][7], 7);

  m.Family = kFamilyI;
  EXPECT_EQ(SetDefaultChannelMaps(2), 0x3FFu);
  // Mode 2 gives 2003 + 4 * n, so channel 9 gets 2003 + 36 = 2039. With four items to a unit, each
  // channel lands on a unit of its own.
  EXPECT_EQ(m.ChannelSourceMap[kMapFamilyI][0], 2003);
  EXPECT_EQ(m.ChannelSourceMap[kMapFamilyI][9], 2039);
  EXPECT_EQ(m.ChannelSourceMap[kMapFamilyK][9], 9) << "other maps untouched";

  EXPECT_EQ(SetDefaultChannelMaps(0), 0x3FFu);  // mode 0 of family I: devices
  const int per_device[kChannelMapCount] = {4, 273, 138, 110, 1, 4, 32};
  // Each map steps by its own number of items per device, so channel 3 starts at three times that
  // number: 3 * 273 = 819 in map 1.
  for (int k = 0; k < kChannelMapCount; ++k) EXPECT_EQ(m.ChannelSourceMap[k][3], 3 * per_device[k]) << k;
}

TEST_F(ChannelModelTest, QueryIcChoices) {
  ChannelModel().Family = kFamilyI;
  // No driver: no converters, and nothing is changed.
  host_.connection = 2;
  EXPECT_EQ(QueryIcChoices(1), 0);
  EXPECT_EQ(host_.connection, 2);

  host_.driver_loaded = 1;
  host_.has_open_ic = 1;
  host_.open_ic_mask = 3;
  // Argument 0 only asks. With argument 1 the answer is also applied, and link mode 2 becomes 3
  // when converters are found.
  EXPECT_EQ(QueryIcChoices(0), 3);
  EXPECT_EQ(host_.connection, 2);
  host_.link_mode = 2;
  EXPECT_EQ(QueryIcChoices(1), 3);
  EXPECT_EQ(host_.connection, 2);
  EXPECT_EQ(host_.link_mode, 3);

  // Demonstration mode or a driver without OpenIC: the link becomes direct.
  host_.demo = 1;
  host_.link_mode = 2;
  EXPECT_EQ(QueryIcChoices(1), 0);
  EXPECT_EQ(host_.connection, 0);
  EXPECT_EQ(host_.link_mode, 2);
  host_.demo = 0;
  host_.has_open_ic = 0;
  // The call before left the connection at 0, so another value is needed here to see the driver
  // without OpenIC reset it.
  host_.connection = 1;
  EXPECT_EQ(QueryIcChoices(1), 0);
  EXPECT_EQ(host_.connection, 0);
}

TEST_F(ChannelModelTest, VInitResetsTheRunState) {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.FileChannelMask = 0x3;
  // M_Init leaves an interval of 0 alone, so the 1.0 expected below must come from V_Init itself.
  host_.interval = 0.0;
  for (auto& channel : host_.levels)
    for (auto& level : channel) level.State = kStateValid;
  V_Init();
  // The settings of a run are the settings module's (ResetRunSettings,
  // tested with the settings keys); the model only asks for them.
  EXPECT_EQ(host_.run_settings_reset, 1);
  EXPECT_EQ(host_.remote_ended, 1);
  EXPECT_EQ(host_.run_reset, 1);
  EXPECT_EQ(host_.separator_read, 1);
  EXPECT_EQ(host_.interval, 1.0);
  EXPECT_EQ(m.FileChannelMask, 0u);
  EXPECT_EQ(m.Digits, 6) << "M_Init ran";
  for (int n = 0; n < kInputChannels; ++n) {
    EXPECT_EQ(m.DisplayDigits[n], 4);
    EXPECT_EQ(host_.levels[n][0].State, kStateEmpty);
    EXPECT_EQ(host_.levels[n][1].State, kStateEmpty);
  }
  for (int k = 0; k < kLoggerSlots; ++k) {
    EXPECT_EQ(m.ViewSets.LoggerInput[k].Channel, k);
    EXPECT_EQ(m.ViewSets.LoggerInput[k].SubValue, 1);
    EXPECT_EQ(m.ViewSets.LoggerInput[k].Enabled, 1);
  }
}

TEST_F(ChannelModelTest, ChannelTableHalvesAndClearing) {
  ASSERT_EQ(AllocChannelTable(), 1);
  ChannelModelState& m = ChannelModel();
  ChannelTable& t = *m.Channels;
  // The table holds 40 records for 20 channels: the working half is records 0 to 19 and the
  // published half 20 to 39, so published channel 3 is record 23.
  EXPECT_EQ(&t.Published(3), &t.Records[23]);
  EXPECT_EQ(&t.Working(19), &t.Records[19]);
  EXPECT_EQ(t.Records[39].ChangeWord, 0u);

  std::strcpy(t.Published(2).Slots[kSlotNewest].Text, " 1.234");
  t.Published(2).Slots[kSlotNewest].State = kStateValid;
  t.Published(2).Slots[kSlotDisplay].State = kStateOverload;
  t.Published(2).Slots[kSlotMin].State = kStateValid;
  // C_Init empties the newest and display slots but must leave the minimum, which is why all three
  // are filled beforehand.
  C_Init();
  EXPECT_EQ(t.Published(2).Slots[kSlotNewest].Text[0], 0);
  EXPECT_EQ(t.Published(2).Slots[kSlotNewest].State, kStateEmpty);
  EXPECT_EQ(t.Published(2).Slots[kSlotDisplay].State, kStateEmpty);
  EXPECT_EQ(t.Published(2).Slots[kSlotMin].State, kStateValid);
  ASSERT_EQ(host_.display_reset.size(), 20u);
  EXPECT_EQ(host_.display_reset.back(), 19);

  m.Family = kFamilyK;
  m.ActiveChannelMask = 0;
  t.Working(15).ChangeWord = kChangeNew;
  t.Published(9).MeanCount = 7;
  // Clears both halves of the table, then the scale state of all 20 channels but the LUT state of
  // the ten input channels only. The empty mask of family K is normalised to 0x3FF on the way.
  ClearChannelData();
  EXPECT_EQ(t.Working(15).ChangeWord, 0u);
  EXPECT_EQ(t.Published(9).MeanCount, 0);
  EXPECT_EQ(host_.scale_cleared.size(), 20u);
  EXPECT_EQ(host_.lut_cleared.size(), 10u);
  EXPECT_EQ(m.ActiveChannelMask, 0x3FFu);
}

TEST_F(ChannelModelTest, DisplayRecordsComeFromTheHost) {
  EXPECT_EQ(AllocDisplayRecords(), 1);
  host_.alloc_result = 0;
  EXPECT_EQ(AllocDisplayRecords(), 0);
}

TEST_F(ChannelModelTest, TheDefaultHostKeepsItsOwnSettings) {
  // A null host selects the built-in one, so M_Init can run without a program around it. It must
  // store what it is given: 0.2 goes in and M_Init raises it to family K's grid of 1.0.
  SetChannelModelHost(nullptr);
  ChannelModel().Family = kFamilyK;
  ChannelHost().SetSamplingInterval(0.2);
  M_Init();
  EXPECT_EQ(ChannelHost().SamplingInterval(), 1.0);
  EXPECT_EQ(ChannelHost().LinkMode(), 2);
  EXPECT_EQ(QueryIcChoices(1), 0);
  V_Init();
  EXPECT_EQ(ChannelModel().DisplayDigits[0], 4);
}

TEST_F(ChannelModelTest, UnknownFamilyFallsBackToFamilyATables) {
  // Number 12 has no tables of its own, and the 29 entries are those of family A, so rows can
  // still be read after M_Init.
  ChannelModel().Family = 12;
  M_Init();
  EXPECT_EQ(ChannelModel().FunctionCount, 29);
  EXPECT_NE(FunctionRow(0), nullptr);
}

}  // namespace
