// The questions of the data-point table: a value outside its limits is
// refused with a warning (text 27610, caption 27611), and a value whose
// dependent values would leave their limits is confirmed first (question
// 27612). Both boxes are owned by the window that has the focus and take
// their texts from the driver's string callback.
#include <windows.h>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"

namespace {

void WarnOutOfLimits(int textId, int titleId) { ShowWarning(textId, titleId, DriverTexts()); }
int AskToLimitDependents(int textId, int titleId) { return AskYesNo(textId, titleId, DriverTexts()); }

// Installed when the library's static objects are built (at attach).
struct InstallPrompts {
  InstallPrompts() {
    Prompts().warn = &WarnOutOfLimits;
    Prompts().askYesNo = &AskToLimitDependents;
  }
};
InstallPrompts g_installPrompts;

}  // namespace
