// The command dispatcher on the main window: MainWndCommand runs every
// command. The state machine (core/dispatcher.cpp) decides; this file carries
// its actions out on windows, files and ports, runs the commands that only
// open a dialog or change the layout, and owns the manual-sample button and
// the data-set selector.
#include <windows.h>
#include <shellapi.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/demo_stream.h"
#include "acquisition/driver_host.h"
#include "acquisition/driver_setup.h"
#include "acquisition/link_state.h"
#include "acquisition/live_records.h"
#include "acquisition/lut_tables.h"
#include "acquisition/rec_trigger.h"
#include "acquisition/rx_rings.h"
#include "common/file_helpers.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "common/win/system_procs.h"
#include "readout/win/mem_readout_win.h"
#include "readout/win/read_tsl_dialog_win.h"
#include "views/print/event_list.h"
#include "views/print/win/list_print_win.h"
#include "views/print/win/picture_print_win.h"
#include "views/print/win/print_job_win.h"
#include "app/app.h"
#include "core/shell/win/demo_show_win.h"
#include "core/model/time_base.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/shell/command_line.h"
#include "core/shell/command_support.h"
#include "core/shell/main_window_rules.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_leftover.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/mdf_writer.h"
#include "core/shell/menu_commands.h"
#include "core/shell/toolbar_table.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_state.h"
#include "core/update/update_rules.h"
#include "views/xy/xy_labels.h"
#include "views/xy/xy_points.h"
#include "views/yt/yt_labels.h"
#include "core/formula/win/calc_dialog.h"
#include "acquisition/win/channel_setup_dialog.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "readout/win/read_akku_dialog.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/status_line_win.h"
#include "views/yt/win/time_shift_dialog.h"
#include "core/shell/win/toolbar_win.h"
#include "acquisition/win/trigger_dialog.h"
#include "core/update/win/update_dialog.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_windows_win.h"
#include "views/common/win/disp_dialog_win.h"
#include "views/yt/win/yt_recorder_win.h"
#include "views/common/view_state.h"
#include "views/common/view_data_host.h"
#include "views/print/win/cont_print_win.h"
#include "views/yt/yt_recorder.h"

namespace {

// Endpoint of the PDF reader's download page (the support pages are the
// update's, core/update/update_rules.h).
const char kReaderPage[] = "https://www.veltrano.example/pdf-reader";

// The status line's controls and the recording trigger. A null handle means that the control does
// not exist. CreateDataSetSelector works out the widths, and dropping or moving the selector
// reuses them. The gap of 30 pixels to the right of the selector holds the two step buttons.
struct DispatcherWindows {
  HWND manualButton = nullptr;
  HWND selector = nullptr;
  HWND prevButton = nullptr;
  HWND nextButton = nullptr;
  int collapsedWidth = 0, droppedWidth = 0, gap = 30;
  int right = 0;  // right edge of the collapsed selector
  RecordingTriggerState trigger;
};
DispatcherWindows g_dw;

int TextWidth(HDC dc, const char* text) {
  SIZE size;
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
  return size.cx;
}

// A snapshot for the menu and view rules. It is built anew for each question because program
// state, family and open file change between commands.
MenuContext ViewContext() {
  MenuContext c;
  c.programState = Program.state;
  c.viewMode = Program.viewMode;
  c.family = ChannelModel().Family;
  c.storedDataView = Program.StoredDataView;
  c.liveHarmonics = Program.LiveHarmonicsMode;
  c.fileBlocks = Recording().bNum;
  c.dataTypeCode = Recording().type;
  c.dataSets = Recording().dataSetCount;
  return c;
}

int RunMemoryReadoutDialog(int family, int openFile);

// Carries out what the state machine decides: DispatchCommand calls these methods through g_host.
// Where a method shares its name with a free function, the leading :: is essential, since without
// it the method would call itself.
class WindowsDispatchHost : public DispatchHost {
 public:
  ProgramStatus& Status() override { return Program; }
  void SetMenuState(int state) override { ::SetMenuState(state); }
  void RedrawStatusLine() override { ::RedrawStatusLine(Shell.mainWindow, 1); }
  void DestroyViews() override { DestroyViewWindows(); }
  void CreateViews() override { CreateViewWindows(); }
  int Message(unsigned type, int textId, const char* argument) override {
    // Task-modal boxes take the path without an owner window. A null argument becomes an empty
    // string, so a text with a placeholder still has something to print.
    if (type & MB_TASKMODAL) return MsgBoxIdTask(type, textId, argument ? argument : "");
    return MsgBoxId(Shell.mainWindow, type, textId, argument ? argument : "");
  }
  void PostCommand(int command, long argument) override {
    // Posted and not sent: the command runs from the message queue after the present one has
    // returned, not nested inside it.
    PostMessageA(Shell.mainWindow, WM_COMMAND, command, argument);
  }
  void DestroyMainWindow() override {
    if (Shell.mainWindow) DestroyWindow(Shell.mainWindow);
  }
  void ShowStartPanel() override { StartPanel(1); }
  void InvalidateMainWindow() override { InvalidateRect(Shell.mainWindow, nullptr, TRUE); }
  void UpdateManualButton() override { ::UpdateManualButton(); }
  void DestroyManualButton() override { ::DestroyManualButton(); }
  void CreateDataSetSelector() override { ::CreateDataSetSelector(); }
  void DestroyDataSetSelector() override { ::DestroyDataSetSelector(); }
  int SelectorIndex() override {
    // The same value that CB_GETCURSEL gives for no selection, so callers need one test for both.
    if (!g_dw.selector) return -1;
    return static_cast<int>(SendMessageA(g_dw.selector, CB_GETCURSEL, 0, 0));
  }
  void SetSelectorIndex(int index) override {
    if (g_dw.selector) SendMessageA(g_dw.selector, CB_SETCURSEL, index, 0);
  }
  void FocusMainWindow() override { SetFocus(Shell.mainWindow); }
  // RateDialogValue carries the interval into the dialog and back out. The return value is 1 even
  // on cancel; the caller recognises that by the negative interval.
  int RunRateDialog(double* interval) override {
    RateDialogValue = *interval;
    ShowDialog(3200, Shell.mainWindow, SetupRate);
    *interval = RateDialogValue;  // negative when cancelled
    return 1;
  }
  void FamilyName(int family, char* out, int size) override { LoadStringX(6250 + family, out, size); }
  // The range check comes first and keeps a family outside 0 to 18 from indexing the table.
  int FamilyEnabled(int family) override { return family >= 0 && family < 19 && ::FamilyEnabled[family]; }
  int ViewAvailable(int command) override {
    MenuContext c = ViewContext();
    return command == cmd::kBarDisplay ? BarViewAvailable(c) : YtViewAvailable(c);
  }
  void PostCloseWindow() override { PostMessageA(Shell.mainWindow, WM_CLOSE, 0, 0); }

