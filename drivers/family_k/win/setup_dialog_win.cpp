/*
 * Runs the modal TESSETUP dialog, from which devices are searched, read, set and sent to.
 * RunSetupDialog resets g_setup, picks or opens the bus link and starts the dialog; tesSetupProc
 * then passes its messages to InitSetup, Tick and Command. Command launches sub-dialogs and bus
 * jobs, which hand results back through g_setup, SetupShared() and FoundDevices(). After most
 * changes UpdateSetupControls redraws the page from that state. A link opened here is also closed
 * here, while one passed in by the caller stays open.
 */
#include "drivers/family_k/win/setup_dialog_win.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/device_commands.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/parameter_sets.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/setup_rules.h"
#include "drivers/family_k/win/bus_port_win.h"
#include "drivers/family_k/win/device_combo_win.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_k/win/edit_pages_win.h"
#include "drivers/family_k/win/k_trace_win.h"
#include "drivers/family_k/win/lcd_dialog.h"
#include "drivers/family_k/win/stored_pages_win.h"
#include "drivers/frame/driver_frame.h"

extern "C" INT_PTR __stdcall SetMemoryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall SetIListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall SaveDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall LoadDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

constexpr char kNoValue[] = "- - - -";
constexpr UINT_PTR kTimer = 1;
constexpr int kRawToolOption = 2;  // option bit of VerFun that shows the raw register tool

// Some texts serve two controls, such as 28828 for 1042 and 1075. The row of zeros ends the table.
const HintRow kSetupHints[] = {
    {1158, 28801, 1}, {1175, 28802, 1}, {1167, 28803, 1}, {1168, 28804, 1}, {1163, 28805, 1}, {1154, 28806, 1},
    {1155, 28807, 1}, {1004, 28808, 1}, {1171, 28809, 1}, {1173, 28810, 1}, {1157, 28811, 1}, {1156, 28812, 1},
    {1161, 28813, 1}, {1160, 28814, 1}, {1152, 28815, 1}, {1172, 28816, 1}, {1162, 28817, 1}, {1174, 28818, 1},
    {1169, 28819, 1}, {1170, 28820, 1}, {1159, 28821, 1}, {1176, 28822, 1}, {1164, 28823, 1}, {1165, 28824, 1},
    {1166, 28825, 1}, {1151, 28826, 1}, {1153, 28827, 1}, {1042, 28828, 1}, {1075, 28828, 1}, {1041, 28829, 1},
    {1076, 28829, 1}, {1044, 28830, 1}, {1077, 28830, 1}, {1043, 28831, 1}, {1078, 28831, 1}, {1002, 28832, 1},
    {1003, 28833, 1}, {1001, 28834, 1}, {0, 0, 0}};

template <size_t N>
int Count(const DlgTextPair (&)[N]) {
  return static_cast<int>(N);
}

// State of the one set-up dialog that can run at a time. RunSetupDialog replaces it as a whole, so
// nothing in it outlives a run.
SetupDialogState g_setup;
// The refresh period of the set-up dialog's clock and value, library-wide:
// 3 s until a remote port sets its own.
int g_refreshMs = 3000;
// Shared by loading and saving parameter sets, and kept between dialogs, so each file chooser
// starts from the last path used.
char g_setPath[MAX_PATH + 1] = "";

LoadStringFn Texts() { return DriverTexts(); }

// Takes a fresh snapshot for the enable rules. The address editor counts as present only with both
// its callback and the table it works on.
SetupState RuleState() {
  SetupState s;
  s.busy = g_setup.busy;
  s.device = FoundDevices().current;
  s.source = FoundDevices().parameterSource;
  s.found = FoundDevices().count;
  s.portOpenedHere = g_setup.openedHere;
  s.demo = g_setup.demo;
  s.hasLink = g_setup.link != nullptr;
  s.addressEditor = g_setup.editor && g_setup.table;
  return s;
}

void ApplyRules(HWND dialog) {
  const SetupState s = RuleState();
  // The control list ends with a 0.
  for (const int* c = kSetupRuleControls; *c; ++c) EnableDlgItem(dialog, *c, SetupControlEnabled(*c, s));
}

