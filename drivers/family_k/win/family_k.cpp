// Identity of the family K driver library.
#include "common/text_ids.h"
#include "drivers/family_k/win/print_win.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'K', 10, text_id::kFamilyNameK, "VELTD_K driver 1.0"};

// Keeps the main program's printer callback for the printouts.
extern "C" void* __stdcall PRINTERDCFUN(void* callback) {
  SetPrinterDcCallback(reinterpret_cast<GetPrinterDcFn>(callback));
  return callback;
}
