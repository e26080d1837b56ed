/*
 * Turns the chosen recordings of work streams and adapter images into one or more data files on a
 * common time grid. AkkuReadDataFile runs one Conversion: Run settles the channels, opens their
 * decoders, aligns clocks and primes one block of samples per channel, then loops over the step
 * times. WriteStep writes the due samples, interpolates or blanks the other channels and fetches
 * what comes next, while NewFile and FinishFile frame the files. The slots from SourceSlots() are
 * shared state: Rebuild packs them, the synchronisation moves their starts, and PrepareGrid reads
 * those starts, so that order has to stay.
 */
#include "readout/akku_conversion.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/file_helpers.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_ids/adapter_readout.h"
#include "common/text_ids/datafiles.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/reading_types.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "readout/adapter_decoder.h"
#include "readout/adapter_files.h"
#include "readout/adapter_fit_tables.h"
#include "readout/block_time.h"
#include "readout/multi_device.h"
#include "readout/sample_fit.h"
#include "readout/stream_selection.h"

int ConversionHost::LocalYear() {
  DateParts date;
  GetLocalTimeParts(nullptr, &date);
  return date.year;
}

int64_t ConversionHost::Now() { return int64_t(std::time(nullptr)); }

namespace {

ConversionHost g_default;
// Conversion takes its reference to the host in the constructor, so a host set while a conversion
// runs serves the next one.
ConversionHost* g_host = &g_default;

// Step times are sums and products of doubles, so two times within this many seconds count as the
// same step.
constexpr double kTolerance = 1e-7;
// A record begins with its step time as an eight-byte double, which CloseRecord keeps when it
// clears the rest.
enum : int { kMaxBlockValues = 16, kPrefixTimeBytes = 8 };

// A work stream read back through its open handle, in pieces.
class HandleStream : public StreamSource {
 public:
  // Rewinds the file and forgets the buffered piece, so a reader used before cannot hand out bytes
  // of its former stream.
  void Reset(FileHandle handle) {
    handle_ = handle;
    fill_ = cursor_ = 0;
    FileSeek(handle, 0, 0);
  }
  // Fills the request across piece borders: 5000 bytes from a fresh stream copy 4096 from the
  // first piece and 904 from the second. A count below size means the end of the file or an error
  // after some bytes; -1 is returned when the error comes before the first byte.
  int Read(void* buffer, int size) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int got = 0;
    while (got < size) {
      if (cursor_ == fill_) {
        const int n = FileRead(handle_, piece_, sizeof piece_);
        if (n < 0) return got ? got : -1;
        if (n == 0) break;
        fill_ = n;
        cursor_ = 0;
      }
      const int k = size - got < fill_ - cursor_ ? size - got : fill_ - cursor_;
      std::memcpy(out + got, piece_ + cursor_, size_t(k));
      cursor_ += k;
      got += k;
    }
    return got;
  }

 private:
  FileHandle handle_ = kNoFile;
  uint8_t piece_[4096];
  int fill_ = 0, cursor_ = 0;
};

// The stream error callback receives just a code, so Run leaves the window here before a stream is
// opened.
void* g_window = nullptr;
int ReportStreamError(int code) { return ReportDecodeError(g_window, code); }

int32_t HeaderInt32(const SourceState& s, int offset) { return int32_t(GetLE32(s.EntryHeader + offset)); }

// Two digits cover 1990 to 2089: 89 gives 2089 and 90 gives 1990.
int TwoDigitYear(int y) { return y < 90 ? 2000 + y : 1900 + y; }

// The device clock of the entry header: seconds since 1990.
double DeviceClock(const SourceState& s) {
  // The clock is stored as decimal digits, the lower digit first, with day and month counted from
  // zero: d[8] = 4 and d[9] = 1 are the 15th. The fraction adds sixteenths and 1/256ths of a
  // second, so d[1] = 8 and d[0] = 4 give 0.515625 s.
  const uint8_t* d = s.EntryHeader + 36;
  TimeParts time;
  time.second = uint8_t(d[2] + 10 * d[3]);
  time.minute = uint8_t(d[4] + 10 * d[5]);
  time.hour = uint8_t(d[6] + 10 * d[7]);
  DateParts date;
  date.day = uint8_t(d[8] + 10 * d[9] + 1);
  date.month = uint8_t(d[10] + 10 * d[11] + 1);
  date.year = uint16_t(TwoDigitYear(d[12] + 10 * d[13]));
  return MakeTime(time, date) + d[1] * 0.0625 + d[0] / 256.0;
}

// The PC clock at the device clock's reading, on the device clock's date.
double PcClock(const SourceState& s) {
  // The PC reading has a time of day but no date here. With the device's date the result can be
  // nearly a day off when midnight lies between the two clocks; SynchroniseStreamClocks takes that
  // day out again.
  const uint8_t* d = s.EntryHeader + 36;
  const uint8_t* p = s.EntryHeader + 28;
  TimeParts time;
  time.hour = p[0];
  time.minute = p[1];
  time.second = p[2];
  DateParts date;
  date.day = uint8_t(d[8] + 10 * d[9] + 1);
  date.month = uint8_t(d[10] + 10 * d[11] + 1);
  date.year = uint16_t(TwoDigitYear(d[12] + 10 * d[13]));
  return MakeTime(time, date) + p[3] * 0.01;
}

// Seconds within the minute of a reference (ticks of 1/460800 s, hundredths,
// seconds) at the offset.
double ReferenceSeconds(const SourceState& s, int offset) {
  // The ticks are 16 bits, low byte first. With 2304 ticks, 50 hundredths and 12 seconds the
  // result is 0.005 + 0.5 + 12 = 12.505.
  const uint8_t* p = s.EntryHeader + offset;
  return (p[0] | p[1] << 8) / 460800.0 + p[2] * 0.01 + p[3];
}

