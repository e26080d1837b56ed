#include "readout/meter_decoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/model/civil_date.h"
#include "core/shell/trace_log.h"
#include "readout/readout_state.h"
#include "readout/value_texts.h"

namespace {

enum : int { kSlots = 4, kTimeSlot = 3, kPageCodes = 8192, kMaxPendingLength = 255 };
// Send mode: blocks fetched in one call before the call gives up with "no new
// code yet", so that a meter that keeps sending never holds the GUI thread.
enum : int { kMaxBlocksPerCall = 64 };

const char kTypeUnits[27][4] = {
    "---", "V", "V", "V",   "A",  "A",   "A",   "A", "Ohm", "F", "dB",  "Hz", "Hz", "W",
    "W",   "V", "V", "Ohm", "oC", "---", "---", "P", "W",   "V", "cnt", "V",  "V",
};

bool HasSubChannels(int type) { return type == 13 || type == 14 || type == 23; }

}  // namespace

double MeterInterval(int rateCode) {
  static const double kIntervals[20] = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
                                        1,      2,     5,     10,    20,   30,   60,   120, 300, 600};
  return rateCode >= 0 && rateCode < 20 ? kIntervals[rateCode] : 0.0;
}

struct MeterImageDecoder {
  // Source.
  const uint8_t* image = nullptr;
  size_t imageSize = 0;
  uint32_t lastIndex = 0;  // last valid code, clamped to the codes the image holds
  bool noCodes = false;    // the image holds no code at all
  uint32_t position = 0;
  int32_t endFlag = 0;
  int32_t sendMode = 0;
  MeterBus* bus = nullptr;
  uint8_t address = 0;
  uint8_t block[kMeterBlockBytes] = {};
  int32_t blockLength = 0;
  // The last block that held codes had an odd count: the meter keeps that
  // block's half-filled last byte and sends it again at the head of its next
  // block with codes. Empty blocks and failed reads leave it as it is.
  int32_t halfByteOpen = 0;
  int32_t blockError = 0;
  int32_t blocksThisCall = 0;
  int32_t versionWord = 0;
  int16_t correction = 0;
  int16_t deviceMode = 0;

  // Selection and stream state.
  int32_t state = 0;
  int32_t wanted = 0;
  uint32_t digits[3] = {};  // each sub-channel's six value codes, code i in bits 4i to 4i + 3
  int32_t timeDigits[8] = {};
  int32_t omittedDigits = 0;
  int32_t pending[kSlots] = {-1, -1, -1, -1};
  int32_t current[kSlots] = {-1, -1, -1, -1};
  uint32_t values[3] = {};  // running values, wrapping like the meter's registers
  // Per sub-channel, from the block header's type, rate and shift code: the
  // shift of a value register's magnitude and the time step of a value.
  int32_t valueShift[3] = {};
  double valueStep[3] = {};
  int32_t haveValue[3] = {};
  double elapsed[3] = {};
  int32_t timeGiven[3] = {};
  int32_t headerSeen = 0;
  int32_t changed = 0;
  int32_t subChannel = 0;

  // Header state.
  MeterSampleInfo info = {};
  int32_t previousCode = -1;
  int32_t blockDate[3] = {};
  double referenceTime = -1;
  int32_t continuation = 0;
  double baseOffset = 0;
  double fastStart = 0;
  int32_t rawCount = 0;
  double rawFactor = 0;
  int32_t rawRead = 0;  // a raw sample was read in this call
  int32_t rawValue = 0;

  // The conversion log was open when the current call began; it is opened
  // and closed between calls only.
  bool logging = false;
};

