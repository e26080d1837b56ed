// The box of the line link: an instrument that answers a command with "in
// progress" is busy, which the user learns from a warning (text 24512,
// caption 24506) owned by the window that has the focus.
#include <windows.h>

#include "common/win/driver_dialogs.h"
#include "drivers/family_i/portable/line_commands.h"

namespace {

void ShowInstrumentBusy() { ShowWarning(24512, 24506, family_i::LineLink().texts); }

// Installed when the library's static objects are built (at attach).
struct InstallLinePrompts {
  InstallLinePrompts() { family_i::LineLink().busyWarning = &ShowInstrumentBusy; }
};
InstallLinePrompts g_installLinePrompts;

}  // namespace