// The time in the minute nearest to the reference that carries these seconds.
double NearestMinute(double reference, double seconds) {
  // The seconds are first put into the reference's own minute, then moved by one minute if that is
  // more than 30 s away. Reference 125 with 58 seconds gives 178, which is 53 s late, so the
  // result is 118.
  double t = std::floor(reference / 60) * 60 + seconds;
  if (t - reference > 30) t -= 60;
  if (reference - t > 30) t += 60;
  return t;
}

// Sets the start to t: whole seconds as date and time, the rest as fraction.
void SetStart(SourceState& s, double t) {
  // StartDateTime yields the whole seconds and StartFraction the rest, so both are set together.
  // The fraction is held at zero or above in case FloorTime lands slightly over t.
  const double whole = FloorTime(t);
  TimeParts time;
  DateParts date;
  SplitTime(whole, &time, &date);
  s.StartYear = int16_t(date.year);
  s.StartDay = date.day;
  s.StartMonth = date.month;
  s.StartHour = time.hour;
  s.StartMinute = time.minute;
  s.StartSecond = time.second;
  s.StartFraction = t - whole < 0 ? 0 : t - whole;
}

bool IsStream(const SourceState& s) { return s.Kind == kSourceWorkStream; }
bool FromTextImage(const SourceState& s) { return s.SourceSubtype == kSubtypeTextImage; }

// The precise synchronisation: every pass is checked before a start moves,
// so that a failure leaves the starts as they were for the fallback.
bool PreciseSynchronisation(uint32_t open) {
  // Each stream has two references: the first fixes where its clock stands against the others, and
  // the distance to the second shows how fast it runs. The results stay in local arrays until the
  // last loop.
  SourceState* slots = SourceSlots();
  double first[kSourceSlots] = {}, second[kSourceSlots] = {}, start[kSourceSlots] = {};
  int n = 0;
  int32_t calendar = 0;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1)) continue;
    const SourceState& s = slots[c];
    // One open adapter image or text image is enough to refuse, since the references are read from
    // stream entry headers.
    if (!IsStream(s) || FromTextImage(s)) return false;
    const int32_t cal = HeaderInt32(s, 54);
    if (n++ == 0) calendar = cal;
    // The streams must carry the same calendar value, because their first references are all
    // placed in the minute nearest to it.
    if (cal != calendar) return false;
  }
  const double since1990 = double(calendar) - double(GetEpoch1990());
  if (n == 0 || since1990 < 0) return false;
  double latestFirst = -1e99, dmin = 1e99;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1)) continue;
    first[c] = NearestMinute(since1990, ReferenceSeconds(slots[c], 50));
    if (first[c] > latestFirst) latestFirst = first[c];
    // The smallest of these header values becomes the common zero; the next loop takes the surplus
    // over it off each device clock before looking for the second reference's minute.
    const double d = HeaderInt32(slots[c], 32) * 0.001;
    if (d < dmin) dmin = d;
  }
  double span = 0;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1)) continue;
    const double d = HeaderInt32(slots[c], 32) * 0.001;
    second[c] = NearestMinute(DeviceClock(slots[c]) - (d - dmin), ReferenceSeconds(slots[c], 58));
    // A second reference that is not later than the first would make the divisor of the scale zero
    // or negative.
    if (second[c] <= first[c] + kTolerance) return false;
    if (second[c] - first[c] > span) span = second[c] - first[c];
  }
  double scale[kSourceSlots] = {};
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1)) continue;
    const double t = StartDateTime(slots[c]) + slots[c].StartFraction;
    if (t < first[c] - kTolerance) return false;
    // The longest span sets the pace, so scales are 1 or more. Against a span of 1000 s, one of
    // 999.9 s gives about 1.0001 and passes, while 999.7 s gives about 1.0003 and refuses the
    // method.
    scale[c] = span / (second[c] - first[c]);
    if (scale[c] > 1.0002) return false;
    // The first references are laid on top of each other at the latest one, and the distance from
    // there to the start is stretched. A start 10 s after its reference with scale 1.0001 lands
    // 10.001 s after latestFirst.
    start[c] = (t - first[c]) * scale[c] + latestFirst;
  }
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1)) continue;
    SourceState& s = slots[c];
    s.FirstReference = first[c];
    s.SecondReference = second[c];
    s.TimeScale = scale[c];
    SetStart(s, start[c]);
  }
  return true;
}

// The 0.1 s rule: false when the references lie further apart.
bool FallbackSynchronisation(uint32_t open) {
  SourceState* slots = SourceSlots();
  double latest = -1e99;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1) || !IsStream(slots[c])) continue;
    slots[c].FirstReference = ReferenceSeconds(slots[c], 50);
    if (slots[c].FirstReference > latest) latest = slots[c].FirstReference;
  }
  bool spread = false;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1) || !IsStream(slots[c])) continue;
    // SecondReference holds the shift up to the latest reference here, not a time as in the
    // precise method. References of 12.50 and 12.56 s move the first stream by 0.06 s; 12.50 and
    // 12.65 s exceed the limit.
    slots[c].SecondReference = latest - slots[c].FirstReference;
    if (slots[c].SecondReference > 0.1) spread = true;
  }
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open >> c) & 1) || !IsStream(slots[c])) continue;
    SourceState& s = slots[c];
    // One stream beyond the limit cancels the shifts of all streams, so their starts are not moved
    // against each other.
    if (spread) s.SecondReference = 0;
    SetStart(s, StartDateTime(s) + s.StartFraction + s.SecondReference);
    s.TimeScale = 1.0;
  }
  return !spread;
}

// Channel n's name in the program's channel name table.
void SetChannelName(int n, const char* name) {
  ChannelNameTable& t = Settings().Names;
  t.Fchinx[n] = n;
  // Names longer than 30 characters are cut.
  std::snprintf(t.Names[n], sizeof t.Names[n], "%.30s", name);
}

class Conversion : public ConversionUi, public ConversionSink {
 public:
  // The choices are kept as a pointer, so the caller's array must outlive Run.
  Conversion(void* window, int clockCorrection, const ConversionChoice* choices)
      : window_(window), clock_(clockCorrection), choices_(choices), host_(ConvHost()), dev_(DeviceHost()) {}
  int Run();

