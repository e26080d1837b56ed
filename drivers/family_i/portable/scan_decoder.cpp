// The scanner memory decoder (see scan_decoder.h).
#include "drivers/family_i/portable/scan_decoder.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/le_bytes.h"

void (*ScanDecoderTrace)(const char* text) = nullptr;

namespace {

const double kIntervals[16] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 0, 0};
const int kShifts[15] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const char kNameAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
const char* const kUnits[36] = {"---", "V",   "V",   "V",   "A",    "A",   "A",   "A",   "Ohm",
                                "F",   "dB",  "Hz",  "Hz",  "---",  "---", "V",   "V",   "Ohm",
                                "oC",  "---", "---", "---", "---",  "---", "---", "V",   "V---",
                                "---", "---", "---", "---", "---",  "A",   "???", "???", ""};
constexpr int kMaxFunction = 35;
constexpr int kMaxShiftIndex = 14;

// A missing nibble in the middle of an item: the item is broken.
constexpr int kMissing = -1;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  if (!ScanDecoderTrace) return;
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ScanDecoderTrace(line);
}

class Decoder {
 public:
  Decoder(ScanDecoderCtx& ctx, ScanImage image, ScanBlockSource* source)
      : c_(ctx), d_(ctx.d), image_(image), source_(source) {}

  void Reset() {
    std::memset(&d_, 0, sizeof d_);
    d_.work.recording = -1;
    for (int i = 0; i < 4; ++i) {
      d_.channels[i].pending = -1;
      d_.channels[i].count = -1;
      d_.work.setCode[i] = -1;
    }
    d_.timePending = -1;
    d_.timeCount = -1;
    d_.origin = -1;
    d_.endFlag = !c_.sendMode && c_.lastNibble < 0;
  }

  // One step of the stream: a reading (1), a marker (3), a header of a new
  // recording or the end of the selected one (4), no data yet (0), the end of
  // the image or a format error (5), a block failure (7 to 10).
  int Step() {
    if (!c_.sendMode && c_.state == 1 && d_.endFlag) return kScanEnd;
    for (;;) {
      // Data that ends between two items (after a count change, a time tag
      // or a page skip on the last page) ends normally; only an item cut
      // short is a format error.
      if (!c_.sendMode && d_.endFlag) return c_.state == 1 ? kScanEnd : kScanNoData;
      int t = 0;
      const int got = Nibble(&t);
      if (got != 1) return NoNibble(got);
      if (t <= 7) return Reading(t);
      if (t == 11) return HeaderSeen() ? kScanMarker : kScanFormatError;
      if (t == 12 || t == 13) {
        if (!HeaderSeen()) return kScanFormatError;
        AdjustPending(t == 12 ? 1 : -1);
        continue;
      }
      if (t == 14) {
        const int r = TimeTag();
        if (r != 0) return r;
        continue;
      }
      if (t <= 10) {
        if (!HeaderSeen()) return kScanFormatError;
        if (t == 8 && d_.work.rateIndex == 0) {
          // At the fastest rate code 8 marks a missing sample of the channel.
          if (d_.work.interval == 0) return kScanFormatError;
          d_.channels[Channel()].time += d_.work.interval;
        } else {
          d_.newRecord = 1;
          d_.work.channel = (Channel() + t - 7) % 4;
        }
        continue;
      }
      const int r = Escape();
      if (r >= 0) return r;
    }
  }

 private:
  int Channel() const { return d_.work.channel & 3; }
  bool HeaderSeen() const { return d_.work.recording >= 0; }

  // 1 a nibble, 0 none (no data yet in send mode, the end in image mode),
  // or a block failure code 7 to 10.
  int Nibble(int* t) {
    if (c_.sendMode) {
      if (static_cast<int32_t>(d_.position) >= c_.bufferNibbles) {
        // A few blocks per call at most: the caller asks again later.
        if (++fetches_ > 4) return 0;
        const int r = FetchBlock();
        if (r != 1) return r;
      }
      const uint8_t b = c_.buffer[d_.position / 2];
      *t = (d_.position & 1) ? b >> 4 : b & 15;
      ++d_.position;
      Trace("%1X", *t);
      return 1;
    }
    if (d_.endFlag || static_cast<int64_t>(d_.position) > c_.lastNibble) {
      d_.endFlag = 1;
      return 0;
    }
    const uint8_t b = image_.data[4 + d_.position / 2];
    *t = (d_.position & 1) ? b >> 4 : b & 15;
    ++d_.position;
    if (static_cast<int64_t>(d_.position) > c_.lastNibble) d_.endFlag = 1;
    Trace("%1X", *t);
    return 1;
  }

