// The program's side of the family K and O memory read-out and of the
// harmonic spectra: the message boxes, texts and views that the portable
// read-out code asks for.
#pragma once

#include "readout/harmonics_file.h"
#include "readout/mem_exports.h"

// The conversion UI of the program (messages without owner).
SpectrumUi& ProgramSpectrumUi();
// The export UI of the program: save dialog, title dialog 3402, messages and
// the automatic mode's result name and status bits.
MemExportUi& ProgramMemExportUi();
// The live harmonics of the family R meter behind the first active channel
// become the data file; 1 when it was written.
int LiveHarmonicsCapture();
// Installs the program's side of the conversion of families A, I and R.
void InstallConversionHost();
// The reset of the recording trigger that a new file of the read-out starts
// with; the program installs it (the trigger belongs to its dispatcher).
void SetReadoutTriggerReset(void (*reset)());
