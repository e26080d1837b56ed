#include "core/datafile/mdf_timeshift.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/file_holder.h"
#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_writer.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/model/time_base.h"

namespace {

constexpr double kEps = 1e-7;
constexpr int64_t kMaxImageBytes = 100000000;
constexpr int kMaxOutputRecords = 10000000;

// The channels that share one time offset. Each group walks the records of
// the data set on its own, with its times moved by its offset; `current` and
// `previous` are its two neighbouring record groups in the work area.
struct ShiftGroup {
  double offset = 0;
  uint32_t channels = 0;
  int32_t next = 0;          // the record read after the current one
  bool hasCurrent = false;   // false once the group ran out of records
  bool hasPrevious = false;  // false while it is at its first record
  double currentTime = 0, previousTime = 0;
  uint8_t* current = nullptr;
  uint8_t* previous = nullptr;
};

// Where one channel's fields lie in a record group: byte offset of its first
// value field from the start of the group; -1 when its slot lies outside.
int ChannelFieldPosition(int channel, int position) {
  const RecordingInfo& r = Recording();
  const int d = MdfValueGroupModulus();
  const int valueGroup = ((r.valueGroupSelector % d) + d) % d;
  const int k = r.lChn > 10 ? r.slotMap[channel] : position;
  const int slot = k + r.blockSelector * r.lChn + valueGroup * MdfValueGroupWidth();
  if (k < 0 || k >= r.lChn || slot < 0 || slot >= r.bNum * r.lChn) return -1;
  return (slot / 10) * r.physLength + r.prefixLength + (slot % 10) * r.fieldLength * r.vNum;
}

// The display text of a sample rebuilt from its state, mantissa and decimal
// position, in the form that PackReadingText reads: the sign character, then
// the D digits of the mantissa with the separator after the first
// (decimal position) digits; an overload is the sign and "  0L  ".
void SampleDigitsText(SampleValue* s) {
  const int digits = ChannelModel().Digits;
  const char sign = s->Mantissa < 0 ? '-' : ' ';
  if (s->State == kStateValid) {
    const long long m = s->Mantissa < 0 ? -static_cast<long long>(s->Mantissa) : s->Mantissa;
    char number[24];
    std::snprintf(number, sizeof number, "%0*lld", digits, m);
    const int p = s->DecPos > 0 ? s->DecPos : digits;
    int n = 0;
    s->Text[n++] = sign;
    for (int i = 0; number[i] && n < static_cast<int>(sizeof s->Text) - 2; ++i) {
      if (i == p && p < digits) s->Text[n++] = DecimalSeparator();
      s->Text[n++] = number[i];
    }
    s->Text[n] = 0;
  } else if (s->State == kStateOverload) {
    std::snprintf(s->Text, sizeof s->Text, "%c  0L  ", sign);
  } else {
    s->Text[0] = 0;
  }
}

// The scale position of a valid sample: three per prefix step of its range
// plus its decimal position (the digit count when it has none).
int ScalePosition(const SampleValue& s) {
  const FunctionEntry* entry = FunctionRow(s.Range);
  const int prefix = entry ? entry->Prefix : 0;
  return prefix * 3 + (s.DecPos > 0 ? s.DecPos : ChannelModel().Digits);
}

enum class Neighbours { kNone, kCurrent, kFraction };

// The value of one line of a shifted channel at the output time: from the
// previous and current fields of its group. False: the line is empty.
bool ShiftedLine(Neighbours kind, double fraction, const uint8_t* previousField, const uint8_t* currentField,
                 SampleValue* out) {
  if (kind == Neighbours::kNone) return false;
  SampleValue previous = {}, current = {};
  if (kind == Neighbours::kCurrent || fraction >= 1) {
    if (DecodeSampleField(&current, currentField) != 0) return false;
    *out = current;
    return true;
  }
  if (DecodeSampleField(&previous, previousField) != 0) return false;
  if (fraction <= 0 || previous.State != kStateValid) {
    *out = previous;
    return true;
  }
  if (DecodeSampleField(&current, currentField) != 0) return false;
  if (current.State != kStateValid) {
    *out = current;
    return true;
  }
  // Both valid: the coarser of the two gives the form of the result, the
  // finer one's mantissa is brought to it first.
  const int digits = ChannelModel().Digits;
  const int sp = ScalePosition(previous), sc = ScalePosition(current);
  int64_t p = previous.Mantissa, c = current.Mantissa;
  int shift = sp > sc ? sp - sc : sc - sp;
  if (shift > digits) shift = digits;
  int64_t divisor = 1;
  for (int i = 0; i < shift; ++i) divisor *= 10;
  if (sp > sc) {
    *out = previous;
    c /= divisor;
  } else {
    *out = current;
    p /= divisor;
  }
  out->Mantissa = static_cast<int32_t>(static_cast<double>(c - p) * fraction + static_cast<double>(p) + 0.5);
  out->State = kStateValid;
  return true;
}

// The bytes of the selected data set after its header line; -1 when the file
// cannot tell.
int64_t DataSetBytesAfterHeader(FileHandle file) {
  const RecordingInfo& r = Recording();
  const long end = FileSeek(file, 0, 2);
  if (end < 0) return -1;
  const int64_t headerPos = MdfHeaderPosition();
  int64_t length = end - headerPos;
  if (r.dataSetCount > 0 && r.selectedDataSet >= 0 && r.selectedDataSet < r.dataSetCount) {
    const DataSetEntry& entry = DataSets()[r.selectedDataSet];
    if (entry.length > 0)
      length = entry.length;
    else if (r.selectedDataSet + 1 < r.dataSetCount)
      length = DataSets()[r.selectedDataSet + 1].offset - entry.offset;
  }
  if (headerPos + length > end) return -1;
  return length - r.headerLength;
}

void ResetOffsets() {
  for (double& offset : Recording().channelTimeOffsets) offset = 0;
}

}  // namespace

