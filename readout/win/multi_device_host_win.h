// The program's side of the multi-device conversion: the driver's scanner and
// logger decoders, dialog 6071, message boxes, temporary files and the wait
// cursor.
#pragma once

// Installs the program's host of the conversion.
void InstallMultiDeviceHost();
// Points the dump file loader at the loaded driver's family R decoders
// (DECODE_ENERGY, DECODE_ULTRA) and the trace switch, before an entry is
// loaded.
void PrepareDumpEntryLoading();
