// The demonstration settings export: while the main program's show runs,
// its settings reader asks this library for every key.
#include <windows.h>

#include "drivers/frame/core/demo_settings.h"
#include "drivers/frame/driver_frame.h"

extern "C" void __stdcall DemoSetup(const char* key, char* out, int size) {
  DemoSetupLookup(DriverFamily.letter, key, out, size);
}
