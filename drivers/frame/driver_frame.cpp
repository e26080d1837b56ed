#include "drivers/frame/driver_frame.h"

#include <float.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "common/platform.h"
#include "drivers/frame/ic_connection.h"

DriverFrameState DriverFrame;

namespace {

// The run time's _statusfp, _clearfp and _control87 serve the unit the build
// computes on: the x87 unit in the 32-bit build, SSE in the 64-bit one.
// Faults are invalid, denormal, zero divide, overflow and underflow; the
// precision flag is set by nearly every division and is no fault.
#ifndef _SW_INVALID
#define _SW_UNDERFLOW 0x00000002
#define _SW_OVERFLOW 0x00000004
#define _SW_ZERODIVIDE 0x00000008
#define _SW_INVALID 0x00000010
#define _SW_DENORMAL 0x00080000
#endif
constexpr unsigned kFaultStatus = _SW_INVALID | _SW_DENORMAL | _SW_ZERODIVIDE | _SW_OVERFLOW | _SW_UNDERFLOW;

// Takes and clears the pending exception flags.
bool TakeFpExceptions() {
  if (!(_statusfp() & kFaultStatus)) return false;
  _clearfp();
  return true;
}

void OnFpeSignal(int) { DriverFrame.fpError = 1; }

}  // namespace

extern "C" int __stdcall DemoFun(int n) {
  if (n == 0) return kDriverInterfaceVersion;
  if (n == 1) return 2100 + DriverFamily.index;
  return DriverFamily.nameTextId;
}

extern "C" const char* __stdcall VerFun(HWND mainWindow, SetCommLedFn lamp, int traceOff, int optionBits) {
  if (mainWindow && lamp) {
    DriverFrame.mainWindow = mainWindow;
    DriverFrame.setCommLed = lamp;
    DriverFrame.traceOff = traceOff;
    DriverFrame.optionBits = optionBits;
  }
  return DriverFamily.buildLabel;
}

extern "C" int __stdcall DllFPError(int mode) {
  if (TakeFpExceptions()) DriverFrame.fpError = 1;
  if (mode > 0) {
    if (!DriverFrame.fpHandlerInstalled) {
      signal(SIGFPE, OnFpeSignal);
      // All six exceptions masked. The word recorded is the one after the
      // masking, so mode 0 leaves every exception masked: a caller that ran
      // with unmasked exceptions would otherwise trap on the next fault.
      DriverFrame.fpControlWord = _control87(_MCW_EM, _MCW_EM);
    }
    DriverFrame.fpHandlerInstalled = 1;
  } else if (mode == 0 && DriverFrame.fpHandlerInstalled) {
    signal(SIGFPE, SIG_DFL);
    TakeFpExceptions();
    _control87(DriverFrame.fpControlWord, _MCW_EM);
    DriverFrame.fpHandlerInstalled = 0;
  }
  if (mode >= 0) DriverFrame.fpError = 0;
  return DriverFrame.fpError;
}

// The run-time library's math-error record. <math.h> declares _matherr as an
// import of the C library, so this file declares the record itself and
// registers its own hook at load time.
struct _exception {
  int type;
  char* name;
  double arg1;
  double arg2;
  double retval;
};
extern "C" void __mingw_setusermatherr(int(__cdecl*)(struct _exception*));

// The math-error hook: a failing math function counts as a floating-point
// fault and yields 0.0 instead of ending anything.
extern "C" int __cdecl _matherr(struct _exception* record) {
  DriverFrame.fpError = 1;
  if (record) record->retval = 0.0;
  PlatformMessageBox("_matherr 2", "_matherr", kMbOk | kMbIconError);
  return 1;
}

namespace {
struct MathErrRegistration {
  MathErrRegistration() { __mingw_setusermatherr(_matherr); }
};
MathErrRegistration g_mathErrRegistration;
}  // namespace

void FrameSetCommLed(int state) {
  if (DriverFrame.setCommLed) DriverFrame.setCommLed(state);
}

void DebugTrace(const char* format, ...) {
  if (DriverFrame.traceOff) return;
  FILE* file = fopen("c:\\temp\\tescik.txt", "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
  fclose(file);
}

// When the main program unloads the library (not at process end, when the
// box client may already be gone), an open box connection is closed first
// so that the box is not left locked.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && !reserved) FreeLancabDll();
  return TRUE;
}
