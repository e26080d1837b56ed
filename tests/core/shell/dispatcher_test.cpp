// The dispatcher's state machine driven through a recording host.
#include "core/shell/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/settings/settings_state.h"
#include "core/shell/command_support.h"
#include "core/shell/menu_state.h"
#include "core/shell/toolbar_table.h"

namespace {

class FakeHost : public DispatchHost {
 public:
  ProgramStatus status;
  std::vector<std::string> calls;
  // Scripted answers.
  int openResult = 1;
  long openedRecords = 50;
  int reopenResult = 0;
  int switchResult = 0;
  int saveRecordingAnswer = kSaveDone;
  int saveAsAnswer = kSaveDone;
  int messageAnswer = 1;
  int portsOpen = 1;
  int createRecording = 1;
  int readLibResult = 1;
  int readoutRecords = 0;
  int readoutLinkOpens = 1;
  int harmonicsRecords = 0;
  bool xyFails = false;        // CreateViews falls back to the Y-t recorder
  uint32_t harmonicsMask = 0;  // the conversion's channel mask, 0 keeps it
  int selector = -1;
  long cursorRecord = 0;
  int familyEnabled[19] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};
  double rateAnswer = -1;

  ProgramStatus& Status() override { return status; }
  void Log(const std::string& s) { calls.push_back(s); }
  void Log(const char* name, long v) { calls.push_back(std::string(name) + " " + std::to_string(v)); }
  bool Has(const std::string& s) const { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
  // The menu state set last, 0 when none was.
  int LastMenuState() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind("menu ", 0) == 0) return std::stoi(it->substr(5));
    return 0;
  }
  // The position of the first such call, or the number of calls when none.
  size_t IndexOf(const std::string& s) const {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), s) - calls.begin());
  }
  int Count(const std::string& s) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), s));
  }

  void SetMenuState(int state) override { Log("menu", state); }
  void RedrawStatusLine() override { Log("status"); }
  void DestroyViews() override { Log("destroy views"); }
  void CreateViews() override {
    Log("create views");
    // The windows' fallback: the Y-t recorder instead of an X-Y recorder
    // that cannot be made.
    if (xyFails && status.viewMode == 4) {
      status.viewMode = 2;
      status.defaultViewCommand = 1013;
      Log("menu", 1013);
    }
  }
  int Message(unsigned, int id, const char*) override {
    Log("message", id);
    return messageAnswer;
  }
  void PostCommand(int command, long) override { Log("post", command); }
  void DestroyMainWindow() override { Log("destroy main"); }
  void ShowStartPanel() override { Log("start panel"); }
  void InvalidateMainWindow() override {}
  void UpdateManualButton() override { Log("manual button"); }
  void DestroyManualButton() override {}
  void CreateDataSetSelector() override { Log("selector"); }
  void DestroyDataSetSelector() override { Log("no selector"); }
  int SelectorIndex() override { return selector; }
  void SetSelectorIndex(int i) override { selector = i; }
  void FocusMainWindow() override { Log("focus"); }
  int RunRateDialog(double* value) override {
    Log("rate dialog");
    if (rateAnswer < 0) return 0;
    *value = rateAnswer;
    return 1;
  }
  void FamilyName(int family, char* out, int size) override { snprintf(out, size, "family %d", family); }
  int FamilyEnabled(int family) override { return familyEnabled[family]; }
  int ViewAvailable(int) override { return 1; }
  void PostCloseWindow() override { Log("post close"); }
  int OpenDataFile() override {
    Log("open file");
    if (openResult == 1) Recording().recordCount = static_cast<int32_t>(openedRecords);
    return openResult;
  }
  int ReopenData() override {
    Log("reopen");
    return reopenResult;
  }
  int SwitchDataSet(int index) override {
    Log("switch", index);
    if (switchResult == 0) Recording().selectedDataSet = index;
    return switchResult;
  }
  void ReleaseData() override { Log("release"); }
  int SaveRecording(int mode) override {
    Log("save recording", mode);
    return saveRecordingAnswer;
  }
  int SaveDataAs(int ask, int32_t first, int32_t count) override {
    Log("save as " + std::to_string(ask) + " " + std::to_string(first) + " " + std::to_string(count));
    return saveAsAnswer;
  }
  void CutRecords(int32_t n) override { Log("cut", n); }
  int CreateRecordingFile() override {
    Log("create recording");
    return createRecording;
  }
  int FinishRecordingFile() override {
    Log("finish recording");
    return 1;
  }
  void DeleteRecordingFile() override { Log("delete recording"); }
  void DiscardRecording() override { Log("discard recording"); }
  void CloseConversionFile() override { Log("close conversion file"); }
  void ResetRecordLayout() override {}
  void SetRecordLayout(uint32_t) override {}
  void EnsureLoggerColumn(int) override {}
  void ResetTrigger() override {}
  void InitRecorderTimeAxis(int mode) override { Log("axis", mode); }
  void ZoomRecorderWhole() override { Log("whole axis"); }
  void ResetViewCursors() override {}
  void ClearRecorderLabels() override {}
  void SetDefaultDispSets(int) override {}
  void ResetViewOffset() override {}
  long ViewCursorRecord() override { return cursorRecord; }
  int ContPrintRunning() override { return 0; }
  void StopContPrint() override {}
  void PrintViewPicture() override { Log("print picture"); }
  void PrintEventList() override { Log("print events"); }
  int EventCount() override { return events; }
  int events = 0;
  int OpenAcquisitionPorts() override {
    Log("open ports");
    return portsOpen;
  }
  void CloseAcquisitionPorts() override { Log("close ports"); }
  void SetAcquisitionStartFlags() override {}
  void PrepareMeasurementStart() override {}
  void PauseSampling(int pause) override { Log("pause", pause); }
  void ResetAcquisition(int keep) override { Log("reset acquisition", keep); }
  void RequestManualSample() override { Log("manual sample"); }
  void ClearWarnings() override {}
  void ClearPendingLinearisationMessages() override {}
  int OpenReadoutLink() override {
    Log("open readout link");
    return readoutLinkOpens;
  }
  int RunMemoryReadout(int, int) override {
    Log("readout");
    if (readoutRecords > 0) Recording().recordCount = readoutRecords;
    return readoutRecords;
  }
  int LiveHarmonicsToDataFile() override {
    Log("harmonics");
    if (harmonicsMask) ChannelModel().ActiveChannelMask = harmonicsMask;
    return harmonicsRecords;
  }
  int ReadLib(int family) override {
    Log("readlib", family);
    return readLibResult;
  }
  void EndRemoteConnection() override { Log("end remote"); }
  void FamilyChanged() override { Log("family changed"); }
  int languageChosen = 0;
  int ChooseLanguage() override {
    Log("language dialog");
    return languageChosen;
  }
  void ApplyLanguage() override { Log("apply language"); }
  void TellDriverLanguage() override { Log("driver language"); }
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recording() = RecordingInfo();
    ChannelModel().Family = 0;
    ChannelModel().TimeGrid = 0.05;
    ChannelModel().FileChannelMask = 1;
    ChannelModel().ActiveChannelMask = 1;
    ChannelHost().SetSamplingInterval(1.0);
    host.status.ShowState = 4;
    Recording().type = 5;
  }
  int Run(int command, long argument = 0, int notify = 0) {
    return DispatchCommand(host, command, notify, argument);
  }
  // An idle program about to read or open data of that type, block count and
  // record count.
  void FreshData(int type, int blocks, int records) {
    host.status = ProgramStatus();
    host.status.ShowState = 4;
    host.calls.clear();
    Recording() = RecordingInfo();
    Recording().type = type;
    Recording().bNum = blocks;
    host.readoutRecords = records;
    host.openedRecords = records;
  }
  void StartRecordingRun(long records) {
    Run(1002);
    ASSERT_EQ(host.status.state, 2);
    ASSERT_EQ(host.status.recording, 1);
    Recording().recordCount = static_cast<int32_t>(records);  // the writer counted them
    host.calls.clear();
  }
  FakeHost host;
};

