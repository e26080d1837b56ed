// The program's answers to its model modules: the channel model, the
// settings, the recorded-data files, the calculated channels, the formula
// engine and the instrument links reach the real program state, message boxes
// by text id, the file dialogs and the loaded driver through these hosts.
// Each host answers every method itself (or inherits the data-file host's
// real defaults), so that no service of the program is left to a default.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/connection_advice.h"
#include "acquisition/decoders.h"
#include "acquisition/demo_stream.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/remote_link.h"
#include "acquisition/lut_tables.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "common/win/search_progress_win.h"
#include "views/print/win/print_job_win.h"
#include "app/app.h"
#include "core/shell/win/demo_show_win.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/shell/command_line.h"
#include "core/formula/formula_engine.h"
#include "core/formula/formula_host.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/shell/menu_commands.h"
#include "core/datafile/sample_codec.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "readout/win/mem_readout_win.h"
#include "readout/win/akku_setup_dialog.h"
#include "readout/win/multi_device_host_win.h"
#include "readout/mem_records.h"
#include "readout/send_mode_host.h"
#include "views/channels/channel_display.h"
#include "views/common/scale_engine.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/xy/xy_points.h"
#include "core/formula/win/calc_dialog.h"
#include "core/shell/win/file_dialogs_win.h"
#include "acquisition/win/dde_server_win.h"
#include "core/shell/win/language_win.h"
#include "acquisition/win/lut_host_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/status_line_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_windows_win.h"
#include "views/yt/win/yt_recorder_win.h"
#include "views/print/win/cont_print_win.h"

int MsgBoxIdV(HWND owner, unsigned type, int textId, va_list args) {
  ClearStatusHint();
  char format[250], text[1000];
  LoadStringX(textId, format, 249);
  vsnprintf(text, sizeof text, format, args);
  if (AutoModeLetter()) return SilentMessage(text, type);
  HWND parent = Shell.mainWindow ? static_cast<HWND>(GetMsgBoxParent(owner)) : nullptr;
  return MessageBoxA(parent, text, ProgramCaption(), type);
}

