/*
 * Runs the set-up dialog for two calibrator models, with its sensor, ramp, interval, send and
 * print sub-dialogs. RunCalibratorSetupDialog fills the global g_cal and resets the dialog model
 * before the window opens, because the dialog procedures take their context from there. Opening
 * the window posts a search; the first search that finds an instrument posts a read-in, and its
 * values then fill the controls. Buttons and combo boxes arrive in SetupCommand, which passes bus
 * work to a short-lived Operation. The model's state (nothing, instrument or file) decides whether
 * controls are blanked or filled.
 */
#include "drivers/family_i/win/calibrator_setup_dialog.h"

#include <string>

#include "common/win/driver_dialogs.h"
#include "common/win/print_surface_win.h"
#include "drivers/family_i/portable/cal_file.h"
#include "drivers/family_i/portable/cal_tables.h"
#include "drivers/family_i/portable/cal_transfer.h"
#include "drivers/family_i/portable/line_commands.h"
#include "drivers/family_i/win/bus_search_win.h"
#include "drivers/family_i/win/dialog_texts.h"
#include "drivers/family_i/win/driver_link.h"
#include "drivers/family_i/win/family_i_trace.h"
#include "drivers/family_i/win/meter_setup_dialog.h"
#include "drivers/family_i/win/setup_dialog_common.h"

using namespace family_i;

namespace {

enum : int {
  kTextNothingFound = 7777,
  kCaptionSearch = 24500,
  kAskSetClock = 24501,
  kCaptionClock = 24502,
  kAskClearMemory = 24505,
  kCaption = 24506,
  kTextClearFailed = 24507,
  kTextBusy = 24512,
  kTextSendFailed = 24513,
  kTextSendAllFailed = 24514,
};

// One instance serves each run of the dialog, so two set-up windows cannot be open side by side.
// The path and title are not reset by RunCalibratorSetupDialog and carry over to the next run.
struct CalWindow {
  HINSTANCE module = nullptr;
  ComPort* port = nullptr;
  bool demonstration = false;
  GetFnameFn getFname = nullptr;
  DialogTexts ui;
  HeldSpin spin;
  bool busy = false;  // an operation runs: the clock timer waits
  char path[MAX_PATH + 1] = "";
  int downloadChoice = 0;
  int downloadAddress = 0;
  char title[256] = "";
};
CalWindow g_cal;

// Ties one piece of bus work to the dialog's port and its busy flag. Callers keep its scope tight,
// so that it has ended before a message box opens.
struct Operation : PortOperation<CalBus> {
  Operation() : PortOperation(g_cal.port, g_cal.demonstration, g_cal.busy) {}
};

bool Is74C() { return CalibratorSetup().model == kModel74C; }

template <size_t N>
void SetTexts(HWND dialog, const DlgTextPair (&table)[N]) {
  SetLabels(dialog, Labels(table, g_cal.ui.texts));
}

// CalSensorInfo is asked only when the information is wanted. If it has none, both strings are
// still empty, and the two controls are cleared as well as hidden.
void ShowSensorInfo(HWND dialog, bool shown) {
  std::string name, limits;
  shown = shown && CalSensorInfo(&name, &limits);
  SetDlgItemTextA(dialog, 1451, name.c_str());
  SetDlgItemTextA(dialog, 1452, limits.c_str());
  ShowWindow(GetDlgItem(dialog, 1451), shown ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, 1452), shown ? SW_SHOW : SW_HIDE);
}

// Without refill the box is left alone, with its list and selection. Otherwise the old entries go
// first, or the new names would be added behind them.
void ShowRangeBox(HWND dialog) {
  const CalRangeBoxView v = PlanRangeBox();
  if (!v.refill) return;
  if (!v.enabled) {
    BlankSetupControl(dialog, 1010, 0);
    return;
  }
  HWND box = GetDlgItem(dialog, 1010);
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  for (const std::string& name : v.names) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(v.selected), 0);
  EnableWindow(box, TRUE);
}