// Only one earlier cursor is remembered, so calls must alternate between on and off. Two "on"
// calls in a row would save the hourglass as the cursor to go back to.
void WaitCursor(bool on) {
  static HCURSOR previous = nullptr;
  if (on)
    previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  else
    SetCursor(previous ? previous : LoadCursor(nullptr, IDC_ARROW));
}

// A command that holds the dialog while it runs: everything is disabled,
// and the label frames it in the traffic log.
template <typename Run>
void RunBusy(HWND dialog, const char* label, Run run) {
  // Must be set before ApplyRules, which reads it through RuleState to disable the controls.
  g_setup.busy = true;
  ApplyRules(dialog);
  if (label) DriverTrace(">>(%ld)%s\r\n", static_cast<long>(GetTickCount()), label);
  run();
  if (label) DriverTrace("<<(%ld).\r\n", static_cast<long>(GetTickCount()));
  // Cleared before the update, or the rules would leave everything disabled. A return inside a
  // command leaves only its lambda, so this line is reached after an early exit as well.
  g_setup.busy = false;
  UpdateSetupControls(dialog);
}

void RefillDevices(HWND dialog) {
  FillDeviceCombo(dialog, 1001, 1134);
  UpdateSetupControls(dialog);
}

// The dialog's own port: closed when it opened it, reopened for the port
// and baud index now chosen; the link state follows.
void ClosePort() {
  // Only a port opened by this dialog is closed; a caller's link stays open and stays in g_setup.
  // A second call finds openedHere false and does nothing.
  if (g_setup.openedHere && g_setup.link && !g_setup.demo) CloseBusPort(g_setup.link);
  if (g_setup.openedHere) g_setup.link = nullptr;
  g_setup.openedHere = false;
}

// Call ClosePort first: the link pointer is overwritten here. If opening fails, the link is null,
// openedHere stays false and the bus layer is told so. Demonstration mode opens nothing and passes
// -1 as its port.
void ReopenPort() {
  if (!g_setup.demo) g_setup.link = OpenBusPort(g_setup.portIndex, g_setup.baud);
  g_setup.openedHere = g_setup.link && !g_setup.demo;
  UseBusLink(g_setup.demo ? -1 : g_setup.portIndex, g_setup.link);
}

void Search(HWND dialog) {
  RunBusy(dialog, "Search", [&] {
    WaitCursor(true);
    // Without a port nobody can answer: no search waits for it.
    if (g_setup.link || g_setup.demo) {
      // Runs in demonstration mode too, then with a null link.
      SearchBusDevices(g_setup.link, g_setup.table);
    } else {
      ClearFoundDevices();
    }
    WaitCursor(false);
    FillDeviceCombo(dialog, 1001, 1134);
    FoundDevices().parameterSource = 0;
  });
  // Asked after RunBusy has finished, so the controls behind the warning already show the result.
  if (FoundDevices().count <= 0) ShowWarning(27605, 27606, Texts());
}

// The shared flag is cleared here whatever the dialog's own procedure did with it; left set, it
// would stop the value refresh in Tick.
void OpenSubDialog(HWND dialog, const char* name, DLGPROC proc) {
  DialogBoxParamA(g_setup.instance, name, dialog, proc, 0);
  SetupShared().subDialogOpen = 0;
  UpdateSetupControls(dialog);
}

// Asks first and runs the command only on yes. The question is put inside RunBusy, so the set-up
// controls are already disabled while it is open. A command reports success with a nonzero result;
// with failure given as 0, as for "Send time", an error brings no warning.
void AskAndRun(HWND dialog, const char* label, int question, int title, int (*command)(), int failure) {
  RunBusy(dialog, label, [&] {
    if (!AskYesNo(question, title, Texts())) return;
    WaitCursor(true);
    const int ok = command();
    WaitCursor(false);
    if (!ok && failure) ShowWarning(failure, 27601, Texts());
  });
}

// These wrappers fix the argument so that the three resets fit the parameterless command type of
// AskAndRun.
int ResetStatistics() { return ResetCounterRegister(0); }
int ResetMaxima() { return ResetCounterRegister(1); }
int ResetCounters() { return ResetCounterRegister(2); }

