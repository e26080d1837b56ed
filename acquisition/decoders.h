// Reading decoders: the bytes the frame collector gathered for one input
// channel become the channel's current reading:
// function index, coupling, decimal position, signed mantissa, state and value
// in base units. Five input forms meet in one common tail:
//
//   families A and I   binary frame of six-bit symbols from the adapter stream
//   family I send mode value text, separator byte 0x80..0x87, mode number
//   family R           value text with a "#" code of three characters
//   families K and O   value text
//
// The tail checks the family's limits, turns special cases into overload or
// no value, applies the channel's linearisation table and computes the value.
// An overload stays an overload: its mantissa codes are never read as digits.
#pragma once

#include <cstdint>

#include "acquisition/live_records.h"
#include "core/model/channel_model.h"

class DecoderHost;

// What one decode needs besides the bytes: the family and its tables, the
// family I sub-mode and the channel's own set-up. A test builds one for any
// family; the live program builds it from the channel model and the links
// (ChannelDecodeContext).
struct DecodeContext {
  int Family = kFamilyA;
  int Digits = 5;                            // the family's display digits D
  const FunctionEntry* Functions = nullptr;  // FunctionCount + 1 rows
  int FunctionCount = 0;
  const QuantityEntry* Quantities = nullptr;
  int QuantityCount = 0;
  int32_t MaxDisplayCount = 0;         // the family's maximum display count
  const double* RecipSteps = nullptr;  // 1 / 10^(D - i); nullptr: from Digits
  bool SendMode = false;               // family I: value texts instead of frames
  int Channel = 0;                     // asked of the host, and the flag bits' place
  int32_t DataSource = -1;             // family K: the channel's data-point source
  int32_t FunctionIndex = 0;           // family O: the driver's function index
  DecoderHost* Host = nullptr;         // nullptr: the default host
};

// What one decode gives: the reading, and what the channel and the status
// line take from it.
struct DecodedReading {
  ReadingRec Reading = {};    // Filter is left 0; the collector sets it
  int32_t DisplayDigits = 0;  // 0: the decode did not say
  bool HasReadingPeriod = false;
  double ReadingPeriod = 0;
  bool HasStatusBits = false;
  int32_t StatusBits = 0;  // bit 0: flag bit 12 + c, bit 1: flag bit c
  int32_t DeviceCode = 0;  // of a binary frame; 0 after a text
};

// Decodes `length` bytes of a binary frame or a value text (a text ends at
// its NUL or at the end; at most kDecodeFrameLimit bytes are read). 1 decoded
// (possibly as no value or overload), 0 the binary frame's function is
// unknown: the reading is then not made, the rest of `out` is.
enum : int { kDecodeFrameLimit = 20 };
int DecodeReading(const uint8_t* frame, int length, const DecodeContext& ctx, DecodedReading* out);

// The context of a live input channel: the selected family's tables and
// digits, the link mode, the channel's data source and function index, the
// installed host.
DecodeContext ChannelDecodeContext(int channel);

// Decodes a live channel's frame and takes the outcome in: the reading into
// `current` (its Filter kept), the channel's display digits and reading
// period into the channel model, the status bits into the instrument flags
// and the device code into LastDeviceCode(). Result as DecodeReading's.
int DecodeChannelReading(int channel, const uint8_t* frame, int length, ReadingRec& current);

// Per channel two status bits of the instruments (bit c and bit 12 + c), shown
// by the status line and cleared with the link warnings.
uint32_t InstrumentFlagWord();
// Device code of the last binary frame (0 after a text); read by the display
// filter.
int32_t LastDeviceCode();

// Clears the instrument flags (part of the links' warning reset).
void ClearInstrumentFlags();

// What the decoders need from modules built elsewhere: the send-mode text
// record decoder of the memory readout, the send-mode address kinds and the
// linearisation tables. The default parses nothing and linearises nothing.
class DecoderHost {
 public:
  virtual ~DecoderHost() = default;
  // The send-mode address kind of a channel (-1 and -2: a meter that is read
  // one value at a time; anything else the device mode).
  virtual int SendModeAddressKind(int channel) = 0;
  // ParseValueText on a reading record with the given function (the mode
  // table's entry), source type 2 and device kind, the exponent code copied
  // to the range exponent, then NormalizeSample(record, out, -1). 1 when the
  // text was a value and `out` holds range, decimal position, coupling, state
  // and signed mantissa; 0 for a bad text.
  virtual int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) = 0;
  // The channel's linearisation table applied to a finished reading: nonzero
  // when it converted the reading (range, coupling, value and mantissa are
  // then its own), 0 otherwise.
  virtual int LinearizeReading(int channel, ReadingRec& reading) = 0;
};

// The host until the program installs its own (and in the native tests).
class DefaultDecoderHost : public DecoderHost {
 public:
  int SendModeAddressKind(int) override { return 0; }
  int ParseSendModeValue(int, int, const char*, SampleValue*) override { return 0; }
  int LinearizeReading(int, ReadingRec&) override { return 0; }
};

// Installs the program's host (nullptr: the default). Returns the old one.
DecoderHost* SetDecoderHost(DecoderHost* host);
DecoderHost& Decoders();

// Tables shared with the tests and the demonstration stream.
enum : int { kSendModeCount = 78, kOldFunctionCount = 28 };
// Send-mode mode number to family I function index.
extern const int16_t kSendModeFunction[kSendModeCount];
// Family A function index of an old device to the family I entry of the same
// unit and coupling.
extern const int16_t kFamilyAToI[kOldFunctionCount];
