#include "readout/multi_device.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "acquisition/links_host.h"
#include "acquisition/send_mode.h"
#include "common/platform.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "protocols/dump_file.h"
#include "readout/device_decoders.h"
#include "readout/meter_decoder.h"
#include "readout/step_grid.h"
#include "readout/stream_selection.h"
#include "readout/sub_channel_names.h"
#include "readout/text_image.h"

namespace {

constexpr double kTolerance = 1e-7;
// A repeated time moves this far behind the sub-channel's last one.
constexpr double kRepeatStep = 0.0005;
constexpr uint32_t kWaitCursorAfterMs = 2000;
constexpr int kTextRoom = 64;
constexpr int kStreamTextMax = 1000;
// Samples are collected per stream and written in pieces of this size,
// each ending at a multiple of it in the file (see PendingBytes).
constexpr size_t kStreamBufferBytes = 262144;
// The most one piece put into a stream's buffer takes: a sample's time and
// its whole text buffer (the headers are shorter).
constexpr size_t kSampleRoom = sizeof(double) + kTextRoom;
// The marks written in place of a value: a clock tick, and a sub-channel
// without samples. Whole text buffers, as WriteSample copies one at a time.
const char kClockMark[kTextRoom] = "CL";
const char kEmptyMark[kTextRoom] = "EF";

// ---------------------------------------------------------------------------
// The host

MultiDeviceHost g_default;
MultiDeviceHost* g_host = &g_default;
DeviceReadoutList g_deviceList;
WorkStreamTable g_streams;

using device_decoders::Int32At;

}  // namespace

std::unique_ptr<ScannerExports> MultiDeviceHost::BindScanner() { return nullptr; }

bool MultiDeviceHost::LoadDumpEntry(const char* path, int entry, std::vector<uint8_t>* block,
                                    uint8_t header[kDumpEntryHeaderBytes]) {
  return ::LoadDumpEntry(path, entry, block, header);
}

void MultiDeviceHost::RunSelectionDialog(void*) {}

int MultiDeviceHost::Message(void*, unsigned type, int textId, int number, const char* text) {
  return text ? DataFileMessage(type, textId, text) : DataFileMessage(type, textId, number);
}

void MultiDeviceHost::LoadText(int id, char* out, int size) { LoadStringX(id, out, size); }

int MultiDeviceHost::MakeTempFileName(const char* prefix, char* out) {
  return FileHost().MakeTempFileName(prefix, out);
}

void MultiDeviceHost::SetWaitCursor(int on) { FileHost().SetWaitCursor(on); }

uint32_t MultiDeviceHost::TickCount() { return PlatformTickCount(); }

int MultiDeviceHost::Write(FileHandle file, const void* data, int n) { return FileWrite(file, data, n); }

MultiDeviceHost* SetMultiDeviceHost(MultiDeviceHost* host) {
  MultiDeviceHost* old = g_host == &g_default ? nullptr : g_host;
  g_host = host ? host : &g_default;
  return old;
}

MultiDeviceHost& DeviceHost() { return *g_host; }
DeviceReadoutList& DeviceList() { return g_deviceList; }
WorkStreamTable& StreamTable() { return g_streams; }

