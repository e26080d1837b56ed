// The scanner set-up window of the family I library ("SCANSETUP_DLG") with
// its trigger, sensor and send dialogs, opened through the library's own
// export SCANSETUPFUN from the multimeter set-up window; and
// SETALLSCANNERTIME, which sets every scanner's clock.
#include <windows.h>

#include <string>

#include "acquisition/comm_port.h"
#include "common/win/driver_dialogs.h"
#include "drivers/family_i/portable/scan_file.h"
#include "drivers/family_i/portable/scan_setup.h"
#include "drivers/family_i/portable/scan_tables.h"
#include "drivers/family_i/win/bus_search_win.h"
#include "drivers/family_i/win/dialog_texts.h"
#include "drivers/family_i/win/driver_link.h"
#include "drivers/family_i/win/family_i_trace.h"
#include "drivers/family_i/win/scanner_setup_dialog.h"
#include "drivers/family_i/win/setup_dialog_common.h"

using namespace family_i;

namespace {

enum : int {
  kTextNothingFound = 7777,
  kCaptionSearch = 25098,
  kCaptionClock = 25100,
  kAskSetClock = 25113,
  kAskSetAllClocks = 25114,
  kTextAllClocksFailed = 25115,
  kCaptionSend = 25116,
  kAskClearMemory = 25117,
  kTextClearFailed = 25118,
  kTextSendFailed = 25119,
  kTextSendAllFailed = 25120,
};

// State shared by the window and its child dialogs. There is a single instance, which SCANSETUPFUN
// fills before it opens the window, so two of these windows cannot be open at once with separate
// settings.
struct ScannerWindow {
  HINSTANCE module = nullptr;
  ComPort* port = nullptr;  // NULL: no port (demonstration mode or none)
  bool demonstration = false;
  GetFnameFn getFname = nullptr;
  DialogTexts ui;
  HeldSpin spin;
  bool busy = false;  // an operation runs: the timer and the automatic steps wait
  // Not cleared by SCANSETUPFUN, so the last chosen path is still in the buffer when a file is
  // next chosen, even after the window was closed and reopened.
  char path[MAX_PATH + 1] = "";
  int downloadChoice = 0;  // 0 none, 1 one address, 2 all
  int downloadAddress = 0;
};
ScannerWindow g_scan;

// The link of one operation on the window's port.
struct Operation : PortOperation<ScanBus> {
  Operation() : PortOperation(g_scan.port, g_scan.demonstration, g_scan.busy) {}
};

template <size_t N>
void SetTexts(HWND dialog, const DlgTextPair (&table)[N]) {
  SetLabels(dialog, Labels(table, g_scan.ui.texts));
}

// The table's rules applied, every control shows its entry or "- - - -".
void ShowScanParams(HWND dialog, int table) {
  ShowPlannedControls<ScanParamEntry, ScanEntry, FormatScanValue, kScanList>(
      dialog, table, PlanScanControls(table), g_scan.ui);
}

// Every control of the parameter table "- - - -", no range groups.
void BlankScanParams(HWND dialog) {
  // For a spin entry listOrSpin is the id of the spin control to disable. For the other kinds it
  // is no spin id, so 0 is passed and BlankSetupControl leaves other controls alone.
  for (int i = 0; i < ScanEntryCount(kScanParamTable); ++i) {
    const ScanParamEntry& e = ScanEntry(kScanParamTable, i);
    BlankSetupControl(dialog, e.control, e.kind == kScanSpin ? e.listOrSpin : 0);
  }
  for (int16_t& group : ScannerSetup().rangeGroup) group = -1;
}

// The shared handlers in setup_dialog_common.cpp reach the scanner's tables only through these
// functions, so a change in how a value is stored or formatted takes effect in the main window and
// in both table dialogs.
const SetupTables kScanSetupTables = SetupTablesOf<ScanParamEntry, ScanEntry, StepScanSpin, FormatScanValue>(
    ScanEditEntry, ScanSpinEntry, CommitScanText, StoreScanChoice, ShowScanParams);

// Brings the whole window in line with m.state, so callers set the state first. The general enable
// states go first, because the parameter functions then enable or disable their own controls. In
// the empty state the comment is dropped as well as the values.
void UpdateScanDialogState(HWND dialog) {
  ScanDialogModel& m = ScanDialog();
  for (const auto& state : ScanControlStates()) EnableDlgItem(dialog, state.first, state.second);
  if (m.state == kScanShowsNothing) {
    BlankScanParams(dialog);
    SetDlgItemTextA(dialog, 1305, kNoSetupValue);
    m.comment.clear();
  } else {
    ShowScanParams(dialog, kScanParamTable);
  }
  SetDlgItemTextA(dialog, 1106, m.comment.c_str());
}

// Called at opening and then by the window's timer; it needs no port traffic, unlike the scanner
// clock.
void ShowPcClock(HWND dialog) {
  SetDlgItemTextA(dialog, 1303, PcClockText(kScannerWeekdayBase, g_scan.ui.texts));
}

// Opens its own operation on the port, so a caller must have ended its own Operation first. It
// runs after a read or a clock command, not on the timer.
void ShowScannerClock(HWND dialog) {
  Operation op;
  SetDlgItemTextA(dialog, 1305, ReadScannerClockText(op.bus, PcNow()).c_str());
}

// The stage goes 0 at opening, 1 once the first paint has posted a search, 2 once a search has
// found something and posted the read. If the first search finds nothing the stage stays 1, so the
// next successful search still reads in by itself.
void Search(HWND dialog) {
  ScanDialogModel& m = ScanDialog();
  {
    // The inner block ends the operation and the wait cursor before a warning can appear;
    // otherwise both would last until the user closed the message box.
    WaitCursor wait;
    Operation op;
    SearchScanners(op.bus);
  }
  ShowAddressBox(dialog, 1015, 1309, FillScanAddressBox());
  // The values on show belong to the scanner chosen before the search, so they are blanked until a
  // new read.
  m.state = kScanShowsNothing;
  UpdateScanDialogState(dialog);
  if (m.count == 0) {
    ShowWarning(kTextNothingFound, kCaptionSearch, g_scan.ui.texts);
  } else if (m.stage == 1) {
    // The first search after opening reads the scanner it chose.
    m.stage = 2;
    // The high word of the parameter is 0, which equals BN_CLICKED, so SetupCommand treats this as
    // a click on the read button. Posting lets the current command finish first.
    PostMessageA(dialog, WM_COMMAND, 1602, 0);
  }
}

void ReadIn(HWND dialog) {
  ScanDialogModel& m = ScanDialog();
  {
    WaitCursor wait;
    Operation op;
    // A failed read blanks the window instead of leaving the former values on show.
    m.state = ReadScannerSetup(op.bus, PcNow()) ? kScanShowsScanner : kScanShowsNothing;
  }
  m.comment.clear();
  UpdateScanDialogState(dialog);
  // Must follow the update, which in the empty state writes the no-value text into the same clock
  // field.
  ShowScannerClock(dialog);
}

void Send(HWND dialog) {
  // The dialog writes the choice only when one is made, so without this reset a cancel would
  // repeat the previous send.
  g_scan.downloadChoice = 0;
  DialogBoxParamA(g_scan.module, "SENDNUM_DLG", dialog, DownLoadSelectProcSC, 0);
  if (!g_scan.downloadChoice) return;
  int ok;
  {
    WaitCursor wait;
    Operation op;
    // Choice 1 sends to the address typed in the dialog, which need not be the scanner selected in
    // the window.
    ok = g_scan.downloadChoice == 1 ? SendScannerSetup(op.bus, g_scan.downloadAddress) : SendScannerSetupToAll(op.bus);
  }
  if (!ok) ShowWarning(g_scan.downloadChoice == 1 ? kTextSendFailed : kTextSendAllFailed, kCaptionSend, g_scan.ui.texts);
}

void OpenFile(HWND dialog) {
  ScanDialogModel& m = ScanDialog();
  if (ChooseSetupFile(g_scan.getFname, dialog, g_scan.path, "scn")) {
    PrivateProfile file(g_scan.path);
    // The loader is told whether the window is empty. If the choice is cancelled or the load
    // returns false, the state stays as it was and the window is merely redrawn.
    if (LoadScannerSetupFile(file, m.state == kScanShowsNothing, &m.comment, PcNow())) m.state = kScanShowsFile;
  }
  UpdateScanDialogState(dialog);
}

void SaveFile(HWND dialog) {
  ScanDialogModel& m = ScanDialog();
  // Taken straight from the field, so the file gets what is on screen even if no focus loss has
  // stored it yet.
  m.comment = DlgItemString(dialog, 1106, 399);
  if (!ChooseNewSetupFile(g_scan.getFname, dialog, g_scan.path, m.comment, "scn")) return;
  PrivateProfile file(g_scan.path);
  SaveScannerSetupFile(file, m.comment);
}

// Edits commit on focus loss and combo boxes when their list closes; everything else must carry
// code 0, as clicks, posted commands and the Escape key do.
void SetupCommand(HWND dialog, WPARAM wp) {
  ScanDialogModel& m = ScanDialog();
  const int id = LOWORD(wp);
  const int code = HIWORD(wp);
  if (code == EN_KILLFOCUS) {
    SetupEditLeft(dialog, id, {1106, 399, m.comment}, kScanParamTable, kScanSetupTables);
    return;
  }
  if (code == CBN_CLOSEUP) {
    const int index = ComboSelection(dialog, id);
    if (id == 1015) {
      // When ChooseInstrument returns true the window is emptied, so that one scanner's values are
      // not shown under another's address.
      if (ChooseInstrument(m, index)) {
        m.state = kScanShowsNothing;
        UpdateScanDialogState(dialog);
      }
    } else if (StoreScanChoice(kScanParamTable, id, index)) {
      ShowScanParams(dialog, kScanParamTable);
    }
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case 1601: Search(dialog); break;
    case 1602: ReadIn(dialog); break;
    case 1603:
      if (AskYesNo(kAskSetClock, kCaptionClock, g_scan.ui.texts)) {
        WaitCursor wait;
        Operation op;
        SetScannerClock(op.bus);
      }
      // Runs after a No as well. The result of setting the clock is not examined; reading the
      // clock back shows what the scanner now holds.
      ShowScannerClock(dialog);
      break;
    case 1604:
      if (AskYesNo(kAskSetAllClocks, kCaptionClock, g_scan.ui.texts)) {
        int ok;
        {
          WaitCursor wait;
          Operation op;
          // This function takes the bare link instead of the bus, so demonstration mode has to be
          // passed on as a null link.
          ok = SetAllScannerClocks(op.bus.demonstration ? nullptr : op.bus.link);
        }
        if (!ok) ShowWarning(kTextAllClocksFailed, kCaptionClock, g_scan.ui.texts);
      }
      // Only a window that shows a scanner has a clock reading to refresh; with file values or
      // none, the field is left alone.
      if (m.state == kScanShowsScanner) ShowScannerClock(dialog);
      break;
    case 1605: Send(dialog); break;
    case 1606: DialogBoxParamA(g_scan.module, "TRIGGER_DLG", dialog, TriggerProcSC, 0); break;
    case 1607: DialogBoxParamA(g_scan.module, "SENSOR_DLG", dialog, SetSensorProcSC, 0); break;
    case 1611:
      if (AskYesNo(kAskClearMemory, kCaptionSend, g_scan.ui.texts)) {
        int ok;
        {
          WaitCursor wait;
          Operation op;
          ok = ClearScannerMemory(op.bus);
        }
        if (!ok) ShowWarning(kTextClearFailed, kCaptionSend, g_scan.ui.texts);
      }
      break;
    case 1612: OpenFile(dialog); break;
    case 1613: SaveFile(dialog); break;
    case IDCANCEL:
      KillTimer(dialog, kSetupClockTimer);
      EndDialog(dialog, 0);
      break;
    default: break;
  }
}

// The trigger and sensor dialogs: one table each. The sensor dialog shows
// its table again after every choice: a new unit converts the reference at
// once.
template <size_t N>
INT_PTR TableDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int table,
                    const DlgTextPair (&texts)[N]) {
  // The range 0 to 0xFFFF covers every control id, so each combo box of these dialogs reaches
  // StoreScanChoice. The last field asks for a redraw after each choice, for the sensor table
  // alone.
  const SetupTableDialog d = {
      kScanSetupTables,         g_scan.spin, table, Labels(texts, g_scan.ui.texts), 0, 0xFFFF,
      table == kScanSensorTable};
  return SetupTableMessage(dialog, message, wp, lp, d);
}