TEST_F(DispatcherTest, OpenFileShowsStoredDataWithSelectorAndZoom) {
  host.status.viewMode = 1;
  EXPECT_EQ(Run(1001), 1);
  EXPECT_EQ(host.status.state, 1);
  EXPECT_EQ(Recording().state, 1);
  EXPECT_EQ(host.status.StoredDataView, 1);
  EXPECT_EQ(host.status.records, 50);
  EXPECT_EQ(host.status.viewMode, 3);  // the default view command 1015
  EXPECT_TRUE(host.Has("post 1207"));
  EXPECT_TRUE(host.Has("selector"));
  EXPECT_TRUE(host.Has("axis 2"));  // between 10 and 100 records
}

TEST_F(DispatcherTest, OpenFileCancelledStaysIdle) {
  host.openResult = 2;
  Run(1001);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_FALSE(host.Has("selector"));
}

TEST_F(DispatcherTest, OpenFileWhoseCacheFailsIsClosedAgain) {
  host.reopenResult = -1;
  Run(1001);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_FALSE(host.Has("selector"));
}

TEST_F(DispatcherTest, OpenFileChoosesViewByTypeAndBlocks) {
  struct Case {
    int type, blocks, view;
    int wantView;
  } cases[] = {
      {5, 3, 3, 5},                 // several blocks: bar display
      {12, 1, 3, 2},                // a Y-t type
      {42, 1, 4, 2}, {5, 1, 4, 4},  // the current X-Y view stays
      {5, 1, 1, 3},                 // channel windows: the default view command
  };
  for (const Case& c : cases) {
    SetUp();
    host.status = ProgramStatus();
    host.status.viewMode = c.view;
    Recording().type = c.type;
    Recording().bNum = c.blocks;
    Run(1001);
    EXPECT_EQ(host.status.viewMode, c.wantView) << "type " << c.type << " blocks " << c.blocks;
  }
}

TEST_F(DispatcherTest, LargeFileIsNotZoomedWhole) {
  host.openedRecords = 20000;
  Run(1001);
  EXPECT_FALSE(host.Has("post 1207"));
}

TEST_F(DispatcherTest, StartMeasurementNormalisesTheInterval) {
  struct Case {
    double interval, want;
  } cases[] = {{7200, 1.0}, {0, 0}, {0.01, 1.0}, {0.05, 0.05}, {3600, 3600}};
  for (const Case& c : cases) {
    host.status = ProgramStatus();
    ChannelHost().SetSamplingInterval(c.interval);
    Run(1002);
    EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), c.want) << c.interval;
    EXPECT_EQ(host.status.state, 2);
    Run(1062);
    EXPECT_EQ(host.status.state, 0);
  }
}

TEST_F(DispatcherTest, StartMeasurementStartsARecording) {
  Run(1002);
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.recording, 1);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_EQ(host.status.viewMode, 1);
  EXPECT_TRUE(host.Has("manual button"));
  EXPECT_EQ(host.status.suspend, 0);
}

TEST_F(DispatcherTest, PortFailureReportsAndStaysIdle) {
  host.portsOpen = 0;
  Run(1002);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_TRUE(host.Has("message 6043"));
  EXPECT_TRUE(host.Has("close ports"));
}

TEST_F(DispatcherTest, RecordingFileFailureKeepsTheMeasurement) {
  host.createRecording = 0;
  Run(1002);
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.recording, 0);
  EXPECT_EQ(host.status.suspend, 0);
}

TEST_F(DispatcherTest, CloseWhileRecordingCancelledKeepsMeasurementWithRecordingStopped) {
  StartRecordingRun(20);
  host.saveRecordingAnswer = kSaveCancelled;
  Run(1004);
  EXPECT_TRUE(host.Has("save recording 1"));
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.recording, 0);
  EXPECT_EQ(host.status.records, 20);
  EXPECT_TRUE(host.Has("finish recording"));
}

TEST_F(DispatcherTest, CloseWhileRecordingSavedGoesIdle) {
  StartRecordingRun(20);
  Run(1004);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_EQ(host.status.records, 0);
  EXPECT_EQ(Recording().state, 0);
  EXPECT_TRUE(host.Has("release"));
}

// Closing without the question (the demonstration show's clean-up) discards
// an unsaved recording with its file; the close with the question leaves that
// to the answer, and a saved recording's file is not the recording's to drop.
TEST_F(DispatcherTest, CloseWithoutSavingAsksNothingAndDiscardsTheRecording) {
  StartRecordingRun(20);
  Run(1062);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_FALSE(host.Has("save recording 1"));
  EXPECT_TRUE(host.Has("discard recording"));

  for (int close : {1004, 1062}) {
    host.status = ProgramStatus();
    SetUp();
    StartRecordingRun(20);
    Run(1011, 1);
    Run(1005);  // saved: the records count negative
    ASSERT_EQ(host.status.records, -20);
    host.calls.clear();
    Run(close);
    EXPECT_EQ(host.status.state, 0) << close;
    EXPECT_FALSE(host.Has("discard recording")) << close;
  }
  host.status = ProgramStatus();
  SetUp();
  StartRecordingRun(20);
  Run(1004);
  EXPECT_TRUE(host.Has("save recording 1"));
  EXPECT_FALSE(host.Has("discard recording"));
}

