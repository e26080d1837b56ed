/*
 * Runs the multimeter set-up window with its trigger, sensor, generator, send and print dialogs.
 * RunMeterSetupDialog turns the port code into a held port, fills the shared window state and
 * dialog model, and stays in the modal window until it closes. User actions arrive in
 * SetupCommand, which changes the model or runs a bus operation inside a BusScope and then redraws
 * the controls from the parameter tables. The sub-dialogs work on the same model through their own
 * tables, and the window's timer refreshes the clocks between bus operations.
 */
#include "drivers/family_i/win/meter_setup_dialog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/win/driver_dialogs.h"
#include "common/win/print_surface_win.h"
#include "drivers/family_i/portable/line_commands.h"
#include "drivers/family_i/portable/mdp_file.h"
#include "drivers/family_i/portable/meter_print.h"
#include "drivers/family_i/portable/meter_setup_view.h"
#include "drivers/family_i/portable/meter_tables.h"
#include "drivers/family_i/win/calibrator_setup_dialog.h"
#include "drivers/family_i/win/dialog_texts.h"
#include "drivers/family_i/win/driver_link.h"
#include "drivers/family_i/win/family_i_trace.h"
#include "drivers/family_i/win/setup_dialog_common.h"

using namespace family_i;

namespace {

// Two captions are borrowed from button labels in kMeterSetupTexts: 21621 is also the text of
// control 1601 and 21626 that of 1613. Rewording those buttons changes the boxes too.
enum : int {
  kTextCannotOpenPort = 21540,
  kCaptionCannotOpenPort = 21541,
  kTextNothingFound = 7777,
  kCaptionSearch = 21621,
  kTextReadFailed = 21852,
  kCaptionReadFailed = 21851,
  kCaptionQuestion = 21681,
  kAskClearMemory = 21682,
  kAskSetClock = 21683,
  kAskSetAllClocks = 21684,
  kTextCannotWrite = 21923,
  kCaptionSave = 21626,
};

// The bus link over whatever port the window holds now: the adapter's
// set-up can close the port and open it again under the window's hands.
class HeldPortLink : public BusLink {
 public:
  // Takes the address of the port pointer, not its value, so each call sees the port held at that
  // moment. The holder must outlive the link.
  explicit HeldPortLink(ComPort** holder) : holder_(holder) {}
  int Write(const uint8_t* data, int count) override {
    // The time is kept here because Link() builds a new DriverPortLink for each call, whose own
    // time of the last write is lost with it.
    last_ = GetTickCount();
    return Link().Write(data, count);
  }
  int Read(uint8_t* buffer, int maxCount) override { return Link().Read(buffer, maxCount); }
  int OutQueue() override { return Link().OutQueue(); }
  void Purge() override { Link().Purge(); }
  int SetLine(uint32_t baud, int dataBits) override { return Link().SetLine(baud, dataBits); }
  uint32_t Ticks() override { return GetTickCount(); }
  void Wait(uint32_t ms) override { Sleep(ms); }
  void Idle() override { Sleep(1); }
  uint32_t LastActivity() override { return last_; }
  int ConnectionType() override { return 0; }
  void Trace(const char* text) override { FamilyTrace("%s", text); }
  LocalTime Now() override { return Link().Now(); }
  void SearchBegins(bool longSearch) override { DriverSearchBegins(longSearch); }
  bool SearchGoesOn() override { return DriverSearchGoesOn(); }
  void SearchEnds() override { DriverSearchEnds(); }