  int OpenDataFile() override { return ::OpenDataFile(0); }
  int ReopenData() override { return GetDataRecord(-1, nullptr, 0); }
  // The new index is set before the data is loaded and put back when loading fails, so a failed
  // switch leaves the earlier selection in place.
  int SwitchDataSet(int index) override {
    RecordingInfo& r = Recording();
    const int previous = r.selectedDataSet;
    r.selectedDataSet = index;
    if (GetDataRecord(-2, nullptr, 0) != 0) {
      r.selectedDataSet = previous;
      return -1;
    }
    return 0;
  }
  void ReleaseData() override {
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    DropRecordCache();
  }
  int SaveRecording(int mode) override { return ::SaveRecording(Shell.mainWindow, mode); }
  int SaveDataAs(int ask, int32_t first, int32_t count) override {
    return ::SaveDataAs(Shell.mainWindow, ask, first, count);
  }
  void CutRecords(int32_t n) override { ::CutRecords(n); }
  int CreateRecordingFile() override {
    // The trigger of the recording set-up ("trig": mode and pre-trigger share)
    // holds for this recording.
    g_dw.trigger.Mode = Settings().Recording.TriggerMode;
    TriggerSettings().PreTrigger = Settings().Recording.TriggerOption;
    // The writer reports success as 0, while the dispatcher expects non-zero. The argument 0
    // starts the file here; FinishRecordingFile passes -1.
    return WriteRecordingRecords(0) == 0;
  }
  int FinishRecordingFile() override { return WriteRecordingRecords(-1) == 0; }
  void DeleteRecordingFile() override {
    // Only the writer's temporary file, which lies in the temporary folder.
    char temp[MAX_PATH + 1];
    const char* path = Recording().fullPath;
    DWORD n = GetTempPathA(sizeof temp, temp);
    // n is the length of the temporary path, which ends in a backslash, so a folder whose name
    // merely begins the same does not match. An empty path or a failed lookup deletes nothing.
    if (path[0] && n > 0 && _strnicmp(path, temp, n) == 0) DeleteFileA(path);
  }
  void DiscardRecording() override { ::DiscardRecording(); }
  void CloseConversionFile() override { CloseConversionOutput(); }
  void ResetRecordLayout() override { ::ResetRecordLayout(); }
  void SetRecordLayout(uint32_t mask) override { ::SetRecordLayout(mask); }
  void EnsureLoggerColumn(int choice) override { ::EnsureLoggerColumn(choice); }
  void ResetTrigger() override { ::ResetTrigger(); }

  void InitRecorderTimeAxis(int mode) override { RecorderTimeAxisChanged(mode); }
  void ZoomRecorderWhole() override { ::ZoomRecorderWhole(); }
  void ResetViewCursors() override {
    ::ClearXyRecPoints();
    ::ResetRowCursor();
  }
  void ClearRecorderLabels() override {
    ::ClearRecLabels();
    ::ClearXyrLabels();
  }
  void SetDefaultDispSets(int mode) override { ApplyDefaultDispSets(mode); }
  void ResetViewOffset() override { ::ResetViewOffset(); }
  long ViewCursorRecord() override { return ::ViewCursorRecord(); }
  int ContPrintRunning() override { return ::ContPrintRunning(); }
  void StopContPrint() override { ::StopContPrint(); }
  void PrintViewPicture() override { ::PrintViewPicture(); }
  void PrintEventList() override { ::PrintEventList(); }
  int EventCount() override { return ProgramEventList().count; }

  int OpenAcquisitionPorts() override {
    // Success is exactly 1; every other result counts as a failed opening.
    if (SetCommSession(Shell.mainWindow, kSessionMeasure) != 1) return 0;
    // The demonstration adapter families open no port; their session still
    // starts with empty rings and the simulated stream from its beginning.
    if (Program.demo && (ChannelModel().Family == kFamilyA || ChannelModel().Family == kFamilyI)) {
      ResetAllRxRings();
      ResetDemoStream();
    }
    return 1;
  }
  void CloseAcquisitionPorts() override { SetCommSession(Shell.mainWindow, kSessionClose); }
  void ResetAcquisition(int keepRecords) override {
    // The count is kept across the whole reset and written back afterwards, so it survives
    // whatever the reset does to it.
    const int32_t records = Recording().recordCount;
    ::ResetAcquisition();
    if (keepRecords) Recording().recordCount = records;
  }
  void SetAcquisitionStartFlags() override { AcqStep().ForcePublish = 1; }
  void PrepareMeasurementStart() override {
    // Raised just while the channel mask is put in order and lowered again before the start goes
    // on.
    MainWin.suppressNoData = 1;
    NormaliseActiveMask();
    MainWin.suppressNoData = 0;
    // Starts from no port alive. If the mask is still 0 when the no-data warning comes up,
    // DeferredWarning says that nothing at all arrived.
    PortAliveMask() = 0;
    AdapterNoDataTime() = 4.0;
  }
  void PauseSampling(int pause) override {
    if (pause)
      ::PauseSampling();
    else
      ::ResumeSampling();
  }
  void RequestManualSample() override { RequestSample(); }
  // NoDataWarning is not touched here; its word changes when DeferredWarning has shown that
  // message.
  void ClearWarnings() override {
    AcqWarnings().UnitChangeWarning = 0;
    AcqWarnings().DataLossWarning = 0;
  }
  void ClearPendingLinearisationMessages() override { ResetLutMessages(); }

