/*
 * Turns a channel's temporary stream back into timed samples. OpenWorkStream reads the header into
 * the channel's SourceSlots entry, and NextStreamSample then works from that entry, so opening
 * comes first. One record can give two results: the first is returned at once, the second waits in
 * the Held fields and is delivered by the next call without reading. The stream state says which
 * of the two is due and whether the last record was a value or a gap.
 */
#include "readout/work_stream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <utility>

#include "core/model/time_base.h"
#include "readout/meter_sample_info.h"
#include "readout/sample_fit.h"

// Several codes share a row. OpenWorkStream checks the code against 0..77 before it indexes the
// table.
const int16_t kStreamFunctionRows[78] = {
    0,   4,  6,  2,  9,  12, 9,  12, 17, 21, 26, 13, 13, 31,  31, 16, 16, 17, 22, 0,  0,  0,  31, 35, 38, 23,
    102, 36, 37, 0,  0,  0,  0,  43, 15, 22, 40, 44, 50, 46,  47, 48, 53, 56, 59, 61, 6,  96, 97, 56, 59, 63,
    31,  66, 72, 94, 78, 84, 90, 2,  53, 43, 53, 98, 99, 100, 95, 4,  26, 13, 13, 13, 13, 13, 13, 13, 13, 53};

// NextStreamSample doubles these: class 4 holds 5, so a mantissa change of up to 10 counts as
// small. Class 0 switches the test off, while class 1 passes just an unchanged value.
const int32_t kChangeThresholds[15] = {0, 0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

namespace {

// Times are differences of doubles, so a gap of exactly two steps may come out slightly short; the
// tolerance still counts it as two.
constexpr double kTolerance = 1e-7;

int16_t Int16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Builds the bits from the last byte down, so the little-endian file value is read the same on any
// host byte order.
double DoubleAt(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

bool ReadAll(StreamSource& in, void* buffer, int size) { return in.Read(buffer, size) == size; }

// An index outside the table falls back to entry 10, and no step is shorter than 0.0005, the
// smallest time distance used below.
double StreamStep(const SourceState& s) {
  const int rate = s.RateIndex >= 0 && s.RateIndex < kStreamIntervalCount ? s.RateIndex : 10;
  return kStreamIntervals[rate] < 0.0005 ? 0.0005 : kStreamIntervals[rate];
}

}  // namespace

int FileStreamSource::Read(void* buffer, int size) {
  if (!file_) return -1;
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), file_);
  // An error after some bytes were read still returns their count; -1 needs an error with nothing
  // read.
  if (n == 0 && std::ferror(file_)) return -1;
  return static_cast<int>(n);
}

int ReadStreamName(StreamSource& in, char* buffer, int size) {
  int n = 0;
  while (n < size - 1) {
    char c;
    if (in.Read(&c, 1) != 1 || c == 0) break;
    buffer[n++] = c;
  }
  if (size > 0) buffer[n] = 0;
  return n;
}

int OpenWorkStream(StreamSource& in, int channel, char* name, StreamErrorFn report) {
  if (channel < 0 || channel >= kSourceSlots) return 0;
  SourceState& s = SourceSlots()[channel];
  char buffer[kStreamNameRead];
  if (ReadStreamName(in, buffer, sizeof(buffer)) == 0) return 0;
  if (name) {
    std::strncpy(name, buffer, kChannelNameKept);
    name[kChannelNameKept] = 0;
  }
  uint8_t info[kMeterSampleInfoSize];
  if (!ReadAll(in, info, sizeof(info)) || !ReadAll(in, s.EntryHeader, kEntryHeaderSize)) return 0;
  const int code = Int16At(info + 2);
  if (code < 0 || code > 77) return report ? report(kStreamErrorFunction) : -1;
  s.FunctionRow = kStreamFunctionRows[code];
  int rate = Int16At(info + 4);
  const int changeClass = Int16At(info + 14);
  if (rate < 0 || rate >= kStreamIntervalCount || changeClass < 0 || changeClass > 14)
    return report ? report(kStreamErrorRate) : -1;
  // Rows 36 and 37 use rate index 4 whatever the header says, but a header rate out of range has
  // already failed above.
  if (s.FunctionRow == 36 || s.FunctionRow == 37) rate = 4;
  s.RateIndex = rate;
  s.ChangeClass = changeClass;
  s.StartDay = static_cast<uint8_t>(Int16At(info + 16) + 1);
  s.StartMonth = static_cast<uint8_t>(Int16At(info + 18) + 1);
  int year = Int16At(info + 20);
  // The stored year has two digits: 71 becomes 1971, 70 becomes 2070 and 5 becomes 2005. A result
  // from 1980 to 1989 is then raised to 1990, so 85 ends as 1990.
  year = year > 70 ? 1900 + year : 2000 + year;
  if (year >= 1980 && year <= 1989) year = 1990;
  s.StartYear = static_cast<int16_t>(year);
  s.StartHour = static_cast<uint8_t>(Int16At(info + 22));
  s.StartMinute = static_cast<uint8_t>(Int16At(info + 24));
  double seconds = DoubleAt(info + 26);
  if (!(seconds >= 0 && seconds < 256)) seconds = 0;  // NaN or beyond a stored minute
  const double whole = std::floor(seconds);
  s.StartSecond = static_cast<uint8_t>(whole);
  s.StartFraction = RoundToStep(seconds - whole, kStreamIntervals[rate]);
  s.TimeScale = 1.0;
  s.StreamState = kStreamOpened;
  s.Kind = kSourceWorkStream;
  s.PreviousTime = 0;
  return 1;
}