namespace {

using Decoder = MeterImageDecoder;

bool HasHeader(const Decoder& d) { return d.info.RecordingCode >= 0; }

// Follows the header's type, interval and shift code: type 23 has its own
// shift for sub-channels 1 and 2, and steps its drop voltage by 10 ms.
void SetValueScales(Decoder& d) {
  const bool type23 = d.info.Type == 23;
  for (int s = 0; s < 3; ++s) {
    int shiftCode = d.info.ShiftCode;
    if (type23 && s == 1) shiftCode = 9;
    if (type23 && s == 2) shiftCode = 0;
    d.valueShift[s] = shiftCode > 2 ? shiftCode - 2 : 0;
    d.valueStep[s] = type23 && s == 2 ? 0.01 : d.info.Interval;
  }
}

// The signed value of a register: bit 0 the sign, the magnitude above it.
uint32_t ValueOfRegister(const Decoder& d, int s, uint32_t r) {
  const uint32_t magnitude = (r >> 1) << d.valueShift[s];
  return (r & 1) ? 0u - magnitude : magnitude;
}

void ResetLengths(Decoder& d) {
  for (int i = 0; i < kSlots; ++i) d.pending[i] = d.current[i] = -1;
}

void ClearPending(Decoder& d) {
  for (int& p : d.pending) p = -1;
}

// Reading one code of a send-mode stream: fetches the meter's next block when
// the current one is used up. Out of line, so that the image path of NextCode
// stays small enough to go inline into the decoding loop.
[[gnu::noinline]] bool NextSendModeCode(Decoder& d, int* code) {
  if (static_cast<int32_t>(d.position) >= d.blockLength) {
    int32_t reset = 0;
    int r = d.bus->GetMemoryBlock(d.address, d.block, &reset);
    if (r == -3 || r == -4) r = d.bus->GetMemoryBlock(d.address, d.block, &reset);
    ++d.blocksThisCall;
    if (r < 0) {
      d.blockError = r < -4 ? -2 : r;
      d.blockLength = 0;
      d.position = 0;
      return false;
    }
    if (r > 2 * kMeterBlockBytes) r = 2 * kMeterBlockBytes;
    d.blockLength = r;
    // A block that follows an odd one repeats the code that filled the
    // odd block's last byte, unless the meter started afresh. "Follows"
    // counts only blocks with codes: an empty answer or a failed read in
    // between does not send the half-filled byte, so the repeat still
    // heads the next block that has codes, and reading it again would
    // shift every later code of the stream.
    if (reset) d.halfByteOpen = 0;
    d.position = d.halfByteOpen ? 1 : 0;
    if (r > 0) d.halfByteOpen = r & 1;
    if (static_cast<int32_t>(d.position) >= d.blockLength) return false;
  }
  const uint8_t byte = d.block[d.position / 2];
  *code = (d.position & 1) ? byte >> 4 : byte & 15;
  ++d.position;
  if (d.logging) ConversionLogPrintf("%1X", *code);
  return true;
}

// Reading one code.
inline bool NextCode(Decoder& d, int* code) {
  if (d.sendMode) return NextSendModeCode(d, code);
  if (d.endFlag || d.noCodes) return false;
  const uint32_t position = d.position;
  const uint8_t byte = d.image[kImageHeaderBytes + position / 2];
  *code = (position & 1) ? byte >> 4 : byte & 15;
  if (position == d.lastIndex) d.endFlag = 1;
  d.position = position + 1;
  if (d.logging) ConversionLogPrintf("%1X", *code);
  return true;
}

// A group of n codes, the first code lowest.
bool ReadGroup(Decoder& d, int n, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int code;
    if (!NextCode(d, &code)) return false;
    v |= static_cast<uint32_t>(code) << (4 * i);
  }
  *value = v;
  return true;
}

