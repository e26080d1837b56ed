// The dispatcher's state machine: opening and closing data files, starting and
// stopping measurements and recordings, the live and stored-data views, the
// family change and the data-set selection. Everything it does to windows,
// files and ports goes through DispatchHost.
#include "core/shell/dispatcher.h"

#include <cmath>
#include <cstdio>

#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_save.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"

using namespace cmd;

namespace {

constexpr double kTimeEpsilon = 1e-7;
constexpr int kCbnCloseUp = 8;
constexpr int kIdOkAnswer = 1;

// The record count lives with the data file (the writer counts the records of
// a recording); the status keeps a copy for menus and the status line.
long Records() { return Recording().recordCount; }
void SetRecords(DispatchHost& host, long n) {
  Recording().recordCount = static_cast<int32_t>(n);
  host.Status().records = n;
}

void SetState(DispatchHost& host, int state) {
  host.Status().state = state;
  Recording().state = state;
}

// The recording writer and the acquisition step read the flag from the data file's record.
void SetRecordingOn(DispatchHost& host, int on) {
  host.Status().recording = on;
  Recording().recordingFlag = on;
}

bool Online(DispatchHost& host) { return host.Status().state == 2; }

void CheckInterval() {
  ChannelModelHost& channels = ChannelHost();
  double t = channels.SamplingInterval();
  double n = NormaliseSamplingInterval(t, ChannelModel().TimeGrid);
  if (n != t) channels.SetSamplingInterval(n);
}

void RecreateViews(DispatchHost& host) {
  host.DestroyViews();
  host.CreateViews();
}

// Data shown whole when they come up: an opened file of fewer records, a
// data set chosen or converted data of up to as many.
constexpr long kWholeZoomRecords = 10000;

// Y-t time axis for the shown data (after opening or switching).
void TimeAxisForData(DispatchHost& host) {
  host.InitRecorderTimeAxis(1);
  long n = Records() < 0 ? -Records() : Records();
  if (n > 10 && n < 100) host.InitRecorderTimeAxis(2);
}

void ResetAxesAndCursors(DispatchHost& host) {
  host.InitRecorderTimeAxis(0);
  host.ResetViewCursors();
}

int Run(DispatchHost& host, int command, long argument = 0) {
  return DispatchCommand(host, command, 0, argument);
}

// Shows the view for the opened or switched data (1001 step 6).
void ShowViewForData(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  int reset = 0;
  int command =
      ViewCommandForData(Recording().type, Recording().bNum, s.viewMode, s.defaultViewCommand, &reset);
  if (reset) s.viewMode = 0;
  if (!reset && s.viewMode >= 2 && s.viewMode <= 4) {
    host.CreateViews();
    host.SetMenuState(command);
    return;
  }
  Run(host, command);
}

int OpenFile(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (s.state != 0) {
    Run(host, kClose);
    if (s.state != 0) return 1;
  }
  s.LiveHarmonicsMode = 0;
  host.ResetRecordLayout();
  host.ResetTrigger();
  host.ClearRecorderLabels();
  // The views use their calculated channel sets only when the file's own
  // settings say so.
  Settings().View.CalcDisplayMode = 0;
  if (host.OpenDataFile() != 1) return 1;
  SetState(host, 1);
  s.StoredDataView = 1;
  s.records = Records();
  ResetAxesAndCursors(host);
  if (ChannelModel().FileChannelMask != 0) {
    host.EnsureLoggerColumn(1);
    host.SetRecordLayout(ChannelModel().FileChannelMask);
    if (host.ReopenData() != 0) {
      Run(host, kClose);
      return 1;
    }
    host.ResetViewOffset();
    TimeAxisForData(host);
    host.SetMenuState(kOpenFile);
  }
  ShowViewForData(host);
  long n = Records() < 0 ? -Records() : Records();
  if (n < kWholeZoomRecords) host.PostCommand(kWholeFileZoom, 0);
  s.convertedData = 0;
  host.CreateDataSetSelector();
  host.SetMenuState(-1);
  host.RedrawStatusLine();
  return 1;
}

void StartLiveHarmonics(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (!host.OpenAcquisitionPorts()) {
    host.CloseAcquisitionPorts();
    host.Message(kDispatchOk | kDispatchIconStop, 6043, nullptr);
    return;
  }
  s.LiveHarmonicsMode = 1;
  s.savedChannelMask = ChannelModel().ActiveChannelMask;
  host.ResetRecordLayout();
  const int records = host.LiveHarmonicsToDataFile();
  if (records <= 0) {
    s.LiveHarmonicsMode = 0;
    host.CloseAcquisitionPorts();
    return;
  }
  SetRecords(host, -static_cast<long>(records));
  s.convertedData = 1;
  s.StoredDataView = 1;
  SetState(host, 2);
  s.viewMode = 1;
  s.suspend = 1;
  if (host.ReopenData() != 0) {
    s.suspend = 0;
    Run(host, kClose);
    return;
  }
  ChannelModel().FileChannelMask = ChannelModel().ActiveChannelMask;
  host.ResetViewOffset();
  TimeAxisForData(host);
  Run(host, kPause);
  Run(host, kBarDisplay);
  host.PostCommand(kWholeFileZoom, 0);
  host.SetDefaultDispSets(0);
  host.SetMenuState(kStoredView);
  host.SetMenuState(kReadMemory);
  host.RedrawStatusLine();
  s.suspend = 0;
}

int StartMeasurement(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (s.state != 0) {
    Run(host, kClose);
    if (s.state != 0) return 1;
  }
  s.LiveHarmonicsMode = 0;
  host.SetAcquisitionStartFlags();
  if (!s.demo && ChannelModel().Family == 17 && s.viewMode == 5) {
    StartLiveHarmonics(host);
    return 1;
  }
  host.ResetTrigger();
  host.ClearRecorderLabels();
  host.PrepareMeasurementStart();
  if (!host.OpenAcquisitionPorts()) {
    host.CloseAcquisitionPorts();
    host.Message(kDispatchOk | kDispatchIconStop, 6043, nullptr);
    return 1;
  }
  s.convertedData = 0;
  host.ResetAcquisition(0);
  SetState(host, 2);
  s.StoredDataView = 0;
  ResetAxesAndCursors(host);
  SetRecordingOn(host, 0);
  s.paused = 0;
  SetRecords(host, 0);
  host.SetMenuState(kStart);
  host.EnsureLoggerColumn(2);
  int type = MdfFamilyType(ChannelModel().Family);
  Recording().type = type < 0 ? 15 : type;
  host.ResetRecordLayout();
  host.SetRecordLayout(ChannelModel().ActiveChannelMask);
  CheckInterval();
  s.repeatAtStart = FileHost().AutoSetup().FilesToWrite;
  Run(host, kStartRecording);
  host.RedrawStatusLine();
  return 1;
}

// Closing (1004, 1062). Leaves the state unchanged when a save is cancelled.
int CloseData(DispatchHost& host, int command) {
  ProgramStatus& s = host.Status();
  const bool ask = command != kCloseNoSave;
  // Stopping ends the harmonics mode; its channel mask is put back below.
  const int harmonics = s.LiveHarmonicsMode;
  if (s.recording || s.LiveHarmonicsMode) Run(host, kStopRecording, 1);
  FileHost().AutoSetup().FilesToWrite = s.repeatAtStart;
  if (s.state == 2) {
    if (ask && Records() > 0) {
      if (host.SaveRecording(1) == kSaveCancelled) return 1;
    } else if (ask && Records() < 0 && (s.convertedData || Recording().dataModified)) {
      if (host.SaveDataAs(1, 0, static_cast<int32_t>(-Records())) == kSaveCancelled) return 1;
    } else if (!ask && Records() > 0) {
      // Closed without the question: the unsaved recording goes with its
      // file, which would otherwise be offered at the next start as a
      // recording that did not end.
      host.DiscardRecording();
    }
    if (Records() == 0) host.DeleteRecordingFile();
    SetRecords(host, 0);
    host.CloseAcquisitionPorts();
    host.EnsureLoggerColumn(0);
    host.DestroyViews();
    SetState(host, 0);
    if (harmonics) {
      ChannelModel().ActiveChannelMask = s.savedChannelMask;
      s.LiveHarmonicsMode = 0;
    }
  } else {
    // Converted data, and data whose labels or time offsets changed, are
    // offered for saving.
    if (ask && Records() != 0 && (s.convertedData || Recording().dataModified)) {
      long n = Records() < 0 ? -Records() : Records();
      if (host.SaveDataAs(1, 0, static_cast<int32_t>(n)) == kSaveCancelled) return 1;
    }
    SetState(host, 0);
    SetRecords(host, 0);
  }
  s.suspend = 0;
  s.paused = 0;
  host.ClearPendingLinearisationMessages();
  s.convertedData = 0;
  Recording().dataModified = 0;
  host.ResetRecordLayout();
  host.ResetTrigger();
  host.ClearRecorderLabels();
  host.ReleaseData();
  host.CloseConversionFile();
  CheckInterval();
  // Closing without saving leaves the program as a close does: the menu
  // state of 1004 (1062 is no menu state and would leave Close and Save on).
  host.SetMenuState(kClose);
  host.DestroyViews();
  host.DestroyManualButton();
  host.DestroyDataSetSelector();
  if (s.viewMode == 5 && ChannelModel().Family != 17)
    Run(host, s.defaultViewCommand);
  else
    host.SetMenuState(-1);
  host.RedrawStatusLine();
  return 1;
}

int StopRecording(DispatchHost& host, long argument) {
  ProgramStatus& s = host.Status();
  if (argument == 0 && Records() == 0) return Run(host, kClose);
  host.ClearWarnings();
  SetRecordingOn(host, 0);
  const int harmonics = s.LiveHarmonicsMode;
  s.LiveHarmonicsMode = 0;
  if (argument != 2) host.CloseAcquisitionPorts();
  if (host.ContPrintRunning()) host.StopContPrint();
  if (Records() > 0 && !host.FinishRecordingFile()) SetRecords(host, 0);
  host.SetMenuState(Records() != 0 ? kStopRecording : kStart);
  if (s.viewMode != 2 && s.viewMode != 3 && s.viewMode != 4 && !harmonics) Run(host, kLogger);
  Run(host, kStoredView);
  // A recording that cannot be shown (its file's drive went away) keeps its
  // records for saving, but the measurement must not go on behind it with
  // its ports closed, where every step would find the instruments silent:
  // the program holds still until the data are saved or closed.
  if (argument != 2 && Online(host) && Records() > 0 && !s.StoredDataView && !harmonics) s.suspend = 1;
  host.RedrawStatusLine();
  return 1;
}

int StartRecording(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (Online(host) && Records() > 0 && host.SaveRecording(1) == kSaveCancelled) return 1;
  if (s.viewMode == 0) s.viewMode = 1;
  if (s.StoredDataView) {
    host.SetMenuState(kLiveView);
    s.StoredDataView = 0;
  }
  host.ResetTrigger();
  host.ClearRecorderLabels();
  ResetAxesAndCursors(host);
  host.ResetAcquisition(0);
  RecreateViews(host);
  Recording().fileInterval = ChannelHost().SamplingInterval();
  SetRecords(host, 0);
  // The temporary recording file has no text part: its data start at 0, not
  // where they started in a file opened or saved before.
  Recording().dataPosition = 0;
  s.suspend = 1;
  if (!host.CreateRecordingFile()) {
    host.ResetAcquisition(0);
    s.suspend = 0;
    return 1;
  }
  SetRecordingOn(host, 1);
  host.ResetAcquisition(0);
  s.suspend = 0;
  host.SetMenuState(kStartRecording);
  host.RedrawStatusLine();
  host.UpdateManualButton();
  return 1;
}

int LiveView(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (!s.StoredDataView) return 1;
  s.StoredDataView = 0;
  ResetAxesAndCursors(host);
  host.ResetAcquisition(1);
  host.SetMenuState(kLiveView);
  RecreateViews(host);
  if (!s.recording) Run(host, kRestart);
  host.UpdateManualButton();
  host.RedrawStatusLine();
  return 1;
}

int StoredView(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (s.StoredDataView) return 1;
  if (Online(host) && Records() != 0) {
    if (host.ReopenData() != 0) return 1;
    ChannelModel().FileChannelMask = ChannelModel().ActiveChannelMask;
    s.StoredDataView = 1;
    host.InitRecorderTimeAxis(1);
    host.SetMenuState(kStoredView);
    host.ResetViewOffset();
    ResetAxesAndCursors(host);
    Run(host, kPause);
    if (s.viewMode >= 2 && s.viewMode <= 5)
      RecreateViews(host);
    else
      Run(host, s.defaultViewCommand);
    host.SetMenuState(-1);
  }
  host.RedrawStatusLine();
  host.DestroyManualButton();
  return 1;
}

int Restart(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (s.recording) {
    // The measurement goes on into the new recording: its ports stay open,
    // as when a repeated recording starts the next one.
    Run(host, kStopRecording, 2);
    if (s.state != 0) Run(host, kStartRecording);
  } else {
    host.ResetAcquisition(1);
    host.SetMenuState(kRestart);
  }
  host.RedrawStatusLine();
  return 1;
}

int ViewCommand(DispatchHost& host, int command) {
  ProgramStatus& s = host.Status();
  const int mode = ViewModeOfCommand(command);
  if (command == kYtRecorder || command == kBarDisplay) {
    if (s.viewMode == mode || !host.ViewAvailable(command)) return 1;
  } else {
    if (s.LiveHarmonicsMode || s.viewMode == mode) return 1;
    if (command == kXyRecorder || command == kLogger) s.defaultViewCommand = command;
  }
  host.DestroyViews();
  s.viewMode = mode;
  host.CreateViews();
  // The menus follow the view that stands: one that could not be made
  // (the X-Y recorder without its channels) gave way to the Y-t recorder.
  host.SetMenuState(s.viewMode == mode ? command : kYtRecorder);
  return 1;
}

int ChangeFamily(DispatchHost& host, int family) {
  ProgramStatus& s = host.Status();
  if (s.state != 0 || family == ChannelModel().Family || !host.FamilyEnabled(family)) return 1;
  char name[120];
  host.FamilyName(family, name, sizeof name);
  if (host.Message(kDispatchOkCancel | kDispatchIconStop, 6070, name) != kIdOkAnswer) return 1;
  host.EndRemoteConnection();
  // The family changes only once its driver loaded: while the driver host
  // reports a failure, everything still sees the previous family.
  if (!host.ReadLib(family)) return 1;
  ChannelModel().Family = family;
  host.FamilyChanged();
  host.InvalidateMainWindow();
  host.SetMenuState(-1);
  host.RedrawStatusLine();
  if (!s.demo && s.ShowState == 4 && s.nesting <= 1) {
    s.ShowState = 0;
    if (!s.autoMode) host.ShowStartPanel();
  }
  return 1;
}

int ChooseDataSet(DispatchHost& host, int command, int notify) {
  if (command == kDataSetSelector && notify != kCbnCloseUp) return 1;
  RecordingInfo& r = Recording();
  int chosen = host.SelectorIndex();
  int v = DataSetChoice(command, r.selectedDataSet, r.dataSetCount, chosen);
  if (v >= 0) {
    if (command != kDataSetSelector) host.SetSelectorIndex(v);
    if (host.SwitchDataSet(v) != 0) {
      host.PostCommand(kClose, 0);
    } else {
      host.Status().records = Records();
      host.DestroyViews();
      host.InitRecorderTimeAxis(1);
      host.SetDefaultDispSets(-1);
      host.ResetViewOffset();
      host.CreateViews();
      if (r.bNum > 1) {
        Run(host, kBarDisplay);
      } else if (IsYtDataType(r.type)) {
        Run(host, kYtRecorder);
        long n = Records() < 0 ? -Records() : Records();
        if (n <= kWholeZoomRecords) host.PostCommand(kWholeFileZoom, 0);
      }
      host.RedrawStatusLine();
    }
  }
  host.FocusMainWindow();
  return 1;
}

int Save(DispatchHost& host) {
  ProgramStatus& s = host.Status();
  if (s.recording) return 1;
  if (Online(host) && Records() > 0) {
    int answer = host.SaveRecording(0);
    // A save that failed (the recording could not be read, or no copy could
    // be made) leaves the recording as it was: dropping its record count
    // would close it and delete its only copy. It can be saved again, and the
    // close offers it once more.
    if (answer == kSaveCancelled || answer == kSaveFailed) return 1;
    if (answer == kSaveDone)
      SetRecords(host, -Records());
    else
      SetRecords(host, 0);
    if (Records() == 0 || host.ReopenData() != 0) Run(host, kClose);
  } else if (Records() != 0) {
    long n = Records() < 0 ? -Records() : Records();
    host.SaveDataAs(0, 0, static_cast<int32_t>(n));
    s.records = Records();
  }
  host.InitRecorderTimeAxis(2);
  host.SetMenuState(kSave);
  host.RedrawStatusLine();
  return 1;
}

int Cut(DispatchHost& host, int command) {
  ProgramStatus& s = host.Status();
  if (!(s.viewMode == 3 || s.viewMode == 2) || !s.StoredDataView || s.state == 0 || Records() == 0) return 1;
  long count = Records() < 0 ? -Records() : Records();
  int32_t n = 0;
  if (!CutArgument(command, host.ViewCursorRecord(), count, &n)) return 1;
  if (host.Message(kDispatchYesNo | kDispatchIconWarning, 7242, nullptr) != 6) return 1;
  host.CutRecords(n);
  s.records = Records();
  host.RedrawStatusLine();
  return 1;
}

// The picture of the view needs data shown; the event list the events of a
// finished recording with data sets.
int Print(DispatchHost& host, int command) {
  const ProgramStatus& s = host.Status();
  if (s.state == 0) return 1;
  if (command == kPrintPicture) {
    host.PrintViewPicture();
  } else {
    if (Records() == 0 || s.recording || Recording().dataSetCount <= 0 || host.EventCount() <= 0) return 1;
    host.PrintEventList();
  }
  host.SetMenuState(command);
  return 1;
}

int ReadMemory(DispatchHost& host, int command) {
  ProgramStatus& s = host.Status();
  if (s.demo) return 1;
  if (s.state != 0) {
    Run(host, kClose);
    if (s.state != 0) return 1;
  }
  host.ResetRecordLayout();
  const int family = ChannelModel().Family;
  // A modem or network link stays open around the read-out; the automatic
  // mode ends when it cannot be opened, the dialog runs without it otherwise.
  const int linked = host.OpenReadoutLink();
  int records = linked || !s.autoMode ? host.RunMemoryReadout(family, command == kReadMemory2 ? 1 : 0) : 0;
  host.CloseAcquisitionPorts();
  if (s.autoMode) {
    host.PostCloseWindow();
    return 1;
  }
  if (records <= 0) return 1;
  // The conversion wrote a data file of its own: its records count as saved,
  // which offers them for save-as on closing.
  SetRecords(host, -static_cast<long>(records));
  if (family == 0 || family == 8 || family == 17) {
    if (ChannelHost().LinkMode() < 2) ChannelHost().SetLinkMode(2);
  }
  s.convertedData = 1;
  s.StoredDataView = 1;
  SetState(host, 2);
  s.viewMode = 1;
  s.suspend = 1;  // kept until the data are closed
  if (host.ReopenData() != 0) {
    Run(host, kClose);
    return 1;
  }
  s.records = Records();
  ChannelModel().FileChannelMask = ChannelModel().ActiveChannelMask;
  ResetAxesAndCursors(host);
  // The view as for an opened file; here the view mode is always 1, so the
  // choice is the bar display, the Y-t recorder or the default view.
  long n = Records() < 0 ? -Records() : Records();
  int reset = 0;
  const int view =
      ViewCommandForData(Recording().type, Recording().bNum, s.viewMode, s.defaultViewCommand, &reset);
  // The time axis for the converted data as for the same data opened from
  // their file into the Y-t recorder, before any view is made: their
  // interval and times, then the whole-file zoom up to 10,000 records (a
  // file opened gets it below 10,000; several blocks keep the default
  // window, as their file opens in the bar display). The zoom is made on the axis itself: converted data come up in
  // another view, mostly, where a zoom command posted to the recorder would
  // find none, and the recorder shown afterwards would show the default
  // window instead of the data whole.
  TimeAxisForData(host);
  if (view != kBarDisplay && n <= kWholeZoomRecords) host.ZoomRecorderWhole();
  Run(host, kPause);
  Run(host, view);
  host.SetDefaultDispSets(0);
  host.SetMenuState(kStoredView);
  host.SetMenuState(kReadMemory);
  host.CreateDataSetSelector();
  host.RedrawStatusLine();
  return 1;
}

int SamplingIntervalCommand(DispatchHost& host) {
  if (host.ContPrintRunning()) return 1;
  host.SetMenuState(kSamplingInterval);
  double current = ChannelHost().SamplingInterval();
  double value = -current - 1;
  if (host.RunRateDialog(&value) && value >= 0 && std::fabs(value - current) >= kTimeEpsilon)
    ChannelHost().SetSamplingInterval(value);
  host.UpdateManualButton();
  host.RedrawStatusLine();
  return 1;
}

}  // namespace

