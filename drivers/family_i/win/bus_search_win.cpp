/*
 * Connects the family_i bus search to Windows: SearchBusWin wraps the port in a link and passes
 * hooks that look for adapter units, scanners and text-speaking instruments. Adapter requests run
 * through AdapterCall, which can close the driver's port and put a newly opened one in the holder.
 * The hooks therefore keep the holder's address and read the port from it when called.
 */
#include "drivers/family_i/win/bus_search_win.h"

#include "common/win/system_procs.h"
#include "drivers/family_i/portable/line_commands.h"
#include "drivers/family_i/win/driver_link.h"
#include "drivers/family_i/win/family_i_trace.h"

namespace {

FamilyILinkFlags g_flags;

// Hands the port to the program for one call of its adapter service and
// takes it back afterwards (mode 1: only when the program kept the index).
int AdapterCall(int comIndex, bool borrowed, ComPort** holder, int mode, int unavailable) {
  // Without the service the caller's fallback comes back: 0 for finding units, the unchanged index
  // for the set-up dialog, 1 for the clocks.
  if (!g_flags.set64in75 || g_flags.demonstration) return unavailable;
  if (!borrowed && holder) {
    CloseComPort(*holder);
    *holder = nullptr;
  }
  const int result = g_flags.set64in75(comIndex, mode);
  // When the set-up dialog returns another index, the holder stays null, so callers must check it
  // before using the port.
  if (!borrowed && holder && (mode != 1 || result == comIndex)) *holder = OpenComPort(comIndex);
  return result;
}

}  // namespace

FamilyILinkFlags& FamilyILink() { return g_flags; }

bool BusSearchHooksWin::ShiftAndCtrlHeld() {
  return (GetKeyState(VK_SHIFT) & 0x8000) && (GetKeyState(VK_CONTROL) & 0x8000);
}
// The leading :: is needed, since the plain name would find this member function.
bool BusSearchHooksWin::DetectAdapterUnits() { return ::DetectAdapterUnits(comIndex_, g_flags.borrowed, holder_) != 0; }
int BusSearchHooksWin::ScanDetect(bool slow) { return CallScanDetect(FamilyInstance(), slow ? 1 : 0, *holder_); }
bool BusSearchHooksWin::SearchAsciiDevice(int model) {
  DriverPortLink link(*holder_);
  family_i::LineLink().model = model;
  return family_i::SearchAsciiDevices(link, nullptr) > 0;
}

int DetectAdapterUnits(int comIndex, bool borrowed, ComPort** holder) {
  return AdapterCall(comIndex, borrowed, holder, 0, 0);
}
int AdapterSetupDialog(int comIndex, bool borrowed, ComPort** holder) {
  return AdapterCall(comIndex, borrowed, holder, 1, comIndex);
}
int SetAdapterClocks(int comIndex, bool borrowed, ComPort** holder) {
  return AdapterCall(comIndex, borrowed, holder, 2, 1);
}

// A module without the export gives 0, the same as no scanner found.
int CallScanDetect(HMODULE module, int slow, ComPort* port) {
  using Fn = int(__stdcall*)(ComPort*, BYTE*, int*, int, int*);
  Fn fn = ModuleProc<Fn>(module, "SCANDETECT");
  return fn ? fn(port, nullptr, nullptr, slow, nullptr) : 0;
}

int CallSetAllScannerTime(HMODULE module, ComPort* port) {
  using Fn = int(__stdcall*)(ComPort*);
  Fn fn = ModuleProc<Fn>(module, "SETALLSCANNERTIME");
  return fn ? fn(port) : 0;
}

void CallScanSetupFun(HWND owner, HMODULE module, ComPort* port) {
  using Fn = void(__stdcall*)(HWND, HINSTANCE, ComPort*, void*, void*);
  Fn fn = ModuleProc<Fn>(module, "SCANSETUPFUN");
  if (fn) fn(owner, module, port, g_flags.loadString, g_flags.getFname);
}

int SearchBusWin(ComPort** holder, int comIndex, uint8_t* addresses, int* kinds, uint8_t (*versions)[2], bool slow) {
  DriverPortLink link(*holder);
  BusSearchHooksWin hooks(holder, comIndex);
  return family_i::SearchBus(link, hooks, addresses, kinds, versions, slow);
}
