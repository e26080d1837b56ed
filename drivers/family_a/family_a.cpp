// Identity of the family A driver library, and its start-up: the library's
// C time functions work in GMT, and it reads the user's decimal separator.
#include <cstdlib>
#include <ctime>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'A', 0, text_id::kAdapterFamilyName, "VELTD_A driver 1.0"};

namespace {
// The frame owns the library's DllMain; the family's own start-up runs when
// the library's static objects are built, which is at DLL_PROCESS_ATTACH.
struct FamilyStart {
  FamilyStart() {
    _putenv("TZ=GMT0");
    _tzset();
    ReadDecimalSeparator();
  }
};
FamilyStart g_familyStart;
}  // namespace
