#include "views/common/view_data_host.h"

#include <cstring>
#include <utility>

#include "acquisition/live_records.h"
#include "common/le_bytes.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "views/common/view_state.h"

namespace {

// The last field decoded for one channel and sub-value, with its result.
// Decoding depends only on the field's bytes and the codec, and readings
// often repeat from record to record (a slow quantity, a held range), so a
// field equal to the last one of its slot is not decoded again.
enum : int { kMemoBytes = 16 };
struct FieldMemo {
  uint8_t bytes[kMemoBytes];
  uint64_t word;  // the first 8 bytes of a packed field
  bool valid;
  bool undecodable;  // the field's bytes name no reading of the family
  SampleValue value;
};

struct DataHostModule {
  // The record read last and the one read before it, for the repeat test.
  uint8_t buffers[2][kMaxRecordBytes] = {};
  uint8_t* record = buffers[0];
  uint8_t* previous = buffers[1];
  bool bothRead = false;       // the last read gave a record
  bool previousValid = false;  // so did the one before it, with the same codec
  CalcState calc = {};
  // The codec of the open data, taken once per record read instead of once
  // per field: the build decodes up to 18 fields of every record.
  SampleCodecFamily codec;
  int fieldKind = 0;
  int fieldLength = 0;
  uint32_t fileMask = 0;
  const int32_t* offsets = nullptr;
  FieldMemo memo[kInputChannels][3] = {};
  // How packed fields order by their digit keys, by range code (bits 0-6)
  // and sign (bit 7), for the codec orderCodec.
  int8_t headOrder[256] = {};
  SampleCodecFamily orderCodec;
  bool ordersValid = false;
};

bool SameCodec(const SampleCodecFamily& a, const SampleCodecFamily& b) {
  return a.Family == b.Family && a.Digits == b.Digits && a.Functions == b.Functions &&
         a.FunctionCount == b.FunctionCount && a.MaxDisplayCount == b.MaxDisplayCount;
}
DataHostModule& Module() {
  static DataHostModule* m = new DataHostModule();
  return *m;
}

void Empty(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->Value = kNoValueNumber;
}

// Takes the codec and the field layout of the open data; the memos of a
// layout that changed are dropped. False when it changed.
bool TakeLayout(DataHostModule& m) {
  const RecordingInfo& r = Recording();
  const SampleCodecFamily codec = CurrentCodecFamily();
  const int kind = MdfFieldKind(r.type);
  const bool sameCodec = SameCodec(codec, m.codec) && kind == m.fieldKind && r.fieldLength == m.fieldLength &&
                         FileMask() == m.fileMask;
  if (!sameCodec)
    for (auto& channel : m.memo)
      for (FieldMemo& f : channel) f.valid = false;
  m.codec = codec;
  m.fieldKind = kind;
  m.fieldLength = r.fieldLength;
  m.fileMask = FileMask();
  m.offsets = r.fieldOffsets;
  return sameCodec;
}

}  // namespace

ProgramYtHost& ProgramRecorderHost() {
  static ProgramYtHost* host = [] {
    auto* h = new ProgramYtHost();
    SetYtRecorderHost(h);
    return h;
  }();
  return *host;
}

int ProgramYtHost::FileMode() { return fileMode; }
int ProgramYtHost::ProgramState() { return programState; }
int32_t ProgramYtHost::RecordCount() { return Recording().recordCount; }
int32_t ProgramYtHost::ViewPosition() { return ::ViewPosition(); }
void ProgramYtHost::SetViewPosition(int32_t first) { ::ViewPosition() = first; }
YtLiveSource* ProgramYtHost::Live() { return LiveRecords() ? this : nullptr; }

