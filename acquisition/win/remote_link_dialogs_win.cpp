// The dialogs of the remote links: dialling (10000), the modem's command
// strings and wait times (10100), its extended initialisation (10101) and the
// network box (10020). The rules are in acquisition/remote_link.h; these
// procedures move texts between the controls and those functions.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/comm_port.h"
#include "acquisition/remote_link.h"
#include "core/settings/settings_state.h"
#include "core/shell/trace_log.h"

namespace {

// Runs the dialogs that set up and open the remote links, and supplies the window callbacks for
// the link code. RemoteLink().State carries an attempt from none through connecting to in use.
// Dial stays inside startDialing while PumpMessages dispatches window messages, so ModemPrc is
// entered again during the call and Cancel can set the state back to none. Dial then tells a
// cancelled attempt from a failed one. The two modem set-up dialogs open from the dial dialog;
// InstallRemoteLinkDialogs registers the callbacks and the dial and network box procedures.
enum : int {
  kNumberField = 10010,
  kSpeedList = 10012,
  kAddButton = 10013,
  kDeleteButton = 10014,
  kStatusField = 10015,
  kSetupButton = 10100,
  kInitExtButton = 10101,
  kDefaultsCommand = 5208,
  kInitExtField = 10107,
  kComList = 4221,
  kBoxAddress = 3410,
  kBoxPassword = 3411,
  kBoxPort = 3412,
  kRadioScript0 = 3650,
  kRadioScript1 = 3651,
  kRadioTunnel = 3652,
};

struct ModemDialogState {
  HWND dial = nullptr;  // the open dialog 10000, for its status field
  // Shared by the dial dialog and the network box; each sets it to 0 when it opens.
  int autoTries = 0;
};
ModemDialogState g_dialog;

void Enable(HWND dialog, int control, bool on) {
  if (HWND item = GetDlgItem(dialog, control)) EnableWindow(item, on ? TRUE : FALSE);
}

// Text id 0 empties the control.
void SetTextId(HWND dialog, int control, int textId) {
  char text[256] = "";
  if (textId) Links().LoadText(textId, text, sizeof text);
  SetDlgItemTextA(dialog, control, text);
}

// Reads up to size characters. The buffer has one more for the closing 0, and the string is then
// cut at that 0, so "123" read with size 40 has length 3. A missing control gives an empty string.
std::string Field(HWND dialog, int control, int size) {
  std::string text(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemTextA(dialog, control, &text[0], size + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Window messages are dispatched while the modem is awaited, so that Cancel
// works; the short wait keeps the loop from spinning.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is meant for the outer message loop, so it is posted again; taken here, it
    // would be lost. Setting the state to none also withdraws the attempt in progress.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      RemoteLink().State = kRemoteNone;
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
}

// Without an open dial dialog the status text is dropped.
void ShowStatus(int textId) {
  if (g_dialog.dial) SetTextId(g_dialog.dial, kStatusField, textId);
}

void RepaintMain() {
  if (HWND main = static_cast<HWND>(Links().MainWindow())) InvalidateRect(main, nullptr, TRUE);
}

// Declared early because ModemPrc passes both addresses to RunDialog before their definitions.
INT_PTR CALLBACK ModemSetupPrc(HWND dialog, UINT message, WPARAM wp, LPARAM);
INT_PTR CALLBACK ModemInitExtPrc(HWND dialog, UINT message, WPARAM wp, LPARAM);

// ---------------------------------------------------------------------------
// Dialog 10000: dial

void ShowBook(HWND dialog) {
  const ModemSettingsRecord& m = ModemSettings();
  SendDlgItemMessageA(dialog, kNumberField, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < m.BookSize && i < kModemBookSize; ++i)
    if (m.BookEntry[i][0])
      SendDlgItemMessageA(dialog, kNumberField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.BookEntry[i]));
  // Comes last because CB_RESETCONTENT also empties the edit part of the combo box.
  SetDlgItemTextA(dialog, kNumberField, m.LastPhone);
}

void EnableDialControls(HWND dialog, bool on) {
  const int ids[] = {kNumberField, kSpeedList, IDOK, kAddButton, kDeleteButton, kSetupButton, kInitExtButton};
  for (int id : ids) Enable(dialog, id, on);
  // In automatic mode Cancel is locked during the attempt like the other controls. Otherwise it
  // stays usable and only its text changes, since it is then the way to stop dialling.
  if (Links().AutoMode()) Enable(dialog, IDCANCEL, on);
  SetTextId(dialog, IDCANCEL, on ? 10006 : 10007);
}

void AddToBook(HWND dialog) {
  ModemSettingsRecord& m = ModemSettings();
  std::string number = Field(dialog, kNumberField, kModemPhoneSize - 1);
  // An empty number, a full book or an exact duplicate changes nothing; numbers that differ only
  // in blanks count as different.
  if (number.empty() || m.BookSize >= kModemBookSize) return;
  for (int i = 0; i < m.BookSize; ++i)
    if (number == m.BookEntry[i]) return;
  std::snprintf(m.BookEntry[m.BookSize++], kModemPhoneSize, "%s", number.c_str());
  ShowBook(dialog);
}

void DeleteFromBook(HWND dialog) {
  ModemSettingsRecord& m = ModemSettings();
  std::string number = Field(dialog, kNumberField, kModemPhoneSize - 1);
  for (int i = 0; i < m.BookSize; ++i) {
    if (number != m.BookEntry[i]) continue;
    // Closes the gap: with four entries, deleting entry 1 moves 2 and 3 down to 1 and 2 and
    // empties slot 3.
    for (int k = i; k + 1 < m.BookSize; ++k) std::memcpy(m.BookEntry[k], m.BookEntry[k + 1], kModemPhoneSize);
    m.BookEntry[--m.BookSize][0] = 0;
    ShowBook(dialog);
    // The entry that moved up is selected, or the new last one if the end was deleted. When the
    // book becomes empty, next is -1 and LastPhone keeps its number.
    int next = i < m.BookSize ? i : m.BookSize - 1;
    if (next >= 0) {
      SendDlgItemMessageA(dialog, kNumberField, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the number to dial has to be stored here.
      std::snprintf(m.LastPhone, sizeof m.LastPhone, "%s", m.BookEntry[next]);
    }
    return;
  }
}

void Dial(HWND dialog) {
  // Messages are dispatched while startDialing runs, so a second IDOK can arrive during the first
  // call.
  if (RemoteLink().State == kRemoteConnecting) return;
  SetDlgItemTextA(dialog, kStatusField, "");
  EnableDialControls(dialog, false);
  RemoteLink().State = kRemoteConnecting;
  RemoteLink().ModemError = 0;
  if (startDialing(ModemSettings().LastPhone)) {
    RemoteLink().State = kRemoteInUse;
    RemoteLink().ConnectTime = Links().TimeNow();
    Links().WaitCursor(1);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ModemSettings().AfterWait)) Sleep(10);
    Links().WaitCursor(0);
    // After the wait, so that characters which came in during it are discarded as well.
    if (RemoteLink().Link) PurgeComPort(RemoteLink().Link);
    Tescik("(%ld) End of connection process----\r\n", static_cast<long>(GetTickCount() / 1000));
    RepaintMain();
    EndDialog(dialog, IDOK);
    return;
  }
  // Has to be read before the state is reset below. A state of none without a modem error means
  // that the attempt was withdrawn by Cancel or by a quit message; no error text is shown then and
  // no retry follows.
  const bool cancelled = RemoteLink().State == kRemoteNone && RemoteLink().ModemError == 0;
  RemoteLink().State = kRemoteNone;
  EnableDialControls(dialog, true);
  if (cancelled) return;
  const int message =
      ModemErrorMessage(RemoteLink().ModemError ? RemoteLink().ModemError : kModemErrorNoConnection);
  SetTextId(dialog, kStatusField, message);
  if (Links().AutoMode()) {
    LinkMessage(nullptr, MB_OK, message);
    // Automatic mode makes three attempts: the counter reaches 1 and 2 with a retry, and 3 closes
    // the dialog. The retry is posted, so this call of Dial returns before the next one starts.
    if (++g_dialog.autoTries < 3)
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    else
      EndDialog(dialog, IDCANCEL);
  }
}

INT_PTR CALLBACK ModemPrc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      Links().DialogOpened(dialog, 10000);
      g_dialog.dial = dialog;
      g_dialog.autoTries = 0;
      RemoteLink().ModemError = 0;
      RemoteLink().State = kRemoteNone;
      // The position in this list is the stored BaudIndex, so "4800" is 0, "19.2k" is 3 and "115k"
      // is 6. A new order would change the meaning of saved settings.
      static const char* const kSpeeds[7] = {"4800", "9600", "14.4k", "19.2k", "38.4k", "56k", "115k"};
      for (const char* s : kSpeeds)
        SendDlgItemMessageA(dialog, kSpeedList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageA(dialog, kSpeedList, CB_SETCURSEL, static_cast<WPARAM>(ModemSettings().BaudIndex),
                          0);
      SendDlgItemMessageA(dialog, kNumberField, CB_LIMITTEXT, kModemPhoneSize - 1, 0);
      ShowBook(dialog);
      SetTextId(dialog, IDCANCEL, 10006);
      // Posted, not called, so that the dialog finishes its initialisation before dialling begins.
      if (Links().AutoMode()) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kNumberField:
          if (HIWORD(wp) == CBN_EDITCHANGE) {
            std::snprintf(ModemSettings().LastPhone, kModemPhoneSize, "%s",
                          Field(dialog, kNumberField, kModemPhoneSize - 1).c_str());
          } else if (HIWORD(wp) == CBN_SELCHANGE) {
            // At CBN_SELCHANGE the edit part still holds the previous text, so the number is read
            // from the list. An entry of 256 characters or more would not fit the buffer and gives
            // an empty number.
            LRESULT sel = SendDlgItemMessageA(dialog, kNumberField, CB_GETCURSEL, 0, 0);
            char text[256] = "";
            if (sel >= 0 && SendDlgItemMessageA(dialog, kNumberField, CB_GETLBTEXTLEN, sel, 0) < 256)
              SendDlgItemMessageA(dialog, kNumberField, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
            std::snprintf(ModemSettings().LastPhone, kModemPhoneSize, "%s", text);
          }
          return TRUE;
        case kSpeedList:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            LRESULT sel = SendDlgItemMessageA(dialog, kSpeedList, CB_GETCURSEL, 0, 0);
            if (sel >= 0 && sel <= 6) ModemSettings().BaudIndex = static_cast<int>(sel);
          }
          return TRUE;
        case kAddButton: AddToBook(dialog); return TRUE;
        case kDeleteButton: DeleteFromBook(dialog); return TRUE;
        case kSetupButton:
          Links().RunDialog(dialog, 10100, reinterpret_cast<void*>(&ModemSetupPrc));
          return TRUE;
        case kInitExtButton:
          Links().RunDialog(dialog, 10101, reinterpret_cast<void*>(&ModemInitExtPrc));
          return TRUE;
        case IDOK: Dial(dialog); return TRUE;
        case IDCANCEL:
          // While dialling, Cancel only withdraws the attempt and leaves the dialog open; a
          // further Cancel closes it.
          if (RemoteLink().State == kRemoteConnecting) {
            // fetchLine sees the state and stops; Dial enables the controls.
            RemoteLink().State = kRemoteNone;
            return TRUE;
          }
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      // From here on ShowStatus has no window to write to and does nothing.
      g_dialog.dial = nullptr;
      Links().DialogClosed(dialog);
      break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Dialog 10100: command strings and wait times

void ShowSetup(HWND dialog) {
  char strings[10][kModemStringSize];
  char numbers[5][16];
  ModemSetupTexts(strings, numbers);
  for (int i = 0; i < 10; ++i) {
    SendDlgItemMessageA(dialog, kModemSetupStringFields[i], EM_LIMITTEXT, 100, 0);
    SetDlgItemTextA(dialog, kModemSetupStringFields[i], strings[i]);
  }
  for (int i = 0; i < 5; ++i) {
    SendDlgItemMessageA(dialog, kModemSetupNumberFields[i], EM_LIMITTEXT, 10, 0);
    SetDlgItemTextA(dialog, kModemSetupNumberFields[i], numbers[i]);
  }
}

INT_PTR CALLBACK ModemSetupPrc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Links().DialogOpened(dialog, 10100);
      ShowSetup(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          // The strings own the texts that s and n point into, so they have to live until
          // ApplyModemSetup has returned.
          std::string strings[10], numbers[5];
          const char* s[10];
          const char* n[5];
          for (int i = 0; i < 10; ++i)
            s[i] = (strings[i] = Field(dialog, kModemSetupStringFields[i], 100)).c_str();
          for (int i = 0; i < 5; ++i)
            n[i] = (numbers[i] = Field(dialog, kModemSetupNumberFields[i], 10)).c_str();
          ModemSetupCheck check = ApplyModemSetup(s, n);
          // With a message id the dialog stays open and the focus goes to the field the check
          // named.
          if (check.MessageId) {
            SetFocus(GetDlgItem(dialog, check.Field));
            LinkMessage(dialog, MB_OK | MB_ICONERROR, check.MessageId);
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kDefaultsCommand: {
          // The defaults are shown; they are taken only with OK.
          ModemSettingsRecord saved = ModemSettings();
          SetModemDefaults();
          ShowSetup(dialog);
          ModemSettings() = saved;
          return TRUE;
        }
      }
      break;
    case WM_DESTROY: Links().DialogClosed(dialog); break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Dialog 10101: extended initialisation

void ShowInitExt(HWND dialog, const char* text) {
  char shown[kModemStringSize];
  ModemStringToIni(text, shown, sizeof shown);
  SetDlgItemTextA(dialog, kInitExtField, shown);
}

INT_PTR CALLBACK ModemInitExtPrc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Links().DialogOpened(dialog, 10101);
      SendDlgItemMessageA(dialog, kInitExtField, EM_LIMITTEXT, 100, 0);
      ShowInitExt(dialog, ModemSettings().Strings[kIniStrExt]);
      for (int i = 1; i <= 8; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "COM%d", i);
        SendDlgItemMessageA(dialog, kComList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
      SendDlgItemMessageA(dialog, kComList, CB_SETCURSEL, static_cast<WPARAM>(ModemSettings().COMExt), 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          std::string text = Field(dialog, kInitExtField, 100);
          char value[kModemStringSize];
          // One leading '^' is skipped before the conversion. The size passed is one less than the
          // buffer, which keeps room for the carriage return added below.
          ModemStringFromIni(text.c_str()[0] == '^' ? text.c_str() + 1 : text.c_str(), value,
                             sizeof value - 1);
          if (!value[0]) {
            SetFocus(GetDlgItem(dialog, kInitExtField));
            LinkMessage(dialog, MB_OK | MB_ICONERROR, 10118);
            return TRUE;
          }
          size_t n = std::strlen(value);
          // The command has to end with a carriage return: "ATZ" gets one, while a text that
          // already ends with it stays as it is. The empty value was refused above, so n is at
          // least 1 here.
          if (value[n - 1] != '\r') std::strcat(value, "\r");
          std::snprintf(ModemSettings().Strings[kIniStrExt], kModemStringSize, "%s", value);
          LRESULT sel = SendDlgItemMessageA(dialog, kComList, CB_GETCURSEL, 0, 0);
          // The index counts from 0, so 0 is COM1 and 7 is COM8; no selection becomes 0.
          ModemSettings().COMExt = sel >= 0 && sel <= 7 ? static_cast<int>(sel) : 0;
          // Disabled while the command is sent, so that a click handled in the meantime cannot
          // start a second OK.
          EnableWindow(dialog, FALSE);
          SendModemInitExt(dialog);
          EnableWindow(dialog, TRUE);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kDefaultsCommand: ShowInitExt(dialog, "AT&K0&D0E1X3S0=2&W0\r"); return TRUE;
      }
      break;
    case WM_DESTROY: Links().DialogClosed(dialog); break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Dialog 10020: network box

void ShowBoxMode(HWND dialog, int radio) {
  CheckRadioButton(dialog, kRadioScript0, kRadioTunnel, radio);
  Enable(dialog, kBoxPort, radio == kRadioTunnel);
  Enable(dialog, kBoxPassword, radio != kRadioTunnel);
}

void OpenBox(HWND dialog) {
  // With no button checked, the choice falls to kRadioScript0.
  int radio = IsDlgButtonChecked(dialog, kRadioTunnel) == BST_CHECKED    ? kRadioTunnel
              : IsDlgButtonChecked(dialog, kRadioScript1) == BST_CHECKED ? kRadioScript1
                                                                         : kRadioScript0;
  std::string port = Field(dialog, kBoxPort, 15), address = Field(dialog, kBoxAddress, 198),
              password = Field(dialog, kBoxPassword, 40);
  // A result other than 0 is the id of the field to correct; no connection is tried then.
  int faulty = ApplyNetBoxDialog(radio, port.c_str(), address.c_str(), password.c_str());
  if (faulty) {
    MessageBeep(MB_ICONWARNING);
    SetFocus(GetDlgItem(dialog, faulty));
    return;
  }
  RemoteLink().State = kRemoteConnecting;
  ComPort* link = OpenNetworkLink(dialog, 1);
  if (link) {
    // The link and its details are entered before the state says in use, so that whoever sees that
    // state finds them set.
    RemoteLink().Link = link;
    RemoteLink().NetBox = 1;
    RemoteLink().ConnectTime = Links().TimeNow();
    RemoteLink().State = kRemoteInUse;
    RepaintMain();
    EndDialog(dialog, IDOK);
    return;
  }
  // Outside automatic mode the dialog simply stays open for another try. In automatic mode the
  // third failure closes it, as in Dial.
  RemoteLink().State = kRemoteNone;
  if (Links().AutoMode()) {
    if (++g_dialog.autoTries < 3)
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    else
      EndDialog(dialog, IDCANCEL);
  }
}

INT_PTR CALLBACK ModemIcPrc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      Links().DialogOpened(dialog, 10020);
      if (HMENU menu = GetSystemMenu(dialog, FALSE)) {
        int n = GetMenuItemCount(menu);
        // Positions count from 0, so n - 1 is the last entry, which is Close in the standard
        // system menu.
        if (n > 0) DeleteMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
      }
      g_dialog.autoTries = 0;
      RemoteLink().ModemError = 0;
      RemoteLink().State = kRemoteNone;
      const LinkSettings& s = Settings().Link;
      SendDlgItemMessageA(dialog, kBoxAddress, EM_LIMITTEXT, 198, 0);
      SendDlgItemMessageA(dialog, kBoxPassword, EM_LIMITTEXT, 30, 0);
      SetDlgItemTextA(dialog, kBoxAddress, s.NetBoxAddress);
      SetDlgItemTextA(dialog, kBoxPassword, s.NetBoxPassword);
      // NetBoxPort holds the mode as well: 0 and 1 stand for the two scripts, other values for the
      // tunnel. A stored 1 checks kRadioScript1 and shows 6000 in the disabled port field; a
      // stored 7000 checks the tunnel and shows 7000.
      SetDlgItemInt(dialog, kBoxPort, static_cast<UINT>(s.NetBoxPort < 2 ? 6000 : s.NetBoxPort), FALSE);
      ShowBoxMode(dialog, s.NetBoxPort == 0   ? kRadioScript0
                          : s.NetBoxPort == 1 ? kRadioScript1
                                              : kRadioTunnel);
      if (Links().AutoMode()) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kRadioScript0:
        case kRadioScript1:
        case kRadioTunnel: ShowBoxMode(dialog, LOWORD(wp)); return TRUE;
        case IDOK: OpenBox(dialog); return TRUE;
        case IDCANCEL:
          RemoteLink().State = kRemoteNone;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    case WM_DESTROY: Links().DialogClosed(dialog); break;
  }
  return FALSE;
}

}  // namespace

// Only the dial and network box procedures are registered; the two set-up dialogs need no entry,
// because ModemPrc starts them itself.
void InstallRemoteLinkDialogs() {
  RemoteLinkHooks& ui = RemoteLinkUi();
  ui.PumpMessages = PumpMessages;
  ui.ShowStatus = ShowStatus;
  ui.RepaintMain = RepaintMain;
  ui.ModemDialog = reinterpret_cast<void*>(&ModemPrc);
  ui.NetBoxDialog = reinterpret_cast<void*>(&ModemIcPrc);
}