// Changed labels or time offsets of an open file are offered for saving at
// close; Cancel keeps the file open, and an unchanged file closes without a
// question.
TEST_F(DispatcherTest, CloseOffersChangedLabelsForSaving) {
  Run(1001);
  ASSERT_EQ(host.status.state, 1);
  Run(1004);
  EXPECT_FALSE(host.Has("save as 1 0 50")) << "an unchanged file";
  Run(1001);
  Recording().dataModified = 1;
  host.saveAsAnswer = kSaveCancelled;
  host.calls.clear();
  Run(1004);
  EXPECT_TRUE(host.Has("save as 1 0 50"));
  EXPECT_EQ(host.status.state, 1);
  host.saveAsAnswer = kSaveDone;
  Run(1004);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_EQ(Recording().dataModified, 0);
}

TEST_F(DispatcherTest, CloseWithoutRecordsDeletesTheTemporaryFile) {
  StartRecordingRun(0);
  Run(1004);
  EXPECT_EQ(host.status.state, 0);
  EXPECT_TRUE(host.Has("delete recording"));
}

TEST_F(DispatcherTest, StopWithoutRecordsOrArgumentCloses) {
  StartRecordingRun(0);
  Run(1011);
  EXPECT_EQ(host.status.state, 0);
}

TEST_F(DispatcherTest, StopRecordingShowsStoredData) {
  StartRecordingRun(30);
  Run(1011, 1);
  EXPECT_EQ(host.status.recording, 0);
  EXPECT_EQ(host.status.StoredDataView, 1);
  EXPECT_EQ(host.status.viewMode, 3);
  EXPECT_TRUE(host.Has("menu 1011"));
  EXPECT_TRUE(host.Has("pause 1"));
}

// A recording whose file cannot be read when it stops (a write failed
// because its drive went away) keeps its records, and Save with them; the
// program holds still (no acquisition steps with the ports closed) until the
// data are saved or closed.
TEST_F(DispatcherTest, StoppedRecordingThatCannotBeShownHoldsStill) {
  StartRecordingRun(30);
  host.reopenResult = -1;
  Run(1011, 1);
  EXPECT_EQ(host.status.recording, 0);
  EXPECT_EQ(host.status.records, 30);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_EQ(host.status.suspend, 1);
  EXPECT_TRUE(host.Has("menu 1011"));
  EXPECT_TRUE(host.Has("close ports"));
  Run(1004);
  EXPECT_TRUE(host.Has("save recording 1"));
  EXPECT_EQ(host.status.suspend, 0);

  // A stop that keeps the ports for the next numbered file does not hold.
  SetUp();
  host.status = ProgramStatus();
  StartRecordingRun(30);
  host.reopenResult = -1;
  Run(1011, 2);
  EXPECT_EQ(host.status.suspend, 0);
}

TEST_F(DispatcherTest, SaveNegatesTheRecordCountOrKeepsTheRecording) {
  StartRecordingRun(30);
  Run(1011, 1);
  Run(1005);
  EXPECT_TRUE(host.Has("save recording 0"));
  EXPECT_EQ(host.status.records, -30);
  EXPECT_EQ(host.status.state, 2);

  host.calls.clear();
  Run(1005);  // saved already: a save-as of all records
  EXPECT_TRUE(host.Has("save as 0 0 30"));

  SetUp();
  host.status = ProgramStatus();
  StartRecordingRun(30);
  Run(1011, 1);
  host.saveRecordingAnswer = kSaveFailed;
  Run(1005);
  // A failed save keeps the recording and its file: nothing is closed or deleted.
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.records, 30);
  EXPECT_FALSE(host.Has("delete recording"));
}

TEST_F(DispatcherTest, SaveIsRefusedWhileRecording) {
  StartRecordingRun(30);
  Run(1005);
  EXPECT_FALSE(host.Has("save recording 0"));
}

TEST_F(DispatcherTest, FamilyChange) {
  // The current family and a family without driver do nothing.
  Run(1029 + 0);
  Run(1029 + 3);
  EXPECT_FALSE(host.Has("message 6070"));
  // Cancel keeps everything.
  host.messageAnswer = 2;
  Run(1029 + 10);
  EXPECT_TRUE(host.Has("message 6070"));
  EXPECT_FALSE(host.Has("readlib 10"));
  EXPECT_FALSE(host.Has("end remote"));
  // A driver that fails to load leaves the previous family.
  host.messageAnswer = 1;
  host.readLibResult = 0;
  Run(1029 + 10);
  EXPECT_LT(host.IndexOf("end remote"), host.IndexOf("readlib 10"));  // the line ends first
  EXPECT_EQ(ChannelModel().Family, 0);
  EXPECT_FALSE(host.Has("family changed"));
  // Success, as the outermost command, shows the start panel again.
  host.readLibResult = 1;
  Run(1029 + 17);
  EXPECT_EQ(ChannelModel().Family, 17);
  EXPECT_TRUE(host.Has("family changed"));
  EXPECT_TRUE(host.Has("start panel"));
  EXPECT_EQ(host.status.ShowState, 0);
  ChannelModel().Family = 0;
}

TEST_F(DispatcherTest, FamilyChangeOnlyWhenIdle) {
  Run(1001);
  Run(1029 + 8);
  EXPECT_FALSE(host.Has("message 6070"));
}

TEST_F(DispatcherTest, ManualSampleOnlyWithIntervalZeroOnline) {
  Run(9999);
  EXPECT_FALSE(host.Has("manual sample"));
  EXPECT_TRUE(host.Has("focus"));
  ChannelHost().SetSamplingInterval(0);
  Run(1002);
  Run(1026);
  host.calls.clear();
  Run(9999);
  EXPECT_TRUE(host.Has("pause 0"));  // a pause ends first
  EXPECT_TRUE(host.Has("manual sample"));
  ChannelHost().SetSamplingInterval(1.0);
}

TEST_F(DispatcherTest, MemoryReadoutKeepsTheTimerAwayUntilClosed) {
  host.readoutRecords = 500;
  Run(1003);
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.convertedData, 1);
  EXPECT_EQ(host.status.suspend, 1);
  EXPECT_TRUE(host.Has("selector"));
  host.saveAsAnswer = kSaveCancelled;
  host.calls.clear();
  Run(1004);  // converted data are offered for saving
  EXPECT_FALSE(host.Has("save recording 1"));
  EXPECT_TRUE(host.Has("save as 1 0 500"));
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.suspend, 1);
  EXPECT_FALSE(host.Has("close conversion file")) << "kept while the data stay open";
  Run(1062);
  EXPECT_EQ(host.status.suspend, 0);
  EXPECT_EQ(host.status.state, 0);
  // The conversion's file goes once the data no longer read from it.
  ASSERT_TRUE(host.Has("close conversion file"));
  EXPECT_LT(host.IndexOf("release"), host.IndexOf("close conversion file"));
}

