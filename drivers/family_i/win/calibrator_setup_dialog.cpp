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

constexpr char kNoValue[] = "- - - -";
constexpr UINT_PTR kClockTimer = 1;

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
  bool printRequest = false;
  char title[256] = "";
};
CalWindow g_cal;

struct Operation {
  Operation() : link(g_cal.port) {
    bus.link = g_cal.port ? &link : nullptr;
    bus.demonstration = g_cal.demonstration;
    g_cal.busy = true;
  }
  ~Operation() { g_cal.busy = false; }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  DriverPortLink link;
  CalBus bus;
};

bool Is74C() { return CalibratorSetup().model == kModel74C; }

template <size_t N>
void SetTexts(HWND dialog, const DlgTextPair (&table)[N]) {
  LoadDlgTexts(dialog, table, static_cast<int>(N), g_cal.ui.texts);
}

void ShowSensorInfo(HWND dialog, bool shown) {
  std::string name, limits;
  shown = shown && CalSensorInfo(&name, &limits);
  SetDlgItemTextA(dialog, 1451, name.c_str());
  SetDlgItemTextA(dialog, 1452, limits.c_str());
  ShowWindow(GetDlgItem(dialog, 1451), shown ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, 1452), shown ? SW_SHOW : SW_HIDE);
}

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

void ShowCalParams(HWND dialog, int table) {
  if (table == kCalMainTable) {
    ShowRangeBox(dialog);
    if (Is74C()) ShowSensorInfo(dialog, true);
  }
  for (const CalControlView& v : PlanCalControls(table)) {
    if (v.entry < 0) {
      BlankSetupControl(dialog, v.control, v.spin);
      continue;
    }
    const CalParamEntry& e = CalEntry(table, v.entry);
    if (e.kind == kCalList) FillSetupList(dialog, v.control, e.listOrSpin, e.countOrDecimals, e.value, g_cal.ui);
    else ShowSetupNumber(dialog, v.control, v.spin, FormatCalValue(e));
  }
}

void CommitCalEdit(HWND dialog, int control, int table) {
  const int entry = CalEditEntry(table, control);
  if (entry < 0) return;
  SendDlgItemMessageA(dialog, control, EM_SETMODIFY, FALSE, 0);
  CommitCalText(table, entry, DlgItemString(dialog, control, 98).c_str());
  SetDlgItemTextA(dialog, control, FormatCalValue(CalEntry(table, entry)).c_str());
}

void HandleCalSpin(int table, HWND dialog, int code, HWND bar) {
  const int entry = CalSpinEntry(table, GetDlgCtrlID(bar));
  if (entry < 0) return;
  CalParamEntry& e = CalEntry(table, entry);
  DriveSpin(g_cal.spin, bar, code, [&](SpinState& spin, int direction, bool newRun) {
    StepCalSpin(e, spin, direction, newRun);
    SetDlgItemTextA(dialog, e.control, FormatCalValue(e).c_str());
  });
}

void UpdateCalDialogState(HWND dialog) {
  CalDialogModel& m = CalDialog();
  for (const auto& state : CalControlStates()) EnableDlgItem(dialog, state.first, state.second);
  if (m.state == kCalShowsNothing) {
    BlankSetupControl(dialog, 1010, 0);
    ForgetRangeBox();
    for (int i = 0; i < CalEntryCount(kCalMainTable); ++i) {
      const CalParamEntry& e = CalEntry(kCalMainTable, i);
      BlankSetupControl(dialog, e.control, e.kind == kCalSpin ? e.listOrSpin : 0);
    }
    ShowSensorInfo(dialog, false);
    SetDlgItemTextA(dialog, 1305, kNoValue);
    SetDlgItemTextA(dialog, 1331, kNoValue);
    m.comment.clear();
  } else {
    ShowCalParams(dialog, kCalMainTable);
  }
  SetDlgItemTextA(dialog, 1106, m.comment.c_str());
}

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

