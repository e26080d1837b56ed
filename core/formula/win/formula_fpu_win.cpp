// Floating-point guard of the Windows build (mingw, x87).
//
// The exceptions are masked while the guard is on. Should something unmask
// them anyway, the SIGFPE handler records the fault and resets the unit so
// that the program goes on. The run time's math-error hook turns a failing
// math function (log of 0, asin of 2, ...) into a recorded fault with the
// result 0 instead of an error report.
#include <float.h>
#include <math.h>

#include <csignal>

#include "core/formula/formula_fpu.h"

// The status bits of _statusfp, as the run time defines them (mingw's
// float.h leaves them out).
#ifndef _SW_INVALID
#define _SW_INVALID 0x0010
#define _SW_ZERODIVIDE 0x0008
#define _SW_OVERFLOW 0x0004
#endif

namespace {

constexpr unsigned kFaultMasks = _EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW;
constexpr unsigned kFaultStatus = _SW_INVALID | _SW_ZERODIVIDE | _SW_OVERFLOW;

// Under the guard the unit also rounds to double precision, so that sums and
// products come out as in the native build.
constexpr unsigned kGuardControl = kFaultMasks | _MCW_PC;

void OnFloatingPointSignal(int) {
  FpuGuard().fault = 1;
  _fpreset();                             // clears the pending exception and masks all again
  signal(SIGFPE, OnFloatingPointSignal);  // the run time resets it before the call
}

// Only faults inside a guarded evaluation are taken over; outside it the run
// time's own handling stays.
int __cdecl OnMathError(struct _exception* record) {
  if (!FpuGuard().active) return 0;
  FpuGuard().fault = 1;
  if (record) record->retval = 0.0;
  return 1;
}

}  // namespace

void FpuGuardInstall() {
  FpuPlatformState& fpu = FpuGuard().platform;
  if (!fpu.mathHookRegistered) {
    __mingw_setusermatherr(OnMathError);
    fpu.mathHookRegistered = 1;
  }
  if (!FpuGuard().active) {
    fpu.savedHandler = signal(SIGFPE, OnFloatingPointSignal);
    if (fpu.savedHandler == SIG_ERR) fpu.savedHandler = SIG_DFL;
    fpu.savedMasks = _control87(0, 0) & kGuardControl;
    _control87(kFaultMasks | _PC_53, kGuardControl);
    FpuGuard().active = 1;
  }
  _clearfp();
}

void FpuGuardRemove() {
  if (!FpuGuard().active) return;
  FpuPlatformState& fpu = FpuGuard().platform;
  _clearfp();
  _control87(fpu.savedMasks, kGuardControl);
  signal(SIGFPE, fpu.savedHandler);
  fpu.savedHandler = SIG_DFL;
  FpuGuard().active = 0;
}

int FpuTakePendingFault() {
  if (!(_statusfp() & kFaultStatus)) return 0;
  _clearfp();
  return 1;
}
