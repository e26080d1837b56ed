// AssignChannelSlots on a real dialog window through WindowChannelSlotDialog.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/model/channel_model.h"
#include "acquisition/win/channel_slot_dialog.h"

namespace {

// Each test gets its own window made from template 9100 and a reset set of view inputs. The
// assignment tests pass a channel mask and the mark flag, then read the result back from the
// window's controls and from the ViewSets in the shared ChannelModel.
INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class ChannelSlotDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(9100), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog_, nullptr);
    // The model outlives each test, so slots filled by an earlier one would otherwise still be
    // enabled here.
    ChannelModel().ViewSets = ViewChannelSets();
  }
  // Runs even when the assertion in SetUp fails, hence the null check.
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
  }
  std::string Marker(int n) {
    char text[8] = "?";
    GetDlgItemTextA(dialog_, kMarkerControlBase + n, text, sizeof text);
    return text;
  }
  bool Checked(int n) { return IsDlgButtonChecked(dialog_, kChannelCheckBase + n) == BST_CHECKED; }

  HWND dialog_ = nullptr;
};

// Channels 1, 3, 6 and 10 are in the mask; the box of channel 6 is disabled,
// so it keeps its state and gets no slot, though it is marked.
TEST_F(ChannelSlotDialogTest, MarksChecksAndFillsTheInputSets) {
  CheckDlgButton(dialog_, kChannelCheckBase + 1, BST_CHECKED);  // not in the mask: cleared
  // Bits count from zero: bit 0 is channel 1 and bit 9 is channel 10.
  const uint32_t mask = (1u << 0) | (1u << 2) | (1u << 5) | (1u << 9);
  WindowChannelSlotDialog slots(dialog_, mask);
  AssignChannelSlots(slots, 1);

  for (int n = 0; n < kInputChannels; ++n) {
    const bool inMask = (mask >> n) & 1;
    EXPECT_EQ(Marker(n), inMask ? "\xBB" : "") << n;
    if (n != 5) { EXPECT_EQ(Checked(n), inMask) << n; }
  }
  EXPECT_FALSE(Checked(5));

  const ViewChannelSets& v = ChannelModel().ViewSets;
  // Slots are filled without gaps: bit 5 is skipped, so channel index 9 takes the third slot, not
  // the fourth.
  const int expected[] = {0, 2, 9};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.LoggerInput[i].Channel, expected[i]);
    EXPECT_EQ(v.LoggerInput[i].SubValue, 1);
    EXPECT_EQ(v.LoggerInput[i].Enabled, 1);
    EXPECT_EQ(v.RecorderInput[i].Channel, expected[i]);
    EXPECT_EQ(v.XyInput[i].Channel, expected[i]);
    EXPECT_EQ(v.ChannelWinInput[i].Channel, expected[i]);
    EXPECT_EQ(v.ChannelWinInput[i].Enabled, 1);
  }
  // The fourth slot would be enabled if the disabled box had counted.
  EXPECT_EQ(v.LoggerInput[3].Enabled, 0);
  EXPECT_EQ(v.XyInput[3].Enabled, 0);
  EXPECT_EQ(v.ChannelWinInput[3].Enabled, 0);
}

TEST_F(ChannelSlotDialogTest, WithoutTheMarkFlagTheMarkersAreCleared) {
  WindowChannelSlotDialog marked(dialog_, 0x3FF);
  AssignChannelSlots(marked, 1);
  EXPECT_EQ(Marker(4), "\xBB");
  // Works on the same window, so the markers of the first run must be removed, not just left
  // unset.
  WindowChannelSlotDialog unmarked(dialog_, 0x3FF);
  AssignChannelSlots(unmarked, 0);
  for (int n = 0; n < kInputChannels; ++n) EXPECT_EQ(Marker(n), "") << n;
  // The check boxes follow the mask whatever the mark flag says.
  EXPECT_TRUE(Checked(9));
}

TEST_F(ChannelSlotDialogTest, MissingControlsCountAsDisabled) {
  WindowChannelSlotDialog slots(dialog_, 1);
  EXPECT_EQ(slots.IsControlEnabled(4999), 0);
  EXPECT_EQ(slots.IsControlEnabled(kChannelCheckBase), 1);
  EXPECT_EQ(slots.IsControlEnabled(kChannelCheckBase + 5), 0);
}

}  // namespace