void Search(HWND dialog) {
  CalDialogModel& m = CalDialog();
  {
    WaitCursor wait;
    Operation op;
    FindCalibrators(op.bus);
  }
  const CalAddressBox box = FillCalAddressBox();
  HWND combo = GetDlgItem(dialog, 1015);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : box.entries)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  if (box.selected >= 0) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(box.selected), 0);
  SetDlgItemTextA(dialog, 1309, box.countText.c_str());
  m.state = kCalShowsNothing;
  UpdateCalDialogState(dialog);
  if (m.count == 0) {
    ShowWarning(kTextNothingFound, kCaptionSearch, g_cal.ui.texts);
  } else if (m.firstSearch) {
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
  m.comment.clear();
  UpdateCalDialogState(dialog);
  if (InstrumentShown()) ShowInstrumentClock(dialog, true);
}

void Send(HWND dialog) {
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
  if (g_cal.getFname && g_cal.getFname(dialog, 0, g_cal.path, nullptr, Extension()) && g_cal.path[0]) {
    PrivateProfile file(g_cal.path);
    LoadCalibratorSetupFile(file, m.state == kCalShowsNothing, &m.comment);
    m.state = kCalShowsFile;
  }
  UpdateCalDialogState(dialog);
}

void SaveFile(HWND dialog) {
  CalDialogModel& m = CalDialog();
  m.comment = DlgItemString(dialog, 1106, 399);
  if (!g_cal.getFname || !g_cal.getFname(dialog, 1, g_cal.path, m.comment.c_str(), Extension()) || !g_cal.path[0])
    return;
  DeleteFileA(g_cal.path);
  PrivateProfile file(g_cal.path);
  SaveCalibratorSetupFile(file, m.comment);
}

void RunCalibratorPrint(HWND owner) {
  g_cal.printRequest = false;
  DialogBoxParamA(g_cal.module, "IDD_PrSetup", owner, PrintParamProc74C, 0);
  if (!g_cal.printRequest) return;
  // The program's printer (0 from its callback: cancelled), else the default.
  HDC dc = DriverPrinterDc(reinterpret_cast<GetPrinterDcFn>(reinterpret_cast<void*>(FamilyPrinterDc())));
  if (!dc) return;
  GdiPrintSurface surface(dc);
  PrintCalibratorSetup(&surface, g_cal.title);
}

void SetupCommand(HWND dialog, WPARAM wp) {
  CalDialogModel& m = CalDialog();
  const int id = LOWORD(wp);
  const int code = HIWORD(wp);
  if (code == EN_KILLFOCUS) {
    if (id == 1106) m.comment = DlgItemString(dialog, 1106, 399);
    else if (SendDlgItemMessageA(dialog, id, EM_GETMODIFY, 0, 0)) CommitCalEdit(dialog, id, kCalMainTable);
    return;
  }
  if (id == 1010) {
    if (code == CBN_SELCHANGE || code == CBN_CLOSEUP) StoreRangeChoice(ComboSelection(dialog, 1010));
    return;
  }
  if (code == CBN_CLOSEUP) {
    const int index = ComboSelection(dialog, id);
    if (id == 1015) {
      if (index >= 0 && index < m.count && index != m.shown) {
        m.selected = index;
        m.shown = index;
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
      StartStopProgram(op.bus, id - 1615);
      break;
    }
    case IDCANCEL:
      KillTimer(dialog, kClockTimer);
      EndDialog(dialog, 0);
      break;
    default: break;
  }
}

// The sensor, ramp and interval dialogs: one table each. refreshOwner: the
// owner's main table follows (the sensor information, the output limits).
INT_PTR TableDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int table, bool refreshOwner) {
  switch (message) {
    case WM_VSCROLL:
      HandleCalSpin(table, dialog, LOWORD(wp), reinterpret_cast<HWND>(lp));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (code == EN_KILLFOCUS) {
        if (SendDlgItemMessageA(dialog, id, EM_GETMODIFY, 0, 0)) CommitCalEdit(dialog, id, table);
        return TRUE;
      }
      if (code == CBN_CLOSEUP && id >= 1001 && id <= 1003) {
        StoreCalChoice(table, id, ComboSelection(dialog, id));
        ShowCalParams(dialog, table);
        HWND owner = GetWindow(dialog, GW_OWNER);
        if (refreshOwner && owner && CalDialog().state != kCalShowsNothing) ShowCalParams(owner, kCalMainTable);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

void ShowInstrumentBusy() { ShowWarning(kTextBusy, kCaption, g_cal.ui.texts); }

}  // namespace

extern "C" {

INT_PTR CALLBACK Kal74SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      if (Is74C())
        SetTexts(dialog, kCalibrator74Texts);
      else
        SetTexts(dialog, kCalibrator73Texts);
      SendDlgItemMessageA(dialog, 1106, EM_LIMITTEXT, 399, 0);
      UpdateCalDialogState(dialog);
      ShowPcClock(dialog);
      SetTimer(dialog, kClockTimer, 5000, nullptr);
      CalDialog().firstSearch = true;
      PostMessageA(dialog, WM_COMMAND, 1601, 0);
      return TRUE;
    case WM_TIMER:
      if (wp != kClockTimer || g_cal.busy) return TRUE;
      ShowPcClock(dialog);
      if (InstrumentShown()) ShowInstrumentClock(dialog, true);
      return TRUE;
    case WM_VSCROLL:
      HandleCalSpin(kCalMainTable, dialog, LOWORD(wp), reinterpret_cast<HWND>(lp));
      return TRUE;
    case WM_COMMAND: SetupCommand(dialog, wp); return TRUE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK SetSensorProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    CenterDlgHorz(dialog);
    SetTexts(dialog, kCalibratorSensorTexts);
    ShowCalParams(dialog, kCalSensorTable);
    return TRUE;
  }
  return TableDialog(dialog, message, wp, lp, kCalSensorTable, true);
}

INT_PTR CALLBACK RampProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    CenterDlgHorz(dialog);
    SetTexts(dialog, kCalibratorRampTexts);
    ShowCalParams(dialog, kCalRampTable);
    return TRUE;
  }
  return TableDialog(dialog, message, wp, lp, kCalRampTable, false);
}