int WriteStreamText(FileHandle file, int terminator, const char* format, ...) {
  char text[kStreamTextMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int n = static_cast<int>(std::strlen(text)) + (terminator == 1 ? 1 : 0);
  return g_host->Write(file, text, n) == n ? 0 : 1;
}

namespace {

// The stream rate index of a scanner's rate index; indices outside the
// scanner's table are kept.
int StreamRateOfScanRate(int scanRate) {
  // The scanner counts its rates from 0.05 s: 0.05, 0.1, ... 600 s, then two
  // codes without an interval. The streams' table holds the same intervals
  // six places further on, and its codes 20 and 21 are the bus meters' codes
  // without an interval. Read unmoved, a scanner recording of one reading a
  // second would be a stream of 0.01 s.
  constexpr int kScanRates = 16, kScanRateShift = 6;
  return scanRate >= 0 && scanRate < kScanRates ? scanRate + kScanRateShift : scanRate;
}

}  // namespace

int RateIndexForGap(double g) {
  int k = 0;
  // The intervals rise from index 0 to 19; the fast codes above repeat 0.5 ms.
  for (int i = 0; i < 20; ++i)
    if (kStreamIntervals[i] <= g + kTolerance) k = i;
  return k <= 1 ? 0 : k - 2;
}

namespace {

// ---------------------------------------------------------------------------
// One conversion

enum class Step { kGoOn, kFail };

struct Texts {
  char busMeter[8], scanner[8], textMemory[8];
  char drop[12], pulse[12];
};

// What one device keeps during a pass.
struct DeviceWork {
  bool named = false;
  SubChannelSet set;
  int counter = 0;
  bool countsSubChannels = false;
  int out[kMaxSubChannels];
  bool streamsMade = false;
  MeterSampleInfo header[kMaxSubChannels];
  long headerOffset[kMaxSubChannels];
  bool hasHeader[kMaxSubChannels] = {};
  bool written[kMaxSubChannels] = {};
  bool hasLast[kMaxSubChannels] = {};
  double last[kMaxSubChannels] = {};
  double lastDecoded[kMaxSubChannels] = {};
  double gap[kMaxSubChannels];
  bool haveOrigin = false;
  double origin = 0;
  bool haveGroupTime = false;
  double groupTime = 0;
  double firstWritten = 0;

  DeviceWork() {
    for (int s = 0; s < kMaxSubChannels; ++s) {
      out[s] = -1;
      gap[s] = -1;
      headerOffset[s] = 0;
    }
  }
};

// What waits to be written to one stream. The buffer holds one piece more
// than kStreamBufferBytes, so a piece always goes in whole; once the bytes
// reach the next multiple of kStreamBufferBytes in the file (limit), that
// much is written and the rest moves to the front. So every write but the
// first and the last fills whole, aligned pages of the file, which the
// system's file cache takes in far fewer and larger steps than pages begun
// half-way.
struct PendingBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t used = 0;
  size_t limit = 0;      // 0 until the buffer is made
  uint64_t inFile = 0;   // the stream's bytes already in its file
};

// A device's loaded memory with its open decoder.
struct OpenedDevice {
  std::vector<uint8_t> image;
  uint8_t header[kDumpEntryHeaderBytes] = {};
  std::unique_ptr<DeviceDecoder> decoder;
  int count = -1;
  int selected = -1;
};

class Conversion {
 public:
  Conversion(void* window, MultiDeviceHost& host) : window_(window), host_(host) {
    for (int i = 0; i < kStreamIntervalCount; ++i) rateGrids_[i] = StepGrid(kStreamIntervals[i]);
  }
  int Run();

 private:
  bool TakesPart(int slot) const;
  bool Select();
  Step ConvertDevice(int pass, int slot);
  Step ReadSamples(int pass, int slot, DeviceDecoder& decoder, int channelMask, uint8_t* entryHeader);
  Step CreateStreams(int slot, DeviceWork& w, const MeterSampleInfo& info, const uint8_t* entryHeader);
  // text: a buffer of kTextRoom bytes.
  Step WriteSample(DeviceWork& w, int sub, double time, const char* text);
  Step FinishDevice(int slot, DeviceWork& w);
  void StreamName(int slot, const DeviceWork& w, int sub, const MeterSampleInfo& info, char* out, int size) const;
  Step WriteFailed(int channel);
  Step Append(int channel, const void* data, size_t n);
  // Room for n (at most kSampleRoom) more bytes in the channel's buffer,
  // written out to the limit first when that is reached; null after a
  // failed write.
  uint8_t* Reserve(int channel, size_t n);
  // Makes the buffer, or writes it out to its limit.
  Step MakeRoom(int channel);
  // Writes the buffer's first n bytes and moves the rest to the front.
  Step WriteOut(int channel, size_t n);
  Step Flush(int channel);
  Step FlushAll();
  void CompactStreams();
  void WaitCursorCheck();

  void* window_;
  MultiDeviceHost& host_;
  bool familyR_ = false;
  std::unique_ptr<ScannerExports> scanner_;
  Texts texts_ = {};
  int nextChannel_ = 0;
  bool tooManyShown_ = false;
  uint32_t passStart_ = 0;
  bool waitShown_ = false;
  uint32_t samplesSinceClock_ = 0;
  bool tracing_ = !Links().TraceOff();
  uint32_t unreadable_ = 0;  // devices whose entry failed in the naming pass
  // The time steps of the rate codes, and of mains recordings (type 23).
  StepGrid rateGrids_[kStreamIntervalCount];
  const StepGrid mainsGrid_{0.01};
  PendingBytes pending_[kSourceSlots];
  OpenedDevice opened_[kSourceSlots];
};

inline uint8_t* Conversion::Reserve(int channel, size_t n) {
  PendingBytes& b = pending_[channel];
  if (b.used >= b.limit && MakeRoom(channel) == Step::kFail) return nullptr;
  uint8_t* at = b.bytes.get() + b.used;
  b.used += n;
  return at;
}

Step Conversion::MakeRoom(int channel) {
  PendingBytes& b = pending_[channel];
  if (b.bytes) return WriteOut(channel, b.limit);
  b.bytes.reset(new uint8_t[kStreamBufferBytes + kSampleRoom]);
  b.limit = kStreamBufferBytes - static_cast<size_t>(b.inFile % kStreamBufferBytes);
  return Step::kGoOn;
}

Step Conversion::WriteOut(int channel, size_t n) {
  PendingBytes& b = pending_[channel];
  const bool written = host_.Write(g_streams[channel].Handle, b.bytes.get(), static_cast<int>(n)) == static_cast<int>(n);
  b.used -= n;
  std::memmove(b.bytes.get(), b.bytes.get() + n, b.used);
  b.inFile += n;
  b.limit = kStreamBufferBytes - static_cast<size_t>(b.inFile % kStreamBufferBytes);
  return written ? Step::kGoOn : WriteFailed(channel);
}

inline Step Conversion::Append(int channel, const void* data, size_t n) {
  uint8_t* at = Reserve(channel, n);
  if (!at) return Step::kFail;
  std::memcpy(at, data, n);
  return Step::kGoOn;
}

Step Conversion::Flush(int channel) {
  PendingBytes& b = pending_[channel];
  return b.used == 0 ? Step::kGoOn : WriteOut(channel, b.used);
}

Step Conversion::FlushAll() {
  for (int channel = 0; channel < kSourceSlots; ++channel)
    if (Flush(channel) == Step::kFail) return Step::kFail;
  return Step::kGoOn;
}

bool Conversion::TakesPart(int slot) const {
  const SourceState& s = SourceSlots()[slot];
  return ((g_deviceList.SelectionMask >> slot) & 1) && (s.Kind == kSourceBusDevice || s.Kind == kSourceLineMeter);
}

void Conversion::WaitCursorCheck() {
  // The clock is read every 64 samples: reading it costs more than a sample.
  if (waitShown_ || (++samplesSinceClock_ & 63) != 0) return;
  if (host_.TickCount() - passStart_ > kWaitCursorAfterMs) {
    host_.SetWaitCursor(1);
    waitShown_ = true;
  }
}

void Conversion::StreamName(int slot, const DeviceWork& w, int sub, const MeterSampleInfo& info, char* out,
                            int size) const {
  const SubChannelTables& t = SubChannels();
  const int subtype = SourceSlots()[slot].SourceSubtype;
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%s",
                subtype == kSubtypeScanner    ? texts_.scanner
                : subtype == kSubtypeBusMeter ? texts_.busMeter
                                              : texts_.textMemory);
  if (familyR_ && t.SixteenValueMode) {
    if (char* colon = std::strchr(prefix, ':')) *colon = 0;
  }
  int n = std::snprintf(out, size, "%s%d", prefix, slot + 1);
  auto append = [&](const char* format, auto... args) {
    if (n >= 0 && n < size) n += std::snprintf(out + n, size - n, format, args...);
  };
  if (familyR_) {
    if (t.SixteenValueMode && sub < 2)
      append("%s", t.PairNames[slot][sub]);
    else
      append("_%d-%s", sub + 1, w.set.names[sub]);
    return;
  }
  if (g_deviceList.AdapterCount >= 2) append("_%d", SourceSlots()[slot].UnitNumber / 100 + 1);
  // The scanner's channels would all carry the device's name alone: each
  // gets its recorded channel ("CH3") to be told apart.
  if (subtype == kSubtypeScanner) {
    append("-%s", w.set.names[sub]);
    return;
  }
  const int code = info.Type;
  if (code == 23 && sub == 1) {
    append("-%s", texts_.pulse);
  } else if (code == 23 && sub == 2) {
    append("-%s", texts_.drop);
  } else {
    // A text image's unit text may run on into the unused sub-channels.
    const char* units = info.Units[0];
    const int from = sub < 3 ? sub * 5 : static_cast<int>(sizeof info.Units);
    const int room = static_cast<int>(sizeof info.Units) - from;
    char unit[16] = "";
    if (room > 0) std::snprintf(unit, sizeof unit, "%.*s", static_cast<int>(strnlen(units + from, room)), units + from);
    append("-%s", unit);
  }
}

