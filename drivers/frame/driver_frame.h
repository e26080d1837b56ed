// The driver frame that every veltd_* library carries: the identity
// handshake, the build label, the trace switch, the port-lamp callback and the
// floating-point fault guard.
#pragma once

#include <windows.h>

// Port activity reported to the main program's lamps: 0 opened, -1 closed,
// 1 writing, 2 reading, 3 interface-connection failure.
typedef void(__stdcall* SetCommLedFn)(int state);

// Identity of one family's library; each family folder defines DriverFamily.
struct DriverFamilyInfo {
  char letter;
  int index;       // family index 0..18 ('A' + index is the letter)
  int nameTextId;  // text id of the family's name
  const char* buildLabel;
};
extern const DriverFamilyInfo DriverFamily;

constexpr int kDriverInterfaceVersion = 10006;

struct DriverFrameState {
  HWND mainWindow = nullptr;
  SetCommLedFn setCommLed = nullptr;
  int traceOff = 1;  // nothing is traced until VerFun hands over the switch
  int optionBits = 0;
  int fpError = 0;
  int fpHandlerInstalled = 0;
  unsigned fpControlWord = 0;
};
extern DriverFrameState DriverFrame;

extern "C" {
int __stdcall DemoFun(int n);
const char* __stdcall VerFun(HWND mainWindow, SetCommLedFn lamp, int traceOff, int optionBits);
int __stdcall DllFPError(int mode);
// The demonstration settings value of key (see core/demo_settings.h).
void __stdcall DemoSetup(const char* key, char* out, int size);
}

// Lights the main program's port lamp when the callback is known.
void FrameSetCommLed(int state);
// printf-style append to the frame's trace file while tracing is on.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