namespace {

void ProgramFolderWithSlash(char* out, int size) {
  char folder[kMaxPath + 1];
  GetExeDir(folder);
  size_t n = strlen(folder);
  snprintf(out, size, "%s%s", folder, n && folder[n - 1] != '\\' ? "\\" : "");
}

// ---------------------------------------------------------------------------
// Channel model

class ProgramChannelHost : public ChannelModelHost {
 public:
  // The sampling interval lives here: every module reads it through the
  // channel host.
  double SamplingInterval() override { return interval_; }
  void SetSamplingInterval(double seconds) override { interval_ = seconds; }
  int LinkMode() override { return ::LinkMode(); }
  void SetLinkMode(int mode) override { ::SetLinkMode(mode); }
  int ConnectionType() override { return LinkConnectionType(); }
  void SetConnectionType(int type) override { SetLinkConnectionType(type); }
  void SetSinglePortIndex(int index) override { SetLinkComIndex(index); }
  // Nothing sets a USB port kind in this program: family R always searches
  // its ports itself ("USB-COM", or the SEL-COM list), so there is no flag.
  void ClearUsbPortFlag() override {}
  int DemoMode() override { return Program.demo; }
  int DriverFamilyNameId() override {
    int family = ChannelModel().Family;
    return DriverHost().Module && family >= 0 && family < kFamilyTableSize
               ? DriverHost().FamilyNameIds[family]
               : 0;
  }
  int DriverLoaded() override { return DriverHost().Module != nullptr; }
  // The driver's OpenIC with nine zero arguments reports which remote
  // connections (bit 0 modem, bit 1 network box) its family can use.
  int DriverOpenIcMask(int* mask) override {
    using OpenIcFn = int(__stdcall*)(const char*, const char*, int, int, int, int, int, int, int);
    auto openIc = reinterpret_cast<OpenIcFn>(DriverProc("OpenIC"));
    if (!openIc) return 0;
    *mask = openIc(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    return 1;
  }
  // The new family's address range: entries it does not accept leave the
  // table, which keeps at least the family's default address.
  void NormaliseBusAddressTable() override { ::CheckAdrTab(1, nullptr); }
  // A family change and the run-state reset end a modem or network-box
  // connection without asking: the line belongs to the previous family's
  // instruments.
  void EndRemoteConnection() override { HangUpConnection(0); }
  void RebuildReadMemoryMenuText() override { SetReadMemoryMenuText(); }
  void ClearMemoryReadoutStates() override { ForgetMemoryFiles(); }
  void ResetRunState() override {
    Program.state = 0;
    Recording().state = 0;
    Program.recording = 0;
    Recording().recordingFlag = 0;
    Program.records = 0;
    Recording().recordCount = 0;
    Program.StoredDataView = 0;
    Program.LiveHarmonicsMode = 0;
    ResetTrigger();
  }
  void ResetRunSettings() override { ::ResetRunSettings(); }
  void ReadDecimalSeparator() override { ::ReadDecimalSeparator(); }
  // The trigger's two band limits of a channel are its alarm limits
  // ("lalarm", "halarm"), which the trigger dialog edits.
  SampleValue* TriggerLevel(int channel, int which) override {
    if (channel < 0 || channel >= kInputChannels || which < 0 || which > 1) return nullptr;
    AlarmLimits& limits = Settings().Alarms;
    return which ? &limits.High[channel] : &limits.Low[channel];
  }
  // The display records are the views' block of static storage, there and
  // zeroed from the program's start: nothing to allocate or free.
  int AllocDisplayRecords() override { return 1; }
  void FreeDisplayRecords() override {}
  void ResetDisplayRecord(int channel) override { ::ResetDisplayRecord(channel); }
  void ClearScaleState(int channel) override { ClearChannelScale(channel); }
  void ClearLutState(int channel) override { ClearChannelLut(channel); }

 private:
  double interval_ = kDefaultSamplingInterval;
};
ProgramChannelHost g_channelHost;

// ---------------------------------------------------------------------------
// Settings

class ProgramSettingsHost : public SettingsHost {
 public:
  int FamilyEnabled(int family) override { return family >= 0 && family < 19 && ::FamilyEnabled[family]; }
  // A running continuous print-out keeps its pens and speed.
  int ContPrintWindowOpen() override { return ::ContPrintRunning(); }
  int64_t CalendarTime() override { return static_cast<int64_t>(time(nullptr)); }
  // The open data file's channels took other name slots ("fchinx"): its
  // header, with the names of its data set, is read again.
  void RereadDataSet() override { GetDataRecord(-2, nullptr, 0); }
  int MakeTempSettingsName(char* path) override { return FileHost().MakeTempFileName("INI", path) != 0; }
  int CalcChannelCount() override { return ::CalcChannelCount(); }
  void ClearCalcChannels() override { ::ClearCalcChannels(); }
  int ParseCalcLine(const char* line) override { return ::ParseCalcLine(line); }
  void FormatCalcLine(char* out, int size, int k) override { ::FormatCalcLine(out, size, k); }
  void SwitchFamily(int family) override {
    if (Shell.mainWindow) SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kFamilyBase + family, 0);
  }
  void ShowFamilyNotAvailable(int family) override {
    char name[120];
    LoadStringX(6250 + family, name, sizeof name);
    MsgBoxId(Shell.mainWindow, MB_OK | MB_ICONERROR, text_id::kFamilyNotAvailable, name);
  }
  void ApplyViewCommand(int command) override {
    if (command == cmd::kXyRecorder || command == cmd::kLogger) Program.defaultViewCommand = command;
    SetMenuState(command);
  }
  int OpenSettingsFileDialog(char* path) override {
    OpenFileDlg(Shell.instance, Shell.mainWindow, path, ".INI", 0);
    return path[0] != 0;
  }
  int SaveSettingsFileDialog(char* path) override {
    SaveFileDlg(Shell.instance, Shell.mainWindow, path, ".INI", 0);
    return path[0] != 0;
  }
  int AutoModePort() override { return AutoModeLetter() ? AutoMode().port : -1; }
  int LoadLutFile(const char* path, int channel) override {
    char full[kMaxPath + 1];
    snprintf(full, sizeof full, "%s", path);
    return ::LoadLutFile(nullptr, full, channel);
  }
  // The bus address table and the bus speeds belong to the driver host.
  void CheckAdrTab(int validate) override { ::CheckAdrTab(validate, nullptr); }
  int BusAddress(int slot) override { return slot >= 0 && slot < kAdrTabSize ? AdrTab()[slot] : -1; }
  // The modem's section of the settings file.
  void ReadModemIni(const char* path) override {
    SetModemDefaults();
    ::ReadModemIni(path);
  }
  void WriteModemIni(const char* path) override { ::WriteModemIni(path); }
  void ParseForeignValue(int key, int index, const char* text) override {
    if (key == kKeyDevadr) {
      ParseDevadrValue(index, text);
      return;
    }
    if (key == kKeyDevbd) {
      ParseDevbdValue(text);
      return;
    }
    if (key == kKeyLanguage) {
      int i = LanguageIndexOfCode(text);
      if (i >= 0) LanguageStore().current = i;
      return;
    }
    if (key == kKeyRmenu) {
      TextToRightMenu(text);
      return;
    }
    if (key >= kKeyAdvimul && key <= kKeyAdvimem) {
      ParseAdviceValue(key - kKeyAdvimul, index, text);
      return;
    }
    if (key == kKeyVintlim) ParseVintlimValue(text);
    // No other key is kept outside the settings.
  }
  int FormatForeignValue(int key, int index, char* out, int size) override {
    if (key == kKeyDevadr) {
      if (!FormatDevadrValue(index, out, size) && size > 0) out[0] = 0;
      return 1;
    }
    if (key == kKeyDevbd) {
      FormatDevbdValue(out, size);
      return 1;
    }
    if (key == kKeyLanguage) {
      snprintf(out, size, "%s", LanguageCode(LanguageStore().current));
      return 1;
    }
    if (key == kKeyRmenu && size > kRightMenuItems) {
      RightMenuToText(out);
      return 1;
    }
    if (key >= kKeyAdvimul && key <= kKeyAdvimem)
      return FormatAdviceValue(key - kKeyAdvimul, index, out, size);
    if (key == kKeyVintlim) {
      snprintf(out, size, "%d", MemReadout().Vintlim);
      return 1;
    }
    return 0;  // no other key is kept outside the settings
  }
  // The "scale" and "varscale" keys build the same scales as the scale dialogs.
  int ApplyScaleText(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     const char* unit, int updateEnds, ScaleTextResult* out) override {
    return ScaleTextForSettings(channel, t1, t2, t3, t4, unit, updateEnds, out);
  }
  void CommitUserScale(int channel) override { CommitSettingsScale(channel); }
  int ApplyCalcScale(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     int mode) override {
    return ::ApplyCalcScale(0, channel, t1, t2, t3, t4, mode);
  }
};
ProgramSettingsHost g_settingsHost;

// ---------------------------------------------------------------------------
// Recorded-data files

// The data-file code's defaults already reach the core modules for the text
// part, sample texts, temporary files, free disk space, the automatic file
// series, the channel name table and the linearisation labels; the live
// host adds the sample queue and the begin time.
class ProgramDataFileHost : public LiveDataFileHost {
 public:
  int MessageV(unsigned type, int textId, va_list args) override {
    return MsgBoxIdV(Shell.mainWindow, type, textId, args);
  }
  int OpenFileDialog(const char* extension, char* out) override {
    out[0] = 0;
    OpenFileDlg(Shell.instance, Shell.mainWindow, out, extension, 0);
    return out[0] != 0;
  }
  int SaveFileDialog(const char* extension, const char* initial, char* out) override {
    CopyBounded(out, initial ? initial : "", kMaxPath);
    SaveFileDlg(Shell.instance, Shell.mainWindow, out, extension, 0);
    return out[0] != 0;
  }
  RecordingTriggerState& Trigger() override { return ProgramTrigger(); }
  int RingSizeSetting() override { return static_cast<int>(Settings().Recording.RecordCount); }
  void DropCalcCheckpoints() override { CalcStateAtRecord(-1, nullptr, nullptr); }
  void RecreateViewWindows() override {
    DestroyViewWindows();
    CreateViewWindows();
  }
  void ResetRecorderTimeAxis() override { RecorderTimeAxisChanged(2); }
  void MoveFirstShownRecord(int by) override { FollowFrontCut(-by); }
  void RedrawViews() override {
    for (int s = 0; s < 17; ++s)
      if (ViewPresent[s]) InvalidateRect(ViewWindows[s], nullptr, TRUE);
  }
  void RequestClose() override {
    if (Shell.mainWindow) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0);
  }
  void SetWaitCursor(int on) override { ::SetWaitCursor(on); }
  int TextInputDialog(char* out) override { return GetText(Shell.mainWindow, out, 0) == IDOK; }
  // A running demonstration show types the name of a data file to open.
  int DemoShowTextInput() override { return Program.demo && Program.ShowState == 3; }
  // The logger builds no list of channel groups per file: its columns come
  // from the view sets, so a new file leaves nothing of the views to forget.
  void ClearViewFileFlag() override {}
  // Type 7 files belong to family C, whose driver this program does not
  // have: the reader refuses them before their header, so none is shown.
  void SetLoggerTwoColumns() override {}
  void ProgramFolder(char* out) override { ProgramFolderWithSlash(out, kMaxPath); }
};
ProgramDataFileHost g_dataFileHost;