double ProgramYtHost::RecordingInterval() {
  const RecordingInfo& r = Recording();
  if (r.state == 1) return r.fileInterval != 0 ? r.fileInterval : r.settingsInterval;
  return ChannelHost().SamplingInterval();
}
double ProgramYtHost::TypeTimeResolution() {
  const int type = Recording().type >= 0 ? Recording().type : MdfFamilyType(ChannelModel().Family);
  return type >= 0 ? MdfType(type).Unit : 0.05;
}
double ProgramYtHost::FamilyMinInterval() { return ChannelModel().TimeGrid; }
double ProgramYtHost::LiveInterval() { return ChannelHost().SamplingInterval(); }
int ProgramYtHost::TriggerFired() { return FileHost().Trigger().Countdown >= 0 ? 1 : 0; }
int32_t ProgramYtHost::TriggerRecord() {
  return TriggerFired() ? FileHost().Trigger().EventRecordIndex : -1;
}
int ProgramYtHost::TriggerChannel() { return FileHost().Trigger().EventChannel; }
int ProgramYtHost::RecordingRunning() { return recording; }
uint32_t ProgramYtHost::ChannelMask() { return programState == 2 ? LiveMask() : FileMask(); }
int ProgramYtHost::TypeIndex() { return Recording().type; }
int ProgramYtHost::ChannelsPerBlock() { return Recording().lChn; }
int ProgramYtHost::BlockCount() { return Recording().bNum; }
void ProgramYtHost::PostCloseData() {
  if (postClose) postClose();
}
void ProgramYtHost::SetWaitCursor(int on) {
  if (waitCursor) waitCursor(on);
}

int ProgramYtHost::ReadRecord(int32_t n) {
  if (n < 0) return 0;
  DataHostModule& m = Module();
  std::swap(m.record, m.previous);
  const bool previousRead = m.bothRead;
  // Wide reads: the plot build walks the window forward.
  const int got = GetDataRecord(n, m.record, 1);
  const bool sameCodec = TakeLayout(m);
  // bothRead is true after this read when it and the one before gave records.
  m.bothRead = got == 1;
  m.previousValid = previousRead && got == 1 && sameCodec;
  return got;
}
double ProgramYtHost::RecordTime() { return GetRecordTime(Module().record); }

uint32_t ProgramYtHost::RepeatedChannels() {
  DataHostModule& m = Module();
  if (!m.previousValid || !m.offsets || m.fieldLength <= 0) return 0;
  uint32_t same = 0;
  const size_t length = static_cast<size_t>(m.fieldLength) * 3;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!(m.fileMask & (1u << c))) continue;
    const int offset = m.offsets[c];
    if (offset < 0 || offset + static_cast<int>(length) > kMaxRecordBytes) continue;
    if (std::memcmp(m.record + offset, m.previous + offset, length) == 0) same |= 1u << c;
  }
  return same;
}
namespace {

// Field bytes of up to 8 as one number, for the repeat test of packed fields.
// The bytes are gathered into the word one by one: a copy of a variable
// length into the word in memory would have the word's load wait for it.
uint64_t FieldWord(const uint8_t* field, int length) {
  uint64_t w = 0;
  for (int i = 0; i < length; ++i) w |= static_cast<uint64_t>(field[i]) << (8 * i);
  return w;
}

// 0 decoded (an empty field too), -1 when the field cannot be decoded.
int DecodeField(DataHostModule& m, int channel, int sub, ::SampleValue* out) {
  const int offset = m.offsets[channel] + sub * m.fieldLength;
  if (offset < 0 || offset + m.fieldLength > kMaxRecordBytes) {
    Empty(out);
    return -1;
  }
  const uint8_t* field = m.record + offset;
  if (m.fieldLength <= 0 || m.fieldLength > kMemoBytes) {
    if (DecodeSampleField(out, field, m.fieldKind, m.codec) == 0) return 0;
    Empty(out);
    return -1;
  }
  FieldMemo& f = m.memo[channel][sub];
  const bool same = m.fieldLength <= 8 ? f.valid && FieldWord(field, m.fieldLength) == f.word
                                       : f.valid && std::memcmp(f.bytes, field, static_cast<size_t>(m.fieldLength)) == 0;
  if (!same) {
    std::memcpy(f.bytes, field, static_cast<size_t>(m.fieldLength));
    if (m.fieldLength <= 8) f.word = FieldWord(field, m.fieldLength);
    std::memset(&f.value, 0, sizeof f.value);
    f.undecodable = DecodeSampleField(&f.value, field, m.fieldKind, m.codec) != 0;
    if (f.undecodable) Empty(&f.value);
    f.valid = true;
  }
  *out = f.value;
  return f.undecodable ? -1 : 0;
}

bool FieldReadable(const DataHostModule& m, int channel) {
  return channel >= 0 && channel < kInputChannels && m.offsets && (m.fileMask & (1u << channel));
}

}  // namespace

