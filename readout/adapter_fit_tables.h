// The decimal position and function-table row of each adapter function code
// and range code, for family I and for the other families (families A and
// R), installed for the fitting of adapter samples (SetAdapterFitTables).
#pragma once

#include "readout/sample_fit.h"

const AdapterFitTables& AdapterFitTableData();
