#include "core/datafile/mdf_stats.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/le_bytes.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"

namespace {

// A reading that counts for the smallest and largest: a value or an
// overload, as the acquisition takes them; no value and empty lines do not.
bool Reading(int32_t state) { return state == kStateValid || state == kStateOverload; }

// An old text field for a reading of the form of `templ` (its range code
// stays): the sign at byte 1, the value's digits and point from byte 2 on,
// cut to the room the field has. False when the whole number does not fit.
bool OldTextField(uint8_t* out, const uint8_t* templ, int length, const SampleValue& v) {
  std::memcpy(out, templ, static_cast<size_t>(length));
  char digits[24] = "";
  int n = 0;
  bool negative = false, point = false;
  for (const char* c = v.Text; *c && n < static_cast<int>(sizeof digits) - 1; ++c) {
    if (*c == '-' && n == 0) negative = true;
    if (*c >= '0' && *c <= '9') digits[n++] = *c;
    if ((*c == '.' || *c == ',') && !point && n > 0) {
      digits[n++] = '.';
      point = true;
    }
  }
  digits[n] = 0;
  const int room = length - 5;  // bytes 2 to length - 4
  if (n > room) {
    const char* dot = std::strchr(digits, '.');
    if (!dot || dot - digits > room) return false;
    n = room;
    if (digits[n - 1] == '.') --n;
  }
  out[1] = negative ? '-' : ' ';
  for (int i = 0; i < room; ++i) out[2 + i] = static_cast<uint8_t>(i < n ? digits[i] : ' ');
  return true;
}

// The display text of a mantissa of `digits` digits with the decimal point
// after `point` of them (none for 0): the sign position, then the digits.
void MantissaText(int64_t mantissa, int point, int digits, char* out, size_t size) {
  char number[24];
  std::snprintf(number, sizeof number, "%0*lld", digits,
                static_cast<long long>(mantissa < 0 ? -mantissa : mantissa));
  std::string text(1, mantissa < 0 ? '-' : ' ');
  text += number;
  if (point > 0 && point < digits) text.insert(static_cast<size_t>(1 + point), ".");
  std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

GroupStatistics::GroupStatistics(bool decodeAll) {
  const RecordingInfo& r = Recording();
  type_ = r.type;
  prefix_ = r.prefixLength;
  field_ = r.fieldLength;
  lines_ = r.vNum == 1 ? 1 : 3;
  phys_ = r.physLength;
  groupRecords_ = MdfGroupRecords();
  kind_ = MdfFieldKind(type_);
  codec_ = CurrentCodecFamily();
  int count = r.bNum * r.lChn;
  if (count < 0 || field_ < 1 || field_ > 16) count = 0;
  slots_.resize(static_cast<size_t>(count));
  const size_t groupBytes = static_cast<size_t>(groupRecords_) * static_cast<size_t>(phys_ > 0 ? phys_ : 0);
  places_.resize(slots_.size());
  for (size_t s = 0; s < places_.size(); ++s) {
    places_[s].wide = true;
    for (int line = 0; line < 3; ++line) {
      const size_t at = FieldAt(static_cast<int>(s), line < lines_ ? line : 0);
      places_[s].at[line] = static_cast<uint32_t>(at);
      places_[s].wide = places_[s].wide && at + 8 <= groupBytes;
    }
  }
  // The families' digit counts; other counts go through the decoder.
  packed_ = !decodeAll && kind_ == kPackedSampleField && codec_.Digits >= 5 && codec_.Digits <= 7 &&
            field_ == SampleFieldLength(codec_.Digits);
  if (packed_) {
    heads_.resize(0x1000);
    for (unsigned h = 0; h < heads_.size(); ++h) heads_[h] = PackedHeadFormOf(h << 4, codec_);
  }
}

size_t GroupStatistics::FieldAt(int slot, int line) const {
  return static_cast<size_t>(slot / 10) * phys_ + prefix_ + (slot % 10) * field_ * lines_ + line * field_;
}

void GroupStatistics::Add(const uint8_t* group) {
  if (packed_) {
    switch (codec_.Digits) {
      case 5: return lines_ == 1 ? AddPackedGroup<5, 1>(group) : AddPackedGroup<5, 3>(group);
      case 6: return lines_ == 1 ? AddPackedGroup<6, 1>(group) : AddPackedGroup<6, 3>(group);
      case 7: return lines_ == 1 ? AddPackedGroup<7, 1>(group) : AddPackedGroup<7, 3>(group);
      default: break;
    }
  }
  for (size_t s = 0; s < slots_.size(); ++s) AddDecoded(slots_[s], places_[s], group);
}

void GroupStatistics::AddDecoded(Slot& slot, const Place& place, const uint8_t* group) {
  const int main = lines_ == 1 ? 0 : 1;
  const uint8_t* mainField = group + place.at[main];
  SampleValue value = {};
  if (DecodeSampleField(&value, mainField, kind_, codec_) != 0) value.State = kStateEmpty;
  slot.sample = {value.Value, value.Mantissa, value.State};
  if (value.State == kStateValid) {
    if (slot.count == 0) {
      slot.first = value;
      std::memcpy(slot.firstField, mainField, static_cast<size_t>(field_));
    } else if (value.Range != slot.first.Range || value.DecPos != slot.first.DecPos) {
      slot.oneForm = false;
    }
    slot.sum += value.Value;
    slot.mantissas += value.Mantissa;
    ++slot.count;
  } else if (value.State != kStateEmpty && !slot.hasOther) {
    std::memcpy(slot.otherField, mainField, static_cast<size_t>(field_));
    slot.hasOther = true;
  }
  if (lines_ == 1) return;
  // The interval minimum and maximum, or the sample where a line is empty.
  // Only their numbers count: they are read without their texts.
  for (int line : {0, 2}) {
    const uint8_t* field = group + place.at[line];
    SampleNumber v = {};
    if (DecodeSampleNumber(&v, field, kind_, codec_) != 0 || !Reading(v.State)) {
      field = mainField;
      v = {value.Value, value.Mantissa, value.State};
    }
    if (!Reading(v.State)) continue;
    if (line == 0 && (!slot.hasMin || v.Value < slot.minValue)) {
      std::memcpy(slot.minField, field, static_cast<size_t>(field_));
      slot.minValue = v.Value;
      slot.hasMin = true;
      slot.minHead = -1;
    }
    if (line == 2 && (!slot.hasMax || v.Value > slot.maxValue)) {
      std::memcpy(slot.maxField, field, static_cast<size_t>(field_));
      slot.maxValue = v.Value;
      slot.hasMax = true;
      slot.maxHead = -1;
    }
  }
}

namespace {

// The bytes of a field (at most 8) as a little-endian word, the bytes
// after it 0, for a field too near the end of a group to read 8 bytes of.
inline uint64_t FieldWord(const uint8_t* field, int length) {
  uint8_t copy[8] = {};
  std::memcpy(copy, field, static_cast<size_t>(length < 8 ? length : 8));
  return GetLE64(copy);
}

// A packed field of D digits from its word: its head (head >> 4), its
// digit key, and whether the digits are all decimal.
template <int D>
struct PackedWord {
  unsigned head;
  uint64_t key;
  bool decimal;
};

template <int D>
inline PackedWord<D> ReadWord(uint64_t w) {
  PackedWord<D> p;
  p.head = static_cast<unsigned>(w & 0xFFFF) >> 4;
  // Digit 0 in the low nibble of byte 0, digits 1 .. D - 1 as the nibbles
  // of bytes 2 on, high nibble first.
  const uint32_t rest = __builtin_bswap32(static_cast<uint32_t>(w >> 16));
  p.key = (w & 0x0F) << (4 * (D - 1)) | rest >> (32 - 4 * (D - 1));
  p.decimal = (PackedNoDigits(p.key, PackedSixes(D)) & kPackedNoDigitMask) == 0;
  return p;
}

// A candidate for a slot's smallest or largest reading: a packed field of
// an ordered or other head, with its digit key; no reading, an overload or
// a valid reading (within the display limits).
enum BoundKind : uint8_t { kNoBound, kOverloadBound, kValidBound };
struct Bound {
  const uint8_t* field;
  uint64_t key;
  unsigned head;
  BoundKind kind;
};

// Takes a bound into a slot's smallest reading (high false) or largest one.
// A valid reading of the head of the one so far needs only its digit key
// compared; the others are compared by their values, as the decoder gives
// them.
template <class SlotOf>
[[gnu::always_inline]] inline void TakeBound(SlotOf& slot, const Bound& b, bool high,
                                             const PackedHeadForm* heads, int length) {
  if (b.kind == kNoBound) return;
  int& head = high ? slot.maxHead : slot.minHead;
  uint64_t& key = high ? slot.maxKey : slot.minKey;
  double& value = high ? slot.maxValue : slot.minValue;
  bool& has = high ? slot.hasMax : slot.hasMin;
  const PackedHeadForm& form = heads[b.head];
  // A valid reading of the range and decimal position of the one kept,
  // whatever their signs, is compared by its key and sign alone.
  constexpr int kSign = 0x8000 >> 4;
  const bool twin =
      b.kind == kValidBound && head >= 0 && (static_cast<int>(b.head) | kSign) == (head | kSign);
  if (twin) {
    const bool negative = form.Negative;
    bool beyond;
    if (negative == heads[head].Negative) {
      // Keys order the readings of one sign, in reverse for negative ones.
      beyond = high == negative ? b.key < key : b.key > key;
    } else {
      // Of opposite signs the positive one is the larger, unless both are 0.
      beyond = !(b.key == 0 && key == 0) && high != negative;
    }
    if (!beyond) return;
  }
  const double v = PackedHeadNumber(form, b.key).Value;
  if (!twin && has && !(high ? v > value : v < value)) {
    // A valid reading equal to the one kept stands in for it when later
    // readings are compared by their keys.
    if (v == value && b.kind == kValidBound && form.Ordered) {
      head = static_cast<int>(b.head);
      key = b.key;
    }
    return;
  }
  std::memcpy(high ? slot.maxField : slot.minField, b.field, static_cast<size_t>(length));
  value = v;
  has = true;
  head = b.kind == kValidBound && form.Ordered ? static_cast<int>(b.head) : -1;
  key = b.key;
}

}  // namespace

template <int D, int L>
void GroupStatistics::AddPackedGroup(const uint8_t* group) {
  const uint64_t mask = (uint64_t{1} << (8 * field_)) - 1;
  Slot* const slots = slots_.data();
  const Place* const places = places_.data();
  const size_t count = slots_.size();
  for (size_t s = 0; s < count; ++s) {
    Slot& slot = slots[s];
    const Place& place = places[s];
    uint64_t words[3] = {};
    if (place.wide) {
      words[0] = GetLE64(group + place.at[0]) & mask;
      if (L == 3) {
        words[1] = GetLE64(group + place.at[1]) & mask;
        words[2] = GetLE64(group + place.at[2]) & mask;
      }
    } else {
      for (int line = 0; line < L; ++line) words[line] = FieldWord(group + place.at[line], field_);
    }
    uint64_t differ = words[0] ^ slot.words[0];
    if (L == 3) differ |= (words[1] ^ slot.words[1]) | (words[2] ^ slot.words[2]);
    if (!differ) {
      // The same readings as in the group before (a steady signal).
      ++slot.repeats;
      continue;
    }
    Settle(slot, true);
    if (!AddPacked<D>(slot, place, group, words)) AddDecoded(slot, place, group);
    for (int line = 0; line < L; ++line) slot.words[line] = words[line];
  }
}

template <int D>
[[gnu::always_inline]] inline bool GroupStatistics::AddPacked(Slot& slot, const Place& place,
                                                              const uint8_t* group, const uint64_t* words) {
  const PackedHeadForm* heads = heads_.data();
  const int main = lines_ == 1 ? 0 : 1;
  const uint8_t* mainField = group + place.at[main];
  const PackedWord<D> m = ReadWord<D>(words[main]);
  const PackedHeadForm& mainForm = heads[m.head];
  // The sample: a valid reading, an overload or empty (no range, or a range
  // the table does not have).
  Bound sample = {mainField, m.key, m.head, kNoBound};
  if (mainForm.Kind == kHeadDigits) {
    if (!m.decimal) return false;
    sample.kind = static_cast<int64_t>(m.key) > mainForm.LimitKey ? kOverloadBound : kValidBound;
    // The first valid sample gives the mean its form: the decoder reads it whole.
    if (sample.kind == kValidBound && slot.count == 0) return false;
  } else if (mainForm.Kind == kHeadDecode) {
    return false;
  }
  // The interval minimum and maximum, or the sample where a line is empty.
  Bound low = sample, high = sample;
  if (lines_ != 1) {
    for (int line = 0; line <= 2; line += 2) {
      const uint8_t* field = group + place.at[line];
      const PackedWord<D> b = ReadWord<D>(words[line]);
      const PackedHeadForm& form = heads[b.head];
      if (form.Kind == kHeadDigits) {
        if (!b.decimal) return false;
        const BoundKind kind = static_cast<int64_t>(b.key) > form.LimitKey ? kOverloadBound : kValidBound;
        (line == 0 ? low : high) = {field, b.key, b.head, kind};
      } else if (form.Kind == kHeadDecode) {
        return false;
      }
    }
  }

  slot.sample.State = sample.kind == kValidBound ? kStateValid : kStateEmpty;
  if (sample.kind == kValidBound) {
    const SampleNumber number = PackedHeadNumber(mainForm, m.key);
    slot.sample = number;
    if (mainForm.Range != slot.first.Range || mainForm.DecPos != slot.first.DecPos) slot.oneForm = false;
    slot.sum += number.Value;
    slot.mantissas += number.Mantissa;
    ++slot.count;
  } else if (sample.kind == kOverloadBound && !slot.hasOther) {
    std::memcpy(slot.otherField, mainField, static_cast<size_t>(field_));
    slot.hasOther = true;
  }
  if (lines_ == 1) return true;
  TakeBound(slot, low, false, heads, field_);
  TakeBound(slot, high, true, heads, field_);
  return true;
}

// The mean of a slot's valid samples in the form of its first one, as the
// acquisition's overall mean takes the form of the first sample; without a
// valid sample the first overload (or other reading) stands for it.
void GroupStatistics::Settle(Slot& slot, bool sum) {
  if (slot.repeats == 0) return;
  if (slot.sample.State == kStateValid) {
    // One by one, as each group's sample would have been added.
    if (sum)
      for (int64_t k = 0; k < slot.repeats; ++k) slot.sum += slot.sample.Value;
    slot.mantissas += slot.repeats * slot.sample.Mantissa;
    slot.count += slot.repeats;
  }
  slot.repeats = 0;
}

void GroupStatistics::MeanField(const Slot& taken, uint8_t* out) const {
  // The sum of the values goes into the mean of readings of more than one
  // form only; the mean of one form is that of the mantissas.
  Slot slot = taken;
  Settle(slot, !slot.oneForm);
  const bool old = MdfIsOldType(type_);
  std::memset(out, old ? ' ' : 0, static_cast<size_t>(field_));
  if (slot.count == 0) {
    if (slot.hasOther) std::memcpy(out, slot.otherField, static_cast<size_t>(field_));
    return;
  }
  SampleValue mean = slot.first;
  mean.State = kStateValid;
  if (slot.oneForm) {
    // Readings of one range and decimal position: the mean of their
    // mantissas, rounded, in that form (as the readings themselves were
    // taken, whatever the range's display limits say of them).
    const long double m = static_cast<long double>(slot.mantissas) / slot.count;
    MantissaText(static_cast<int64_t>(m < 0 ? m - 0.5L : m + 0.5L), mean.DecPos, ChannelModel().Digits,
                 mean.Text, sizeof mean.Text);
  } else {
    mean.Value = static_cast<double>(slot.sum / static_cast<long double>(slot.count));
    FileHost().FormatSampleValue(&mean, ChannelModel().Digits);
  }
  if (old) {
    // The text in the first sample's field, with its range code; a mean
    // whose whole number does not fit the field keeps that sample.
    if (!OldTextField(out, slot.firstField, field_, mean))
      std::memcpy(out, slot.firstField, static_cast<size_t>(field_));
    return;
  }
  uint8_t packed[kSampleFieldBuffer + 8] = {};
  PackReadingText(packed, mean);
  std::memcpy(out, packed, static_cast<size_t>(field_));
}

void GroupStatistics::Apply(uint8_t* format) const {
  const bool old = MdfIsOldType(type_);
  const int main = lines_ == 1 ? 0 : 1;
  for (size_t s = 0; s < slots_.size(); ++s) {
    const Slot& slot = slots_[s];
    const int k = static_cast<int>(s);
    uint8_t* mean = format + FieldAt(k, main);
    MeanField(slot, mean);
    if (lines_ == 1) continue;
    uint8_t* low = format + FieldAt(k, 0);
    uint8_t* high = format + FieldAt(k, 2);
    std::memset(low, old ? ' ' : 0, static_cast<size_t>(field_));
    std::memset(high, old ? ' ' : 0, static_cast<size_t>(field_));
    if (slot.hasMin) std::memcpy(low, slot.minField, static_cast<size_t>(field_));
    if (slot.hasMax) std::memcpy(high, slot.maxField, static_cast<size_t>(field_));
  }
  if (!old) SetRecordChecksums(format, groupRecords_);
}
