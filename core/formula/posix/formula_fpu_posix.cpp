// Floating-point guard of the native build (glibc, x87 or SSE).
//
// No SIGFPE handler is installed here: with the exceptions masked none is
// raised, and a handler that returns from a synchronous SIGFPE would only
// resume the faulting instruction again. The sticky flags tell the engine
// what happened.
//
// The guard is taken around every formula evaluation, so the flag tests are
// read straight from the units' status registers on x86 instead of through
// the library calls, which cost more than a short formula.
#include <cfenv>

#include "core/formula/formula_fpu.h"

FpuGuardState FpuGuard;

namespace {

constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

struct PosixFpuState {
  int savedTraps = 0;  // traps that were enabled before the guard masked them
};
PosixFpuState g_fpu;

#if defined(__x86_64__)
// Doubles are computed in SSE here (the C library's math functions too), so
// MXCSR holds the flags; FE_* share their bit positions with it.
inline int PendingFaults() { return static_cast<int>(__builtin_ia32_stmxcsr()) & kFaultFlags; }
#else
inline int PendingFaults() { return fetestexcept(kFaultFlags); }
#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// Traps enabled for the fault flags, from the x87 control word (the masks sit
// at the flags' bit positions). feenableexcept sets it together with MXCSR,
// and reading it does not wait for the SSE unit as reading MXCSR does.
inline int EnabledTraps() {
  unsigned short control;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return ~static_cast<int>(control) & kFaultFlags;
}
#else
inline int EnabledTraps() { return fegetexcept() & kFaultFlags; }
#endif

void FpuGuardInstall() {
  if (!FpuGuard.active) {
    g_fpu.savedTraps = EnabledTraps();
    if (g_fpu.savedTraps) fedisableexcept(g_fpu.savedTraps);
    FpuGuard.active = 1;
  }
  // Clearing costs more than testing; most of the time nothing is pending.
  if (PendingFaults()) feclearexcept(kFaultFlags);
}

// Pending flags stay as they are: the next installation clears them.
void FpuGuardRemove() {
  if (!FpuGuard.active) return;
  if (g_fpu.savedTraps) {
    feclearexcept(kFaultFlags);  // an enabled trap would fire on a pending flag
    feenableexcept(g_fpu.savedTraps);
  }
  g_fpu.savedTraps = 0;
  FpuGuard.active = 0;
}

int FpuTakePendingFault() {
  if (!PendingFaults()) return 0;
  feclearexcept(kFaultFlags);
  return 1;
}

// SSE arithmetic and the C library's math functions report every fault the
// engine cares about as an infinity or NaN, which the engine tests after each
// step; the sticky flags would tell nothing more, and reading them stalls
// until every pending SSE operation has finished. So an evaluation only masks
// the traps.
void FpuEvaluationBegin() {
  if (FpuGuard.active) return;
  g_fpu.savedTraps = EnabledTraps();
  if (g_fpu.savedTraps) fedisableexcept(g_fpu.savedTraps);
  FpuGuard.active = 1;
}

int FpuEvaluationEnd() {
  FpuGuardRemove();
  return 0;
}
