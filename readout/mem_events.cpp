// The event conversion of family K memory records: every selected record's
// events become data sets of one type 30 file, merged in time order. An
// event covered by a stored waveform curve gets the curve (up to six
// channels sampled every 0.01 s); any other event a data set of one record
// without value. Every event data set also goes into the program's event
// list as its date and time followed by its title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "core/shell/trace_log.h"
#include "readout/mem_convert.h"
#include "readout/mem_values.h"
#include "views/print/event_list.h"

namespace {

constexpr int kMaxRecords = 32;
// Size of each record's curve table. Curves found after the table is full get no group, so the
// events they cover become data sets without a value.
constexpr int kCurveGroups = 1200;
// Items taken from one record: a damaged record cannot loop for ever.
constexpr long kMaxItemsPerRecord = 10000000;
constexpr int kMessageTooMany = 6138;
constexpr int kMessageDataSetLimit = 7412;
constexpr double kCurveStep = 0.01;
// At one sample every 0.01 s this caps a curve at 1000 s.
constexpr int kMaxCurveRecords = 100000;
constexpr int kTitleLimit = 128;
// Distance between neighbouring items of a spool. Taking it off a position moves to the next later
// item.
constexpr int32_t kItemBytes = static_cast<int32_t>(sizeof(MemItem));

// One curve of a record's event block.
struct CurveGroup {
  // Index of the data set that holds this curve in the current file, or -1 while it has not been
  // written there. Later events use it to share the stored curve.
  int32_t DataSet;
  // Spool position of the first sample; the following samples lie at lower positions, one item
  // apart.
  int32_t SpoolPos;
  // Number of samples. It is set to 0 once the curve has been stored as a further channel of
  // another group's set, which hides the group from later searches.
  int32_t Count;
  double Start;
  int32_t Kind;
};

// Packs phase and quantity into one number: the tens are code % 4, the units 1, 0 or 2. Code 41
// gives 11, which WriteCurveSet names "~U2", and code 46 gives 20, named "~I3". Sorting by this
// number also fixes the channel order within a set.
int CurveKind(int code) {
  const int q = code % 4;
  if (code >= 40 && code <= 43) return q * 10 + 1;
  if (code >= 44 && code <= 47) return q * 10;
  return q * 10 + 2;
}

// These are the end codes that FindDuration looks for, each 4 above its begin code (24 to 27 and
// 56 to 59). An end event only supplies duration and value to its begin event and never becomes a
// data set of its own.
bool ExcludedCode(int code) { return (code >= 24 && code <= 27) || (code >= 56 && code <= 59); }

// The spool's messages go to the conversion's UI.
class SpoolUi : public MemRecordUi {
 public:
  explicit SpoolUi(SpectrumUi& ui) : ui_(ui) {}
  int Message(void*, unsigned, int textId, const char* a, const char*) override {
    ui_.FileMessage(textId, a ? a : "");
    return 1;
  }
  int MakeTempFileName(const char* prefix, char* out) override { return ui_.MakeTempFileName(prefix, out); }

 private:
  SpectrumUi& ui_;
};

class EventConversion {
 public:
  EventConversion(MemRecordDriver& driver, SpectrumUi& ui)
      : driver_(driver), ui_(ui), spoolUi_(ui), fit_(CurrentFitFamily()) {}
  ~EventConversion() { Cleanup(); }
  int Run();

