// The update's downloads through the system's internet client (WinINet): the
// release index into memory, the installer package into a file with the
// progress dialog. The rules they follow (size limit, first-byte checks,
// progress text) are in core/update/update_rules.h.
#pragma once

#include <windows.h>

// Fetches `address`, always from the server. Memory mode (no path): returns a
// malloc'd block the caller frees. File mode (a path, with the progress
// window): writes the file, sending the progress window WM_COMMAND 0 with the
// byte count before each read and dispatching waiting messages, and returns
// the path. `kind` is one of the kinds of update_rules.h. Returns nullptr on
// failure or when the download was cancelled; a partly written file is then
// deleted. Without a progress window the wait cursor shows meanwhile.
void* DownloadUrl(HWND owner, const char* address, long* size, HWND progress, const char* path, int kind);

// The progress dialog's Cancel: the running download stops at its next piece.
void CancelDownload();
