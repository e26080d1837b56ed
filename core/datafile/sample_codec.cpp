#include "core/datafile/sample_codec.h"

#include <cmath>
#include <cstring>

void PutReadingDigit(uint8_t* field, int k, int digit) {
  const uint8_t nibble = static_cast<uint8_t>(digit & 0x0F);
  if (k <= 0) {
    field[0] = static_cast<uint8_t>((field[0] & 0xF0) | nibble);
    return;
  }
  uint8_t& byte = field[2 + (k - 1) / 2];
  byte |= (k & 1) ? static_cast<uint8_t>(nibble << 4) : nibble;
}

int GetReadingDigit(const uint8_t* field, int k) {
  if (k <= 0) return field[0] & 0x0F;
  const uint8_t byte = field[2 + (k - 1) / 2];
  return (k & 1) ? (byte >> 4) & 0x0F : byte & 0x0F;
}

void PackReadingText(uint8_t* field, const SampleValue& sample, const SampleCodecFamily& family) {
  PackReadingTextWith(field, sample, family.FunctionCount - 1, family.Digits);
}

namespace {

// Byte masks of an 8-byte word: the high bit of each byte lane that holds the
// condition. Exact for every byte value (no borrow crosses a lane).
constexpr uint64_t kLaneOnes = 0x0101010101010101ull;
constexpr uint64_t kLaneHighs = 0x8080808080808080ull;

uint64_t LanesBelow(uint64_t w, unsigned n) {
  const uint64_t atLeast = (w | kLaneHighs) - kLaneOnes * n;  // high bit: low 7 bits >= n
  return ~atLeast & ~w & kLaneHighs;
}

uint64_t LanesEqual(uint64_t w, unsigned char c) {
  const uint64_t z = w ^ (kLaneOnes * c);
  const uint64_t t = (z & ~kLaneHighs) + ~kLaneHighs;  // high bit: low 7 bits not 0
  return ~(t | z) & kLaneHighs;
}

// Bytes 0 .. n - 1 of a word (n from 0 to 8).
uint64_t LowLanes(int n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }

// The digits of a reading text from its first digit on, as the scan of
// PackReadingTextWith reads them, for the usual texts: up to seven digits,
// at most one separator among them, ended by any other character. Digit i in
// byte i of *lanes (zero past the digits the text has), or false for a text
// of another form, which the scan reads character by character.
bool DigitLanes(const unsigned char* pos, int digits, uint64_t* lanes) {
  if (digits > 7) return false;
  uint64_t w;
  std::memcpy(&w, pos, 8);
  const uint64_t values = w ^ (kLaneOnes * '0');
  const uint64_t digit = LanesBelow(values, 10);
  const uint64_t separator = LanesEqual(w | (kLaneOnes * 2), '.');  // '.' or ','
  const uint64_t other = ~(digit | separator) & kLaneHighs;
  const int stop = other ? __builtin_ctzll(other) / 8 : 8;
  // The scan takes `digits` digits and skips a separator before each one;
  // it looks at the first digits + 1 characters at most.
  const uint64_t seen = separator & LowLanes(stop < digits + 1 ? stop : digits + 1);
  if (seen & (seen - 1)) return false;  // two separators
  uint64_t out = values;
  int available = stop;
  if (seen) {
    const uint64_t below = LowLanes(__builtin_ctzll(seen) / 8);
    out = (out & below) | ((out >> 8) & ~below);
    --available;
  }
  *lanes = out & LowLanes(available < digits ? available : digits);
  return true;
}

}  // namespace