void ReadIn(HWND dialog) {
  RunBusy(dialog, "Read in", [&] {
    WaitCursor(true);
    const int ok = ReadAllDataPoints();
    WaitCursor(false);
    // Source 2 means read from the device, and UpdateSetupControls then shows the device's
    // identity. After a failed read the tables may be partly filled, so the source falls to 0.
    FoundDevices().parameterSource = ok ? 2 : 0;
    if (!ok) ShowWarning(27607, 28600, Texts());
  });
}

void Send(HWND dialog) {
  RunBusy(dialog, "Send", [&] {
    // Reset before the dialog opens: DownLoadSelectProc sets it only once an address is accepted,
    // and any other way out must count as no.
    g_setup.downloadConfirmed = false;
    DialogBoxParamA(g_setup.instance, "SENDNUM", dialog, DownLoadSelectProc, 0);
    if (!g_setup.downloadConfirmed) return;
    WaitCursor(true);
    const int ok = SendParameters();
    WaitCursor(false);
    if (!ok) ShowWarning(27604, 27601, Texts());
  });
}

void LoadSet(HWND dialog) {
  if (!ChooseFile(dialog, g_setPath, 28544, 28545, "tsl", FALSE, FALSE, nullptr, Texts())) return;
  // The second argument looks at the old source, so the new one may be set only after this call.
  LoadParameterSetFile(g_setPath, FoundDevices().parameterSource == 0);
  FoundDevices().parameterSource = 1;
  UpdateSetupControls(dialog);
}

void SaveSet(HWND dialog) {
  if (!ChooseFile(dialog, g_setPath, 28544, 28545, "tsl", TRUE, TRUE, nullptr, Texts())) return;
  if (!SaveParameterSetFile(g_setPath)) ShowWarning(27634, 28544, Texts());
}

void SetBaud(HWND dialog) {
  // Starting from the present rate means that an unchanged choice ends the command below without a
  // question.
  g_setup.newBaud = g_setup.baud;
  DialogBoxParamA(g_setup.instance, "SETBAUD", dialog, BaudProc, 0);
  if (g_setup.newBaud == g_setup.baud || !AskYesNo(27628, 27629, Texts())) return;
  DisconnectBus();
  RunBusy(dialog, "Set Bd", [&] {
    WaitCursor(true);
    // The devices are told on the port at the old rate, which the dialog
    // gives up for the time.
    const bool tell = !g_setup.demo && g_setup.link;
    // Whether devices can be told has to be worked out before this call, since it sets the
    // dialog's own link to null.
    ClosePort();
    // Gets both rates: the devices still listen at the old one when the change is sent. Only
    // afterwards is the port opened again at the new one.
    if (tell) SetBusSpeedAll(g_setup.portIndex, g_setup.baud, g_setup.newBaud, g_setup.table);
    g_setup.baud = g_setup.newBaud;
    ReopenPort();
    WaitCursor(false);
    FillDeviceCombo(dialog, 1001, 1134);
    FillComboTexts(dialog, 1003, 27546, 4, TRUE, g_setup.baud, Texts());
  });
  // Posted rather than called, so the new search starts after this command has fully ended and the
  // controls are enabled again.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1163, BN_CLICKED), 0);
}

void SetAddress(HWND dialog) {
  // 0 stands for no new address. ChangeAddrProc fills it in only on OK, so after Cancel the busy
  // section has nothing to do.
  g_setup.newAddress = 0;
  DialogBoxParamA(g_setup.instance, "SETADDR", dialog, ChangeAddrProc, 0);
  RunBusy(dialog, "Set Nr", [&] {
    if (!g_setup.newAddress) return;
    WaitCursor(true);
    // After a successful change the device list still holds the old address, so the bus is
    // searched again and the values read before are given up.
    if (ChangeDeviceAddress(FoundDevices().current, g_setup.newAddress, g_setup.table)) {
      FoundDevices().parameterSource = 0;
      if (g_setup.link || g_setup.demo) SearchBusDevices(g_setup.link, g_setup.table);
      FillDeviceCombo(dialog, 1001, 1134);
    }
    WaitCursor(false);
  });
}