// The recovery after a decoding error. An image decoder just ends; a send-mode
// decoder starts over and switches the meter's block send mode off and on, so
// that the meter begins again with a block header.
[[gnu::noinline, gnu::cold]] int Fail(Decoder& d, int error) {
  Tescik("k74serroR:%d\r\n", error);
  Tescik("k74serroR()\r\n");
  if (d.sendMode) {
    Tescik("reset Block Send Mode\r\n");
    d.blockLength = 0;
    d.halfByteOpen = 0;
    d.state = 1;
    d.position = 0;
    d.endFlag = 0;
    d.info.RecordingCode = -1;
    ResetLengths(d);
    if (d.bus->SendBlockModeReset(d.address, 0, 0) == 0) {
      Tescik("r B S M OK1\r\n");
      if (d.bus->SendBlockModeReset(d.address, 2, 2) == 0) Tescik("r B S M OK2\r\n");
    }
  }
  return kDecodeError;
}

void SelectRange(Decoder& d, int k) {
  const int s = d.subChannel;
  if (d.info.Ranges[s] >= 0) d.changed = 1;
  d.info.Ranges[s] = static_cast<int16_t>(k);
  d.haveValue[s] = 0;
}

// Range selection with its range info code; false when the code is missing.
bool SelectRangeWithInfo(Decoder& d, int k) {
  SelectRange(d, k);
  int code;
  if (!NextCode(d, &code)) return false;
  d.info.Tail.Meter.RangeInfo = static_cast<int16_t>(code);
  d.current[d.subChannel] = 6;
  d.pending[d.subChannel] = -1;
  return true;
}

void SetAllPending(Decoder& d, int length) {
  for (int& p : d.pending) p = length;
}

void ChangeLengths(Decoder& d, int delta) {
  for (int i = 0; i < kSlots; ++i) {
    int v;
    if (d.pending[i] != -1)
      v = d.pending[i] + delta;
    else if (d.current[i] > 0)
      v = d.current[i] + delta;
    else
      continue;
    if (v < 1) v = 1;
    if (v > kMaxPendingLength) v = kMaxPendingLength;
    d.pending[i] = v;
  }
}

bool ReadExtendedHeader(Decoder& d, bool continuation) {
  uint32_t ticks, hundredths, seconds, minute, hour, skip, k, mantissa, exponent, count;
  if (!ReadGroup(d, 4, &ticks) || !ReadGroup(d, 2, &hundredths) || !ReadGroup(d, 2, &seconds)) return false;
  d.info.StartSeconds = ticks * 8.0 / 3686400.0 * 1e-6 + hundredths * 0.01 + seconds;
  if (!ReadGroup(d, 2, &minute) || !ReadGroup(d, 2, &hour)) return false;
  d.info.StartMinute = static_cast<int16_t>(minute);
  d.info.StartHour = static_cast<int16_t>(hour);
  const double T = minute * 60.0 + d.info.StartSeconds + hour * 3600.0;
  for (int i = 0; i < 3; ++i)
    if (!ReadGroup(d, 2, &skip)) return false;
  if (!ReadGroup(d, 1, &k)) return false;
  if (k == 12) {
    SetAllPending(d, 8);
  } else if (!SelectRangeWithInfo(d, static_cast<int>(k))) {
    return false;
  }
  if (!ReadGroup(d, 4, &mantissa) || !ReadGroup(d, 2, &exponent)) return false;
  const double magnitude = (mantissa | 0x8000u) / 65536.0;
  const double signedMagnitude = (mantissa & 0x8000u) ? -magnitude : magnitude;
  const int rate = d.info.RateCode;
  if (exponent == 0)
    d.rawFactor = 0;
  else
    d.rawFactor =
        signedMagnitude * std::ldexp(1.0, static_cast<int>(exponent) - 128) * (rate <= 2 ? 1000 : 100);
  if (!ReadGroup(d, 4, &count) || !ReadGroup(d, 1, &skip)) return false;
  d.rawCount = static_cast<int32_t>(count);
  const int toSkip = 4 - static_cast<int>(d.position % 4);
  for (int i = 0; i < toSkip; ++i)
    if (!ReadGroup(d, 1, &skip)) return false;
  const int s = d.subChannel;
  if (!continuation) {
    d.elapsed[s] = 0;
    d.fastStart = T;
  } else {
    d.elapsed[s] = T - d.fastStart + (d.fastStart > T ? 86400.0 : 0.0);
  }
  return true;
}