void PackReadingTextWith(uint8_t* field, const SampleValue& sample, int lut, int digitCount) {
  if (sample.State != kStateValid && sample.State != kStateOverload) {
    std::memset(field, 0, kSampleFieldBuffer);
    return;
  }
  const int code = (sample.Range == lut) ? kLutRangeCode : sample.Range;
  unsigned word = (static_cast<unsigned>(code) & 0x7F) << 4;

  // Leading blanks and the sign, within the text's bytes (it may fill them
  // all without an end mark).
  const unsigned char* text = reinterpret_cast<const unsigned char*>(sample.Text);
  constexpr int kTextBytes = sizeof sample.Text;
  int at = 0;
  while (at < kTextBytes && text[at] && text[at] <= 32) ++at;
  if (at < kTextBytes && text[at] == '-') {
    word |= 0x8000;
    ++at;
  }
  word |= (static_cast<unsigned>(sample.DecPos) & 0x0F) << 11;

  uint32_t rest = 0;
  if (sample.State == kStateOverload) {
    word |= 15;  // digit 0 marks the overload; all other digits stay 0
  } else {
    // Digits 0 .. D - 1 of the text; a short text is padded with zeros.
    // Digits 1 to 6 are gathered as nibbles, digit 1 highest, and give bytes
    // 2 to 4: digit 1 in the high nibble of byte 2, digit 2 in its low one.
    int digits = digitCount;
    if (digits > 2 * (kSampleFieldBuffer - 2) + 1) digits = 2 * (kSampleFieldBuffer - 2) + 1;
    if (digits < 1) digits = 1;
    uint64_t lanes;
    if (at + 8 <= kTextBytes && DigitLanes(text + at, digits, &lanes)) {
      word |= static_cast<unsigned>(lanes & 0x0F);  // digit 0
      // Byte i of pairs: digit i in the high nibble, digit i + 1 in the low.
      const uint64_t pairs = (lanes << 4) | (lanes >> 8);
      rest = static_cast<uint32_t>(((pairs >> 8) & 0xFF) | ((pairs >> 16) & 0xFF00) | ((pairs >> 24) & 0xFF0000));
    } else {
      // The rest of the text in a zero-padded copy, so that the scan needs
      // no bounds: it moves at most two characters a digit.
      unsigned char padded[kTextBytes + 2 * 8 + 2] = {};
      std::memcpy(padded, text + at, static_cast<size_t>(kTextBytes - at));
      const unsigned char* pos = padded;
      uint32_t nibbles = 0;
      // Plain branches on purpose: they are predicted, so that the next
      // character is read without waiting for this one.
      for (int j = 0; j < digits; ++j) {
        if (*pos == '.' || *pos == ',') ++pos;
        unsigned digit = static_cast<unsigned>(*pos) - '0';
        if (digit <= 9)
          ++pos;
        else
          digit = 0;
        nibbles = (nibbles << 4) | digit;
      }
      word |= nibbles >> (4 * (digits - 1));  // digit 0
      const uint32_t tail = (nibbles & ((1u << (4 * (digits - 1))) - 1)) << (4 * (7 - digits));
      // tail: digits 1 to 6 as 24 bits; the bytes 2, 3, 4 of the field.
      rest = ((tail >> 16) & 0xFF) | (tail & 0xFF00) | ((tail & 0xFF) << 16);
    }
  }
  // Bytes 0 to 3 and 4 to 5 as two words, which the compiler writes as one
  // store each, so that a caller reading the field back whole is not held up.
  const uint32_t low = (word & 0xFFFF) | (rest << 16);
  field[0] = static_cast<uint8_t>(low);
  field[1] = static_cast<uint8_t>(low >> 8);
  field[2] = static_cast<uint8_t>(low >> 16);
  field[3] = static_cast<uint8_t>(low >> 24);
  field[4] = static_cast<uint8_t>(rest >> 16);
  field[5] = static_cast<uint8_t>(rest >> 24);
}

void PackChannelCodes(uint8_t* block, int channel, int digits, int coupling, int familyDigits) {
  if (channel < 0) {
    std::memset(block, 0, kChannelCodeClear);
    return;
  }
  if (channel > 9) return;
  int couplingCode = 0;
  switch (coupling) {
    case 1:
    case 'A': couplingCode = 1; break;
    case 2:
    case 'D': couplingCode = 2; break;
    case 3:
    case 'C': couplingCode = 3; break;
    default: break;
  }
  const int digitCode = (digits >= 4 && digits <= familyDigits) ? digits - 4 : 0;
  const int shift = (channel & 1) ? 4 : 0;
  uint8_t& byte = block[channel / 2];
  byte = static_cast<uint8_t>(byte & ~(0x0F << shift));
  byte = static_cast<uint8_t>(byte | ((digitCode | (couplingCode << 2)) << shift));
}