  int FetchBlock() {
    if (!source_) return 0;
    int reset = 0;
    int r = 0;
    // A time-out or a failed check is asked for once more.
    for (int call = 0; call < 2; ++call) {
      reset = 0;
      r = source_->ReadMemoryBlock(c_.buffer, &reset);
      if (r != -3 && r != -4) break;
    }
    if (r < -4) r = -2;
    if (r < 0) return kScanBlockFailed - 1 - r;
    if (r > 2 * kScanSendBufferBytes) r = 2 * kScanSendBufferBytes;
    // The scanner offers its current block again as it grows: the new
    // nibbles begin where the previous block ended, or at 0 after a reset.
    int from = reset ? 0 : c_.previousCount;
    if (from > r) from = r;
    c_.bufferNibbles = r;
    c_.previousCount = r;
    d_.position = static_cast<uint32_t>(from);
    return from < r ? 1 : 0;
  }

  int NoNibble(int got) {
    if (got >= kScanBlockFailed) return got;
    return c_.sendMode ? kScanNoData : kScanFormatError;
  }

  // A nibble inside an item: kMissing when there is none.
  int Need() {
    int t = 0;
    const int got = Nibble(&t);
    if (got == 1) return t;
    last_failure_ = got >= kScanBlockFailed ? got : kScanFormatError;
    return kMissing;
  }

  int Number(int nibbles, int* out) {
    int v = 0;
    for (int i = 0; i < nibbles; ++i) {
      const int t = Need();
      if (t == kMissing) return 0;
      v |= t << (4 * i);
    }
    *out = v;
    return 1;
  }

  void AdjustPending(int delta) {
    auto adjust = [delta](int16_t& pending, int16_t current) {
      int v = (pending >= 0 ? pending : current) + delta;
      if (delta < 0 && v < 1) v = 1;
      if (v > 0x7FFF) v = 0x7FFF;
      pending = static_cast<int16_t>(v);
    };
    for (ScanChannelState& ch : d_.channels) adjust(ch.pending, ch.count);
    adjust(d_.timePending, d_.timeCount);
  }

  void SetAllPending(int value) {
    for (ScanChannelState& ch : d_.channels) ch.pending = static_cast<int16_t>(value);
    d_.timePending = static_cast<int16_t>(value);
  }

  // The escape 15 x. Returns a result, or -1 to go on with the stream.
  int Escape() {
    const int x = Need();
    if (x == kMissing) return last_failure_;
    if (x <= 5) {
      if (!HeaderSeen()) return kScanFormatError;
      SetAllPending(x + 1);
      return -1;
    }
    if (x == 6) {
      if (!HeaderSeen()) return kScanFormatError;
      const int y = Need();
      if (y == kMissing) return last_failure_;
      if (y == 15) {
        SkipPage();
      } else if (y == 12) {
        SetAllPending(8);
      } else {
        ScanChannelState& ch = d_.channels[Channel()];
        if (d_.work.setCode[Channel()] != -1) d_.newRecord = 1;
        d_.work.setCode[Channel()] = y;
        ch.valid = 0;
        const int extra = Need();
        if (extra == kMissing) return last_failure_;
        d_.work.extraNibble = extra;
        ch.count = 6;
        ch.pending = -1;
      }
      return -1;
    }
    if (x == 7) {
      const int r = Header();
      if (r == 0) return last_failure_ ? last_failure_ : kScanFormatError;
      return r == 2 ? kScanEnd : -1;
    }
    return Reading(x);
  }

  // The rest of the memory page is unused: go on at the start of the next
  // page. The page is the one after the nibble just read, so the position
  // never goes back and every skip moves on.
  void SkipPage() {
    if (c_.sendMode) {
      // A send-mode block holds no page of its own: drop what is left of it.
      d_.position = static_cast<uint32_t>(c_.bufferNibbles);
      return;
    }
    const int64_t next = (static_cast<int64_t>(d_.position - 1) / kScanPageNibbles + 1) * kScanPageNibbles;
    if (next > c_.lastNibble) {
      d_.endFlag = 1;
      return;
    }
    d_.position = static_cast<uint32_t>(next);
  }