// Converted data get their time axis as an opened file does, before the
// first view is made: reset, new window (mode 1), window kept within the
// data for 11 to 99 records (mode 2); the whole-file zoom of the axis
// follows up to 10,000 records.
TEST_F(DispatcherTest, MemoryReadoutSetsTheTimeAxisForTheConvertedData) {
  struct Case {
    int records;
    bool mode2, whole;
  } cases[] = {{2, false, true},    {24, true, true},     {500, false, true},
               {9999, false, true}, {10000, false, true}, {10001, false, false}};
  for (const Case& c : cases) {
    host.calls.clear();
    host.readoutRecords = c.records;
    Run(1003);
    SCOPED_TRACE(c.records);
    ASSERT_TRUE(host.Has("axis 1"));
    EXPECT_LT(host.IndexOf("axis 0"), host.IndexOf("axis 1"));
    EXPECT_LT(host.IndexOf("axis 1"), host.IndexOf("create views"));
    EXPECT_EQ(host.Has("axis 2"), c.mode2);
    if (c.mode2) {
      EXPECT_LT(host.IndexOf("axis 2"), host.IndexOf("create views"));
    }
    EXPECT_EQ(host.Has("whole axis"), c.whole);
    if (c.whole) {
      EXPECT_LT(host.IndexOf(c.mode2 ? "axis 2" : "axis 1"), host.IndexOf("whole axis"));
      EXPECT_LT(host.IndexOf("whole axis"), host.IndexOf("create views"));
    }
    Run(1062);
  }
}

// The same data converted, and opened from their saved file into the Y-t
// recorder, come up with the same time axis: set for the data, then zoomed
// whole below 10,000 records (converted data of 10,000 records are zoomed
// whole too, a file of as many opened is not). The opened file's zoom is posted to the
// recorder made first; the converted data's, which come up in another view
// (here the default view) but for a Y-t type, is made on the axis before any
// view, and none is posted to a recorder that may not be shown.
TEST_F(DispatcherTest, ConvertedDataGetTheTimeAxisOfTheirFileOpenedInTheRecorder) {
  struct Case {
    int type, records;
  } cases[] = {{26, 400}, {39, 150}, {39, 30}, {15, 71}, {12, 5000}, {28, 9999}, {28, 10000}, {28, 10001}};
  // The time-axis steps in their order up to the first view, and the zoom
  // posted to it.
  auto axisSteps = [this] {
    std::vector<std::string> steps;
    for (const std::string& call : host.calls) {
      if (call == "create views") break;
      if (call.compare(0, 4, "axis") == 0 || call == "whole axis") steps.push_back(call);
    }
    if (host.Has("post 1207")) steps.push_back("whole axis");
    return steps;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.records) + " records");
    FreshData(c.type, 1, c.records);
    Run(1003);
    ASSERT_TRUE(host.Has("create views"));
    EXPECT_FALSE(host.Has("post 1207"));
    const std::vector<std::string> converted = axisSteps();
    Run(1062);
    FreshData(c.type, 1, c.records);
    host.status.viewMode = 2;
    Run(1001);
    ASSERT_EQ(host.status.viewMode, 2);
    std::vector<std::string> opened = axisSteps();
    EXPECT_EQ(converted.back() == "whole axis", c.records <= 10000);
    EXPECT_EQ(opened.back() == "whole axis", c.records < 10000);
    if (c.records == 10000) opened.push_back("whole axis");
    EXPECT_EQ(converted, opened);
    Run(1062);
  }
}

TEST_F(DispatcherTest, MemoryReadoutInAutomaticModeEndsTheProgram) {
  host.status.autoMode = 1;
  host.readoutRecords = 5;
  Run(1003);
  EXPECT_TRUE(host.Has("post close"));
  EXPECT_EQ(host.status.state, 0);
}

// A modem or network link is opened before the read-out and closed after it;
// when it cannot be opened the automatic mode ends without a read-out, and
// the dialog runs anyway outside it.
TEST_F(DispatcherTest, MemoryReadoutRunsInsideItsLinkSession) {
  Run(1003);
  const std::vector<std::string> order = {"open readout link", "readout", "close ports"};
  std::vector<std::string> got;
  for (const std::string& c : host.calls)
    if (std::find(order.begin(), order.end(), c) != order.end()) got.push_back(c);
  EXPECT_EQ(got, order);

  host.readoutLinkOpens = 0;
  host.calls.clear();
  Run(1003);
  EXPECT_TRUE(host.Has("readout"));
  EXPECT_TRUE(host.Has("close ports"));

  host.status.autoMode = 1;
  host.calls.clear();
  Run(1003);
  EXPECT_FALSE(host.Has("readout"));
  EXPECT_TRUE(host.Has("close ports"));
  EXPECT_TRUE(host.Has("post close"));
}

TEST_F(DispatcherTest, DataSetSwitch) {
  Recording().dataSetCount = 3;
  Run(1001);
  Recording().selectedDataSet = 0;
  host.calls.clear();
  Run(9995);  // no earlier set
  EXPECT_FALSE(host.Has("switch -1"));
  Run(9996);
  EXPECT_TRUE(host.Has("switch 1"));
  EXPECT_EQ(host.selector, 1);
  host.selector = 2;
  Run(9998, 0, 1);  // a drop-down notification is not a choice
  EXPECT_FALSE(host.Has("switch 2"));
  Run(9998, 0, 8);
  EXPECT_TRUE(host.Has("switch 2"));
  host.switchResult = -1;
  Run(9995);
  EXPECT_TRUE(host.Has("post 1004"));
}

TEST_F(DispatcherTest, CutAtTheCursorAsksFirst) {
  Run(1001);  // 50 records, logger view
  host.cursorRecord = 10;
  host.messageAnswer = 7;
  Run(1303);
  EXPECT_TRUE(host.Has("message 7242"));
  EXPECT_FALSE(host.Has("cut -10"));
  host.messageAnswer = 6;
  Run(1303);
  EXPECT_TRUE(host.Has("cut -10"));
  Run(1304);
  EXPECT_TRUE(host.Has("cut 10"));
}