// Redraws one table from the model. The main table also brings the range box and, on the 74C, the
// sensor information, which are not among its planned controls.
void ShowCalParams(HWND dialog, int table) {
  if (table == kCalMainTable) {
    ShowRangeBox(dialog);
    if (Is74C()) ShowSensorInfo(dialog, true);
  }
  ShowPlannedControls<CalParamEntry, CalEntry, FormatCalValue, kCalList>(dialog, table,
                                                                         PlanCalControls(table), g_cal.ui);
}

// Gives the shared dialog code the calibrator's own functions for editing, spinning, storing and
// redrawing, so the main window and the sub-dialogs work on the same tables.
const SetupTables kCalSetupTables = SetupTablesOf<CalParamEntry, CalEntry, StepCalSpin, FormatCalValue>(
    CalEditEntry, CalSpinEntry, CommitCalText, StoreCalChoice, ShowCalParams);

// Has to follow every change of m.state. With nothing to show, the controls are blanked and the
// file comment is dropped; otherwise they are filled from the model. The instrument's clock and
// battery fields are only blanked here; ShowInstrumentClock fills them.
void UpdateCalDialogState(HWND dialog) {
  CalDialogModel& m = CalDialog();
  for (const auto& state : CalControlStates()) EnableDlgItem(dialog, state.first, state.second);
  if (m.state == kCalShowsNothing) {
    BlankSetupControl(dialog, 1010, 0);
    ForgetRangeBox();
    for (int i = 0; i < CalEntryCount(kCalMainTable); ++i) {
      const CalParamEntry& e = CalEntry(kCalMainTable, i);
      // A spin entry has a second control to blank, named in listOrSpin; for other kinds 0 is
      // passed instead.
      BlankSetupControl(dialog, e.control, e.kind == kCalSpin ? e.listOrSpin : 0);
    }
    ShowSensorInfo(dialog, false);
    SetDlgItemTextA(dialog, 1305, kNoSetupValue);
    SetDlgItemTextA(dialog, 1331, kNoSetupValue);
    m.comment.clear();
  } else {
    ShowCalParams(dialog, kCalMainTable);
  }
  SetDlgItemTextA(dialog, 1106, m.comment.c_str());
}

// Guards the clock reads. A file opened before any read-in leaves shown at -1, so no instrument is
// asked even though the state is no longer kCalShowsNothing.
bool InstrumentShown() {
  const CalDialogModel& m = CalDialog();
  return m.state != kCalShowsNothing && m.shown >= 0 && m.shown < m.count;
}

void ShowInstrumentClock(HWND dialog, bool battery) {
  Operation op;
  SetDlgItemTextA(dialog, 1305, ReadCalibratorClockText(op.bus, PcNow()).c_str());
  if (battery) SetDlgItemTextA(dialog, 1331, ReadBatteryText(op.bus).c_str());
}

void ShowPcClock(HWND dialog) {
  SetDlgItemTextA(dialog, 1303, PcClockText(kCalibratorWeekdayBase, g_cal.ui.texts));
}

// Whatever was shown before is blanked after a search, even if the same instrument is found again.
void Search(HWND dialog) {
  CalDialogModel& m = CalDialog();
  {
    WaitCursor wait;
    Operation op;
    FindCalibrators(op.bus);
  }
  ShowAddressBox(dialog, 1015, 1309, FillCalAddressBox());
  m.state = kCalShowsNothing;
  UpdateCalDialogState(dialog);
  if (m.count == 0) {
    ShowWarning(kTextNothingFound, kCaptionSearch, g_cal.ui.texts);
  } else if (m.firstSearch) {
    // The flag falls only once an instrument is found. If the first search finds none, the next
    // successful one still starts the read-in by itself.
    m.firstSearch = false;
    PostMessageA(dialog, WM_COMMAND, 1602, 0);
  }
}