  // ConversionUi
  void RemoveWaitCursor() override { dev_.SetWaitCursor(0); }
  void CloseImageFiles(int mode) override { OpenCloseImageFiles(mode); }
  void FileMessage(int textId, const char* name) override {
    dev_.Message(window_, kMbIconError, textId, 0, name);
  }
  // ConversionSink
  bool Write(const uint8_t* data, int size) override {
    // A short write counts as a failure, as on a full disk.
    return FileWrite(ConversionOutput().Handle, data, size) == size;
  }
  // Nothing to do here: a failed append comes back through CloseRecord and makes WriteStep return
  // -1.
  void WriteFailed() override {}

 private:
  int CleanUp(int mode, int result);
  bool Rebuild();
  bool OpenAdapters();
  int Fetch(int c, bool priming);
  void PrepareGrid();
  int NewFile();
  int FinishFile();
  int WriteStep(double T);
  bool PutField(const SampleValue& v);
  bool CloseRecord();
  void ClearStatistics();
  void SetAlarmLimits();

  void* window_;
  int clock_;
  const ConversionChoice* choices_;
  ConversionHost& host_;
  MultiDeviceHost& dev_;
  int family_ = 0;
  SampleCodecFamily codec_;
  bool devices_ = false;  // families I and R
  bool anyAdapter_ = false;
  // Samples a channel delivers per step: 16 in the sixteen-value mode of family R, otherwise 1.
  int blockValues_ = 1;
  // Bit c stands for slot c. selected_ holds the chosen slots, renumbered by Rebuild; open_ holds
  // those whose source opened, and after priming just those that delivered a block.
  uint32_t selected_ = 0, open_ = 0;
  // Null for an adapter channel; otherwise it points into streamReaders_, so the object must not
  // be moved or copied while in use.
  StreamSource* streams_[kSourceSlots] = {};
  HandleStream streamReaders_[kSourceSlots];
  AdapterDecodeContext ctx_{};
  // The last block written as measured and the block still to come. Steps that fall between the
  // two are interpolated from them.
  SampleValue prev_[kSourceSlots][kMaxBlockValues], next_[kSourceSlots][kMaxBlockValues];
  // Index 1 is the running sum for the average, which FinishFile divides by weight_.
  SampleValue stats_[kSourceSlots][kMaxBlockValues][3];
  double weight_[kSourceSlots][kMaxBlockValues] = {};
  // nextTime_ counts from the channel's own start and needs base_ added to lie on the file's time
  // axis. lastTime_ already includes base_ and is -1 until the channel has been written once.
  double nextTime_[kSourceSlots] = {}, lastTime_[kSourceSlots] = {}, base_[kSourceSlots] = {};
  double grid_ = 1, origin_ = 0;
  // steps_ runs on across files, while stepsInFile_ starts again with each new one.
  int64_t steps_ = 0, stepsInFile_ = 0;
  uint8_t record_[kMaxRecordBytes] = {};
  int field_ = 0;  // fields in record_
  uint8_t buffer_[kRecordBufferSize] = {};
  // Bytes in buffer_ not yet written to the file; FinishFile has to flush them.
  int pending_ = 0;
};

// The common way out once the sources are set up: it releases what Run opened and passes the
// result through. Run pairs mode 2 with the result -1 and mode 1 with the other endings.
int Conversion::CleanUp(int mode, int result) {
  dev_.SetWaitCursor(0);
  if (devices_) ConvertDevicesToStreams(window_, 2);
  OpenCloseImageFiles(mode);
  AskOnDecodeError() = false;
  return result;
}

// Families I and R: the streams first, in channel order, then the chosen
// adapter units with their unit records.
bool Conversion::Rebuild() {
  if (ConvertDevicesToStreams(window_, 1) == 0) return false;
  // In sixteen-value mode the clock correction is switched off whatever the caller asked for.
  if (SubChannels().SixteenValueMode) clock_ = 0;
  // The new order is gathered in copies, because writing straight into the slots could overwrite
  // one that a later stream or adapter unit still has to be copied from.
  static SourceState slots[kSourceSlots];
  AkkuUnit units[kSourceSlots] = {};
  int n = 0;
  WorkStreamTable& table = StreamTable();
  for (int c = 0; c < kSourceSlots; ++c) {
    if (table[c].Handle == kNoFile) continue;
    // A table row without a usable device slot falls back to the slot of its own number.
    const int device = table[c].DeviceSlot >= 0 && table[c].DeviceSlot < kSourceSlots ? table[c].DeviceSlot : c;
    slots[n] = SourceSlots()[device];
    streamReaders_[n].Reset(table[c].Handle);
    streams_[n] = &streamReaders_[n];
    ++n;
  }
  for (int c = 0; c < kSourceSlots && n < kSourceSlots; ++c) {
    if (!((selected_ >> c) & 1) || SourceSlots()[c].Kind != kSourceAdapterImage) continue;
    slots[n] = SourceSlots()[c];
    units[n] = AkkuState().Units[c];
    streams_[n] = nullptr;
    anyAdapter_ = true;
    ++n;
  }
  for (int c = 0; c < kSourceSlots; ++c) {
    // The channels now fill the slots from 0 without gaps, and the others are emptied so no old
    // source remains behind them. Streams in rows 1 and 3 and a chosen unit in slot 5 become
    // channels 0, 1 and 2, and selected_ becomes 7.
    if (c < n) {
      SourceSlots()[c] = slots[c];
      AkkuState().Units[c] = units[c];
    } else {
      SourceSlots()[c] = SourceState{};
      SourceSlots()[c].ChosenRecording = -1;
      streams_[c] = nullptr;
    }
  }
  // Shifting a 32-bit value by 32 is undefined, so a full set is handled apart.
  selected_ = n >= 32 ? ~0u : (1u << n) - 1;
  return true;
}