// ---------------------------------------------------------------------------
// Calculated channels over the open data

class ProgramCalcHost : public CalcChannelsHost {
 public:
  int DataPresent() override { return RecordSource(-4, 0, 0, 0) != 0; }
  long AbsoluteRecordCount() override { return labs(Recording().recordCount); }
  int ReadRecord(long n) override { return GetDataRecord(static_cast<int>(n), record_, 1); }
  double RecordTime() override { return GetRecordTime(record_); }
  int DecodeMainValue(int n, SampleValue* out) override {
    const RecordingInfo& r = Recording();
    if (n < 0 || n >= kInputChannels) return -1;
    const ChannelTable* table = ChannelModel().Channels;
    *out = table ? table->Records[kChannelCount + n].Slots[1] : SampleValue{};
    return DecodeSampleField(out, record_ + r.fieldOffsets[n] + r.fieldLength) == 0 ? 0 : -1;
  }
  void PostCloseData() override {
    if (Shell.mainWindow) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kClose, 0);
  }
  void SetWaitCursor(int on) override { ::SetWaitCursor(on); }
  int StoredChannel(int n) override { return n >= 0 && n < 10 ? Recording().slotMap[n] : n; }
  const char* StoredChannelName(int stored) override {
    if (stored < 0 || stored >= kChannelNameSlots) return "";
    return Settings().Names.Names[stored];
  }
  int BlockCount() override { return Recording().bNum; }
  int ChannelsPerBlock() override { return Recording().lChn; }
  int ValueGroupSelector() override { return Recording().valueGroupSelector; }
  int BlockSelector() override { return Recording().blockSelector; }

 private:
  uint8_t record_[kMaxRecordBytes];
};
ProgramCalcHost g_calcHost;

