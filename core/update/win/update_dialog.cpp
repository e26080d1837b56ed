/*
 * Runs the update dialog and the progress box it opens during a download. RunUpdateDialog stores
 * the mode in g_update and shows the dialog, whose commands ProcUpdate hands to UpdateCommand.
 * CheckForUpdates fills the candidates in g_update, and DownloadAndInstall later reads them, so
 * nothing can be downloaded before a check has found a release. A started installer is reported by
 * changing the stored mode, which RunUpdateDialog returns once the dialog has closed.
 */
#include "core/update/win/update_dialog.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/text_ids.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "core/update/lha_extract.h"
#include "core/update/update_rules.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "core/update/win/update_download.h"

namespace {

constexpr int kUpdateDialogId = 31420;
constexpr int kProgressDialogId = 31425;
// Dialog 31420's controls.
constexpr int kUpdateRadio = 31421;
constexpr int kUpgradeRadio = 31422;
constexpr int kUpdateVersion = 31423;
constexpr int kUpgradeVersion = 31424;
constexpr int kReminderCheck = 3983;
constexpr int kReminderList = 3981;
constexpr int kCheckNow = 6;
constexpr int kDownloadButton = IDOK;
constexpr int kSupportButton = 4;
// Dialog 31425's percentage.
constexpr int kProgressText = 31427;

// Kept at file scope because the mode is read after the dialog has ended and the candidates must
// last from the check to the download.
struct UpdateDialogState {
  int mode = kUpdateByUser;  // UpdateMode
  UpdateCandidates candidates = {};
};
UpdateDialogState g_update;

// Returns a reference, so an assignment to the result writes straight into the settings.
int32_t& ReminderInterval() { return Settings().Update.Period; }

void EnableControl(HWND dialog, int control, bool on) {
  HWND item = GetDlgItem(dialog, control);
  if (item) EnableWindow(item, on ? TRUE : FALSE);
}

void InitUpdateDialog(HWND dialog) {
  DlgInitTexts(dialog, kUpdateDialogId);
  DlgInitTip(dialog, kUpdateDialogId);
  // These stay disabled until CheckForUpdates finds a release to offer.
  for (int id : {kDownloadButton, kUpdateRadio, kUpgradeRadio}) EnableControl(dialog, id, false);
  const int32_t interval = ReminderInterval();
  CheckDlgButton(dialog, kReminderCheck, interval != 0 ? BST_CHECKED : BST_UNCHECKED);
  EnableControl(dialog, kReminderList, interval > 0);
  // The texts need consecutive ids in the order of ReminderSeconds' entries, because the list
  // index is later used as the entry number.
  for (int i = 0; i < kReminderEntries; ++i) {
    char text[64];
    LoadStringX(text_id::kReminderIntervalFirst + i, text, sizeof text);
    SendDlgItemMessageA(dialog, kReminderList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, kReminderList, CB_SETCURSEL, ReminderEntryFor(interval), 0);
  // g_update outlives the dialog, so releases found in an earlier run are dropped here.
  ClearCandidates(&g_update.candidates);
}

// The check box and the list set the reminder interval.
void ApplyReminder(HWND dialog) {
  const bool on = IsDlgButtonChecked(dialog, kReminderCheck) == BST_CHECKED;
  EnableControl(dialog, kReminderList, on);
  if (!on) {
    // UpdateReminderDue needs an interval above 0, so 0 turns the reminder off.
    ReminderInterval() = 0;
    return;
  }
  // With no selection this is CB_ERR (-1), which ReminderSeconds treats as entry 0.
  const int entry = static_cast<int>(SendDlgItemMessageA(dialog, kReminderList, CB_GETCURSEL, 0, 0));
  ReminderInterval() = ReminderSeconds(entry);
}

// A version of 0 leaves the radio button disabled and the field untouched; 623 enables the button
// and shows "6.23".
void ShowCandidate(HWND dialog, const UpdateCandidate& c, int radio, int edit) {
  if (!c.version) return;
  char text[16];
  VersionText(c.version, text, sizeof text);
  EnableControl(dialog, radio, true);
  SetDlgItemTextA(dialog, edit, text);
}

bool StartInstaller(const char* setupFolder) {
  // The extra room holds "\setup.exe" and the quotes, which keep a path with spaces together as
  // one argument.
  char program[kMaxPath + 16], commandLine[kMaxPath + 20];
  snprintf(program, sizeof program, "%s\\setup.exe", setupFolder);
  snprintf(commandLine, sizeof commandLine, "\"%s\"", program);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESHOWWINDOW;
  start.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  // The installer loads its libraries from the folder it starts in.
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, setupFolder, &start, &process))
    return false;
  // Closing the handles doesn't stop the installer; nothing here waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Download and install: the chosen package into the temporary folder, unpacked
// into the set-up folder, its installer started. Ends the dialog unless the
// user declines at the question.
void DownloadAndInstall(HWND dialog) {
  if (!AnyCandidate(g_update.candidates)) return;
  const UpdateCandidate& c =
      ChosenCandidate(g_update.candidates, IsDlgButtonChecked(dialog, kUpdateRadio) == BST_CHECKED);
  char temp[161], setupFolder[kMaxPath], archive[kMaxPath];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns the size it needs when the buffer is too small, so a result of 161 or
  // more means temp holds no usable path.
  if (n == 0 || n >= sizeof temp || !UpdatePaths(temp, c.archive, setupFolder, archive, kMaxPath)) {
    AskSupportPage(dialog, text_id::kMsgUpdateFailed);
    EndDialog(dialog, IDCANCEL);
    return;
  }
  CreateDirectoryA(setupFolder, nullptr);
  // The version is passed as two numbers, 623 as 6 and 23. Declining returns without EndDialog, so
  // the choice can still be changed.
  if (MsgBoxId(dialog, MB_YESNO | MB_ICONSTOP, text_id::kMsgUpdateConfirm, c.version / 100, c.version % 100) !=
      IDYES)
    return;
  HWND progress = CreateDialogParamA(Shell.instance, MAKEINTRESOURCEA(kProgressDialogId), dialog, ProcUpdateInf,
                                     kProgressDialogId);
  if (!progress) {
    AskSupportPage(dialog, text_id::kMsgUpdateFailed);
    EndDialog(dialog, IDCANCEL);
    return;
  }
  ShowWindow(progress, SW_SHOW);
  // DownloadUrl dispatches waiting messages while it runs; a disabled dialog can't be clicked to
  // start a second download meanwhile.
  EnableWindow(dialog, FALSE);
  const bool downloaded = DownloadUrl(dialog, c.address, nullptr, progress, archive, kDownloadPackage) != nullptr;
  // Cancel in ProcUpdateInf may already have destroyed the window.
  if (IsWindow(progress)) DestroyWindow(progress);
  EnableWindow(dialog, TRUE);
  // Windows may have activated another window when the progress box went away while its owner was
  // still disabled.
  SetActiveWindow(dialog);
  if (!downloaded) {
    AskSupportPage(dialog, text_id::kMsgUpdateFailed);
    EndDialog(dialog, IDCANCEL);
    return;
  }
  SetWaitCursor(1);
  const int unpacked = ExtractArchive("", setupFolder, archive);
  // The package is removed whether or not unpacking succeeded; the installer needs only the
  // unpacked files.
  DeleteFileA(archive);
  SetWaitCursor(0);
  if (unpacked <= 0) {
    AskSupportPage(dialog, text_id::kMsgUpdateFailed);
  } else {
    MsgBoxId(dialog, MB_OK | MB_ICONSTOP, text_id::kMsgInstallerStarts);
    if (StartInstaller(setupFolder))
      g_update.mode = kUpdateInstallerStarted;
    else
      AskSupportPage(dialog, text_id::kMsgUpdateFailed);
  }
  // The dialog's own result isn't used by RunUpdateDialog; success shows only in g_update.mode.
  EndDialog(dialog, IDOK);
}

void UpdateCommand(HWND dialog, int id, int notification) {
  switch (id) {
    case kReminderCheck:
      if (notification == BN_CLICKED) ApplyReminder(dialog);
      break;
    case kReminderList:
      if (notification == CBN_SELCHANGE) ApplyReminder(dialog);
      break;
    case kCheckNow:
      CheckForUpdates(dialog);
      // A user's check (mode 0) disables the button whatever the outcome, even a failed fetch. In
      // reminder mode (-1) it stays enabled until a release is found.
      if (AnyCandidate(g_update.candidates) || g_update.mode >= kUpdateByUser) EnableControl(dialog, kCheckNow, false);
      break;
    case kSupportButton: OpenSupportPage(dialog); break;
    case kDownloadButton: DownloadAndInstall(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
  }
}

}  // namespace

int OpenSupportPage(HWND owner) {
  const char* page = SupportPageAddress(LanguageStore().current);
  if (ShellOpen(owner, page)) return 1;
  MsgBoxId(owner, MB_OK | MB_ICONSTOP, text_id::kMsgSupportPageFailed);
  return 0;
}

void AskSupportPage(HWND owner, int textId) {
  if (MsgBoxId(owner, MB_YESNO | MB_ICONSTOP, textId) == IDYES) OpenSupportPage(owner);
}

void CheckForUpdates(HWND dialog) {
  // Stored before the fetch, so a failed check also restarts the reminder interval.
  Settings().Update.LastCheck = static_cast<int64_t>(time(nullptr));
  ClearCandidates(&g_update.candidates);
  long size = 0;
  // Without a path DownloadUrl returns a malloc'd block, which must be freed here.
  char* page = static_cast<char*>(DownloadUrl(dialog, kUpdateIndexAddress, &size, nullptr, nullptr, kDownloadAny));
  if (!page) {
    AskSupportPage(dialog, text_id::kMsgUpdateFailed);
    return;
  }
  ParseUpdateIndex(page, size, &g_update.candidates);
  // The candidates hold their texts in their own arrays, so the page is no longer needed.
  free(page);
  const UpdateCandidates& c = g_update.candidates;
  ShowCandidate(dialog, c.update, kUpdateRadio, kUpdateVersion);
  ShowCandidate(dialog, c.upgrade, kUpgradeRadio, kUpgradeVersion);
  if (!AnyCandidate(c)) {
    // The reminder stays silent when nothing is newer.
    if (g_update.mode != kUpdateByReminder) AskSupportPage(dialog, text_id::kMsgNoNewerRelease);
    return;
  }
  // The update is preselected when both exist; ChosenCandidate reads this choice back through the
  // update button.
  CheckRadioButton(dialog, kUpdateRadio, kUpgradeRadio, c.update.version ? kUpdateRadio : kUpgradeRadio);
  EnableControl(dialog, kDownloadButton, true);
}

int RunUpdateDialog(HWND owner, int mode) {
  g_update.mode = mode;
  ShowDialog(kUpdateDialogId, owner, ProcUpdate);
  return g_update.mode;
}

extern "C" INT_PTR CALLBACK ProcUpdate(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitUpdateDialog(dialog); return TRUE;
    case WM_COMMAND: UpdateCommand(dialog, LOWORD(wp), HIWORD(wp)); return TRUE;
    case WM_DESTROY: DlgInitTip(dialog, 0); return FALSE;
    default: return FALSE;
  }
}

// Transfer sends WM_COMMAND with id 0 and the byte count in lp before each read, so id 0 must not
// be given to a control here.
extern "C" INT_PTR CALLBACK ProcUpdateInf(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      DlgInitTexts(dialog, kProgressDialogId);
      SetDlgItemTextA(dialog, kProgressText, "0%");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == 0) {
        // The download's byte count.
        char text[16];
        DownloadProgressText(static_cast<long>(lp), text, sizeof text);
        SetDlgItemTextA(dialog, kProgressText, text);
      } else if (LOWORD(wp) == IDCANCEL) {
        // Clearing the flag makes Transfer stop and DownloadUrl return null. The box is modeless,
        // so it is closed with DestroyWindow, not EndDialog.
        CancelDownload();
        DestroyWindow(dialog);
      }
      return TRUE;
    default: return FALSE;
  }
}