  // A reading whose first nibble is given, of the current channel.
  int Reading(int first) {
    const int c = Channel();
    ScanChannelState& ch = d_.channels[c];
    if (!HeaderSeen() || d_.work.setCode[c] < 0 || ch.count < 1 || ch.count > 6) return kScanFormatError;
    if (ch.pending > 0) {
      ch.count = ch.pending;
      for (ScanChannelState& other : d_.channels) other.pending = -1;
      d_.timePending = -1;
    }
    // Slots a shorter reading does not fill count as 0: a difference never
    // takes the high nibbles of the difference before it.
    std::memset(ch.slots, 0, sizeof ch.slots);
    ch.slots[0] = static_cast<uint8_t>(first);
    for (int i = 1; i < ch.count; ++i) {
      const int t = Need();
      if (t == kMissing) return last_failure_;
      if (i < 6) ch.slots[i] = static_cast<uint8_t>(t);
    }
    uint32_t q = 0;
    for (int i = 0; i < 6; ++i) q |= static_cast<uint32_t>(ch.slots[i]) << (4 * i);
    int64_t number = static_cast<int64_t>(q / 2) << kShifts[d_.work.shiftIndex];
    if (ch.slots[0] & 1) number = -number;
    if (ch.valid) {
      ch.reading += number;
    } else {
      ch.reading = number;
      ch.valid = 1;
      ch.count = 1;
      std::memset(ch.slots, 0, sizeof ch.slots);
    }
    if (!ch.timeSet) {
      if (d_.work.interval == 0) return kScanFormatError;
      ch.time += d_.work.interval;
    }
    ch.timeSet = 0;
    return kScanReading;
  }

  // 2 new recording, 1 continuation, 0 format error or missing nibble.
  int Header() {
    d_.freshHeader = 0;
    d_.continuation = 0;
    last_failure_ = 0;
    int number = 0, headerByte = 0, rate = 0, shift = 0, day = 0, month = 0, year = 0;
    int function[4] = {};
    char name[6] = {};
    if (!Number(3, &number)) return 0;
    for (int i = 0; i < 5; ++i) {
      int code = 0;
      if (!Number(2, &code)) return 0;
      name[i] = code < 37 ? kNameAlphabet[code] : ' ';
    }
    int high = Need(), low = Need();
    if (high == kMissing || low == kMissing) return 0;
    headerByte = high << 4 | low;
    for (int i = 0; i < 4; ++i) {
      if (!Number(2, &function[i])) return 0;
      if (function[i] > kMaxFunction) return 0;
    }
    if (!Number(1, &rate) || !Number(1, &shift) || !Number(2, &day) || !Number(1, &month) || !Number(2, &year))
      return 0;
    // The shift table has 15 entries; index 15 has no shift.
    if (shift > kMaxShiftIndex) return 0;

    ScanWorkRecord& w = d_.work;
    const bool continuation = number == w.recording;
    w.recording = number;
    std::memcpy(w.name, name, sizeof w.name);
    w.headerByte = static_cast<int16_t>(headerByte);
    for (int i = 0; i < 4; ++i) {
      w.function[i] = function[i];
      std::snprintf(w.unit[i], sizeof w.unit[i], "%s", kUnits[function[i]]);
    }
    w.rateIndex = rate;
    w.interval = kIntervals[rate];
    w.shiftIndex = shift;
    Trace("\r\ndate %02d.%02d.%02d\r\n", day + 1, month + 1, year);
    d_.origin = -1;
    d_.headerDay = day;
    d_.headerMonth = month;
    d_.headerYear = year;
    if (continuation) {
      d_.continuation = 1;
    } else {
      w.startDay = day;
      w.startMonth = month;
      w.startYear = year;
    }
    d_.freshHeader = 1;
    w.channel = 0;
    for (int i = 0; i < 4; ++i) {
      w.setCode[i] = -1;
      d_.channels[i].pending = -1;
      d_.channels[i].count = -1;
    }
    d_.timeSkip = rate <= 1 ? 0 : rate > 5 ? 2 : 1;
    d_.timeCount = static_cast<int16_t>(8 - d_.timeSkip);
    d_.timePending = -1;
    return continuation ? 1 : 2;
  }

  // Days since 1970-01-01 of a header date (day minus 1, month 0 to 11, year
  // modulo 100 with years below 70 in 2000 and later). Out-of-range months
  // and days simply count on.
  static int64_t DayNumber(int day, int month, int year) {
    int64_t y = year < 70 ? 2000 + year : 1900 + year;
    y += month / 12;
    const int m = month % 12 + 1;
    // Days from the civil date (proleptic Gregorian).
    const int64_t yy = m <= 2 ? y - 1 : y;
    const int64_t era = yy / 400;
    const int64_t yoe = yy - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + day;
  }