Step Conversion::WriteFailed(int channel) {
  host_.Message(window_, kMbIconError, text_id::kMsgWriteError, 0, g_streams[channel].Name);
  return Step::kFail;
}

Step Conversion::CreateStreams(int slot, DeviceWork& w, const MeterSampleInfo& info, const uint8_t* entryHeader) {
  w.streamsMade = true;
  for (int s = 0; s < w.set.count; ++s) {
    const int channel = w.out[s];
    if (channel < 0) continue;
    WorkStreamEntry& e = g_streams[channel];
    e.DeviceSlot = slot;
    if (!host_.MakeTempFileName("K75", e.Name)) e.Name[0] = 0;
    e.Handle = e.Name[0] ? FileOpenRW(e.Name, nullptr, 1) : kNoFile;
    if (e.Handle == kNoFile) {
      host_.Message(window_, kMbIconError, text_id::kMsgCannotCreate, 0, e.Name);
      return Step::kFail;
    }
    char name[kMaxPath];
    StreamName(slot, w, s, info, name, sizeof name);
    if (WriteStreamText(e.Handle, 1, "%s", name)) return WriteFailed(channel);
    pending_[channel].inFile = std::strlen(name) + 1;
    w.header[s] = info;
    w.header[s].Type = w.set.codes[s];
    w.headerOffset[s] = static_cast<long>(std::strlen(name) + 1);
    w.hasHeader[s] = true;
    if (Append(channel, &w.header[s], kMeterSampleInfoSize) == Step::kFail ||
        Append(channel, entryHeader, kEntryHeaderSize) == Step::kFail)
      return Step::kFail;
  }
  return Step::kGoOn;
}