  // Families K and O have a dialog of their own. The others go to RunMemoryReadoutDialog, which
  // answers 0 for a family it does not serve.
  int RunMemoryReadout(int family, int openFile) override {
    if (family == kMemFamilyK || family == kMemFamilyO) return RunReadTslDialog(openFile);
    return RunMemoryReadoutDialog(family, openFile);
  }
  int OpenReadoutLink() override {
    // A direct connection needs no session opened here, so it counts as ready at once.
    if (LinkConnectionType() == kConnectionDirect) return 1;
    return SetCommSession(Shell.mainWindow, kSessionDriverDialog) == 1 ? 1 : 0;
  }
  int LiveHarmonicsToDataFile() override { return LiveHarmonicsCapture(); }
  int ReadLib(int family) override { return ::ReadLib(family); }
  void EndRemoteConnection() override { ChannelHost().EndRemoteConnection(); }
  void FamilyChanged() override {
    M_Init();
    ClearChannelData();
    SetReadMemoryMenuText();
  }

  int ChooseLanguage() override { return ::ChooseLanguage(); }
  void ApplyLanguage() override {
    SelectLanguage(LanguageStore().current);
    RenameChannelTokens();
  }
  void TellDriverLanguage() override { DrvDemoInit(1, LanguageStore().current); }
};
WindowsDispatchHost g_host;

// Sends the window a WM_SIZE with its present client size, so the normal layout code runs although
// nothing was resized. The menu state is refreshed afterwards.
void Relayout(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  SetMenuState(-1);
}

// 6005 to the views that show time: the Y-t recorder and its panel, else the
// X-Y recorder and its panel, else the logger and its header, else the bar.
void SendTimeModeChange() {
  // Each pair is a view and its companion, in order of preference. The first view present gets the
  // message, then its companion if there is one, and the search ends; slot 16 is asked when none
  // of the three is there.
  const int pairs[3][2] = {{10, 11}, {14, 15}, {12, 13}};
  for (const auto& pair : pairs)
    if (ViewPresent[pair[0]]) {
      SendMessageA(ViewWindows[pair[0]], WM_COMMAND, cmd::kRebuildView, 0);
      if (ViewPresent[pair[1]]) SendMessageA(ViewWindows[pair[1]], WM_COMMAND, cmd::kRebuildView, 0);
      return;
    }
  if (ViewPresent[16]) SendMessageA(ViewWindows[16], WM_COMMAND, cmd::kRebuildView, 0);
}

// Cuts folder and extension from the language file's path, so "C:\Prog\ABCDE.X" gives "ABCDE". The
// dot is looked for in the copied name, so a dot in a folder name does no harm.
void LanguageFileBase(char* out, int size) {
  const char* name = strrchr(LanguageStore().path, '\\');
  name = name ? name + 1 : LanguageStore().path;
  CopyBounded(out, name, size);
  char* dot = strrchr(out, '.');
  if (dot) *dot = 0;
}

void OpenManualCommand(HWND window, int family) {
  char base[32], folder[kMaxPath + 1], path[kMaxPath + 40];
  LanguageFileBase(base, sizeof base);
  // The family manual's name replaces the fourth and fifth characters: "ABCDE" becomes "ABC_I" for
  // family 8. A shorter name has no room for this and falls back to the general manual.
  if (family && strlen(base) >= 5) {
    base[3] = '_';
    base[4] = static_cast<char>('A' + ChannelModel().Family);
  }
  GetExeDir(folder);
  size_t n = strlen(folder);
  // The backslash is added when the folder does not end in one, as a drive root does. The 40 spare
  // bytes cover it, a 31-character name, the extension and the terminator.
  snprintf(path, sizeof path, "%s%s%s.PDF", folder, n && folder[n - 1] != '\\' ? "\\" : "", base);
  OpenManual(window, path);
}

// The adapter's set-up dialogs talk to the interface adapter: the link mode is
// the adapter stream and the port selection the bus port while they are open.
class AdapterLinkScope {
 public:
  // Both values are saved before the body changes them. The speed index -1 stands for "none
  // chosen", which lets the destructor see whether a dialog picked one.
  AdapterLinkScope() : mode_(LinkMode()), speed_(LinkSpeedIndex()) {
    SetLinkMode(kLinkModeAdapter);
    SetLinkSpeedIndex(-1);
  }
  // Runs however the enclosing block is left. With a saved speed of 3, an index still at -1 goes
  // back to 3, while a 5 chosen in the dialog stays; the link mode is put back in both cases.
  ~AdapterLinkScope() {
    // A line speed that the adapter set-up chose stays.
    if (LinkSpeedIndex() < 0) SetLinkSpeedIndex(speed_);
    SetLinkMode(mode_);
  }