int ProgramYtHost::RecordValue(int channel, int sub, ::SampleValue* out) {
  DataHostModule& m = Module();
  if (!FieldReadable(m, channel) || sub < 0 || sub > 2) {
    // A channel the recording does not hold has no field to decode.
    Empty(out);
    return -1;
  }
  return DecodeField(m, channel, sub, out);
}

void ProgramYtHost::RecordValues(int channel, int subs, ::SampleValue* out) {
  DataHostModule& m = Module();
  const bool readable = FieldReadable(m, channel);
  for (int s = 0; s < 3; ++s) {
    if (!(subs & (1 << s))) continue;
    if (readable)
      DecodeField(m, channel, s, &out[s]);
    else
      Empty(&out[s]);
  }
}

void ProgramYtHost::RecordNumbers(int channel, int subs, SampleNumber* out) {
  DataHostModule& m = Module();
  const bool readable = FieldReadable(m, channel);
  for (int s = 0; s < 3; ++s) {
    if (!(subs & (1 << s))) continue;
    const int offset = readable ? m.offsets[channel] + s * m.fieldLength : -1;
    if (offset < 0 || offset + m.fieldLength > kMaxRecordBytes ||
        DecodeSampleNumber(&out[s], m.record + offset, m.fieldKind, m.codec) != 0)
      out[s] = {kNoValueNumber, 0, kStateEmpty};
  }
}

namespace {

constexpr SampleNumber kEmptyNumber = {kNoValueNumber, 0, kStateEmpty};

// The field of a fold's minimum or maximum while fields of one head keep
// coming: it is compared by its digit key and decoded when the run ends or a
// field that must be decoded comes.
struct KeyedPick {
  bool keyed = false;  // the fold's number is this field's, not yet decoded
  unsigned head = 0;
  bool reversed = false;  // readings of this head order against their keys
  int64_t key = 0;        // the digit key, negated for a reversed order
  uint8_t bytes[8] = {};
};

// kDigits: the family's digit count when it is known at compile time (the
// digit keys then take constant shifts), 0 to take it from the codec.
template <int kDigits>
class RunFold {
 public:
  RunFold(const DataHostModule& m, YtRecordFold* fold)
      : m_(m), fold_(fold), digits_(kDigits ? kDigits : m.codec.Digits) {}

  // Channel c of `count` records from `records` (`size` bytes apart), one
  // sub-value after the other: the minimum, the maximum and the mean's gap
  // each depend on their own field alone, so folding them column by column
  // gives what folding record by record gives, with the pick held in
  // registers over the run.
  void Channel(int c, const uint8_t* records, int32_t count, int size) {
    if (KeyedRun(c, records, count, size)) return;
    const int length = m_.fieldLength;
    const uint8_t* fields = records + m_.offsets[c];
    if (fold_->MeanGaps) {
      // Once marked, the gap stays: the rest of the run need not be read.
      const uint8_t* mean = fields + length;
      for (int32_t i = 0; i < count && !fold_->Gap[c][1]; ++i, mean += size)
        if (!HasKey(mean) && Decoded(mean).State < kStateValid) fold_->Gap[c][1] = 1;
    }
    Extreme<true>(c, fields, count, size);
    Extreme<false>(c, fields + 2 * length, count, size);
  }