 private:
  enum Outcome { kDone, kFailed, kCancelled, kWriteFailed };
  bool Spool();
  void BuildCurves(int u);
  // Reads the item at an absolute position of record u's spool. The position is set anew for each
  // read, so callers can jump between several curves and the event walk without disturbing one
  // another. A negative position means the walk has passed the last item and counts as a failed
  // read.
  bool ReadAt(int u, int32_t pos, MemItem* item) {
    int32_t p = pos;
    if (pos < 0) return false;
    return ItemSpool(spoolUi_, nullptr, u, nullptr, kSpoolPosition, &p, nullptr) == 1 &&
           ItemSpool(spoolUi_, nullptr, u, item, kSpoolRead, nullptr, nullptr) == 1;
  }
  void SeekEvent(int u);
  double FindDuration(int u, MemItem* event);
  Outcome NextOutput();
  bool StartFile();
  bool WriteEvent(int u, const MemItem& event);
  bool WriteCurveSet(int u, int found, char* title);
  bool WriteLoneEvent(const MemItem& event);
  // Output goes through a write buffer of kRecordBufferSize bytes.
  bool WriteBytes(const void* data, int size) {
    // A piece larger than the whole buffer also meets this condition, so earlier bytes are written
    // out before it goes directly to the file and the order is kept.
    if (pendingBytes_ + size > kRecordBufferSize && !Flush()) return false;
    if (size > kRecordBufferSize) {
      if (FileWrite(out_, data, size) != size) return false;
    } else {
      std::memcpy(buffer_ + pendingBytes_, data, size);
      pendingBytes_ += size;
    }
    // Counts buffered bytes as well, so data set offsets and lengths taken from end_ are right
    // before anything is flushed.
    end_ += size;
    return true;
  }
  bool Flush() {
    const int n = pendingBytes_;
    pendingBytes_ = 0;
    return n == 0 || FileWrite(out_, buffer_, n) == n;
  }
  void UseLayout(uint32_t mask, int channels, double begin);
  bool WriteFailed();
  void Cleanup();

