// The family R set-up dialog family on Windows: the main dialog that
// ECONENTRY runs, its sub-dialogs and the controls of the parameter groups
// that they share.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/driver_text.h"

// Runs the set-up dialog modally over the main window.
void RunVxlSetupDialog(HWND owner, LoadStringFn texts, int portCode, void* fileNameCallback, const int32_t* portList);

// The language text of an id (empty when unknown).
void VxlText(int id, char* out, int size);
// The module that holds the dialog templates and cursors.
HINSTANCE VxlModule();

// The controls of a parameter group: filled from the settings model, and
// the model changed by the user's choices, entries and spins. Each returns
// true when it handled the message; the dialog then refreshes.
void FillGroupControls(HWND dialog, int group);
bool GroupCommand(HWND dialog, int group, int control, int code);
bool GroupSpin(HWND dialog, int group, HWND spin, int code);
// While a refresh writes the controls, their notifications are not choices.
bool VxlRefreshing();
void SetVxlRefreshing(bool on);

// A combo box or field that has nothing to show: "- - - -", disabled.
void ShowUnavailable(HWND dialog, int control, int spin);
