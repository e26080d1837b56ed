// The per-evaluation share of the Windows build's floating-point guard
// (included by core/formula/formula_fpu.h).
//
// A failing math function may have returned 0 through the math-error hook
// (flagged), and the x87 flags are cheap to read here, so an evaluation
// installs the whole guard and reads the flags at its end.
#pragma once

inline void FpuEvaluationBegin() { FpuGuardInstall(); }

inline int FpuEvaluationEnd() {
  const int fault = FpuTakePendingFault();
  FpuGuardRemove();
  return fault;
}