// Opens the image files again and gives each chosen adapter slot its unit's
// image as the listing found it.
bool Conversion::OpenAdapters() {
  const bool familyI = family_ == kFamilyI;
  if (OpenCloseImageFiles(0, familyI) < 0) return false;
  int count = 0;
  ImageFileAccess* const* files = OpenImageFiles(&count);
  int numbers[kImageFileMax];
  for (int i = 0; i < count; ++i) numbers[i] = familyI ? TempImageDumpNumber(i) : i;
  static SourceState rows[kSourceSlots];
  AkkuUnit units[kSourceSlots] = {};
  // The rows are static and would otherwise still hold the units of an earlier conversion.
  for (SourceState& r : rows) r = SourceState{};
  const ImageOpenResult opened = OpenAdapterImages(files, count, numbers, rows, units, familyI);
  if (opened.Status != ImageOpenStatus::kOk || opened.Units < 1) return false;
  for (int c = 0; c < kSourceSlots; ++c) {
    SourceState& s = SourceSlots()[c];
    if (s.Kind != kSourceAdapterImage || !((selected_ >> c) & 1)) continue;
    bool found = false;
    for (int k = 0; k < opened.Units && !found; ++k) {
      // Units are matched by number, not by position, since Rebuild may have moved the slot and
      // the files may list their units in another order.
      if (rows[k].UnitNumber != s.UnitNumber) continue;
      // The row replaces the whole slot, so the user's choice of recording is carried over by
      // hand.
      const int chosen = s.ChosenRecording;
      s = rows[k];
      s.ChosenRecording = chosen;
      AkkuState().Units[c] = units[k];
      found = true;
    }
    // A unit no longer found is not an error: Run skips slots without an image and goes on with
    // the rest.
    if (!found) s.ImagePresent = 0;
  }
  // The context refers to the open files and to this object's streams, so both must last until
  // decoding is over.
  ctx_ = AdapterDecodeContext{files, count, AkkuState().Units, familyI ? 0.0005 : 0.05, family_ == kFamilyA,
                              &ReportDecodeError, window_, streams_};
  return true;
}

// The next b samples of channel c: 1 delivered, 0 the source ended, -1 an
// error. While priming the end leaves the samples as they are.
int Conversion::Fetch(int c, bool priming) {
  SourceState& s = SourceSlots()[c];
  for (int k = 0; k < blockValues_; ++k) {
    const int result = DecodeNextSample(ctx_, c);
    if (result < 0) return -1;
    if (result == 0) {
      if (!priming) {
        // A source that ends within a block blanks the rest of it: an end at the sixth of 16
        // values empties indexes 5 to 15. The end time then keeps the channel from being due
        // again.
        for (int j = k; j < blockValues_; ++j) next_[c][j].State = kStateEmpty;
        nextTime_[c] = kNoMoreTime;
      }
      return 0;
    }
    // A block has one time, that of its first sample.
    if (k == 0) nextTime_[c] = s.Time;
    SampleValue& v = next_[c][k];
    // A missing reading is not the end of the source: the channel keeps its time and its place on
    // the grid with an empty value.
    if (result == kAdapterNoValue) {
      v = SampleValue{};
      v.State = kStateEmpty;
    } else {
      NormalizeSample(s, &v, c);
      // Stored as the file's reader takes it: a reading beyond the family's
      // display, or with more integer digits than its range's field keeps,
      // is an overload there, in the file's statistics and between samples.
      FitSampleToField(&v, codec_);
    }
  }
  return 1;
}

// Runs for each new file, so averages cover one file. prev_, next_ and lastTime_ stay as they are,
// which lets interpolation continue across a file change.
void Conversion::ClearStatistics() {
  for (int c = 0; c < kSourceSlots; ++c)
    for (int k = 0; k < kMaxBlockValues; ++k) {
      for (SampleValue& v : stats_[c][k]) v = SampleValue{};
      weight_[c][k] = 0;
      ReduceMinAvgMax(c, k, nullptr, SampleValue{}, 0);
    }
}

void Conversion::PrepareGrid() {
  SourceState* slots = SourceSlots();
  // One reading of the clock serves all comparisons, so the start differences agree with each
  // other.
  const int64_t now = host_.Now();
  int ref = -1;
  grid_ = 1e99;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open_ >> c) & 1)) continue;
    // The earliest start becomes the reference, and starts within the tolerance leave the lower
    // slot in place. The shortest interval among the channels becomes the grid.
    if (ref < 0 || RecordingStartDifferenceAt(ref, c, now) < -kTolerance) ref = c;
    const double interval = IsStream(slots[c]) ? kStreamIntervals[slots[c].RateIndex]
                                               : kAdapterIntervals[slots[c].RateIndex];
    if (interval < grid_) grid_ = interval;
  }
  const SourceState& r = slots[ref];
  // An adapter's start fraction is in sixteenths of a second in the low four bits of the digit, so
  // 8 means 0.5 s.
  double f = IsStream(r) ? r.StartFraction : FracTime((r.FirstTimeDigits[6] & 15) * 0.0625, 1.0);
  f = RoundToStep(f, grid_);
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open_ >> c) & 1)) continue;
    // Bases are laid on the grid so that samples of different channels can meet in one step. With
    // a grid of 0.5 s and f = 0.5, a channel starting 2.5 s after the reference gets base 3.0.
    base_[c] = c == ref ? f : RoundToStep(RecordingStartDifferenceAt(ref, c, now), grid_) + f;
    if (base_[c] < 0) base_[c] = f;
  }
  RecordingStartDifferenceAt(ref, ref, now);  // fills the reference's start date and time
  // Record times count from this whole second; the reference's fraction is already in the bases.
  origin_ = StartDateTime(slots[ref]);
}

bool Conversion::CloseRecord() {
  RecordingInfo& r = Recording();
  // The checksum comes last, once prefix and fields are final.
  SetRecordChecksum(record_);
  const int ok = AppendOutputRecord(*this, buffer_, record_, r.physLength, &pending_);
  field_ = 0;
  // The step time stays, so a step that spreads over several records repeats it in each. Clearing
  // the rest keeps old fields out of a record that is not filled up.
  std::memset(record_ + kPrefixTimeBytes, 0, size_t(r.physLength - kPrefixTimeBytes));
  return ok == 1;
}

