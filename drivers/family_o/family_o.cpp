// Identity of the family O driver library.
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'O', 14, text_id::kFamilyNameO, "VELTD_O driver 1.0"};
