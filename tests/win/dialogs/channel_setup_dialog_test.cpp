// The channel set-up (3007, 3037) and the interface test (3726) from their
// templates: the rows follow the family's map, OK stores the mask, the link
// and the names, Cancel restores the port, and the test keeps the settings'
// speed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/acq_session.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/win/channel_setup_dialog.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "tests/win/dialogs/dialog_fixture.h"

namespace {

using vt_test::Checked;
using vt_test::Click;
using vt_test::Command;
using vt_test::Enabled;
using vt_test::SetText;
using vt_test::Shown;
using vt_test::Text;

void Choose(HWND d, int control, int index) {
  SendDlgItemMessageA(d, control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, control)));
}

int Selected(HWND d, int control) { return static_cast<int>(SendDlgItemMessageA(d, control, CB_GETCURSEL, 0, 0)); }
int Count(HWND d, int control) { return static_cast<int>(SendDlgItemMessageA(d, control, CB_GETCOUNT, 0, 0)); }
std::string Entry(HWND d, int control, int i) {
  char text[200] = "";
  SendDlgItemMessageA(d, control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

void SetChecked(HWND d, int id, bool on) {
  if (Checked(d, id) != on) Click(d, id);
}

class ChannelSetupDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetSettingsState();
    LinkConfig() = LinkConfigRecord();
    Program.state = 0;
    ChannelModel().Family = kFamilyI;
    ChannelModel().ActiveChannelMask = 0x3;
    for (int n = 0; n < 10; ++n) ChannelModel().ChannelSourceMap[kMapFamilyI][n] = 4 * n;
    SetLinkComIndex(1);
  }
  INT_PTR Open(int kind, const std::function<void(HWND)>& script, uint32_t* mask = nullptr) {
    uint32_t m = 0;
    int reload = 0;
    int changed = -1;
    driver_.Run(
        [&] {
          changed = RunChannelsDialog(nullptr, kind, ChannelModel().ActiveChannelMask, &m, &reload);
          return static_cast<INT_PTR>(changed);
        },
        script);
    if (mask) *mask = m;
    return changed;
  }
};

TEST_F(ChannelSetupDialogTest, FamilyIRowsLinkAndOk) {
  uint32_t mask = 0;
  const int changed = Open(
      0,
      [&](HWND d) {
        EXPECT_EQ(vt_test::Caption(d), LanguageText(23019));
        // Rows: device and input lists of the map, the name fields.
        EXPECT_TRUE(Shown(d, 3500) && Shown(d, 11000));
        EXPECT_EQ(Count(d, 3500), 10);
        EXPECT_EQ(Count(d, 11000), 4);
        EXPECT_EQ(Selected(d, 3502), 2);
        EXPECT_EQ(Entry(d, 3502, 2), "3.");
        EXPECT_EQ(Entry(d, 11000, 3), LanguageText(7473) + "4");
        EXPECT_TRUE(Checked(d, 3510) && Checked(d, 3511) && !Checked(d, 3512));
        // Link group of family I: both link buttons, the adapter's speeds,
        // the advice; no bus address table.
        EXPECT_TRUE(Checked(d, 3722));
        EXPECT_TRUE(Shown(d, 3723) && Shown(d, 3727));
        EXPECT_FALSE(Shown(d, 11400) || Shown(d, 11201) || Shown(d, 4010));
        EXPECT_TRUE(Shown(d, 3900) && Shown(d, 5209));
        EXPECT_EQ(Selected(d, 3724), 1);
        // Channel 3 on input 2 of device 5: renamed after its source.
        SetChecked(d, 3512, true);
        Choose(d, 3502, 4);
        Choose(d, 11002, 1);
        EXPECT_EQ(Text(d, 3522), LanguageText(7472) + "5." + LanguageText(7473) + "2");
        SetText(d, 3520, "Boiler   ");
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(3520, EN_KILLFOCUS), 0);
        Choose(d, 3724, 5);
        Click(d, 3728);
        Click(d, 3723);  // send mode hides the speeds
        EXPECT_FALSE(Shown(d, 3727));
        Command(d, IDOK);
      },
      &mask);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(mask, 0x7u);
  EXPECT_EQ(LinkChannelSource(2), 17);
  EXPECT_STREQ(Settings().Names.Names[0], "Boiler");
  EXPECT_EQ(LinkComIndex(), 5);
  EXPECT_EQ(LinkMode(), kLinkModeSendMode);
  EXPECT_EQ(LinkSpeedIndex(), 1);
  EXPECT_EQ(Settings().Link.LastSpeedChoice, 1);
}

TEST_F(ChannelSetupDialogTest, AdapterOkDropsSeventhDeviceAndRepeatedSource) {
  // Ten channels on seven devices, channel 10 repeating channel 1's source.
  const int32_t map[10] = {0, 4, 8, 12, 16, 20, 24, 1, 5, 0};
  std::memcpy(ChannelModel().ChannelSourceMap[kMapFamilyI], map, sizeof map);
  uint32_t mask = 0;
  Open(
      0,
      [&](HWND d) {
        for (int n = 0; n < 10; ++n) SetChecked(d, 3510 + n, true);
        Command(d, IDOK);
      },
      &mask);
  EXPECT_EQ(mask, 0x1BFu);  // channels 7 (seventh device) and 10 (same source) off
}