// The picture needs data shown; the event list the events of a finished
// recording with data sets. A command posted while the menu item is grey
// prints nothing.
TEST_F(DispatcherTest, PrintOutsOnlyWithWhatTheyPrint) {
  struct Case {
    int command, state, records, recording, dataSets, events;
    bool prints;
  } cases[] = {
      {1007, 0, 0, 0, 0, 0, false}, {1007, 1, 30, 0, 0, 0, true},  {1007, 2, 0, 1, 0, 0, true},
      {1523, 0, 30, 0, 2, 4, false}, {1523, 1, 30, 0, 2, 4, true},  {1523, 2, -30, 0, 2, 4, true},
      {1523, 1, 0, 0, 2, 4, false},  {1523, 2, 30, 1, 2, 4, false}, {1523, 1, 30, 0, 0, 4, false},
      {1523, 1, 30, 0, 2, 0, false},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    host.status.state = c.state;
    host.status.recording = c.recording;
    Recording().recordCount = c.records;
    Recording().dataSetCount = c.dataSets;
    host.events = c.events;
    EXPECT_EQ(Run(c.command), 1);
    const std::string what = c.command == 1007 ? "print picture" : "print events";
    EXPECT_EQ(host.Has(what), c.prints) << c.command << " state " << c.state << " records " << c.records
                                        << " recording " << c.recording << " sets " << c.dataSets << " events "
                                        << c.events;
    EXPECT_EQ(host.Has("menu " + std::to_string(c.command)), c.prints) << c.command;
  }
  Recording().dataSetCount = 0;
}

TEST_F(DispatcherTest, ExitClosesFirstAndStaysWhenCancelled) {
  StartRecordingRun(10);
  host.saveRecordingAnswer = kSaveCancelled;
  Run(1009);
  EXPECT_FALSE(host.Has("destroy main"));
  host.saveRecordingAnswer = kSaveFailed;
  Run(1009);
  EXPECT_TRUE(host.Has("destroy main"));
}

TEST_F(DispatcherTest, IntervalDialogTakesAChangedValue) {
  host.rateAnswer = 2.5;
  Run(1017);
  EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), 2.5);
  host.rateAnswer = -1;  // cancelled
  Run(1017);
  EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), 2.5);
  ChannelHost().SetSamplingInterval(1.0);
}

TEST_F(DispatcherTest, LiveAndStoredViewsOfARecording) {
  StartRecordingRun(30);
  Run(1011, 1);
  ASSERT_EQ(host.status.StoredDataView, 1);
  // Back to live values: without a recording the acquisition restarts with
  // the record count kept.
  host.calls.clear();
  Run(1024);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_TRUE(host.Has("menu 1024"));
  EXPECT_TRUE(host.Has("menu 1028"));
  EXPECT_TRUE(host.Has("reset acquisition 1"));
  EXPECT_EQ(host.status.records, 30);
  EXPECT_TRUE(host.Has("manual button"));
  host.calls.clear();
  Run(1024);  // already live: nothing
  EXPECT_TRUE(host.calls.empty());
  // The recording as stored data again: paused, the views recreated.
  Run(1025);
  EXPECT_EQ(host.status.StoredDataView, 1);
  EXPECT_TRUE(host.Has("reopen"));
  EXPECT_TRUE(host.Has("pause 1"));
  EXPECT_TRUE(host.Has("menu 1025"));
  host.calls.clear();
  Run(1025);  // already shown
  EXPECT_FALSE(host.Has("reopen"));
}

TEST_F(DispatcherTest, StoredViewWithoutRecordsOrWithFailingCacheStaysLive) {
  StartRecordingRun(0);
  Run(1025);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_FALSE(host.Has("reopen"));
  EXPECT_TRUE(host.Has("status"));
  Recording().recordCount = 5;
  host.reopenResult = -1;
  Run(1025);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_FALSE(host.Has("menu 1025"));
}

TEST_F(DispatcherTest, RecordingAfterAFileReadsItsTemporaryFileFromTheStart) {
  Run(1001);
  Recording().dataPosition = 900;  // the opened file's text part
  Run(1004);
  Run(1002);
  EXPECT_EQ(host.status.recording, 1);
  EXPECT_EQ(Recording().dataPosition, 0);
}

TEST_F(DispatcherTest, RestartWhileRecordingStartsANewRecording) {
  StartRecordingRun(30);
  host.saveRecordingAnswer = kSaveFailed;  // the question is answered No
  Run(1028);
  EXPECT_TRUE(host.Has("finish recording"));
  EXPECT_TRUE(host.Has("save recording 1"));
  EXPECT_TRUE(host.Has("create recording"));
  EXPECT_FALSE(host.Has("close ports"));  // the new recording still gets data
  EXPECT_EQ(host.status.recording, 1);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_EQ(host.status.records, 0);
}

TEST_F(DispatcherTest, StartRecordingAsksForUnsavedRecordsFirst) {
  StartRecordingRun(30);
  Run(1011, 1);
  host.saveRecordingAnswer = kSaveCancelled;
  host.calls.clear();
  Run(1023);
  EXPECT_TRUE(host.Has("save recording 1"));
  EXPECT_FALSE(host.Has("create recording"));
  EXPECT_EQ(host.status.recording, 0);
  EXPECT_EQ(host.status.records, 30);
  EXPECT_EQ(host.status.StoredDataView, 1);
  host.saveRecordingAnswer = kSaveDone;
  Run(1023);
  EXPECT_EQ(host.status.recording, 1);
  EXPECT_EQ(host.status.StoredDataView, 0);
  EXPECT_TRUE(host.Has("menu 1024"));
  EXPECT_TRUE(host.Has("menu 1023"));
}

TEST_F(DispatcherTest, ViewCommands) {
  struct Case {
    int view, harmonics, command;
    int wantView, wantDefault, wantMenu;  // wantMenu 0: no menu state
    bool xyFails = false;                 // the X-Y recorder cannot be made
  } cases[] = {
      {3, 0, 1014, 4, 1014, 1014},  // X-Y and logger become the default view command
      {4, 0, 1015, 3, 1015, 1015},
      {3, 0, 1012, 1, 1015, 1012},  // channel windows do not
      {3, 0, 1015, 3, 1015, 0},     // the view already shown: nothing
      {3, 1, 1012, 3, 1015, 0},     // live harmonics keep their view
      {3, 1, 1014, 3, 1015, 0},
      {3, 1, 1016, 5, 1015, 1016},  // except the bar display and the Y-t recorder
      {5, 1, 1013, 2, 1015, 1013},
      // The Y-t recorder in the X-Y recorder's place: the menus follow it.
      {3, 0, 1014, 2, 1013, 1013, true},
  };
  for (const Case& c : cases) {
    host.status = ProgramStatus();
    host.calls.clear();
    host.status.viewMode = c.view;
    host.status.LiveHarmonicsMode = c.harmonics;
    host.xyFails = c.xyFails;
    Run(c.command);
    EXPECT_EQ(host.status.viewMode, c.wantView) << c.command << " from " << c.view;
    EXPECT_EQ(host.status.defaultViewCommand, c.wantDefault) << c.command;
    EXPECT_EQ(host.Has("create views"), c.wantView != c.view) << c.command;
    EXPECT_EQ(host.LastMenuState(), c.wantMenu) << c.command << " from " << c.view;
  }
  host.xyFails = false;
}

