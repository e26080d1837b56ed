// Identity of the family I driver library.
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'I', 8, text_id::kFamilyNameI, "VELTD_I driver 1.0"};
