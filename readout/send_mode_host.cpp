#include "readout/send_mode_host.h"

#include "acquisition/lut_tables.h"
#include "readout/sample_fit.h"

int ReadoutDecoderHost::ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) {
  return ::ParseSendModeValue(function, deviceKind, text, out);
}

int ReadoutDecoderHost::LinearizeReading(int channel, ReadingRec& reading) { return ::LinearizeReading(channel, reading); }