bool IsYtDataType(int type) { return type == 12 || type == 23 || type == 30 || type == 41 || type == 42; }

double NormaliseSamplingInterval(double interval, double timeGrid) {
  if (std::fabs(interval) < kTimeEpsilon) return interval;
  if (interval > 3600.0 || interval < timeGrid - kTimeEpsilon) return 1.0;
  return interval;
}

int ViewCommandForData(int type, int blocks, int viewMode, int defaultViewCommand, int* resetView) {
  *resetView = 0;
  if (blocks > 1) {
    *resetView = 1;
    return kBarDisplay;
  }
  if (IsYtDataType(type)) {
    *resetView = 1;
    return kYtRecorder;
  }
  switch (viewMode) {
    case 3: return kLogger;
    case 2: return kYtRecorder;
    case 4: return kXyRecorder;
    default: return defaultViewCommand;
  }
}

int ViewModeOfCommand(int command) {
  switch (command) {
    case kChannelWindows: return 1;
    case kYtRecorder: return 2;
    case kLogger: return 3;
    case kXyRecorder: return 4;
    case kBarDisplay: return 5;
    default: return 0;
  }
}

int CutArgument(int command, long u, long count, int32_t* n) {
  if (command == kCutFront && u > 0 && u < count) {
    *n = static_cast<int32_t>(-u);
    return 1;
  }
  if (command == kCutBack && u >= 0 && u < count - 1) {
    *n = static_cast<int32_t>(u);
    return 1;
  }
  return 0;
}

