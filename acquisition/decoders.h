// Reading decoders: what the frame collector gathered for one input channel
// becomes the channel's current reading (FrameCollect.Channel[c].Current):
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

// Per channel two status bits of the instruments (bit c and bit 12 + c), shown
// by the status line and cleared with the link warnings.
extern uint32_t InstrumentFlagWord;
// Device code of the last binary frame (0 after a text); read by the display
// filter.
extern int32_t LastDeviceCode;

// 1 decoded (possibly as no value or overload), 0 the binary frame's function
// is unknown (the collector then waits for the next frame).
int DecodeReading(int channel);

// Clears InstrumentFlagWord (part of the links' warning reset).
void ClearInstrumentFlags();

// What the decoders need from modules built elsewhere: the send-mode text
// record decoder of the memory readout, the send-mode address kinds and the
// linearisation tables. The stand-in parses nothing and linearises nothing.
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

class StandInDecoderHost : public DecoderHost {
 public:
  int SendModeAddressKind(int) override { return 0; }
  int ParseSendModeValue(int, int, const char*, SampleValue*) override { return 0; }
  int LinearizeReading(int, ReadingRec&) override { return 0; }
};

// Installs the program's host (nullptr: the stand-in). Returns the old one.
DecoderHost* SetDecoderHost(DecoderHost* host);
DecoderHost& Decoders();

// Tables shared with the tests and the demonstration stream.
enum : int { kSendModeCount = 78, kOldFunctionCount = 28 };
// Send-mode mode number to family I function index.
extern const int16_t kSendModeFunction[kSendModeCount];
// Family A function index of an old device to the family I entry of the same
// unit and coupling.
extern const int16_t kFamilyAToI[kOldFunctionCount];
