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

// Progress of a memory read: address, fraction done 0..1; non-zero cancels.
using MemProgress = int (*)(int address, double fraction);

// The family R driver's memory exports as the program's driver host offers
// them; a null entry stands for an export the library lacks.
struct FamilyRMemoryExports {
  // MEMINF: bytes in use (0 empty), negative on failure.
  int (*MemInf)(int device) = nullptr;
  // MEMREAD: appends the device's memory to image (which holds the head the
  // caller made) and gives the device's model index. 1 / 0.
  int (*MemRead)(int device, int* model, std::vector<uint8_t>* image, MemProgress progress) = nullptr;
  // GET_ID_TIME: identity (256 characters), date and time (20 each). 1 / 0.
  int (*GetIdTime)(int device, char* identity, char* date, char* time) = nullptr;
};

// The state of the line protocol, one for the program.
struct LineProtocolState {
  uint32_t LastActivity = 0;
  int Selected = 0;
  // The selected family's leading-digit limit (3, 6 or 0 for none) for
  // FormatAsciiValue.
  int LeadingDigitLimit = 0;
  // The selected family (17: family R, whose memories the driver reads).
  int Family = 0;
  FamilyRMemoryExports FamilyR;
};
LineProtocolState& LineState();
// Clears the state; the family and the driver's exports (the program's
// wiring) stay.
void ResetLineState();

int SendCmdLine(BusLink* link, const char* format, ...) __attribute__((format(printf, 2, 3)));
int SendCmdBytes(BusLink* link, const uint8_t* bytes, int count);
// size < 0: a binary answer of exactly -size bytes.
int ReadAnswerLine(BusLink* link, char* buffer, int size);
int SelectAsciiDevice(BusLink* link, int address);
void DeselectAsciiDevices(BusLink* link);
// text is trimmed in place; out gets at most 18 bytes.
void FormatAsciiValue(char* text, char* out, int row, int selector);
// The number of a value word as the display value text: six significant
// digits ("0.151234E+02" is "1.51234E1"), one digit less where the first
// digits exceed the leading-digit limit (3: 300000, 6: 600000; 0 none), the
// exponent moved by the power offset and raised to the lowest power, the
// mantissa giving up a digit for each step. 1 with the text in out (at most
// 18 bytes); 0 with out empty when the word is no finite number.
int FormatValueWord(const char* word, char* out, int lowestPower, int powerOffset, int leadingDigitLimit);
int QueryAsciiReading(BusLink* link, char* out, LiveReadingState* state);
int ReadAsciiValue(BusLink* link, int address, char* out, LiveReadingState* state);
void ClearAsciiMemories(BusLink* link);
// Family R (LineState().Family 17): the driver's MEMINF for device number
// `address`, on any link.
int ReadAsciiMemSize(BusLink* link, int address, int32_t* size);
// The meter's memory as a text image ("K74C01", length, time block,
// identification, records). An empty memory gives 1 with an empty image.
// Family R: the driver's GET_ID_TIME and MEMREAD for device number
// `address`, the records behind the model's marker ("RECVXL:\r\n" ...).
int ReadAsciiMemory(BusLink* link, int address, std::vector<uint8_t>* image, MemProgress progress);

enum : int { kTextImageHead = 44, kMaxTextImageData = 2048000, kMaxRecordSize = 256000, kLineFamilyR = 17 };