// Reads or writes one register of the current device, with the number taken from 1303 and the
// value from 1304. Input that cannot be parsed ends the command before anything is sent or logged.
void RawRegister(HWND dialog, bool write) {
  char text[32] = "";
  GetDlgItemTextA(dialog, 1303, text, sizeof text);
  int reg = 0, value = 0;
  if (!ParseRawRegister(text, &reg)) return;
  if (write) {
    GetDlgItemTextA(dialog, 1304, text, sizeof text);
    if (!ParseRawValue(text, &value)) return;
  }
  RunBusy(dialog, write ? "SD" : "RD", [&] {
    const int address = CurrentDeviceAddress();
    // Keeps the low 16 bits, so -1 would go out as 0xFFFF. For a read the value is 0 and is
    // overwritten by the answer.
    uint16_t word = static_cast<uint16_t>(value);
    if (write) {
      // A successful write leaves the typed value standing; only a failure replaces it with "ERR".
      if (WriteWordsRetry(BusLink().port, address, &word, reg, 1, true) != 1) SetDlgItemTextA(dialog, 1304, "ERR");
      return;
    }
    char shown[16] = "ERR";
    // The word is shown unsigned: 0xFFFF reads 65535.
    if (ReadWordsRetry(BusLink().port, address, &word, reg, 1)) snprintf(shown, sizeof shown, "%d", word);
    SetDlgItemTextA(dialog, 1304, shown);
  });
}

void PortChanged(HWND dialog, int combo) {
  const int choice = static_cast<int>(SendDlgItemMessageA(dialog, combo, CB_GETCURSEL, 0, 0));
  // A link handed in by the caller cannot be changed here. A null link may be, so that another
  // port can be tried after one failed to open.
  const bool ports = g_setup.openedHere || g_setup.demo || !g_setup.link;
  if (choice < 0 || !ports) return;
  if ((combo == 1002 ? g_setup.portIndex : g_setup.baud) == choice) return;
  // The bus session ends while its port is still open; then the port is closed, the index changed
  // and the port opened again with the new setting.
  DisconnectBus();
  ClosePort();
  if (combo == 1002)
    g_setup.portIndex = choice;
  else
    g_setup.baud = choice;
  ReopenPort();
  FoundDevices().parameterSource = 0;
  RefillDevices(dialog);
}

void DeviceChosen(HWND dialog) {
  int choice = static_cast<int>(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0));
  // An entry past the found devices is not a device and counts as no choice.
  if (choice >= FoundDevices().count) choice = -1;
  if (choice == FoundDevices().current) return;
  // Values in the tables belong to the device chosen before.
  FoundDevices().parameterSource = 0;
  if (choice >= 0) {
    SelectDevice(choice);
    // The LCD table must be read before the update below, which builds the names in combo 1004
    // from it.
    ReadLcdTable();
  } else {
    FoundDevices().current = -1;
  }
  UpdateSetupControls(dialog);
}

void Tick(HWND dialog) {
  // Setting the timer again under the same id replaces it: the first tick comes 1 s after the
  // start, later ones after g_refreshMs.
  SetTimer(dialog, kTimer, static_cast<UINT>(g_refreshMs), nullptr);
  // Nothing is read from the bus while a sub-dialog is open or another window is active. The timer
  // was set above, so the refresh resumes by itself.
  if (SetupShared().subDialogOpen || GetActiveWindow() != dialog) return;
  SetDlgItemTextA(dialog, 1011, NowText());
  // For a set from a database the device's clock is not read; the text already in the buffer is
  // shown. Otherwise a failed read leaves the old text standing.
  if (FoundDevices().parameterSource == 3 || ReadDeviceClock()) SetDlgItemTextA(dialog, 1012, DateTextBuffer());
  if (CurrentDeviceAddress() < 0) return;
  const int line = static_cast<int>(SendDlgItemMessageA(dialog, 1004, CB_GETCURSEL, 0, 0));
  DriverTrace(">(%ld)Read Val (tick)\r\n", static_cast<long>(GetTickCount()));
  // Without a selection in the combo the first line is read.
  ShowDisplayLineValue(dialog, 1013, line < 0 ? 0 : line);
  DriverTrace("<(%ld).\r\n", static_cast<long>(GetTickCount()));
}