INT_PTR CALLBACK IntProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    CenterDlgHorz(dialog);
    SetTexts(dialog, kCalibratorIntervalTexts);
    ShowCalParams(dialog, kCalIntTable);
    return TRUE;
  }
  return TableDialog(dialog, message, wp, lp, kCalIntTable, false);
}

INT_PTR CALLBACK DownLoadSelectProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDlgHorz(dialog);
      SetTexts(dialog, kCalibratorSendTexts);
      const CalDialogModel& m = CalDialog();
      const bool selected = m.selected >= 0 && m.selected < m.count;
      if (selected) SetDlgItemInt(dialog, 1201, m.addresses[m.selected], FALSE);
      SendDlgItemMessageA(dialog, 1201, EM_LIMITTEXT, 8, 0);
      EnableDlgItem(dialog, 1601, selected);
      return TRUE;
    }
    case WM_COMMAND:
      // Only a bus address is taken: anything else keeps the dialog open.
      return SendChoiceCommand(dialog, wp, 1201, g_cal.downloadChoice, g_cal.downloadAddress) ? TRUE : FALSE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK PrintParamProc74C(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDlgHorz(dialog);
      SetTexts(dialog, kCalibratorPrintTexts);
      InitPrintTitle(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      const int result = PrintTitleCommand(dialog, wp, g_cal.title);
      if (result == 1) g_cal.printRequest = true;
      return result >= 0 ? TRUE : FALSE;
    }
    default: return FALSE;
  }
}

}  // extern "C"

void RunCalibratorSetupDialog(HWND owner, HINSTANCE module, ComPort* port, LoadStringFn texts, int model) {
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
  LineLink().busyWarning = &ShowInstrumentBusy;
  DialogBoxParamA(g_cal.module, CalibratorSetup().model == kModel73I ? "K73SETUP_DLG" : "KAL74SETUP_DLG", owner,
                  Kal74SetupProc, 0);
  LineLink().busyWarning = busyWarning;
  m.count = 0;
  m.selected = -1;
  // No instrument stays selected.
  if (!g_cal.demonstration && port) SelectAddress(link, 0);
  CalibratorSetup().ui = nullptr;
}
