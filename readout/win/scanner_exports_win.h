// The family I driver's scanner exports, bound by name in the loaded driver
// library for one conversion. The memory image crosses as a movable global
// block that lives as long as the driver's decoder context made from it.
#pragma once

#include <memory>

#include "readout/multi_device.h"

// Null when the loaded library lacks STARTCVRTSCAN, SELECTSCANFILE or
// NEXTCVRTSCAN.
std::unique_ptr<ScannerExports> BindDriverScannerExports();