  // The time tag 14: 0 done, else a result.
  int TimeTag() {
    if (!HeaderSeen()) return kScanFormatError;
    if (d_.timePending > 0) {
      d_.timeCount = d_.timePending;
      for (ScanChannelState& ch : d_.channels) ch.pending = -1;
      d_.timePending = -1;
    }
    if (d_.timeCount < 1) return kScanFormatError;
    // The eight time nibbles have no room for more.
    if (d_.timeSkip + d_.timeCount > 8) return kScanFormatError;
    int16_t* t = d_.timeNibbles;
    for (int i = 0; i < d_.timeSkip; ++i) t[i] = 0;
    for (int i = 0; i < d_.timeCount; ++i) {
      const int v = Need();
      if (v == kMissing) return last_failure_;
      t[d_.timeSkip + i] = static_cast<int16_t>(v);
    }
    const double seconds = t[0] / 256.0 + t[1] / 16.0 + t[2] + 16 * t[3];
    const int minutes = t[4] + 16 * t[5];
    const int hours = t[6] + 16 * t[7];
    const double tod = seconds + 60.0 * minutes + 3600.0 * hours;
    Trace("\r\ntime %d %2d:%2d:%02d.%03d\r\n", d_.timeCount, hours, minutes, static_cast<int>(seconds),
          static_cast<int>((seconds - std::floor(seconds)) * 1000));
    if (d_.freshHeader) d_.timeCount = 1;
    ScanWorkRecord& w = d_.work;
    if (d_.origin == -1) {
      d_.origin = tod;
      if (!d_.continuation) {
        d_.timeBase = 0;
        w.startSeconds = seconds;
        w.startMinute = minutes;
        w.startHour = hours;
      } else {
        const double start = DayNumber(w.startDay, w.startMonth, w.startYear) * 86400.0 + w.startHour * 3600.0 +
                             w.startMinute * 60.0 + w.startSeconds;
        const double here = DayNumber(d_.headerDay, d_.headerMonth, d_.headerYear) * 86400.0 + hours * 3600.0 +
                            minutes * 60.0 + seconds;
        d_.timeBase = here - start;
      }
      for (ScanChannelState& ch : d_.channels) ch.time = 0;
    }
    ScanChannelState& ch = d_.channels[Channel()];
    const double x = ch.time + d_.origin;
    double days = x >= 86400 ? std::floor(x / 86400) : 0;
    const double rest = x - days * 86400;
    // A tag earlier in the day than the running time (beyond two intervals)
    // lies after midnight.
    if (rest - 2 * w.interval > tod) days += 1;
    ch.time = days * 86400 + tod - d_.origin;
    d_.freshHeader = 0;
    ch.timeSet = 1;
    return 0;
  }

  ScanDecoderCtx& c_;
  ScanDecodeState& d_;
  ScanImage image_;
  ScanBlockSource* source_;
  int last_failure_ = kScanFormatError;
  int fetches_ = 0;
};

// Index of the last nibble that both the image's word and its length allow.
int32_t LastNibble(ScanImage image) {
  const uint32_t word = GetLE32(image.data) & 0x7FFFFFFFu;
  const int64_t room = 2 * (static_cast<int64_t>(image.size) - 4) - 1;
  return static_cast<int32_t>(word < room ? word : room);
}

}  // namespace

int ScanStartConvert(ScanDecoderCtx* ctx, ScanImage image, int kept, uint8_t* flags, int flagsSize) {
  if (flags && flagsSize > 0) std::memset(flags, 0, static_cast<size_t>(flagsSize));
  ctx->kept = kept;
  if (!image.data || image.size < 4 || !(GetLE32(image.data) & 0x80000000u)) return -2;
  ctx->sendMode = 0;
  ctx->lastNibble = LastNibble(image);
  Decoder dec(*ctx, image, nullptr);
  dec.Reset();
  ctx->state = 0;
  int count = 0;
  while (!ctx->d.endFlag) {
    const int r = dec.Step();
    if (r == kScanReading && count > 0 && flags && flagsSize >= count)
      flags[count - 1] |= static_cast<uint8_t>(1 << (ctx->d.work.channel & 3));
    if (r > kScanEnd) break;
    if (r == kScanEnd) ++count;
  }
  ScanSelectRecording(ctx, 0);
  return count;
}