bool ReadBlockHeader(Decoder& d) {
  uint32_t code, type, rate, shift, day, month, year;
  if (!ReadGroup(d, 3, &code)) return false;
  d.previousCode = d.info.RecordingCode;
  d.info.RecordingCode = static_cast<int16_t>(code);
  if (!ReadGroup(d, 2, &type) || type > 26) return false;
  d.info.Type = static_cast<int16_t>(type);
  std::memset(d.info.Units, 0, sizeof(d.info.Units));
  std::strcpy(d.info.Units[0], kTypeUnits[type]);
  if (type == 13 || type == 14) {
    std::strcpy(d.info.Units[1], "V");
    std::strcpy(d.info.Units[2], "A");
  } else if (type == 23) {
    std::strcpy(d.info.Units[1], "V");
    std::strcpy(d.info.Units[2], "V");
  }
  if (!ReadGroup(d, 2, &rate)) return false;
  d.info.RateCode = static_cast<int16_t>(rate);
  d.info.Interval = MeterInterval(static_cast<int>(rate));
  if (!ReadGroup(d, 1, &shift)) return false;
  d.info.ShiftCode = static_cast<int16_t>(shift);
  // Once here is enough: a header cut short before it fails the decoding,
  // and no value is read before the next header.
  SetValueScales(d);
  if (!ReadGroup(d, 2, &day) || !ReadGroup(d, 1, &month) || !ReadGroup(d, 2, &year)) return false;
  d.blockDate[0] = static_cast<int32_t>(day);
  d.blockDate[1] = static_cast<int32_t>(month);
  d.blockDate[2] = static_cast<int32_t>(year);
  ConversionLogPrintf("\r\ndate %02hd.%02hd.%02hd\r\n", static_cast<short>(day + 1),
                      static_cast<short>(month + 1), static_cast<short>(year));
  d.referenceTime = -1;
  const bool continuation = d.info.RecordingCode == d.previousCode;
  d.continuation = continuation ? 1 : 0;
  if (!continuation) {
    d.info.StartDay = static_cast<int16_t>(day);
    d.info.StartMonth = static_cast<int16_t>(month);
    d.info.StartYear = static_cast<int16_t>(year);
  }
  d.subChannel = 0;
  d.info.SubChannel = 0;
  for (int16_t& r : d.info.Ranges) r = -1;
  d.omittedDigits = rate <= 7 ? 0 : rate <= 11 ? 1 : 2;
  ResetLengths(d);
  d.current[kTimeSlot] = 8 - d.omittedDigits;
  if (rate <= 5) {
    if (!ReadExtendedHeader(d, continuation)) return false;
  } else {
    d.rawCount = 0;
  }
  d.headerSeen = 1;
  return true;
}

// Seconds from 1970 of a stored date (day and month minus 1, two-digit year)
// at the given hour and minute; the calendar arithmetic needs no time zone.
double CalendarMinutes(int day0, int month0, int year2, int hour, int minute) {
  const int year = year2 < 70 ? 2000 + year2 : 1900 + year2;
  const int64_t days = DaysFromCivil(year, month0 + 1, day0 + 1);
  return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0;
}

