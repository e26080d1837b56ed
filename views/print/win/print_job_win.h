// Printer choice and the one print job that may run at a time: the kept
// printer settings and the print dialogs, the job's start and end, the abort
// procedure and the modeless progress dialogs 3031 and 3032.
#pragma once

#include <windows.h>
