// The calculated channels: up to ten definitions (name, formula over the
// input channels, unit) with their compiled tokens, their settings and
// ".MDC" file lines, the channel labels every view uses, and the running
// state at a record of the open data that views need before they evaluate
// formulas with DT or a running sum there.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"
#include "core/formula/formula_engine.h"

enum : int {
  kMaxCalcNameLength = 20,
  kMaxCalcUnitLength = 8,
  kMaxCalcFileLine = 165,
  kMaxCalcCheckpoints = 1000,
  kCalcLineSize = 200,  // a buffer for FormatCalcLine
};

// Bits of CalcInputMask: 0..9 inputs, 10 DT, 11 + k the running sum of k.
enum : int32_t { kCalcMaskInputs = 0x3FF, kCalcMaskDt = 0x400 };
inline int32_t CalcRunningSumBit(int k) { return 1 << (11 + k); }

struct CalcDefinition {
  char Name[kMaxCalcNameLength + 1];
  char Formula[kMaxFormulaLength + 1];  // with the current language's channel names
  char Unit[kMaxCalcUnitLength + 1];    // no blanks; may be empty
  int TokenCount;
};

// What the calculated channels need of the open data and of the views. The
// program installs its implementation; the default has no data.
class CalcChannelsHost {
 public:
  virtual ~CalcChannelsHost() = default;

  // Data-file access.
  virtual int DataPresent() { return 0; }  // RecordSource(-4) != 0
  virtual long AbsoluteRecordCount() { return 0; }
  // GetDataRecord(n, wide): 1 read, 0 past the end, negative on error.
  virtual int ReadRecord(long n) { return -1; }
  virtual double RecordTime() { return -1; }  // GetRecordTime of the record read
  // Value line 1 of input channel n of the record read: 0 ok, -1 failed.
  virtual int DecodeMainValue(int n, SampleValue* out) { return -1; }
  virtual uint32_t FileChannels() { return ChannelModel().FileChannelMask; }
  virtual void PostCloseData() {}  // command 1004
  virtual void SetWaitCursor(int on) {}

  // Stored channels of the open data set, for the input labels.
  virtual int StoredChannel(int n) { return n; }  // slot map entry of input n
  virtual const char* StoredChannelName(int stored) { return ""; }
  virtual int BlockCount() { return 1; }        // header field BNum
  virtual int ChannelsPerBlock() { return 0; }  // header field LChn
  virtual int ValueGroupSelector() { return 0; }
  virtual int BlockSelector() { return 0; }
};

CalcChannelsHost* SetCalcChannelsHost(CalcChannelsHost* host);
CalcChannelsHost& CalcHost();

// ---------------------------------------------------------------------------
// Definitions

int CalcChannelCount();
const CalcDefinition* CalcDefinitionAt(int k);  // nullptr outside 0..count-1
const CompiledToken* CalcTokens(int k);         // nullptr when none
void ClearCalcChannels();

// Allocates (1) or frees (0) the token store of the ten slots; 1 ok.
int AllocCalcTokens(int allocate);

// Adds or replaces definition k (k == count adds) with compiled tokens; the
// caller has compiled the formula. Returns the slot, -1 when full.
int PutCalcDefinition(int k, const char* name, const char* formula, const char* unit,
                      const CompiledToken* tokens, int count);
// Removes definition k; later ones move down.
void RemoveCalcDefinition(int k);
// The slot whose name equals the given one (without leading and trailing
// blanks), or -1.
int FindCalcByName(const char* name);

// bit n for each input channel n the formula uses, bit 10 for DT, bit 11 + k
// when it holds a running sum; -1 for k outside the defined channels.
int32_t CalcInputMask(int k);

// Evaluates channel k on the state and formats the result with the given
// significant digits (0 or less: value only). Without a state it formats the
// value already in the sample. Returns 1, or 0 with " ---" / " -E-".
int EvalCalcChannel(SampleValue* sample, CalcState* state, int k, int digits);

// When SI prefixes are on and the text ends in an exponent of -12..12 (a
// multiple of 3, not 0), cuts the text at the 'E' and returns the prefix
// letter; else 0.
char ExpToPrefix(char* text);
int CalcSiPrefixes();
void SetCalcSiPrefixes(int on);

// The language changed: new channel names for the token table and every
// formula rewritten with them.
void RenameChannelTokens();

// Rewrites a formula token by token without blanks, with channel names from
// the current language (canonical 0) or as "CH1".."CH10" (canonical 1).
// 1 ok, 0 on a token error or a result longer than 128 characters.
int RewriteFormulaNames(const char* formula, char* out, int size, int canonical);

// ---------------------------------------------------------------------------
// Labels

// "#A" .. "#J", followed by ": name" when the channel has a name.
const char* CalcChannelLabel(int k);
// Text 6032 and the stored channel number (with number), then the stored
// channel's name, adjusted for multi-block files.
const char* InputChannelLabel(int n, int withNumber);
// The multi-block adjustment of a stored channel name (phase "L1".."L3" and
// the two-digit harmonic number); size is the buffer's size.
void AdjustStoredChannelName(char* name, int size, int family, int blockCount, int channelsPerBlock,
                             int groupSelector, int blockSelector);

// ---------------------------------------------------------------------------
// Settings lines and ".MDC" files

// "\"name\" formula unit": the name with '"' written as '\'', the formula with
// "CH1".."CH10" and no blanks, the unit only when set.
void FormatCalcLine(char* buffer, int size, int k);
// Adds the definition of such a line: 1 added, 0 refused.
int ParseCalcLine(const char* line);
// 1 written; 0 after message 6003 or 6004.
int SaveCalcFile(void* owner, const char* path);
// Adds the file's lines; 1 read, 0 after message 6001.
int LoadCalcFile(void* owner, const char* path);

// ---------------------------------------------------------------------------
// Running state at a record of the open data

// The state before record n and the time from which the first DT is measured.
// n below 0 empties the checkpoint cache. state may be nullptr (only the last
// time is wanted). 1 ok; 0 for n below 0, no last-time output, or a read
// error (after which command 1004 has been posted).
int CalcStateAtRecord(long n, CalcState* state, double* lastTime);
int CalcCheckpointCount();
long CalcCheckpointRecord(int i);