uint32_t UnpackChannelCodes(const uint8_t* block, int channel) {
  if (channel < 0 || channel > 9) return 4;
  const int codes = (block[channel / 2] >> ((channel & 1) ? 4 : 0)) & 0x0F;
  const uint32_t digits = static_cast<uint32_t>((codes & 3) + 4);
  const uint32_t coupling = static_cast<uint32_t>((codes >> 2) & 3);
  return digits | (coupling << 16);
}

char CouplingLetter(int code) {
  static const char kLetters[4] = {' ', 'A', 'D', 'C'};
  return kLetters[code & 3];
}

namespace {

enum Outcome { kValid, kOverload, kInvalid };

// Family A's per cent and degrees ranges, whose readings are clamped to their
// end rather than overloaded.
bool ClampingRange(const SampleCodecFamily& model, int code) {
  return model.Family == kFamilyA && (code == 7 || code == 20);
}

// The largest count of a valid reading on the other ranges: family A shows
// up to 30999, every other family up to a tenth of its display count.
int64_t LargestShownCount(const SampleCodecFamily& model) {
  return model.Family == kFamilyA ? 30999 : model.MaxDisplayCount / 10;
}

// The instrument's display limits on a valid mantissa: family A clamps two
// ranges to their end; a larger count than the family shows is an overload.
Outcome ApplyDisplayLimits(const SampleCodecFamily& model, int code, bool negative, int32_t* m, int* decPos) {
  if (ClampingRange(model, code)) {
    if (code == 7 && *m > 10000) {
      *m = 10000;
      *decPos = 3;
    } else if (code == 20 && negative && *m > 27300) {
      *m = 27300;
      *decPos = 3;
    }
  } else if (*m > LargestShownCount(model)) {
    return kOverload;
  }
  return kValid;
}

// The power of ten of a mantissa of D digits with its decimal point after
// decPos of them (none for 0): 10 to the power (decPos - D).
double DecimalPower(int digits, int decPos) {
  static const double kTenths[10] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
  const int down = digits - decPos;
  return decPos == 0 ? 1.0 : (down >= 0 && down < 10 ? kTenths[down] : std::pow(10.0, -down));
}

// Value, mantissa and state of a decoded field from its outcome: a valid
// mantissa m with its decimal position scaled by the function's factor, or
// the overload and no-value marks.
template <class Out>
void StoreOutcome(Out* out, Outcome outcome, bool negative, int32_t m, int digits, int decPos, double factor) {
  switch (outcome) {
    case kValid:
      out->Mantissa = negative ? -m : m;
      out->Value = out->Mantissa * DecimalPower(digits, decPos) * factor;
      out->State = kStateValid;
      break;
    case kOverload:
      out->Value = negative ? -kOverloadValue : kOverloadValue;
      out->Mantissa = negative ? kMantissaNegOverload : kMantissaOverload;
      out->State = kStateOverload;
      break;
    case kInvalid:
      out->Value = kNoValueNumber;
      out->Mantissa = kMantissaNoValue;
      out->State = kStateNoValue;
      break;
  }
}

// The D digits of a packed field as a mantissa: digit 0 in the low nibble of
// byte 0, then digits 1, 2, ... as the high and low nibbles of bytes 2, 3,
// ... A nibble of 15 before any other non-digit is an overload, another
// nibble of 10 or more no value; the mantissa then holds the digits before.
Outcome ReadPackedDigits(const uint8_t* field, int digits, int32_t* mantissa) {
  int32_t m = 0;
  Outcome outcome = kValid;
  // The digits gathered as one number of nibbles, digit 0 highest: one test
  // finds a nibble of 10 or more (bit 3 set with bit 2 or bit 1), and only
  // then are the digits walked one by one for the first such nibble.
  uint64_t nibbles = 0;
  bool plain = digits >= 1 && digits <= 9;
  if (plain) {
    nibbles = field[0] & 0x0F;
    for (int i = 0; i < digits / 2; ++i) nibbles = nibbles << 8 | field[2 + i];
    if (digits % 2 == 0) nibbles >>= 4;  // the last byte's low nibble is no digit
    const uint64_t high = (nibbles >> 3) & 0x111111111u;
    const uint64_t middle = ((nibbles >> 2) | (nibbles >> 1)) & 0x111111111u;
    plain = (high & middle) == 0;
  }
  if (plain) {
    for (int k = digits - 1; k >= 0; --k) m = m * 10 + static_cast<int32_t>((nibbles >> (4 * k)) & 0x0F);
  } else {
    for (int k = 0; k < digits; ++k) {
      const int nibble = GetReadingDigit(field, k);
      if (nibble >= 10) {
        outcome = nibble == 15 ? kOverload : kInvalid;
        break;
      }
      m = m * 10 + nibble;
    }
  }
  *mantissa = m;
  return outcome;
}

// The digits of an old text field: returns the outcome and fills mantissa,
// digits taken and point position.
Outcome ScanOldField(const uint8_t* field, int length, int digits, int32_t* mantissa, int* taken,
                     int* point) {
  Outcome outcome = kValid;
  int32_t m = 0;
  int n = 0;
  int p = -1;
  const int last = length - 3;  // the separator byte ends the value characters
  for (int i = 2; i < last && i < 2 + 6; ++i) {
    const char c = static_cast<char>(field[i]);
    if (c == 0) break;
    if (c >= '0' && c <= '9') {
      if (n < digits) {
        ++n;
        if (outcome != kInvalid) m = m * 10 + (c - '0');
      } else {
        outcome = kInvalid;
      }
    } else if (c == '.' || c == ',') {
      if (p >= 0 || n == 0) outcome = kInvalid;
      p = n;
    } else if (c == ' ') {
      if (n > 0) break;
    } else if (c == 'L') {
      outcome = kOverload;
      break;
    } else {
      outcome = kInvalid;
    }
  }
  if (p < 0) p = n;
  if (outcome == kValid && m > 0 && n >= 1 && n <= 4) {
    static const int32_t kScale[5] = {1, 10000, 1000, 100, 10};
    m *= kScale[n];
  }
  *mantissa = m;
  *taken = n;
  *point = p;
  return outcome;
}

}  // namespace