int DataSetChoice(int command, int current, int count, int chosen) {
  int v = -1;
  if (command == kPrevDataSet)
    v = current - 1;
  else if (command == kNextDataSet)
    v = current + 1;
  else if (command == kDataSetSelector)
    v = chosen;
  if (v < 0 || v >= count || v == current) return -1;
  return v;
}

uint32_t WarningWordAfterAnswer(int command, int ok, uint32_t word) {
  switch (command) {
    case kWarnUnitChange: return ok ? (word & 0xFFFu) : (word & (0xFFFu | (1u << 13)));
    case kWarnNoData: return word & 0xFFFu;
    case kWarnDataLoss: return ok ? (word & 0xFFFu) : (word & 0x7FFFu);
    default: return word;
  }
}

bool DispatcherHandles(int command) {
  switch (command) {
    case kOpenFile:
    case kStart:
    case kReadMemory:
    case kReadMemory2:
    case kClose:
    case kCloseNoSave:
    case kSave:
    case kExit:
    case kStopRecording:
    case kChannelWindows:
    case kYtRecorder:
    case kXyRecorder:
    case kLogger:
    case kBarDisplay:
    case kSamplingInterval:
    case kStartRecording:
    case kLiveView:
    case kStoredView:
    case kPause:
    case kResume:
    case kRestart:
    case kCutFront:
    case kCutBack:
    case kPrintPicture:
    case kPrintEvents:
    case kPrevDataSet:
    case kNextDataSet:
    case kDataSetSelector:
    case kManualSample:
    case kChooseLanguage: return true;
    default: return command >= kFamilyBase && command < kFamilyBase + 19;
  }
}

