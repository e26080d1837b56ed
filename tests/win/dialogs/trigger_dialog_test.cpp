// The trigger and recording set-up dialog (5300) opened from its template and
// driven like a user would: start times too near and too far, limits with
// their units, and a numbered file series that continues.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/links_host.h"
#include "acquisition/rec_trigger.h"
#include "acquisition/win/trigger_dialog.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "tests/win/dialogs/dialog_fixture.h"

namespace {

using vt_test::Caption;
using vt_test::Click;
using vt_test::Command;
using vt_test::SetText;
using vt_test::Text;

// Message boxes of the link rules take their texts from the language file.
class LanguageLinksHost : public DefaultLinksHost {
 public:
  void LoadText(int id, char* out, int size) override { LoadStringX(id, out, size); }
};

class TriggerDialogTest : public vt_test::DialogTest {
 protected:
  LanguageLinksHost links_;
  void SetUp() override {
    DialogTest::SetUp();
    SetLinksHost(&links_);
    ResetSettingsState();
    FileHost().AutoSetup() = AutoRecordSetup();
    TriggerSettings() = TriggerSettingsRecord();
    ChannelModel().Family = kFamilyI;
    SelectFunctionTables();
    TriggerDialogOnline = 0;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "vt_trigger_series\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    for (int n = 1; n <= 999; ++n) DeleteFileA(Path(n).c_str());
  }
  void TearDown() override {
    for (int n = 1; n <= 999; ++n) DeleteFileA(Path(n).c_str());
    RemoveDirectoryA(folder_.c_str());
    ResetSettingsState();
    SetLinksHost(nullptr);
  }
  std::string Path(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "RUN%03d.MDF", n);
    return folder_ + name;
  }
  INT_PTR Open(const std::function<void(HWND)>& script) {
    return driver_.Run([] { return ShowDialog(5300, nullptr, STriggerDlgProc); }, script);
  }
  bool MakeSeriesFile(int n) {
    HANDLE f = CreateFileA(Path(n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    return f != INVALID_HANDLE_VALUE && CloseHandle(f);
  }
  // Five numbered files "RUN" in the folder, taken with OK; the question
  // about the files already there is answered No, the continuation OK.
  INT_PTR OpenSeriesOfFive() {
    driver_.answers = {IDNO, IDOK};
    return Open([&](HWND d) {
      Click(d, 5308);
      SetText(d, 5309, folder_.c_str());
      SetText(d, 5310, "RUN");
      SetText(d, 5311, "5");
      Command(d, IDOK);
    });
  }
  // The date and time fields of a moment `seconds` from now.
  static void TypeStart(HWND d, double seconds) {
    WallClock now;
    ReadWallClock(&now);
    double t = MakeTimeOf(now.year, now.month, now.day, now.hour, now.minute, now.second) + seconds;
    TimeParts tp;
    DateParts dp;
    SplitTime(t, &tp, &dp);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%d.%d.%d", dp.day, dp.month, dp.year);
    std::snprintf(time, sizeof time, "%d:%d:%d", tp.hour, tp.minute, tp.second);
    SetText(d, 5306, date);
    SetText(d, 5307, time);
  }
  // The list's own search ignores letter case; "mW" and "MW" differ here.
  static void SelectUnit(HWND d, int channel, const char* unit) {
    LRESULT n = SendDlgItemMessageA(d, 5350 + channel, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[64] = "";
      SendDlgItemMessageA(d, 5350 + channel, CB_GETLBTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(text));
      if (std::strcmp(text, unit) == 0) {
        SendDlgItemMessageA(d, 5350 + channel, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return;
      }
    }
    ADD_FAILURE() << "no unit " << unit;
  }
  std::string folder_;
};

TEST_F(TriggerDialogTest, StartTimesTooNearOrTooFarAreRefused) {
  TriggerSettings().StartTime = 1.0e9;
  INT_PTR result = Open([&](HWND d) {
    EXPECT_EQ(Caption(d), LanguageText(23059));
    Click(d, 5321);
    TypeStart(d, 30);
    Command(d, IDOK);
    TypeStart(d, 40 * 86400.0);
    Command(d, IDOK);
    SetText(d, 5306, "31.2.2");  // no such year
    Command(d, IDOK);
    SetText(d, 5306, "");
    SetText(d, 5307, "24:00:00");
    Command(d, IDOK);
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(driver_.boxes.size(), 4u);
  EXPECT_EQ(driver_.boxes[0], LanguageText(6067));
  EXPECT_EQ(driver_.boxes[1], LanguageText(6066));
  EXPECT_EQ(driver_.boxes[2], LanguageText(6065));
  EXPECT_EQ(driver_.boxes[3], LanguageText(6065));
  EXPECT_EQ(TriggerSettings().StartTime, 0.0);  // a refused start clears it
  EXPECT_EQ(Settings().Recording.TriggerMode, 0);
}

TEST_F(TriggerDialogTest, LimitsAreStoredOnlyWhenAllAreRead) {
  INT_PTR first = Open([&](HWND d) {
    SetText(d, 5330, "1,5");
    SelectUnit(d, 0, "mV");
    SetText(d, 5341, "5");
    SelectUnit(d, 1, "MW");
    SetText(d, 5332, "250");  // percent of the range: beyond 200
    Command(d, IDOK);
    SetText(d, 5332, "1e999");
    SelectUnit(d, 2, " V");
    Command(d, IDOK);
    SetText(d, 5332, "");
    Command(d, IDOK);
  });
  EXPECT_EQ(first, IDOK);
  ASSERT_EQ(driver_.boxes.size(), 2u);
  char which[64], text[400], format[300];
  LoadStringX(5301, which, sizeof which);
  LoadStringX(6061, format, sizeof format);
  std::snprintf(text, sizeof text, format, which, 3);
  EXPECT_EQ(driver_.boxes[0], text);
  const AlarmLimits& a = Settings().Alarms;
  EXPECT_EQ(a.Low[0].State, kStateValid);
  EXPECT_DOUBLE_EQ(a.Low[0].Value, 1.5);  // in the quantity's base unit, mV
  EXPECT_EQ(a.Low[0].Range, 3);
  EXPECT_EQ(a.High[1].Range, 33);  // megawatts, not milliwatts
  EXPECT_DOUBLE_EQ(a.High[1].Value, 5e18);
  EXPECT_EQ(a.Low[2].State, kStateEmpty);
  // Opened again, the limits show their texts and units.
  Open([&](HWND d) {
    EXPECT_EQ(Text(d, 5350), "mV");
    EXPECT_EQ(Text(d, 5351), "MW");
    EXPECT_NE(Text(d, 5330).find("1"), std::string::npos);
    Command(d, IDCANCEL);
  });
}

TEST_F(TriggerDialogTest, NumberedSeriesContinuesAfterTheLastFile) {
  for (int n = 4; n <= 7; ++n) ASSERT_TRUE(MakeSeriesFile(n));
  EXPECT_EQ(OpenSeriesOfFive(), IDOK);
  ASSERT_EQ(driver_.boxes.size(), 2u);
  char format[300], text[400];
  LoadStringX(7207, format, sizeof format);
  std::snprintf(text, sizeof text, format, 4, 7);
  EXPECT_EQ(driver_.boxes[0], text);
  LoadStringX(7208, format, sizeof format);
  std::snprintf(text, sizeof text, format, 8, 5);
  EXPECT_EQ(driver_.boxes[1], text);
  EXPECT_EQ(FileHost().AutoSetup().AutoNaming, 1);
  EXPECT_EQ(FileHost().AutoSetup().FileNumber, 8);
  EXPECT_EQ(std::string(Settings().Recording.AutoDir), folder_);
  EXPECT_EQ(GetFileAttributesA(Path(8).c_str()), INVALID_FILE_ATTRIBUTES);  // the test file is gone
}

// One file that can still follow is named in the singular.
TEST_F(TriggerDialogTest, OneFileLeftOfTheSeriesInTheSingular) {
  ASSERT_TRUE(MakeSeriesFile(998));
  EXPECT_EQ(OpenSeriesOfFive(), IDOK);
  ASSERT_EQ(driver_.boxes.size(), 2u);
  EXPECT_EQ(driver_.boxes[1], "The series continues with file 999; 1 file can still follow.");
  EXPECT_EQ(FileHost().AutoSetup().FileNumber, 999);
}

// A folder that is not there yet is made with its missing parents, its
// name outside ASCII kept ("neu\xE4\xF6\xFC\xDF" is "neuäöüß" in the ANSI
// code page); one that cannot be made (a file stands in its parent's place)
// is named in the box, and the settings stay.
TEST_F(TriggerDialogTest, AMissingFolderIsMade) {
  const std::string made = folder_ + "neu\xE4\xF6\xFC\xDF\\Reihe\\";
  INT_PTR result = Open([&](HWND d) {
    Click(d, 5308);
    SetText(d, 5309, made.c_str());
    SetText(d, 5310, "RUN");
    SetText(d, 5311, "3");
    Command(d, IDOK);
    if (IsWindowVisible(d)) Command(d, IDCANCEL);
  });
  const DWORD attributes = GetFileAttributesA(made.c_str());
  RemoveDirectoryA(made.c_str());
  RemoveDirectoryA((folder_ + "neu\xE4\xF6\xFC\xDF").c_str());
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(driver_.boxes.empty()) << driver_.boxes[0];
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(std::string(Settings().Recording.AutoDir), made);
}

TEST_F(TriggerDialogTest, AFolderThatCannotBeMadeKeepsTheSettings) {
  const std::string file = folder_ + "Datei\xDF";
  HANDLE f = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  const std::string missing = file + "\\no\\such\\";
  INT_PTR result = Open([&](HWND d) {
    Click(d, 5308);
    SetText(d, 5309, missing.c_str());
    SetText(d, 5310, "RUN");
    SetText(d, 5311, "3");
    Command(d, IDOK);
    Command(d, IDCANCEL);
  });
  DeleteFileA(file.c_str());
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(driver_.boxes.size(), 1u);
  char format[300], text[600];
  LoadStringX(7219, format, sizeof format);
  std::snprintf(text, sizeof text, format, (file + "\\no\\such").c_str());
  EXPECT_EQ(driver_.boxes[0], text);
  EXPECT_STREQ(Settings().Recording.AutoDir, ".\\");
  EXPECT_EQ(FileHost().AutoSetup().AutoNaming, 0);
}

// A folder typed without drive or root ("data" as the user knows it beside
// the program) is the one beside the program, wherever the current folder
// has moved to (a file dialog moves it).
TEST_F(TriggerDialogTest, RelativeFolderLiesBesideTheProgram) {
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, sizeof module);
  std::string beside(module);
  beside.erase(beside.find_last_of('\\') + 1);
  const std::string data = beside + "vt_trigger_data";
  CreateDirectoryA(data.c_str(), nullptr);
  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  SetCurrentDirectoryA(folder_.c_str());
  INT_PTR result = Open([&](HWND d) {
    Click(d, 5308);
    SetText(d, 5309, "vt_trigger_data");
    SetText(d, 5310, "SER");
    SetText(d, 5311, "3");
    Command(d, IDOK);
    if (IsWindowVisible(d)) Command(d, IDCANCEL);
  });
  SetCurrentDirectoryA(current);
  RemoveDirectoryA(data.c_str());
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(driver_.boxes.empty()) << driver_.boxes[0];
  EXPECT_STREQ(Settings().Recording.AutoDir, "vt_trigger_data");
  EXPECT_EQ(FileHost().AutoSetup().AutoNaming, 1);
}

TEST_F(TriggerDialogTest, StepButtonsAndReadOnlyWhileOnline) {
  Settings().Recording.TriggerOption = 47;
  Open([&](HWND d) {
    Command(d, 3041);
    EXPECT_EQ(Text(d, 5305), "50");
    Command(d, 3042);
    Command(d, 3042);
    EXPECT_EQ(Text(d, 5305), "30");
    Click(d, 5323);  // record while outside: no start time
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 5306)));
    Command(d, IDCANCEL);
  });
  TriggerDialogOnline = 1;
  Open([&](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 5330)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 5308)));
    Command(d, IDOK);
  });
  EXPECT_EQ(Settings().Recording.TriggerOption, 47);
}

}  // namespace