bool Conversion::PutField(const SampleValue& v) {
  RecordingInfo& r = Recording();
  uint8_t field[kSampleFieldBuffer] = {};
  PackReadingText(field, v);
  std::memcpy(record_ + r.prefixLength + field_ * r.fieldLength, field, size_t(r.fieldLength));
  // A record takes at most ten fields. With 16 values and 3 channels a step has 48 fields: four
  // full records close here, and WriteStep closes the fifth with eight.
  const int perRecord = r.bNum * r.lChn < 10 ? r.bNum * r.lChn : 10;
  if (++field_ < perRecord) return true;
  return CloseRecord();
}

int Conversion::NewFile() {
  RecordingInfo& r = Recording();
  r.settingsInterval = r.fileInterval = grid_;
  // The header's rate is the program's sampling interval.
  ChannelHost().SetSamplingInterval(grid_);
  r.recordCount = 0;
  r.ringStart = r.ringFill = 0;
  FileHandle handle = kNoFile;
  if (OpenConversionOutput(*this, &handle) < 0) return -1;
  ConversionOutputState& out = ConversionOutput();
  out.Handle = handle;
  // The path is kept because the user may still have the finished file deleted after it is closed.
  std::strncpy(out.Path, r.fullPath, sizeof out.Path - 1);
  out.Path[sizeof out.Path - 1] = 0;
  host_.ResetAcquisition();
  FileHost().Trigger() = RecordingTriggerState{};
  host_.ClearRecorderLabels();
  // The layout has to be set before the record length is used to place the data.
  SetRecordLayout(open_);
  FileHost().SetBegTime(origin_);
  char header[256];
  // This header is provisional with a count of zero; FinishFile writes it again with the real
  // number of steps.
  const int len = FormatDataHeader(header, 0, r.type);
  r.headerLength = len;
  // Room for the format records is left between header and data. A header of 200 bytes and two
  // format records of 128 bytes would put the first data record at 456.
  const int64_t past = int64_t(len) + int64_t(MdfGroupRecords()) * r.physLength;
  if (FileWrite(handle, header, len) != len || FileSeek(handle, long(past), 0) != long(past)) {
    FileMessage(kMessageWriteError, r.fileName);
    return -1;
  }
  pending_ = 0;
  field_ = 0;
  ClearStatistics();
  return 1;
}

void Conversion::SetAlarmLimits() {
  const int digits = ChannelModel().Digits;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open_ >> c) & 1) || !IsStream(SourceSlots()[c])) continue;
    const SourceState& s = SourceSlots()[c];
    bool low = false, high = false;
    double lowValue = 0, highValue = 0;
    // In sixteen-value mode no limits are taken from the header.
    if (!SubChannels().SixteenValueMode) {
      if (s.FunctionRow == 35) {
        low = high = true;
        lowValue = HeaderInt32(s, 12);
        highValue = HeaderInt32(s, 16);
      } else if (s.FunctionRow == 36) {
        // One header value serves both limits here: 250 gives -250 and 250. Row 35 has two
        // separate values and row 37 a lower limit alone.
        low = high = true;
        lowValue = -HeaderInt32(s, 24);
        highValue = HeaderInt32(s, 24);
      } else if (s.FunctionRow == 37) {
        low = true;
        lowValue = HeaderInt32(s, 20);
      }
    }
    auto limit = [&](SampleValue& v, bool set, double value) {
      // A limit that is not set is reset and formatted too, so one from an earlier file does not
      // linger.
      v = SampleValue{};
      if (set) {
        v.State = kStateValid;
        // The value is a thousand times the header number, while the mantissa keeps the number
        // itself: 250 gives 250000 and 250.
        v.Value = value * 1000;
        v.Mantissa = int32_t(value);
        v.DecPos = 0;
        v.Range = s.FunctionRow;
      }
      FileHost().FormatSampleValue(&v, digits);
    };
    limit(Settings().Alarms.Low[c], low, lowValue);
    limit(Settings().Alarms.High[c], high, highValue);
  }
}

int Conversion::FinishFile() {
  RecordingInfo& r = Recording();
  ConversionOutputState& out = ConversionOutput();
  // The buffered records must go out first, while the file position still stands at the end of the
  // data.
  if (pending_ > 0 && !Write(buffer_, pending_)) {
    FileMessage(kMessageWriteError, r.fileName);
    return -1;
  }
  pending_ = 0;
  char header[256];
  const int len = FormatDataHeader(header, long(stepsInFile_), r.type);
  if (FileSeek(out.Handle, 0, 0) != 0 || FileWrite(out.Handle, header, len) != len) {
    FileMessage(kMessageWriteError, r.fileName);
    return -1;
  }
  uint8_t codes[kMaxRecordBytes] = {};
  PackChannelCodes(codes, -1, 0, 0);
  for (int c = 0; c < kSourceSlots; ++c) PackChannelCodes(codes, c, SourceDisplayDigits(SourceSlots()[c]), 0);
  SetAlarmLimits();
  // The format records, right after the header: each channel's average over
  // the file, slot by slot and channel by channel, the code block in each
  // record's prefix.
  const int groupRecords = MdfGroupRecords();
  // The block starts as zeros, so records and fields without a channel stay zero.
  std::vector<uint8_t> format(size_t(groupRecords) * size_t(r.physLength));
  const int perRecord = r.bNum * r.lChn < 10 ? r.bNum * r.lChn : 10;
  int index = 0;
  for (int k = 0; k < blockValues_; ++k)
    for (int c = 0; c < kSourceSlots; ++c) {
      if (!((open_ >> c) & 1)) continue;
      // The copy leaves the running sum untouched. A sum of 30 with weight 4 becomes 7.5 and the
      // mantissa 7.
      SampleValue mean = stats_[c][k][1];
      if (mean.State == kStateValid && weight_[c][k] > 0) {
        mean.Value /= weight_[c][k];
        mean.Mantissa = int32_t(mean.Value);
      }
      const int row = SourceSlots()[c].FunctionRow;
      // Streams with these three function rows get a valid reading even without an average, so
      // their format field still carries the range.
      if (mean.State == kStateEmpty && IsStream(SourceSlots()[c]) && row >= 35 && row <= 37) {
        mean = SampleValue{};
        mean.State = kStateValid;
        mean.Range = row;
      }
      FormatSampleDigits(mean);
      const int record = index / perRecord;
      // Averages beyond the reserved records are dropped, because more would run into the first
      // data record.
      if (record >= groupRecords) break;
      uint8_t field[kSampleFieldBuffer] = {};
      PackReadingText(field, mean);
      // Values run outside and channels inside, as in WriteStep, so a format field has the same
      // position as the data fields it describes.
      std::memcpy(format.data() + size_t(record) * r.physLength + r.prefixLength +
                      size_t(index % perRecord) * r.fieldLength,
                  field, size_t(r.fieldLength));
      ++index;
    }
  for (int k = 0; k < groupRecords; ++k) {
    uint8_t* record = format.data() + size_t(k) * r.physLength;
    // The shared code block goes into each prefix before the checksum is computed over the record.
    std::memcpy(record, codes, size_t(r.prefixLength));
    SetRecordChecksum(record);
  }
  const int bytes = int(format.size());
  // The position rests on the rewritten header being as long as the one NewFile wrote; another
  // length would shift this block against the space kept for it.
  if (FileSeek(out.Handle, len, 0) != len || FileWrite(out.Handle, format.data(), bytes) != bytes) {
    FileMessage(kMessageWriteError, r.fileName);
    return -1;
  }
  return 1;
}

