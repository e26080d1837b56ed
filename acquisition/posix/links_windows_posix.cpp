// Window-bound parts of the links in the native build, which has no windows.
#include "acquisition/acq_session.h"
#include "acquisition/driver_host.h"
#include "acquisition/remote_link.h"

WindowRef GetMsgBoxParent(WindowRef window) { return window; }

void* AdrTabDialogProc() { return nullptr; }

// No dialogs here: the remote links keep their default hooks.
void InstallRemoteLinkDialogs() {}
