// Linearisation tables: per input channel up to 80 points (input, output)
// for one measuring function of the instrument. Readings of that function are
// turned, by piecewise-linear interpolation, into the table's output quantity,
// shown under the table's label. The numbers are fixed-point decimals of the
// family's D display digits, never doubles, so that a table gives the same
// digits on every machine.
//
// Tables 0..9 belong to the input channels, table 10 is the working table of
// the table dialog. The Active flag, the label and the file name of tables
// 0..9 are the settings' entries (key "lut<n>"), so that the settings file
// writes what the tables hold.
#pragma once

#include <cstdint>

#include "acquisition/live_records.h"
#include "core/model/reading_types.h"
#include "core/settings/settings_state.h"

using WindowRef = void*;

enum : int { kLutMaxPoints = 80, kLutTableCount = 11, kLutWorkTable = 10, kLutLineLimit = 99 };

// A fixed-point number: the integer part and the fraction in units of
// 10^-(D-1). Both carry the sign.
struct FixedPair {
  int32_t Frac;
  int32_t Int;
};

struct LutPoint {
  FixedPair In;      // the input as written
  FixedPair InCopy;  // the same, used for the segment
  FixedPair Out;     // the output as written
  int32_t InPos;     // digits before the point of the input, minus one
  int32_t OutPos;
  int32_t OutScaled;  // output as a scaled integer at OutPos
  int32_t OutPosCopy;
  int32_t SegInPos;  // decimal position of the segment's inputs
  int32_t SegIn;
  int32_t SegOutPos;
  int32_t SegOut;
  double Slope;  // change of SegOut per unit of SegIn (1.0 at the reference point)
};
static_assert(sizeof(LutPoint) == 64, "a table point is 16 words");

struct LutPoints {
  int32_t PointCount;
  int32_t Function;  // the table's function (FunctionEntry row); 0 none
  LutPoint Points[kLutMaxPoints];
};

// The points of table t (0..10) and its Active flag, label and file name.
LutPoints& LutTablePoints(int table);
LutEntry& LutTableInfo(int table);
// Empties a table: no points, no function, no label, switched off.
void ClearLutTable(int table);
// Forgets an input channel's table when the instrument family changes: the
// table emptied as by ClearLutTable and its file name too, so that the
// settings no longer name a table made for the old family's readings.
void ClearChannelLut(int channel);

// Message answers and kinds of LutHost::Message.
enum : int {
  kLutMsgError = 0,
  kLutMsgWarning = 1,
  kLutMsgInfo = 2,
  kLutMsgYesNo = 3,
  kLutMsgYesNoCancel = 4,
};
enum : int { kLutAnswerCancel = -1, kLutAnswerNo = 0, kLutAnswerYes = 1 };

// What the tables need from the program: message boxes by text id and the
// run state.
class LutHost {
 public:
  virtual ~LutHost() = default;
  // Shows text id with up to two text arguments; returns the answer of the
  // question kinds.
  virtual int Message(WindowRef parent, int id, int kind, const char* a1, const char* a2) = 0;
  // A data file is open or an online measurement runs.
  virtual int Busy() = 0;
  // The current data are not plain readings: "PDA" for the recorded types
  // that carry none, "FFT" for harmonic data. 0 for ordinary data.
  virtual const char* SpecialDataName() = 0;
};
// The host until the program installs its own (and in the native tests):
// it shows nothing, answers Yes and is always idle.
class DefaultLutHost : public LutHost {
 public:
  int Message(WindowRef, int, int, const char*, const char*) override { return kLutAnswerYes; }
  int Busy() override { return 0; }
  const char* SpecialDataName() override { return nullptr; }
};
LutHost* SetLutHost(LutHost* host);  // nullptr: the default; returns the old one
LutHost& LutHostRef();

// Message state: LutMsgState 0 nothing pending, 1 message 6103 deferred to the
// main timer, 2 shown; LutQuestionAsked 1 once question 6104 was asked in
// this idle period.
struct LutMessageState {
  int LutMsgState = 0;
  int LutQuestionAsked = 0;
  char Names[2][16] = {};  // the reading's and the table's function as noted for 6103
};
LutMessageState& LutMessages();
// The run state returned to idle: both marks are cleared.
void ResetLutMessages();

// Fixed-point helpers at the family's D digits.
FixedPair SplitFixed(int32_t scaled, int pos);
int32_t JoinFixed(FixedPair value, int pos);
int CompareFixed(FixedPair a, FixedPair b);

int ParseLutNumber(const char* text, FixedPair* out, int* pos);
int ParseLutLine(WindowRef parent, int table, const char* line);
int PrepareLut(WindowRef parent, int table);
int PrefixDistance(int a, int b);
int CheckLutFunction(int channel, int function);
void ShowLutMismatch();
int LinearizeReading(int channel, ReadingRec& reading);
int ApplyLutToSample(int channel, SampleValue& value);
int FormatLutText(char* out, int size, int table);
int SaveLutFile(WindowRef parent, const char* path, int channel);
// path: in the name, out the full path (kMaxPath characters).
int LoadLutFile(WindowRef parent, char* path, int channel);
// Reads a ".MDL" header line: count, unit word and the whole label (blanks
// inside it kept, at most 8 characters). 1 when it has all three.
int ParseLutHeader(const char* line, int* count, char* unit, int unitSize, char* label);

// Text ids of the tables.
namespace text_id {
constexpr int kLutFileNotOpened = 6001;  // %s: path
constexpr int kLutFileNotCreated = 6003;
constexpr int kLutFileWriteError = 6004;
constexpr int kLutFileInvalid = 6006;     // %s file name, %s ".MDL"
constexpr int kLutFunctionMismatch = 6103;  // %s reading's function, %s table's function
constexpr int kLutUseTables = 6104;
constexpr int kLutTooManyPoints = 7230;
constexpr int kLutBadNumber = 7231;     // %s word, %s point number
constexpr int kLutNotIncreasing = 7232;  // %s point number
constexpr int kLutSaveChanges = 7233;
}  // namespace text_id