TEST_F(DispatcherTest, OpenFileLeavesTheCalculatedSetsToTheFile) {
  Settings().View.CalcDisplayMode = 3;
  Run(1001);
  EXPECT_EQ(Settings().View.CalcDisplayMode, 0);
}

TEST_F(DispatcherTest, MemoryReadoutChoosesTheViewAsForAFile) {
  struct Case {
    int type, blocks, records;
    int wantView;
    bool wantZoom;
  } cases[] = {
      {5, 3, 500, 5, false},     // several blocks: the bar display
      {12, 1, 500, 2, true},     // a Y-t type
      {12, 1, 20000, 2, false},  // too many records for the whole-file zoom
      {5, 1, 500, 3, true},      // the default view command
  };
  for (const Case& c : cases) {
    FreshData(c.type, c.blocks, c.records);
    Run(1003);
    EXPECT_EQ(host.status.viewMode, c.wantView) << c.type << " " << c.blocks;
    EXPECT_EQ(host.Has("whole axis"), c.wantZoom) << c.type << " " << c.records;
    EXPECT_EQ(host.status.records, -c.records);
    Run(1062);
  }
  // Not in demonstration mode.
  host.status.demo = 1;
  host.calls.clear();
  Run(1003);
  EXPECT_FALSE(host.Has("readout"));
}

TEST_F(DispatcherTest, ClosingLiveHarmonicsGivesBackTheChannelMask) {
  ChannelModel().Family = 17;
  ChannelModel().ActiveChannelMask = 0x7;
  host.status.viewMode = 5;
  host.harmonicsRecords = 40;
  host.harmonicsMask = 0x1;
  Run(1002);
  ASSERT_TRUE(host.Has("harmonics"));
  EXPECT_EQ(host.status.LiveHarmonicsMode, 1);
  EXPECT_EQ(host.status.state, 2);
  EXPECT_EQ(host.status.StoredDataView, 1);
  EXPECT_EQ(host.status.viewMode, 5);
  EXPECT_EQ(host.status.records, -40);
  host.saveAsAnswer = kSaveFailed;
  Run(1004);
  EXPECT_TRUE(host.Has("save as 1 0 40"));  // converted data are offered
  EXPECT_EQ(host.status.state, 0);
  EXPECT_EQ(host.status.LiveHarmonicsMode, 0);
  EXPECT_EQ(ChannelModel().ActiveChannelMask, 0x7u);
  ChannelModel().Family = 0;
  ChannelModel().ActiveChannelMask = 1;
}

TEST_F(DispatcherTest, LiveHarmonicsWithoutRecordsClosesThePorts) {
  ChannelModel().Family = 17;
  host.status.viewMode = 5;
  Run(1002);
  EXPECT_TRUE(host.Has("harmonics"));
  EXPECT_TRUE(host.Has("close ports"));
  EXPECT_EQ(host.status.state, 0);
  EXPECT_EQ(host.status.LiveHarmonicsMode, 0);
  // In demonstration mode family 17 measures normally.
  host.calls.clear();
  host.status.demo = 1;
  Run(1002);
  EXPECT_FALSE(host.Has("harmonics"));
  EXPECT_EQ(host.status.recording, 1);
  Run(1062);
  ChannelModel().Family = 0;
}

TEST_F(DispatcherTest, FamilyChangeInsideAnotherCommandKeepsTheStartPanelAway) {
  host.status.nesting = 1;  // called from within another command
  Run(1029 + 8);
  EXPECT_TRUE(host.Has("family changed"));
  EXPECT_FALSE(host.Has("start panel"));
  EXPECT_EQ(host.status.ShowState, 4);
  host.status.nesting = 0;
  ChannelModel().Family = 0;
}

TEST(DispatcherRules, CutArgument) {
  struct Case {
    int command;
    long u, count;
    int ok;
    int32_t n;
  } cases[] = {
      {1303, 0, 100, 0, 0}, {1303, 10, 100, 1, -10}, {1303, 99, 100, 1, -99}, {1303, 100, 100, 0, 0},
      {1304, 0, 100, 1, 0}, {1304, 98, 100, 1, 98},  {1304, 99, 100, 0, 0},   {1304, -1, 100, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 12345;
    EXPECT_EQ(CutArgument(c.command, c.u, c.count, &n), c.ok) << c.command << " " << c.u;
    if (c.ok) {
      EXPECT_EQ(n, c.n);
    }
  }
}

TEST(DispatcherRules, DataSetChoiceAndWarnings) {
  EXPECT_EQ(DataSetChoice(9995, 0, 3, -1), -1);
  EXPECT_EQ(DataSetChoice(9996, 2, 3, -1), -1);
  EXPECT_EQ(DataSetChoice(9996, 1, 3, -1), 2);
  EXPECT_EQ(DataSetChoice(9998, 1, 3, 1), -1);  // the current one
  EXPECT_EQ(DataSetChoice(9998, 1, 3, 0), 0);
  EXPECT_EQ(DataSetChoice(9998, 1, 3, -1), -1);

  EXPECT_EQ(WarningWordAfterAnswer(6501, 0, 0xFFFFu), 0x2FFFu);
  EXPECT_EQ(WarningWordAfterAnswer(6501, 1, 0xFFFFu), 0x0FFFu);
  EXPECT_EQ(WarningWordAfterAnswer(6503, 0, 0xFFFFu), 0x7FFFu);
  EXPECT_EQ(WarningWordAfterAnswer(6502, 0, 0xFFFFu), 0x0FFFu);

  EXPECT_TRUE(ManualButtonWanted(0, 2, 0));
  EXPECT_FALSE(ManualButtonWanted(0, 2, 1));
  EXPECT_FALSE(ManualButtonWanted(1, 2, 0));
  EXPECT_FALSE(ManualButtonWanted(0, 1, 0));
}

}  // namespace