 private:
  int mode_, speed_;
};

// The read-out dialog of the family: families A, I and R read over the
// adapter line (link mode 2, the bus port while the dialog is open).
int RunMemoryReadoutDialog(int family, int openFile) {
  // Refused before the scope is made, so other families leave the link mode and speed alone.
  if (family != 0 && family != 8 && family != 17) return 0;
  AdapterLinkScope scope;
  return RunAkkuReadDialog(Shell.mainWindow, family, openFile);
}

// Opens the driver's set-up when the program is idle and the command belongs to the current
// family; otherwise nothing happens. The result is 0 in each case. Family 8 is the one that needs
// the adapter link around the call.
int DriverSetup(HWND window, int command) {
  const int family = ChannelModel().Family;
  if (Program.state != 0) return 0;
  if (command == cmd::kFamilyISetup && family == 8) {
    AdapterLinkScope scope;
    DrvEconEntry();
  } else if ((command == cmd::kUnattendedRun && family == 10) ||
             (command == cmd::kFamilyOSetup && family == 14) ||
             (command == cmd::kFamilyRSetup && family == 17)) {
    DrvEconEntry();
  }
  return 0;
}

// The pointer goes to a query's target: along its way while a show runs,
// straight there for a query from outside a show.
void PointAt(int x, int y) {
  if (DemoShowPopupWindow())
    MoveDemoCursor(x, y);
  else
    SetCursorPos(x, y);
}

// Demonstration show queries 1909 and 1910: is the command's control usable?
// The answer is the command's result value, which the window procedure returns.
void DemoQuery(HWND window, int query, LPARAM lp) {
  // The high word names the command or control asked about.
  const int command = HIWORD(lp);
  Program.commandResult = 0;
  // Returns the window itself when no popup is open. The first branch therefore asks toolbar and
  // menu, the second the controls of an open dialog.
  HWND popup = GetLastActivePopup(window);
  if (popup == window) {
    const int hasButton = Shell.toolbar && ToolTipTextId(command) != 0;
    HMENU menu = GetMenu(window);
    const UINT flags = menu ? GetMenuState(menu, command, MF_BYCOMMAND) : static_cast<UINT>(-1);
    // A missing item is reported as -1, which has every flag bit set, so existence must be settled
    // before the grayed bits are tested.
    const int itemExists = flags != static_cast<UINT>(-1);
    const int itemEnabled = itemExists && !(flags & (MF_GRAYED | MF_DISABLED));
    const DemoCommandAnswer answer =
        DemoCommandReady(query, hasButton, GetToolButtonState(command), itemExists, itemEnabled);
    Program.commandResult = answer.ready;
    POINT centre;  // already in screen coordinates
    if (answer.pointAtButton && GetToolButtonCentre(command, &centre) == 0) PointAt(centre.x, centre.y);
  } else if (popup) {
    HWND control = GetDlgItem(popup, command);
    if (control && IsWindowEnabled(control)) {
      Program.commandResult = 1;
      // Query 1909 only asks; 1910 also moves the pointer. The centre is the mean of the edges:
      // 100 and 180 give 140.
      if (query == 1910) {
        RECT r;
        GetWindowRect(control, &r);
        PointAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      }
    }
  }
}

// The channel set-up in layout 3007 (kind 0) or 3037 (kind 2): the live
// mask, or the open file's, is edited; a change reaches the views and the
// data set. Returns the changed flag.
int OpenChannelsDlg(HWND window, int kind) {
  ChannelModelState& m = ChannelModel();
  const int fileMask = Program.state == 1;
  ::EnsureLoggerColumn(fileMask);
  // State 1 edits the open file's mask; every other state edits the live one.
  const uint32_t old = fileMask ? m.FileChannelMask : m.ActiveChannelMask;
  uint32_t mask = old;
  int reload = 0;
  const int changed = RunChannelsDialog(window, kind, old, &mask, &reload);
  if (changed && Program.state == 0) {
    // An empty choice becomes 1, which keeps the lowest channel bit set.
    m.ActiveChannelMask = mask ? mask : 1;
    if (m.ActiveChannelMask != old) ApplyDefaultDispSets(-1);
    ::EnsureLoggerColumn(0);
  }
  // The data is read again before the views are rebuilt below, so the new windows start from the
  // reloaded records.
  if (reload) GetDataRecord(-2, nullptr, 0);
  if (changed && Program.state != 0) {
    DestroyViewWindows();
    CreateViewWindows();
  }
  RedrawStatusLine(window, 1);
  return changed;
}

void DeferredWarning(HWND window, int command) {
  // The warning words belong to the acquisition step; the answer keeps the
  // bits the rules keep.
  uint32_t& unit = AcqWarnings().UnitChangeWarning;
  uint32_t& noData = AcqWarnings().NoDataWarning;
  uint32_t& loss = AcqWarnings().DataLossWarning;
  // In show state 3 no box appears and the warnings are handled as if answered with OK, so a show
  // is not held up.
  const bool show = Program.ShowState != 3;
  switch (command) {
    case cmd::kWarnRecordingWrite:
      if (show) MsgBoxIdTask(MB_OK | MB_ICONINFORMATION, text_id::kMsgRecordingWriteWarning);
      break;
    case cmd::kWarnUnitChange: {
      int ok = !show || MsgBoxIdTask(MB_OKCANCEL | MB_ICONWARNING, text_id::kMsgUnitChanged) == IDOK;
      unit = WarningWordAfterAnswer(cmd::kWarnUnitChange, ok, unit);
      // Cancel means that the user does not accept the changed unit, and the recording is stopped
      // through the normal command path.
      if (!ok) MainWndCommand(window, cmd::kStopRecording, 1);
      break;
    }
    case cmd::kWarnNoData:
      if (show) {
        int id = PortAliveMask() == 0 ? text_id::kMsgNoDataAtAll : text_id::kMsgNoDataSome;
        MsgBoxIdTask(MB_OK | MB_ICONINFORMATION, id);
      }
      noData = WarningWordAfterAnswer(cmd::kWarnNoData, 1, noData);
      break;
    case cmd::kWarnDataLoss: {
      const int portError = PortErrorFlag();
      // Read and cleared before the box opens, because messages keep being handled while it is up:
      // an error that comes in then sets the flag afresh and is not wiped by the answer.
      PortErrorFlag() = 0;
      int ok = 1;
      if (show)
        ok = MsgBoxIdTask(MB_OKCANCEL | MB_ICONWARNING,
                          portError ? text_id::kMsgPortDataLoss : text_id::kMsgDataLoss) == IDOK;
      loss = WarningWordAfterAnswer(cmd::kWarnDataLoss, ok, loss);
      break;
    }
  }
  // Cleared on every path and after the box has closed, so the mark covers the whole time the box
  // is up.
  MainWin.warningBox = 0;
}

// Commands that are not the state machine's. Every case is named in
// WindowHandlesCommand (core/shell/command_support.cpp): only those reach here.
void WindowCommand(HWND window, int command, int notify, LPARAM lp) {
  switch (command) {
    case cmd::kPrinterSetup: SelectPrinterDC(2, 0); break;
    case cmd::kPrintList: PrintDataList(0); break;
    case cmd::kPrintSelection: PrintDataList(1); break;
    case cmd::kContPrint: StartContPrinting(); break;
    case cmd::kAbout: ShowDialog(3420, window, ProcAbout); break;
    case cmd::kRecordingSize:
      SetMenuState(cmd::kRecordingSize);
      ShowDialog(3300, window, SetupSize);
      break;
    case cmd::kDisplaySetup: OpenDisplayChannelDialog(window); break;
    case cmd::kTrigger:
      // Set before the dialog opens, since its initialisation reads the flag to decide whether the
      // controls are usable.
      TriggerDialogOnline = Program.state != 0;
      ShowDialog(5300, window, STriggerDlgProc);
      RedrawStatusLine(window, 1);
      break;
    case cmd::kChannels:
    case cmd::kChannelAssignment:
      if (command == cmd::kChannelAssignment) SetMenuState(cmd::kChannelAssignment);
      OpenChannelsDlg(window, command == cmd::kChannelAssignment ? 2 : 0);
      break;
    case cmd::kAdapterSetup:
      // The adapter set-up needs real hardware, an idle program and family 0 or 8; otherwise the
      // command is dropped without a message.
      if (!Program.demo && Program.state == 0 && (ChannelModel().Family == 0 || ChannelModel().Family == 8)) {
        SetMenuState(cmd::kAdapterSetup);
        AdapterLinkScope scope;
        Links().RunAdapterSetupDialog(window);
      }
      break;
    case cmd::kSaveSettingsAs:
      SetMenuState(cmd::kSaveSettingsAs);
      SaveIniSettings(1);
      break;
    case cmd::kLabelsFirst:
    case cmd::kLabelsFirst + 1:
    case cmd::kLabelsFirst + 2:
    case cmd::kLabelsLast:
      // Labels belong to stored data, so the command goes to the two recorder views while a file
      // is shown and nothing is being recorded.
      if (!Program.recording && Program.StoredDataView)
        for (int slot : {10, 14})
          if (ViewPresent[slot]) SendMessageA(ViewWindows[slot], WM_COMMAND, command, lp);
      break;
    case cmd::kClockTime:
    case cmd::kDurations: {
      int mode = command == cmd::kClockTime ? 1 : 0;
      // One state for the views, the time texts and the menu.
      if (TimeDisplayMode() == mode) break;
      // Stored before the views are told, because they rebuild their texts from this one state.
      TimeDisplayMode() = mode;
      SendTimeModeChange();
      SetMenuState(-1);
      break;
    }
    case cmd::kManual: OpenManualCommand(window, 0); break;
    case cmd::kFamilyManual: OpenManualCommand(window, 1); break;
    case cmd::kSupportPage: OpenSupportPage(window); break;
    case cmd::kUndoZoom:
    case cmd::kZoomIn:
    case cmd::kWholeFileZoom:
    case cmd::kRightHalf:
    case cmd::kLeftHalf:
    case cmd::kZoomOut:
    case cmd::kScrollLeft:
    case cmd::kScrollRight:
    case cmd::kScrollToEnd:
      // A non-zero answer from view 10 asks for the view windows to be built anew. Window handles
      // fetched before that are no longer valid afterwards.
      if (ViewPresent[10] && SendMessageA(ViewWindows[10], WM_COMMAND, command, lp)) {
        DestroyViewWindows();
        CreateViewWindows();
      }
      break;
    case cmd::kTimeShift: OpenTimeShiftCommand(window); break;
    case cmd::kCopy:
    case cmd::kCopyTable: CopyCommand(command, lp); break;
    case cmd::kExportText:
      if (Program.viewMode == 3 && ViewPresent[12]) SendMessageA(ViewWindows[12], WM_COMMAND, command, lp);
      break;
    case cmd::kFamilyISetup:
    case cmd::kFamilyOSetup:
    case cmd::kFamilyRSetup: DriverSetup(window, command); break;
    case cmd::kUnattendedRun:
      if (AutoModeLetter()) {
        // The driver does the whole read-out; its result, or the reason it
        // could not run, goes into the result file, and the program ends.
        char table[kMaxPath + 8];
        snprintf(table, sizeof table, "%s.DBF", AutoMode().resultName);
        SetWaitCursor(1);
        // The success mark is set on a non-zero result; a failed run leaves it as it was.
        if (AutoSetupRead(AutoModeLetter(), AutoMode().address, table)) AutoMode().success = 1;
        SetWaitCursor(0);
        // Posted so that this command finishes before the window begins to close.
        PostMessageA(window, WM_CLOSE, 0, 0);
      } else {
        DriverSetup(window, command);
      }
      break;
    case cmd::kInstrumentSetup:
      if (Program.state != 0) break;
      // Translates the general command into the family's own and sends it through MainWndCommand,
      // so it meets the same checks as a direct call. Families not listed have no set-up here.
      switch (ChannelModel().Family) {
        case 8: MainWndCommand(window, cmd::kFamilyISetup, 0); break;
        case 10: MainWndCommand(window, cmd::kUnattendedRun, 0); break;
        case 14: MainWndCommand(window, cmd::kFamilyOSetup, 0); break;
        case 17: MainWndCommand(window, cmd::kFamilyRSetup, 0); break;
        case 0:
          if (!Program.demo) MainWndCommand(window, cmd::kAdapterSetup, 0);
          break;
      }
      break;
    case cmd::kLoadSettings: {
      if (Program.state == 2) break;
      // Remembered before loading, so the toolbar is shown or hidden and the window laid out again
      // just when the loaded file changes the flag.
      const int toolbar = Settings().View.ScreenFlags[1];
      LoadIniSettings(1, 1);
      if (toolbar != Settings().View.ScreenFlags[1]) {
        ShowToolbar(Settings().View.ScreenFlags[1]);
        Relayout(window);
      }
      if (Program.state != 0) {
        // Outside the idle state views are on screen, and they take up the loaded settings by
        // being created again.
        DestroyViewWindows();
        CreateViewWindows();
        RedrawStatusLine(window, 1);
      }
      break;
    }
    case cmd::kUpdate:
    case cmd::kUpdateReminder:
      // Only while idle: a started installer replaces the program, which ends.
      if (Program.state != 0) break;
      if (RunUpdateDialog(window, command == cmd::kUpdate ? kUpdateByUser : kUpdateByReminder) ==
          kUpdateInstallerStarted)
        DestroyWindow(window);
      break;
    case cmd::kLeftoverRecordings:
      // Only while idle: saving one is the save of a stopped recording.
      if (Program.state == 0) OfferLeftoverRecordings(window);
      break;
    case cmd::kCalcChannels: SetupCalc(window, 1); break;
    case cmd::kFullSize:
      // MainWin.fullSize is a reference to the shared flag in Shell, so menus and layout see the
      // change at once. The settings copy keeps it for saving.
      MainWin.fullSize = !MainWin.fullSize;
      Settings().View.ScreenFlags[0] = MainWin.fullSize;
      Relayout(window);
      break;
    case cmd::kToolbar:
      if (Shell.toolbar) {
        Settings().View.ScreenFlags[1] = !Settings().View.ScreenFlags[1];
        ShowToolbar(Settings().View.ScreenFlags[1]);
        Relayout(window);
      }
      break;
    case cmd::kBarScope: break;  // the bar display's scope window comes with the bar display
    case cmd::kMouseZoom: Program.rightMenuMode = 2; break;
    case cmd::kMouseCursor: Program.rightMenuMode = 0; break;
    case cmd::kMouseLabels: Program.rightMenuMode = 3; break;
    case cmd::kRightMenuSetup: ShowDialog(3980, window, SetupRightMenuProc); break;
    case cmd::kDemoShow: Program.commandResult = StartDemoShow(window); break;
    // The low word and the part above it are two separate numbers: 0x20005 gives 5 and 2.
    case cmd::kDemoText: ShowDemoText(static_cast<int>(lp & 0xffff), static_cast<int>(lp >> 16)); break;
    case cmd::kDemoNext:
    case cmd::kDemoBack:
    case cmd::kDemoStop:
    case cmd::kDemoKey:
      // The driver's answer to a show command goes to the show: 4 ends it.
      DemoShowControl(DrvDemoCommand(command, static_cast<int>(lp)));
      // Repaints the window and its children before returning, so the picture is complete when the
      // show goes on.
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      break;
    case cmd::kDemoCommand:
      if (notify == 1) DrvDemoCommand(command, static_cast<int>(lp));
      break;
    case cmd::kDemoCommand2: DrvDemoCommand(command, static_cast<int>(lp)); break;
    case cmd::kDemoQuery:
    case cmd::kDemoQueryPoint: DemoQuery(window, command, lp); break;
    case cmd::kOneTrace:
      DestroyViewWindows();
      CreateViewWindows();
      break;
    case cmd::kWarnRecordingWrite:
    case cmd::kWarnUnitChange:
    case cmd::kWarnNoData:
    case cmd::kWarnDataLoss: DeferredWarning(window, command); break;
    default:
      if (command >= cmd::kLanguageBase && command < cmd::kLanguageBase + kLanguageCount) {
        // The language commands are consecutive, so the distance from the base is the index into
        // the store.
        int i = command - cmd::kLanguageBase;
        // Searched again at each choice, so availability reflects the files present now and not
        // those at start-up.
        ScanLanguageFiles(0);
        if (LanguageStore().available[i] && i != LanguageStore().current) {
          LanguageStore().current = i;
          SelectLanguage(i);
          RenameChannelTokens();
        }
        // Done even when the language did not change, so the menu shows the language really in
        // use.
        SetMenuState(command);
        SetMainTitle(1);
        RedrawStatusLine(window, 1);
        InvalidateRect(window, nullptr, TRUE);
        // The start panel stays; its texts follow the language.
        if (Shell.startPanel) InvalidateRect(Shell.startPanel, nullptr, TRUE);
      }
      break;
  }
}

}  // namespace