int Conversion::WriteStep(double T) {
  SourceState* slots = SourceSlots();
  RecordingInfo& r = Recording();
  std::memset(record_, 0, size_t(r.physLength));
  PutDoubleLE(record_, T);
  field_ = 0;
  // Which channels are due is settled before writing, and the same answer decides later which ones
  // fetch. A channel is due when its next time on the file's axis meets T within the tolerance.
  bool due[kSourceSlots] = {};
  for (int c = 0; c < kSourceSlots; ++c)
    due[c] = ((open_ >> c) & 1) && nextTime_[c] < kNoMoreTime &&
             std::fabs(nextTime_[c] + base_[c] - T) <= kTolerance;
  for (int k = 0; k < blockValues_; ++k) {
    for (int c = 0; c < kSourceSlots; ++c) {
      if (!((open_ >> c) & 1)) continue;
      SampleValue v{};
      if (due[c]) {
        RecordingTriggerState& trig = FileHost().Trigger();
        // A countdown of -1 means that no trigger has been noted, so the first flagged channel
        // wins. The time comes from six digits: 1, 4, 3, 0, 1, 5 is 14:30:15, or 52215 s.
        if (slots[c].TriggerFlag && trig.Countdown == -1) {
          const int32_t* d = slots[c].TriggerTime;
          trig.Countdown = 0;
          trig.EventChannel = c;
          trig.EventRecordIndex = int32_t(steps_);
          trig.EventTime = (10 * d[0] + d[1]) * 3600.0 + (10 * d[2] + d[3]) * 60.0 + 10 * d[4] + d[5];
        }
        // The value moves to prev_ before the fetch replaces next_, so the following steps have
        // their left neighbour.
        prev_[c][k] = next_[c][k];
        v = next_[c][k];
        lastTime_[c] = nextTime_[c] + base_[c];
      } else if (nextTime_[c] >= kNoMoreTime || prev_[c][k].State == kStateEmpty ||
                 next_[c][k].State == kStateEmpty || lastTime_[c] < 0) {
        // Without a valid neighbour on both sides there is nothing to interpolate: before the
        // first sample, after the last one and next to a missing reading the field stays empty.
        v.State = kStateEmpty;
      } else {
        InterpolateSample(prev_[c][k], lastTime_[c], next_[c][k], nextTime_[c] + base_[c], &v, T);
      }
      FormatSampleDigits(v);
      weight_[c][k] += ReduceMinAvgMax(c, k, stats_[c][k], v, T);
      if (!PutField(v)) return -1;
    }
  }
  // A step's last record is closed even when partly filled, so the next step begins with a record
  // and time of its own.
  if (field_ > 0 && !CloseRecord()) return -1;
  // Fetching waits until all fields are written, since it overwrites the samples this step still
  // reads.
  for (int c = 0; c < kSourceSlots; ++c)
    if (due[c] && Fetch(c, false) < 0) return -1;
  ++steps_;
  ++stepsInFile_;
  return 1;
}