 private:
  DriverPortLink Link() { return DriverPortLink(*holder_); }
  ComPort** holder_;
  uint32_t last_ = 0;
};

class ClockHooksWin : public ClockHooks {
 public:
  int SetAdapterClocks() override;
  int SetAllScannerTime() override;
};

// One static record serves the window and its sub-dialogs. RunMeterSetupDialog resets the port,
// the busy flag and the spin at each opening, while the file path and the print title last from
// one opening to the next.
struct SetupWindow {
  HINSTANCE module = nullptr;
  LoadStringFn texts = nullptr;
  GetFnameFn getFname = nullptr;
  ComPort* port = nullptr;  // the port the window holds, NULL none
  bool busy = false;        // a bus operation runs: the clock timer waits
  char path[MAX_PATH + 1] = "";
  int downloadChoice = 0;   // 0 none, 1 one address, 2 all
  int downloadAddress = 0;
  char title[256] = "";
  HeldSpin spin;  // the spin control held down
  DialogTexts ui;
  ClockHooksWin clocks;
};
SetupWindow g_window;

int ClockHooksWin::SetAdapterClocks() {
  // The leading :: is needed, since the plain name would find this method itself. The port goes by
  // address, so that a reopened port ends up in the window state.
  return ::SetAdapterClocks(MeterDialog().comIndex, MeterDialog().borrowed, &g_window.port);
}
int ClockHooksWin::SetAllScannerTime() { return CallSetAllScannerTime(FamilyInstance(), g_window.port); }

// The bus as the set-up code sees it, for the length of one operation.
struct BusScope {
  // Scopes must not be nested: the destructor clears busy unconditionally, so an inner scope would
  // let the clock timer in while the outer operation still runs. The bus record points at the link
  // and search members beside it and is valid only as long as the scope.
  BusScope() : link(&g_window.port), search(&g_window.port, MeterDialog().comIndex) {
    // Without a port the bus gets no link at all, not a link that reports made-up transfers.
    bus.link = g_window.port ? &link : nullptr;
    bus.demonstration = MeterDialog().demonstration;
    bus.borrowed = MeterDialog().borrowed;
    bus.search = &search;
    bus.clocks = &g_window.clocks;
    g_window.busy = true;
  }
  ~BusScope() { g_window.busy = false; }
  HeldPortLink link;
  BusSearchHooksWin search;
  MeterBus bus;
};

// "- - - -", disabled.
void BlankControl(HWND dialog, const MeterControlView& v) { BlankSetupControl(dialog, v.control, v.spin); }

// The rules applied, every control of the table shows its row or blank.
void ShowMeterParams(HWND dialog, int table) {
  // The plan names one row for each control. A negative row means that none applies at present,
  // and the control is blanked; controls that the template lacks are skipped.
  for (const MeterControlView& v : PlanMeterControls(table)) {
    HWND control = GetDlgItem(dialog, v.control);
    if (!control) continue;
    if (v.row < 0) {
      BlankControl(dialog, v);
      continue;
    }
    const MeterParamEntry& row = MeterRow(table, v.row);
    // listBase has two meanings: for a list row it is the base of the choices' texts, for a spin
    // row the number of the spin control, as MeterSpinRow reads it.
    if (row.kind == kParamList) {
      FillSetupList(dialog, v.control, row.listBase, row.count, row.value, g_window.ui);
    } else {
      SetWindowTextA(control, FormatParamValue(row).c_str());
    }
    EnableWindow(control, v.enabled);
    if (v.spin) EnableDlgItem(dialog, v.spin, v.enabled);
  }
}

// "- - - -" in every control of a table.
void BlankMeterTable(HWND dialog, int table) {
  for (const MeterControlView& v : PlanMeterControls(table)) BlankControl(dialog, v);
}

// The row a spin control steps: the first applying spin row of the table
// that names it.
int MeterSpinRow(int table, int spin) {
  for (int i = 0; i < MeterRowCount(table); ++i) {
    const MeterParamEntry& row = MeterRow(table, i);
    // Several rows may name the same spin control for different settings, so the row must also
    // apply now. With no match the result is -1.
    if (row.kind == kParamSpin && row.listBase == spin && RowApplies(table, i)) return i;
  }
  return -1;
}

// Hands the multimeter's table functions to the shared set-up dialog code, which does the spin,
// edit and list handling for the main window and the sub-dialogs alike.
const SetupTables kMeterSetupTables =
    SetupTablesOf<MeterParamEntry, MeterRow, StepMeterSpin, FormatParamValue>(
        FirstApplyingRow, MeterSpinRow, CommitMeterText, StoreMeterChoice, ShowMeterParams);

// The address box and the found count.
void FillAddressBoxControl(HWND dialog) {
  const AddressBox box = FillAddressBox();
  ShowAddressBox(dialog, 1002, 1508, box);
  MeterDialog().shown = static_cast<int16_t>(box.selected);
}

void UpdateControls(HWND dialog) {
  MeterDialogModel& m = MeterDialog();
  // The general states come first and the table's rows after them, so a control named by both ends
  // up as its row says.
  for (const auto& state : SetupControlStates()) EnableDlgItem(dialog, state.first, state.second);
  if (m.state != kShowsNothing) {
    ShowMeterParams(dialog, kMainTable);
    CheckDlgButton(dialog, 1529, IsTriggerActive() ? BST_CHECKED : BST_UNCHECKED);
  } else {
    BlankMeterTable(dialog, kMainTable);
    // Cleared before the comment box is written below, so an old comment does not stay beside
    // blank parameters.
    m.comment.clear();
    CheckDlgButton(dialog, 1529, BST_UNCHECKED);
    SetDlgItemTextA(dialog, 1504, kNoSetupValue);
    SetDlgItemTextA(dialog, 1535, kNoSetupValue);
  }
  SetDlgItemTextA(dialog, 1105, m.comment.c_str());
  SetDlgItemTextA(dialog, 1509, DeviceVersionText().c_str());
}

// Opens a BusScope of its own, so a caller must have closed its scope first. The battery voltage
// costs a further query and is left out after the clock has been set.
void ShowDeviceClock(HWND dialog, bool battery) {
  BusScope scope;
  SetDlgItemTextA(dialog, 1504, ReadDeviceClockText(scope.bus, SelectedDevice(), PcNow()).c_str());
  if (battery) SetDlgItemTextA(dialog, 1535, ReadBatteryVoltageText(scope.bus, SelectedDevice()).c_str());
}

void FillPortBox(HWND dialog) {
  const int comIndex = MeterDialog().comIndex;
  FillComboTexts(dialog, 1001, 21010, 8, comIndex != -1, comIndex, g_window.texts);
}

void ChangePort(HWND dialog, int index) {
  MeterDialogModel& m = MeterDialog();
  // A borrowed port belongs to the program and is not exchanged here.
  if (m.borrowed && !m.demonstration) return;
  m.comIndex = index;
  if (!m.demonstration) {
    // The old port is closed before the new one is opened, because Windows opens a serial port for
    // one holder only. If opening fails, the window goes on with no port, and the message counts
    // from 1: index 2 is reported as 3.
    CloseComPort(g_window.port);
    g_window.port = OpenComPort(index);
    if (!g_window.port) MsgBoxIdArg(kTextCannotOpenPort, kCaptionCannotOpenPort, index + 1, nullptr, g_window.texts);
  }
  m.state = kShowsNothing;
  SetFoundDevices({});
  FillAddressBoxControl(dialog);
  // Set after the address box is filled, because filling it stores its own selection in shown.
  m.shown = -1;
  UpdateControls(dialog);
}

void SearchMeters(HWND dialog) {
  MeterDialogModel& m = MeterDialog();
  // The list is emptied before the search, so devices from an earlier search cannot remain when
  // this one finds nothing.
  SetFoundDevices({});
  {
    WaitCursor wait;
    if (m.demonstration) {
      SetFoundDevices(DemoDevices());
    } else {
      uint8_t addresses[15];
      int kinds[15];
      uint8_t versions[15][2];
      // Not passed on, yet needed: its busy flag keeps the clock timer off the bus while the
      // search runs.
      BusScope scope;
      const int n = SearchBusWin(&g_window.port, m.comIndex, addresses, kinds, versions, m.borrowed);
      std::vector<FoundDevice> list;
      // A negative result skips the loop like 0, which leaves the list empty and leads to the
      // warning at the end.
      for (int i = 0; i < n; ++i) {
        FoundDevice d;
        d.address = addresses[i];
        d.kind = kinds[i];
        d.version[0] = versions[i][0];
        d.version[1] = versions[i][1];
        list.push_back(d);
      }
      SetFoundDevices(list);
    }
  }
  FillAddressBoxControl(dialog);
  m.state = kShowsNothing;
  UpdateControls(dialog);
  // Shown outside the block above, after the wait cursor and the bus scope have ended.
  if (m.count == 0) ShowWarning(kTextNothingFound, kCaptionSearch, g_window.texts);
}

// The set-up of the scanner, the calibrator 74C or the meter 73I, in its
// own window on this window's port. The bus clock waits meanwhile.
void OpenDeviceSetup(HWND dialog, int kind) {
  // Tested before busy is set, so a refused kind leaves the clock timer running.
  if (!DeviceSetupOpens(kind)) return;
  g_window.busy = true;
  if (kind == kKindScanner) CallScanSetupFun(dialog, g_window.module, g_window.port);
  else RunCalibratorSetupDialog(dialog, g_window.module, g_window.port, g_window.texts, kind);
  g_window.busy = false;
}

void ReadIn(HWND dialog) {
  MeterDialogModel& m = MeterDialog();
  const FoundDevice* selected = SelectedDevice();
  if (!selected) return;
  // Instruments of class 0 have no parameters for this window; they get their own set-up window,
  // and the rest of the read is skipped.
  if (KindClass(selected->kind) == 0) {
    OpenDeviceSetup(dialog, selected->kind);
    // A port lost meanwhile is opened again.
    if (!m.demonstration && !g_window.port) ChangePort(dialog, m.comIndex);
    return;
  }
  int ok;
  {
    WaitCursor wait;
    BusScope scope;
    // The block ends the scope right after the read, so that the clock query below can open its
    // own.
    ok = ReadDeviceParameters(scope.bus, selected, PcNow());
  }
  m.state = ok ? kShowsMeter : kShowsNothing;
  if (!ok) ShowWarning(kTextReadFailed, kCaptionReadFailed, g_window.texts);
  m.comment.clear();
  UpdateControls(dialog);
  ShowDeviceClock(dialog, true);
}

void OpenSetupFile(HWND dialog);
void SaveSetupFile(HWND dialog);
void Download(HWND dialog);

// Sorts by notification code first: a left edit box commits its text, a closed list commits its
// choice, and of the remaining codes only clicks go on to the buttons. Controls are redrawn from
// the model afterwards, so corrected or dependent values show at once.
void SetupCommand(HWND dialog, WPARAM wp) {
  MeterDialogModel& m = MeterDialog();
  const int id = LOWORD(wp);
  const int code = HIWORD(wp);
  if (code == EN_KILLFOCUS) {
    SetupEditLeft(dialog, id, {1105, 400, m.comment}, kMainTable, kMeterSetupTables);
    return;
  }
  if (code == CBN_CLOSEUP) {
    // CB_GETCURSEL gives -1 when nothing is chosen; the port and address boxes ignore that.
    const int index = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
    if (id == 1001) {
      // Choosing the present port again does nothing, since ChangePort would reopen it and drop
      // the devices found.
      if (index >= 0 && index != m.comIndex) ChangePort(dialog, index);
    } else if (id == 1002) {
      if (index >= 0) {
        ChooseEntry(index);
        UpdateControls(dialog);
      }
    } else if (id >= 1003 && id <= 1016) {
      // The integration unit (1006) is taken over like the others.
      if (StoreMeterChoice(kMainTable, id, index)) {
        ShowMeterParams(dialog, kMainTable);
        CheckDlgButton(dialog, 1529, IsTriggerActive() ? BST_CHECKED : BST_UNCHECKED);
      }
    }
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case 1601: SearchMeters(dialog); break;
    case 1602: ReadIn(dialog); break;
    case 1603:
      // The scope lives only inside the if block, so it has ended when ShowDeviceClock opens the
      // next one.
      if (AskYesNo(kAskSetClock, kCaptionQuestion, g_window.texts)) {
        WaitCursor wait;
        BusScope scope;
        SetMeterClock(scope.bus, SelectedDevice());
      }
      if (m.state != kShowsNothing && SelectedDevice()) ShowDeviceClock(dialog, false);
      break;
    case 1604:
      if (AskYesNo(kAskSetAllClocks, kCaptionQuestion, g_window.texts)) {
        WaitCursor wait;
        BusScope scope;
        SendTimeToAll(scope.bus);
      }
      if (m.state == kShowsMeter && SelectedDevice()) ShowDeviceClock(dialog, false);
      break;
    case 1605: Download(dialog); break;
    case 1606:
      DialogBoxParamA(g_window.module, "IDD_Trigger", dialog, TriggerProc, 0);
      // The trigger settings also decide the check mark 1529 and can change which rows apply in
      // the main table, so the window is redrawn.
      UpdateControls(dialog);
      break;
    case 1607: DialogBoxParamA(g_window.module, "IDD_Sensor", dialog, SetSensorProc, 0); break;
    case 1608: DialogBoxParamA(g_window.module, "IDD_Gener", dialog, SetGeneratorProc, 0); break;
    case 1609:
    case 1610: {
      WaitCursor wait;
      BusScope scope;
      // One case serves both buttons: 1609 passes true and 1610 false.
      SwitchMemoryRecording(scope.bus, SelectedDevice(), id == 1609);
      break;
    }
    case 1611:
      if (AskYesNo(kAskClearMemory, kCaptionQuestion, g_window.texts)) {
        BusScope scope;
        ClearMeterMemory(scope.bus, SelectedDevice());
      }
      break;
    case 1612: OpenSetupFile(dialog); break;
    case 1613: SaveSetupFile(dialog); break;
    case 1614: RunMeterPrint(dialog); break;
    case 1627: OpenDeviceSetup(dialog, kKindCalibrator74C); break;
    case 1628: OpenDeviceSetup(dialog, kKindMeter73I); break;
    case IDCANCEL:
      // The timer is stopped before the dialog ends, so no further tick starts a clock query on
      // the closing window.
      KillTimer(dialog, kSetupClockTimer);
      EndDialog(dialog, 1);
      break;
    default: break;
  }
}

void OpenSetupFile(HWND dialog) {
  MeterDialogModel& m = MeterDialog();
  if (ChooseSetupFile(g_window.getFname, dialog, g_window.path, "*.mdp")) {
    PrivateProfile file(g_window.path);
    // A loaded file changes the state only when no meter is shown: from kShowsNothing it becomes
    // kShowsFile, while kShowsMeter stays, because the window still belongs to an instrument that
    // was read.
    if (LoadMdpFile(file, m.state == kShowsNothing, &m.comment, m.count > 0, PcNow()) && m.state != kShowsMeter)
      m.state = kShowsFile;
  }
  UpdateControls(dialog);
}

void SaveSetupFile(HWND dialog) {
  MeterDialogModel& m = MeterDialog();
  // Read straight from the box, so the file gets the text as it stands even if the box has not
  // lost the focus.
  m.comment = DlgItemString(dialog, 1105, 400);
  if (!ChooseNewSetupFile(g_window.getFname, dialog, g_window.path, m.comment, "*.mdp")) return;
  PrivateProfile file(g_window.path);
  if (!SaveMdpFile(file, m.comment)) ShowWarning(kTextCannotWrite, kCaptionSave, g_window.texts);
}

void Download(HWND dialog) {
  // Cleared first, because a cancelled dialog leaves the choice untouched; 0 then ends the
  // download, and an earlier choice is not repeated.
  g_window.downloadChoice = 0;
  DialogBoxParamA(g_window.module, "IDD_Down74", dialog, DownLoadSelectProc, 0);
  if (!g_window.downloadChoice) return;
  WaitCursor wait;
  BusScope scope;
  if (g_window.downloadChoice == 1) {
    SendToAddress(scope.bus, g_window.downloadAddress);
    // The address box is filled again, as sending to one address may change the list it shows.
    FillAddressBoxControl(dialog);
  } else {
    SendParametersToAll(scope.bus);
  }
}

template <size_t N>
void SetTexts(HWND dialog, const DlgTextPair (&table)[N]) {
  SetLabels(dialog, Labels(table, g_window.texts));
}

// The model gives the text ids of the high and low limit captions for the present mode, so this
// must run after a new mode has been stored.
void SetTriggerCaptions(HWND dialog) {
  int high = 0, low = 0;
  TriggerLimitCaptions(&high, &low);
  SetDlgItemTextA(dialog, 1503, g_window.ui.Text(high, 100).c_str());
  SetDlgItemTextA(dialog, 1504, g_window.ui.Text(low, 100).c_str());
}

// The sub-dialogs that work on one table; their combo boxes run from 1001
// to lastCombo.
template <size_t N>
INT_PTR TableDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int table, const DlgTextPair (&texts)[N],
                    int lastCombo) {
  // Built again for each message, so nothing in it lasts; what must survive between messages, such
  // as the spin held down, lives in g_window.
  const SetupTableDialog d = {kMeterSetupTables, g_window.spin, table, Labels(texts, g_window.texts), 1001,
                              lastCombo,         false};
  return SetupTableMessage(dialog, message, wp, lp, d);
}

