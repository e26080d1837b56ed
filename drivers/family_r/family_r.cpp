// Identity of the family R driver library.
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'R', 17, text_id::kFamilyNameR, "VELTD_R driver 1.0"};