// The entry for every command. The state machine gets it first; what it does not take goes to
// WindowCommand if listed there. The return value is 1 for the two demo queries alone, whose
// answer lies in Program.commandResult.
int MainWndCommand(HWND window, WPARAM wp, LPARAM lp) {
  const int command = LOWORD(wp);
  const int notify = HIWORD(wp);
  // Cleared for each command, nested ones included, so a command that sets no result leaves 0 and
  // not an older answer.
  Program.commandResult = 0;
  // The offer of recordings left behind is the program's own, posted at the
  // start, a language switch changes only the panel's texts, and the show
  // command closes the panel once a show starts: the start panel stays for
  // the user's first other command.
  if (!Program.demo && Program.ShowState == 0 && CommandClosesStartPanel(command)) {
    // The changed state also makes the test above fail from now on, so the panel is closed once.
    Program.ShowState = 4;
    StartPanel(3);
  }
  if (command == 0) return 0;
  if (DispatchCommand(g_host, command, notify, static_cast<long>(lp))) return 0;
  // The window's own commands are listed with the state machine's
  // (core/shell/command_support), which the menu state and its tests read.
  if (!WindowHandlesCommand(command)) return 0;
  // A counter and not a flag, because a window command can call MainWndCommand again, as the
  // instrument set-up does. No early return may come between the two changes.
  ++Program.nesting;
  WindowCommand(window, command, notify, lp);
  --Program.nesting;
  return command == cmd::kDemoQuery || command == cmd::kDemoQueryPoint;
}

