// The per-evaluation share of the native build's floating-point guard
// (included by core/formula/formula_fpu.h).
//
// SSE arithmetic and the C library's math functions report every fault the
// engine cares about as an infinity or NaN, which the engine tests after each
// step; the sticky flags would tell nothing more, and reading them stalls
// until every pending SSE operation has finished. So an evaluation only masks
// the traps.
#pragma once

#include <cfenv>

constexpr int kFpuFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

#if defined(__x86_64__) || defined(__i386__)
// Traps enabled for the fault flags, from the x87 control word (the masks sit
// at the flags' bit positions). feenableexcept sets it together with MXCSR,
// and reading it does not wait for the SSE unit as reading MXCSR does.
inline int FpuEnabledTraps() {
  unsigned short control;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return ~static_cast<int>(control) & kFpuFaultFlags;
}
#else
inline int FpuEnabledTraps() { return fegetexcept() & kFpuFaultFlags; }
#endif

inline void FpuEvaluationBegin() {
  FpuGuardState& guard = FpuGuard();
  if (guard.active) return;
  guard.platform.savedTraps = FpuEnabledTraps();
  if (guard.platform.savedTraps) fedisableexcept(guard.platform.savedTraps);
  guard.active = 1;
}

inline int FpuEvaluationEnd() {
  FpuGuardState& guard = FpuGuard();
  if (guard.platform.savedTraps)
    FpuGuardRemove();  // the traps come back on a clean unit
  else
    guard.active = 0;
  return 0;
}
