// The trigger and recording set-up's rules: start times, limit values, the
// pre-trigger step buttons and the numbered file series in a scratch folder.

#include "acquisition/trigger_setup.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/links_host.h"
#include "common/file_helpers.h"
#include "common/folder_helpers.h"
#include "common/platform.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "core/shell/main_window_rules.h"

namespace {

WallClock Clock(int y, int mo, int d, int h, int mi, int s) {
  WallClock c;
  c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
  return c;
}

struct StartCase {
  const char* name;
  const char* date;
  const char* time;
  int result, message;
  int y, mo, d, h, mi, s;  // the start (when taken)
};

TEST(TriggerStart, ReadsRollsAndRefuses) {
  const WallClock now = Clock(2026, 12, 12, 14, 0, 0);
  const StartCase cases[] = {
      {"time only, earlier today: tomorrow", "", "12:30", 1, 0, 2026, 12, 13, 12, 30, 0},
      {"time only, later today", "", "16:15:20", 0, 0, 2026, 12, 12, 16, 15, 20},
      {"30 s ahead", "", "14:00:30", -1, 6067, 0, 0, 0, 0, 0, 0},
      {"40 days ahead", "21.1.2027", "14:00", -1, 6066, 0, 0, 0, 0, 0, 0},
      {"24:00:00 does not exist", "", "24:00:00", -1, 6065, 0, 0, 0, 0, 0, 0},
      {"0.0.0 does not exist", "0.0.0", "", -1, 6065, 0, 0, 0, 0, 0, 0},
      {"minute 60", "", "10:60", -1, 6065, 0, 0, 0, 0, 0, 0},
      {"two-digit year 26 is not a year", "13.12.26", "", -1, 6065, 0, 0, 0, 0, 0, 0},
      {"year 126 counts from 1900", "13.12.126", "10:00", 0, 0, 2026, 12, 13, 10, 0, 0},
      {"day and month past: next year, too far", "1.12", "", -1, 6066, 0, 0, 0, 0, 0, 0},
      {"slashes separate dates too", "20/12/2026", "9:05", 0, 0, 2026, 12, 20, 9, 5, 0},
      {"day only, past: next month", "5", "10:00", 1, 0, 2027, 1, 5, 10, 0, 0},
      {"nothing given clears", "", " ", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerStart r = ParseTriggerStartText(c.date, c.time, now);
    EXPECT_EQ(r.Result, c.result);
    EXPECT_EQ(r.MessageId, c.message);
    if (c.result < 0 || (c.y == 0)) {
      EXPECT_EQ(r.Start, 0.0);
      continue;
    }
    EXPECT_EQ(r.Start, MakeTimeOf(c.y, c.mo, c.d, c.h, c.mi, c.s));
    EXPECT_EQ(r.Year * 10000 + r.Month * 100 + r.Day, c.y * 10000 + c.mo * 100 + c.d);
    EXPECT_EQ(r.Hour * 10000 + r.Minute * 100 + r.Second, c.h * 10000 + c.mi * 100 + c.s);
  }
  // 31 February normalises to early March.
  TriggerStart feb = ParseTriggerStartText("31.2", "8:00", Clock(2027, 2, 10, 9, 0, 0));
  EXPECT_EQ(feb.Result, 1);
  EXPECT_EQ(feb.Year * 10000 + feb.Month * 100 + feb.Day, 20270303);
  // The last day of a month rolls into the next month and year.
  TriggerStart late = ParseTriggerStartText("", "1:00", Clock(2026, 12, 31, 23, 0, 0));
  EXPECT_EQ(late.Result, 1);
  EXPECT_EQ(late.Year * 10000 + late.Month * 100 + late.Day, 20270101);
}

TEST(TriggerShare, StepButtons) {
  EXPECT_EQ(PreTriggerStepUp(47), 50);
  EXPECT_EQ(PreTriggerStepUp(100), 100);
  EXPECT_EQ(PreTriggerStepUp(90), 100);
  EXPECT_EQ(PreTriggerStepUp(-5), 10);
  EXPECT_EQ(PreTriggerStepDown(47), 40);
  EXPECT_EQ(PreTriggerStepDown(50), 40);
  EXPECT_EQ(PreTriggerStepDown(0), 0);
  EXPECT_EQ(PreTriggerStepDown(3), 0);
}

class LimitTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = ChannelModel();
    ChannelModel().Family = kFamilyI;
    M_Init();
  }
  void TearDown() override { ChannelModel() = saved_; }
  ChannelModelState saved_;
};