  // One pass over a run's minimum, maximum and (kMean) mean fields of one
  // channel, each field read as one word (the record cache keeps slack bytes
  // after its last record). kLowFlip, kHighFlip: the minimum's or maximum's
  // fields order against their keys, which are then compared complemented.
  struct Scan {
    // The least and greatest word key, the record's index in the free bits
    // below it: i for the minimum and indexMask - i for the maximum, so that
    // one compare keeps the key and the lowest index that has it.
    uint64_t lowBest, highBest;
    // The fields' bits that differ from the run's first ones (the heads are
    // bits 4-15), and their digit nibbles' carries (PackedWordNoDigitMask).
    uint64_t heads, bad;
  };
  template <bool kMean, bool kLowFlip, bool kHighFlip>
  static Scan ScanRun(const uint8_t* low, int32_t count, int size, int length, int digits) {
    const uint64_t lowFirst = GetLE64(low), highFirst = GetLE64(low + 2 * length);
    const uint64_t meanFirst = kMean ? GetLE64(low + length) : 0;
    const uint64_t sixes = PackedWordSixes(digits), indexMask = ~PackedWordKeyMask(digits);
    uint64_t lowBest = ~uint64_t{0}, highBest = 0, heads = 0, bad = 0;
    const uint64_t n = static_cast<uint64_t>(count);
    for (uint64_t i = 0; i < n; ++i, low += size) {
      const uint64_t lowWord = GetLE64(low), highWord = GetLE64(low + 2 * length);
      heads |= (lowWord ^ lowFirst) | (highWord ^ highFirst);
      bad |= ((lowWord + sixes) ^ lowWord) | ((highWord + sixes) ^ highWord);
      if (kMean) {
        const uint64_t meanWord = GetLE64(low + length);
        heads |= meanWord ^ meanFirst;
        bad |= (meanWord + sixes) ^ meanWord;
      }
      const uint64_t lowKey = PackedWordKey(kLowFlip ? ~lowWord : lowWord, digits) | i;
      const uint64_t highKey = (PackedWordKey(kHighFlip ? ~highWord : highWord, digits) | indexMask) ^ i;
      lowBest = lowKey < lowBest ? lowKey : lowBest;
      highBest = highKey > highBest ? highKey : highBest;
    }
    return {lowBest, highBest, heads, bad};
  }
  static Scan ScanRun(bool mean, bool lowFlip, bool highFlip, const uint8_t* low, int32_t count, int size,
                      int length, int digits) {
    if (mean)
      return lowFlip ? (highFlip ? ScanRun<true, true, true>(low, count, size, length, digits)
                                 : ScanRun<true, true, false>(low, count, size, length, digits))
                     : (highFlip ? ScanRun<true, false, true>(low, count, size, length, digits)
                                 : ScanRun<true, false, false>(low, count, size, length, digits));
    return lowFlip ? (highFlip ? ScanRun<false, true, true>(low, count, size, length, digits)
                               : ScanRun<false, true, false>(low, count, size, length, digits))
                   : (highFlip ? ScanRun<false, false, true>(low, count, size, length, digits)
                               : ScanRun<false, false, false>(low, count, size, length, digits));
  }

  // The common run: every minimum, maximum (and mean, while its gap is to be
  // looked for) field of channel c has the head of the run's first field of
  // its sub-value, an order by key, and digits only. Then no field marks a
  // gap, and within the run the fields order by key alone: the first field
  // of the least (greatest) key is what folding the run field by field keeps
  // of it, and folding that one field gives the same pick. One pass over the
  // run finds both. false, with nothing folded, for any other run.
  bool KeyedRun(int c, const uint8_t* records, int32_t count, int size) {
    if (count < 2) return false;
    const int length = m_.fieldLength;
    const uint8_t* low = records + m_.offsets[c];
    const uint8_t* mean = low + length;
    const uint8_t* high = low + 2 * length;
    const bool meanToo = fold_->MeanGaps && !fold_->Gap[c][1];
    const unsigned lowHead = PackedFieldHead(low), highHead = PackedFieldHead(high);
    const unsigned meanHead = meanToo ? PackedFieldHead(mean) : 0;
    const int lowOrder = Order(lowHead), highOrder = Order(highHead);
    if (lowOrder == 0 || highOrder == 0 || (meanToo && Order(meanHead) == 0)) return false;
    const int digits = Digits();
    // The record's index must fit below the key.
    const uint64_t indexMask = ~PackedWordKeyMask(digits);
    if (static_cast<uint64_t>(count) >= indexMask) return false;
    const Scan scan = ScanRun(meanToo, lowOrder < 0, highOrder < 0, low, count, size, length, digits);
    if ((scan.heads & 0xFFF0u) != 0 || (scan.bad & PackedWordNoDigitMask(digits)) != 0) return false;
    const size_t lowAt = static_cast<size_t>(scan.lowBest & indexMask);
    const size_t highAt = static_cast<size_t>(indexMask - (scan.highBest & indexMask));
    Extreme<true>(c, low + lowAt * size, 1, size);
    Extreme<false>(c, high + highAt * size, 1, size);
    return true;
  }

