// The update dialog (31420) and its progress dialog (31425): the user checks
// the release index, chooses an update or an upgrade, downloads and unpacks
// it into the set-up folder and starts its installer; the dialog also keeps
// the reminder interval.
#pragma once

#include <windows.h>

// Opens dialog 31420 in the mode kUpdateByUser or kUpdateByReminder
// (core/update/update_rules.h) and returns the mode it ended in:
// kUpdateInstallerStarted when the installer runs and the program must end.
int RunUpdateDialog(HWND owner, int mode);

extern "C" INT_PTR CALLBACK ProcUpdate(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK ProcUpdateInf(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Fetches the release index and offers what it names (Check now).
void CheckForUpdates(HWND dialog);
// A yes/no box with the text; yes opens the support page of the current
// language in the system's browser (box 31431 when that fails).
void AskSupportPage(HWND owner, int textId);
// Opens the support page of the current language; 0 when that failed.
int OpenSupportPage(HWND owner);
