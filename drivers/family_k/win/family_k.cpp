// Identity of the family K driver library.
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'K', 10, text_id::kFamilyNameK, "VELTD_K driver 1.0"};
