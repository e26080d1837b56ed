// The owner of message boxes: the main window's last active popup, except a
// progress window, and never a window that no longer exists.
#include <windows.h>

#include "tests/acquisition/links_fixture.h"

namespace {

using links_test::LinksTest;

class ProgressAwareHost : public links_test::RecordingHost {
 public:
  HWND progress = nullptr;
  int IsProgressWindow(WindowRef window) override { return window && window == progress; }
};

class MsgBoxParentTest : public LinksTest {
 protected:
  ProgressAwareHost windows;
  HWND main = nullptr;
  HWND other = nullptr;

  void SetUp() override {
    LinksTest::SetUp();
    SetLinksHost(&windows);
    main = MakeWindow(nullptr, "main");
    other = MakeWindow(nullptr, "other");
    windows.mainWindow = main;
  }
  void TearDown() override {
    if (other) DestroyWindow(other);
    if (main) DestroyWindow(main);
    LinksTest::TearDown();
  }
  static HWND MakeWindow(HWND owner, const char* title) {
    HWND w = CreateWindowExA(0, "STATIC", title, WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 100, 60, owner, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(w, nullptr);
    return w;
  }
};

TEST_F(MsgBoxParentTest, TheMainWindowsActivePopupOwnsTheBox) {
  // Without a popup the main window itself is its last active popup.
  EXPECT_EQ(GetMsgBoxParent(other), main);
  EXPECT_EQ(GetMsgBoxParent(nullptr), main);

  HWND popup = MakeWindow(main, "popup");
  SetActiveWindow(popup);
  EXPECT_EQ(GetMsgBoxParent(other), popup);

  // A progress window never owns a box: the proposed window stays.
  windows.progress = popup;
  EXPECT_EQ(GetMsgBoxParent(other), other);
  EXPECT_EQ(GetMsgBoxParent(nullptr), nullptr);
  DestroyWindow(popup);
}

TEST_F(MsgBoxParentTest, AWindowThatIsGoneOwnsNothing) {
  windows.mainWindow = nullptr;  // no main window: the proposal counts
  EXPECT_EQ(GetMsgBoxParent(other), other);
  HWND gone = MakeWindow(nullptr, "gone");
  DestroyWindow(gone);
  EXPECT_EQ(GetMsgBoxParent(gone), nullptr);
  EXPECT_EQ(GetMsgBoxParent(nullptr), nullptr);
}

}  // namespace
