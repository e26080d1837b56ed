#include "core/datafile/mdf_stats.h"

#include <cstdio>
#include <cstring>
#include <string>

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

GroupStatistics::GroupStatistics() {
  const RecordingInfo& r = Recording();
  type_ = r.type;
  prefix_ = r.prefixLength;
  field_ = r.fieldLength;
  lines_ = r.vNum == 1 ? 1 : 3;
  phys_ = r.physLength;
  groupRecords_ = MdfGroupRecords();
  int count = r.bNum * r.lChn;
  if (count < 0 || field_ < 1 || field_ > 16) count = 0;
  slots_.resize(static_cast<size_t>(count));
}

size_t GroupStatistics::FieldAt(int slot, int line) const {
  return static_cast<size_t>(slot / 10) * phys_ + prefix_ + (slot % 10) * field_ * lines_ + line * field_;
}

void GroupStatistics::Add(const uint8_t* group) {
  const int main = lines_ == 1 ? 0 : 1;
  const int kind = MdfFieldKind(type_);
  const SampleCodecFamily codec = CurrentCodecFamily();
  for (size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const int k = static_cast<int>(s);
    SampleValue value = {};
    if (DecodeSampleField(&value, group + FieldAt(k, main), kind, codec) != 0) value.State = kStateEmpty;
    if (value.State == kStateValid) {
      if (slot.count == 0) {
        slot.first = value;
        std::memcpy(slot.firstField, group + FieldAt(k, main), static_cast<size_t>(field_));
      } else if (value.Range != slot.first.Range || value.DecPos != slot.first.DecPos) {
        slot.oneForm = false;
      }
      slot.sum += value.Value;
      slot.mantissas += value.Mantissa;
      ++slot.count;
    } else if (value.State != kStateEmpty && !slot.hasOther) {
      std::memcpy(slot.otherField, group + FieldAt(k, main), static_cast<size_t>(field_));
      slot.hasOther = true;
    }
    if (lines_ == 1) continue;
    // The interval minimum and maximum, or the sample where a line is empty.
    // Only their numbers count: they are read without their texts.
    for (int line : {0, 2}) {
      const uint8_t* field = group + FieldAt(k, line);
      SampleNumber v = {};
      if (DecodeSampleNumber(&v, field, kind, codec) != 0 || !Reading(v.State)) {
        field = group + FieldAt(k, main);
        v = {value.Value, value.Mantissa, value.State};
      }
      if (!Reading(v.State)) continue;
      if (line == 0 && (!slot.hasMin || v.Value < slot.minValue)) {
        std::memcpy(slot.minField, field, static_cast<size_t>(field_));
        slot.minValue = v.Value;
        slot.hasMin = true;
      }
      if (line == 2 && (!slot.hasMax || v.Value > slot.maxValue)) {
        std::memcpy(slot.maxField, field, static_cast<size_t>(field_));
        slot.maxValue = v.Value;
        slot.hasMax = true;
      }
    }
  }
}

// The mean of a slot's valid samples in the form of its first one, as the
// acquisition's overall mean takes the form of the first sample; without a
// valid sample the first overload (or other reading) stands for it.
void GroupStatistics::MeanField(const Slot& slot, uint8_t* out) const {
  const bool old = MdfIsOldType(type_);
  std::memset(out, old ? ' ' : 0, static_cast<size_t>(field_));
  if (slot.count == 0) {
    if (slot.hasOther) std::memcpy(out, slot.otherField, static_cast<size_t>(field_));
    return;
  }
  SampleValue mean = slot.first;
  mean.State = kStateValid;
  mean.Value = static_cast<double>(slot.sum / static_cast<long double>(slot.count));
  if (slot.oneForm) {
    // Readings of one range and decimal position: the mean of their
    // mantissas, rounded, in that form (as the readings themselves were
    // taken, whatever the range's display limits say of them).
    const long double m = static_cast<long double>(slot.mantissas) / slot.count;
    MantissaText(static_cast<int64_t>(m < 0 ? m - 0.5L : m + 0.5L), mean.DecPos, ChannelModel().Digits,
                 mean.Text, sizeof mean.Text);
  } else {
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
