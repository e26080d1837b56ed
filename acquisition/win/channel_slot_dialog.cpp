/*
 * Passes marker texts, check marks and enabled queries straight through to the dialog window by
 * control id; a null text clears the marker.
 */
#include "acquisition/win/channel_slot_dialog.h"

void WindowChannelSlotDialog::SetMarker(int control, const char* text) {
  SetDlgItemTextA(dialog_, control, text ? text : "");
}

int WindowChannelSlotDialog::IsControlEnabled(int control) {
  HWND item = GetDlgItem(dialog_, control);
  return item && IsWindowEnabled(item) ? 1 : 0;
}

void WindowChannelSlotDialog::SetChecked(int control, int checked) {
  CheckDlgButton(dialog_, control, checked ? BST_CHECKED : BST_UNCHECKED);
}
