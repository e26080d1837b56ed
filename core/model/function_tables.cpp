// Look-up of a family's constant tables.

#include "core/model/function_tables.h"

// Family K gets its ordinary tables here; kTablesFamilyKCurves is never returned, so readers of
// stored curves must name it directly.
const FamilyTables* FamilyTablesOf(int family) {
  switch (family) {
    case kFamilyA: return &kTablesFamilyA;
    case kFamilyI: return &kTablesFamilyI;
    case kFamilyK: return &kTablesFamilyK;
    case kFamilyO: return &kTablesFamilyO;
    case kFamilyR: return &kTablesFamilyR;
    default: return nullptr;
  }
}