  // Decodes the fields still held by key into the fold.
  void Finish() {
    for (int c = 0; c < kInputChannels; ++c)
      for (int i = 0; i < 2; ++i)
        if (picks_[c][i].keyed) {
          Decode(picks_[c][i].bytes, i == 0 ? &fold_->Min[c] : &fold_->Max[c]);
          picks_[c][i].keyed = false;
        }
  }

 private:
  // The minimum (or maximum) of channel c over the fields from `field` on.
  template <bool kMinimum>
  void Extreme(int c, const uint8_t* field, int32_t count, int size) {
    constexpr int sv = kMinimum ? 0 : 2;
    KeyedPick& pick = picks_[c][sv / 2];
    SampleNumber& acc = kMinimum ? fold_->Min[c] : fold_->Max[c];
    // The pick in locals while fields of its head come; the field taken last
    // is copied into the pick only when something else needs its bytes.
    bool keyed = pick.keyed;
    unsigned pickHead = pick.head;
    bool reversed = pick.reversed;
    int64_t best = pick.key;
    const uint8_t* taken = nullptr;
    auto settle = [&] {
      if (!taken) return;
      pick.key = best;
      std::memcpy(pick.bytes, taken, sizeof pick.bytes);
      taken = nullptr;
    };
    for (int32_t i = 0; i < count; ++i, field += size) {
      const unsigned head = PackedFieldHead(field);
      if (keyed && pickHead == head) {
        // The common case: the same range, sign and point as the pick.
        const int64_t key = PackedDigitKey(field, Digits());
        if (key >= 0) {
          const int64_t ordered = reversed ? -key : key;
          if (kMinimum ? ordered < best : ordered > best) {
            best = ordered;
            taken = field;
          }
          continue;
        }
      }
      settle();
      Other<kMinimum>(c, pick, acc, head, field);
      keyed = pick.keyed;
      pickHead = pick.head;
      reversed = pick.reversed;
      best = pick.key;
    }
    settle();
  }

  // A field that the common case does not take: with a digit key against
  // the pick, else decoded (or the record's mean in its place).
  template <bool kMinimum>
  void Other(int c, KeyedPick& pick, SampleNumber& acc, unsigned head, const uint8_t* field) {
    constexpr int sv = kMinimum ? 0 : 2;
    const int order = Order(head);
    const int64_t key = order != 0 ? PackedDigitKey(field, Digits()) : -1;
    if (key >= 0) {
      Keyed(pick, acc, head, order > 0 ? key : -key, order < 0, field, kMinimum);
      return;
    }
    SampleNumber v = Decoded(field);
    if (v.State < kStateValid) {
      fold_->Gap[c][sv] = 1;
      // The record's mean in place of the field.
      v = Decoded(field + (kMinimum ? 1 : -1) * m_.fieldLength);
    }
    if (v.State != kStateValid && v.State != kStateOverload) return;
    const SampleNumber now = Current(pick, acc);
    if (now.State == kStateEmpty || Better(v, now, kMinimum)) {
      acc = v;
      pick.keyed = false;
    }
  }