void OpenSetupWindow(HWND dialog) {
  FillPortBox(dialog);
  SetTexts(dialog, kMeterSetupTexts);
  // The same limit of 400 applies when the comment is read back for committing and saving; change
  // them together.
  SendDlgItemMessageA(dialog, 1105, EM_LIMITTEXT, 400, 0);
  FillAddressBoxControl(dialog);
  // Set before UpdateControls, which would otherwise show the parameters left from an earlier
  // opening.
  MeterDialog().state = kShowsNothing;
  UpdateControls(dialog);
  SetDlgItemTextA(dialog, 1502, PcClockText(kMultimeterWeekdayBase, g_window.texts));
}

void ClockTick(HWND dialog) {
  SetDlgItemTextA(dialog, 1502, PcClockText(kMultimeterWeekdayBase, g_window.texts));
  // The PC clock is shown at each tick, but the instrument is asked only while parameters are
  // shown and a device is selected.
  if (MeterDialog().state != kShowsNothing && SelectedDevice()) ShowDeviceClock(dialog, true);
}

}  // namespace

extern "C" {

INT_PTR CALLBACK K74SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  // Filled anew for each message, so the timer handling gets the busy flag as it is at that
  // moment.
  const SetupWindowDialog d = {kMeterSetupTables, g_window.spin, kMainTable,  g_window.busy,
                               OpenSetupWindow,   ClockTick,     SetupCommand};
  return SetupWindowMessage(dialog, message, wp, lp, d);
}