TEST_F(ChannelSetupDialogTest, CancelRestoresPortAndLinkMode) {
  const int changed = Open(2, [&](HWND d) {
    EXPECT_EQ(vt_test::Caption(d), LanguageText(23044));
    Choose(d, 3724, 6);
    Click(d, 3723);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(changed, 1);  // the port choice was a change; the caller keeps the mask
  EXPECT_EQ(LinkComIndex(), 1);
  EXPECT_EQ(LinkMode(), kLinkModeAdapter);
}

TEST_F(ChannelSetupDialogTest, FamilyKListsValidAddressesAndStoresItsSpeed) {
  ChannelModel().Family = kFamilyK;
  const int32_t table[10] = {5, 17, 30, -1, -1, -1, -1, -1, -1, -1};
  std::memcpy(AdrTab(), table, sizeof table);
  // Channel 2's entry lies beyond the three addresses: it starts at 0.
  ChannelModel().ChannelSourceMap[kMapFamilyK][0] = 273 + 18;
  ChannelModel().ChannelSourceMap[kMapFamilyK][1] = 5 * 273;
  DevbdSpeeds()[1] = 3;
  Open(0, [&](HWND d) {
    EXPECT_EQ(Count(d, 3500), 3);
    EXPECT_EQ(Entry(d, 3500, 0), "5");
    EXPECT_EQ(Entry(d, 3500, 2), "30");
    EXPECT_EQ(Selected(d, 3500), 1);
    EXPECT_EQ(Entry(d, 11000, Selected(d, 11000)), "76");
    EXPECT_EQ(Selected(d, 3501), 0);
    EXPECT_FALSE(Shown(d, 3722) || Shown(d, 3723) || Shown(d, 3727) || Shown(d, 3900));
    EXPECT_TRUE(Shown(d, 11400) && Shown(d, 11201) && Shown(d, 3725));
    EXPECT_TRUE(Checked(d, 11204));
    Click(d, 11202);
    Command(d, IDOK);
  });
  EXPECT_EQ(ChannelModel().ChannelSourceMap[kMapFamilyK][1], 0);
  EXPECT_EQ(DevbdSpeeds()[1], 1);
  EXPECT_EQ(LinkMode(), kLinkModeAdapter);
}

// A data file of thirty channels in one block: each row picks its file
// channel, and OK takes the picks as the ten slots.
class ThirtyChannelFile : public CalcChannelsHost {
 public:
  int StoredChannel(int n) override { return Recording().slotMap[n]; }
  const char* StoredChannelName(int stored) override {
    static char name[16];
    std::snprintf(name, sizeof name, "F%d", stored + 1);
    return name;
  }
  int BlockCount() override { return 1; }
  int ChannelsPerBlock() override { return 30; }
};

TEST_F(ChannelSetupDialogTest, FileOfThirtyChannelsChoosesFileChannelsPerRow) {
  ThirtyChannelFile file;
  CalcChannelsHost* old = SetCalcChannelsHost(&file);
  Program.state = 1;
  for (int n = 0; n < 10; ++n) Recording().slotMap[n] = n;
  Recording().slotMap[1] = 20;
  uint32_t mask = 0;
  int reload = 0;
  driver_.Run(
      [&] { return static_cast<INT_PTR>(RunChannelsDialog(nullptr, 0, 0x3FF, &mask, &reload)); },
      [&](HWND d) {
        EXPECT_TRUE(Shown(d, 3710) && !Shown(d, 3510) && !Shown(d, 3500));
        EXPECT_EQ(Count(d, 3710), 30);
        EXPECT_EQ(Selected(d, 3711), 20);
        EXPECT_EQ(Entry(d, 3711, 20), LanguageText(6032) + "21 ");
        EXPECT_FALSE(Enabled(d, 3724) || Enabled(d, 3726));  // no link changes with a file
        Choose(d, 3710, 12);
        EXPECT_EQ(Text(d, 3520), "F13");
        Command(d, IDOK);
      });
  SetCalcChannelsHost(old);
  Program.state = 0;
  EXPECT_EQ(reload, 1);
  EXPECT_EQ(Recording().slotMap[0], 12);
  EXPECT_EQ(Recording().slotMap[1], 20);
  EXPECT_EQ(Settings().Names.Fchinx[0], 12);
  for (int n = 0; n < 10; ++n) Recording().slotMap[n] = n;
}

TEST_F(ChannelSetupDialogTest, InterfaceTestOnAMissingPortFindsNothingAndKeepsTheSpeed) {
  ChannelModel().Family = kFamilyI;
  SetLinkSpeedIndex(0);
  SetLinkComIndex(7);  // COM8: no such port here
  INT_PTR result = driver_.Run([] { return ShowDialog(3726, nullptr, InpTestDlgProc); },
                               [&](HWND d) {
                                 EXPECT_EQ(vt_test::Caption(d), LanguageText(23046));
                                 EXPECT_TRUE(Shown(d, 3727) && Checked(d, 3727));
                                 Click(d, 3729);  // the test tries the third speed
                                 // Two refreshes of the running test.
                                 const DWORD end = GetTickCount() + 1300;
                                 MSG msg;
                                 while (GetTickCount() < end) {
                                   while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                                   Sleep(20);
                                 }
                                 EXPECT_EQ(Text(d, 3510), "---");
                                 EXPECT_EQ(Text(d, 3595), "---");
                                 Command(d, IDOK);
                               });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(InterfaceTestOutcome().TakeOver, 1);
  EXPECT_EQ(InterfaceTestOutcome().FoundMask, 0u);
  EXPECT_EQ(InterfaceTestOutcome().TestSpeed, 2);
  EXPECT_EQ(LinkSpeedIndex(), 0);  // the settings keep their speed
  for (int i = 0; i < kPortSlots; ++i) EXPECT_EQ(AcqPorts().Open[i], 0) << i;
}

}  // namespace