// ---------------------------------------------------------------------------
// Formula engine

void FormulaLoadText(int id, char* buffer, int size) { LoadStringX(id, buffer, size); }

int FormulaMessage(void* owner, unsigned type, int textId, const char* argument) {
  return MsgBoxId(static_cast<HWND>(owner), type, textId, argument ? argument : "");
}

int DriverFpError(int mode) {
  using FpError = int(__stdcall*)(int);
  auto proc = reinterpret_cast<FpError>(DriverProc("DllFPError"));
  return proc ? proc(mode) : 0;
}

// ---------------------------------------------------------------------------
// Instrument links

class ProgramLinksHost : public LinksHost {
 public:
  // Connection and last-data times are times of the program's time base.
  double TimeNow() override { return GetTimeNow(1); }
  void Delay(uint32_t ms) override { TickWait(ms); }
  // Messages name a channel by its label ("Channel3: name").
  void ChannelLabel(int channel, char* out, int size) override {
    snprintf(out, size, "%s", InputChannelLabel(channel, 1));
  }
  // A driver's own dialogs run under the floating-point guard, as formulas
  // do: a fault in the driver is noted instead of ending the program.
  void FloatingPointGuard(int on) override { CheckFPError(on ? 1 : 0); }
  void RunAdapterSetupDialog(WindowRef owner) override { RunAkkuSetupDialog(static_cast<HWND>(owner)); }
  int DemoMode() override { return Program.demo; }
  int ShowState() override { return Program.ShowState; }
  int AutoMode() override { return AutoModeLetter() != 0; }
  int AutoModeAddress() override { return ::AutoMode().address; }
  int TraceOff() override { return Switches().traceOff; }
  int OptionBits() override { return Switches().specialDriver; }
  double SamplingInterval() override { return ChannelHost().SamplingInterval(); }
  WindowRef MainWindow() override { return Shell.mainWindow; }
  void* ProgramInstance() override { return Shell.instance; }
  WindowRef FocusWindow() override { return GetFocus(); }
  void DestroyMainWindow() override {
    if (Shell.mainWindow) DestroyWindow(Shell.mainWindow);
  }
  void LoadText(int id, char* out, int size) override { LoadStringX(id, out, size); }
  int ShowMessage(WindowRef owner, int, const char* text, unsigned type) override {
    ClearStatusHint();
    if (AutoModeLetter()) return SilentMessage(text, type);
    return MessageBoxA(static_cast<HWND>(owner), text, ::ProgramCaption(), type);
  }
  void WaitCursor(int on) override { SetWaitCursor(on); }
  void ShowCommLeds() override { ::ShowCommLeds(0); }
  void ProgramFolder(char* out, int size) override {
    char folder[kMaxPath + 1];
    GetExeDir(folder);
    snprintf(out, size, "%s", folder);
  }
  intptr_t RunDialog(WindowRef owner, int templateId, void* proc) override {
    return ShowDialog(templateId, static_cast<HWND>(owner), reinterpret_cast<DLGPROC>(proc));
  }
  void DialogOpened(WindowRef dialog, int templateId) override {
    DlgInitTexts(static_cast<HWND>(dialog), templateId);
    DlgInitTip(static_cast<HWND>(dialog), templateId);
  }
  void DialogClosed(WindowRef dialog) override { DlgInitTip(static_cast<HWND>(dialog), 0); }
  void* LoadStringCallback() override { return reinterpret_cast<void*>(&LoadStringXfar); }
  void* FileNameCallback() override { return reinterpret_cast<void*>(&GetFnameFar); }
  void* DialogTipCallback() override { return reinterpret_cast<void*>(&DlgInitTipFar); }
  // The drivers print through the program's print dialog and kept printer.
  void* PrinterDcCallback() override { return reinterpret_cast<void*>(&GetPrinterDCfar); }
  int IsProgressWindow(WindowRef window) override {
    return window && static_cast<HWND>(window) == PrintJob().dialog;
  }
  void LanguageFileName(char* out, int size) override { snprintf(out, size, "%s", LanguageStore().path); }
  // The language file's own label is its text -1 ("" when the file has none).
  void LanguageLabel(char* out, int size) override {
    if (LanguageStore().path[0])
      LoadStringX(-1, out, size);
    else if (size > 0)
      out[0] = 0;
  }
  // Demonstration mode feeds the adapter poll from the simulated stream.
  int DemoAdapterByte() override {
    uint8_t byte;
    return DemoAdapterStream(&byte) ? byte : -1;
  }
  void ResetAcquisitionWarnings() override {
    ClearInstrumentFlags();
    ClearAcquisitionWarnings();
  }
  void ProgramCaption(char* out, int size) override { snprintf(out, size, "%s", ::ProgramCaption()); }
  // The end of a demonstration show.
  void RestoreIniSnapshot() override { RestoreShowSettings(); }
  void LeaveDemoMode() override { Program.demo = 0; }
  void DestroyDemoPopup() override { ::DestroyDemoPopup(); }
  // The modem and network-box links of acquisition/remote_link.h.
  ComPort* ConnectRemoteLink(WindowRef owner) override { return ::ConnectRemoteLink(owner, LinkComIndex()); }
  int RemoteLinkState() override { return RemoteLink().State; }
  void SetRemoteLinkState(int state) override { RemoteLink().State = state; }
  int NetBoxTunnelMode() override { return RemoteLink().Tunnel; }
  // A long search over the instrument line shows its progress with a
  // Cancel over the window that is active; the automatic mode has no user
  // to answer it.
  void SearchBegins(bool longSearch) override {
    SearchProgressBeginWithTexts(longSearch && !AutoModeLetter(), &LoadStringXfar);
  }
  bool SearchGoesOn() override { return SearchProgressGoesOn(); }
  void SearchEnds() override { SearchProgressEnd(); }
};
ProgramLinksHost g_linksHost;

