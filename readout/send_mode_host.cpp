/*
 * Links the live acquisition to the readout's code. The host methods forward single readings to
 * free functions, the bus class turns a meter decoder's requests into protocol calls on one link,
 * and the decoder source hands out an opaque pointer that owns this bus together with the decoder
 * reading through it. Such a pointer comes from Open, goes to Next for each sample and ends in
 * Free.
 */
#include "readout/send_mode_host.h"

#include <cstring>
#include <new>

#include "acquisition/lut_tables.h"
#include "core/model/channel_model.h"
#include "protocols/bus_frames.h"
#include "protocols/line_protocol.h"
#include "readout/sample_fit.h"

int ReadoutDecoderHost::SendModeAddressKind(int channel) {
  if (channel < 0 || channel >= kLinkChannels) return 0;
  return SendMode().Channels[channel].AddressKind;
}

int ReadoutDecoderHost::ParseSendModeValue(int function, int deviceKind, const char* text, SampleValue* out) {
  // The leading :: selects the free function; without it the call would find this method again and
  // recurse without end.
  return ::ParseSendModeValue(function, deviceKind, text, out);
}

int ProtocolMeterBus::GetMemoryBlock(uint8_t address, uint8_t* buffer, int32_t* resetMark) {
  return ::GetMemoryBlock(link_, address, buffer, resetMark);
}

int ProtocolMeterBus::SendBlockModeReset(uint8_t address, int modeA, int modeB) {
  uint8_t payload[12];
  MeterPayload(payload, 6, modeA);
  payload[4] = static_cast<uint8_t>(modeB);
  return BusTransact(link_, payload, nullptr, address, 0);
}

int ProtocolMeterBus::ReadDeviceMode(uint8_t address, int16_t* mode) {
  int m = 0;
  // A failed read leaves *mode as it was; the protocol's int is narrowed after success.
  if (!::ReadDeviceMode(link_, address, &m)) return 0;
  *mode = static_cast<int16_t>(m);
  return 1;
}

int ProtocolMeterBus::ReadAsciiValue(uint8_t address, char* text, MeterSampleInfo* info) {
  LiveReadingState state;
  char value[32] = {};
  // The value text fits the selected family's display: its leading-digit
  // limit (3 for family I) moves a mantissa above it one decade up.
  LineState().LeadingDigitLimit = ChannelModel().Display.RangeBaseDigit;
  if (!::ReadAsciiValue(&link_, address, value, &state)) return 0;
  // strncpy writes no terminator when the value fills the space, so the last byte is set
  // separately.
  strncpy(text, value, kDecodedTextSize - 1);
  text[kDecodedTextSize - 1] = 0;
  memset(info, 0, sizeof *info);
  info->Type = static_cast<int16_t>(state.Function);
  info->RateCode = -1;
  return 1;
}

namespace {

// A decoder with the bus it reads from.
struct LiveDecoder {
  // The bus lives beside the decoder on the heap because opening passes its address, while later
  // calls pass the decoder alone.
  explicit LiveDecoder(BusLink& link) : bus(link) {}
  ProtocolMeterBus bus;
  MeterImageDecoder* decoder = nullptr;
};

}  // namespace

void* ReadoutSendModeDecoders::Open(BusLink& link, int address, int32_t typeWord) {
  LiveDecoder* d = new (std::nothrow) LiveDecoder(link);
  if (!d) return nullptr;
  d->decoder = OpenSendModeDecoder(&d->bus, static_cast<uint8_t>(address), typeWord);
  if (!d->decoder) {
    delete d;
    return nullptr;
  }
  return d;
}

int ReadoutSendModeDecoders::Next(char* text, double* time, uint8_t record[64], void* decoder) {
  if (!decoder) return kDecodeError;
  MeterSampleInfo info{};
  const int r = NextDecodedSample(text, time, &info, static_cast<LiveDecoder*>(decoder)->decoder);
  // The record is filled whatever the result, and MeterSampleInfo must fit its 64 bytes.
  memcpy(record, &info, sizeof info);
  return r;
}

void ReadoutSendModeDecoders::Free(void* decoder) {
  LiveDecoder* d = static_cast<LiveDecoder*>(decoder);
  if (!d) return;
  FreeMeterDecoder(d->decoder);
  delete d;
}
int ReadoutDecoderHost::LinearizeReading(int channel, ReadingRec& reading) { return ::LinearizeReading(channel, reading); }