int DecodeSampleField(SampleValue* sample, const uint8_t* field, int fieldKind,
                      const SampleCodecFamily& model) {
  const bool oldType = fieldKind != kPackedSampleField;
  const int length = fieldKind;

  int code;
  if (oldType) {
    const uint8_t hi = field[length - 2], lo = field[length - 1];
    code = (hi >= '0' && hi <= '9' && lo >= '0' && lo <= '9') ? (hi - '0') * 10 + (lo - '0') : -1;
  } else {
    code = ((field[0] | (field[1] << 8)) >> 4) & 0x7F;
  }

  sample->Text[0] = 0;
  const int count = model.FunctionCount;
  if (code == kLutRangeCode) {
    code = count - 1;
  } else if (code < 0 || code >= count - 1) {
    return -1;
  }
  if (!model.Functions || code < 0) return -1;
  const FunctionEntry& entry = model.Functions[code];
  sample->Range = code;
  sample->Coupling = entry.DefCoupling;
  sample->Exp3 = 0;

  if (code == 0) {
    sample->DecPos = 0;
    sample->Value = kNoValueNumber;
    sample->Mantissa = kMantissaNoValue;
    sample->State = kStateEmpty;
    return 0;
  }

  const int digits = model.Digits;
  bool negative;
  int point;
  int taken;
  int32_t m = 0;
  Outcome outcome = kValid;
  if (oldType) {
    negative = field[1] == '-' && entry.Signed;
    outcome = ScanOldField(field, length, digits, &m, &taken, &point);
  } else {
    const unsigned word = field[0] | (field[1] << 8);
    negative = (word & 0x8000) && entry.Signed;
    point = (word >> 11) & 0x0F;
    taken = digits;
    outcome = ReadPackedDigits(field, digits, &m);
  }

  if (point > LargestFieldPoint(entry)) point = LargestFieldPoint(entry);
  int decPos = point < digits ? point : 0;

  if (outcome == kValid) outcome = ApplyDisplayLimits(model, code, negative, &m, &decPos);
  if (outcome == kValid && taken == 0) outcome = kInvalid;

  sample->DecPos = decPos;
  StoreOutcome(sample, outcome, negative, m, digits, decPos, entry.Factor);
  return 0;
}