void InitSetup(HWND dialog) {
  SetupShared().displayLine = 0;
  SetupShared().subDialogOpen = 0;
  g_setup.busy = false;
  CenterDlgHorz(dialog);
  LoadDlgTexts(dialog, family_k::kSetupTexts, Count(family_k::kSetupTexts), Texts());
  const bool rawTool = (DriverFrame.optionBits & kRawToolOption) != 0;
  for (int c = 1301; c <= 1306; ++c) ShowWindow(GetDlgItem(dialog, c), rawTool ? SW_SHOW : SW_HIDE);
  UpdateSetupControls(dialog);
  SetDlgItemTextA(dialog, 1011, NowText());
  SetTimer(dialog, kTimer, 1000, nullptr);
  // Built once per dialog and freed again by the cancel branch of Command.
  BuildSelectableList(Texts());
  // The same condition as in PortChanged, so the combos are not offered for a link the caller
  // owns.
  const BOOL ports = g_setup.openedHere || g_setup.demo || !g_setup.link;
  FillComboTexts(dialog, 1002, 27538, 8, ports, g_setup.portIndex, Texts());
  FillComboTexts(dialog, 1003, 27546, 4, ports, g_setup.baud, Texts());
  if (g_setup.tips) g_setup.tips(dialog, kSetupHints);
}

// The first switch handles closing and the combos, which react to CBN_CLOSEUP; the second sees
// button clicks only. A new combo therefore belongs in the first.
void Command(HWND dialog, int control, int code) {
  switch (control) {
    case IDCANCEL:
      // The timer stops before the bus is disconnected, so no further refresh falls due during the
      // shutdown.
      KillTimer(dialog, kTimer);
      DisconnectBus();
      FreeSelectableList();
      EndDialog(dialog, 0);
      return;
    case 1001:
      if (code == CBN_CLOSEUP) DeviceChosen(dialog);
      return;
    case 1002:
    case 1003:
      if (code == CBN_CLOSEUP) PortChanged(dialog, control);
      return;
    case 1004:
      if (code == CBN_CLOSEUP) {
        const int line = static_cast<int>(SendDlgItemMessageA(dialog, 1004, CB_GETCURSEL, 0, 0));
        if (line >= 0 && line < kLcdLines) SetupShared().displayLine = line;
        // A posted timer message shows the newly chosen line right away instead of at the next
        // refresh.
        PostMessageA(dialog, WM_TIMER, kTimer, 0);
      }
      return;
    default: break;
  }
  if (code != BN_CLICKED) return;
  switch (control) {
    case 1151: OpenDailyPage(g_setup.instance, dialog); break;
    case 1152: OpenSubDialog(dialog, "PARAMETERS", ParamsProc); break;
    case 1153: OpenStatisticsPage(g_setup.instance, dialog); break;
    case 1154: ReadIn(dialog); break;
    case 1155: Send(dialog); break;
    case 1156: LoadSet(dialog); break;
    case 1157: SaveSet(dialog); break;
    case 1158: AskAndRun(dialog, "Send time", 27621, 28610, SetClockAllDevices, 0); break;
    case 1159: AskAndRun(dialog, "Reset Stat", 27613, 27601, ResetStatistics, 27617); break;
    case 1169: AskAndRun(dialog, "Reset Max", 27615, 27601, ResetMaxima, 27617); break;
    case 1170: AskAndRun(dialog, "Reset Cnt", 27614, 27601, ResetCounters, 27617); break;
    case 1176: AskAndRun(dialog, "Reset Alarm", 27616, 27601, RewriteRelayRegisters, 27617); break;
    case 1166: AskAndRun(dialog, "Clr Mem", 27620, 27601, StopAndClearMemory, 27622); break;
    case 1160:
      OpenSubDialog(dialog, "FETCHDB", LoadDBFProc);
      // Loading a set deselects the device, so the device combo has to be filled again.
      RefillDevices(dialog);
      break;
    case 1161: OpenSubDialog(dialog, "DATABASE", SaveDBFProc); break;
    case 1162: OpenSubDialog(dialog, "MEMORYDEF", SetMemoryProc); break;
    case 1163: Search(dialog); break;
    case 1164:
    case 1165:
      RunBusy(dialog, control == 1164 ? "Start Mem" : "Stop Mem", [&] {
        WaitCursor(true);
        SetAcquisition(control == 1164 ? 1 : 0);
        WaitCursor(false);
      });
      break;
    case 1167: SetBaud(dialog); break;
    case 1168: SetAddress(dialog); break;
    case 1171:
      // This dialog does not go through RunBusy, so it writes its own frame into the traffic log.
      DriverTrace(">>(%ld)Set Disp\r\n", static_cast<long>(GetTickCount()));
      OpenSetLcdDialog(dialog);
      DriverTrace("<<(%ld).\r\n", static_cast<long>(GetTickCount()));
      UpdateSetupControls(dialog);
      // The line may now show another data point; a tick fetches its value at once.
      PostMessageA(dialog, WM_TIMER, kTimer, 0);
      break;
    case 1172: OpenSubDialog(dialog, "RELAIS", RelaisProc); break;
    case 1173:
      LoadDefaultParameters();
      // Default values count as source 1, just like a set loaded from a file.
      FoundDevices().parameterSource = 1;
      UpdateSetupControls(dialog);
      break;
    case 1174: OpenSubDialog(dialog, "INTERVALMLIST", SetIListProc); break;
    case 1175:
      if (g_setup.editor && g_setup.table) g_setup.editor(dialog, g_setup.table);
      break;
    case 1305: RawRegister(dialog, false); break;
    case 1306: RawRegister(dialog, true); break;
    default: break;
  }
}

}  // namespace