int Conversion::Run() {
  family_ = ChannelModel().Family;
  codec_ = CurrentCodecFamily();
  SetAdapterFitTables(&AdapterFitTableData());
  devices_ = family_ == kFamilyI || family_ == kFamilyR;
  g_window = window_;
  ConvertDevicesToStreams(window_, 0);
  char prefix[16] = "";
  dev_.LoadText(text_id::kAdapterUnitPrefix, prefix, 11);
  // The chosen rows, and the devices among them for the stream conversion.
  DeviceReadoutList& list = DeviceList();
  list.SelectionMask = 0;
  int adapters[kSourceSlots], adapterCount = 0;
  for (int n = 0; n < kSourceSlots; ++n) {
    SourceState& s = SourceSlots()[n];
    if (choices_[n].Checked) {
      s.ChosenRecording = choices_[n].Recording;
      selected_ |= 1u << n;
      if (s.Kind == kSourceBusDevice || s.Kind == kSourceLineMeter) list.SelectionMask |= 1u << n;
    }
    if (s.FileNumber >= 0 && s.FileNumber < ImageFileList().Count)
      std::snprintf(list.DumpFile[n], sizeof list.DumpFile[n], "%s", ImageFileList().Path[s.FileNumber]);
    if (s.Kind == kSourceAdapterImage) {
      bool known = false;
      // A unit number holds the adapter in the hundreds and the unit in the rest. Adapters are
      // counted over all listed rows, not just the chosen ones, as this count decides the form of
      // the names.
      for (int i = 0; i < adapterCount; ++i) known = known || adapters[i] == s.UnitNumber / 100;
      if (!known) adapters[adapterCount++] = s.UnitNumber / 100;
    }
  }
  list.AdapterCount = adapterCount;
  dev_.SetWaitCursor(1);
  if (devices_ && !Rebuild()) {
    dev_.SetWaitCursor(0);
    return 0;
  }
  if (!devices_) anyAdapter_ = selected_ != 0;
  SourceState* slots = SourceSlots();
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((selected_ >> c) & 1) || slots[c].Kind != kSourceAdapterImage) continue;
    char name[64];
    // Both parts are shown from 1: unit number 203 becomes the prefix with "4", and "_3" follows
    // when several adapters are listed.
    int len = std::snprintf(name, sizeof name, "%s%d", prefix, slots[c].UnitNumber % 100 + 1);
    if (adapterCount > 1 && len > 0 && len < int(sizeof name))
      std::snprintf(name + len, sizeof name - size_t(len), "_%d", slots[c].UnitNumber / 100 + 1);
    SetChannelName(c, name);
  }
  if ((family_ == kFamilyA || (family_ == kFamilyI && anyAdapter_)) && !OpenAdapters()) return CleanUp(1, 0);
  // Streams are decoded through the context too, so it has to exist even without image files.
  if (!ctx_.Files) ctx_ = AdapterDecodeContext{nullptr, 0, AkkuState().Units, 0.0005, false, &ReportDecodeError,
                                               window_, streams_};
  AskOnDecodeError() = true;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((selected_ >> c) & 1)) continue;
    SourceState& s = slots[c];
    if (devices_ && streams_[c]) {
      s.Kind = kSourceNone;
      char name[kChannelNameKept + 1] = "";
      const int opened = OpenWorkStream(*streams_[c], c, name, &ReportStreamError);
      if (opened < 0) return CleanUp(2, -1);
      // A negative result ends the conversion; another result than 1 leaves just this channel
      // closed.
      if (opened == 1) {
        SetChannelName(c, name);
        open_ |= 1u << c;
      }
    } else if (s.ImagePresent && s.Kind == kSourceAdapterImage && s.ChosenRecording >= 0 &&
               s.FirstRecording + s.ChosenRecording < s.RecordingCount) {
      // The chosen number counts within the unit, and FirstRecording turns it into the index
      // within the image.
      const int started = StartBlockDecode(ctx_, c, s.FirstRecording + s.ChosenRecording);
      if (started < 0) return CleanUp(2, -1);
      if (started >= 1) open_ |= 1u << c;
    }
  }
  if (devices_ && clock_) {
    // This may move start times, so it has to come before PrepareGrid compares them.
    SynchroniseStreamClocks(open_, anyAdapter_);
  } else {
    for (SourceState& s : SourceSlots()) s.ClockOffset = 0;
  }
  blockValues_ = family_ == kFamilyR && SubChannels().SixteenValueMode ? kMaxBlockValues : 1;
  for (int c = 0; c < kSourceSlots; ++c) {
    if (!((open_ >> c) & 1)) continue;
    // Priming gives each channel its first block and first time. One that ends before a full block
    // leaves the mask, so it gets no fields in the records.
    const int result = Fetch(c, true);
    if (result < 0) return CleanUp(2, -1);
    if (result == 0) {
      open_ &= ~(1u << c);
      continue;
    }
    if (slots[c].Kind == kSourceAdapterImage) {
      if (family_ == kFamilyI && clock_) {
        ComputeClockOffset(slots[c], AkkuState().Units[c]);
      } else {
        slots[c].DayOffset = 0;
        slots[c].ClockOffset = 0;
      }
    }
  }
  if (open_ == 0) {
    CleanUp(1, 0);
    dev_.Message(window_, kMbIconError, text_id::kMsgNoSourceData, 0, nullptr);
    return 0;
  }
  RecordingInfo& r = Recording();
  SetLiveMask(open_);
  SetFileMask(open_);
  r.type = family_ == kFamilyA ? 15 : family_ == kFamilyI ? 26 : blockValues_ > 1 ? 40 : 39;
  ResetRecordLayout();
  r.bNum = blockValues_;
  r.lChn = 0;
  r.vNum = 1;
  const int year = host_.LocalYear();
  // The check stands before the first NewFile, so this exit leaves no output file behind.
  if (year < 1994 || year > 2099) {
    CleanUp(1, 0);
    dev_.Message(window_, kMbIconWarning, text_id::kMsgPcYearOutOfRange, 0, nullptr);
    return 0;
  }
  PrepareGrid();
  for (int c = 0; c < kSourceSlots; ++c) lastTime_[c] = -1;
  steps_ = stepsInFile_ = 0;
  double previous = kNoMoreTime;
  for (;;) {
    double T = kNoMoreTime;
    for (int c = 0; c < kSourceSlots; ++c) {
      if (!((open_ >> c) & 1) || nextTime_[c] >= kNoMoreTime) continue;
      // The first step lies at time 0 even if no channel has a sample there; channels that start
      // later are empty in it.
      double candidate = steps_ == 0 ? 0 : nextTime_[c] + base_[c];
      // With the option set, a gap in a channel that has already delivered is filled with steps at
      // its own interval. With interval 1, base 0, the last step at 10 and the next sample at 15,
      // steps at 11 to 14 are interpolated; without it the channel proposes 15 at once.
      if (steps_ > 0 && Settings().Link.ReadoutOption != 0 && lastTime_[c] >= 0 && previous < kNoMoreTime && previous < candidate) {
        const double interval = IsStream(slots[c]) ? kStreamIntervals[slots[c].RateIndex]
                                                   : kAdapterIntervals[slots[c].RateIndex];
        const double grid = NextGridPoint(previous, base_[c], interval);
        if (candidate > grid + kTolerance) candidate = grid;
      }
      // The earliest candidate wins, and candidates within the tolerance share one step.
      if (T >= kNoMoreTime || candidate < T - kTolerance) T = candidate;
    }
    // The limit is tested before the next step is written: with StepsPerFile() at 1000 a file
    // closes once it holds 1001 steps.
    if (T >= kNoMoreTime || stepsInFile_ > host_.StepsPerFile()) {
      if (stepsInFile_ > 0 || T < kNoMoreTime) {
        if (FinishFile() < 0) return CleanUp(2, -1);
        // The file is closed before the question, so saving or deleting does not meet an open
        // handle.
        FileClose(ConversionOutput().Handle);
        ConversionOutput().Handle = kNoFile;
      }
      if (T >= kNoMoreTime) return CleanUp(1, int(stepsInFile_));
      dev_.SetWaitCursor(0);
      for (;;) {
        const int answer =
            dev_.Message(window_, kMbYesNoCancel | kMbIconError, text_id::kAskFullDataFile, 0, nullptr);
        // Cancelling gives up the remaining samples; the file just finished stays complete.
        if (answer == kIdCancel) return CleanUp(1, int(stepsInFile_));
        if (answer == kIdNo) {
          FileDelete(ConversionOutput().Path);
          break;
        }
        r.recordCount = int32_t(stepsInFile_);
        // A save that fails or is cancelled asks again.
        if (host_.SaveRecording() == 6) break;
      }
      dev_.SetWaitCursor(1);
      // A count of zero makes the next line open a new file. The step at T is still unwritten and
      // becomes its first, and times go on counting from the same origin.
      stepsInFile_ = 0;
    }
    if (stepsInFile_ == 0 && NewFile() < 0) return CleanUp(2, -1);
    if (WriteStep(T) < 0) return CleanUp(2, -1);
    previous = T;
  }
}

}  // namespace