bool ReadTimeGroup(Decoder& d) {
  if (d.pending[kTimeSlot] != -1) {
    d.current[kTimeSlot] = d.pending[kTimeSlot];
    ClearPending(d);
  }
  const int length = d.current[kTimeSlot];
  if (length <= 0 || length > 8 - d.omittedDigits) return false;
  for (int i = 0; i < d.omittedDigits; ++i) d.timeDigits[i] = 0;
  for (int i = 0; i < length; ++i) {
    int code;
    if (!NextCode(d, &code)) return false;
    d.timeDigits[d.omittedDigits + i] = code;
  }
  const int32_t* t = d.timeDigits;
  const double secondsPart = t[0] / 256.0 + t[1] / 16.0 + t[2] + 16 * t[3];
  const int minute = t[4] + 16 * t[5];
  const int hour = t[6] + 16 * t[7];
  const double T = secondsPart + 60.0 * minute + 3600.0 * hour;
  if (d.logging)
    ConversionLogPrintf("\r\ntime %hd %2hd:%2hd:%02hd.%03hd\r\n", static_cast<short>(length),
                        static_cast<short>(hour), static_cast<short>(minute), static_cast<short>(secondsPart),
                        static_cast<short>((secondsPart - std::floor(secondsPart)) * 1000));
  if (d.headerSeen) {
    d.current[kTimeSlot] = 1;
    d.headerSeen = 0;
  }
  if (d.referenceTime == -1) {
    d.referenceTime = T;
    d.pending[kTimeSlot] = -1;
    for (double& e : d.elapsed) e = 0;
    d.baseOffset = 0;
    if (d.continuation) {
      const MeterSampleInfo& i = d.info;
      const double start = CalendarMinutes(i.StartDay, i.StartMonth, i.StartYear, i.StartHour, i.StartMinute);
      const double here = CalendarMinutes(d.blockDate[0], d.blockDate[1], d.blockDate[2], hour, minute);
      d.baseOffset = here - start + (secondsPart - i.StartSeconds);
    } else {
      d.info.StartSeconds = secondsPart;
      d.info.StartMinute = static_cast<int16_t>(minute);
      d.info.StartHour = static_cast<int16_t>(hour);
    }
  }
  const int s = d.subChannel;
  double x = d.elapsed[s] + d.referenceTime;
  double days = 0;
  if (x >= 86400.0) {
    days = std::floor(x / 86400.0);
    x -= days * 86400.0;
  }
  if (x - 2 * d.info.Interval > T) days += 1;
  d.elapsed[s] = days * 86400.0 + T - d.referenceTime;
  d.timeGiven[s] = 1;
  return true;
}

// Codes 2 to `length` of a value into *r, over the ones kept from the value
// before; false when the stream ends first (*r holds what was read).
[[gnu::noinline]] bool ReadValueCodes(Decoder& d, int length, uint32_t* r) {
  uint32_t v = *r;
  for (int i = 1; i < length; ++i) {
    int code;
    if (!NextCode(d, &code)) {
      *r = v;
      return false;
    }
    v = (v & ~(0xFu << (4 * i))) | static_cast<uint32_t>(code) << (4 * i);
  }
  *r = v;
  return true;
}

[[gnu::noinline]] void LogValue(const Decoder& d, int s, uint32_t r, int length) {
  ConversionLogPrintf("\r\n%ld: %06lX, ", static_cast<long>(d.position), static_cast<unsigned long>(r));
  ConversionLogPrintf("%ld, %d\r\n", static_cast<long>(static_cast<int32_t>(d.values[s])), length);
}

// Skipping, after a value of sub-channel s whose next value is one code long:
// the one-code values that follow, as most of a memory is, taken in one go.
// Each replaces the lowest kept code and moves the time on by a step, just as
// ReadValue would; the loop stops before any other code, and at the image's
// end. Each sum of the time goes through memory, as it did between two calls,
// so that an x87 build rounds it to a double every time.
void SkipValueRun(Decoder& d, int s) {
  const double step = d.valueStep[s];
  if (step == 0) return;  // the next value fails: ReadValue reports it
  volatile double* const elapsed = &d.elapsed[s];
  uint32_t r = d.digits[s];
  uint32_t position = d.position;
  const uint32_t last = d.lastIndex;
  const uint8_t* const codes = d.image + kImageHeaderBytes;
  while (!d.endFlag) {
    const uint8_t byte = codes[position / 2];
    const uint32_t code = (position & 1) ? byte >> 4 : byte & 15u;
    if (code > 7) break;
    if (position == last) d.endFlag = 1;
    ++position;
    r = (r & ~0xFu) | code;
    *elapsed = *elapsed + step;
  }
  d.position = position;
  d.digits[s] = r;
}