void ReadIn(HWND dialog) {
  CalDialogModel& m = CalDialog();
  {
    WaitCursor wait;
    Operation op;
    m.state = ReadCalibratorSetup(op.bus) ? kCalShowsInstrument : kCalShowsNothing;
  }
  // Clears a comment left from a file, which would otherwise stand beside the instrument's values.
  m.comment.clear();
  UpdateCalDialogState(dialog);
  if (InstrumentShown()) ShowInstrumentClock(dialog, true);
}

void Send(HWND dialog) {
  // Cleared first, so leaving the dialog without a choice sends nothing. A choice of 1 sends to
  // downloadAddress, any other non-zero value to all.
  g_cal.downloadChoice = 0;
  DialogBoxParamA(g_cal.module, "KSENDNUM_DLG", dialog, DownLoadSelectProcKal, 0);
  if (!g_cal.downloadChoice) return;
  int ok;
  {
    WaitCursor wait;
    Operation op;
    ok = g_cal.downloadChoice == 1 ? SendCalibratorSetup(op.bus, g_cal.downloadAddress)
                                   : SendCalibratorSetupToAll(op.bus);
  }
  if (!ok) ShowWarning(g_cal.downloadChoice == 1 ? kTextSendFailed : kTextSendAllFailed, kCaption, g_cal.ui.texts);
}

const char* Extension() { return Is74C() ? "k74" : "K73"; }

void OpenFile(HWND dialog) {
  CalDialogModel& m = CalDialog();
  if (ChooseSetupFile(g_cal.getFname, dialog, g_cal.path, Extension())) {
    PrivateProfile file(g_cal.path);
    // The state is passed on before it changes to kCalShowsFile; in the other order the loader
    // could not learn that nothing was shown.
    LoadCalibratorSetupFile(file, m.state == kCalShowsNothing, &m.comment);
    m.state = kCalShowsFile;
  }
  UpdateCalDialogState(dialog);
}

void SaveFile(HWND dialog) {
  CalDialogModel& m = CalDialog();
  // Taken from the control now, because SetupEditLeft handles the comment only when the field
  // loses the focus. The 399 matches the limit set in OpenSetupWindow.
  m.comment = DlgItemString(dialog, 1106, 399);
  if (!ChooseNewSetupFile(g_cal.getFname, dialog, g_cal.path, m.comment, Extension())) return;
  PrivateProfile file(g_cal.path);
  SaveCalibratorSetupFile(file, m.comment);
}

void RunCalibratorPrint(HWND owner) {
  if (DialogBoxParamA(g_cal.module, "IDD_PrSetup", owner, PrintParamProc74C, 0) != 1) return;
  // The program's printer (0 from its callback: cancelled), else the default.
  HDC dc = DriverPrinterDc(reinterpret_cast<GetPrinterDcFn>(reinterpret_cast<void*>(FamilyPrinterDc())));
  if (!dc) return;
  GdiPrintSurface surface(dc);
  PrintCalibratorSetup(&surface, g_cal.title);
}