inline Step Conversion::WriteSample(DeviceWork& w, int sub, double time, const char* text) {
  // The time and the text with its NUL go in as one piece, straight into
  // the stream's buffer: the whole text buffer is copied (one fixed-size
  // move, cheaper than one of the text's length), and the buffer's fill
  // then keeps only the text and its NUL.
  const int channel = w.out[sub];
  uint8_t* at = Reserve(channel, kSampleRoom);
  if (!at) return Step::kFail;
  std::memcpy(at, &time, sizeof time);
  std::memcpy(at + sizeof time, text, kTextRoom);
  pending_[channel].used -= kTextRoom - (strnlen(text, kTextRoom - 1) + 1);
  w.written[sub] = true;
  return Step::kGoOn;
}

Step Conversion::FinishDevice(int slot, DeviceWork& w) {
  SourceState& source = SourceSlots()[slot];
  if (FlushAll() == Step::kFail) return Step::kFail;
  int k = -1;
  for (int s = 0; s < w.set.count; ++s) {
    if (!w.hasHeader[s]) continue;
    if (w.gap[s] >= 0) k = RateIndexForGap(w.gap[s]);
    if (k < 0) continue;
    if (k < source.RateIndex) source.RateIndex = k;
    w.header[s].RateCode = static_cast<int16_t>(k);
    const int channel = w.out[s];
    const FileHandle f = g_streams[channel].Handle;
    if (FileSeek(f, w.headerOffset[s], 0) < 0 ||
        host_.Write(f, &w.header[s], kMeterSampleInfoSize) != kMeterSampleInfoSize || FileSeek(f, 0, 2) < 0)
      return WriteFailed(channel);
  }
  for (int s = 0; s < w.set.count; ++s) {
    if (!w.hasHeader[s] || w.written[s]) continue;
    if (WriteSample(w, s, w.firstWritten, kEmptyMark) == Step::kFail) return Step::kFail;
  }
  return FlushAll();
}