  MemRecordDriver& driver_;
  SpectrumUi& ui_;
  SpoolUi spoolUi_;
  FitFamily fit_;
  int records_ = 0;
  // One table per record, indexed like pos_, cur_, pending_, the spools and the directory after
  // Spool has closed its gaps. A null table means that memory ran out, and the record is then
  // converted without curves.
  CurveGroup* curves_[kMaxRecords] = {};
  int curveCount_[kMaxRecords] = {};
  // Position of the record's current event. It falls towards 0 as the walk moves to later items
  // and is negative when the record is used up.
  int32_t pos_[kMaxRecords] = {};
  MemItem cur_[kMaxRecords] = {};
  bool pending_[kMaxRecords] = {};
  FileHandle out_ = kNoFile;
  int64_t end_ = 0;
  uint8_t buffer_[kRecordBufferSize];
  int pendingBytes_ = 0;
  int sets_ = 0;
  // These three lists run parallel to the data sets of the current file. Each way of writing an
  // event adds exactly one entry to each list, so the index sets_ fits them all. Run takes the
  // first entries to make the first data set current.
  std::vector<int32_t> setRecords_;
  std::vector<uint32_t> setMasks_;
  std::vector<double> setBegins_;
  bool spooled_ = false;
};

// May run more than once: Run calls it and the destructor calls it again. The cleared flag and
// null pointers make the second call do nothing.
void EventConversion::Cleanup() {
  if (spooled_) ItemSpool(spoolUi_, nullptr, -1, nullptr, kSpoolClose, nullptr, nullptr);
  spooled_ = false;
  for (CurveGroup*& table : curves_) {
    delete[] table;
    table = nullptr;
  }
}

// Copies the items of each selected record into a spool and moves the used directory entries to
// the front. Afterwards index u means the same record in the directory, the spools and the tables.
// Returns false when a read or spool step fails or no selected record holds an item.
bool EventConversion::Spool() {
  MemReadoutState& s = MemReadout();
  bool toldTooMany = false;
  int j = 0;
  const int count = s.MemDirCount;
  for (int d = 0; d < count; ++d) {
    MemDirEntry& e = s.Dir[d];
    if (!e.ItemSelected[0]) continue;
    if (j >= kMaxRecords) {
      if (!toldTooMany) ui_.NumberMessage(kMessageTooMany, kMaxRecords);
      toldTooMany = true;
      e.ItemSelected[0] = 0;
      continue;
    }
    s.Saved[j] = d;
    const char* path = e.FileIndex >= 0 && e.FileIndex < kMemFileMax ? s.Path[e.FileIndex] : "";
    MemHandle h = driver_.MemFileDir(path, &e, e.RecordIndex, nullptr, s.Vintlim);
    if (!h) {
      ui_.RemoveWaitCursor();
      ui_.FileMessage(text_id::kMsgReadError, path);
      return false;
    }
    MemItem item{};
    long items = 0;
    bool ok = true;
    while (items < kMaxItemsPerRecord &&
           GetMemItemK(driver_, h, 0, &item.Code, &item.Remaining, &item.Time, &item.Value, &item.Flag,
                       &item.Duration)) {
      if (ItemSpool(spoolUi_, nullptr, j, &item, kSpoolAppend, nullptr, nullptr) != 1) {
        ok = false;
        break;
      }
      ++items;
    }
    driver_.FreeHandle(h);
    if (!ok) return false;
    // A record without items does not use up slot j; the next selected record takes it.
    if (items == 0) continue;
    if (ItemSpool(spoolUi_, nullptr, j, &item, kSpoolRead, nullptr, nullptr) != 1) return false;
    // j never exceeds d, so this overwrites only an entry that has already been dealt with.
    if (j != d) s.Dir[j] = e;
    ++j;
  }
  s.MemDirCount = j;
  s.SavedCount = j;
  records_ = j;
  return j > 0;
}

// Walks the whole spool of record u once, from its oldest item, and collects the curves. Remaining
// tells the items apart: 0 starts a curve, a positive number continues it and a negative one is an
// event. The values 0, 1, 2, -1 thus give one group with Count 3 and close it.
void EventConversion::BuildCurves(int u) {
  CurveGroup* table = curves_[u];
  int n = 0, open = -1;
  int32_t end = -1;
  if (ItemSpool(spoolUi_, nullptr, u, nullptr, kSpoolPosition, nullptr, nullptr) == 1) {
    MemItem item;
    int32_t at = 0, next = 0;
    bool first = true;
    while (ItemSpool(spoolUi_, nullptr, u, &item, kSpoolRead, &at, &next) == 1) {
      // The first item read lies at the highest position; the event walk starts there and steps
      // down.
      if (first) end = at;
      first = false;
      if (item.Remaining == 0) {
        if (n >= kCurveGroups) break;
        double start = item.Time;
        if (start < 0) {
          Tescik("CRV err: timeVal=%lf\r\n", start);
          start = 0;
        }
        table[n] = CurveGroup{-1, at, 1, start, CurveKind(item.Code)};
        open = n++;
      } else if (item.Remaining > 0) {
        if (open >= 0) ++table[open].Count;
      } else {
        // An event ends the open curve. Samples that follow without a new start belong to no group
        // and are not counted.
        open = -1;
      }
    }
  }
  curveCount_[u] = n;
  pos_[u] = end;
}

// Moves record u to its next usable event at or before pos_[u] (reading
// towards later items); pending_[u] tells whether one was found.
void EventConversion::SeekEvent(int u) {
  MemReadoutState& s = MemReadout();
  pending_[u] = false;
  while (pos_[u] >= 0) {
    MemItem item;
    if (!ReadAt(u, pos_[u], &item)) break;
    // Curve samples have Remaining of 0 or more and are passed over here.
    if (!ExcludedCode(item.Code) && item.Remaining < 0) {
      // Events without a positive time or without a name for their code are logged and skipped,
      // since neither a begin time nor a title could be made from them.
      if (item.Time > 0 && DataPointName(driver_, item.Code, 49, 3)) {
        cur_[u] = item;
        // pos_[u] stays on the event found. The caller has to step it by one item before the next
        // call, or the same event comes back.
        pending_[u] = true;
        return;
      }
      Tescik("EVT err: dataNum=%d timeVal=%lf\r\n", static_cast<int>(item.Code), item.Time);
    }
    pos_[u] -= kItemBytes;
  }
  s.Dir[u].HasEvents = 0;
}

// The duration of a begin event from its end event: -1 when none was found.
double EventConversion::FindDuration(int u, MemItem* event) {
  // Begin codes 20..23 and 52..55; the end of phase p is base + p + 4.
  const int code = event->Code;
  if (!(code >= 20 && code <= 23) && !(code >= 52 && code <= 55)) return -1;
  // Code 21 ends with 25, for example, and 53 with 57. Only the same phase matches.
  const int endCode = code + 4;
  for (int32_t p = pos_[u] - kItemBytes; p >= 0; p -= kItemBytes) {
    MemItem item;
    if (!ReadAt(u, p, &item)) break;
    // The same begin code again before any end means that the end is not stored; the event then
    // gets the shortest duration, 0.01 s.
    if (item.Code == code) return kCurveStep;
    if (item.Code == endCode) {
      // A begin at 100 s with its end at 102.5 s lasts 2.5 s. The value is taken from the end
      // event too, so Run has to call this before it judges or prints the value. A negative or
      // overlong difference counts as no end found.
      const double d = item.Time - event->Time;
      if (d >= 0 && d < 3000000) {
        event->Value = item.Value;
        return d;
      }
      return -1;
    }
  }
  return -1;
}

// Sets the channel layout for the data set about to be written. It has to come before the header
// is formatted and before r.physLength and r.fieldLength are read, as sets of one file may differ
// in channel count.
void EventConversion::UseLayout(uint32_t mask, int channels, double begin) {
  RecordingInfo& r = Recording();
  r.bNum = 1;
  r.vNum = 1;
  r.lChn = channels;
  SetFileMask(mask);
  SetLiveMask(mask);
  SetRecordLayout(mask);
  r.lChn = channels;
  FileHost().SetBegTime(begin);
}

bool EventConversion::StartFile() {
  RecordingInfo& r = Recording();
  r.state = 0;
  r.recordCount = 0;
  r.ringStart = 0;
  r.ringFill = 0;
  r.settingsInterval = kCurveStep;
  r.fileInterval = kCurveStep;
  // The header's rate is the sampling interval's.
  ChannelHost().SetSamplingInterval(kCurveStep);
  r.dataModified = 0;
  FileHost().SetBegTime(MemReadout().Dir[0].EventTime);
  if (OpenConversionOutput(ui_, &out_) != 1) {
    out_ = kNoFile;
    return false;
  }
  ui_.ResetForNewFile();
  ResetRecordLayout();
  r.type = kMdfEventCurveType;
  // Only a starting layout of two channels; each data set sets its own before it is written.
  UseLayout(3, 2, MemReadout().Dir[0].EventTime);
  ChannelModel().DisplayDigits[0] = 5;
  ChannelModel().DisplayDigits[1] = 5;
  for (int k = 0; k < 6; ++k) FileHost().SetStoredChannelName(k, "");
  end_ = 0;
  pendingBytes_ = 0;
  sets_ = 0;
  // A curve written into an earlier (full) file is written again when an
  // event of the new file needs it: data sets share records only within a
  // file.
  for (int u = 0; u < records_; ++u)
    for (int g = 0; g < curveCount_[u]; ++g) curves_[u][g].DataSet = -1;
  setRecords_.clear();
  setMasks_.clear();
  setBegins_.clear();
  return true;
}

// Before a data set: a file with room for it. After 10,000 data sets the
// user keeps (saves) or drops the full file, or stops the conversion.
EventConversion::Outcome EventConversion::NextOutput() {
  if (out_ != kNoFile && sets_ < kMaxDataSets) return kDone;
  if (out_ != kNoFile) {
    const bool flushed = Flush();
    FileClose(out_);
    out_ = kNoFile;
    if (!flushed) return kWriteFailed;
    // Set before the question, because answer 6 saves the file at once.
    Recording().dataSetCount = sets_;
    // Answer 6 saves the full file and 7 deletes it, and either goes on with a new one. A failed
    // save asks again. Any other answer cancels, which leaves the full file in place.
    int answer = ui_.Question3(kMessageDataSetLimit);
    while (answer == 6 && !ui_.SaveConvertedFile()) answer = ui_.Question3(kMessageDataSetLimit);
    if (answer != 6 && answer != 7) return kCancelled;
    if (answer == 7) FileDelete(Recording().fullPath[0] ? Recording().fullPath : Recording().fileName);
  }
  return StartFile() ? kDone : kFailed;
}

// Drops the output after a failed write: closes the file if it is still open, forgets the buffered
// bytes, deletes the file and shows the message. NextOutput may already have closed it, hence the
// test.
bool EventConversion::WriteFailed() {
  RecordingInfo& r = Recording();
  if (out_ != kNoFile) FileClose(out_);
  out_ = kNoFile;
  pendingBytes_ = 0;
  FileDelete(r.fullPath[0] ? r.fullPath : r.fileName);
  ui_.RemoveWaitCursor();
  ui_.FileMessage(text_id::kMsgWriteError, r.fileName);
  return false;
}

// Writes header, leading record and one data record at time 0 that holds the "no value" state. The
// header counts 1 because the leading record is not a data record.
bool EventConversion::WriteLoneEvent(const MemItem& event) {
  RecordingInfo& r = Recording();
  UseLayout(1, 1, event.Time);
  char header[256];
  const int len = FormatDataHeader(header, 1, kMdfEventCurveType);
  static uint8_t record[kMaxRecordBytes];
  const int size = r.physLength;
  const MdfTypeInfo& t = MdfType(kMdfEventCurveType);
  uint8_t field[kSampleFieldBuffer];
  SampleValue none{};
  none.Coupling = ' ';
  none.State = kStateNoValue;
  none.Mantissa = kMantissaNoValue;
  if (!WriteBytes(header, len)) return false;
  std::memset(record, 0, size);
  PackReadingText(field, SampleValue{});
  std::memcpy(record + t.Prefix, field, r.fieldLength);
  SetRecordChecksum(record);
  if (!WriteBytes(record, size)) return false;
  std::memset(record, 0, size);
  SetRecordTimes(record, 0, 1);
  PackReadingText(field, none);
  std::memcpy(record + t.Prefix, field, r.fieldLength);
  SetRecordChecksum(record);
  if (!WriteBytes(record, size)) return false;
  setRecords_.push_back(1);
  setMasks_.push_back(1);
  setBegins_.push_back(event.Time);
  return true;
}

// Writes the curve at index found, together with curves of the same start, as one data set of up
// to six channels, and appends the channel names to title. Needs table[found].Count above 0, so at
// least one group is always taken.
bool EventConversion::WriteCurveSet(int u, int found, char* title) {
  RecordingInfo& r = Recording();
  CurveGroup* table = curves_[u];
  // The groups of the same start, in table order; those already written as
  // a further channel of another set (count 0) are not taken again.
  int group[6];
  int n = 0;
  long records = 0;
  for (int g = found; g < curveCount_[u] && n < 6; ++g) {
    if (table[g].Start != table[found].Start || table[g].Count <= 0) continue;
    group[n++] = g;
    // The shortest curve sets the length, so that each channel has a sample for every record.
    if (records == 0 || table[g].Count < records) records = table[g].Count;
  }
  if (records > kMaxCurveRecords) records = kMaxCurveRecords;
  std::stable_sort(group, group + n, [&](int a, int b) { return table[a].Kind < table[b].Kind; });
  // One bit per channel: three channels give 7.
  const uint32_t mask = (1u << n) - 1;
  // The set begins on a whole second and the rest goes into the record times. A start at 1000.25 s
  // gives begin 1000, and the third record (i = 2) gets time 0.27.
  const double start = std::floor(table[found].Start);
  const double fraction = table[found].Start - start;
  UseLayout(mask, n, start);
  // The record count is known before the records: the header carries it.
  char header[256];
  const int len = FormatDataHeader(header, records, kMdfEventCurveType);
  if (!WriteBytes(header, len)) return false;
  static uint8_t record[kMaxRecordBytes];
  const int size = r.physLength;
  const MdfTypeInfo& t = MdfType(kMdfEventCurveType);
  // The leading record carries the channel codes instead of readings and is not part of the record
  // count.
  std::memset(record, 0, size);
  PackChannelCodes(record, -1, 0, 0);
  for (int c = 0; c < 10; ++c) PackChannelCodes(record, c, 5, 0);
  SetRecordChecksum(record);
  if (!WriteBytes(record, size)) return false;
  int32_t at[6];
  for (int c = 0; c < n; ++c) at[c] = table[group[c]].SpoolPos;
  for (long i = 0; i < records; ++i) {
    std::memset(record, 0, size);
    SetRecordTimes(record, fraction + static_cast<double>(i) * kCurveStep, 1);
    for (int c = 0; c < n; ++c) {
      MemItem item;
      SampleValue v{};
      v.Coupling = ' ';
      if (ReadAt(u, at[c], &item)) {
        v = CurveSampleValue(item.Code, item.Value);
      } else {
        v.State = kStateNoValue;
        v.Mantissa = kMantissaNoValue;
      }
      // Moves on even after a failed read, so that a gap in one channel does not shift it against
      // the others.
      at[c] -= kItemBytes;
      uint8_t field[kSampleFieldBuffer];
      PackReadingText(field, v);
      std::memcpy(record + t.Prefix + c * r.fieldLength, field, r.fieldLength);
    }
    SetRecordChecksum(record);
    if (!WriteBytes(record, size)) return false;
  }
  for (int c = 0; c < n; ++c) {
    const int kind = table[group[c]].Kind;
    size_t l = std::strlen(title);
    // Up to three characters and the terminator follow. From length 125 they take places 125 to
    // 127 and the terminator 128.
    if (l >= 126) break;
    title[l++] = '~';
    if (kind / 10 <= 2 && kind % 10 <= 1) {
      title[l++] = kind % 10 == 1 ? 'U' : 'I';
      title[l++] = static_cast<char>('1' + kind / 10);
    }
    title[l] = 0;
  }
  // After sorting, the first channel stands for the whole set: later events find the stored curve
  // through it, while the other channels are hidden by their count of 0.
  table[group[0]].DataSet = sets_;
  for (int c = 1; c < n; ++c) table[group[c]].Count = 0;
  setRecords_.push_back(static_cast<int32_t>(records));
  setMasks_.push_back(mask);
  setBegins_.push_back(start);
  return true;
}

// Makes the title, then finds the data for it in one of three ways: a curve already in this file
// is shared, a curve not yet written is written now, and without a covering curve a lone record is
// written. NextOutput has to run first, so that a file is open and entry sets_ is free.
bool EventConversion::WriteEvent(int u, const MemItem& event) {
  const MemDirEntry& e = MemReadout().Dir[u];
  char serial[24] = ".";
  if (DeviceSerial(e)) std::snprintf(serial, sizeof serial, "/%lu", static_cast<unsigned long>(DeviceSerial(e)));
  char when[kTimeTextSize];
  CopyBounded(when, FormatTime(event.Time, nullptr, -6), sizeof when);
  const char* name = DataPointName(driver_, event.Code, 49, 1);
  char value[32];
  // For these codes the value is printed as a tenth without a percent sign, so 123 becomes 12.30.
  // Other values are percentages, shown as a bound beyond 1000 either way.
  if (event.Code >= 60 && event.Code <= 62)
    std::snprintf(value, sizeof value, "%.2f", event.Value * 0.1);
  else if (event.Value < -1000)
    std::snprintf(value, sizeof value, "<-1000%%");
  else if (event.Value > 1000)
    std::snprintf(value, sizeof value, ">1000%%");
  else
    std::snprintf(value, sizeof value, "%.2f%%", event.Value);
  char duration[kTimeTextSize + 4] = " ";
  if (event.Duration > 0) std::snprintf(duration, sizeof duration, " (%s)", FormatTime(event.Duration, nullptr, 11));
  char text[512];
  std::snprintf(text, sizeof text, " %d%s %s %s %s%s", RecordNumber(e), serial, when, name ? name : "", value,
                duration);
  // The duration is dropped first when the title is too long; only then is the rest cut.
  if (std::strlen(text) > kTitleLimit) {
    std::snprintf(text, sizeof text, " %d%s %s %s %s", RecordNumber(e), serial, when, name ? name : "", value);
    text[kTitleLimit] = 0;
  }
  char title[kDataSetTitle + 8];
  CopyBounded(title, text, sizeof title);

  DataSetEntry& entry = DataSets()[sets_];
  CurveGroup* table = curves_[u];
  int found = -1;
  bool written = false;
  for (int g = 0; g < curveCount_[u] && !written; ++g) {
    const CurveGroup& c = table[g];
    if (c.Count <= 0) continue;
    // Curve and event have to overlap, with both ends included. A curve of 200 samples from 50 s
    // covers 50 to 52 s: an event at 51.5 s takes it, one at 53 s without duration does not.
    if (c.Start > event.Time + event.Duration || c.Start + c.Count * kCurveStep < event.Time) continue;
    if (c.DataSet >= 0) {
      const DataSetEntry& other = DataSets()[c.DataSet];
      // Two data sets may point to the same bytes. The channel names, which start at the first
      // '~', are copied from the other title since WriteCurveSet does not run here.
      entry.offset = other.offset;
      entry.length = other.length;
      const char* names = std::strchr(other.title, '~');
      if (names) {
        size_t l = std::strlen(title);
        for (; *names && l < 129; ++names) title[l++] = *names;
        title[l] = 0;
      }
      setRecords_.push_back(setRecords_[c.DataSet]);
      setMasks_.push_back(setMasks_[c.DataSet]);
      setBegins_.push_back(setBegins_[c.DataSet]);
      written = true;
      break;
    }
    found = g;
    entry.offset = static_cast<int32_t>(end_);
    if (!WriteCurveSet(u, found, title)) return false;
    entry.length = static_cast<int32_t>(end_ - entry.offset);
    written = true;
  }
  if (!written) {
    entry.offset = static_cast<int32_t>(end_);
    if (!WriteLoneEvent(event)) return false;
    entry.length = static_cast<int32_t>(end_ - entry.offset);
  }
  CopyBounded(entry.title, title, sizeof entry.title);
  // Raised only after entry and lists are complete; until now sets_ was the index of this very
  // set.
  ++sets_;
  Recording().dataSetCount = sets_;
  char listed[kEventTextSize + 64];
  std::snprintf(listed, sizeof listed, "%s%s", FormatTime(event.Time, nullptr, -4), entry.title);
  AddEventText(listed);
  return true;
}

// Spools the records, builds their curve tables, then repeatedly takes the earliest waiting event
// of all records and writes it. Returns 1 also when the user stops at a full file, as that file is
// kept with its first data set current.
int EventConversion::Run() {
  MemReadoutState& s = MemReadout();
  if (driver_.Family() != kMemFamilyK || !driver_.Has("MEMFILEDIR")) return 0;
  for (int u = 0; u < kMaxRecords; ++u) {
    // A failed allocation is no error: the tables left null only cost their records the curves.
    curves_[u] = new (std::nothrow) CurveGroup[kCurveGroups]();
    if (!curves_[u]) break;
  }
  ItemSpool(spoolUi_, nullptr, 0, nullptr, kSpoolInit, nullptr, nullptr);
  spooled_ = true;
  ui_.SetWaitCursor(1);
  ClearEventList();
  auto fail = [&]() {
    Cleanup();
    ui_.SetWaitCursor(0);
    return 0;
  };
  if (!Spool()) return fail();
  for (int u = 0; u < records_; ++u) {
    if (curves_[u]) {
      BuildCurves(u);
    } else {
      // Without a table the starting position still has to be found, which BuildCurves does
      // otherwise.
      curveCount_[u] = 0;
      pos_[u] = -1;
      ItemSpool(spoolUi_, nullptr, u, nullptr, kSpoolPosition, nullptr, nullptr);
      MemItem last;
      int32_t at = -1;
      if (ItemSpool(spoolUi_, nullptr, u, &last, kSpoolRead, &at, nullptr) == 1) pos_[u] = at;
    }
    SeekEvent(u);
  }
  const int vintlim = s.Vintlim;
  Outcome outcome = kDone;
  for (;;) {
    int u = -1;
    // Each record offers one event, so the merge relies on the events of a record being in time
    // order. At equal times the record with the lower index goes first.
    for (int k = 0; k < records_; ++k)
      if (pending_[k] && (u < 0 || cur_[k].Time < cur_[u].Time)) u = k;
    if (u < 0) break;
    MemItem event = cur_[u];
    if (event.Duration < 0) {
      Tescik("EVL err: eventTime=%lf\r\n", event.Time);
      event.Duration = 0;
    }
    const double duration = FindDuration(u, &event);
    if (duration >= 0) {
      event.Duration = duration;
      // Begin codes 20 to 23 are recoded by value and duration, keeping the phase q. With a limit
      // of 95, code 21 becomes 109 for value 40 and 90 s, but 101 for value 97 and 2.5 s. Below
      // 0.01 s with a value above the limit the code stays. WriteEvent takes the name from the new
      // code.
      if (event.Code >= 20 && event.Code <= 23 && vintlim >= 90 && vintlim <= 100) {
        const int q = event.Code % 4;
        if (vintlim >= event.Value)
          event.Code = q + (duration > 60 ? 108 : 112);
        else if (duration > 180)
          event.Code = q + 104;
        else if (duration >= 0.01)
          event.Code = q + 100;
      }
    }
    outcome = NextOutput();
    if (outcome == kWriteFailed) {
      WriteFailed();
      return fail();
    }
    if (outcome != kDone) break;
    if (!WriteEvent(u, event)) {
      WriteFailed();
      return fail();
    }
    // Steps past the event just written, as SeekEvent starts with the item at pos_[u] itself.
    pos_[u] -= kItemBytes;
    SeekEvent(u);
  }
  if (outcome == kFailed) return fail();
  RecordingInfo& r = Recording();
  if (out_ == kNoFile && outcome == kDone) return fail();  // no event at all
  // After a cancel the file has already been flushed and closed by NextOutput, so only the normal
  // end does it here.
  if (outcome == kDone) {
    if (!Flush()) {
      WriteFailed();
      return fail();
    }
    FileClose(out_);
    out_ = kNoFile;
    if (sets_ == 0) {
      FileDelete(r.fullPath[0] ? r.fullPath : r.fileName);
      return fail();
    }
  }
  // The first data set becomes current.
  r.dataSetCount = sets_;
  r.selectedDataSet = 0;
  // The last layout set belongs to the last data set written, so the first one's is restored. The
  // channel count is the number of bits in its mask.
  UseLayout(setMasks_[0], std::max(1, __builtin_popcount(setMasks_[0])), setBegins_[0]);
  r.recordCount = setRecords_[0];
  Cleanup();
  ui_.SetEventViewDefaults();
  ui_.SetWaitCursor(0);
  return 1;
}

}  // namespace

int ConvertMemEvents(MemRecordDriver& driver, SpectrumUi& ui) {
  EventConversion conversion(driver, ui);
  return conversion.Run();
}