TEST_F(DispatcherTest, AnotherLanguageFromTheDialogReachesTheDriverToo) {
  host.languageChosen = 1;
  EXPECT_EQ(Run(1904), 1);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"language dialog", "apply language", "driver language", "status"}));
  host.calls.clear();
  host.languageChosen = 0;  // cancelled or the same language
  Run(1904);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"language dialog", "status"}));
}

// ---------------------------------------------------------------------------
// Every enabled menu item and toolbar button does something, in every state
// the dispatcher leads the program into.

namespace {

// The enabled state of the menu bar, the right-button menu and the toolbar
// as the menu state leaves them. Items and buttons start enabled, as built.
class EnabledState : public MenuSink {
 public:
  void Item(int id, int action) override { Apply(items, id, action); }
  void Button(int id, int action) override { Apply(buttons, id, action); }
  void TopMenus(int) override {}
  bool ItemEnabled(int id) const { return Enabled(items, id); }
  bool ButtonEnabled(int id) const { return Enabled(buttons, id); }

 private:
  static void Apply(std::map<int, bool>& m, int id, int action) {
    if (action == kMenuEnable || action == kMenuEnableCheck) m[id] = true;
    if (action == kMenuGrey || action == kMenuGreyUncheck) m[id] = false;
  }
  static bool Enabled(const std::map<int, bool>& m, int id) {
    auto it = m.find(id);
    return it == m.end() || it->second;
  }
  std::map<int, bool> items, buttons;
};

const int kAllLanguages[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The commands of a menu table's items; family items only for families with a
// driver (the others are removed from the built menu).
std::vector<int> MenuCommands(MenuItemDef* table, int count, const int* familyEnabled) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) {
    if (table[i].flags != 0) continue;
    const int id = static_cast<int>(table[i].command);
    if (id >= 1029 && id < 1029 + 19 && !familyEnabled[id - 1029]) continue;
    ids.push_back(id);
  }
  return ids;
}

// A host whose menu state drives the real menu rules. The context is as
// permissive as the state allows (every view window of the view mode, its
// bar scope, labels selected, time shift allowed), so that the walk sees
// every item the rules can enable.
class MenuHost : public FakeHost {
 public:
  MenuContext Context(int popup) const {
    MenuContext c;
    c.programState = status.state;
    c.viewMode = status.viewMode;
    c.family = ChannelModel().Family;
    c.familyEnabled = familyEnabled;
    c.demoMode = status.demo;
    c.showState = status.ShowState;
    c.recording = status.recording;
    c.records = Recording().recordCount;
    c.paused = status.paused;
    c.storedDataView = status.StoredDataView;
    c.liveHarmonics = status.LiveHarmonicsMode;
    const bool views = status.state != 0;
    c.ytExists = views && status.viewMode == 2;
    c.loggerExists = views && status.viewMode == 3;
    c.xyExists = views && status.viewMode == 4;
    c.barExists = views && status.viewMode == 5;
    c.barScopeExists = c.barExists;
    c.ytLabel = c.xyLabel = 0;
    c.ytLabelCount = c.xyLabelCount = 2;
    c.toolbarExists = c.toolbarShown = 1;
    c.fileBlocks = Recording().bNum;
    c.dataTypeCode = Recording().type;
    c.dataSets = Recording().dataSetCount;
    c.timeShiftAllowed = views;
    c.languageAvailable = kAllLanguages;
    c.buildingPopup = popup;
    return c;
  }
  void SetMenuState(int state) override {
    FakeHost::SetMenuState(state);
    ApplyMenuState(state, Context(0), bar);
  }
  EnabledState bar;
};

class MenuWalkTest : public DispatcherTest {
 protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    MenuState().remembered = 1000;
    walker.status = ProgramStatus();
    walker.status.ShowState = 4;
    walker.bar = EnabledState();
    walker.SetMenuState(1000);  // as the menu is built
  }
  void TearDown() override {
    MenuState().remembered = 1000;
    ChannelModel().Family = 0;
  }
  int Do(int command, long argument = 0) { return DispatchCommand(walker, command, 0, argument); }

  // The enabled items and buttons without a handler, as "where id" texts.
  std::vector<std::string> Dead(const char* step) {
    std::vector<std::string> dead;
    const int family = ChannelModel().Family;
    const int demo = walker.status.demo;
    int count = 0;
    MenuItemDef* table = MainMenuTable(&count);
    for (int id : MenuCommands(table, count, walker.familyEnabled))
      if (walker.bar.ItemEnabled(id) && !CommandHasHandler(id, family, demo))
        dead.push_back(std::string(step) + ": menu " + std::to_string(id));
    const ToolButtonDef* buttons = nullptr;
    const int n = ToolButtonTable(&buttons);
    for (int i = 0; i < n; ++i) {
      const int id = buttons[i].command;
      if (id > 0 && walker.bar.ButtonEnabled(id) && !CommandHasHandler(id, family, demo))
        dead.push_back(std::string(step) + ": button " + std::to_string(id));
    }
    // The right-button menu is built afresh with the remembered state.
    EnabledState popup;
    ApplyMenuState(-1, walker.Context(1), popup);
    table = RightMenuTable(&count);
    for (int id : MenuCommands(table, count, walker.familyEnabled))
      if (popup.ItemEnabled(id) && !CommandHasHandler(id, family, demo))
        dead.push_back(std::string(step) + ": right menu " + std::to_string(id));
    return dead;
  }
  void Expect(const char* step) {
    std::vector<std::string> dead = Dead(step);
    std::string all;
    for (const std::string& d : dead) all += d + "\n";
    EXPECT_TRUE(dead.empty()) << all;
  }
  MenuHost walker;
};