int DecodeSampleNumber(SampleNumber* number, const uint8_t* field, int fieldKind,
                       const SampleCodecFamily& model) {
  if (fieldKind != kPackedSampleField) {
    // Old text fields are rare and slow anyway: the whole decoder reads them.
    SampleValue sample;
    const int result = DecodeSampleField(&sample, field, fieldKind, model);
    if (result == 0) {
      number->Value = sample.Value;
      number->Mantissa = sample.Mantissa;
      number->State = sample.State;
    }
    return result;
  }
  const unsigned word = field[0] | (field[1] << 8);
  int code = (word >> 4) & 0x7F;
  const int count = model.FunctionCount;
  if (code == kLutRangeCode) {
    code = count - 1;
  } else if (code >= count - 1) {
    return -1;
  }
  if (!model.Functions || code < 0) return -1;
  if (code == 0) {
    number->Value = kNoValueNumber;
    number->Mantissa = kMantissaNoValue;
    number->State = kStateEmpty;
    return 0;
  }
  const FunctionEntry& entry = model.Functions[code];
  const int digits = model.Digits;
  const bool negative = (word & 0x8000) && entry.Signed;
  int point = (word >> 11) & 0x0F;

  int32_t m = 0;
  Outcome outcome = ReadPackedDigits(field, digits, &m);

  if (point > LargestFieldPoint(entry)) point = LargestFieldPoint(entry);
  int decPos = point < digits ? point : 0;
  if (outcome == kValid) outcome = ApplyDisplayLimits(model, code, negative, &m, &decPos);
  if (outcome == kValid && digits == 0) outcome = kInvalid;

  StoreOutcome(number, outcome, negative, m, digits, decPos, entry.Factor);
  return 0;
}

int PackedHeadOrder(unsigned head, const SampleCodecFamily& model) {
  int code = (head >> 4) & 0x7F;
  const int count = model.FunctionCount;
  if (code == kLutRangeCode)
    code = count - 1;
  else if (code >= count - 1)
    return 0;
  if (!model.Functions || code <= 0 || model.Digits < 1 || model.Digits > 9) return 0;
  // Family A clamps two ranges to a reading at another decimal position.
  if (ClampingRange(model, code)) return 0;
  const FunctionEntry& entry = model.Functions[code];
  // A factor that could lift a reading to the overload value, or turn the
  // order round, leaves the comparison to the values.
  if (!(entry.Factor > 0 && entry.Factor < 1e20)) return 0;
  return (head & 0x8000) && entry.Signed ? -1 : 1;
}

PackedHeadForm PackedHeadFormOf(unsigned head, const SampleCodecFamily& model) {
  PackedHeadForm form;
  int code = (head >> 4) & 0x7F;
  const int count = model.FunctionCount;
  if (code == kLutRangeCode) {
    code = count - 1;
  } else if (code >= count - 1) {
    form.Kind = kHeadNoRange;
    return form;
  }
  if (!model.Functions || code < 0) {
    form.Kind = kHeadNoRange;
    return form;
  }
  form.Range = static_cast<int16_t>(code);
  if (code == 0) {
    form.Kind = kHeadEmpty;
    return form;
  }
  const int digits = model.Digits;
  // Family A clamps two ranges to their end (at another decimal position).
  if (digits < 1 || digits > 9 || ClampingRange(model, code)) return form;
  const FunctionEntry& entry = model.Functions[code];
  int point = (head >> 11) & 0x0F;
  if (point > LargestFieldPoint(entry)) point = LargestFieldPoint(entry);
  form.Kind = kHeadDigits;
  form.Negative = (head & 0x8000) && entry.Signed;
  form.DecPos = static_cast<int8_t>(point < digits ? point : 0);
  form.Power = DecimalPower(digits, form.DecPos);
  form.Factor = entry.Factor;
  // Mantissas of at most 9 digits lie at least a part in 1e9 apart, and stay
  // apart through the two products unless the factor takes them near the
  // ends of the double range.
  form.Ordered = entry.Factor > 1e-200 && entry.Factor < 1e200;
  // ApplyDisplayLimits: the largest mantissa that stays a valid reading.
  const int64_t largest = LargestShownCount(model);
  int64_t all = 0, key = 0;  // D nines; the key of `largest`
  for (int k = 0; k < digits; ++k) all = all * 10 + 9;
  if (largest < 0) {
    form.LimitKey = -1;
  } else if (largest >= all) {
    form.LimitKey = INT64_MAX;
  } else {
    for (int64_t rest = largest, shift = 0; rest > 0; rest /= 10, shift += 4) key |= (rest % 10) << shift;
    form.LimitKey = key;
  }
  return form;
}

