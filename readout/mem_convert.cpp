#include "readout/mem_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "readout/mem_values.h"

namespace {

constexpr int kMaxChannels = 10;
constexpr long kMaxRows = 10000000;
constexpr double kTol = 1e-7;
// The time resolution of family K and O data files (types 28 and 35).
constexpr double kStepResolution = 0.01;
constexpr double kNoTime = 1e99;
constexpr int kMessageTooMany = 6138;
constexpr int kQuestionTimeInconsistent = 6115;

// One sample of a channel's temporary file.
#pragma pack(push, 1)
struct ChannelSample {
  double Time;
  double Raw;
  int32_t ItemCode;
  int32_t Reserved;
  int32_t Unit;
};
#pragma pack(pop)
static_assert(sizeof(ChannelSample) == 28, "a channel sample is 28 bytes");

// A channel's temporary file with a block buffer for writing, then for
// reading forwards (family O) or backwards (family K).
class ChannelFile {
 public:
  ~ChannelFile() { Remove(); }
  bool Create(SpectrumUi& ui) {
    if (!ui.MakeTempFileName("MEM", name_)) name_[0] = 0;
    handle_ = name_[0] ? FileOpenRW(name_, nullptr, 1) : kNoFile;
    return handle_ != kNoFile;
  }
  const char* Name() const { return name_; }
  bool Put(const ChannelSample& s) {
    buffer_.push_back(s);
    return buffer_.size() < kBlock || Flush();
  }
  bool Flush() {
    const int n = static_cast<int>(buffer_.size() * sizeof(ChannelSample));
    const bool ok = n == 0 || FileWrite(handle_, buffer_.data(), n) == n;
    count_ += static_cast<long>(buffer_.size());
    buffer_.clear();
    return ok;
  }
  // Starts reading: all written samples are in the file.
  bool StartReading(bool backwards) {
    if (!Flush()) return false;
    backwards_ = backwards;
    next_ = backwards ? count_ - 1 : 0;
    blockFirst_ = -1;
    return true;
  }
  // 1 with the sample, 0 at the end, -1 on a read failure.
  int Next(ChannelSample* s) {
    if (next_ < 0 || next_ >= count_) return 0;
    if (blockFirst_ < 0 || next_ < blockFirst_ || next_ >= blockFirst_ + static_cast<long>(buffer_.size())) {
      long first = backwards_ ? next_ - static_cast<long>(kBlock) + 1 : next_;
      if (first < 0) first = 0;
      long n = count_ - first;
      if (n > static_cast<long>(kBlock)) n = kBlock;
      buffer_.resize(n);
      const long at = first * static_cast<long>(sizeof(ChannelSample));
      const int bytes = static_cast<int>(n * sizeof(ChannelSample));
      if (FileSeek(handle_, at, 0) != at || FileRead(handle_, buffer_.data(), bytes) != bytes) return -1;
      blockFirst_ = first;
    }
    *s = buffer_[next_ - blockFirst_];
    next_ += backwards_ ? -1 : 1;
    return 1;
  }
  void Remove() {
    if (handle_ != kNoFile) FileClose(handle_);
    handle_ = kNoFile;
    if (name_[0]) FileDelete(name_);
    name_[0] = 0;
  }

 private:
  static constexpr size_t kBlock = 4096;
  char name_[kMemPathSize] = {};
  FileHandle handle_ = kNoFile;
  std::vector<ChannelSample> buffer_;
  long count_ = 0;
  long next_ = 0;
  long blockFirst_ = -1;
  bool backwards_ = false;
};

struct ChannelWork {
  double Time = kNoTime;
  double Raw = 0;
  int32_t ItemCode = 0;
  int32_t Unit = 0;
  SampleValue Prev{};
  SampleValue Next{};
  double LastTime = -1;
  // The channel's first sample as read (kNoTime before it) and its place on
  // the grid of the record interval.
  double First = kNoTime;
  double FirstOnGrid = 0;
  int Entry = -1;  // directory entry of the channel's record
  int Item = -1;   // item index in that record
  char Name[kStoredNameLength + 1] = {};
  SampleValue Last{};
  bool HasLast = false;
};

class OutputSink : public ConversionSink {
 public:
  OutputSink(SpectrumUi& ui, FileHandle file) : ui_(ui), file_(file) {}
  bool Write(const uint8_t* data, int size) override { return FileWrite(file_, data, size) == size; }
  void WriteFailed() override {}