// ---------------------------------------------------------------------------
// Acquisition step

class ProgramStepHost : public AcqStepHost {
 public:
  int IsOnline() override { return Program.state == 2; }
  int StoredDataView() override { return Program.StoredDataView; }
  int ViewMode() override { return Program.viewMode; }
  int RecordingRunning() override { return Program.recording != 0; }
  // New values go to the windows of the active view, always sent so that
  // they paint from the records just published.
  void NotifyView(int mode) override {
    switch (mode) {
      case kViewChannelWindows:
        for (int s = 0; s < 4; ++s) SendNewData(s);
        break;
      case kViewYtRecorder:
        SendNewData(kSlotYtRecorder);
        SendNewData(kSlotXyRecorder);
        break;
      case kViewLogger: SendNewData(kSlotLogger); break;
      case kViewXyRecorder: SendNewData(kSlotXyRecorder); break;
      default: break;  // the bar display paints from its own data
    }
  }
  void PublishDdeValue(int channel) override { ::PublishDdeValue(channel); }
  void StopRecording() override { MainWndCommand(Shell.mainWindow, cmd::kStopRecording, 1); }
  int XyLiveRingEmpty() override { return XyState().Head == XyState().Tail ? 1 : 0; }
  int BarDisplayExists() override { return ViewPresent[kSlotBar] != 0; }
  int MonitorFftToDataFile() override { return LiveHarmonicsCapture(); }
  // Live harmonics: the bar display rebuilds from the newly converted record.
  void NotifyBarDisplay() override { SendNewData(kSlotBar); }
  void RedrawStatusLine() override { ::RedrawStatusLine(Shell.mainWindow, 0); }
  // Each accepted sample also goes onto the paper of a running continuous print-out.
  int ContinuousPrinting() override { return ::ContPrintRunning(); }
  void ContPrnAddSample(CalcState* state, double time) override { ContPrnAddLiveSample(state, time); }

