// The memory readout's part of the live decoding: family I send-mode value
// texts are parsed and fitted by the readout's ParseValueText and
// NormalizeSample. The program installs this host with SetDecoderHost; the
// address kinds stay with their own module, the channels' linearisation
// tables are applied by LinearizeReading.
#pragma once

#include "acquisition/decoders.h"

class ReadoutDecoderHost : public StandInDecoderHost {
 public:
  int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) override;
  int LinearizeReading(int channel, ReadingRec& reading) override;
};
