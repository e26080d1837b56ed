// The program's side of the family K and O memory read-out and of the
// harmonic spectra: the message boxes, texts and views that the portable
// read-out code asks for.
#pragma once

#include "readout/spectrum_file.h"

// The conversion UI of the program (messages without owner).
SpectrumUi& ProgramSpectrumUi();
// The live harmonics of the family R meter behind the first active channel
// become the data file; 1 when it was written.
int LiveHarmonicsCapture();
// Installs the program's side of the conversion of families A, I and R.
void InstallConversionHost();
