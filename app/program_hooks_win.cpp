// The hooks through which the windows of the lower layers reach the higher
// ones: the shell's pieces ask for the loaded driver, the links and the
// views; the connection set-up opens the views' dialogs and asks the driver
// for its names; the demonstration show plays the driver's pages and closes
// the file through the dispatcher; the formulas' and the display set-up's
// dialogs reach the views; the read-out resets the dispatcher's trigger.
#include <windows.h>

#include "acquisition/acq_session.h"
#include "acquisition/comm_port.h"
#include "acquisition/decoders.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/live_records.h"
#include "app/app.h"
#include "core/shell/win/demo_show_win.h"
#include "readout/win/mem_readout_win.h"
#include "core/formula/win/calc_dialog.h"
#include "acquisition/win/channel_setup_dialog.h"
#include "views/common/win/disp_dialog_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/status_line_win.h"
#include "core/shell/win/ui_win.h"
#include "core/shell/menu_commands.h"
#include "core/shell/menu_state.h"
#include "readout/win/mem_driver_win.h"
#include "views/bar/win/bar_limits_dialog.h"
#include "views/common/view_channel_sets.h"
#include "views/common/win/view_windows_win.h"
#include "views/print/event_list.h"
#include "views/print/win/print_job_win.h"
#include "views/yt/yt_labels.h"
#include "views/yt/yt_recorder.h"

namespace {

HMODULE LoadedDriverModule() { return static_cast<HMODULE>(DriverHost().Module); }

HWND MessageBoxParent(HWND owner) { return static_cast<HWND>(GetMsgBoxParent(owner)); }

void MenuViewFacts(MenuContext* c) {
  c->printerPresent = PrinterPresent();
  c->events = ProgramEventList().count;
  c->ytExists = ViewPresent[10];
  c->xyExists = ViewPresent[14];
  c->ytLabel = RecLabels().SelectedLabel;
  c->ytLabelCount = RecLabels().RecCount;
  c->xyLabel = RecLabels().XySelected;
  c->xyLabelCount = RecLabels().XyCount;
  c->loggerExists = ViewPresent[12];
  c->barExists = ViewPresent[16];
}

void StatusLineLinkFacts(StatusLineLinks* out) {
  // A modem or network-box link counts from its connected state on.
  out->remoteLink = Links().RemoteLinkState() >= 2 ? LinkConnectionType() : kConnectionDirect;
  out->lampState = &CommLampState().State;
  out->lastLampEvent = CommLampState().LastEventTick;
  out->instrumentFlags = InstrumentFlagWord();
  out->noDataWarning = AcqWarnings().NoDataWarning;
  out->unitChangeWarning = AcqWarnings().UnitChangeWarning;
}

void DisplayChannelsOver(HWND owner, int calc) { ShowDialog(5202, owner, calc ? SCalcDispDlgProc : SInpDispDlgProc); }

void ReadRecorderOptions(DispViewOptions* o) {
  o->subTraceMask = YtOptions().SubTraceMask;
  o->oneTraceIndex = YtOptions().OneTraceIndex;
  o->gridStyle = YtOptions().GridStyle;
}

void StoreRecorderOptions(const DispViewOptions& o) {
  YtOptions().SubTraceMask = o.subTraceMask;
  YtOptions().OneTraceIndex = o.oneTraceIndex;
  YtOptions().GridStyle = o.gridStyle;
}

int StartDemoPages(int language) { return DrvDemoInit(0, language); }

void CloseFileNoSave() { MainWndCommand(Shell.mainWindow, cmd::kCloseNoSave, 0); }

void RebuildViewWindows() { RefreshViewWindows(-1); }

}  // namespace

void InstallProgramHooks() {
  FrameHooks& frame = FrameUi();
  frame.LoadedDriver = LoadedDriverModule;
  frame.BoxParent = MessageBoxParent;
  SetMenuViewFacts(MenuViewFacts);
  StatusLineHooks& line = StatusLineUi();
  line.ReadLinks = StatusLineLinkFacts;
  line.PlaceControls = PlaceStatusLineControls;

  ChannelSetupHooks& channels = ChannelSetupUi();
  channels.HarmonicLimits = SetupBar;
  channels.DisplayChannels = DisplayChannelsOver;
  channels.OpenDisplayChannels = OpenDisplayChannelDialog;
  channels.DefaultDisplaySets = ApplyDefaultDispSets;
  channels.DataPointName = DriverDataPointName;
  DispDialogHooks& display = DispDialogUi();
  display.ReadRecorderOptions = ReadRecorderOptions;
  display.StoreRecorderOptions = StoreRecorderOptions;
  CalcRecreateViews = RebuildViewWindows;

  DemoShowHooks& show = DemoShowUi();
  show.DriverEntry = DriverProc;
  show.StartPages = StartDemoPages;
  show.FreeShow = DrvDemoFree;
  show.LoadDriver = ReadLib;
  show.CloseFile = CloseFileNoSave;

  SetReadoutTriggerReset(ResetTrigger);
  SetMainWindowSizer(EnsureMinWindowSize);
}