// A value of the current sub-channel whose first code is `first`. Skipping
// (the count at opening, the recordings before the chosen one), the running
// value is left alone: a range selection starts it afresh before any value
// that is formatted. Everything else, the kept codes and the time, moves on
// as in decoding, since later recordings start from it.
template <bool kSkipping>
[[gnu::always_inline]] inline int ReadValue(Decoder& d, int first) {
  if (!HasHeader(d)) return Fail(d, 13);
  const int s = d.subChannel;
  if (d.info.Ranges[s] < 0) return Fail(d, 14);
  if (d.pending[s] != -1) {
    d.current[s] = d.pending[s];
    ClearPending(d);
  }
  const int length = d.current[s];
  if (length < 1) return Fail(d, 15);
  if (length > 6) return Fail(d, 16);
  // A value replaces the lowest `length` codes; the higher ones stay from
  // the value before.
  uint32_t r = (d.digits[s] & ~0xFu) | static_cast<uint32_t>(first);
  if (length > 1 && !ReadValueCodes(d, length, &r)) {
    d.digits[s] = r;
    return Fail(d, 17);
  }
  if (!d.haveValue[s]) {
    d.current[s] = 1;
    d.haveValue[s] = 1;
    d.digits[s] = 0;
    if (!kSkipping || d.logging) d.values[s] = ValueOfRegister(d, s, r);
  } else {
    d.digits[s] = r;
    if (!kSkipping || d.logging) d.values[s] += ValueOfRegister(d, s, r);
  }
  if (!d.timeGiven[s]) {
    const double step = d.valueStep[s];
    if (step == 0) return Fail(d, 18);
    d.elapsed[s] += step;
  }
  d.timeGiven[s] = 0;
  if (d.logging) LogValue(d, s, r, length);
  if (kSkipping && d.current[s] == 1 && !d.sendMode && !d.logging) SkipValueRun(d, s);
  return kDecodeSample;
}

int ReadRawSample(Decoder& d) {
  uint32_t v;
  if (!ReadGroup(d, 4, &v)) return kDecodeError;
  d.elapsed[d.subChannel] += d.info.Interval;
  --d.rawCount;
  d.rawRead = 1;
  if (v & 8) {
    d.rawValue = -1;
  } else if (d.info.RateCode <= 2) {
    uint32_t x = (v >> 4) & 0x1FF;
    if (v & 0x2000) x |= 0xFE00;
    d.rawValue = static_cast<int32_t>(x);
  } else {
    uint32_t x = ((v >> 4) & 0xFFF) | ((v & 1) << 12);
    if (v & 4) x |= 0xE000;
    d.rawValue = static_cast<int32_t>(x);
  }
  return kDecodeSample;
}

void PageSkip(Decoder& d) {
  if (d.sendMode) {
    // Live, the rest of the block is padding: drop it and go on with the
    // next block. Ending here would stop the channel for good.
    d.position = static_cast<uint32_t>(d.blockLength);
    return;
  }
  const uint32_t justRead = d.position - 1;
  const uint32_t nextPage = (justRead / kPageCodes + 1) * kPageCodes;
  if (d.lastIndex < nextPage) {
    d.endFlag = 1;
  } else {
    d.position = nextPage;
    if (nextPage == d.lastIndex) d.endFlag = 1;
  }
}

// DecodeStep's answer to go on with the next code.
enum : int { kGoOn = -1 };