  int Digits() const { return kDigits ? kDigits : digits_; }
  int Order(unsigned head) const { return m_.headOrder[((head >> 4) & 0x7F) | ((head >> 8) & 0x80)]; }
  bool HasKey(const uint8_t* field) const {
    return Order(PackedFieldHead(field)) != 0 && PackedDigitKey(field, Digits()) >= 0;
  }
  void Decode(const uint8_t* field, SampleNumber* out) const {
    if (DecodeSampleNumber(out, field, kPackedSampleField, m_.codec) != 0) *out = kEmptyNumber;
  }
  SampleNumber Decoded(const uint8_t* field) const {
    SampleNumber n;
    Decode(field, &n);
    return n;
  }
  static bool Better(const SampleNumber& v, const SampleNumber& than, bool minimum) {
    return minimum ? v.Value < than.Value : v.Value > than.Value;
  }
  SampleNumber Current(const KeyedPick& pick, const SampleNumber& acc) const {
    if (!pick.keyed) return acc;
    SampleNumber n;
    Decode(pick.bytes, &n);
    return n;
  }
  // A field with a digit key: against a pick of the same head by key alone,
  // else by the decoded numbers.
  void Keyed(KeyedPick& pick, SampleNumber& acc, unsigned head, int64_t key, bool reversed, const uint8_t* field,
             bool minimum) {
    bool take;
    if (pick.keyed && pick.head == head) {
      take = minimum ? key < pick.key : key > pick.key;
    } else if (!pick.keyed && acc.State == kStateEmpty) {
      take = true;
    } else {
      SampleNumber v;
      Decode(field, &v);
      take = Better(v, Current(pick, acc), minimum);
    }
    if (take) Take(pick, head, key, reversed, field);
  }
  static void Take(KeyedPick& pick, unsigned head, int64_t key, bool reversed, const uint8_t* field) {
    pick.keyed = true;
    pick.head = head;
    pick.reversed = reversed;
    pick.key = key;
    std::memcpy(pick.bytes, field, sizeof pick.bytes);
  }

  const DataHostModule& m_;
  YtRecordFold* fold_;
  const int digits_;
  KeyedPick picks_[kInputChannels][2];
};

void RefreshHeadOrders(DataHostModule& m) {
  if (m.ordersValid && SameCodec(m.orderCodec, m.codec)) return;
  for (int i = 0; i < 256; ++i) {
    const unsigned head = static_cast<unsigned>(i & 0x7F) << 4 | static_cast<unsigned>(i & 0x80) << 8;
    m.headOrder[i] = static_cast<int8_t>(PackedHeadOrder(head, m.codec));
  }
  m.orderCodec = m.codec;
  m.ordersValid = true;
}

// The records from .. to - 1 a run at a time from the record cache: the
// channels `keyed` by RunFold, the `others` through RecordNumbers.
template <int kDigits>
int FoldRun(YtRecordSource* source, DataHostModule& m, int32_t from, int32_t to, const int* keyed, int keyedCount,
            uint32_t others, YtRecordFold* fold) {
  const int size = Recording().recordSize;
  RunFold<kDigits> run(m, fold);
  int result = 1;
  bool lastGave = false;  // the record read last gave a record
  const uint8_t* last = nullptr;
  // Records before the first one are missing.
  int32_t k = from;
  if (k < 0 && k < to) {
    k = to < 0 ? to : 0;
    fold->LastRead = k - 1;
  }
  while (k < to) {
    // The records as the cache holds them, a run at a time.
    int32_t count = to - k;
    const uint8_t* records = GetDataRecordRun(k, &count);
    if (count < 0) {
      fold->LastRead = k;
      lastGave = false;
      result = -1;
      break;
    }
    if (count == 0) {
      // Past the end: every record from here on is missing.
      fold->LastRead = to - 1;
      lastGave = false;
      break;
    }
    for (int j = 0; j < keyedCount; ++j) run.Channel(keyed[j], records, count, size);
    if (others) {
      for (int32_t i = 0; i < count; ++i) {
        // RecordNumbers reads the module's copy of the record.
        std::memcpy(m.record, records + static_cast<size_t>(i) * size, static_cast<size_t>(size));
        const uint32_t all = fold->Channels;
        fold->Channels = others;
        FoldRecordNumbers(source, fold, false);
        fold->Channels = all;
      }
    }
    last = records + static_cast<size_t>(count - 1) * size;
    lastGave = true;
    k += count;
    fold->LastRead = k - 1;
  }
  run.Finish();
  // The module holds the record read last, as after ReadRecord.
  if (lastGave && last) std::memcpy(m.record, last, static_cast<size_t>(size));
  m.bothRead = lastGave;
  m.previousValid = false;
  return result;
}

}  // namespace

