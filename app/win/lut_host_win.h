// The linearisation tables' host in the program.
#pragma once

// Installs the program's message boxes and run state for the tables.
void InstallLutHost();
// Main timer: shows a deferred function-mismatch message and clears the
// message marks when the run state has returned to idle.
void LutTimerStep();
