// The family I driver's line link to its two text-speaking instruments, the
// calibrator 74C and the meter 73I: one command line and its
// acknowledgement, queries with a reply line, the search for the
// instruments, and the command lines of their set-up dialog. Lines go out
// with CR LF; an answer ends after 100 ms of silence.
#pragma once

#include <cstdint>

#include "common/driver_text.h"
#include "protocols/bus_link.h"

namespace family_i {

struct LineLinkState {
  uint32_t lastActivity = 0;    // tick of the last send or received byte
  uint32_t firstByteLimit = 500;
  int model = 0;                // 0 calibrator 74C, 1 meter 73I
  void (*busyWarning)() = nullptr;  // shows "instrument busy" (the dialog's box)
  // The string callback of the dialog that runs the line commands, for the
  // texts of that box; the dialog sets it when it opens.
  LoadStringFn texts = nullptr;
};
LineLinkState& LineLink();
void ResetLineLink();

int K74cSendLine(BusLink& link, const char* text);
// 0 a line (lower case, without trailing CR and LF), -1 no answer, -2 read
// error, -3 line too long.
int K74cGetLine(BusLink& link, char* buffer, int size);
// Exactly count raw bytes: 0, -1 time-out, -2 read error.
int K74cGetBytes(BusLink& link, uint8_t* buffer, int count);
// 0 acknowledged, -2 send failed or no answer, -3 not acknowledged twice,
// -4 instrument busy.
int SendCommandLine(BusLink& link, const char* text);
// 0 a reply, or the negative code of K74cGetLine, -2 when the send failed.
int QueryLine(BusLink& link, const char* text, char* reply, int size);
int SelectAddress(BusLink& link, int address);
// Instruments of the selected model found; their addresses into list.
int SearchAsciiDevices(BusLink& link, uint8_t* list);

// Command lines (1 acknowledged, 0 not). A range is the full scale of the
// range (a number text on the line); a negative one is the automatic range.
int SendSensRange(BusLink& link, int function, double range);
int SendSensRangeHv(BusLink& link, int function, double range);
int SendSensFunction(BusLink& link, int function, double range, int voltageClass);
int SendTempSensor(BusLink& link, int sensor);
int SendSensFunctionOnly(BusLink& link, int function);
int ClearMemoryLine(BusLink& link);
int SendLine(BusLink& link, const char* text);
int SetDefaults(BusLink& link);
int ResetInstrument(BusLink& link);
// Clock fields of a calendar time: "SET:TIME hh:mm:ss" then
// "SET:DATE dd.mm.yy".
struct LineClock {
  int year, month, day, hour, minute, second;
};
int SetClockLine(BusLink& link, const LineClock& clock);
// Every instrument that answers its "ADDR n" gets the PC's wall clock.
int SetAllClocksLine(BusLink& link);

// A setting command and its word ("SET:TEMP:UNIT " and "F"), as the dialog
// takes them from its text table.
int SendTextPair(BusLink& link, const char* command, const char* word);

// Lines with numbers (number text: a mantissa from 0.1 to below 1 and an
// exponent, fifteen as "0.15E+2").
int SendTextValue(BusLink& link, const char* command, double value);
// Program functions 0 U, 1 R, 2 T, 3 ISINK, 4 ISOUR; sensor by SensorName.
int SetRamp(BusLink& link, int function, int sensor, int mode, double t1, double t2, double t3, double start,
            double end);
int SetInterval(BusLink& link, int function, int sensor, int mode, double t1, double count, double start,
                double end);
// Source functions 0 VOLT, 1 RES, 2 TEMP, 3 CURR:ISINK, 4 CURR:ISOUR.
int SetSource(BusLink& link, int function, int sensor, double value);
// The reply's first field as a number (an empty query asks nothing: 1).
int QueryNumber(BusLink& link, const char* query, double* value);
// The output value; 0.0 when it is not a number or the query failed.
int ReadOutput(BusLink& link, double* value);

// The index of the reply's first field in a word list (case-insensitive);
// -1 and 0 when it is not there.
int QueryTextChoice(BusLink& link, const char* query, const char* const* words, int count, int* index);
// The instrument's status: 74C four raw bytes, 73I six hex digits (3 bytes).
int ReadStatus(BusLink& link, uint8_t* bytes);

// Readers of the instrument's set-up replies. Reply fields are separated by
// commas, tabs, CRs and blanks; words are compared case-insensitively.
//
// The clock: "TIME?" (h:m:s) and "DATE?" (year, month, day with '.' or '/')
// added into calendar seconds since 1970. 1 / 0.
int ReadClockLine(BusLink& link, int64_t* time);
// "SET?": the index of the setting word among the model's eleven (-1 when
// unknown), then for the model's temperature word the sensor (-1 unknown),
// else the range full scale (-1.0 when not a number), the 73I's voltage
// class (0 when absent) and the output word (0 VDC, 1 R, 2 TEMP, 3 ISINK,
// 4 ISOURCE; 0 when absent). 0 only when the query failed.
int ReadSettings(BusLink& link, int* function, int* sensor, double* range, int* source, int* voltageClass);
// "READ:RAMP": program function (0 U, 1 R, 2 TEMPERATURE, 3 ISINK,
// 4 ISOUR), for a temperature ramp the sensor, for the others but R a range
// field that is skipped, then START, END, T1, T2, T3 and the repetition (0
// ONCE, 1 REP). An unknown function or repetition word or a missing number
// fails; what was read before the failure stays in the outputs.
int ReadRamp(BusLink& link, int* function, int* sensor, int* mode, double* t1, double* t2, double* t3, double* start,
             double* end);
// "READ:INT": as the ramp, then START, END, NUMS (a whole number, truncated),
// T1 and the stepping (0 MAN, 1 AUTO; an unknown or missing word is MAN).
int ReadInterval(BusLink& link, int* function, int* sensor, int* mode, double* t1, int* count, double* start,
                 double* end);

// The word lists of the two models.
const char* MeasuringFunctionWord(int model, int index);
const char* SensorName(int sensor);
const char* VoltageClassText(int index);

}  // namespace family_i
