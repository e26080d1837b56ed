// The text protocol some family I meters speak on the bus line: a meter is
// selected with "ADDR n", commands are lines ending in CR LF, answers lines
// ending in LF (or binary blocks of a known size). Selection and
// identification (models 74C and 73), the live reading, clearing memories
// and reading a meter's memory into its text image.
//
// None of these runs on a modem link (ConnectionType 1).
#pragma once

#include <cstdint>
#include <vector>

#include "protocols/bus_link.h"

enum AnswerKind : int { kAnswerNone = 0, kAnswerOk = 1, kAnswerData = 2, kAnswerError = 3 };

struct LineFunctionRow {
  const char* Keyword;
  const char* Unit;
  int Function;
  int LowestPower;
  int PowerOffset;
};
extern const LineFunctionRow kLineFunctionTable[13];
extern const LineFunctionRow kRecordFunctionTable[30];
extern const LineFunctionRow kShortFunctionTable[8];

// The live reading's state: the function code of the reading, in 64 bytes.
struct LiveReadingState {
  int32_t Function = 0;
  uint8_t Spare[60] = {};
};
static_assert(sizeof(LiveReadingState) == 64, "live reading state is 64 bytes");

// The state of the line protocol, one for the program.
struct LineProtocolState {
  uint32_t LastActivity = 0;
  int Selected = 0;
  // The selected family's leading-digit limit (3, 6 or 0 for none) for
  // FormatAsciiValue.
  int LeadingDigitLimit = 0;
};
LineProtocolState& LineState();
void ResetLineState();

// Progress of a memory read: address, fraction done 0..1; non-zero cancels.
using MemProgress = int (*)(int address, double fraction);

int SendCmdLine(BusLink* link, const char* format, ...) __attribute__((format(printf, 2, 3)));
int SendCmdBytes(BusLink* link, const uint8_t* bytes, int count);
// size < 0: a binary answer of exactly -size bytes.
int ReadAnswerLine(BusLink* link, char* buffer, int size);
int SelectAsciiDevice(BusLink* link, int address);
void DeselectAsciiDevices(BusLink* link);
// text is trimmed in place; out gets at most 18 bytes.
void FormatAsciiValue(char* text, char* out, int row, int selector);
int QueryAsciiReading(BusLink* link, char* out, LiveReadingState* state);
int ReadAsciiValue(BusLink* link, int address, char* out, LiveReadingState* state);
void ClearAsciiMemories(BusLink* link);
int ReadAsciiMemSize(BusLink* link, int address, int32_t* size);
// The meter's memory as a text image ("K74C01", length, time block,
// identification, records). An empty memory gives 1 with an empty image.
int ReadAsciiMemory(BusLink* link, int address, std::vector<uint8_t>* image, MemProgress progress);

enum : int { kTextImageHead = 44, kMaxTextImageData = 2048000, kMaxRecordSize = 256000 };
