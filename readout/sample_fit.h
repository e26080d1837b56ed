// Per-sample operations of the memory conversions: fitting a decoded reading
// to the selected family's function table, interpolating between two samples,
// the display digits of a sample, the min/avg/max reduction over a conversion
// and the buffered output of conversion records. The live acquisition fits its
// send-mode value texts with the same operations (channel -1).
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "core/model/channel_model.h"
#include "readout/readout_state.h"

// The selected family's constants as the fitting uses them.
struct FitFamily {
  int digits;          // N
  int32_t limitCount;  // e.g. 3100000 for family I
  double limitValue;   // e.g. 3.1
  int family;
  const FunctionEntry* functions;
  int functionCount;  // rows 0..functionCount are valid
  const QuantityEntry* quantities;
  int quantityCount;
};
// From the channel model's selected family.
FitFamily CurrentFitFamily();

// The largest decimal position of a row: the integer digits of its full scale.
int LargestDecimalPosition(const FunctionEntry& row);
// The largest decimal position that a recorded-data file keeps for a row:
// its reader cuts a larger one to this + 1 (`FileCode` + 1).
int LargestFileDecimalPosition(const FunctionEntry& row);

// Adapter sources: per function code 21 bytes, pairs of decimal position and
// row per range code (the last byte unused). The tables belong to the adapter
// readout; none installed means decimal position 0 and row 0.
struct AdapterFitTables {
  const uint8_t (*familyI)[21];
  const uint8_t (*others)[21];
  int codes;
};
void SetAdapterFitTables(const AdapterFitTables* tables);

// The channel's linearisation table, applied to a fitted sample when the
// channel is 0..9; installed by the program (none: nothing applied).
using SampleLutFn = void (*)(int channel, SampleValue* sample);
void SetSampleLutHook(SampleLutFn fn);

void NormalizeSample(SourceState& source, SampleValue* sample, int channel);
void NormalizeSample(SourceState& source, SampleValue* sample, int channel, const FitFamily& family);

// Scale exponent of a sample: 3 x prefix exponent of its row + position exponent.
int ScaleExponent(const SampleValue& s, const FitFamily& family);

void InterpolateSample(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                       double t);
void InterpolateSample(const SampleValue& a, double ta, const SampleValue& b, double tb, SampleValue* out,
                       double t, const FitFamily& family);

// Display text: the sign position, N digits and the program's decimal
// separator after the decimal position's digit.
void FormatSampleDigits(SampleValue& sample);
void FormatSampleDigits(SampleValue& sample, const FitFamily& family, char separator);

// Min/avg/max over a conversion. triple == nullptr resets the slot. The
// weight of the sample in the average (0 when it adds nothing).
enum : int { kReduceChannels = 10, kReduceSlots = 32 };
double ReduceMinAvgMax(int channel, int slot, SampleValue* triple, SampleValue sample, double time);
double ReduceMinAvgMax(int channel, int slot, SampleValue* triple, SampleValue sample, double time,
                       double interval, const FitFamily& family);

// Opening the conversion's temporary output file.
enum : int { kMessageCannotCreate = 6003, kMessageWriteError = 6004 };
class ConversionUi {
 public:
  virtual ~ConversionUi() = default;
  virtual void RemoveWaitCursor() = 0;
  // The image files of the readout: mode 1 close, mode 2 also close and
  // delete the output file.
  virtual void CloseImageFiles(int mode) = 0;
  // Message `textId` with the file name, error icon.
  virtual void FileMessage(int textId, const char* name) = 0;
};
// Makes the recording's temporary name and creates the file, whose data
// start at 0 (no text part): 1 with the handle in *output, or -1 after
// message 6003.
int OpenConversionOutput(ConversionUi& ui, FileHandle* output);

// Conversion output through the 20,000-byte record buffer.
enum : int { kRecordBufferSize = 20000 };
class ConversionSink {
 public:
  virtual ~ConversionSink() = default;
  // Writes all bytes; false on a short write.
  virtual bool Write(const uint8_t* data, int size) = 0;
  // After a short write: the clean-up and message 6004 of the caller's
  // conversion (the output file is closed and deleted there).
  virtual void WriteFailed() = 0;
};
// 1 appended; 0 after a failed write.
int AppendOutputRecord(ConversionSink& sink, uint8_t* buffer, const uint8_t* record, int recordSize,
                       int* pending);

// ParseValueText: a value text of a meter into the record's mantissa, parsed
// exponent code and sign flag (function row and source subtype are read).
// 1 parsed, 0 not a value. Its exponent lies within -24..24.
enum : int { kValueTextMaxExponent = 24 };
int ParseValueText(SourceState& record, const char* text);
int ParseValueText(SourceState& record, const char* text, const FitFamily& family);

// The live acquisition's send-mode value: ParseValueText on a record with the
// given function row, source type 2 and device kind (2 meters read one value
// at a time, else 0), the exponent code taken over, then NormalizeSample with
// channel -1. 1 when `out` holds the fitted reading, 0 for a bad text.
int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out);