// A code that is no value's first (8 to 15): a sub-channel, a tick, a length
// change, a time group or an escape with what follows it. kGoOn, or the step's
// result.
template <bool kSkipping>
[[gnu::noinline]] int DecodeOtherCode(Decoder& d, int code) {
  if (code <= 10) {
    const int s = code - 8;
    if (!HasHeader(d)) return Fail(d, 2);
    if (s > 0 && !HasSubChannels(d.info.Type)) return Fail(d, 2);
    if (s != d.subChannel) d.changed = 1;
    d.subChannel = s;
    d.info.SubChannel = static_cast<int16_t>(s);
    return kGoOn;
  }
  if (code == 11) {
    if (!HasHeader(d)) return Fail(d, 3);
    return kDecodeTick;
  }
  if (code == 12 || code == 13) {
    if (!HasHeader(d)) return Fail(d, code == 12 ? 4 : 5);
    ChangeLengths(d, code == 12 ? 1 : -1);
    return kGoOn;
  }
  if (code == 14) {
    if (!HasHeader(d)) return Fail(d, 19);
    if (!ReadTimeGroup(d)) return Fail(d, 6);
    return kGoOn;
  }
  int n;
  if (!NextCode(d, &n)) return Fail(d, 7);
  if (n <= 5) {
    if (!HasHeader(d)) return Fail(d, 8);
    SetAllPending(d, n + 1);
  } else if (n == 6) {
    if (!HasHeader(d)) return Fail(d, 9);
    int k;
    if (!NextCode(d, &k)) return Fail(d, 10);
    if (k == 15)
      PageSkip(d);
    else if (k == 12)
      SetAllPending(d, 8);
    else if (!SelectRangeWithInfo(d, k))
      return Fail(d, 11);
  } else if (n == 7) {
    if (!ReadBlockHeader(d)) return Fail(d, 12);
    if (d.info.RecordingCode != d.previousCode) return kDecodeEnd;
  } else {
    return ReadValue<kSkipping>(d, n);
  }
  return kGoOn;
}

// No code came: a send-mode decoder reports the block read's error or "no
// code yet"; an image ended in the middle of something.
[[gnu::noinline]] int NoCode(Decoder& d) {
  if (d.sendMode) {
    const int error = d.blockError;
    d.blockError = 0;
    return error < 0 ? kDecodeNotSendMode - 1 - error : kDecodeNoCode;
  }
  return Fail(d, 1);
}

// Decodes up to the next result. Skipping, values are read but not summed
// (see ReadValue).
template <bool kSkipping>
int DecodeStep(Decoder& d) {
  for (;;) {
    if (d.rawCount > 0) return ReadRawSample(d);
    if (d.endFlag && d.state == 1) return kDecodeEnd;
    if (d.sendMode && d.blocksThisCall >= kMaxBlocksPerCall &&
        static_cast<int32_t>(d.position) >= d.blockLength)
      return kDecodeNoCode;
    int code;
    if (!NextCode(d, &code)) return NoCode(d);
    if (code <= 7) return ReadValue<kSkipping>(d, code);
    const int r = DecodeOtherCode<kSkipping>(d, code);
    if (r != kGoOn) return r;
  }
}

void Rewind(Decoder& d, int32_t number) {
  d.position = 0;
  d.endFlag = 0;
  d.info.RecordingCode = -1;
  d.previousCode = -1;
  ResetLengths(d);
  d.state = 0;
  d.wanted = number;
  d.rawCount = 0;
}

}  // namespace

void SelectDecodedRecording(int32_t number, MeterImageDecoder* decoder) {
  if (!decoder || decoder->sendMode) return;
  Rewind(*decoder, number);
}