Step Conversion::ReadSamples(int pass, int slot, DeviceDecoder& decoder, int channelMask, uint8_t* entryHeader) {
  SourceState& source = SourceSlots()[slot];
  SubChannelTables& t = SubChannels();
  const int subtype = source.SourceSubtype;
  const bool harmonic = pass == 1 && t.HarmonicUnitFlag[slot];
  // Bus meters, the common case, are called directly rather than through
  // the decoder's face: the call is a share of every sample's cost.
  BusMeterDevice* const busMeter = subtype == kSubtypeBusMeter ? static_cast<BusMeterDevice*>(&decoder) : nullptr;
  DeviceWork w;
  for (;;) {
    char text[kTextRoom];
    text[0] = 0;
    double time = 0;
    MeterSampleInfo info;
    std::memset(&info, 0, sizeof info);
    const int result = busMeter ? busMeter->Next(text, &time, &info) : decoder.Next(text, &time, &info);
    text[kTextRoom - 1] = 0;
    if (tracing_) TraceNextCvrt(slot, result, text, time, info.SubChannel, reinterpret_cast<const uint8_t*>(&info));
    if (result >= kDecodeEnd) break;
    if (pass == 1) WaitCursorCheck();
    if (result != 1 && result != 2 && result != 3) continue;
    if (subtype == kSubtypeScanner) info.RateCode = static_cast<int16_t>(StreamRateOfScanRate(info.RateCode));
    const bool tick = result == 3;
    const int code = info.Type;
    if (code < 0 || code > 77) continue;
    if (tick && subtype == kSubtypeBusMeter && (code == 22 || code == 14 || code == 13)) continue;
    int sub = info.SubChannel;
    if (subtype == kSubtypeScanner) {
      if (sub < 0 || sub > 3 || !((channelMask >> sub) & 1)) continue;
      sub = __builtin_popcount(static_cast<unsigned>(channelMask & ((1 << sub) - 1)));
    }
    source.FunctionRow = code;
    if (!w.named) {
      // The first usable sample: what the recording's sub-channels are.
      SubChannelSource what = {subtype, info.Model, code, channelMask, {}};
      if (subtype == kSubtypeScanner) {
        const int32_t* codes = static_cast<ScannerDevice&>(decoder).Codes();
        for (int i = 0; i < 4; ++i) what.scannerCodes[i] = codes[i];
      }
      const ChannelModelState& model = ChannelModel();
      NameSubChannels(what, model.Functions, model.Functions ? model.FunctionCount : -1, &w.set);
      w.named = true;
      w.countsSubChannels = familyR_ && subtype == kSubtypeTextImage &&
                            (w.set.count == 2 || w.set.count == 4 || w.set.count == 9 || w.set.count == 32);
      w.origin = FloorTime(time);
      w.haveOrigin = true;
      if (pass == 0) {
        for (int s = 0; s < w.set.count; ++s) std::memcpy(t.Names[slot][s], w.set.names[s], kSubChannelNameSize);
        std::memcpy(t.PairNames[slot], w.set.pairNames, sizeof t.PairNames[slot]);
        t.HarmonicUnitFlag[slot] = w.set.count == kMaxSubChannels ? 1 : 0;
        return Step::kGoOn;
      }
      for (int s = 0; s < w.set.count; ++s) {
        if (!t.StreamSelection[slot][s]) continue;
        if (nextChannel_ < kMaxStreams) {
          w.out[s] = nextChannel_++;
        } else if (!tooManyShown_) {
          tooManyShown_ = true;
          host_.Message(window_, kMbIconError, text_id::kMsgTooManySubChannels, kMaxStreams, nullptr);
        }
      }
    }
    bool becomesOne = false;
    if (w.countsSubChannels) {
      const int counter = w.counter;
      w.counter = (w.counter + 1) % w.set.count;
      becomesOne = w.counter == 1;
      sub = t.SixteenValueMode ? counter % 2 : counter;
    }
    // Time on the device's own base: from the whole seconds of its first sample.
    double tm = time - w.origin;
    if (tm < 0) tm = 0;
    if (code == 23)
      tm = mainsGrid_.Round(tm);
    else if (info.RateCode >= 0 && info.RateCode < kStreamIntervalCount)
      tm = rateGrids_[info.RateCode].Round(tm);
    // Harmonic spectra share the time of their first value, whether or not
    // that value's series is converted.
    if (harmonic) {
      if (becomesOne) {
        w.groupTime = tm;
        w.haveGroupTime = true;
      } else if (w.haveGroupTime) {
        tm = w.groupTime;
      }
    }
    if (sub < 0 || sub >= w.set.count || w.out[sub] < 0 || (tick && !w.written[sub])) continue;
    const double decoded = tm;
    // A time clearly after both the last written and the last decoded one is
    // neither repeated nor back in time.
    if (!harmonic && w.hasLast[sub] && !(tm - w.last[sub] > kTolerance && tm - w.lastDecoded[sub] > kTolerance)) {
      const bool repeated = std::fabs(tm - w.lastDecoded[sub]) <= kTolerance || std::fabs(tm - w.last[sub]) <= kTolerance;
      if (tick) {
        if (repeated || tm < w.last[sub] - kTolerance) tm = w.last[sub];
      } else if (repeated) {
        tm = w.last[sub] + kRepeatStep;
      } else if (tm < w.last[sub] - kTolerance) {
        ConversionLogPrintf("!!! skip sample back in time %lf < %lf\r\n", tm, w.last[sub]);
        continue;
      }
    }
    if (subtype == kSubtypeBusMeter && (code == 14 || code == 13 || code == 22) && w.hasLast[sub] &&
        info.RateCode >= 0 && info.RateCode < kStreamIntervalCount &&
        tm - w.last[sub] > kStreamIntervals[info.RateCode] + kTolerance) {
      const double g = tm - w.last[sub];
      if (w.gap[sub] < 0 || g < w.gap[sub]) w.gap[sub] = g;
    }
    w.last[sub] = tm;
    w.lastDecoded[sub] = decoded;
    w.hasLast[sub] = true;
    if (!w.streamsMade) {
      if (CreateStreams(slot, w, info, entryHeader) == Step::kFail) return Step::kFail;
      w.firstWritten = tm;
    }
    if (WriteSample(w, sub, tm, tick ? kClockMark : text) == Step::kFail) return Step::kFail;
  }
  if (pass == 1 && w.streamsMade) return FinishDevice(slot, w);
  return Step::kGoOn;
}

