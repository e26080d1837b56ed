// The connection advice dialog (3900) from its template: the plan follows the
// user's choices, and OK takes a live plan into the channel map.
#include <windows.h>

#include <cstdio>
#include <string>

#include "acquisition/connection_advice.h"
#include "acquisition/link_state.h"
#include "acquisition/win/advice_dialog.h"
#include "core/shell/win/ui_win.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "tests/win/dialogs/dialog_fixture.h"

namespace {

using vt_test::Command;
using vt_test::Enabled;
using vt_test::SetText;
using vt_test::Text;

void Choose(HWND d, int control, int index) {
  SendDlgItemMessageA(d, control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(d, control)));
}

std::string ListItem(HWND d, int control, int i) {
  char text[600] = "";
  SendDlgItemMessageA(d, control, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

class AdviceDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetSettingsState();
    AdviceSettings() = AdviceSettingsRecord{};
    LinkConfig() = LinkConfigRecord();
    ChannelModel().Family = kFamilyI;
    ChannelHost().SetSamplingInterval(0.5);
    AdviceChannelSetupChanged = 0;
  }
  INT_PTR Open(const std::function<void(HWND)>& script) {
    return driver_.Run([] { return ShowDialog(3900, nullptr, AdviceDialogProc); }, script);
  }
};

TEST_F(AdviceDialogTest, ThreeMemoryMetersLiveOnSecondGenerationUnits) {
  INT_PTR result = Open([&](HWND d) {
    EXPECT_FALSE(Enabled(d, IDOK));  // nothing chosen yet
    EXPECT_FALSE(Enabled(d, 6));
    SetText(d, 3942, "3");
    for (int r = 0; r < 3; ++r) Choose(d, 3911 + r, 2);
    EXPECT_TRUE(Enabled(d, IDOK));
    EXPECT_TRUE(Enabled(d, 6)) << "Yes programs the planned devices";
    char line[300];
    LoadStringX(8654, line, sizeof line);
    EXPECT_EQ(Text(d, 3921).substr(0, 8), std::string(line).substr(0, 8));
    EXPECT_TRUE(Enabled(d, 3901));
    EXPECT_FALSE(Enabled(d, 3917));  // live mode plans six rows
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_GE(driver_.boxes.size(), 1u);
  EXPECT_EQ(driver_.boxes[0], LanguageText(8630));
  EXPECT_EQ(AdviceSettings().Choices[2], 2);
  EXPECT_EQ(AdviceSettings().Counts[1], 3);
  EXPECT_EQ(LinkMode(), kLinkModeSendMode);
  EXPECT_EQ(LinkChannelMask(), 7u);
  EXPECT_EQ(LinkChannelSource(2), 8);
  EXPECT_EQ(AdviceChannelSetupChanged, 1);
}

TEST_F(AdviceDialogTest, MemoryIntervalOutsideTheUnitsRangeRefusesOk) {
  AdviceSettings().Memory = 1;
  AdviceSettings().Interval = 8;
  AdviceSettings().Choices[0] = 2;
  AdviceSettings().Counts[1] = 1;
  INT_PTR result = Open([&](HWND d) {
    EXPECT_FALSE(Enabled(d, IDOK));
    char text[400], format[300];
    LoadStringX(8674, format, sizeof format);
    std::snprintf(text, sizeof text, format, Text(d, 3951).c_str());
    EXPECT_EQ(ListItem(d, 3954, 0), text);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(driver_.boxes[0], LanguageText(8629));
  EXPECT_EQ(AdviceSettings().Interval, 8);  // the user's own choice is kept
}

TEST_F(AdviceDialogTest, YesAsksBeforeProgrammingAndThenTakesThePlan) {
  // Three meters on bus interfaces: Yes first asks whether their rates are
  // to be set; "no" programs nothing, and the plan is taken as with OK.
  driver_.answers = {IDOK, IDNO};  // the mode message, then the rates question
  INT_PTR result = Open([&](HWND d) {
    SetText(d, 3943, "3");
    for (int r = 0; r < 3; ++r) Choose(d, 3911 + r, 5);
    ASSERT_TRUE(Enabled(d, 6));
    Command(d, 6);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(driver_.boxes.size(), 2u) << "the mode message and the rates question";
  EXPECT_EQ(AdviceSettings().Choices[2], 5);
  EXPECT_EQ(LinkChannelMask(), 7u);
  EXPECT_EQ(AdviceChannelSetupChanged, 1);
}

}  // namespace