// Sorts by notification code before control id: edit fields losing the focus, then combo boxes,
// then buttons. The commands posted for 1601 and 1602 have a zero high word, which equals
// BN_CLICKED, so they take the same path as a real click.
void SetupCommand(HWND dialog, WPARAM wp) {
  CalDialogModel& m = CalDialog();
  const int id = LOWORD(wp);
  const int code = HIWORD(wp);
  if (code == EN_KILLFOCUS) {
    SetupEditLeft(dialog, id, {1106, 399, m.comment}, kCalMainTable, kCalSetupTables);
    return;
  }
  // Handled ahead of the general combo branch because its choice goes to StoreRangeChoice, not to
  // a table entry. It also reacts to CBN_SELCHANGE, so a change made without opening the list
  // counts.
  if (id == 1010) {
    if (code == CBN_SELCHANGE || code == CBN_CLOSEUP) StoreRangeChoice(ComboSelection(dialog, 1010));
    return;
  }
  if (code == CBN_CLOSEUP) {
    const int index = ComboSelection(dialog, id);
    if (id == 1015) {
      // Another instrument makes the shown values stale, so they are blanked until it is read in.
      if (ChooseInstrument(m, index)) {
        m.state = kCalShowsNothing;
        UpdateCalDialogState(dialog);
      }
    } else if (StoreCalChoice(kCalMainTable, id, index)) {
      ShowCalParams(dialog, kCalMainTable);
    }
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case 1601: Search(dialog); break;
    case 1602: ReadIn(dialog); break;
    case 1603:
      if (AskYesNo(kAskSetClock, kCaptionClock, g_cal.ui.texts)) {
        WaitCursor wait;
        Operation op;
        SetCalibratorClock(op.bus);
      }
      // Runs after either answer, so declining still refreshes the clock. The battery text is left
      // as it is.
      if (InstrumentShown()) ShowInstrumentClock(dialog, false);
      break;
    case 1605: Send(dialog); break;
    case 1606:
      if (Is74C()) DialogBoxParamA(g_cal.module, "RAMP_DLG", dialog, RampProc, 0);
      break;
    case 1610:
      if (Is74C()) DialogBoxParamA(g_cal.module, "INT_DLG", dialog, IntProc, 0);
      break;
    case 1607:
      DialogBoxParamA(g_cal.module, Is74C() ? "KSENSOR_DLG" : "K73SENSOR_DLG", dialog, SetSensorProcKal, 0);
      break;
    case 1611:
      if (AskYesNo(kAskClearMemory, kCaption, g_cal.ui.texts)) {
        int ok;
        {
          WaitCursor wait;
          Operation op;
          ok = ClearCalibratorMemory(op.bus);
        }
        if (!ok) ShowWarning(kTextClearFailed, kCaption, g_cal.ui.texts);
      }
      break;
    case 1612: OpenFile(dialog); break;
    case 1613: SaveFile(dialog); break;
    case 1614: RunCalibratorPrint(dialog); break;
    case 1615:
    case 1616:
    case 1617:
    case 1618:
    case 1619:
    case 1620: {
      Operation op;
      // The six buttons map to 0 to 5; 1617, for example, passes 2.
      StartStopProgram(op.bus, id - 1615);
      break;
    }
    case IDCANCEL:
      KillTimer(dialog, kSetupClockTimer);
      EndDialog(dialog, 0);
      break;
    default: break;
  }
}

// The sensor, ramp and interval dialogs: one table each, shown again after
// every choice of its combo boxes 1001 to 1003. refreshOwner: the owner's
// main table follows (the sensor information, the output limits).
template <size_t N>
INT_PTR TableDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int table, const DlgTextPair (&texts)[N],
                    bool refreshOwner) {
  const SetupTableDialog d = {
      kCalSetupTables, g_cal.spin, table, Labels(texts, g_cal.ui.texts), 1001, 1003, true};
  // The shared handler goes first, so the choice has been dealt with by the time the owner is
  // redrawn below.
  const INT_PTR handled = SetupTableMessage(dialog, message, wp, lp, d);
  const int id = LOWORD(wp);
  const bool chosen =
      message == WM_COMMAND && HIWORD(wp) == CBN_CLOSEUP && id >= d.firstCombo && id <= d.lastCombo;
  if (refreshOwner && chosen) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    // While the main window shows nothing, a redraw would fill controls that were blanked on
    // purpose.
    if (owner && CalDialog().state != kCalShowsNothing) ShowCalParams(owner, kCalMainTable);
  }
  return handled;
}

void ShowInstrumentBusy() { ShowWarning(kTextBusy, kCaption, g_cal.ui.texts); }

void OpenSetupWindow(HWND dialog) {
  if (Is74C())
    SetTexts(dialog, kCalibrator74Texts);
  else
    SetTexts(dialog, kCalibrator73Texts);
  SendDlgItemMessageA(dialog, 1106, EM_LIMITTEXT, 399, 0);
  UpdateCalDialogState(dialog);
  ShowPcClock(dialog);
  CalDialog().firstSearch = true;
  // Posted rather than called, so the search starts from the message loop and not in the middle of
  // opening the window.
  PostMessageA(dialog, WM_COMMAND, 1601, 0);
}