Step Conversion::ConvertDevice(int pass, int slot) {
  SourceState& source = SourceSlots()[slot];
  if (familyR_ && source.SourceSubtype == kSubtypeScanner) return Step::kGoOn;
  if ((unreadable_ >> slot) & 1) return Step::kGoOn;
  // The naming pass's image and decoder serve the writing pass again: the
  // recording is selected anew, which rewinds it.
  OpenedDevice& d = opened_[slot];
  const bool reuse = pass == 1 && d.decoder && d.selected >= 0;
  if (!reuse) {
    d = OpenedDevice();
    if (!host_.LoadDumpEntry(g_deviceList.DumpFile[slot], source.ImagePresent, &d.image, d.header)) {
      unreadable_ |= 1u << slot;
      host_.Message(window_, kMbIconWarning, text_id::kMsgEntryUnreadable, slot + 1, nullptr);
      return Step::kGoOn;
    }
    switch (source.SourceSubtype) {
      case kSubtypeBusMeter:
        d.decoder.reset(new BusMeterDevice);
        break;
      case kSubtypeScanner:
        if (!scanner_) return Step::kGoOn;
        d.decoder.reset(new ScannerDevice(*scanner_));
        break;
      case kSubtypeTextImage:
        d.decoder.reset(new TextImageDevice);
        break;
      default:
        return Step::kGoOn;
    }
    d.count = d.decoder->Open(d.image, d.header);
  }
  if (d.count < 0 || d.count > 9999) {
    d = OpenedDevice();
    return Step::kGoOn;
  }
  int mask = 15;
  const int r = source.ChosenRecording;
  if (r >= 0 && source.FirstRecording + r < d.count) {
    d.selected = source.FirstRecording + r;
    mask = d.decoder->ChannelMask(d.selected);
    d.decoder->Select(d.selected);
  }
  const Step step = ReadSamples(pass, slot, *d.decoder, mask, d.header);
  // A scanner's context belongs to the driver's one set of exports; the
  // writing pass is the device's last.
  if (pass == 1 || source.SourceSubtype == kSubtypeScanner) d = OpenedDevice();
  return step;
}

