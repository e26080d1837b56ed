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

namespace {
FpuGuardState g_fpuGuard;
}  // namespace
FpuGuardState& FpuGuard() { return g_fpuGuard; }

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

using SignalHandler = void (*)(int);

// Under the guard the unit also rounds to double precision, so that sums and
// products come out as in the native build.
constexpr unsigned kGuardControl = kFaultMasks | _MCW_PC;

struct WinFpuState {
  unsigned savedMasks = 0;               // exception masks and precision before the guard
  SignalHandler savedHandler = SIG_DFL;  // SIGFPE handler before the guard
  int mathHookRegistered = 0;
};
WinFpuState g_fpu;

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
  if (!g_fpu.mathHookRegistered) {
    __mingw_setusermatherr(OnMathError);
    g_fpu.mathHookRegistered = 1;
  }
  if (!FpuGuard().active) {
    g_fpu.savedHandler = signal(SIGFPE, OnFloatingPointSignal);
    if (g_fpu.savedHandler == SIG_ERR) g_fpu.savedHandler = SIG_DFL;
    g_fpu.savedMasks = _control87(0, 0) & kGuardControl;
    _control87(kFaultMasks | _PC_53, kGuardControl);
    FpuGuard().active = 1;
  }
  _clearfp();
}

void FpuGuardRemove() {
  if (!FpuGuard().active) return;
  _clearfp();
  _control87(g_fpu.savedMasks, kGuardControl);
  signal(SIGFPE, g_fpu.savedHandler);
  g_fpu.savedHandler = SIG_DFL;
  FpuGuard().active = 0;
}

int FpuTakePendingFault() {
  if (!(_statusfp() & kFaultStatus)) return 0;
  _clearfp();
  return 1;
}

// A failing math function may have returned 0 through the hook (flagged), and
// the x87 flags are cheap to read here.
void FpuEvaluationBegin() { FpuGuardInstall(); }

int FpuEvaluationEnd() {
  int fault = FpuTakePendingFault();
  FpuGuardRemove();
  return fault;
}
