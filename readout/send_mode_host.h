// The memory readout's part of the live decoding: family I send-mode value
// texts are parsed and fitted by the readout's ParseValueText and
// NormalizeSample, the channels' linearisation tables are applied by
// LinearizeReading, and the send-mode poll's decoders are the readout's
// bus-meter decoders, fed live over the bus. The program installs both hosts.
#pragma once

#include "acquisition/decoders.h"
#include "acquisition/send_mode.h"
#include "readout/meter_decoder.h"

class ReadoutDecoderHost : public DecoderHost {
 public:
  int SendModeAddressKind(int channel) override;
  int ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) override;
  int LinearizeReading(int channel, ReadingRec& reading) override;
};

// A MeterBus over the instrument protocols: block send mode, the send-mode
// command, the device mode and the line meters' live reading.
class ProtocolMeterBus : public MeterBus {
 public:
  explicit ProtocolMeterBus(BusLink& link) : link_(link) {}
  int GetMemoryBlock(uint8_t address, uint8_t* buffer, int32_t* resetMark) override;
  int SendBlockModeReset(uint8_t address, int modeA, int modeB) override;
  int ReadDeviceMode(uint8_t address, int16_t* mode) override;
  int ReadAsciiValue(uint8_t address, char* text, MeterSampleInfo* info) override;

 private:
  BusLink& link_;
};

class ReadoutSendModeDecoders : public SendModeDecoderSource {
 public:
  void* Open(BusLink& link, int address, int32_t typeWord) override;
  int Next(char* text, double* time, uint8_t record[64], void* decoder) override;
  void Free(void* decoder) override;
};