 private:
  static void SendNewData(int slot) {
    if (ViewPresent[slot]) SendMessageA(ViewWindows[slot], WM_COMMAND, cmd::kNewData, 0);
  }
};
ProgramStepHost g_stepHost;
// Send-mode value texts are parsed and fitted by the memory readout, whose
// bus-meter decoders also decode the meters' live streams.
ReadoutDecoderHost g_decoderHost;
ReadoutSendModeDecoders g_sendModeDecoders;

int CalcFileChoice(HWND owner, int save, char* path) {
  if (save)
    SaveFileDlg(Shell.instance, owner, path, ".MDC", 0);
  else
    OpenFileDlg(Shell.instance, owner, path, ".MDC", 0);
  return path[0] != 0;
}

}  // namespace

void InstallProgramHosts() {
  CalcFileDialog = CalcFileChoice;
  SetChannelModelHost(&g_channelHost);
  SetSettingsHost(&g_settingsHost);
  SetDataFileHost(&g_dataFileHost);
  SetCalcChannelsHost(&g_calcHost);
  FormulaHost& formula = FormulaServices();
  formula.loadText = FormulaLoadText;
  formula.messageBox = FormulaMessage;
  formula.driverFpError = DriverFpError;
  SetLinksHost(&g_linksHost);
  SetModemDefaults();
  InstallRemoteLinkDialogs();
  SetAcqStepHost(&g_stepHost);
  SetDecoderHost(&g_decoderHost);
  InstallMultiDeviceHost();
  InstallConversionHost();
  SetSendModeDecoderSource(&g_sendModeDecoders);
  InstallLutHost();
  Program.autoMode = AutoModeLetter() != 0;
}
