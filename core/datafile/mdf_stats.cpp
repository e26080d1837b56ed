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

// Packed fields of D digits are read by the quick path as words of their
// first 8 bytes, byte 0 highest (the reverse of a little-endian word): digit
// 0 then lies in bits 56-59 under the range's low bits, the sign in bit 55,
// digits 1 on from bit 47 down. The digit word keeps only the digits; it
// orders as the digit key. The order word is the digit word with all its
// bits turned over for a negative sign: the readings of one range and
// decimal position order as their order words (-0 just below +0).
constexpr uint64_t DigitWordMask(int digits) {
  return 0x0F00000000000000ull | (((uint64_t{1} << (4 * (digits - 1))) - 1) << (48 - 4 * (digits - 1)));
}

// The first 8 bytes at `at`, byte 0 highest.
inline uint64_t HighFirst(const uint8_t* at) { return __builtin_bswap64(GetLE64(at)); }

// ~0 when the word's sign bit is set and `sign` (~0 for a signed range).
inline int64_t SignOf(uint64_t word, int64_t sign) { return (static_cast<int64_t>(word << 8) >> 63) & sign; }

// The digit word of a digit key (digit 0 in the highest of D nibbles).
int64_t KeyDigitWord(uint64_t key, int digits) {
  const int rest = 4 * (digits - 1);
  return static_cast<int64_t>((key >> rest) << 56 | (key & ((uint64_t{1} << rest) - 1)) << (48 - rest));
}

// The order word of a mantissa of at most D digits with its sign (0 with a
// negative sign for -0).
int64_t MantissaOrderWord(int64_t mantissa, bool negativeZero, int digits) {
  uint64_t rest = static_cast<uint64_t>(mantissa < 0 ? -mantissa : mantissa), key = 0;
  for (int shift = 0; shift < 4 * digits; shift += 4, rest /= 10) key |= (rest % 10) << shift;
  const int64_t word = KeyDigitWord(key, digits);
  return mantissa < 0 || (mantissa == 0 && negativeZero) ? ~word : word;
}

// The number that a digit word of decimal digits shows.
template <int D>
inline uint32_t DigitWordNumber(uint64_t word) {
  constexpr int kRest = 4 * (D - 1);
  uint32_t key = static_cast<uint32_t>(word >> (48 - kRest)) & ((1u << kRest) - 1);
  key |= static_cast<uint32_t>(word >> 56) << kRest;
  // At most eight digits: pairs of digits, then of pairs, then of fours.
  key = (key & 0x0F0F0F0Fu) + ((key >> 4) & 0x0F0F0F0Fu) * 10;
  key = (key & 0x00FF00FFu) + ((key >> 8) & 0x00FF00FFu) * 100;
  return (key & 0xFFFFu) + (key >> 16) * 10000;
}

// The signed mantissa of a valid reading from its field's first 8 bytes,
// byte 0 highest; `negative` gives ~0 for a negative one.
template <int D, class Negative>
[[gnu::always_inline]] inline int64_t SampleMantissa(uint64_t field, Negative negative) {
  const int64_t sign = negative(field);
  return (static_cast<int64_t>(DigitWordNumber<D>(field & DigitWordMask(D))) ^ sign) - sign;
}