void ScanSelectRecording(ScanDecoderCtx* ctx, int recording) {
  if (ctx->sendMode) return;
  Decoder(*ctx, ScanImage{nullptr, 0}, nullptr).Reset();
  ctx->state = 0;
  ctx->selected = recording;
}

void ScanStartBlockConvert(ScanDecoderCtx* ctx, uintptr_t port, uint8_t address, int kept) {
  ctx->source = port;
  ctx->address = address;
  ctx->kept = kept;
  ctx->sendMode = 1;
  ctx->state = 1;
  Decoder(*ctx, ScanImage{nullptr, 0}, nullptr).Reset();
}

int ScanNextConvert(ScanDecoderCtx* ctx, ScanImage image, ScanBlockSource* source, char* text, double* time,
                    ScanWorkRecord* record) {
  if (ctx->state == 2) return kScanEnd;
  if (!ctx->sendMode) {
    // The image may have changed size since the start call.
    if (!image.data || image.size < 4) return kScanBadHandle;
    const int32_t last = LastNibble(image);
    if (last < ctx->lastNibble) ctx->lastNibble = last;
  }
  Decoder dec(*ctx, image, source);
  if (ctx->state == 0) {
    int k = -1;
    for (;;) {
      if (ctx->d.endFlag) {
        ctx->state = 2;
        return kScanEnd;
      }
      const int r = dec.Step();
      if (r > kScanEnd) {
        ctx->state = 2;
        return r;
      }
      if (r == kScanEnd && ++k == ctx->selected) break;
    }
    ctx->state = 1;
  }
  ctx->d.newRecord = 0;
  const int r = dec.Step();
  if (r > kScanMarker && !ctx->sendMode) ctx->state = 2;
  if (r == kScanFormatError && ctx->sendMode) {
    // Start afresh on a clean stream: the scanner begins a new block.
    ctx->bufferNibbles = 0;
    ctx->previousCount = 0;
    ctx->state = 1;
    dec.Reset();
    if (source) source->RestartSendMode();
  }
  if (r >= kScanReading && r <= kScanEnd) {
    const ScanDecodeState& d = ctx->d;
    if (record) std::memcpy(record, &d.work, sizeof *record);
    if (time) *time = d.channels[d.work.channel & 3].time + d.timeBase;
    if (text) text[0] = 0;
  }
  if (r != kScanReading) return r;
  const ScanDecodeState& d = ctx->d;
  const int c = d.work.channel & 3;
  if (text) FormatScanValue(d.channels[c].reading, d.work.function[c], d.work.setCode[c], text, kScanValueTextSize);
  return d.newRecord ? kScanNewRecord : kScanReading;
}

void FormatScanValue(int64_t value, int function, int setCode, char* text, size_t size) {
  if (!text || size == 0) return;
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const unsigned marks = static_cast<unsigned>((m >> 12) & 0xFF);
  // Twelve integer digits at most: more cannot come from a scanner and
  // would not fit the caller's text.
  if (marks == 0xFF || (m >= 900001 && m <= 999999) || m > 999999999999ull) {
    std::snprintf(text, size, "OL");
    return;
  }
  if (marks == 0xF8) {
    std::snprintf(text, size, "OT");
    return;
  }
  const int y = setCode;
  int p = 3;
  switch (function) {
    case 1: case 2: case 3: case 15: case 16: case 25: case 26: p = y - 1; break;
    case 4: case 5: case 6: case 7: case 33: p = y - 3; break;
    case 8: case 17: p = y + 2; break;
    case 9: p = y - 8 >= -1 ? -2 : y - 8; break;
    case 10: p = 2; break;
    case 11: case 12: p = y + 3; break;
    case 18:
      while (m > 999999) m /= 10;
      p = 4;
      break;
    default: p = 3; break;
  }
  int e = 0;
  if (function != 18) {
    while (p > 3) {
      p -= 3;
      e += 3;
    }
    while (p <= 0) {
      p += 3;
      e -= 3;
    }
  }
  uint64_t scale = 1;
  for (int i = 0; i < 6 - p; ++i) scale *= 10;
  int n = std::snprintf(text, size, "%c%0*llu.%0*llu", value < 0 ? '-' : '+', p,
                        static_cast<unsigned long long>(m / scale), 6 - p, static_cast<unsigned long long>(m % scale));
  if (e != 0 && n >= 0 && static_cast<size_t>(n) < size)
    std::snprintf(text + n, size - static_cast<size_t>(n), "E%c%d", e < 0 ? '-' : '+', e < 0 ? -e : e);
}
