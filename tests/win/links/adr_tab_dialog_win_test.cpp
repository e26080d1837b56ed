// The bus address dialog (11400) from its template: the fields show the
// table, OK checks it and keeps the dialog open at a faulty field, Cancel
// restores the table, and the defaults button refills it.
#include <windows.h>

#include <string>

#include "tests/acquisition/links_fixture.h"

namespace {

using links_test::LinksTest;

class AdrTabDialogTest : public LinksTest {
 protected:
  HWND dialog = nullptr;

  void SetUp() override {
    LinksTest::SetUp();
    for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = i < 2 ? 3 + i : -1;  // 3, 4
    dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(11400), nullptr,
                                reinterpret_cast<DLGPROC>(AdrTabDialogProc()), 0);
    ASSERT_NE(dialog, nullptr) << GetLastError();
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
  }
  void TearDown() override {
    if (dialog) DestroyWindow(dialog);
    LinksTest::TearDown();
  }
  std::string Field(int i) {
    char text[32] = "";
    GetDlgItemTextA(dialog, 3595 + i, text, sizeof text);
    return text;
  }
  void Fill(std::initializer_list<const char*> texts) {
    int i = 0;
    for (const char* t : texts) SetDlgItemTextA(dialog, 3595 + i++, t);
    for (; i < kAdrTabSize; ++i) SetDlgItemTextA(dialog, 3595 + i, "");
  }
  void Press(int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  bool Open() { return IsWindowVisible(dialog) != 0; }  // EndDialog hides a modeless dialog
};

TEST_F(AdrTabDialogTest, OkStopsAtTheFirstFaultyFieldAndClosesOnceTheTableIsClean) {
  EXPECT_EQ(Field(0), "3");
  EXPECT_EQ(Field(1), "4");
  EXPECT_EQ(Field(2), "");  // an empty entry shows as an empty field

  Fill({"5", "5", "300", "", "7"});
  Press(IDOK);
  ASSERT_EQ(host.Ids(), std::vector<int>{6169});  // address used twice
  EXPECT_EQ(host.boxes[0].owner, dialog);
  EXPECT_TRUE(Open());
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 3596));

  Fill({"5", "-3", "7"});  // a negative number becomes 0, which no family accepts
  Press(IDOK);
  EXPECT_EQ(host.Ids(), (std::vector<int>{6169, 6168}));
  EXPECT_TRUE(Open());

  Fill({"12", "", "x", " 9"});
  Press(IDOK);
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_FALSE(Open());
  EXPECT_EQ(AdrTab()[0], 12);
  EXPECT_EQ(AdrTab()[1], 9);
  EXPECT_EQ(AdrTab()[2], -1);
}

TEST_F(AdrTabDialogTest, CancelRestoresTheTableAndDefaultsRefillIt) {
  ChannelModel().Family = kLinkFamilyK;
  Press(5208);
  EXPECT_EQ(Field(0), "2");
  EXPECT_EQ(Field(9), "254");
  Fill({"40"});
  Press(IDCANCEL);
  EXPECT_FALSE(Open());
  EXPECT_EQ(AdrTab()[0], 3);
  EXPECT_EQ(AdrTab()[1], 4);
  EXPECT_EQ(AdrTab()[2], -1);
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
