// Dialog 6071 opened from its template with the sub-channels of read-out
// family R devices, driven by mouse clicks on its list as a user would.
#include <cstdio>
#include <cstring>
#include <string>

#include "readout/win/stream_select_dialog.h"
#include "core/shell/win/ui_win.h"
#include "readout/stream_selection.h"
#include "tests/win/dialogs/dialog_fixture.h"
#include "tests/win/screen_picture.h"

namespace {

using vt_test::Caption;
using vt_test::Checked;
using vt_test::Click;
using vt_test::Enabled;
using vt_test::Text;

// The list box with one line per sub-channel, or per harmonic pair in the sixteen-value mode.
constexpr int kList = 4275;

void Name(int device, int sub, const char* name) {
  std::snprintf(SubChannels().Names[device][sub], kSubChannelNameSize, "%s", name);
}

// An energy logger's power record (9 values) and a second logger's voltage
// with its frequency: eleven lines.
void PowerAndVoltage() {
  // The tables are shared by all tests. Clearing them also removes the selection and the mode an
  // earlier dialog stored.
  std::memset(&SubChannels(), 0, sizeof(SubChannelTables));
  const char* power[] = {"P", "S", "Q", "PF", "U", "I", "D-P", "D-S", "D-Q"};
  for (int s = 0; s < 9; ++s) Name(0, s, power[s]);
  Name(3, 0, "V AC");
  Name(3, 1, "V AC Hz");
}

// The same with a harmonic logger beside them.
void WithHarmonics() {
  PowerAndVoltage();
  SubChannelTables& t = SubChannels();
  for (int s = 0; s < 32; ++s) Name(5, s, s % 2 ? "U-H" : "%U-H");
  // This name is itself the format, so the doubled sign yields "%U00". The names above pass
  // through "%s" and need only one.
  std::snprintf(t.PairNames[5][0], kSubChannelNameSize, "%%U00");
  std::snprintf(t.PairNames[5][1], kSubChannelNameSize, "U00");
  t.HarmonicUnitFlag[5] = 1;
}

int Lines(HWND d) { return static_cast<int>(SendDlgItemMessageA(d, kList, LB_GETCOUNT, 0, 0)); }
// LB_GETSEL returns a negative value for a line that does not exist, which counts as not selected.
bool LineSelected(HWND d, int i) { return SendDlgItemMessageA(d, kList, LB_GETSEL, i, 0) > 0; }
std::string LineText(HWND d, int i) {
  char text[128] = "";
  SendDlgItemMessageA(d, kList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
  return text;
}

// A left click in the middle of line i.
void ClickLine(HWND d, int i) {
  HWND list = GetDlgItem(d, kList);
  RECT r;
  // The line is scrolled into view first. The rectangle of a hidden line lies outside the list's
  // client area, and a click there would miss it.
  SendMessageA(list, LB_SETTOPINDEX, i, 0);
  SendMessageA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The messages are sent, not posted, so the list has handled the click when this function
  // returns and the caller can check the result at once.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(list, WM_LBUTTONUP, 0, at);
}

// Builds the expected count from the program's own text 6072, which takes the number selected and
// the limit of 10.
std::string CountText(int selected) {
  char format[128], text[160];
  LoadStringX(6072, format, sizeof format);
  std::snprintf(text, sizeof text, format, selected, 10);
  return text;
}

class StreamSelectDialogTest : public vt_test::DialogTest {
 protected:
  // Runs the script while the dialog is up and returns the dialog's result. What the dialog stored
  // can be checked after that.
  INT_PTR Open(const std::function<void(HWND)>& script) {
    return driver_.Run([] { return ShowDialog(6071, nullptr, ReadVxlSelDlgProc); }, script);
  }
};

TEST_F(StreamSelectDialogTest, TheEleventhLineCannotBeSelected) {
  PowerAndVoltage();
  INT_PTR result = Open([&](HWND d) {
    EXPECT_EQ(Caption(d), LanguageText(23243));
    EXPECT_EQ(Text(d, 4302), LanguageText(23244));
    EXPECT_EQ(Text(d, 4303), LanguageText(6074));
    EXPECT_TRUE(Checked(d, 4302));
    EXPECT_FALSE(Enabled(d, 4303));  // no harmonic records
    ASSERT_EQ(Lines(d), 11);
    EXPECT_EQ(LineText(d, 0), LanguageText(7485) + "1_1-P");
    EXPECT_EQ(LineText(d, 10), LanguageText(7485) + "4_2-V AC Hz");
    // The dialog opens with as many lines selected as the limit allows: indexes 0 to 9 are on,
    // index 10 is the eleventh line.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(LineSelected(d, i)) << i;
    EXPECT_FALSE(LineSelected(d, 10));
    EXPECT_EQ(Text(d, 4260), CountText(10));
    vt_test::SaveScreenPicture(d, VT_TEST_OUTPUT_DIR "/dialog_6071.bmp");
    // The eleventh line falls off again at once.
    ClickLine(d, 10);
    EXPECT_FALSE(LineSelected(d, 10));
    EXPECT_EQ(Text(d, 4260), CountText(10));
    // With one line given up it can be taken.
    ClickLine(d, 2);
    EXPECT_FALSE(LineSelected(d, 2));
    EXPECT_EQ(Text(d, 4260), CountText(9));
    ClickLine(d, 10);
    EXPECT_TRUE(LineSelected(d, 10));
    EXPECT_TRUE(Enabled(d, IDOK));
    Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // The first logger had nine lines and gave up index 2, which leaves 8. With both lines of the
  // second logger the total is again 10.
  EXPECT_EQ(SelectedSubChannels(0), 8);
  EXPECT_EQ(SubChannels().StreamSelection[0][2], 0);
  EXPECT_EQ(SelectedSubChannels(3), 2);
  EXPECT_EQ(SubChannels().SixteenValueMode, 0);
}

TEST_F(StreamSelectDialogTest, HarmonicPairsInTheSixteenValueMode) {
  WithHarmonics();
  INT_PTR result = Open([&](HWND d) {
    ASSERT_TRUE(Enabled(d, 4303));
    Click(d, 4303);
    ASSERT_EQ(Lines(d), 1);
    EXPECT_EQ(LineText(d, 0), LanguageText(7485) + "6_U00");
    EXPECT_TRUE(LineSelected(d, 0));
    // The single line stands for a pair, so it counts as two streams. Both are stored for device 5
    // below.
    EXPECT_EQ(Text(d, 4260), CountText(2));
    vt_test::SaveScreenPicture(d, VT_TEST_OUTPUT_DIR "/dialog_6071_pairs.bmp");
    Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(SubChannels().SixteenValueMode, 1);
  EXPECT_EQ(SubChannels().StreamSelection[5][0], 1);
  EXPECT_EQ(SubChannels().StreamSelection[5][1], 1);
  // The power record's lines are not offered in this mode, so nothing of it may remain selected.
  EXPECT_EQ(SelectedSubChannels(0), 0);
}

TEST_F(StreamSelectDialogTest, NothingSelectedDisablesOkAndCancelChoosesNothing) {
  PowerAndVoltage();
  INT_PTR result = Open([&](HWND d) {
    // All ten lines start selected, so one click on each clears them.
    for (int i = 0; i < 10; ++i) ClickLine(d, i);
    EXPECT_EQ(Text(d, 4260), CountText(0));
    EXPECT_FALSE(Enabled(d, IDOK));
    ClickLine(d, 4);
    EXPECT_TRUE(Enabled(d, IDOK));
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(SelectedSubChannels(0), 0);
  EXPECT_EQ(SelectedSubChannels(3), 0);
}

}  // namespace
