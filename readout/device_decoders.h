// The three decoders of a memory dump's device entries behind one face: bus
// meters (MeterImageDecoder), memory text images and the family I driver's
// scanner exports. The multi-device conversion and the recording list read
// devices through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "readout/meter_decoder.h"
#include "readout/meter_sample_info.h"
#include "readout/multi_device.h"
#include "readout/text_image.h"

namespace device_decoders {
// A little-endian int32 of an entry header.
inline int32_t Int32At(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
}  // namespace device_decoders

class DeviceDecoder {
 public:
  virtual ~DeviceDecoder() = default;
  // The recording count (negative: the image cannot be decoded). The entry
  // header may take the decoder's clock bytes.
  virtual int Open(const std::vector<uint8_t>& image, uint8_t* header) = 0;
  virtual void Select(int recording) = 0;
  virtual int Next(char* text, double* time, MeterSampleInfo* info) = 0;
  // Scanners: the channels recorded by a recording.
  virtual int ChannelMask(int) const { return 15; }
};

class BusMeterDevice final : public DeviceDecoder {
 public:
  ~BusMeterDevice() override { FreeMeterDecoder(decoder_); }
  int Open(const std::vector<uint8_t>& image, uint8_t* header) override {
    return OpenImageDecoder(image.data(), image.size(), &decoder_, device_decoders::Int32At(header + 8));
  }
  void Select(int recording) override { SelectDecodedRecording(recording, decoder_); }
  int Next(char* text, double* time, MeterSampleInfo* info) override {
    return decoder_ ? NextDecodedSample(text, time, info, decoder_) : kDecodeNoMemory;
  }

 private:
  MeterImageDecoder* decoder_ = nullptr;
};

class TextImageDevice : public DeviceDecoder {
 public:
  ~TextImageDevice() override { FreeTextContext(context_); }
  int Open(const std::vector<uint8_t>& image, uint8_t* header) override {
    uint8_t time[kTextImageTimeBytes];
    const int count = OpenTextImage(image.data(), image.size(), &context_, time);
    // The text image's clock takes the place of the bus meter's clock fields.
    if (context_) std::memcpy(header + 28, time, sizeof time);
    return count;
  }
  void Select(int recording) override { SelectTextRecording(recording, context_); }
  const char* RecordingName() { return context_ ? TextRecordingName(context_) : ""; }
  int Next(char* text, double* time, MeterSampleInfo* info) override {
    return NextTextSample(text, time, info, context_);
  }

 private:
  TextReadingContext* context_ = nullptr;
};

class ScannerDevice : public DeviceDecoder {
 public:
  explicit ScannerDevice(ScannerExports& exports) : exports_(exports) {}
  ~ScannerDevice() override {
    if (open_) exports_.Close();
  }
  int Open(const std::vector<uint8_t>& image, uint8_t* header) override {
    open_ = true;
    return exports_.Start(image.data(), image.size(), device_decoders::Int32At(header + 8), table_,
                          kScanRecordingTable);
  }
  void Select(int recording) override { exports_.Select(recording); }
  int ChannelMask(int recording) const override {
    return recording >= kScanRecordingTable ? 15 : (table_[recording] & 15);
  }
  int Next(char* text, double* time, MeterSampleInfo* info) override {
    ScanWorkRecord record;
    std::memset(&record, 0, sizeof record);
    const int result = exports_.Next(text, time, &record);
    const int channel = record.channel;
    info->Type = static_cast<int16_t>(channel >= 0 && channel < 4 ? record.function[channel] : -1);
    info->RateCode = static_cast<int16_t>(record.rateIndex);
    info->Interval = record.interval;
    info->ShiftCode = static_cast<int16_t>(record.shiftIndex);
    info->StartDay = static_cast<int16_t>(record.startDay);
    info->StartMonth = static_cast<int16_t>(record.startMonth);
    info->StartYear = static_cast<int16_t>(record.startYear);
    info->StartHour = static_cast<int16_t>(record.startHour);
    info->StartMinute = static_cast<int16_t>(record.startMinute);
    info->StartSeconds = record.startSeconds;
    info->SubChannel = static_cast<int16_t>(channel);
    for (int i = 0; i < 4; ++i) codes_[i] = record.function[i];
    return result;
  }
  const int32_t* Codes() const { return codes_; }

 private:
  ScannerExports& exports_;
  bool open_ = false;
  uint8_t table_[kScanRecordingTable] = {};
  int32_t codes_[4] = {};
};