// false when the user chose nothing.
bool Conversion::Select() {
  SubChannelTables& t = SubChannels();
  // A 16-value choice of an earlier conversion does not carry over.
  t.SixteenValueMode = 0;
  if (!familyR_) {
    if (SelectFirstTen())
      host_.Message(window_, kMbIconInformation, text_id::kMsgTooManySubChannels, kMaxStreams, nullptr);
    return true;
  }
  if (!SelectionDialogNeeded()) {
    SelectAllNamed();
    return true;
  }
  std::memset(t.StreamSelection, 0, sizeof t.StreamSelection);
  host_.RunSelectionDialog(window_);
  for (int d = 0; d < kSourceSlots; ++d) {
    if (!((g_deviceList.SelectionMask >> d) & 1) || SelectedSubChannels(d) > 0) continue;
    g_deviceList.SelectionMask &= ~(1u << d);
    SourceSlots()[d].ChosenRecording = 0;
  }
  for (int d = 0; d < kSourceSlots; ++d)
    if (SelectedSubChannels(d)) return true;
  return false;
}

void Conversion::CompactStreams() {
  WorkStreamEntry kept[kSourceSlots];
  int n = 0;
  for (WorkStreamEntry& e : g_streams)
    if (e.Handle != kNoFile) kept[n++] = e;
  for (int i = 0; i < kSourceSlots; ++i) {
    g_streams[i] = i < n ? kept[i] : WorkStreamEntry();
    if (g_streams[i].Handle != kNoFile) FileSeek(g_streams[i].Handle, 0, 0);
  }
}

int Conversion::Run() {
  familyR_ = ChannelModel().Family == kFamilyR;
  if (!familyR_) {
    scanner_ = host_.BindScanner();
    if (!scanner_) return 0;
  }
  host_.LoadText(text_id::kBusMeterPrefix, texts_.busMeter, 5);
  host_.LoadText(text_id::kScannerPrefix, texts_.scanner, 5);
  host_.LoadText(text_id::kTextMemoryPrefix, texts_.textMemory, 5);
  host_.LoadText(text_id::kDropSubChannel, texts_.drop, 11);
  host_.LoadText(text_id::kPulseSubChannel, texts_.pulse, 11);
  SubChannelTables& t = SubChannels();
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      std::memset(t.Names, 0, sizeof t.Names);
      std::memset(t.PairNames, 0, sizeof t.PairNames);
      std::memset(t.HarmonicUnitFlag, 0, sizeof t.HarmonicUnitFlag);
    } else {
      passStart_ = host_.TickCount();
      if (!Select()) {
        ConvertDevicesToStreams(window_, 2);
        return 0;
      }
    }
    for (int slot = 0; slot < kSourceSlots; ++slot) {
      if (!TakesPart(slot)) continue;
      if (ConvertDevice(pass, slot) == Step::kFail) {
        if (waitShown_) host_.SetWaitCursor(0);
        ConvertDevicesToStreams(window_, 2);
        return 0;
      }
    }
    CompactStreams();
  }
  if (waitShown_) host_.SetWaitCursor(0);
  return 1;
}

}  // namespace

int ConvertDevicesToStreams(void* window, int mode) {
  switch (mode) {
    case 0:
      for (WorkStreamEntry& e : g_streams) e = WorkStreamEntry();
      return 0;
    case 1: {
      Conversion conversion(window, *g_host);
      return conversion.Run();
    }
    case 2:
      for (WorkStreamEntry& e : g_streams) {
        if (e.Handle != kNoFile) FileClose(e.Handle);
        // A name without a handle is a stream whose file was made but not opened.
        if (e.Name[0]) FileDelete(e.Name);
        e = WorkStreamEntry();
      }
      return 0;
    default:
      return 0;
  }
}