// Each tick also reads clock and battery over the link while an instrument is shown, so it causes
// bus traffic and not just a redraw.
void ClockTick(HWND dialog) {
  ShowPcClock(dialog);
  if (InstrumentShown()) ShowInstrumentClock(dialog, true);
}

}  // namespace

extern "C" {

// Serves both models despite its name; RunCalibratorSetupDialog picks the template and
// OpenSetupWindow the texts.
INT_PTR CALLBACK Kal74SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  const SetupWindowDialog d = {kCalSetupTables, g_cal.spin, kCalMainTable, g_cal.busy,
                               OpenSetupWindow, ClockTick,  SetupCommand};
  return SetupWindowMessage(dialog, message, wp, lp, d);
}

INT_PTR CALLBACK SetSensorProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kCalSensorTable, kCalibratorSensorTexts, true);
}

INT_PTR CALLBACK RampProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kCalRampTable, kCalibratorRampTexts, false);
}

INT_PTR CALLBACK IntProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kCalIntTable, kCalibratorIntervalTexts, false);
}

INT_PTR CALLBACK DownLoadSelectProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  const CalDialogModel& m = CalDialog();
  const bool selected = m.selected >= 0 && m.selected < m.count;
  // Without a valid selection the address is -1, and selected tells the dialog so.
  const int address = selected ? static_cast<int>(m.addresses[m.selected]) : -1;
  const SendChoiceDialog d = {Labels(kCalibratorSendTexts, g_cal.ui.texts),
                              1201,
                              address,
                              selected,
                              true,
                              g_cal.downloadChoice,
                              g_cal.downloadAddress};
  return SendChoiceMessage(dialog, message, wp, d);
}

INT_PTR CALLBACK PrintParamProc74C(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  return PrintTitleMessage(dialog, message, wp, Labels(kCalibratorPrintTexts, g_cal.ui.texts), g_cal.title);
}

}  // extern "C"

void RunCalibratorSetupDialog(HWND owner, HINSTANCE module, ComPort* port, LoadStringFn texts, int model) {
  // Any model other than kModel73I is treated as kModel74C. The value then goes to the table
  // selection and the line link, which must agree with it.
  CalibratorSetup().model = model == kModel73I ? kModel73I : kModel74C;
  SelectCalModel(CalibratorSetup().model);
  LineLink().model = CalibratorSetup().model;
  g_cal.module = module ? module : FamilyInstance();
  g_cal.port = port;
  g_cal.demonstration = FamilyILink().demonstration;
  g_cal.getFname = reinterpret_cast<GetFnameFn>(FamilyILink().getFname);
  g_cal.ui.texts = texts;
  g_cal.busy = false;
  g_cal.spin = HeldSpin();
  CalibratorSetup().ui = &g_cal.ui;
  CalDialogModel& m = CalDialog();
  m.state = kCalShowsNothing;
  m.shown = -1;
  m.count = 0;
  m.selected = -1;
  ForgetRangeBox();
  // The line's pause counts from now; a busy instrument says so in a box.
  DriverPortLink link(port);
  LineLink().lastActivity = link.Ticks();
  void (*busyWarning)() = LineLink().busyWarning;
  // Installed only while the dialog runs, since the box needs this dialog's texts; the former
  // handler is put back afterwards.
  LineLink().busyWarning = &ShowInstrumentBusy;
  DialogBoxParamA(g_cal.module, CalibratorSetup().model == kModel73I ? "K73SETUP_DLG" : "KAL74SETUP_DLG", owner,
                  Kal74SetupProc, 0);
  LineLink().busyWarning = busyWarning;
  // Empties the instrument list, so the model does not keep a selection from a closed window.
  m.count = 0;
  m.selected = -1;
  // No instrument stays selected.
  if (!g_cal.demonstration && port) SelectAddress(link, 0);
  CalibratorSetup().ui = nullptr;
}