// ---------------------------------------------------------------------------
// Trigger

RecordingTriggerState& ProgramTrigger() { return g_dw.trigger; }

void ResetTrigger() {
  g_dw.trigger.EventTime = 0;
  g_dw.trigger.Countdown = -1;
  int32_t& counter = FileHost().AutoSetup().FilesToWrite;
  // Turns a negative count positive again: -5 becomes 5, so the full series is ready for the next
  // trigger.
  if (counter < 0) counter = -counter;
}

// ---------------------------------------------------------------------------
// Manual-sample button

void DestroyManualButton() {
  if (!g_dw.manualButton) return;
  // The hint is removed while the window still exists. The handle is cleared at the end, which
  // makes a repeated call do nothing.
  RemoveWindowHint(g_dw.manualButton);
  DestroyWindow(g_dw.manualButton);
  g_dw.manualButton = nullptr;
}

void CreateManualButton() {
  // Removing any earlier button first keeps it to one at a time.
  DestroyManualButton();
  HWND main = Shell.mainWindow;
  if (!main) return;
  char caption[20];
  LoadStringX(text_id::kManualSample, caption, sizeof caption);
  HDC dc = GetDCFont(main);
  // The caption plus three X widths of padding: a caption of 60 pixels and an X of 8 give 84.
  int width = TextWidth(dc, caption) + 3 * TextWidth(dc, "X");
  ReleaseDCFont(main, dc);
  int height = Ui.lineHeight * 3 / 2;
  RECT client;
  GetClientRect(main, &client);
  // The control id is the command itself, so a click arrives in MainWndCommand. The right distance
  // of 70 is repeated in PlaceStatusLineControls, and the two must agree: in a client 800 wide, a
  // button of 84 starts at 646.
  g_dw.manualButton = CreateWindowA("BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP,
                                    client.right - width - 70, Shell.toolbarHeight + 3, width, height, main,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(cmd::kManualSample)),
                                    Shell.instance, nullptr);
  if (!g_dw.manualButton) return;
  SetWindowFont(g_dw.manualButton);
  SetWindowHint(g_dw.manualButton, text_id::kHintManualSample, main);
}