int OpenImageDecoder(const uint8_t* image, size_t size, MeterImageDecoder** decoder, int32_t versionWord) {
  *decoder = nullptr;
  if (!image) return -1;
  if (size < kImageHeaderBytes) return -2;
  int32_t last;
  std::memcpy(&last, image, 4);
  if (last < 0) return -2;
  Decoder* d = new (std::nothrow) Decoder;
  if (!d) return -1;
  d->image = image;
  d->imageSize = size;
  // The last index comes from the dump entry; a damaged entry may name codes
  // beyond the image, so it is cut to the codes the image holds.
  const size_t codes = (size - kImageHeaderBytes) * 2;
  d->noCodes = codes == 0;
  d->lastIndex = codes == 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(last) < codes ? last : codes - 1);
  std::memcpy(&d->correction, image + 4, 2);
  d->versionWord = versionWord;
  d->info.RecordingCode = -1;
  d->logging = ConversionLogOpen();
  Rewind(*d, 0);
  int count = 0;
  while (!d->endFlag && !d->noCodes) {
    const int r = DecodeStep<true>(*d);
    if (r >= kDecodeError) break;
    if (r == kDecodeEnd) ++count;
  }
  Rewind(*d, 0);
  *decoder = d;
  return count;
}

MeterImageDecoder* OpenSendModeDecoder(MeterBus* bus, uint8_t address, int32_t versionWord) {
  if (!bus) return nullptr;
  int16_t mode = 0;
  if (versionWord != -1 && versionWord != -2) {
    if (!bus->ReadDeviceMode(address, &mode) || mode < 0 || mode > 2) return nullptr;
  }
  Decoder* d = new (std::nothrow) Decoder;
  if (!d) return nullptr;
  d->sendMode = 1;
  d->bus = bus;
  d->address = address;
  d->versionWord = versionWord;
  d->deviceMode = mode;
  d->info.RecordingCode = -1;
  d->state = 1;
  return d;
}

void FreeMeterDecoder(MeterImageDecoder* decoder) { delete decoder; }

int NextDecodedSample(char* text, double* time, MeterSampleInfo* info, MeterImageDecoder* decoder) {
  text[0] = 0;
  if (!decoder) return kDecodeNoMemory;
  Decoder& d = *decoder;
  d.logging = ConversionLogOpen();
  if (d.sendMode && (d.versionWord == -1 || d.versionWord == -2)) {
    *time = 0;
    return d.bus->ReadAsciiValue(d.address, text, info) ? kDecodeSample : kDecodeNoMemory;
  }
  if (!d.sendMode && d.state == 2) return kDecodeEnd;
  d.blocksThisCall = 0;
  if (!d.sendMode && d.state == 0) {
    int count = -1;
    while (count < d.wanted) {
      if (d.endFlag || d.noCodes) {
        d.state = 2;
        return kDecodeEnd;
      }
      const int r = DecodeStep<true>(d);
      if (r >= kDecodeError) {
        d.state = 2;
        return r;
      }
      if (r == kDecodeEnd) ++count;
    }
    if (d.endFlag) {
      d.state = 2;
      return kDecodeEnd;
    }
    d.state = 1;
  }
  d.changed = 0;
  d.rawRead = 0;
  int r;
  for (;;) {
    r = DecodeStep<false>(d);
    if (r >= kDecodeEnd && !d.sendMode) d.state = 2;
    if (r >= kDecodeSample && r <= kDecodeEnd) {
      std::memcpy(info, &d.info, sizeof(MeterSampleInfo));
      *time = d.elapsed[d.subChannel] + d.baseOffset;
    }
    if (r != kDecodeSample) break;
    // The caller's 30 bytes hold any of the formatters' texts (at most 20).
    if (d.rawRead) {
      FormatRawValue(text, d.rawValue, &d.info, d.rawFactor, d.deviceMode);
      break;
    }
    if (FormatDecodedValue(text, static_cast<int32_t>(d.values[d.subChannel]), &d.info, d.deviceMode,
                           static_cast<uint32_t>(d.versionWord), d.correction, &d.elapsed[2]))
      break;
  }
  if (r == kDecodeSample && d.changed) r = kDecodeSampleChanged;
  if (r != kDecodeSample && r != kDecodeSampleChanged) text[0] = 0;
  return r;
}
