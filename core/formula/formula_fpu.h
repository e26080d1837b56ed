// The platform part of the formula engine's floating-point guard
// (core/win/formula_fpu_win.cpp, core/posix/formula_fpu_posix.cpp).
//
// While the guard is installed, floating-point exceptions are masked, so a
// division by zero or an overflow gives an infinity or NaN instead of a trap,
// and whatever reports a fault (the signal handler, the run time's math-error
// hook) only sets FpuGuard.fault. The formula engine reads that flag and the
// unit's sticky exception flags and turns them into an error result.
#pragma once

#include <csignal>

struct FpuGuardState {
  volatile std::sig_atomic_t fault = 0;   // set by the signal and math-error hooks
  volatile std::sig_atomic_t active = 0;  // the guard is installed
};
FpuGuardState& FpuGuard();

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
// flags show. Each platform does no more here than it needs, since this runs
// for every record of every calculated channel.
void FpuEvaluationBegin();
int FpuEvaluationEnd();
