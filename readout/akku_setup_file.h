// The adapter unit set-up file (".MDK"): one unit's recording set-up as
// text lines, and the rules the set-up dialog applies to typed trigger
// values and times.
//
// The set-up fields live in the unit's AkkuUnit record under these names
// (byte offsets within its 110 bytes):
//
//   byte   AkkuUnit field       set-up meaning
//   4      Rate                 rate index
//   5      Hysteresis           change class
//   6      LimitFlag            limit flag
//   9      NewGeneration        extended unit (not 0)
//   10-14  Label                label characters
//   15     LabelFlag            label flag
//   29     Trigger              trigger mode
//   30     TriggerMode          trigger level
//   31     Parameter10          start flag
//   32     Parameter8           duration flag
//   33-38  Start                first trigger value: sign, five digits
//   39-44  Duration             second trigger value: sign, five digits
//   45-55  Parameter7           start time: [2] second units ... [7] hour tens, [8] day
//   56-66  Parameter6           duration: the same layout
//   67-74  Clock                unit clock
//   75     Weekday              unit clock weekday
//   77     Parameter1Flag       clock flag (0: shown with "~")
#pragma once

#include <string>

#include "protocols/akku_protocol.h"

constexpr const char* kAkkuSetupFirstLine = "AKKU setup 4.0";
// The characters of unit labels.
constexpr const char* kAkkuLabelChars = "0123456789AbCdEFGHiJkLMnoPqrStuvwxYZ_";

// The unit's set-up as the file's text (lines end with CR LF; the last
// line has none).
std::string FormatAkkuSetup(const AkkuUnit& unit);

// Reads a set-up text into the unit: 1, or 0 when the first line is not the
// set-up file's (the unit is left as it was).
int ParseAkkuSetup(const char* text, AkkuUnit* unit);

// A typed trigger value (edit 4220 or 4229) into sign and five digits:
// a leading "-" makes it negative, "+" and blanks are skipped, digits fill
// up to five positions, anything else or a sign after a digit ends it.
void ParseTriggerValueText(const char* text, uint8_t value[6]);

// A typed time "hours:minutes": hours 0 to 23 and minutes 0 to 59, others 0.
void ParseHoursMinutes(const char* text, int* hours, int* minutes);
