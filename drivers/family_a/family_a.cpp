// Identity of the family A driver library.
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'A', 0, text_id::kAdapterFamilyName, "VELTD_A driver 1.0"};
