// Scanner set-up files ("scn"): a settings file of key=value lines with
// sections for the parameters, the trigger, the sensor, the four channels
// and a comment of up to five lines. Values are the tables' whole numbers
// (a choice, a number times 10^decimals, seconds of a span or of a date).
#pragma once

#include <string>

#include "drivers/family_i/portable/mdp_file.h"

namespace family_i {

// Writes the three tables, the four channel sections and the comment (the
// External Reference first brought into the unit "Unit" names). false when a
// line could not be written.
bool SaveScannerSetupFile(ProfileFile& file, const std::string& comment);
// Reads a file into the tables. reset: the tables and the comment start from
// their defaults (now: the PC time for them). A channel is taken only when
// all seven of its keys are numbers; the general tables entry by entry until
// the first key that is missing or no number. A value that is not one of a
// list's choices or lies outside a number's limits is not taken. 1 loaded,
// 0 stopped at a missing or bad key (what was read before stays).
int LoadScannerSetupFile(ProfileFile& file, bool reset, std::string* comment, int64_t now);

}  // namespace family_i