SetupDialogState& SetupDialog() { return g_setup; }

// Joins value and unit, for example "50.0" and "Hz" to "50.0 Hz". A failed read empties the
// control, so no old value stays on show.
void ShowDisplayLineValue(HWND dialog, int control, int line) {
  char value[40] = "", unit[15] = "";
  std::string text;
  if (ReadLcdPointValue(value, sizeof value, line, unit)) text = std::string(value) + " " + unit;
  SetDlgItemTextA(dialog, control, text.c_str());
}

// Fills a combo with the names of the data points on the LCD lines, read from the parameter table.
// When disabled it holds the single entry of dashes, and the selection is forced to 0 to match.
void FillDisplayLineCombo(HWND dialog, int control, int selection, bool enabled) {
  SendDlgItemMessageA(dialog, control, CB_RESETCONTENT, 0, 0);
  if (!enabled) {
    SendDlgItemMessageA(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoValue));
    selection = 0;
  } else {
    for (int i = 0; i < kLcdLines; ++i) {
      char name[16] = "";
      DataPointNameText(ParameterTable()[kParLcd1 + i].raw, nullptr, 0, name, Texts());
      SendDlgItemMessageA(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
  }
  SendDlgItemMessageA(dialog, control, CB_SETCURSEL, selection, 0);
}

// Redraws everything that depends on the state, so it must run after the state has been changed.
// The measured value is blanked until the next tick reads one, and the device identity is shown
// only for values read from a device (2) or a database (3).
void UpdateSetupControls(HWND dialog) {
  ApplyRules(dialog);
  FillDisplayLineCombo(dialog, 1004, SetupShared().displayLine, SetupControlEnabled(1004, RuleState()));
  SetDlgItemTextA(dialog, 1012, DateTextBuffer());
  SetDlgItemTextA(dialog, 1013, "");
  const int source = FoundDevices().parameterSource;
  ShowDeviceIdentity(dialog, source == 2 || source == 3);
  // A control that was just disabled may still hold the focus and would swallow the keys, so the
  // dialog takes it.
  SetFocus(dialog);
}

int RunSetupDialog(HWND owner, HINSTANCE instance, LoadStringFn texts, int portCode, int32_t* baud,
                   BusTransport* link, int32_t* table, AddressEditorFn editor, DlgInitTipFn tips) {
  const DlgInitTipFn keptTips = tips;
  g_setup = SetupDialogState();
  g_setup.instance = instance;
  g_setup.table = table;
  g_setup.editor = editor;
  g_setup.tips = keptTips;
  // The rate is an index from 0 to 3; a null pointer or a value outside that range gives 3.
  g_setup.baud = baud && *baud >= 0 && *baud <= 3 ? *baud : 3;
  SetDriverTexts(texts);
  FoundDevices().parameterSource = 0;
  FoundDevices().current = -1;
  // Codes from 1000 up use the caller's link: 2000 is a script, 2001 a tunnel, and others such as
  // 1000 count as serial. openedHere stays false for them, so ClosePort leaves that link alone.
  if (portCode >= 1000) {
    g_setup.transport = portCode == 2000 ? kBusScript : portCode == 2001 ? kBusTunnel : kBusSerial;
    g_setup.link = link;
    g_refreshMs = portCode == 2000 || portCode == 2001 ? 15000 : 10000;
  } else if (portCode >= 0) {
    g_setup.portIndex = portCode;
    // A port that cannot be opened does not stop the dialog; the user can choose another one in
    // it.
    g_setup.link = OpenBusPort(portCode, g_setup.baud);
    g_setup.openedHere = g_setup.link != nullptr;
  } else {
    g_setup.portIndex = 1;
    g_setup.demo = true;
  }
  UseBusLink(g_setup.demo ? -1 : portCode, g_setup.link);
  DialogBoxParamA(instance, "TESSETUP", owner, tesSetupProc, 0);
  // The rate may have been changed in the dialog, so the caller gets the index now in use.
  if (baud) *baud = g_setup.baud;
  DisconnectBus();
  ClosePort();
  return g_setup.portIndex;
}

extern "C" INT_PTR __stdcall tesSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    // FALSE because UpdateSetupControls has already set the focus.
    case WM_INITDIALOG: InitSetup(dialog); return FALSE;
    case WM_TIMER:
      if (wParam == kTimer) Tick(dialog);
      return TRUE;
    case WM_COMMAND: Command(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_DESTROY:
      if (g_setup.tips) g_setup.tips(dialog, nullptr);
      break;
    default: break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall DownLoadSelectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kSendTexts, Count(family_k::kSendTexts), Texts());
      char text[16] = "";
      const int address = CurrentDeviceAddress();
      // With a device selected its address is shown and locked; without one the user has to type
      // it.
      g_setup.addressEntry = address < 0;
      if (address >= 0) snprintf(text, sizeof text, "%d", address);
      SetDlgItemTextA(dialog, 1011, text);
      EnableDlgItem(dialog, 1011, g_setup.addressEntry);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (g_setup.addressEntry) {
          char text[9] = "";
          GetDlgItemTextA(dialog, 1011, text, sizeof text);
          double number = 0;
          // Text that is no number keeps the dialog open without a message. A number that is no
          // bus address, or whose device cannot be selected, brings the warning below.
          if (!ParseNumber(text, &number, 0)) return TRUE;
          int address = 0;
          const bool valid = ParseBusAddress(text, &address) != 0;
          // The typed address must answer; in demonstration mode any will do.
          if (!valid || !SelectSingleAddress(g_setup.link, address)) {
            ShowWarning(27603, 27601, Texts());
            return TRUE;
          }
        }
        g_setup.downloadConfirmed = true;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        g_setup.downloadConfirmed = false;
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

// OK and Cancel both take over the selected rate. The decision falls afterwards in SetBaud, which
// does nothing for an unchanged rate and asks before using a new one.
extern "C" INT_PTR __stdcall BaudProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kBaudTexts, Count(family_k::kBaudTexts), Texts());
      FillComboTexts(dialog, 1001, 27546, 4, TRUE, g_setup.baud, Texts());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        const int choice = static_cast<int>(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0));
        if (choice >= 0 && choice <= 3) g_setup.newBaud = choice;
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      break;
    case WM_DESTROY: SetupShared().subDialogOpen = 0; break;
    default: break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall ChangeAddrProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kAddressTexts, Count(family_k::kAddressTexts), Texts());
      ShowCurrentAddress(dialog, 1133);
      g_setup.newAddress = 0;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[20] = "";
        GetDlgItemTextA(dialog, 1011, text, sizeof text);
        int address = 0;
        // An entry that is no valid address keeps the dialog open, and newAddress stays 0.
        if (!ParseBusAddress(text, &address)) return TRUE;
        g_setup.newAddress = address;
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    case WM_DESTROY: SetupShared().subDialogOpen = 0; break;
    default: break;
  }
  return FALSE;
}
