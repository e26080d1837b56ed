// The linearisation tables' host in the program.
#pragma once

// Installs the program's message boxes and run state for the tables.
void InstallLutHost();
// Main timer: shows a deferred function-mismatch message. (Closing the data
// clears the marks: command 1004 and 1062.)
void LutTimerStep();