int NextStreamSample(StreamSource& in, int channel) {
  if (channel < 0 || channel >= kSourceSlots) return -1;
  SourceState& s = SourceSlots()[channel];
  const double step = StreamStep(s);
  // The call before returned the old value as a repeat; now the new value goes out at its own
  // time.
  if (s.StreamState == kStreamHeldAfterRepeat) {
    s.StreamState = kStreamNormal;
    s.NextTime = s.HeldTime;
    s.Mantissa = s.HeldMantissa;
    s.ExponentCode = s.ParsedExponentCode = s.HeldExponentCode;
    s.PreviousTime = s.NextTime;
    return 1;
  }
  // Only the time was put aside here, because the slot already holds the new value.
  if (s.StreamState == kStreamHeldAfterNoValue) {
    s.StreamState = kStreamNormal;
    s.NextTime = s.HeldTime;
    s.PreviousTime = s.NextTime;
    return 1;
  }
  for (;;) {
    uint8_t raw[8];
    const int got = in.Read(raw, 8);
    // No bytes at a record boundary is the normal end; 1 to 7 bytes mean a record cut short.
    if (got == 0) return 0;
    if (got != 8) return -1;
    s.NextTime = DoubleAt(raw) * s.TimeScale;
    char text[kStreamTextRead];
    if (ReadStreamName(in, text, sizeof(text)) == 0) return -1;
    const double gap = s.NextTime - s.PreviousTime;
    if (std::strcmp(text, "EF") == 0) {
      s.StreamState = kStreamAfterGap;
      return 2;
    }
    if (std::strcmp(text, "CL") == 0) {
      // A "CL" matters only directly after a normal value, so a run of markers opens one gap, and
      // row 36 ignores them.
      if (s.StreamState == kStreamNormal && s.FunctionRow != 36) {
        s.StreamState = kStreamAfterGap;
        const bool far = gap >= 0.0005 - kTolerance;
        s.PreviousTime = s.NextTime;
        if (far) return 1;  // the last value again, at the marker's time
      }
      continue;
    }
    // The previous value is saved before parsing overwrites it; the change test and the repeat
    // below need both.
    s.HeldMantissa = s.Mantissa;
    s.HeldExponentCode = s.ExponentCode;
    if (!ParseValueText(s, text)) {
      // A value that cannot be read (a damaged record, a logger's "---") is
      // no value at its time. Left out, it would leave its time to the
      // conversion, which fills it with a value made from the neighbours.
      // The next value is then taken as it comes, as the first of a stream.
      s.StreamState = kStreamOpened;
      s.PreviousTime = s.NextTime;
      return 2;
    }
    s.ExponentCode = s.ParsedExponentCode;
    // With a step of 1, a "CL" at 10 and a value at 15, this call returns no value at 10.0005 and
    // the next one returns the value at 15. Without it the gap would have no start of its own.
    if ((s.StreamState == kStreamAfterGap && gap >= 2 * step - kTolerance) ||
        (s.StreamState == kStreamNormal && s.FunctionRow == 36 && gap >= 0.001 - kTolerance)) {
      s.StreamState = kStreamHeldAfterNoValue;
      s.HeldTime = s.NextTime;
      s.NextTime = s.PreviousTime + 0.0005;
      return 2;
    }
    const int64_t change = std::llabs(static_cast<int64_t>(s.Mantissa) - s.HeldMantissa);
    // Mantissas can be compared only under equal exponent codes; a change of exponent is never
    // small.
    const bool smallChange = s.ExponentCode == s.HeldExponentCode && s.ChangeClass != 0 &&
                             change <= 2 * static_cast<int64_t>(kChangeThresholds[s.ChangeClass % 15]);
    if (s.StreamState != kStreamNormal || s.RateIndex > 19 || s.SourceSubtype == kSubtypeTextImage ||
        (s.SourceSubtype == kSubtypeBusMeter && s.FunctionRow == 31) || gap < 2 * step - kTolerance ||
        smallChange) {
      s.StreamState = kStreamNormal;
      s.PreviousTime = s.NextTime;
      return 1;
    }
    // A changed value after at least two intervals: the previous value is
    // repeated at the last grid point before the new sample.
    s.StreamState = kStreamHeldAfterRepeat;
    // With a step of 1 and a new sample at 15.4, the old value is repeated at 15. A sample at 15
    // itself is on the grid, so the repeat moves back one step to 14.
    double t = FloorTime(s.NextTime / step) * step;
    if (s.NextTime - t < 0.0005 - kTolerance) t = s.NextTime - step;
    if (t < s.PreviousTime + 0.0005 - kTolerance) t = s.PreviousTime + 0.0005;
    s.HeldTime = s.NextTime;
    // After the swap the slot shows the old value for this call, and the Held fields keep the new
    // one for the next.
    std::swap(s.Mantissa, s.HeldMantissa);
    std::swap(s.ExponentCode, s.HeldExponentCode);
    s.ParsedExponentCode = s.ExponentCode;
    s.NextTime = t;
    return 3;
  }
}
