// The family I driver's line link to its two text-speaking instruments, the
// calibrator 74C and the meter 73I: one command line and its
// acknowledgement, queries with a reply line, the search for the
// instruments, and the command lines of their set-up dialog. Lines go out
// with CR LF; an answer ends after 100 ms of silence.
#pragma once

#include <cstdint>

#include "protocols/bus_link.h"

namespace family_i {

struct LineLinkState {
  uint32_t lastActivity = 0;    // tick of the last send or received byte
  uint32_t firstByteLimit = 500;
  int model = 0;                // 0 calibrator 74C, 1 meter 73I
  void (*busyWarning)() = nullptr;  // shows "instrument busy" (the dialog's box)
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

// Command lines (1 acknowledged, 0 not).
int SendSensRange(BusLink& link, int function, int range);
int SendSensRangeHv(BusLink& link, int function, int range);
int SendSensFunction(BusLink& link, int function, int range, int voltageClass);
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

// The index of the reply's first field in a word list (case-insensitive);
// -1 and 0 when it is not there.
int QueryTextChoice(BusLink& link, const char* query, const char* const* words, int count, int* index);
// The instrument's status: 74C four raw bytes, 73I six hex digits (3 bytes).
int ReadStatus(BusLink& link, uint8_t* bytes);

// The word lists of the two models.
const char* MeasuringFunctionWord(int model, int index);
const char* SensorName(int sensor);
const char* VoltageClassText(int index);

}  // namespace family_i
