// The channel set-up dialog in its two layouts (3007 and 3037) and the
// interface test (3726). The rules that decide what they list, show and
// store live in acquisition/channel_setup.h.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {
INT_PTR CALLBACK SChannelsDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK InpTestDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
}

// The channel set-up's dialog: kind 0 dialog 3007, kind 2 dialog 3037,
// kind 1 the display set-up 5202. Returns the changed flag; *mask gets the
// dialog's channel mask and *reload the data-set reload request. The caller
// applies them to the program (OpenChannelsDlg).
int RunChannelsDialog(HWND owner, int kind, uint32_t startMask, uint32_t* mask, int* reload);

// What the channel set-up opens of the layers above it, installed by the
// program: the bar display's harmonic limits (button 4010), the display
// channels (5202) and the views' default channel lists, and the family K
// driver's names of its data points.
struct ChannelSetupHooks {
  void (*HarmonicLimits)() = nullptr;
  // Dialog 5202 over the set-up: the calculated (1) or the input channels.
  void (*DisplayChannels)(HWND owner, int calc) = nullptr;
  // Dialog 5202 on its own, for the channels the display mode says.
  void (*OpenDisplayChannels)(HWND owner) = nullptr;
  // The views' default lists (ApplyDefaultDispSets).
  void (*DefaultDisplaySets)(int mode) = nullptr;
  int (*DataPointName)(int code, char* out, int size) = nullptr;
};
ChannelSetupHooks& ChannelSetupUi();

// What the interface test hands back to the channel set-up: the channels
// that delivered readings, and whether OK took them over.
struct InterfaceTestResult {
  uint32_t FoundMask = 0;
  int TakeOver = 0;
  int TestSpeed = 0;  // the speed the test used last
};
InterfaceTestResult& InterfaceTestOutcome();