void OpenSetupWindow(HWND dialog) {
  SetTexts(dialog, kScannerSetupTexts);
  // The limit matches the 399 characters read back on focus loss and on saving; raise them
  // together, or longer comments would be cut.
  SendDlgItemMessageA(dialog, 1106, EM_LIMITTEXT, 399, 0);
  UpdateScanDialogState(dialog);
  ShowPcClock(dialog);
  // Arms the search that the first paint in ScannerSetupProc starts.
  ScanDialog().stage = 0;
}

}  // namespace

extern "C" {

INT_PTR CALLBACK ScannerSetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  // The first paint starts the search.
  if (message == WM_PAINT) {
    if (ScanDialog().stage == 0) {
      // Set before posting, so that further paints before the search runs do not post it again.
      // Returning FALSE leaves the painting itself to the dialog manager.
      ScanDialog().stage = 1;
      PostMessageA(dialog, WM_COMMAND, 1601, 0);
    }
    return FALSE;
  }
  const SetupWindowDialog d = {kScanSetupTables, g_scan.spin, kScanParamTable, g_scan.busy,
                               OpenSetupWindow,  ShowPcClock, SetupCommand};
  return SetupWindowMessage(dialog, message, wp, lp, d);
}

INT_PTR CALLBACK TriggerProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kScanTriggerTable, kScannerTriggerTexts);
}