// The result is null when the default host was active, so passing it back later restores the
// former state in either case.
ConversionHost* SetConversionHost(ConversionHost* host) {
  ConversionHost* old = g_host;
  g_host = host ? host : &g_default;
  return old == &g_default ? nullptr : old;
}

ConversionHost& ConvHost() { return *g_host; }

double NextGridPoint(double previous, double base, double interval) {
  // The result lies strictly after previous: previous 10.25, base 0.25 and interval 0.5 give 20
  // whole steps, so the next point is 21 * 0.5 + 0.25 = 10.75.
  const double point = (FloorTime((previous - base) / interval) + 1) * interval + base;
  // A billion steps and more from the origin the quotient's rounding can
  // exceed the tolerance and put the floor one step low: the point found is
  // then the previous step time itself, and the steps would stand still.
  return point > previous + kTolerance ? point : point + interval;
}

int SourceDisplayDigits(const SourceState& s) {
  if (s.Kind != kSourceWorkStream && s.ExtendedFlag == 0) return 5;
  // Other device types show 5 digits whatever their model. Among these three, model 3 gives 5
  // digits for row 22 and 4 for row 21, and a model code not listed gives 6.
  if (s.DeviceType != 12 && s.DeviceType != 14 && s.DeviceType != 15) return 5;
  const int row = s.FunctionRow;
  switch (s.ModelCode) {
    case 1: return 5;
    case 14: return 6;
    case 2: case 6: case 7: case 8: case 9: return 5;
    case 3: return row == 22 || row == 40 ? 5 : 4;
    case 4:
    case 15:
      return row == 22 || row == 40 || row == 3 || row == 4 || row == 17 || row == 18 || row == 44 || row == 19
                 ? 5
                 : 4;
    default: return 6;
  }
}

void SynchroniseStreamClocks(uint32_t open, bool anyAdapter) {
  SourceState* slots = SourceSlots();
  for (int c = 0; c < kSourceSlots; ++c) {
    slots[c].TimeScale = 1.0;
    if (!((open >> c) & 1) || !IsStream(slots[c])) continue;
    double offset = PcClock(slots[c]) - DeviceClock(slots[c]);
    // An offset of over half a day means midnight lay between the clocks. With the device at
    // 00:00:05 and the PC at 23:59:58 on the same assumed date the difference is 86393 s, which
    // becomes -7 s.
    if (offset > 43200) offset -= 86400;
    if (offset < -43200) offset += 86400;
    slots[c].ClockOffset = offset;
  }
  // The fallback runs just when the precise method refuses. If both refuse, each stream keeps the
  // offset of its own clocks.
  if (PreciseSynchronisation(open) || FallbackSynchronisation(open)) {
    // Every stream with an unscaled clock takes the first such stream's offset.
    int giver = -1;
    for (int c = 0; c < kSourceSlots; ++c) {
      // Comparing with exactly 1.0 works because the fallback assigns it, and in the precise
      // method the longest span is divided by itself.
      if (!((open >> c) & 1) || !IsStream(slots[c]) || FromTextImage(slots[c]) || slots[c].TimeScale != 1.0)
        continue;
      if (giver < 0) giver = c;
      slots[c].ClockOffset = slots[giver].ClockOffset;
    }
  }
  if (!anyAdapter) return;
  for (int c = 0; c < kSourceSlots; ++c)
    if (((open >> c) & 1) && IsStream(slots[c]) && !FromTextImage(slots[c])) slots[c].ClockOffset += 0.3;
}

int AkkuReadDataFile(void* window, int clockCorrection, const ConversionChoice choices[kSourceSlots]) {
  // The object carries the read buffers of all slots, so it lives on the heap. The pointer is
  // shared between calls, so this must not be entered again while a conversion is running, for
  // instance from a dialog it shows.
  static Conversion* conversion = nullptr;
  delete conversion;
  conversion = new Conversion(window, clockCorrection, choices);
  // The result is the number of steps in the last file, 0 when nothing was converted and -1 after
  // an error.
  const int result = conversion->Run();
  delete conversion;
  conversion = nullptr;
  return result;
}