void UpdateManualButton() {
  DestroyManualButton();
  if (ManualButtonWanted(ChannelHost().SamplingInterval(), Program.state, Program.StoredDataView))
    CreateManualButton();
  // The focus goes back to the main window, since it would be lost with a button that had it when
  // destroyed.
  if (Shell.mainWindow) SetFocus(Shell.mainWindow);
}

// ---------------------------------------------------------------------------
// Data-set selector

void DestroyDataSetSelector() {
  // The loop runs over the addresses of the handles, so clearing through the pointer clears the
  // fields in g_dw.
  for (HWND* w : {&g_dw.selector, &g_dw.prevButton, &g_dw.nextButton}) {
    if (!*w) continue;
    RemoveWindowHint(*w);
    DestroyWindow(*w);
    *w = nullptr;
  }
}

// Builds the combo box and its two step buttons from the open file's data sets. Without data sets
// any earlier controls are removed and none are made.
void CreateDataSetSelector() {
  DestroyDataSetSelector();
  const RecordingInfo& r = Recording();
  HWND main = Shell.mainWindow;
  if (r.dataSetCount <= 0 || !main) return;
  HDC dc = GetDCFont(main);
  const int o = TextWidth(dc, "O");
  RECT client;
  GetClientRect(main, &client);
  const int margin = 4;
  const int left = 25 * o + 20 * Ui.digitWidth;  // after the status line's left part
  // With an O of 8 and a digit of 7 pixels the left part takes 340; a client 1000 wide leaves 660.
  // Below 100 the controls may overlap the text, but they stay usable.
  int available = client.right - left;
  if (available < 100) available = 100;
  g_dw.collapsedWidth = 40 * o - 30;
  // The lower limit comes last and wins. An O of 8 asks for 290: with 660 available it stays 290,
  // and with 100 it shrinks to 70 so that the buttons still fit.
  if (g_dw.collapsedWidth > available - g_dw.gap) g_dw.collapsedWidth = available - g_dw.gap;
  if (g_dw.collapsedWidth < 40) g_dw.collapsedWidth = 40;
  const int x = client.right - g_dw.collapsedWidth - g_dw.gap - margin;
  const int y = Shell.toolbarHeight + 3;
  // The edge that stays fixed when the list opens: 1000 less gap and margin is 966.
  g_dw.right = x + g_dw.collapsedWidth;
  // For a combo box the height includes the opened list, hence 20 lines although the closed box
  // shows one.
  g_dw.selector = CreateWindowA("COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, y,
                                g_dw.collapsedWidth, 20 * Ui.lineHeight, main,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(cmd::kDataSetSelector)),
                                Shell.instance, nullptr);
  if (!g_dw.selector) {
    // The early return must give the device context back as well.
    ReleaseDCFont(main, dc);
    return;
  }
  SetWindowFont(g_dw.selector);
  int widest = 0;
  for (int i = 0; i < r.dataSetCount; ++i) {
    char title[230];
    CopyBounded(title, DataSets()[i].title, sizeof title);
    SendMessageA(g_dw.selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
    int w = TextWidth(dc, title);
    if (w > widest) widest = w;
  }
  ReleaseDCFont(main, dc);
  // Room for the longest title, a scroll bar and some padding: 400 + 17 + 16 gives 433. It is then
  // held within the free width, but not below the closed width.
  g_dw.droppedWidth = widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * o;
  if (g_dw.droppedWidth > available) g_dw.droppedWidth = available;
  if (g_dw.droppedWidth < g_dw.collapsedWidth) g_dw.droppedWidth = g_dw.collapsedWidth;
  SendMessageA(g_dw.selector, CB_SETDROPPEDWIDTH, g_dw.droppedWidth, 0);
  // Selected after the titles are in, because an empty list has no entry to select.
  SendMessageA(g_dw.selector, CB_SETCURSEL, r.selectedDataSet, 0);
  SetWindowHint(g_dw.selector, 12002, main);
  // Two buttons of half the gap fill it exactly, 15 pixels each.
  const int bw = g_dw.gap / 2, bh = Ui.lineHeight * 3 / 2;
  g_dw.prevButton = CreateWindowA("BUTTON", "<", WS_CHILD | WS_VISIBLE, x + g_dw.collapsedWidth, y, bw, bh,
                                  main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(cmd::kPrevDataSet)),
                                  Shell.instance, nullptr);
  g_dw.nextButton = CreateWindowA("BUTTON", ">", WS_CHILD | WS_VISIBLE, x + g_dw.collapsedWidth + bw, y, bw,
                                  bh, main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(cmd::kNextDataSet)),
                                  Shell.instance, nullptr);
  // A button that could not be made is passed over; the selector works without it.
  for (HWND b : {g_dw.prevButton, g_dw.nextButton})
    if (b) SetWindowFont(b);
  if (g_dw.prevButton) SetWindowHint(g_dw.prevButton, 12012, main);
  if (g_dw.nextButton) SetWindowHint(g_dw.nextButton, 12013, main);
}

