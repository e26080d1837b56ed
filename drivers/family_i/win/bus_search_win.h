// The Windows side of the family I bus search: the memory adapter reached
// through the program (its Set64in75 callback, with the driver's port handed
// over while the program uses it), the library's own scanner exports bound
// by name, the Shift and Ctrl keys, and the text-speaking instruments.
#pragma once

#include <windows.h>

#include "drivers/family_i/portable/meter_link.h"
#include "drivers/family_i/win/driver_port.h"

// The program's memory-adapter service: COM index, mode (0 find the units,
// 1 set-up dialog, 2 set their clocks).
using Set64in75Fn = int(__stdcall*)(int comIndex, int mode);

struct FamilyILinkFlags {
  Set64in75Fn set64in75 = nullptr;  // NULL in demonstration mode
  bool borrowed = false;            // the program's port (port code 1000 and above)
  bool demonstration = false;       // port code below 0
  // The program's text and file-dialog callbacks as ECONENTRY stored them,
  // handed on to the scanner's set-up.
  void* loadString = nullptr;
  void* getFname = nullptr;
};
FamilyILinkFlags& FamilyILink();

int DetectAdapterUnits(int comIndex, bool borrowed, ComPort** holder);
int SetAdapterClocks(int comIndex, bool borrowed, ComPort** holder);
int AdapterSetupDialog(int comIndex, bool borrowed, ComPort** holder);

int CallScanDetect(HMODULE module, int slow, ComPort* port);
int CallSetAllScannerTime(HMODULE module, ComPort* port);
void CallScanSetupFun(HWND owner, HMODULE module, ComPort* port);

// The bus search's links to the rest of the driver on the dialog's port
// holder: the adapter through the program, the scanner export, the keys and
// the text-speaking instruments.
class BusSearchHooksWin : public family_i::BusSearchHooks {
 public:
  BusSearchHooksWin(ComPort** holder, int comIndex) : holder_(holder), comIndex_(comIndex) {}
  bool ShiftAndCtrlHeld() override;
  bool DetectAdapterUnits() override;
  int ScanDetect(bool slow) override;
  bool SearchAsciiDevice(int model) override;

 private:
  ComPort** holder_;
  int comIndex_;
};

// SearchBus on the dialog's port.
int SearchBusWin(ComPort** holder, int comIndex, uint8_t* addresses, int* kinds, uint8_t (*versions)[2], bool slow);