int ProgramYtHost::FoldRecords(int32_t from, int32_t to, YtRecordFold* fold) {
  DataHostModule& m = Module();
  // The layout holds for the whole run: the records are read one after the
  // other with nothing in between that could change the open data.
  TakeLayout(m);
  const int length = m.fieldLength;
  if (m.fieldKind != kPackedSampleField || m.codec.Digits < 1 || m.codec.Digits > 9 || !m.offsets ||
      length <= 0 || length > 8)
    return YtRecordSource::FoldRecords(from, to, fold);
  RefreshHeadOrders(m);
  // Channels whose fields lie within the record are folded by key straight
  // from the record cache; the others as RecordNumbers reads them.
  const int size = Recording().recordSize;
  int keyed[kInputChannels];
  int keyedCount = 0;
  uint32_t others = 0;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!(fold->Channels & (1u << c))) continue;
    const int offset = m.offsets[c];
    if (FieldReadable(m, c) && offset >= 0 && offset + 3 * length <= size)
      keyed[keyedCount++] = c;
    else
      others |= 1u << c;
  }
  switch (m.codec.Digits) {
    case 5: return FoldRun<5>(this, m, from, to, keyed, keyedCount, others, fold);
    case 6: return FoldRun<6>(this, m, from, to, keyed, keyedCount, others, fold);
    case 7: return FoldRun<7>(this, m, from, to, keyed, keyedCount, others, fold);
    default: return FoldRun<0>(this, m, from, to, keyed, keyedCount, others, fold);
  }
}

int ProgramYtHost::SampleCount() { return LiveRecords() ? kLiveHistoryLength : 0; }
double ProgramYtHost::SampleTime(int i) {
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength) return -1.0;
  return LiveSampleHistory().Times[i].Time;
}
int ProgramYtHost::SampleTriggerMark(int i) {
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength) return 0;
  return LiveSampleHistory().Times[i].TrigMark;
}
void ProgramYtHost::SampleAt(int i, int channel, int sub, ::SampleValue* out) {
  Empty(out);
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength || channel < 0 || channel >= kInputChannels || sub < 0 ||
      sub > 2)
    return;
  const HistoryValue& h = LiveSampleHistory().Values[channel][i][sub];
  out->Value = h.Value;
  out->State = h.State;
  out->Range = h.Range;
  out->Coupling = h.Coupling;
  out->DecPos = h.DecPos;
}
void ProgramYtHost::PublishedValue(int channel, ::SampleValue* out) {
  Empty(out);
  ChannelModelState& m = ChannelModel();
  if (m.Channels && channel >= 0 && channel < kInputChannels) *out = m.Channels->Published(channel).Slots[kSlotMean];
}

int ProgramYtHost::Count() { return CalcChannelCount(); }
int32_t ProgramYtHost::InputMask(int k) { return CalcInputMask(k); }
int ProgramYtHost::StateAtRecord(int32_t n) {
  double last = 0;
  return CalcStateAtRecord(n, &Module().calc, &last);
}
void ProgramYtHost::ClearSlots() { ClearCalcSlots(&Module().calc, kCalcNoValue); }
void ProgramYtHost::SetInput(int channel, const ::SampleValue& v) {
  if (channel >= 0 && channel < kInputChannels) Module().calc.Slots[channel] = v;
}
void ProgramYtHost::SetDt(double dt) {
  ::SampleValue& s = Module().calc.Slots[kDtChannelCode];
  Empty(&s);
  if (dt < 1e99) {
    s.State = kStateValid;
    s.Value = dt;
  }
}
void ProgramYtHost::Evaluate(int k, ::SampleValue* out) {
  Empty(out);
  EvalCalcChannel(out, &Module().calc, k, 7);
}
const char* ProgramYtHost::Unit(int k) {
  const CalcDefinition* d = CalcDefinitionAt(k);
  return d ? d->Unit : "";
}