int BuildTimeShiftImage(FileHandle file, std::vector<uint8_t>* image, int32_t* count) {
  RecordingInfo& r = Recording();
  const double unit = MdfType(r.type).Unit;
  const uint32_t mask = FileMask();

  // Channels with equal offsets (rounded to the type's time unit) form one
  // group, numbered in order of first appearance.
  ShiftGroup groups[10];
  int groupCount = 0;
  int groupOf[10];
  for (int ch = 0; ch < 10; ++ch) {
    groupOf[ch] = -1;
    if (!(mask & (1u << ch))) continue;
    const double offset = RoundToStep(r.channelTimeOffsets[ch], unit);
    r.channelTimeOffsets[ch] = offset;
    int g = 0;
    while (g < groupCount && std::fabs(groups[g].offset - offset) > kEps) ++g;
    if (g == groupCount) groups[groupCount++].offset = offset;
    groups[g].channels |= 1u << ch;
    groupOf[ch] = g;
  }
  if (groupCount <= 1) return 1;  // nothing to merge
  double lowest = groups[0].offset;
  for (int g = 1; g < groupCount; ++g)
    if (groups[g].offset < lowest) lowest = groups[g].offset;
  if (lowest < 0)
    for (int g = 0; g < groupCount; ++g) groups[g].offset -= lowest;

  const bool qualifies = ((r.state == 1 && r.recordCount > 0) || (r.state == 2 && r.recordCount < 0)) &&
                         !MdfIsOldType(r.type) && r.bNum < 2;
  if (!qualifies) {
    ResetOffsets();
    DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgTimeShiftImpossible);
    return 1;
  }

  DataFileHost& host = FileHost();
  host.SetWaitCursor(1);
  // Without the caller's file the data file is opened here, and closed
  // again before any message.
  FileHolder own;
  if (file == kNoFile) {
    own.Reset(FileOpenRead(r.fullPath, nullptr));
    file = own.Get();
  }
  auto finish = [&](int result) {
    own.Close();
    if (!result) {
      image->clear();
      image->shrink_to_fit();
      ResetOffsets();
      DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgTimeShiftImpossible);
    }
    host.SetWaitCursor(0);
    return result;
  };
  if (file == kNoFile) return finish(0);

  // The data set must be exactly its format record and its records.
  const int32_t records = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  const int64_t groupBytes = MdfGroupBytes();
  const int64_t after = DataSetBytesAfterHeader(file);
  if (groupBytes <= 0 || after != (static_cast<int64_t>(records) + 1) * groupBytes) return finish(0);
  const int64_t imageBytes = groupCount * after;
  if (imageBytes > kMaxImageBytes) return finish(0);

  const size_t gb = static_cast<size_t>(groupBytes);
  std::vector<uint8_t> data, work;
  try {
    image->clear();
    image->reserve(static_cast<size_t>(imageBytes));
    data.resize(static_cast<size_t>(after));
    work.resize(2 * groupCount * gb);
  } catch (const std::bad_alloc&) {
    return finish(0);
  }
  const int64_t base = MdfHeaderPosition() + r.headerLength;
  if (base > 0x7FFFFFFF || FileSeek(file, static_cast<long>(base), 0) != base ||
      FileRead(file, data.data(), static_cast<int>(after)) != after)
    return finish(0);
  if (HeldBytesActive()) OverlayHeldBytes(base, data.data(), static_cast<int>(after));

  // Where each channel's fields lie in a group.
  int fieldPos[10];
  for (int ch = 0, position = 0; ch < 10; ++ch) {
    fieldPos[ch] = -1;
    if (!(mask & (1u << ch))) continue;
    fieldPos[ch] = ChannelFieldPosition(ch, position++);
  }

  const int physical = MdfGroupRecords();
  // Moves a group to its next record: its time is the record's own plus the
  // group's offset, but never less than one time unit after the previous one.
  auto advance = [&](ShiftGroup& g) {
    if (g.hasCurrent) {
      std::swap(g.current, g.previous);
      g.previousTime = g.currentTime;
      g.hasPrevious = true;
    }
    if (g.next >= records) {
      g.hasCurrent = false;
      return;
    }
    std::memcpy(g.current, data.data() + (static_cast<size_t>(g.next) + 1) * gb, gb);
    ++g.next;
    double t = RoundedRecordTime(g.current) + g.offset;
    if (g.hasPrevious && t < g.previousTime + unit - kEps) t = g.previousTime + unit;
    g.currentTime = t;
    SetRecordTimes(g.current, t, physical);
    g.hasCurrent = true;
  };

  image->insert(image->end(), data.begin(), data.begin() + gb);
  for (int g = 0; g < groupCount; ++g) {
    groups[g].current = work.data() + 2 * g * gb;
    groups[g].previous = groups[g].current + gb;
    advance(groups[g]);
  }

  const int f = r.fieldLength;
  int32_t outputs = 0;
  while (outputs < kMaxOutputRecords) {
    int pick = -1;
    for (int g = 0; g < groupCount; ++g)
      if (groups[g].hasCurrent && (pick < 0 || groups[g].currentTime < groups[pick].currentTime)) pick = g;
    if (pick < 0) break;
    const double k = groups[pick].currentTime;
    const size_t at = image->size();
    image->insert(image->end(), groups[pick].current, groups[pick].current + gb);
    uint8_t* out = image->data() + at;

    for (int u = 0; u < groupCount; ++u) {
      if (u == pick) continue;
      const ShiftGroup& g = groups[u];
      Neighbours kind = Neighbours::kNone;
      double fraction = 0;
      if (g.hasCurrent && std::fabs(g.currentTime - k) <= kEps) {
        kind = Neighbours::kCurrent;
      } else if (g.hasCurrent && g.hasPrevious) {
        kind = Neighbours::kFraction;
        fraction = (k - g.previousTime) / (g.currentTime - g.previousTime);
        if (fraction < 0) fraction = 0;
        if (fraction > 1) fraction = 1;
      }
      for (int ch = 0; ch < 10; ++ch) {
        if (groupOf[ch] != u || fieldPos[ch] < 0) continue;
        for (int line = 0; line < r.vNum; ++line) {
          const int pos = fieldPos[ch] + line * f;
          SampleValue sample = {};
          uint8_t packed[kSampleFieldBuffer] = {};
          if (ShiftedLine(kind, fraction, g.previous + pos, g.current + pos, &sample)) {
            SampleDigitsText(&sample);
            PackReadingText(packed, sample);
          }
          std::memcpy(out + pos, packed, f);
        }
      }
    }

    for (int u = 0; u < groupCount; ++u)
      if (u == pick || (groups[u].hasCurrent && std::fabs(groups[u].currentTime - k) <= kEps))
        advance(groups[u]);
    SetRecordChecksums(out, physical);
    ++outputs;
  }
  *count = outputs;
  return finish(2);
}