// Sums of the digits of valid readings taken from their digit words, each
// digit's sum in a byte: digits in even nibbles of the word in `even`, the
// others in the bytes of `odd` = (all - even) / 16, `all` being the sum of
// the digit words modulo 2^64 (exact: 16 x odd stays far below 2^64, as
// the odd nibbles end at nibble 11). A negative reading's digits go in as
// 15 less them, and `negatives` counts those readings, so that a digit's
// sum with its signs is its byte less 15 x negatives. A byte holds the
// digits of 17 readings.
struct DigitSums {
  static constexpr int kRoom = 17;
  uint64_t even = 0, all = 0;
  int64_t negatives = 0;
  int room = kRoom;
  void Add(uint64_t digits) {
    even += digits & 0x0F0F0F0F0F0F0F0Full;
    all += digits;
  }
  // Adds the signed mantissas taken since the last call to *sum and their
  // number to *count.
  template <int D>
  void Take(int64_t* sum, int64_t* count) {
    int64_t taken = 0;
    const uint64_t odd = (all - even) >> 4;
#pragma GCC unroll 8
    for (int k = 0; k < D; ++k) {
      const int nibble = k == 0 ? 14 : 12 - k;  // of digit k in the digit word
      const uint64_t lane = nibble % 2 == 0 ? even >> (4 * nibble) : odd >> (4 * (nibble - 1));
      taken = taken * 10 + static_cast<int64_t>(lane & 0xFF) - 15 * negatives;
    }
    *sum += taken;
    *count += kRoom - room;
    *this = DigitSums();
  }
};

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
  groupBytes_ = static_cast<size_t>(groupRecords_) * static_cast<size_t>(phys_ > 0 ? phys_ : 0);
  places_.resize(slots_.size());
  for (size_t s = 0; s < places_.size(); ++s)
    for (int line = 0; line < 3; ++line)
      places_[s].at[line] = static_cast<uint32_t>(FieldAt(static_cast<int>(s), line < lines_ ? line : 0));
  // The families' digit counts; other counts go through the decoder.
  packed_ = !decodeAll && kind_ == kPackedSampleField && codec_.Digits >= 5 && codec_.Digits <= 7 &&
            field_ == SampleFieldLength(codec_.Digits);
  if (!packed_) return;
  heads_.resize(0x1000);
  for (unsigned h = 0; h < heads_.size(); ++h) heads_[h] = PackedHeadFormOf(h << 4, codec_);
  // The limit of a valid reading is the same for every head of digits.
  int64_t limitKey = -1;
  for (const PackedHeadForm& form : heads_)
    if (form.Kind == kHeadDigits) limitKey = form.LimitKey;
  largest_ = 0;
  for (int k = 0; k < codec_.Digits; ++k) largest_ = largest_ * 10 + 9;
  if (limitKey >= 0 && limitKey < INT64_MAX) largest_ = DigitKeyNumber(static_cast<uint64_t>(limitKey));
  limitWord_ = limitKey < 0 ? -1 : MantissaOrderWord(largest_, false, codec_.Digits);
  // The quick path's masks, from the bytes of a slot that hold them.
  const int used = field_ * lines_;  // the slot's bytes: 12 or 15 with three lines
  restMask_ = used > 8 ? (uint64_t{1} << (8 * (used - 8))) - 1 : 0;
  auto words = [&](const uint8_t (&bytes)[16], uint64_t* out) {
    out[0] = HighFirst(bytes);
    if (used < 8) out[0] &= ~uint64_t{0} << (8 * (8 - used));
    out[1] = GetLE64(bytes + 8) & restMask_;
  };
  uint8_t heads[16] = {}, sixes[16] = {};
  for (int line = 0; line < lines_; ++line) {
    uint8_t* f = heads + line * field_;
    f[0] = 0xF0;  // range bits 0-3
    f[1] = 0x7F;  // range bits 4-6, decimal position
    uint8_t* d = sixes + line * field_;
    for (int k = 0; k < codec_.Digits; ++k) PutReadingDigit(d, k, 6);
  }
  words(heads, classBits_);
  words(sixes, sixes_);
  for (int w = 0; w < 2; ++w) noDigit_[w] = ((sixes_[w] >> 1) & 0x1111111111111111ull) << 4;
  last_.assign(groupBytes_ + 16, 0);
}

size_t GroupStatistics::FieldAt(int slot, int line) const {
  return static_cast<size_t>(slot / 10) * phys_ + prefix_ + (slot % 10) * field_ * lines_ + line * field_;
}

// The bytes of the groups that the statistics go through slot by slot.
constexpr size_t kChunkBytes = 16 * 1024;

