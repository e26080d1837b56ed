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

namespace {

#if defined(__x86_64__)
// Doubles are computed in SSE here (the C library's math functions too), so
// MXCSR holds the flags; FE_* share their bit positions with it.
inline int PendingFaults() { return static_cast<int>(__builtin_ia32_stmxcsr()) & kFpuFaultFlags; }
#else
inline int PendingFaults() { return fetestexcept(kFpuFaultFlags); }
#endif

}  // namespace

void FpuGuardInstall() {
  FpuGuardState& guard = FpuGuard();
  if (!guard.active) {
    guard.platform.savedTraps = FpuEnabledTraps();
    if (guard.platform.savedTraps) fedisableexcept(guard.platform.savedTraps);
    guard.active = 1;
  }
  // Clearing costs more than testing; most of the time nothing is pending.
  if (PendingFaults()) feclearexcept(kFpuFaultFlags);
}

// Pending flags stay as they are: the next installation clears them.
void FpuGuardRemove() {
  FpuGuardState& guard = FpuGuard();
  if (!guard.active) return;
  if (guard.platform.savedTraps) {
    feclearexcept(kFpuFaultFlags);  // an enabled trap would fire on a pending flag
    feenableexcept(guard.platform.savedTraps);
  }
  guard.platform.savedTraps = 0;
  guard.active = 0;
}

int FpuTakePendingFault() {
  if (!PendingFaults()) return 0;
  feclearexcept(kFpuFaultFlags);
  return 1;
}
