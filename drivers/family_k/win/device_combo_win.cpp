/*
 * Fills the set-up dialog's device controls from the shared found-device list, whose current index
 * chooses the combo row and may be cut to fit on the way.
 */
#include "drivers/family_k/win/device_combo_win.h"

#include <cstdio>

#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"

void ShowCurrentAddress(HWND dialog, int control) {
  char text[16] = "";
  const int address = CurrentDeviceAddress();
  if (address >= 0) snprintf(text, sizeof text, "%d", address);
  SetDlgItemTextA(dialog, control, text);
}

int FillDeviceCombo(HWND dialog, int combo, int countControl) {
  FoundDeviceList& devices = FoundDevices();
  SendDlgItemMessageA(dialog, combo, CB_RESETCONTENT, 0, 0);
  char text[16] = "";
  if (devices.count > 0) snprintf(text, sizeof text, "%d", devices.count);
  SetDlgItemTextA(dialog, countControl, text);
  for (int i = 0; i < devices.count; ++i) {
    snprintf(text, sizeof text, "%d", devices.address[i]);
    SendDlgItemMessageA(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("-"));
  if (devices.count <= 0) return -1;
  // A stale index is cut to the last device before the LCD read and the selection use it: 5 with
  // two devices becomes 1. A negative index passes unchanged.
  if (devices.current > devices.count - 1) devices.current = devices.count - 1;
  ReadLcdTable();
  // The "-" entry follows the addresses, so its row equals the count: with three devices it is row
  // 3, chosen when the current index is negative.
  SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, devices.current < 0 ? devices.count : devices.current, 0);
  return devices.current;
}
