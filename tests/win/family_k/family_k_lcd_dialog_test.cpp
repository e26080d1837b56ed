// SETLCD from its template, driven through its procedure: the line combo,
// the list of data points a line can show, choosing, defaults and sending.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/win/lcd_dialog.h"

namespace {

int __stdcall Texts(int id, char* buffer, int size) {
  std::string t = "T" + std::to_string(id);
  snprintf(buffer, size, "%s", t.c_str());
  return static_cast<int>(strlen(buffer));
}

class LcdDialog : public testing::Test {
 protected:
  void SetUp() override {
    ResetDataPoints();
    ResetBusLink();
    ClearFoundDevices();
    SetDriverTexts(Texts);
    ASSERT_EQ(BuildSelectableList(Texts), 1);
    ResetLcdDefaults();
    SetupShared().displayLine = 2;
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    FreeSelectableList();
    SetDriverTexts(nullptr);
    ClearFoundDevices();
  }
  void Open() {
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), "SETLCD", nullptr, SetLCDProc, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  LRESULT Item(int control, UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessageA(dialog_, control, message, w, l);
  }
  void Command(int control, int code) {
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(control, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, control)));
  }
  std::string Caption() {
    char text[100];
    GetWindowTextA(dialog_, text, sizeof text);
    return text;
  }
  HWND dialog_ = nullptr;
};

TEST_F(LcdDialog, ShowsLinesAndChoosesDataPoints) {
  Open();
  EXPECT_EQ(Caption(), "T27951");
  EXPECT_EQ(SetupShared().subDialogOpen, 1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, 1151))) << "no device: nothing to send to";
  EXPECT_EQ(Item(1001, CB_GETCOUNT), kLcdLines);
  EXPECT_EQ(Item(1001, CB_GETCURSEL), 2);
  EXPECT_EQ(Item(1211, LB_GETCOUNT), static_cast<LRESULT>(LcdListEntries().size()));
  // Line 3 shows code 6 by default: its entry is selected.
  int index = static_cast<int>(Item(1211, LB_GETCURSEL));
  ASSERT_GE(index, 0);
  EXPECT_EQ(LcdListEntries()[index].code, 6);
  // Choosing the harmonic U1H1 (code 135) stores it into line 3.
  int harmonic = SelectLcdListEntry(135);
  Item(1211, LB_SETCURSEL, harmonic);
  Command(1211, LBN_SELCHANGE);
  EXPECT_EQ(ParameterTable()[kParLcd1 + 2].raw, 135);
  // Another line moves the selection to that line's code.
  Item(1001, CB_SETCURSEL, 0);
  Command(1001, CBN_CLOSEUP);
  EXPECT_EQ(SetupShared().displayLine, 0);
  EXPECT_EQ(LcdListEntries()[Item(1211, LB_GETCURSEL)].code, 4);
  // Defaults bring line 3 back to code 6.
  Command(1152, BN_CLICKED);
  EXPECT_EQ(ParameterTable()[kParLcd1 + 2].raw, 6);
  Command(IDCANCEL, BN_CLICKED);
  EXPECT_EQ(SetupShared().subDialogOpen, 0);
}

TEST_F(LcdDialog, SendsTheLinesToTheSelectedDevice) {
  BusLink().demo = true;  // writes succeed without a bus
  AddFoundDevice(2);
  Open();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, 1151)));
  Command(1151, BN_CLICKED);  // nothing to wait for in demonstration mode
  EXPECT_EQ(SendLcdTable(), 1);
}

}  // namespace