INT_PTR CALLBACK SetSensorProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kScanSensorTable, kScannerSensorTexts);
}

INT_PTR CALLBACK DownLoadSelectProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  const ScanDialogModel& m = ScanDialog();
  const bool selected = m.shown >= 0 && m.shown < m.count;
  // With no scanner selected, -1 makes SendChoiceMessage leave the address field empty, and it
  // disables the send-to-all button too. An address can still be typed.
  const int address = selected ? static_cast<int>(m.addresses[m.selected]) : -1;
  const SendChoiceDialog d = {Labels(kScannerSendTexts, g_scan.ui.texts),
                              1201,
                              address,
                              selected,
                              true,
                              g_scan.downloadChoice,
                              g_scan.downloadAddress};
  return SendChoiceMessage(dialog, message, wp, d);
}

void __stdcall SCANSETUPFUN(HWND owner, HINSTANCE module, ComPort* port, LoadStringFn texts, GetFnameFn getFname) {
  TraceExportCall("SCANSETUPFUN", 0);
  // The dialog templates are loaded from this module; a null one falls back to the library's own
  // instance.
  g_scan.module = module ? module : FamilyInstance();
  g_scan.port = port;
  // Without a port the dialog simulates its scanners only in the
  // multimeter window's demonstration mode.
  g_scan.demonstration = !port && FamilyILink().demonstration;
  g_scan.ui.texts = texts;
  g_scan.getFname = getFname;
  g_scan.busy = false;
  g_scan.spin = HeldSpin();
  // The setup code may use these texts only while the window is open: the pointer is set before
  // the modal call and cleared after it.
  ScannerSetup().ui = &g_scan.ui;
  ScanDialogModel& m = ScanDialog();
  m.state = kScanShowsNothing;
  m.shown = -1;
  m.count = 0;
  m.selected = 0;
  // Modal: the call returns when the window closes, so the lines below run after the last message
  // handler.
  DialogBoxParamA(g_scan.module, "SCANSETUP_DLG", owner, ScannerSetupProc, 0);
  m.count = 0;
  m.selected = 0;
  ScannerSetup().ui = nullptr;
  TraceExportCall(nullptr, 0);
}

int __stdcall SETALLSCANNERTIME(ComPort* port) {
  TraceExportCall("SETALLSCANNERTIME", 0);
  int result = 0;
  if (port) {
    DriverPortLink link(port);
    result = SetAllScannerClocks(&link);
  }
  TraceExportCall(nullptr, result);
  return result;
}

}  // extern "C"
