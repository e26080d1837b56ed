// The linearisation table editor (dialog 4000) from its template, driven
// like a user: points typed, a refused line, saving to a file and loading it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/lut_tables.h"
#include "acquisition/win/lut_dialog_win.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "tests/win/dialogs/dialog_fixture.h"

namespace {

using vt_test::Click;
using vt_test::SetText;
using vt_test::Text;

// Answers the message boxes of the tables through the driver's hook and
// keeps their kinds.
class BoxLutHost : public DefaultLutHost {
 public:
  int Message(WindowRef parent, int id, int kind, const char* a1, const char* a2) override {
    ids.push_back(id);
    if (kind == kLutMsgYesNoCancel || kind == kLutMsgYesNo) {
      const int a = answers.empty() ? kLutAnswerNo : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    }
    return kLutAnswerYes;
  }
  std::vector<int> ids;
  std::vector<int> answers;
};
BoxLutHost g_host;

// Types into an edit as a user would (the edit reports the change).
void Type(HWND dialog, int id, const char* text) {
  SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
  SendDlgItemMessageA(dialog, id, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

std::string g_path;
int ChoosePath(HWND, int, char* path) {
  snprintf(path, kMaxPath, "%s", g_path.c_str());
  return g_path.empty() ? 0 : 1;
}

class LutDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    m.Digits = 6;
    SelectFunctionTables();
    DecimalSeparator() = '.';
    for (int t = 0; t < kLutTableCount; ++t) ClearLutTable(t);
    saved_ = SetLutHost(&g_host);
    g_host.ids.clear();
    g_host.answers.clear();
    savedDialog_ = LutFileDialog;
    LutFileDialog = ChoosePath;
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    g_path = std::string(dir) + "vt_lut_dialog.MDL";
    DeleteFileA(g_path.c_str());
  }
  void TearDown() override {
    SetLutHost(saved_);
    LutFileDialog = savedDialog_;
    DeleteFileA(g_path.c_str());
  }
  INT_PTR Open(int channel, const std::function<void(HWND)>& script) {
    return driver_.Run([&] { return OpenLutDialog(nullptr, channel); }, script);
  }
  LutHost* saved_ = nullptr;
  int (*savedDialog_)(HWND, int, char*) = nullptr;
};

TEST_F(LutDialogTest, TypedPointsBecomeTheChannelsTable) {
  std::string function;
  g_host.answers = {kLutAnswerNo};  // not saved to a file
  INT_PTR r = Open(1, [&](HWND d) {
    Type(d, 4006, "0   100\r\n10   120\r\n\r\n30   130\r\n");
    SetText(d, 4005, "deg C");
    function = Text(d, 4004);
    Click(d, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  ASSERT_EQ(g_host.ids.size(), 1u);
  EXPECT_EQ(g_host.ids[0], text_id::kLutSaveChanges);
  const LutPoints& t = LutTablePoints(1);
  EXPECT_EQ(t.PointCount, 3);
  EXPECT_EQ(LutTableInfo(1).Active, 1);
  EXPECT_STREQ(LutTableInfo(1).Label, "deg C");
  ASSERT_GT(t.Function, 0);
  EXPECT_EQ(CompareTrimmed(ChannelModel().Functions[t.Function].Unit, function.c_str()), 0);
  EXPECT_STREQ(LutTableInfo(1).FileName, "");

  // Opening again shows the points as the file would hold them.
  std::string points, count;
  r = Open(1, [&](HWND d) {
    points = Text(d, 4006);
    count = Text(d, 4002);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(count, "3");
  EXPECT_NE(points.find("10"), std::string::npos);
  EXPECT_NE(points.find("130"), std::string::npos);
  // Cancel switches the table off but keeps its points.
  EXPECT_EQ(LutTableInfo(1).Active, 0);
  EXPECT_EQ(LutTablePoints(1).PointCount, 3);
}

// A refused line or falling inputs: the message, the dialog stays and the
// channel's table is untouched.
TEST_F(LutDialogTest, RefusedPointsChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
    int message;
  } cases[] = {
      {"a word that is no number", "0 100\r\n5 x1\r\n", text_id::kLutBadNumber},
      {"falling inputs", "0 100\r\n-5 120\r\n", text_id::kLutNotIncreasing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLutTable(2);
    g_host.ids.clear();
    bool stayed = false;
    INT_PTR r = Open(2, [&](HWND d) {
      Type(d, 4006, c.text);
      Click(d, IDOK);
      stayed = IsWindowVisible(d) != FALSE;
      Click(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(g_host.ids.size(), 1u);
    EXPECT_EQ(g_host.ids[0], c.message);
    EXPECT_EQ(LutTablePoints(2).PointCount, 0);
  }
}

TEST_F(LutDialogTest, SavedFileLoadsBack) {
  INT_PTR r = Open(0, [&](HWND d) {
    Type(d, 4006, "0 100\r\n10 120\r\n");
    SetText(d, 4005, "TANK");
    Click(d, 4008);
    Click(d, IDOK);  // saved: no question
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(g_host.ids.empty());
  EXPECT_EQ(std::string(LutTableInfo(0).FileName), g_path);
  FILE* f = fopen(g_path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char header[100] = "";
  fgets(header, sizeof header, f);
  fclose(f);
  EXPECT_EQ(header[0], '2');
  EXPECT_NE(strstr(header, "TANK"), nullptr);

  // Loading it into another channel gives the same points and label.
  std::string shownFile;
  r = Open(3, [&](HWND d) {
    Click(d, 4007);
    shownFile = Text(d, 4003);
    Click(d, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(shownFile, "vt_lut_dialog.MDL");
  EXPECT_EQ(LutTablePoints(3).PointCount, 2);
  EXPECT_STREQ(LutTableInfo(3).Label, "TANK");

  // OK with the points cleared removes the table and its label.
  r = Open(3, [&](HWND d) {
    Click(d, 4182);
    Click(d, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(LutTablePoints(3).PointCount, 0);
  EXPECT_STREQ(LutTableInfo(3).Label, "");
  EXPECT_STREQ(LutTableInfo(3).FileName, "");
}

}  // namespace
