// Set-up files of the calibrator 74C ("k74") and the meter 73I ("K73"), and
// the print-out of their set-up: a settings file of key=value lines, one
// section per table, the selected range of each range table, and a comment
// of up to five lines.
#pragma once

#include <string>

#include "common/print_surface.h"
#include "drivers/family_i/portable/mdp_file.h"

namespace family_i {

// Writes the model's tables, the range selections and the comment (the
// External Reference first brought into the unit "Unit" names). false when a
// line could not be written.
bool SaveCalibratorSetupFile(ProfileFile& file, const std::string& comment);
// Reads what the file holds into the model's tables; reset: the tables and
// the comment start from their defaults. Missing keys and values that are
// no number, not one of a list's choices or outside a number's limits leave
// the entry as it was; a range selection is limited to the table's ranges.
// Always 1.
int LoadCalibratorSetupFile(ProfileFile& file, bool reset, std::string* comment);

// The set-up print job: the model's tables under their titles. 1 printed,
// 0 when the job did not start.
int PrintCalibratorSetup(PrintSurface* surface, const std::string& title);

}  // namespace family_i