TEST_F(LimitTest, ReadsNumberAndUnit) {
  struct Case {
    const char* text;
    int result;
    int range;
    double value;
  } cases[] = {
      {"1,5 mV", 0, 3, 1.5},                         // AC millivolts name the DC function; base unit mV
      {"2  V", 0, 4, 2000},                          // the list's blank-led unit
      {"5 MW", 0, 33, 5e18},                         // mega, not milli
      {"5 mW", 0, 30, 5e9},   {"3 MO", 0, 19, 3e9},  // short form of MOhm
      {"3 mO", 0, 44, 3},                            // and of mOhm
      {"2 kO", 0, 18, 2e6},   {"7 uA", 0, 7, 7},     // U for micro
      {"4 mv", 0, 3, 4},                             // letter case does not matter where nothing else fits
      {"4 mw", -1, 0, 0},                            // ... but mW and MW both fit
      {"1 parsec", -1, 0, 0}, {"1,5e999 V", -1, 0, 0},
      {"99999 V", -1, 0, 0},  // beyond the family's largest display number
      {"1 V V", -1, 0, 0},    {"V", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SampleValue v{};
    EXPECT_EQ(ParseLimitValue(&v, c.text, 5), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(v.State, kStateValid);
    EXPECT_EQ(v.Range, c.range);
    EXPECT_DOUBLE_EQ(v.Value, c.value);
  }
  SampleValue empty{};
  EXPECT_EQ(ParseLimitValue(&empty, "   ", 5), 0);
  EXPECT_EQ(empty.State, kStateEmpty);
}

TEST_F(LimitTest, UnitListFindsTheLimitsEntry) {
  static char entries[kMaxLimitUnits][kLimitUnitTextSize];
  int n = LimitUnitEntries(entries, kMaxLimitUnits);
  ASSERT_GT(n, 10);
  std::vector<std::string> all(entries, entries + n);
  for (int i = 0; i < n; ++i)
    for (int k = i + 1; k < n; ++k) EXPECT_NE(all[i], all[k]);
  SampleValue mw{};
  ASSERT_EQ(ParseLimitValue(&mw, "5 MW", 5), 0);
  int e = LimitUnitEntryOf(mw, entries, n);
  ASSERT_GT(e, 0);
  EXPECT_STREQ(entries[e - 1], "MW");
  // Every listed entry reads back as a limit of that same entry.
  for (int i = 0; i < n; ++i) {
    SampleValue v{};
    std::string text = std::string("1 ") + entries[i];
    if (ParseLimitValue(&v, text.c_str(), 5) != 0) continue;  // e.g. a prefix the functions lack
    EXPECT_STREQ(ChannelModel().Functions[v.Range].Unit + 1, entries[i] + 1) << text;
  }
  EXPECT_STREQ(PercentLimitUnit(), "CAL");
}

// Message boxes answered from a script, by text id.
class AnsweringHost : public DefaultLinksHost {
 public:
  std::vector<int> ids;
  std::vector<std::string> texts;  // the message's arguments where it takes one text
  std::deque<int> answers;
  void LoadText(int id, char* out, int size) override {
    if (id == 7219 || id == 6003)
      std::snprintf(out, static_cast<size_t>(size), "%s", "%s");
    else
      DefaultLinksHost::LoadText(id, out, size);
  }
  int ShowMessage(WindowRef, int id, const char* text, unsigned) override {
    ids.push_back(id);
    texts.push_back(text);
    if (answers.empty()) return kIdOk;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
};

class AutoFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = SetLinksHost(&host_);
    dir_ = std::filesystem::temp_directory_path() /
           ("vt_autofiles_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    folder_ = dir_.string() + "/";
  }
  void TearDown() override {
    SetLinksHost(old_);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  void Touch(const char* name) { std::ofstream(dir_ / name) << "x"; }
  bool Exists(const char* name) { return std::filesystem::exists(dir_ / name); }

  AnsweringHost host_;
  LinksHost* old_ = nullptr;
  std::filesystem::path dir_;
  std::string folder_;
};

TEST_F(AutoFilesTest, ContinuesAnExistingSeries) {
  for (const char* f : {"RUN004.MDF", "RUN005.mdf", "RUN006.MDF", "RUN007.MDF", "RUNX01.MDF", "RUN01.MDF"})
    Touch(f);
  host_.answers = {kIdNo, kIdOk};
  EXPECT_EQ(CheckAutoFileNames(nullptr, folder_.c_str(), "RUN", 5), 8);
  EXPECT_EQ(host_.ids, (std::vector<int>{7207, 7208}));
  EXPECT_TRUE(Exists("RUN004.MDF"));
  EXPECT_FALSE(Exists("RUN008.MDF"));  // the test file is gone again
  // Cancel at the continuation refuses.
  host_.ids.clear();
  host_.answers = {kIdNo, kIdCancel};
  EXPECT_EQ(CheckAutoFileNames(nullptr, folder_.c_str(), "RUN", 5), 0);
}

// The continuation names how many files can still follow: one file in the
// singular, whether the user asked for one or only one number is left.
TEST_F(AutoFilesTest, ContinuationCountsOneFileInTheSingular) {
  struct Case {
    const char* last;  // the series' last file
    int count, first, message;
  } cases[] = {
      {"RUN007.MDF", 1, 8, 7217},
      {"RUN997.MDF", 5, 998, 7208},
      {"RUN998.MDF", 5, 999, 7217},
      {"RUN007.MDF", 2, 8, 7208},
  };
  for (const Case& c : cases) {
    Touch(c.last);
    host_.ids.clear();
    host_.texts.clear();
    host_.answers = {kIdNo, kIdOk};
    EXPECT_EQ(CheckAutoFileNames(nullptr, folder_.c_str(), "RUN", c.count), c.first) << c.last;
    EXPECT_EQ(host_.ids, (std::vector<int>{7206, c.message})) << c.last << " " << c.count;
    std::filesystem::remove(dir_ / c.last);
  }
}

TEST_F(AutoFilesTest, DeletesTheSeriesOnYes) {
  Touch("RUN004.MDF");
  host_.answers = {kIdYes};
  EXPECT_EQ(CheckAutoFileNames(nullptr, folder_.c_str(), "RUN", 5), 1);
  EXPECT_EQ(host_.ids, (std::vector<int>{7206}));
  EXPECT_FALSE(Exists("RUN004.MDF"));
}

TEST_F(AutoFilesTest, RefusesBadEntries) {
  struct Case {
    const char* folder;
    const char* name;
    int count;
    int message;
  } cases[] = {
      {"", "RUN", 5, 7203},  {nullptr, "RUN", 5, 7203}, {"x", "", 5, 7204},
      {"x", "RUN", 0, 7205}, {"x", "RUN", 1000, 7205},
  };
  for (const Case& c : cases) {
    host_.ids.clear();
    EXPECT_EQ(CheckAutoFileNames(nullptr, c.folder, c.name, c.count), 0);
    EXPECT_EQ(host_.ids, (std::vector<int>{c.message}));
  }
  // The series is full at 999.
  Touch("RUN999.MDF");
  host_.ids.clear();
  host_.answers = {kIdNo};
  EXPECT_EQ(CheckAutoFileNames(nullptr, folder_.c_str(), "RUN", 5), 0);
}

// The program folder of the checks: the scratch folder.
class FolderHost : public SettingsDataFileHost {
 public:
  explicit FolderHost(const std::string& folder) : folder_(folder) {}
  void ProgramFolder(char* out) override { std::snprintf(out, kMaxPath, "%s", folder_.c_str()); }

 private:
  std::string folder_;
};

// A relative folder is the one beside the program, wherever the current
// folder is; a full path stays as it is.
TEST_F(AutoFilesTest, ARelativeFolderLiesBesideTheProgram) {
  std::filesystem::create_directory(dir_ / "data");
  FolderHost files(folder_);
  DataFileHost* old = SetDataFileHost(&files);
  const std::string full = folder_ + "data";
  const char* folders[] = {"data", "data/", "./data/", full.c_str(),
#ifdef _WIN32
                           ".\\data\\",
#endif
  };
  for (const char* folder : folders) {
    host_.ids.clear();
    EXPECT_EQ(CheckAutoFileNames(nullptr, folder, "SER", 5), 1) << folder;
    EXPECT_TRUE(host_.ids.empty()) << folder << ": message " << (host_.ids.empty() ? 0 : host_.ids[0]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "SER001.MDF"));  // the test file is gone again
  SetDataFileHost(old);
}

// A folder that is not there yet is made, with its missing parents, before
// the first file is tried; names outside ASCII (ANSI bytes of "äö", "üß")
// stay as they are. A folder that cannot be made (a file stands in its
// parent's place) is named in the message, and nothing else is tried.
TEST_F(AutoFilesTest, AMissingFolderIsMade) {
  FolderHost files(folder_);
  DataFileHost* old = SetDataFileHost(&files);
  const std::string ansi = "rec\xE4\xF6";
  const std::string full = folder_ + "abs\xFC\xDF/deeper/";
  struct Case {
    std::string folder;  // as typed
    std::string made;    // below the scratch folder
  } cases[] = {
      {"rec", "rec"},
      {ansi + "/sub\xFC\xDF/", ansi + "/sub\xFC\xDF"},
      {full, "abs\xFC\xDF/deeper"},
#ifdef _WIN32
      {".\\win\xE4\\two\\", "win\xE4/two"},
#endif
  };
  for (const Case& c : cases) {
    host_.ids.clear();
    EXPECT_EQ(CheckAutoFileNames(nullptr, c.folder.c_str(), "TST", 5), 1) << c.folder;
    EXPECT_TRUE(host_.ids.empty()) << c.folder << ": message " << (host_.ids.empty() ? 0 : host_.ids[0]);
    EXPECT_EQ(FolderExists((folder_ + c.made).c_str()), 1) << c.folder;
    EXPECT_TRUE(FolderFileNames((folder_ + c.made).c_str()).empty()) << "the test file stays in " << c.folder;
  }

  Touch("plain");
  host_.ids.clear();
  host_.texts.clear();
  EXPECT_EQ(CheckAutoFileNames(nullptr, "plain/rec\xE4/", "TST", 5), 0);
  EXPECT_EQ(host_.ids, (std::vector<int>{7219}));
  ASSERT_EQ(host_.texts.size(), 1u);
  const std::string named = host_.texts[0];
  const std::string tail = "plain" + std::string(1, kPathSeparator) + "rec\xE4";
  EXPECT_TRUE(named.size() > tail.size() && named.compare(named.size() - tail.size(), tail.size(), tail) == 0)
      << named;
  SetDataFileHost(old);
}

TEST_F(AutoFilesTest, TheWholeFolderFieldIsStored) {
  // A folder longer than 64 characters reaches the settings and the series
  // whole (it used to be cut at 64, and recordings went to another folder).
  std::string folder(200, 'f');
  folder = "C:\\" + folder + "\\";
  StoreAutoFileChoice({folder.c_str(), "SERIES", 12, 8, 1, 1});
  EXPECT_EQ(std::string(Settings().Recording.AutoDir), folder);
  EXPECT_EQ(std::string(FileHost().AutoSetup().Folder), folder);
  EXPECT_STREQ(Settings().Recording.AutoName, "SERIE");
  EXPECT_EQ(FileHost().AutoSetup().FileNumber, 8);
  EXPECT_EQ(FileHost().AutoSetup().FilesToWrite, 12);
  EXPECT_EQ(Settings().Recording.TableTwin, 1);
  ResetSettingsState();
  FileHost().AutoSetup() = AutoRecordSetup();
}

// A series of numbered files armed by the dialog's OK runs the main loop's
// repeat counter 3, -2, -1, 0 and back to 3, naming the files 1 to 3.
// The loop's host stands in for the program: a new recording makes the
// counter positive again (ResetTrigger) and the writer negates it when it
// names the file.
class SeriesHost : public RecordingEndHost {
 public:
  explicit SeriesHost(RepeatSeries& series) : series_(series) {}
  void StopRecording(int) override {}
  int SaveAutomatic() override {
    names.push_back(FileHost().AutoSetup().FileNumber);
    return 6;
  }
  long MarkSaved() override { return -20; }
  int ResetDataCaches() override { return 0; }
  void ExtendRecorderTimeAxis() override {}
  void StartNextRecording() override {
    AutoRecordSetup& numbered = FileHost().AutoSetup();
    numbered.FilesToWrite = series_.counter;
    numbered.FileNumber = series_.fileNumber;
    StartFile();
  }
  void ShowRecordingDone() override {}
  void RedrawStatusLine() override {}
  static void StartFile() {
    AutoRecordSetup& numbered = FileHost().AutoSetup();
    if (numbered.FilesToWrite < 0) numbered.FilesToWrite = -numbered.FilesToWrite;
    if (numbered.AutoNaming && numbered.FilesToWrite >= 1) numbered.FilesToWrite = -numbered.FilesToWrite;
  }
  std::vector<int> names;

 private:
  RepeatSeries& series_;
};

TEST(AutoFileSeries, TheDialogArmsTheRepeatCounter) {
  FileHost().AutoSetup() = AutoRecordSetup();
  StoreAutoFileChoice({".\\", "RUN", 3, 1, 1, 0});
  RepeatSeries series;
  series.atStart = FileHost().AutoSetup().FilesToWrite;  // the measurement starts
  ASSERT_EQ(series.atStart, 3);
  RecordingEndInput in;
  in.recording = 1;
  in.repeatMode = RepeatModeOn(FileHost().AutoSetup().AutoNaming, series.atStart);
  in.recordsWritten = in.ringSize = 20;
  SeriesHost host(series);
  SeriesHost::StartFile();
  std::vector<int> counters;
  for (int i = 0; i < 3; ++i) {
    series.counter = FileHost().AutoSetup().FilesToWrite;
    series.fileNumber = FileHost().AutoSetup().FileNumber;
    RunRecordingEnd(in, series, host);
    counters.push_back(series.counter);
  }
  EXPECT_EQ(counters, (std::vector<int>{-2, -1, 3}));
  EXPECT_EQ(host.names, (std::vector<int>{1, 2, 3}));
  // Without numbered files a count alone repeats nothing.
  StoreAutoFileChoice({".\\", "RUN", 3, 1, 0, 0});
  EXPECT_FALSE(RepeatModeOn(FileHost().AutoSetup().AutoNaming, FileHost().AutoSetup().FilesToWrite));
  ResetSettingsState();
  FileHost().AutoSetup() = AutoRecordSetup();
}

}  // namespace
