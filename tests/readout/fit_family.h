// A family's tables as the memory conversions fit values to them, taken
// straight from the tables rather than from the selected family.
#pragma once

#include "core/model/function_tables.h"
#include "readout/sample_fit.h"

inline FitFamily FitFamilyOf(const FamilyTables& t, int family, int digits) {
  FitFamily f;
  f.digits = digits;
  f.limitCount = t.Display.MaxDisplayCount;
  f.limitValue = t.Display.BaseDigitPlus;
  f.family = family;
  f.functions = t.Functions;
  f.functionCount = t.FunctionCount;
  f.quantities = t.Quantities;
  f.quantityCount = t.QuantityCount;
  return f;
}
