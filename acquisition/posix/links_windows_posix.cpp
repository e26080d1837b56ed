// Window-bound parts of the links in the native build, which has no windows.
#include "acquisition/acq_session.h"
#include "acquisition/driver_host.h"

WindowRef GetMsgBoxParent(WindowRef window) { return window; }

void* AdrTabDialogProc() { return nullptr; }