void FitSampleToField(SampleValue* sample, const SampleCodecFamily& model) {
  if (sample->State != kStateValid || !model.Functions || sample->Range <= 0 ||
      sample->Range >= model.FunctionCount)
    return;
  const FunctionEntry& entry = model.Functions[sample->Range];
  const int largest = LargestFieldPoint(entry);
  int64_t top = 1;  // 10 to the power D
  for (int k = 0; k < model.Digits; ++k) top *= 10;
  const bool negative = sample->Mantissa < 0;
  int64_t m = negative ? -int64_t{sample->Mantissa} : sample->Mantissa;
  int point = sample->DecPos;
  while (point > largest && m * 10 < top) {
    m *= 10;
    --point;
  }
  if (point > largest || (!ClampingRange(model, sample->Range) && m > LargestShownCount(model))) {
    sample->State = kStateOverload;
    sample->Mantissa = negative && entry.Signed ? kMantissaNegOverload : kMantissaOverload;
    sample->DecPos = point > largest ? largest : point;
    return;
  }
  sample->DecPos = point;
  sample->Mantissa = static_cast<int32_t>(negative && entry.Signed ? -m : m);
}

void FitPackedField(uint8_t* field, const SampleCodecFamily& model) {
  const unsigned word = field[0] | (field[1] << 8);
  int code = (word >> 4) & 0x7F;
  if (code == kLutRangeCode)
    code = model.FunctionCount - 1;
  else if (code >= model.FunctionCount - 1)
    return;
  const int digits = model.Digits;
  if (!model.Functions || code <= 0 || digits < 1 || digits > 2 * (kSampleFieldBuffer - 2) + 1) return;
  const FunctionEntry& entry = model.Functions[code];
  const int point = (word >> 11) & 0x0F;
  if (point <= LargestFieldPoint(entry)) return;
  int32_t m = 0;
  if (ReadPackedDigits(field, digits, &m) != kValid) return;  // an overload keeps its mark
  SampleValue sample = {};
  sample.State = kStateValid;
  sample.Range = code;
  sample.DecPos = point;
  sample.Mantissa = (word & 0x8000) ? -m : m;
  FitSampleToField(&sample, model);
  // The head keeps its range and sign; the digits and the point are the
  // fitted reading's.
  const unsigned head = (word & 0x87F0) | (static_cast<unsigned>(sample.DecPos) & 0x0F) << 11;
  field[0] = static_cast<uint8_t>(head);
  field[1] = static_cast<uint8_t>(head >> 8);
  std::memset(field + 2, 0, kSampleFieldBuffer - 2);
  if (sample.State != kStateValid) {
    PutReadingDigit(field, 0, 15);
    return;
  }
  uint32_t rest = static_cast<uint32_t>(sample.Mantissa < 0 ? -int64_t{sample.Mantissa} : sample.Mantissa);
  for (int k = digits - 1; k >= 0; --k, rest /= 10) PutReadingDigit(field, k, static_cast<int>(rest % 10));
}

void PackFittedReading(uint8_t* field, const SampleValue& sample, const SampleCodecFamily& family) {
  PackReadingText(field, sample, family);
  FitPackedField(field, family);
}
