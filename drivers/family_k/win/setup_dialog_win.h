// The loggers' set-up dialog (TESSETUP) and its small sub-dialogs: the send
// confirmation (SENDNUM), the new baud rate (SETBAUD) and the new address
// (SETADDR). ECONENTRY runs it modally.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/driver_text.h"
#include "drivers/family_k/bus_link.h"

// The main program's editor of its address table (template 11400): 1 when
// the table changed.
typedef int(__stdcall* AddressEditorFn)(HWND owner, int32_t* table);
// The main program's status-bar hints of a dialog's controls: rows of
// {control, text id, count of controls from it}, ended by control 0; no
// rows removes the dialog's hints.
struct HintRow {
  int32_t control;
  int32_t textId;
  int32_t count;
};
static_assert(sizeof(HintRow) == 12, "a hint row is three 32-bit numbers");
typedef void(__stdcall* DlgInitTipFn)(HWND dialog, const HintRow* rows);

struct SetupDialogState {
  HINSTANCE instance = nullptr;
  int32_t* table = nullptr;           // the main program's address table, or null
  AddressEditorFn editor = nullptr;
  BusTransport* link = nullptr;       // null in demonstration mode and without a port
  int portIndex = -1;
  int baud = 3;
  bool openedHere = false;
  bool demo = false;
  int transport = 0;
  bool busy = false;
  int newBaud = 3;
  int newAddress = 0;
  bool downloadConfirmed = false;
  bool addressEntry = false;
  DlgInitTipFn tips = nullptr;
};
SetupDialogState& SetupDialog();

// Runs TESSETUP over the owner and returns the port index (-1 for the main
// program's and the box's ports); the baud index goes back through its
// pointer. The link given serves port codes from 1000 on.
int RunSetupDialog(HWND owner, HINSTANCE instance, LoadStringFn texts, int portCode, int32_t* baud,
                   BusTransport* link, int32_t* table, AddressEditorFn editor, DlgInitTipFn tips);

extern "C" {
INT_PTR __stdcall tesSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR __stdcall DownLoadSelectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR __stdcall BaudProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR __stdcall ChangeAddrProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// The value of the data point that an LCD line shows, with its unit; empty
// when it cannot be read.
void ShowDisplayLineValue(HWND dialog, int control, int line);
// The names of the points of the ten LCD lines, or "- - - -".
void FillDisplayLineCombo(HWND dialog, int control, int selection, bool enabled);
void UpdateSetupControls(HWND dialog);