void DataSetSelectorDropped(int dropped) {
  if (!g_dw.selector) return;
  RECT r;
  GetWindowRect(g_dw.selector, &r);
  // Screen coordinates become those of the main window, which SetWindowPos expects for a child.
  // The rectangle is passed as its two corner points.
  MapWindowPoints(nullptr, Shell.mainWindow, reinterpret_cast<POINT*>(&r), 2);
  const int width = dropped ? g_dw.droppedWidth : g_dw.collapsedWidth;
  // The right edge stays and the box grows to the left: with an edge of 966 it starts at 676 when
  // closed and at 533 with a dropped width of 433.
  SetWindowPos(g_dw.selector, nullptr, g_dw.right - width, r.top, width, 20 * Ui.lineHeight, SWP_NOZORDER);
  for (HWND b : {g_dw.prevButton, g_dw.nextButton})
    if (b) ShowWindow(b, dropped ? SW_HIDE : SW_SHOW);
}

namespace {
void MoveControlToX(HWND control, int x) {
  if (!control) return;
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, Shell.mainWindow, reinterpret_cast<POINT*>(&r), 2);
  // Moves sideways and keeps the height; a control already in place is left alone, which spares a
  // repaint.
  if (r.left != x) SetWindowPos(control, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

void PlaceStatusLineControls() {
  HWND main = Shell.mainWindow;
  if (!main) return;
  RECT client;
  GetClientRect(main, &client);
  if (g_dw.manualButton) {
    RECT r;
    GetWindowRect(g_dw.manualButton, &r);
    // Uses the button's actual width, so the caption need not be measured again.
    MoveControlToX(g_dw.manualButton, client.right - (r.right - r.left) - 70);
  }
  // A dropped-down list keeps its place until it closes.
  if (!g_dw.selector || SendMessageA(g_dw.selector, CB_GETDROPPEDSTATE, 0, 0)) return;
  const int margin = 4;
  // The same sums as in CreateDataSetSelector, with the closed width kept. If the client shrinks
  // from 1000 to 900, a selector at 676 moves to 576.
  const int x = client.right - g_dw.collapsedWidth - g_dw.gap - margin;
  // Updated with the move, since opening and closing the list place the box by this edge.
  g_dw.right = x + g_dw.collapsedWidth;
  MoveControlToX(g_dw.selector, x);
  MoveControlToX(g_dw.prevButton, x + g_dw.collapsedWidth);
  MoveControlToX(g_dw.nextButton, x + g_dw.collapsedWidth + g_dw.gap / 2);
}

// ---------------------------------------------------------------------------
// Manuals

namespace {
// Found at the first manual opened, with the shell library (see ShellOpen).
SystemProc<decltype(&FindExecutableA)> g_findExecutable{"shell32.dll", "FindExecutableA"};
}  // namespace

void OpenManual(HWND window, const char* file) {
  // A missing file goes straight to the message at the end, without the search for a reader.
  if (GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES) {
    char program[MAX_PATH] = "";
    // Without the function the search failed; the opening below then tells.
    const auto findExecutable = g_findExecutable.Get();
    INT_PTR found = findExecutable ? reinterpret_cast<INT_PTR>(findExecutable(file, nullptr, program)) : 0;
    // This one result leads to the question about a reader. Other failures go on to the opening
    // attempt, which may still succeed.
    if (found == SE_ERR_NOASSOC) {
      if (MsgBoxId(window, MB_YESNO | MB_ICONQUESTION, text_id::kMsgNoPdfReader) == IDYES)
        ShellOpen(window, kReaderPage);
      // Leaves whatever the answer was, so the user does not get a second message about the same
      // manual.
      return;
    }
    if (ShellOpen(window, file)) return;
  }
  MsgBoxId(window, MB_OK | MB_ICONWARNING, text_id::kMsgCannotOpen, file);
}
