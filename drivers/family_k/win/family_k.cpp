// Identity of the family K driver library, and the link's lamp and traffic
// log reaching the main program's port lamp and the trace file.
#include "common/text_ids.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/win/print_win.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'K', 10, text_id::kFamilyNameK, "VELTD_K driver 1.0"};

namespace {

void LinkLamp(int state) { FrameSetCommLed(state); }
void LinkTrace(const char* text) { DebugTrace("%s", text); }

struct LinkHooks {
  LinkHooks() {
    BusLink().lamp = LinkLamp;
    BusLink().trace = LinkTrace;
  }
};
LinkHooks g_linkHooks;

}  // namespace

// Keeps the main program's printer callback for the printouts.
extern "C" void* __stdcall PRINTERDCFUN(void* callback) {
  SetPrinterDcCallback(reinterpret_cast<GetPrinterDcFn>(callback));
  return callback;
}