// The trigger dialog's limit captions follow its mode (combo box 1001).
INT_PTR CALLBACK TriggerProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  // Blanked before the shared code fills the table, so the order matters: afterwards it would wipe
  // the values just shown.
  if (message == WM_INITDIALOG) BlankMeterTable(dialog, kTriggerTable);
  const INT_PTR handled = TableDialog(dialog, message, wp, lp, kTriggerTable, kMeterTriggerTexts, 1007);
  // Runs after TableDialog, which has then taken over the new mode; earlier, the captions would
  // still be those of the old one.
  if (message == WM_INITDIALOG || (message == WM_COMMAND && LOWORD(wp) == 1001 && HIWORD(wp) == CBN_CLOSEUP))
    SetTriggerCaptions(dialog);
  return handled;
}

INT_PTR CALLBACK SetSensorProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kSensorTable, kMeterSensorTexts, 1003);
}

INT_PTR CALLBACK SetGeneratorProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return TableDialog(dialog, message, wp, lp, kGeneratorTable, kMeterGeneratorTexts, 1002);
}

INT_PTR CALLBACK DownLoadSelectProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  const FoundDevice* selected = SelectedDevice();
  // Address 0 and a missing selection both become -1, so the dialog gets no usable address: a
  // device at 5 gives 5, one at 0 gives -1.
  const int address = selected && selected->address > 0 ? static_cast<int>(selected->address) : -1;
  const SendChoiceDialog d = {Labels(kMeterSendTexts, g_window.texts),
                              1101,
                              address,
                              selected != nullptr,
                              false,
                              g_window.downloadChoice,
                              g_window.downloadAddress};
  return SendChoiceMessage(dialog, message, wp, d);
}