int DispatchCommand(DispatchHost& host, int command, int notify, long argument) {
  if (!DispatcherHandles(command)) return 0;
  ProgramStatus& s = host.Status();
  int handled = 1;
  ++s.nesting;
  switch (command) {
    case kOpenFile: OpenFile(host); break;
    case kStart: StartMeasurement(host); break;
    case kReadMemory:
    case kReadMemory2: ReadMemory(host, command); break;
    case kClose:
    case kCloseNoSave: CloseData(host, command); break;
    case kSave: Save(host); break;
    case kExit:
      host.SetMenuState(kExit);
      if (s.state != 0) Run(host, kClose);
      if (s.state == 0) host.DestroyMainWindow();
      break;
    case kStopRecording: StopRecording(host, argument); break;
    case kChannelWindows:
    case kYtRecorder:
    case kXyRecorder:
    case kLogger:
    case kBarDisplay: ViewCommand(host, command); break;
    case kSamplingInterval: SamplingIntervalCommand(host); break;
    case kStartRecording: StartRecording(host); break;
    case kLiveView: LiveView(host); break;
    case kStoredView: StoredView(host); break;
    case kPause:
      host.SetMenuState(kPause);
      host.PauseSampling(1);
      s.paused = 1;
      host.RedrawStatusLine();
      break;
    case kResume:
      host.SetMenuState(kResume);
      host.PauseSampling(0);
      s.paused = 0;
      host.RedrawStatusLine();
      break;
    case kRestart: Restart(host); break;
    case kCutFront:
    case kCutBack: Cut(host, command); break;
    case kPrintPicture:
    case kPrintEvents: Print(host, command); break;
    case kPrevDataSet:
    case kNextDataSet:
    case kDataSetSelector: ChooseDataSet(host, command, notify); break;
    case kManualSample:
      if (std::fabs(ChannelHost().SamplingInterval()) < kTimeEpsilon && s.state == 2) {
        if (s.paused) Run(host, kResume);
        host.RequestManualSample();
      }
      host.FocusMainWindow();
      break;
    case kChooseLanguage:
      // The driver's own texts (its dialogs, the demonstration pages) follow
      // the program's language.
      if (host.ChooseLanguage()) {
        host.ApplyLanguage();
        host.TellDriverLanguage();
      }
      host.RedrawStatusLine();
      break;
    default:
      if (command >= kFamilyBase && command < kFamilyBase + 19) {
        ChangeFamily(host, command - kFamilyBase);
      } else {
        handled = 0;
      }
      break;
  }
  s.records = Records();
  --s.nesting;
  return handled;
}

bool ManualButtonWanted(double interval, int state, int storedDataView) {
  return std::fabs(interval) < kTimeEpsilon && state == 2 && !storedDataView;
}
