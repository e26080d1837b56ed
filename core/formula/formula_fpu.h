// The platform part of the formula engine's floating-point guard
// (core/formula/win/formula_fpu_win.cpp, core/formula/posix/formula_fpu_posix.cpp,
// with the per-evaluation share inline in formula_fpu_inline.h next to them).
//
// While the guard is installed, floating-point exceptions are masked, so a
// division by zero or an overflow gives an infinity or NaN instead of a trap,
// and whatever reports a fault (the signal handler, the run time's math-error
// hook) only sets FpuGuard.fault. The formula engine reads that flag and the
// unit's sticky exception flags and turns them into an error result.
#pragma once

#include <csignal>

// What the platform keeps while the guard is installed.
#if defined(_WIN32)
struct FpuPlatformState {
  unsigned savedMasks = 0;             // exception masks and precision before the guard
  void (*savedHandler)(int) = SIG_DFL;  // SIGFPE handler before the guard
  int mathHookRegistered = 0;
};
#else
struct FpuPlatformState {
  int savedTraps = 0;  // traps that were enabled before the guard masked them
};
#endif

struct FpuGuardState {
  volatile std::sig_atomic_t fault = 0;   // set by the signal and math-error hooks
  volatile std::sig_atomic_t active = 0;  // the guard is installed
  FpuPlatformState platform;
};
// One per module; inline, since every evaluation reaches it.
inline FpuGuardState& FpuGuard() {
  static FpuGuardState state;
  return state;
}

// Masks the invalid, zero-divide and overflow exceptions (remembering the
// caller's masks the first time), installs the platform's hooks and clears
// the pending exception flags.
void FpuGuardInstall();
// Clears the pending flags, restores the remembered masks and hooks.
void FpuGuardRemove();
// 1 when the unit shows a pending invalid, zero-divide or overflow exception
// (which is then cleared), else 0.
int FpuTakePendingFault();

// The guard around one formula evaluation: installs it as FpuGuardInstall
// does, and at the end removes it and reports a fault that only the unit's
// flags show. Each platform does no more here than it needs, and inline,
// since this runs for every record of every calculated channel:
//   void FpuEvaluationBegin();
//   int FpuEvaluationEnd();
#if defined(_WIN32)
#include "core/formula/win/formula_fpu_inline.h"
#else
#include "core/formula/posix/formula_fpu_inline.h"
#endif