void GroupStatistics::Add(const uint8_t* groups, size_t count) {
  if (count == 0) return;
  if (packed_) {
    // The slots of the last group are read from a copy with room after it.
    auto run = [this](const uint8_t* at, size_t n) {
      switch (codec_.Digits * 4 + lines_) {
        case 5 * 4 + 1: return AddPackedRun<5, 1>(at, n);
        case 5 * 4 + 3: return AddPackedRun<5, 3>(at, n);
        case 6 * 4 + 1: return AddPackedRun<6, 1>(at, n);
        case 6 * 4 + 3: return AddPackedRun<6, 3>(at, n);
        case 7 * 4 + 1: return AddPackedRun<7, 1>(at, n);
        default: return AddPackedRun<7, 3>(at, n);
      }
    };
    // Slot by slot through a few groups at a time, so that the groups stay
    // in the nearest cache while each slot goes through them.
    const size_t chunk = groupBytes_ > 0 && groupBytes_ < kChunkBytes ? kChunkBytes / groupBytes_ : 1;
    for (size_t g = 0; g + 1 < count; g += chunk)
      run(groups + g * groupBytes_, count - 1 - g < chunk ? count - 1 - g : chunk);
    std::memcpy(last_.data(), groups + (count - 1) * groupBytes_, groupBytes_);
    run(last_.data(), 1);
    return;
  }
  for (size_t g = 0; g < count; ++g)
    for (size_t s = 0; s < slots_.size(); ++s) AddDecoded(slots_[s], places_[s], groups + g * groupBytes_);
}

