// The constant measuring-function, quantity and display-constant tables of
// the instrument families A, I, K, O and R.
#pragma once

#include "core/model/reading_types.h"

struct FamilyTables {
  const FunctionEntry* Functions;  // n + 1 rows
  int FunctionCount;               // entry count n ("LUT" at n - 1, "CAL" at n)
  const QuantityEntry* Quantities;
  int QuantityCount;
  FamilyDisplayConstants Display;
};

// The tables of a family, or nullptr for a family that has none.
const FamilyTables* FamilyTablesOf(int family);

// The tables of each family, defined one file per family.
extern const FamilyTables kTablesFamilyA;
extern const FamilyTables kTablesFamilyI;
extern const FamilyTables kTablesFamilyK;
extern const FamilyTables kTablesFamilyO;
extern const FamilyTables kTablesFamilyR;
// Family K's tables as a file of its stored event curves reads them: the
// same rows, its volts and amperes signed (instantaneous samples).
extern const FamilyTables kTablesFamilyKCurves;

// Quantity tables; families I and R share one.
extern const QuantityEntry kQuantitiesFamilyA[];
extern const QuantityEntry kQuantitiesFamilyI[];
extern const QuantityEntry kQuantitiesFamilyK[];
extern const QuantityEntry kQuantitiesFamilyO[];