 private:
  SpectrumUi& ui_;
  FileHandle file_;
};

// The file type of a family's data-point conversion.
int DataFileType(int family) { return family == kMemFamilyO ? 35 : 28; }

class DataConversion {
 public:
  DataConversion(MemRecordDriver& driver, SpectrumUi& ui)
      : driver_(driver),
        ui_(ui),
        family_(driver.Family()),
        fit_(CurrentFitFamily()),
        codec_(CodecFamilyOfType(DataFileType(family_))) {}
  ~DataConversion() { Cleanup(); }

  int Run();

 private:
  bool Gather();
  bool ReadFamilyO(MemHandle h, int entry);
  bool ReadFamilyK(MemHandle h, int entry);
  bool Write();
  void ItemToSample(ChannelWork& c, SampleValue* out);
  bool ReadNext(int c, double z, double interval);
  void Cleanup() {
    for (ChannelFile& f : files_) f.Remove();
  }
  bool Fail(int textId, const char* name) {
    ui_.RemoveWaitCursor();
    ui_.FileMessage(textId, name);
    return false;
  }

  MemRecordDriver& driver_;
  SpectrumUi& ui_;
  int family_;
  FitFamily fit_;
  // The value fields of the file written: every value is fitted to them.
  SampleCodecFamily codec_;
  ChannelWork ch_[kMaxChannels];
  ChannelFile files_[kMaxChannels];
  int count_ = 0;
  double smallest_ = -1;  // L
  // O: the whole seconds since 1990 at which family O bank times start. The
  // banks' times are kept counted from it: as seconds since 1990 a double
  // holds them only to about 2.4e-7 s, too coarse to find the times of two
  // banks equal within 1e-7 s; counted from the read-out they are held to
  // far below that.
  double offset_ = -1;
  // The offset's phase on the record interval's grid: the conversion counts
  // times from offset - phase, a whole multiple of the interval.
  double phase_ = 0;
  bool warned_ = false;
};

// The phase of the whole-second offset on the grid of the record interval:
// times counted from the offset less the phase round to the interval as the
// same times counted from 1990 would. Whole seconds are on every grid finer
// than 1 s.
double GridPhase(double offset, double interval) {
  return offset > 0 && interval >= 1 ? std::fmod(offset, interval) : 0;
}

void DataConversion::ItemToSample(ChannelWork& c, SampleValue* out) {
  const int row = family_ == kMemFamilyK ? FamilyKUnitRow(c.Unit) : c.Unit;
  double v = c.Raw;
  const int safeRow = row >= 0 && row <= fit_.functionCount ? row : 0;
  if (v != kMemNoValue && v != kMemOverload && v != -kMemOverload) {
    v *= fit_.functions[safeRow].Factor;
    // A one-sided function (resistance, AC values) keeps no sign in a data
    // file: its negative reading is stored as 0, as the live acquisition
    // stores it, rather than read back as its positive mirror. Overloads keep
    // their sign.
    if (v < 0 && std::isfinite(v) && !fit_.functions[safeRow].Signed) v = 0;
  }
  *out = SampleValue{};
  out->Coupling = ' ';
  FitValueToFile(out, v, safeRow, fit_, codec_);
}

bool DataConversion::Gather() {
  MemReadoutState& s = MemReadout();
  bool toldTooMany = false;
  s.SavedCount = 0;
  for (int d = 0; d < s.MemDirCount; ++d) {
    MemDirEntry& e = s.Dir[d];
    const int items = e.ItemCount < kMemItemsPerEntry ? e.ItemCount : kMemItemsPerEntry;
    const int firstNew = count_;
    for (int k = 0; k < items; ++k) {
      if (!e.ItemSelected[k]) continue;
      if (count_ >= kMaxChannels) {
        if (!toldTooMany) ui_.NumberMessage(kMessageTooMany, kMaxChannels);
        toldTooMany = true;
        e.ItemSelected[k] = 0;
        continue;
      }
      ChannelWork& c = ch_[count_];
      c = ChannelWork{};
      c.Entry = d;
      c.Item = k;
      c.ItemCode = e.Items[k];
      if (s.SavedCount < kSavedSelectionMax) s.Saved[s.SavedCount++] = d * 100 + k;
      if (!files_[count_].Create(ui_)) return Fail(text_id::kMsgCannotCreate, files_[count_].Name());
      ++count_;
    }
    if (count_ == firstNew) continue;
    const char* path = e.FileIndex >= 0 && e.FileIndex < kMemFileMax ? s.Path[e.FileIndex] : "";
    MemHandle h = driver_.MemFileDir(path, &e, e.RecordIndex, nullptr, s.Vintlim);
    if (!h) return Fail(text_id::kMsgReadError, path);
    const bool ok = family_ == kMemFamilyO ? ReadFamilyO(h, d) : ReadFamilyK(h, d);
    driver_.FreeHandle(h);
    if (!ok) return false;
  }
  s.SavedCount = count_;
  return count_ > 0;
}

bool DataConversion::ReadFamilyO(MemHandle h, int d) {
  MemReadoutState& s = MemReadout();
  const MemDirEntry& e = s.Dir[d];
  for (int c = 0; c < count_; ++c) {
    ChannelWork& w = ch_[c];
    if (w.Entry != d) continue;
    const int bank = w.ItemCode;
    // Selecting the bank gives its line count; 0 is an empty or bad bank.
    if (GetMemItemO(driver_, h, bank, nullptr, nullptr, nullptr) <= 0) continue;
    // Every bank counts its times from 0: a step is measured between two
    // values of one bank, never from the bank before.
    double previous = kNoTime;
    double t, v;
    int32_t function = 0, first = -1;
    for (long n = 0; n < kMaxRows && GetMemItemO(driver_, h, bank, &t, &v, &function); ++n) {
      if (first < 0) {
        first = function;
        char name[kMemPathSize + 12];  // the shown name and any bank number, whole
        std::snprintf(name, sizeof name, "%s-%d", s.Shown[e.FileIndex], bank + 1);
        CopyBounded(w.Name, name, sizeof w.Name);
        if (offset_ < 0) {
          offset_ = static_cast<double>(RecordTime(e)) - static_cast<double>(GetEpoch1990());
          if (offset_ < 0) offset_ = 0;
        }
      } else if (function != first) {
        break;
      }
      if (previous != kNoTime) {
        const double step = RoundToStep(std::fabs(t - previous), 0.001);
        if (step > 0 && (smallest_ <= 0 || step < smallest_)) smallest_ = step;
      }
      previous = t;
      ChannelSample sample{t, v, bank, 0, function};
      if (!files_[c].Put(sample)) return Fail(text_id::kMsgWriteError, files_[c].Name());
    }
  }
  smallest_ = FamilyORecordInterval(smallest_);
  return true;
}

bool DataConversion::ReadFamilyK(MemHandle h, int d) {
  MemReadoutState& s = MemReadout();
  const MemDirEntry& e = s.Dir[d];
  const char* path = s.Path[e.FileIndex];
  const int items = e.ItemCount < kMemItemsPerEntry ? e.ItemCount : kMemItemsPerEntry;
  const double interval = FamilyKRecordInterval(IntervalCode(e));
  // The channel of each selected item of this record.
  int channelOf[kMemItemsPerEntry];
  for (int k = 0; k < items; ++k) channelOf[k] = -1;
  for (int c = 0; c < count_; ++c)
    if (ch_[c].Entry == d) channelOf[ch_[c].Item] = c;
  bool firstRow = true;
  double recordFirst = -1;  // time of the record's first (newest) row
  double previousRow = -1;  // time of the row before (the next newer one)
  ChannelWork scratch;
  for (long row = 0; row < kMaxRows; ++row) {
    double w = 0;
    for (int k = 0; k < items; ++k) {
      ChannelWork& c = channelOf[k] >= 0 ? ch_[channelOf[k]] : scratch;
      const double kept = c.Time;
      int32_t code = 0, remaining = 0, unit = 0;
      double t = 0, v = 0, duration = 0;
      if (!GetMemItemK(driver_, h, 1, &code, &remaining, &t, &v, &unit, &duration)) return true;
      if (code != e.Items[k] || !(t > 0) || std::isnan(t)) return Fail(text_id::kMsgReadError, path);
      const bool inconsistent = k == 0 ? (recordFirst >= 0 && !(t < recordFirst - kTol))
                                       : std::fabs(t - w) > kTol;
      if (inconsistent) {
        if (!warned_ && ui_.Question(kQuestionTimeInconsistent, RecordNumber(e)) != 6)
          return Fail(text_id::kMsgReadError, path);
        warned_ = true;
        t = k == 0 ? recordFirst + 0.01 : w;
      }
      if (k == 0) {
        w = t;
        if (recordFirst < 0) recordFirst = t;
        // The setting gives the interval of the newest rows only: rows
        // stored before it was changed lie closer together, and the grid
        // takes their step too, so that no row is moved off its time.
        if (interval > 0 && previousRow >= 0) {
          const double step = RoundToStep(previousRow - t, kStepResolution);
          if (step >= kStepResolution && (smallest_ <= 0 || step < smallest_)) smallest_ = step;
        }
        previousRow = t;
      }
      c.Time = t;
      c.Raw = v;
      c.Unit = unit;
      if (channelOf[k] < 0) continue;
      if (firstRow) {
        char name[96];
        const char* shortName = DataPointName(driver_, code, 49, 2);
        const uint32_t serial = DeviceSerial(e);
        if (serial)
          std::snprintf(name, sizeof name, "%d.%s (%lu)", RecordNumber(e), shortName ? shortName : "",
                        static_cast<unsigned long>(serial));
        else
          std::snprintf(name, sizeof name, "%d.%s", RecordNumber(e), shortName ? shortName : "");
        CopyBounded(c.Name, name, sizeof c.Name);
      }
      ChannelFile& file = files_[channelOf[k]];
      if (interval > 0) {
        if (smallest_ <= 0 || interval < smallest_) smallest_ = interval;
        if (kept != kNoTime && kept - t > 1.5 * interval) {
          ChannelSample gap{t + 0.01, kMemNoValue, code, 0, unit};
          if (!file.Put(gap)) return Fail(text_id::kMsgWriteError, file.Name());
        }
      }
      ChannelSample sample{t, v, code, 0, unit};
      if (!file.Put(sample)) return Fail(text_id::kMsgWriteError, file.Name());
    }
    firstRow = false;
  }
  return true;
}

bool DataConversion::ReadNext(int c, double z, double interval) {
  ChannelWork& w = ch_[c];
  ChannelSample s;
  const int r = files_[c].Next(&s);
  if (r < 0) return Fail(text_id::kMsgReadError, files_[c].Name());
  if (r == 0) {
    w.Time = kNoTime;
    return true;
  }
  // A channel moves onto the grid of the record interval whole: its first
  // sample to the nearest grid line, every later one by as much, so that
  // its samples keep their spacing. Times count from the grid's origin.
  const double time = s.Time + phase_;
  if (w.First == kNoTime) {
    w.First = time;
    w.FirstOnGrid = RoundToStep(time, interval);
  }
  double t = (time - w.First) + (w.FirstOnGrid - z);
  if (t < 0) t = 0;
  if (w.LastTime >= 0 && t < w.LastTime + interval) t = w.LastTime + interval;
  w.Time = t;
  w.Raw = s.Raw;
  w.Unit = s.Unit;
  ItemToSample(w, &w.Next);
  return true;
}

bool DataConversion::Write() {
  RecordingInfo& r = Recording();
  const int type = DataFileType(family_);
  const double typeInterval = MdfType(type).Unit > 0 ? MdfType(type).Unit : 0.01;
  const double interval = smallest_ > typeInterval ? smallest_ : typeInterval;
  phase_ = GridPhase(offset_, interval);
  // The first sample of every channel gives the start.
  double z = kNoTime;
  for (int c = 0; c < count_; ++c) {
    if (!files_[c].StartReading(family_ == kMemFamilyK)) return Fail(text_id::kMsgWriteError, files_[c].Name());
    ch_[c].LastTime = -1;
    ch_[c].First = kNoTime;
    if (!ReadNext(c, 0, interval)) return false;
    if (ch_[c].Time < z) z = ch_[c].Time;
  }
  // Selected banks or data points without a single value make no file.
  if (z == kNoTime) return false;
  const double fraction = z - std::floor(z);
  const double start = std::floor(z) + (offset_ > 0 ? offset_ - phase_ : 0);
  for (int c = 0; c < count_; ++c)
    if (ch_[c].Time != kNoTime) ch_[c].Time = ch_[c].Time - z < 0 ? 0 : ch_[c].Time - z;

  r.state = 0;
  r.recordCount = 0;
  r.ringStart = 0;
  r.ringFill = 0;
  r.settingsInterval = interval;
  r.fileInterval = interval;
  // The header's rate is the sampling interval's.
  ChannelHost().SetSamplingInterval(interval);
  FileHost().SetBegTime(start);
  FileHandle file = kNoFile;
  if (OpenConversionOutput(ui_, &file) != 1) return false;
  ui_.ResetForNewFile();
  ResetRecordLayout();
  const uint32_t mask = (1u << count_) - 1;
  r.vNum = 1;
  r.bNum = 1;
  r.lChn = count_;
  r.type = type;
  SetFileMask(mask);
  SetLiveMask(mask);
  SetRecordLayout(mask);
  const int digits = family_ == kMemFamilyO ? 7 : 5;
  for (int c = 0; c < count_; ++c) {
    ChannelModel().DisplayDigits[c] = digits;
    FileHost().SetStoredChannelName(c, ch_[c].Name);
  }
  auto fail = [&](const char*) {
    FileClose(file);
    FileDelete(r.fullPath[0] ? r.fullPath : r.fileName);
    ui_.RemoveWaitCursor();
    ui_.FileMessage(text_id::kMsgWriteError, r.fileName);
    return false;
  };
  char header[256];
  int len = FormatDataHeader(header, 0, type);
  const int size = r.physLength;
  const MdfTypeInfo& t = MdfType(type);
  if (FileWrite(file, header, len) != len || FileSeek(file, len + size, 0) != len + size) return fail("");

  static uint8_t buffer[kRecordBufferSize];
  static uint8_t record[kMaxRecordBytes];
  int pending = 0;
  OutputSink sink(ui_, file);
  const bool snap = ui_.SnapToGrid();
  double previousRow = -1;
  long rows = 0;
  while (rows < kMaxRows) {
    double row = kNoTime;
    for (int c = 0; c < count_; ++c) {
      double offered = ch_[c].Time;
      if (snap && ch_[c].LastTime >= 0 && previousRow >= 0 && offered != kNoTime &&
          offered > previousRow + interval + kTol)
        offered = previousRow + interval;
      if (offered < row) row = offered;
    }
    if (row == kNoTime) break;
    std::memset(record, 0, size);
    SetRecordTimes(record, row + fraction, 1);
    for (int c = 0; c < count_; ++c) {
      ChannelWork& w = ch_[c];
      SampleValue value{};
      value.Coupling = ' ';
      if (w.Time != kNoTime && std::fabs(w.Time - row) <= kTol) {
        value = w.Next;
        w.Prev = w.Next;
        w.LastTime = row;
        if (!ReadNext(c, z, interval)) {
          FileClose(file);
          FileDelete(r.fullPath[0] ? r.fullPath : r.fileName);
          return false;
        }
      } else if (w.Prev.State != kStateEmpty && w.Next.State != kStateEmpty && w.LastTime >= 0 &&
                 w.Time != kNoTime) {
        InterpolateValue(w.Prev, w.LastTime, w.Next, w.Time, &value, row, fit_, codec_);
      } else {
        value.State = kStateNoValue;
        value.Mantissa = kMantissaNoValue;
      }
      FormatSampleDigits(value, fit_, '.');
      if (value.Range != 0) {
        w.Last = value;
        w.HasLast = true;
      }
      uint8_t field[kSampleFieldBuffer];
      PackReadingText(field, value);
      std::memcpy(record + t.Prefix + c * r.fieldLength, field, r.fieldLength);
    }
    SetRecordChecksum(record);
    if (!AppendOutputRecord(sink, buffer, record, size, &pending)) return fail("");
    previousRow = row;
    ++rows;
  }
  if (pending && !sink.Write(buffer, pending)) return fail("");
  len = FormatDataHeader(header, rows, type);
  std::memset(record, 0, size);
  PackChannelCodes(record, -1, 0, 0);
  for (int c = 0; c < count_; ++c) {
    PackChannelCodes(record, c, digits, 0);
    uint8_t field[kSampleFieldBuffer];
    SampleValue none{};
    PackReadingText(field, ch_[c].HasLast ? ch_[c].Last : none);
    std::memcpy(record + t.Prefix + c * r.fieldLength, field, r.fieldLength);
  }
  SetRecordChecksum(record);
  if (FileSeek(file, 0, 0) != 0 || FileWrite(file, header, len) != len || FileWrite(file, record, size) != size)
    return fail("");
  FileClose(file);
  r.recordCount = static_cast<int32_t>(rows);
  return true;
}

int DataConversion::Run() {
  if (!driver_.Has("MEMFILEDIR") || (family_ != kMemFamilyK && family_ != kMemFamilyO)) return 0;
  ui_.SetWaitCursor(1);
  const bool ok = Gather() && Write();
  Cleanup();
  ui_.SetWaitCursor(0);
  return ok ? 1 : 0;
}

}  // namespace

double FamilyKRecordInterval(int code) {
  static const double kSeconds[8] = {60, 600, 900, 3600, 86400, 10, 1, 300};
  return code >= 0 && code < 8 ? kSeconds[code] : 0;
}

double FamilyORecordInterval(double smallest) {
  static const double kSteps[6] = {0.05, 0.1, 0.5, 1, 10, 50};
  for (double step : kSteps)
    if (smallest - 0.001 < step) return step;
  return 50;
}

int ConvertMemData(MemRecordDriver& driver, SpectrumUi& ui) {
  DataConversion conversion(driver, ui);
  return conversion.Run();
}
