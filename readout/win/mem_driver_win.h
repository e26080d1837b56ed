// The loaded family K or O driver library's memory entry points, bound by
// name at every call.
#pragma once

#include "readout/mem_records.h"

MemRecordDriver& ProgramMemDriver();
// The channel set-up's name of a family K data point: 1 with the driver's
// description, 0 when the driver has none.
int DriverDataPointName(int code, char* out, int size);