TEST_F(MenuWalkTest, NoEnabledCommandWithoutHandlerInAnyState) {
  for (int family : {0, 8, 10, 14, 17}) {
    SetUp();
    walker.messageAnswer = 1;
    if (family != 0) Do(1029 + family);
    ASSERT_EQ(ChannelModel().Family, family);
    const std::string f = "family " + std::to_string(family) + " ";
    Expect((f + "idle").c_str());

    walker.status.viewMode = 1;
    Do(1002);  // measuring and recording (live harmonics for family 17 in the bar display)
    Expect((f + "recording").c_str());
    Recording().recordCount = 40;
    Do(1026);
    Expect((f + "paused").c_str());
    Do(1011, 1);  // stopped: the recording shown as stored data
    Expect((f + "recording shown").c_str());
    for (int view : {1013, 1014, 1015, 1016}) {
      Do(view);
      Expect((f + "recording in view " + std::to_string(view)).c_str());
    }
    Do(1024);  // back to live values
    Expect((f + "live").c_str());
    Do(1062);
    Expect((f + "idle after a measurement").c_str());

    Recording().type = 12;  // a Y-t file
    Do(1001);
    Expect((f + "Y-t file open").c_str());
    Do(1062);
    Recording() = RecordingInfo();
    Recording().type = 5;
    Recording().bNum = 3;
    Recording().dataSetCount = 2;
    Do(1001);
    Expect((f + "file of blocks open").c_str());
    Do(1015);
    Expect((f + "file in the logger").c_str());
    Do(1062);
    Recording() = RecordingInfo();

    walker.readoutRecords = 30;
    Do(1003);
    Expect((f + "memory read out").c_str());
    Do(1062);
    walker.readoutRecords = 0;

    walker.status.demo = 1;
    walker.SetMenuState(1000);
    Expect((f + "demonstration").c_str());
    Do(1002);
    Expect((f + "demonstration measurement").c_str());
    Do(1062);
    walker.status.demo = 0;
  }
}

TEST_F(MenuWalkTest, IntervalAndSizeComeBackAfterAMeasurement) {
  Do(1002);
  EXPECT_FALSE(walker.bar.ItemEnabled(1017));
  EXPECT_FALSE(walker.bar.ButtonEnabled(1018));
  Do(1004);
  ASSERT_EQ(walker.status.state, 0);
  for (int id : {1017, 1018}) {
    EXPECT_TRUE(walker.bar.ItemEnabled(id)) << id;
    EXPECT_TRUE(walker.bar.ButtonEnabled(id)) << id;
  }
}

// Cutting at the cursor is offered in the Y-t recorder and the logger while
// they show stored data, whatever program state holds it.
TEST_F(MenuWalkTest, CutItemsFollowTheViewOfStoredData) {
  auto offered = [&](const char* step, bool want) {
    for (int id : {1303, 1304}) {
      EXPECT_EQ(walker.bar.ItemEnabled(id), want) << step << " " << id;
      EnabledState popup;
      ApplyMenuState(-1, walker.Context(1), popup);
      EXPECT_EQ(popup.ItemEnabled(id), want) << step << " right menu " << id;
    }
  };
  offered("idle", false);
  Do(1001);  // the logger shows the file
  ASSERT_EQ(walker.status.viewMode, 3);
  offered("file in the logger", true);
  Do(1014);
  offered("file in the X-Y recorder", false);
  Do(1013);
  offered("file in the Y-t recorder", true);
  Do(1062);
  offered("closed", false);

  walker.status.viewMode = 3;
  Do(1002);
  offered("recording", false);
  Recording().recordCount = 40;
  Do(1011, 1);  // stopped: the recording shown as stored data
  offered("recording shown", true);
  Do(1024);
  offered("live values", false);
}

TEST_F(MenuWalkTest, ClosingWithoutSavingGreysCloseAndSave) {
  for (int close : {1004, 1062}) {
    Do(1002);
    Recording().recordCount = 20;
    Do(1011, 1);
    ASSERT_TRUE(walker.bar.ItemEnabled(1004));
    ASSERT_TRUE(walker.bar.ItemEnabled(1005));
    walker.saveRecordingAnswer = kSaveFailed;  // not saved: the close goes on
    Do(close);
    ASSERT_EQ(walker.status.state, 0) << close;
    for (int id : {1004, 1005, 1011}) {
      EXPECT_FALSE(walker.bar.ItemEnabled(id)) << close << " " << id;
      EXPECT_FALSE(walker.bar.ButtonEnabled(id)) << close << " " << id;
    }
  }
}

}  // namespace

TEST(CommandSupport, ListsAgree) {
  // What is not built has no handler, whatever else lists it.
  for (int i = 0; i < kCommandsNotBuiltCount; ++i)
    EXPECT_FALSE(CommandHasHandler(kCommandsNotBuilt[i], 0, 0)) << kCommandsNotBuilt[i];
  // The state machine and the window do not share commands.
  for (int id = 1000; id < 10000; ++id) EXPECT_FALSE(DispatcherHandles(id) && WindowHandlesCommand(id)) << id;
  // Instrument set-up needs the family's set-up command: the adapter's
  // dialog (family 0, not in demonstration mode) and the driver set-ups of
  // families I, O and R.
  EXPECT_TRUE(CommandHasHandler(1502, 0, 0));
  // The listing of the recording and of the logger's selected rows; the
  // continuous print-out.
  EXPECT_TRUE(CommandHasHandler(1008, 0, 0));
  EXPECT_TRUE(CommandHasHandler(1522, 0, 0));
  EXPECT_TRUE(CommandHasHandler(1521, 0, 0));
  EXPECT_FALSE(CommandHasHandler(1502, 0, 1));
  // Reading memory: families A, I and R have the adapter's read-out dialog,
  // families K and O their drivers' read-out dialog; family 1 has none.
  for (int family : {0, 8, 10, 14, 17}) EXPECT_TRUE(CommandHasHandler(1003, family, 0)) << family;
  EXPECT_FALSE(CommandHasHandler(1061, 1, 0));
  // The demonstration has no memory to read, whatever the family.
  for (int family : {0, 8, 10, 14, 17})
    for (int command : {1003, 1061})
      EXPECT_FALSE(CommandHasHandler(command, family, 1)) << family << " " << command;
  EXPECT_TRUE(CommandHasHandler(1502, 8, 0));
  // Family K's set-up (1408) opens its library's set-up dialog.
  EXPECT_TRUE(CommandHasHandler(1502, 10, 0));
  EXPECT_TRUE(CommandHasHandler(1408, 10, 0));
  EXPECT_TRUE(CommandHasHandler(1408, 8, 0));
  EXPECT_TRUE(CommandHasHandler(1502, 14, 0));
  EXPECT_TRUE(CommandHasHandler(1411, 14, 1));
  EXPECT_TRUE(CommandHasHandler(1502, 17, 0));
  EXPECT_TRUE(CommandHasHandler(1502, 17, 1));
  EXPECT_FALSE(CommandHasHandler(1502, 3, 0));
  EXPECT_TRUE(CommandHasHandler(1001, 0, 0));
  EXPECT_TRUE(CommandHasHandler(1014, 0, 0));  // the X-Y recorder
  EXPECT_TRUE(CommandHasHandler(1551 + 7, 0, 0));
  EXPECT_FALSE(CommandHasHandler(1551 + 8, 0, 0));
}
