// The channel set-up dialog's window as AssignChannelSlots sees it: marker
// texts 3700 + n, check boxes 3510 + n, and the channel mask being edited.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/model/channel_model.h"

class WindowChannelSlotDialog : public ChannelSlotDialog {
 public:
  // mask: the dialog's copy of the channel mask it edits.
  WindowChannelSlotDialog(HWND dialog, uint32_t mask) : dialog_(dialog), mask_(mask) {}

  void SetMarker(int control, const char* text) override;
  // A control the dialog does not have counts as disabled.
  int IsControlEnabled(int control) override;
  void SetChecked(int control, int checked) override;
  uint32_t ChannelMask() override { return mask_; }

 private:
  HWND dialog_;
  uint32_t mask_;
};