void GroupStatistics::AddDecoded(Slot& slot, const Place& place, const uint8_t* group) {
  const int main = lines_ == 1 ? 0 : 1;
  const uint8_t* mainField = group + place.at[main];
  SampleValue value = {};
  if (DecodeSampleField(&value, mainField, kind_, codec_) != 0) value.State = kStateEmpty;
  slot.sampleValid = false;
  if (value.State == kStateValid) {
    if (slot.count == 0) {
      slot.first = value;
      std::memcpy(slot.firstField, mainField, static_cast<size_t>(field_));
    }
    AddSample(slot, value.Range, value.DecPos, value.Mantissa);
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

// The sign bit of a head (head >> 4). Heads that differ only in it are of
// one class: the same range and decimal position.
constexpr unsigned kHeadSign = 0x8000 >> 4;
// Whether `kept` (a slot's kept head, -1 for none) is of the class of `head`.
inline bool SameClass(unsigned head, int kept) {
  return kept >= 0 && (static_cast<unsigned>(kept) | kHeadSign) == (head | kHeadSign);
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
  const bool twin = b.kind == kValidBound && SameClass(b.head, head);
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
void GroupStatistics::AddPackedRun(const uint8_t* groups, size_t count) {
  constexpr int kField = D / 2 + 2;
  for (size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const Place& place = places_[s];
    for (size_t g = 0; g < count; ++g) {
      auto quick = [&] {
        g = slot.quickSign ? QuickRun<D, L, true>(slot, groups + place.at[0], g, count)
                           : QuickRun<D, L, false>(slot, groups + place.at[0], g, count);
      };
      quick();
      if (g < count && slot.boundsDue) {
        // The bounds of readings of another form, worked out once a reading needs them.
        WorkOutBounds(slot);
        quick();
      }
      if (g == count) break;
      // This group goes the full way.
      const uint8_t* group = groups + g * groupBytes_;
      const uint64_t mask = (uint64_t{1} << (8 * kField)) - 1;
      uint64_t words[3] = {};
      for (int line = 0; line < L; ++line) words[line] = GetLE64(group + place.at[line]) & mask;
      if (!AddPacked<D>(slot, place, group, words)) AddDecoded(slot, place, group);
      const uint8_t* at = group + place.at[0];
      slot.words[0] = HighFirst(at);
      if (L == 1) slot.words[0] &= ~uint64_t{0} << (8 * (8 - kField));
      slot.words[1] = L == 1 ? 0 : GetLE64(at + 8) & restMask_;
      Arm<D>(slot, words[L == 1 ? 0 : 1]);
    }
  }
}

template <int D, int L, bool Signed>
size_t GroupStatistics::QuickRun(Slot& slot, const uint8_t* at, size_t from, size_t to) {
  constexpr int kField = D / 2 + 2, kSample = L == 1 ? 0 : kField;
  constexpr uint64_t kDigits = DigitWordMask(D);
  // ~0 for a reading whose sign bit is set, on a signed range.
  auto negative = [](uint64_t word) { return Signed ? static_cast<int64_t>(word << 8) >> 63 : 0; };
  const size_t stride = groupBytes_;
  const uint64_t top = L == 1 ? ~uint64_t{0} << (8 * (8 - kField)) : ~uint64_t{0}, rest = restMask_;
  auto words = [&](const uint8_t* group, uint64_t* w1) {
    *w1 = L == 1 ? 0 : GetLE64(group + 8) & rest;
    return HighFirst(group) & top;
  };
  uint64_t last0 = slot.words[0], last1 = slot.words[1];
  int64_t mantissas = 0, count = 0, quickCount = 0;  // quickCount: of the groups taken on the quick path
  DigitSums sums;
  const int64_t limit = slot.quickLimit, lowBelow = slot.lowBelow, highAbove = slot.highAbove;
  const uint64_t class0 = slot.quickClass[0], class1 = slot.quickClass[1];
  const uint8_t* p = at + from * stride;
  const uint8_t* const end = at + to * stride;
  // A group was taken on the quick path.
  auto quick = [&] { return quickCount > 0 || sums.room < DigitSums::kRoom; };
  while (p != end) {
    uint64_t w1;
    uint64_t w0 = words(p, &w1);
    if (w0 == last0 && w1 == last1) {
      // The same bytes as in the group before (a steady signal): its sample
      // again, when it was a valid reading.
      int64_t repeats = 0;
      do {
        ++repeats;
        p += stride;
      } while (p != end && (w0 = words(p, &w1)) == last0 && w1 == last1);
      if (quick()) {
        mantissas += repeats * SampleMantissa<D>(HighFirst(p - stride + kSample), negative);
        count += repeats;
      } else if (slot.sampleValid) {
        mantissas += repeats * slot.sampleMantissa;
        count += repeats;
      }
      if (p == end) break;
    }
    // Every line of the quick class and of decimal digits, the sample
    // within the limit.
    uint64_t other = ((w0 ^ class0) & classBits_[0]) | (((w0 + sixes_[0]) ^ w0) & noDigit_[0]);
    if (L == 3) other |= ((w1 ^ class1) & classBits_[1]) | (((w1 + sixes_[1]) ^ w1) & noDigit_[1]);
    const uint64_t sample = L == 1 ? w0 : HighFirst(p + kField);
    const uint64_t sampleWord = sample & kDigits;
    if (other != 0 || limit < static_cast<int64_t>(sampleWord)) break;
    if (L == 3) {
      // The interval minimum and maximum against the bounds so far: a
      // reading beyond them (or equal to one) goes the full way.
      const uint64_t high = HighFirst(p + 2 * kField);
      const int64_t lowOrder = static_cast<int64_t>(w0 & kDigits) ^ negative(w0);
      const int64_t highOrder = static_cast<int64_t>(high & kDigits) ^ negative(high);
      if (lowOrder < lowBelow || highOrder > highAbove) break;
    }
    // A negative reading's digits go in as 15 less them.
    const int64_t sign = negative(sample);
    const uint64_t digits = sampleWord ^ (static_cast<uint64_t>(sign) & kDigits);
    sums.Add(digits);
    sums.negatives -= sign;
    if (--sums.room == 0) sums.Take<D>(&mantissas, &quickCount);
    last0 = w0;
    last1 = w1;
    p += stride;
  }
  sums.Take<D>(&mantissas, &quickCount);
  slot.mantissas += mantissas;
  slot.count += count + quickCount;
  if (quickCount > 0) {
    // The last group taken (before `p`) was valid, a quick one or its repeat.
    slot.sampleMantissa = SampleMantissa<D>(HighFirst(p - stride + kSample), negative);
    slot.sampleValid = true;
  }
  slot.words[0] = last0;
  slot.words[1] = last1;
  return static_cast<size_t>(p - at) / stride;
}

template <int D>
void GroupStatistics::Arm(Slot& slot, uint64_t sample) {
  slot.quickLimit = -1;
  if (!slot.sampleValid) return;
  const unsigned head = static_cast<unsigned>(sample & 0xFFFF) >> 4;
  const PackedHeadForm& form = heads_[head];
  // The sample's form is the one its sum goes to.
  if (form.Kind != kHeadDigits || !form.Ordered || form.Range != slot.range || form.DecPos != slot.decPos)
    return;
  // The class's head bytes in every line, as the slot's words hold them.
  uint8_t bytes[16] = {};
  for (int line = 0; line < lines_; ++line) {
    bytes[line * field_] = static_cast<uint8_t>(sample & 0xF0);
    bytes[line * field_ + 1] = static_cast<uint8_t>((sample >> 8) & 0x7F);
  }
  slot.quickClass[0] = HighFirst(bytes) & classBits_[0];
  slot.quickClass[1] = GetLE64(bytes + 8) & classBits_[1];
  slot.quickHead = head & ~kHeadSign;
  slot.quickSign = heads_[head | kHeadSign].Negative ? -1 : 0;
  slot.quickLimit = limitWord_;
  slot.lowBelow = INT64_MIN;
  slot.highAbove = INT64_MAX;
  slot.boundsDue = false;
  if (lines_ == 1) return;
  // Bounds of the class's range and decimal position give their order words
  // at once; others need their values' places among the class's readings,
  // worked out when a reading first needs them.
  if (SameClass(head, slot.minHead) && SameClass(head, slot.maxHead)) {
    WorkOutBounds(slot);
  } else {
    slot.lowBelow = INT64_MAX;
    slot.highAbove = INT64_MIN;
    slot.boundsDue = true;
  }
}

void GroupStatistics::WorkOutBounds(Slot& slot) const {
  slot.boundsDue = false;
  const int digits = codec_.Digits;
  const unsigned head = slot.quickHead;
  const PackedHeadForm& form = heads_[head];
  // A valid reading of the quick class with the signed mantissa m has the
  // value m x Power x Factor as the decoder stores it; it rises with m.
  auto value = [&form](int64_t m) { return StoredDouble(static_cast<double>(m) * form.Power * form.Factor); };
  const int64_t top = largest_, bottom = slot.quickSign ? -largest_ : 0;
  auto orderWord = [&](int kept, uint64_t key) {
    const int64_t word = KeyDigitWord(key, digits);
    return heads_[kept].Negative ? ~word : word;
  };
  // The smallest reading: readings below it go the full way, and so do
  // readings of another form equal to it (which then stand in for it).
  if (!slot.hasMin) {
    slot.lowBelow = INT64_MAX;
  } else if (SameClass(head, slot.minHead)) {
    slot.lowBelow = orderWord(slot.minHead, slot.minKey);
  } else if (!(value(bottom) <= slot.minValue)) {
    // Below every valid reading of the class: only a line beyond the display
    // limit, a negative overload, can be smaller.
    slot.lowBelow = slot.minValue > -kOverloadValue ? ~limitWord_ : INT64_MIN;
  } else {
    // The largest mantissa whose value is at most the smallest reading's.
    int64_t lo = bottom, hi = top;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo + 1) / 2;
      if (value(mid) <= slot.minValue)
        lo = mid;
      else
        hi = mid - 1;
    }
    slot.lowBelow = MantissaOrderWord(lo, false, digits) + 1;
  }
  if (!slot.hasMax) {
    slot.highAbove = INT64_MIN;
  } else if (SameClass(head, slot.maxHead)) {
    slot.highAbove = orderWord(slot.maxHead, slot.maxKey);
  } else if (!(value(top) >= slot.maxValue)) {
    // Above every valid reading of the class: only an overload can be larger.
    slot.highAbove = slot.maxValue < kOverloadValue ? limitWord_ : INT64_MAX;
  } else {
    // The smallest mantissa whose value is at least the largest reading's.
    int64_t lo = bottom, hi = top;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (value(mid) >= slot.maxValue)
        hi = mid;
      else
        lo = mid + 1;
    }
    slot.highAbove = MantissaOrderWord(lo, true, digits) - 1;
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

  slot.sampleValid = false;
  if (sample.kind == kValidBound) {
    AddSample(slot, mainForm.Range, mainForm.DecPos, PackedHeadNumber(mainForm, m.key).Mantissa);
  } else if (sample.kind == kOverloadBound && !slot.hasOther) {
    std::memcpy(slot.otherField, mainField, static_cast<size_t>(field_));
    slot.hasOther = true;
  }
  if (lines_ == 1) return true;
  TakeBound(slot, low, false, heads, field_);
  TakeBound(slot, high, true, heads, field_);
  return true;
}

void GroupStatistics::AddSample(Slot& slot, int range, int decPos, int64_t mantissa) {
  if (range != slot.range || decPos != slot.decPos) SwitchForm(slot, range, decPos);
  slot.mantissas += mantissa;
  ++slot.count;
  slot.sampleMantissa = mantissa;
  slot.sampleValid = true;
}

void GroupStatistics::SwitchForm(Slot& slot, int range, int decPos) {
  if (slot.current >= 0) slot.forms[static_cast<size_t>(slot.current)].mantissas += slot.mantissas;
  slot.mantissas = 0;
  slot.range = static_cast<int16_t>(range);
  slot.decPos = static_cast<int8_t>(decPos);
  slot.current = -1;
  for (size_t k = 0; k < slot.forms.size(); ++k)
    if (slot.forms[k].range == range && slot.forms[k].decPos == decPos) slot.current = static_cast<int>(k);
  if (slot.current < 0) {
    slot.forms.push_back({slot.range, slot.decPos, 0});
    slot.current = static_cast<int>(slot.forms.size()) - 1;
  }
}

// The mean of a slot's valid samples in the form of its first one, as the
// acquisition's overall mean takes the form of the first sample; without a
// valid sample the first overload (or other reading) stands for it.
void GroupStatistics::MeanField(const Slot& taken, uint8_t* out) const {
  Slot slot = taken;
  if (slot.current >= 0) SwitchForm(slot, slot.range, slot.decPos);  // the current sum into its form's
  const bool old = MdfIsOldType(type_);
  std::memset(out, old ? ' ' : 0, static_cast<size_t>(field_));
  if (slot.count == 0) {
    if (slot.hasOther) std::memcpy(out, slot.otherField, static_cast<size_t>(field_));
    return;
  }
  SampleValue mean = slot.first;
  mean.State = kStateValid;
  if (slot.forms.size() == 1) {
    // Readings of one range and decimal position: the mean of their
    // mantissas, rounded, in that form (as the readings themselves were
    // taken, whatever the range's display limits say of them).
    int64_t mantissas = 0;
    for (const FormSum& form : slot.forms) mantissas += form.mantissas;
    const long double m = static_cast<long double>(mantissas) / slot.count;
    MantissaText(static_cast<int64_t>(m < 0 ? m - 0.5L : m + 0.5L), mean.DecPos, ChannelModel().Digits,
                 mean.Text, sizeof mean.Text);
  } else {
    // Readings of several forms: the mean of their values, each form's sum
    // of mantissas (exact) taken to its value once. A mantissa's value is
    // m x 10^(decimal position - D) x the range's factor (x 1 without a
    // decimal point); the power of ten divides, exact in a long double.
    long double sum = 0;
    for (const FormSum& form : slot.forms) {
      long double scale = 1;
      if (form.decPos != 0)
        for (int k = form.decPos; k < codec_.Digits; ++k) scale *= 10;
      sum += static_cast<long double>(form.mantissas) / scale * codec_.Functions[form.range].Factor;
    }
    mean.Value = static_cast<double>(sum / static_cast<long double>(slot.count));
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