INT_PTR CALLBACK PrintParamProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  return PrintTitleMessage(dialog, message, wp, Labels(kMeterPrintTexts, g_window.texts), g_window.title);
}

}  // extern "C"

void RunMeterPrint(HWND owner) {
  // Only the result 1 of the title dialog goes on to the printer; a cancelled or failed dialog
  // prints nothing.
  if (DialogBoxParamA(g_window.module, "IDD_PrSetup", owner, PrintParamProc, 0) != 1) return;
  // With the program's printer callback its answer counts: 0 is a cancelled
  // print dialog. Without it the default printer.
  HDC dc = DriverPrinterDc(reinterpret_cast<GetPrinterDcFn>(reinterpret_cast<void*>(FamilyPrinterDc())));
  if (!dc) return;
  GdiPrintSurface surface(dc);
  PrintMeterSetup(&surface, g_window.title);
}

// The port code picks the mode: below 0 is demonstration, 0 to 999 an own port, from 1000 the
// program's port. Code 2 opens COM3 and returns 2 unless the user picks another port; 1000 uses
// programPort and returns -1; -1 opens no port and starts with index 1.
int RunMeterSetupDialog(HWND owner, HINSTANCE module, int portCode, ComPort* programPort, LoadStringFn texts,
                        Set64in75Fn set64in75, GetFnameFn getFname) {
  g_window.module = module;
  g_window.texts = texts;
  g_window.ui.texts = texts;
  family_i::LineLink().texts = texts;  // the line link's busy box speaks the dialog's language
  g_window.getFname = getFname;
  g_window.port = nullptr;
  g_window.busy = false;
  g_window.spin = HeldSpin();
  MeterDialogModel& m = MeterDialog();
  m.state = kShowsNothing;
  m.shown = -1;
  m.demonstration = portCode < 0;
  m.borrowed = portCode >= 1000;
  // These flags are shared with the other windows and the searches of the library, so they must be
  // set before the window opens.
  FamilyILinkFlags& flags = FamilyILink();
  flags.set64in75 = set64in75;
  flags.borrowed = m.borrowed;
  flags.demonstration = m.demonstration;
  flags.loadString = reinterpret_cast<void*>(texts);
  flags.getFname = reinterpret_cast<void*>(getFname);
  if (m.borrowed) {
    g_window.port = programPort;
    // The index -1 also marks the port as not owned, which the closing code below relies on.
    m.comIndex = -1;
  } else if (m.demonstration) {
    m.comIndex = 1;
  } else {
    m.comIndex = portCode;
    g_window.port = OpenComPort(portCode);
    if (!g_window.port) MsgBoxIdArg(kTextCannotOpenPort, kCaptionCannotOpenPort, portCode + 1, nullptr, texts);
  }
  MeterSetup().ui = &g_window.ui;
  m.listSelected = 0;
  DialogBoxParamA(module, "IDD_K74Setup", owner, K74SetupProc, 0);
  m.listSelected = 0;
  MeterSetup().ui = nullptr;
  // Only an own port is closed; a borrowed one stays open for the program. The test uses the port
  // held now, which ChangePort may have exchanged or lost since the opening.
  if (g_window.port && m.comIndex != -1) CloseComPort(g_window.port);
  g_window.port = nullptr;
  return m.comIndex;
}

extern "C" int __stdcall ECONENTRY(HWND mainWindow, LoadStringFn texts, Set64in75Fn set64in75, GetFnameFn getFname,
                                   int portCode, ComPort* programPort, void* dialogTips) {
  // Opens the trace for the whole life of the window, so the lines of its bus operations land in
  // the same file. The call with a null name below must match it, or the nesting depth stays too
  // high and the file open.
  TraceExportCall("K74 SETUP", 0);
  (void)dialogTips;  // kept by the program for its status-bar hints; the window sets none
  const int result =
      RunMeterSetupDialog(mainWindow, FamilyInstance(), portCode, programPort, texts, set64in75, getFname);
  TraceExportCall(nullptr, result);
  return result;
}
