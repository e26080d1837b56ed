/*
 * Reads a text memory image as recordings and their samples. Opening checks the header and walks
 * the text once to count the recordings; selecting one walks it again and leaves the read position
 * on that recording's keyword line; each sample call then moves on line by line until it has a
 * data line or the recording ends. The context carries position, model, rate and keyword row
 * between these calls, so a recording must be selected before its samples are read. The installed
 * host supplies rates, value texts and the clock.
 */
#include "readout/text_image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/model/channel_model.h"
#include "core/model/civil_date.h"
#include "core/model/time_base.h"
#include "protocols/line_protocol.h"
#include "readout/readout_state.h"
#include "readout/sample_fit.h"

namespace {

// The three keyword tables; a row matches when its keyword begins the text.
const TextKeywordRow kLineMeterRows[] = {
    {"VDC", "V DC", 1, 0, 0},
    {"VAC", "V AC", 3, 0, 0},
    {"IDC", "A DC", 4, 0, 0},
    {"IAC", "A AC", 33, 0, 0},
    {"FREQ", "Hz", 12, 0, 0},
    {"RMili", "Ohm", 37, 0, 0},
    {"RMega", "Ohm", 8, 0, 0},
    {"R", "Ohm", 8, 0, 0},
    {"SHOR", "Ohm v", 8, 0, 0},
    {"CAP", "F", 9, 0, 0},
    {"D", "V D", 15, 0, 0},
    {"TEMP F",
     "\xB0"
     "F",
     36, 0, 0},
    {"TEMP",
     "\xB0"
     "C",
     35, 0, 0},
};
const TextKeywordRow kModel12Rows[] = {
    {"VDC", "V DC", 1, 0, 0},
    {"VAC", "V AC", 3, 0, 0},
    {"IDC", "A DC", 4, 0, 0},
    {"IAC", "A AC", 33, 0, 0},
    {"FREQ", "Hz", 12, 0, 0},
    {"R", "Ohm", 8, 0, 0},
    {"SHOR", "Ohm", 8, 0, 0},
    {"D", "V Dio", 15, 0, 0},
    {"CAP", "F", 9, 0, 0},
    {"TEMP F",
     "\xB0"
     "F",
     36, 0, 0},
    {"TEMP",
     "\xB0"
     "C",
     35, 0, 0},
};
// The first matching row wins, so VACDC stands before VAC, and FREQ_VACDC before FREQ_VAC and
// FREQ. In the reverse order the shorter keyword would take the longer one's lines.
const TextKeywordRow kFamilyRRows[] = {
    {"VDC", "V dc", 1, 0, 0},
    {"VACDC", "V acdc", 2, 0, 0},
    {"VAC", "V ac", 3, 0, 0},
    {"IDC", "A dc", 4, 0, 0},
    {"IACDC", "A acdc", 5, 0, 0},
    {"IAC", "A ac", 33, 0, 0},
    {"FREQ_VACDC", "Hz Vacdc", 70, 0, 0},
    {"FREQ_VAC", "Hz Vac", 69, 0, 0},
    {"FREQ_IACDC", "Hz Aacdc", 72, 0, 0},
    {"FREQ_IAC", "Hz Aac", 71, 0, 0},
    {"FREQ_CLIP_ACDC", "Hz", 74, 0, 0},
    {"FREQ_CLIP_AC", "Hz", 73, 0, 0},
    {"FREQ_ICLIP_ACDC", "Hz", 76, 0, 0},
    {"FREQ_ICLIP_AC", "Hz", 75, 0, 0},
    {"FREQ", "Hz", 12, 0, 0},
    {"RES", "Ohm", 8, 0, 0},
    {"BUZ", "Ohm", 8, 0, 0},
    {"DIO", "V", 15, 0, 0},
    {"CAP", "F", 9, 0, 0},
    {"TEMP F",
     "\xB0"
     "F",
     36, 0, 0},
    {"TEMP",
     "\xB0"
     "C",
     35, 0, 0},
    {"DUTY", "%", 34, 0, 0},
    {"RSL", "Ohm Rsl", 38, 0, 0},
    {"LEN", "km", 39, 0, 0},
    {"VISO", "V Iso", 40, 0, 0},
    {"RISO", "MOhm Iso", 41, 0, 0},
    {"CLIP_DC", "A dc", 43, 0, 0},
    {"CLIP_ACDC", "A acdc", 44, 0, 0},
    {"CLIP_AC", "A ac", 42, 0, 0},
    {"DB_VACDC", "dB", 68, 0, 0},
    {"DB", "dB", 10, 0, 0},
    {"ICLIP_AC", "A ac", 33, 0, 0},
    {"RPM", "RPM", 45, 0, 0},
    {"MAINS", "V acdc", 46, 0, 0},
    {"EVENTS_AC", "V ac", 47, 0, 0},
    {"EVENTS_DC", "V dc", 48, 0, 0},
    {"ICLIP_DC", "A dc", 43, 0, 0},
    {"ICLIP_ACDC", "A acdc", 44, 0, 0},
    {"COND", "S", 51, 0, 0},
    {"PWR", "W ", 14, 0, 0},
    {"PWR_ICLIP", "W Clip", 52, 0, 0},
    {"HARM_VOLT", "V ac", 59, 0, 0},
    {"HARM_CLIP", "A", 60, 0, 0},
    {"HARM_CURR", "A AC", 61, 0, 0},
    {"HARM_ICLIP", "A", 62, 0, 0},
    {"EVENTS_VDC", "VE dc", 65, 0, 0},
    {"EVENTS_VAC", "VE ac", 26, 0, 0},
    {"EVENTS_S", "VE s", 66, 0, 0},
    {"MAINS", "V dc", 67, 0, 0},
};
// TableOf repeats this count as a literal; the check stops the build when rows are added or
// removed without it.
static_assert(sizeof(kFamilyRRows) / sizeof(kFamilyRRows[0]) == 49, "49 family R rows");

struct KeywordTable {
  const TextKeywordRow* rows;
  int count;
};

KeywordTable TableOf(int model) {
  // Model 12 is tested first because it also lies within 2..15, the range of the family R table.
  if (model == 12) return {kModel12Rows, 11};
  if (model < 2 || model > 15) return {kLineMeterRows, 13};
  return {kFamilyRRows, 49};
}

// Three-letter codes of the family R markers, model codes 2..15.
const char* const kModelMarkers[14] = {
    "RECVXL:", "RECVXA:", "RECVXB:", "RECVXC:", "RECVXD:", "RECVXE:", "RECVXF:",
    "RECVXG:", "RECVXH:", "RECVXI:", "RECVXJ:", "RECVMV:", "RECVMP:", "RECVXK:"};

enum : size_t { kLineSize = 256, kWordSize = 64 };

TextImageHost DefaultHost;
// Not null at any time, since SetTextImageHost puts the default back for a null pointer. The host
// is not owned here.
TextImageHost* Host = &DefaultHost;

char NameBuffer[kTextNameSize];

bool IsIgnoredWord(const char* w) {
  return !std::strcmp(w, "P:") || !std::strcmp(w, "C:") || !std::strcmp(w, "T:") || !std::strcmp(w, "H:") ||
         !std::strcmp(w, "CLIP:");
}

bool StartsWithDigit(const char* w) { return *w >= '0' && *w <= '9'; }

// Zero-based column of the letter S that marks the start of a recording in a keyword line. Model 0
// has no such column and gets -1.
int StartFlagColumn(int model) {
  if (model == 1) return 32;
  if (model == 13 || model == 14) return 38;
  if (model >= 2 && model <= 15) return 33;
  return -1;
}

bool StartFlag(const char* line, int model) {
  // The length is checked before the column is read, because a line may end earlier.
  const int column = StartFlagColumn(model);
  return column >= 0 && std::strlen(line) > static_cast<size_t>(column) && line[column] == 'S';
}

// The keyword row of a keyword line (temperature rule applied), or -1.
int MatchKeyword(const char* line, const char* firstWord, size_t wordEnd, int model) {
  // After "M:" the text to match begins at wordEnd, which CutWord has already moved past the
  // blanks: in "M: VDC" it is 3, the V.
  const char* text = !std::strcmp(firstWord, "M:") ? line + wordEnd : line;
  const KeywordTable t = TableOf(model);
  for (int i = 0; i < t.count; ++i) {
    const size_t n = std::strlen(t.rows[i].keyword);
    if (std::strncmp(text, t.rows[i].keyword, n) != 0) continue;
    // A Celsius match becomes the Fahrenheit row when " F" occurs anywhere in the line, so the
    // mark need not follow the keyword directly.
    if (model != 0 && t.rows[i].code == 35 && std::strstr(line, " F")) {
      for (int j = 0; j < t.count; ++j)
        if (t.rows[j].code == 36) return j;
    }
    return i;
  }
  return -1;
}

bool IsKeywordLine(const char* firstWord, int model) {
  // Model 0 announces functions by "M:" alone. In the other models every word that doesn't start
  // with a digit counts, an empty one included, so data lines have to begin with their date's
  // digit.
  return !std::strcmp(firstWord, "M:") || (model != 0 && !StartsWithDigit(firstWord));
}

const char* Text(const TextReadingContext& c) { return reinterpret_cast<const char*>(c.image); }

// Seconds since 1601 as the program counts them, or false for a time the
// system would refuse.
bool FileTimeSeconds(const SystemTimeParts& t, double* seconds) {
  // February has 29 here; the leap year test below refuses the 29th in other years. The month is
  // range-checked before it indexes the table.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.milliseconds > 999)
    return false;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  if (t.day > kDays[t.month - 1] || (t.month == 2 && t.day == 29 && !leap)) return false;
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(1601, 1, 1);
  // Ticks of 100 ns, the unit of a Windows file time: one millisecond is 10000 of them.
  const uint64_t ticks =
      static_cast<uint64_t>(
          ((days * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * 1000 + t.milliseconds)) *
      10000u;
  // The halves are weighted separately. The constant makes each step of the high half 1e-7 s
  // short; in a difference of two times nearly all of this cancels.
  const uint32_t low = static_cast<uint32_t>(ticks);
  const uint32_t high = static_cast<uint32_t>(ticks >> 32);
  // The program's own constant: 429.4967295, not 2^32 x 1e-7.
  *seconds = low * 1e-7 + high * 429.4967295;
  return true;
}

// Reads "dd.mm.yy" and "hh:mm:ss[,f]"; false when either word is malformed.
bool ReadDateTime(const char* date, const char* time, int* dmy, int* hm, double* sec) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Both lengths are checked first, as the fixed positions up to 7, and time[8], are read below.
  if (std::strlen(date) < 8 || std::strlen(time) < 8) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!digit(date[i]) || !digit(time[i])) return false;
  if (date[2] != '.' || time[2] != ':' || time[5] != ':') return false;
  if (time[8] != 0 && time[8] != ',') return false;
  char d[9];
  std::snprintf(d, sizeof(d), "%.8s", date);  // dd.mm.yy: longer numbers would not fit an int
  // Also checks the second point of the date, whose position the tests above leave out: without it
  // fewer than three numbers are read.
  if (std::sscanf(d, "%d.%d.%d", &dmy[0], &dmy[1], &dmy[2]) != 3) return false;
  char t[kWordSize];
  std::snprintf(t, sizeof(t), "%s", time);
  // The files write a decimal comma, while %lf expects a point in the C locale: "12:30:05,5" gives
  // 5.5 seconds.
  if (t[8] == ',') t[8] = '.';
  return std::sscanf(t, "%d:%d:%lf", &hm[0], &hm[1], sec) == 3;
}

}  // namespace

void TextImageHost::LocalTime(SystemTimeParts* now) {
  TimeParts t;
  DateParts d;
  GetLocalTimeParts(&t, &d);
  *now = {};
  now->year = static_cast<uint16_t>(d.year);
  now->month = static_cast<uint16_t>(d.month);
  now->day = static_cast<uint16_t>(d.day);
  now->hour = static_cast<uint16_t>(t.hour);
  now->minute = static_cast<uint16_t>(t.minute);
  now->second = static_cast<uint16_t>(t.second);
}

// 0 means that the word is not a known rate; SelectTextRecording then reads it as a number.
int TextImageHost::FindRate(int, const char*, double*) { return 0; }

void TextImageHost::FormatAsciiValue(const char* word, char* text, int size, int, int) {
  // The meters write an overload as 0.32E+38, a negative one with its sign.
  if (std::strstr(word, "E+38")) {
    std::snprintf(text, size, "%s", word[0] == '-' ? "-OL" : "OL");
    return;
  }
  // A number keeps its six significant digits: the loggers write 15.1234 V
  // as "0.151234E+02", whose leading zero would take one of the display's
  // digits. The memories give each value in its keyword row's unit with all
  // its digits: no power offset, and no lowest power but the smallest
  // exponent of a value text. A word that is no number stays as it is, no
  // value at its time (an empty text would repeat the value before it).
  char number[32];
  const int limit = ChannelModel().Display.RangeBaseDigit;
  if (FormatValueWord(word, number, -kValueTextMaxExponent, 0, limit))
    std::snprintf(text, size, "%s", number);
  else
    std::snprintf(text, size, "%s", word);
}

void SetTextImageHost(TextImageHost* host) { Host = host ? host : &DefaultHost; }

const char* TextModelMarker(int model) {
  return model >= 2 && model <= 15 ? kModelMarkers[model - 2] : nullptr;
}

const char* FindTextInBlock(const char* block, const char* text, size_t length) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > length) return nullptr;
  // A bounded search rather than strstr, because the block may contain NUL bytes and needs no
  // terminator.
  for (size_t i = 0; i + n <= length; ++i)
    if (block[i] == text[0] && std::memcmp(block + i, text, n) == 0) return block + i;
  return nullptr;
}

size_t CutLine(const char* text, size_t length, char* out, size_t size) {
  size_t i = 0, kept = 0;
  // Any byte below 32 ends the line, a tab too. The unsigned comparison keeps bytes from 128 up,
  // such as the degree sign, which a signed char would make negative.
  while (i < length && static_cast<unsigned char>(text[i]) >= 32) {
    if (kept + 1 < size) out[kept++] = text[i];
    ++i;
  }
  if (size) out[kept] = 0;
  while (i < length && static_cast<unsigned char>(text[i]) < 32 && text[i] != 0) ++i;
  // Counts the consumed bytes, also those that did not fit in out. The run of line ends is
  // consumed as one, so "AB\r\n\r\nCD" returns 6 and the blank line vanishes. A NUL is not
  // skipped; at one the result is 0.
  return i;
}

size_t CutWord(const char* text, char* out, size_t size) {
  size_t i = 0, kept = 0;
  auto blank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; };
  while (blank(text[i])) ++i;
  while (static_cast<unsigned char>(text[i]) > 32) {
    if (kept + 1 < size) out[kept++] = text[i];
    ++i;
  }
  if (size) out[kept] = 0;
  while (blank(text[i])) ++i;
  // The result is the start of the next word, so callers can add it to their offset: for "  M:
  // VDC" it is 6.
  return i;
}

double SystemTimeDiff(const SystemTimeParts& a, const SystemTimeParts& b) {
  double sa, sb;
  // An invalid time on either side gives 0, which callers cannot tell from equal times.
  if (!FileTimeSeconds(a, &sa) || !FileTimeSeconds(b, &sb)) return 0;
  double d = sb - sa;
  if (std::fabs(d) < 1e-7) return 0;
  // The difference is held within 360 days of 86400 seconds in either direction.
  if (d < -31104000) d = -31104000;
  if (d > 31104000) d = 31104000;
  return d;
}

int OpenTextImage(const uint8_t* image, size_t size, TextReadingContext** context, uint8_t* time34) {
  *context = nullptr;
  if (!image || size <= 52 || std::memcmp(image + 4, "K74C01", 6) != 0) return 0;
  if (time34) std::memcpy(time34, image + 14, kTextImageTimeBytes);
  int32_t first, length;
  // Copied instead of read through a pointer, since offset 10 is not aligned for a 32-bit value.
  // The length stands in the header twice, and both copies must agree.
  std::memcpy(&first, image, 4);
  std::memcpy(&length, image + 10, 4);
  // The text runs to L + 4, which must lie inside the image.
  if (length != first || length < 0 || static_cast<int64_t>(length) + 4 > static_cast<int64_t>(size))
    return 0;
  TextReadingContext* c = new (std::nothrow) TextReadingContext();
  if (!c) return 0;
  // The image is referenced, not copied, and has to outlive the context.
  c->image = image;
  c->imageSize = size;
  c->start = kTextImageStart;
  // The end is kept from falling before the start; otherwise the span computed from both would
  // turn into a huge unsigned number.
  c->end = length + 4 < kTextImageStart ? kTextImageStart : length + 4;
  c->rateIndex = -1;
  c->keywordRow = -1;
  const int count = SelectTextRecording(-1, c);
  c->count = count;
  *context = c;
  // The context is handed out even when the count is 0, so the caller has to free it in that case
  // too.
  return count;
}

void FreeTextContext(TextReadingContext* context) { delete context; }

// With n = -1 the walk counts all recordings; with n from 0 it stops at recording n + 1 and
// returns 1, or 0 when there are fewer.
int SelectTextRecording(int n, TextReadingContext* context) {
  if (!context) return 0;
  TextReadingContext& c = *context;
  // Cleared before any test, so that after a failed selection NextTextSample reports the end
  // instead of reading on in the previous recording.
  c.selected = 0;
  c.current = 0;
  c.name[0] = 0;
  if (n >= c.count) return 0;
  const char* text = Text(c);
  const size_t span = static_cast<size_t>(c.end - c.start);
  const char* base = text + c.start;
  int model = -1;
  const char* at = FindTextInBlock(base, "RECK73:", span);
  if (at) model = 1;
  for (int m = 2; m <= 15 && !at; ++m)
    if ((at = FindTextInBlock(base, kModelMarkers[m - 2], span)) != nullptr) model = m;
  // Searched last, because a "REC:" line also names recordings in the other models; searched
  // earlier it would turn them into model 0.
  if (!at && (at = FindTextInBlock(base, "REC:", span)) != nullptr) model = 0;
  if (!at) return 0;
  c.model = model;
  size_t pos = static_cast<size_t>(at - text);
  // Reading starts behind the marker. In model 0 it starts on the "REC:" itself, as that line
  // holds the recording's name.
  if (model != 0) pos += std::strlen(model == 1 ? "RECK73:" : kModelMarkers[model - 2]);
  int lastRow = -1;
  int count = 0;
  char line[kLineSize], word[kWordSize], next[kWordSize];
  while (pos < static_cast<size_t>(c.end)) {
    const size_t lineStart = pos;
    const size_t used = CutLine(text + pos, c.end - pos, line, sizeof(line));
    if (used == 0) {
      ++pos;  // a NUL inside the text
      continue;
    }
    pos += used;
    const size_t wordEnd = CutWord(line, word, sizeof(word));
    if (word[0] == 0 || IsIgnoredWord(word)) continue;
    if (!std::strcmp(word, "SE:")) {
      CutWord(line + wordEnd, next, sizeof(next));
      double v = 0;
      // The host is asked for models 13 and 14 alone; a word it does not know, like any other
      // model's, is read as a number. Zero or unreadable text keeps the rate found before.
      if (!((model == 13 || model == 14) && Host->FindRate(model, next, &v)))
        if (std::sscanf(next, "%lf", &v) != 1) v = 0;
      if (v != 0) {
        // A small allowance, so that an interval equal to a table entry is not pushed to the next
        // one by rounding.
        v -= 1e-10;
        if (model == 13 && v <= 0.0001) {
          c.rateIndex = 23;
        } else {
          // 10 stays when the interval exceeds all ten entries tested; otherwise the first entry
          // not shorter than it is taken.
          c.rateIndex = 10;
          for (int i = 0; i <= 9; ++i)
            if (v <= kStreamIntervals[i]) {
              c.rateIndex = i;
              break;
            }
        }
      }
      // Forgetting the last row makes the next keyword line start a new recording, even when it
      // names the same function.
      lastRow = -1;
    } else if (!std::strcmp(word, "S:")) {
      lastRow = -1;
    } else if (!std::strcmp(word, "REC:")) {
      CutWord(line + wordEnd, next, sizeof(next));
      std::snprintf(c.name, sizeof(c.name), "%.6s", next);
      lastRow = -1;
    } else if (IsKeywordLine(word, model)) {
      const int row = MatchKeyword(line, word, wordEnd, model);
      if (row < 0) continue;
      // A repeated keyword line without the start flag belongs to the running recording and is not
      // counted.
      if (row != lastRow || StartFlag(line, model)) {
        ++count;
        size_t start = lineStart;
        if (model == 0) {
          const char* m = FindTextInBlock(text + lineStart, "M:", c.end - lineStart);
          start = m ? static_cast<size_t>(m - text) : lineStart;
        }
        // While counting, n + 1 is 0 and matches no count, so the walk goes on to the end of the
        // text.
        if (n + 1 == count && start > 1) {
          c.selected = n + 1;
          // The position is the keyword line itself, which NextTextSample has to read first to
          // learn the row.
          c.current = static_cast<int32_t>(start);
          c.state = 0;
          c.keywordRow = -1;
          return 1;
        }
      }
      lastRow = row;
    }
  }
  return n == -1 ? count : 0;
}

// Returns 1 with a value, 3 when the value text is empty, 4 at the end of the recording and 6
// without a context. The state is 0 until the first data line, then 1, and 2 once the end is
// reached.
int NextTextSample(char* text, double* time, MeterSampleInfo* info, TextReadingContext* context) {
  text[0] = 0;
  std::memset(info, 0, sizeof(*info));
  if (!context) return 6;
  TextReadingContext& c = *context;
  if (!c.selected || c.state == 2) return 4;
  const char* image = Text(c);
  char line[kLineSize], word[kWordSize], date[kWordSize], clock[kWordSize], sub[kWordSize], value[kWordSize];
  // The end is latched: further calls return 4 until a recording is selected again.
  auto finish = [&c]() {
    c.state = 2;
    return 4;
  };
  for (;;) {
    if (c.current >= c.end) return finish();
    const size_t used = CutLine(image + c.current, c.end - c.current, line, sizeof(line));
    c.current += static_cast<int32_t>(used);
    if (line[0] == 0) return finish();
    const size_t wordEnd = CutWord(line, word, sizeof(word));
    if (IsIgnoredWord(word) || !std::strcmp(word, "SE:")) continue;
    if (!std::strcmp(word, "S:")) {
      // An "S:" line before the keyword line is passed over; after it, it ends the recording.
      if (c.keywordRow < 0) continue;
      return finish();
    }
    if (IsKeywordLine(word, c.model)) {
      const int row = MatchKeyword(line, word, wordEnd, c.model);
      if (row < 0) return finish();
      // Tested before the start flag, because the recording's own first keyword line may carry
      // that flag and would otherwise end it at once.
      if (c.keywordRow < 0) {
        c.keywordRow = row;
        continue;
      }
      if (row != c.keywordRow || StartFlag(line, c.model)) return finish();
      continue;
    }
    if (c.keywordRow < 0) return finish();
    // A data line.
    size_t at = wordEnd;
    std::snprintf(date, sizeof(date), "%s", word);
    at += CutWord(line + at, clock, sizeof(clock));
    int dmy[3], hm[2];
    double seconds;
    if (!ReadDateTime(date, clock, dmy, hm, &seconds)) return finish();
    // Seconds such as "01,5E+38" read as a number far beyond a minute: they are
    // implausible like any other second outside 0..59.
    const double floored = std::floor(seconds + 0.00001);
    int whole = floored >= 0 && floored < 60 ? static_cast<int>(floored) : -1;
    // The fraction may be slightly negative: 12.999995 gives whole 13 and fraction -0.000005, and
    // their sum keeps the time right.
    double fraction = whole >= 0 ? seconds - whole : 0;
    if (fraction >= 1) fraction = 0;
    SystemTimeParts t = {};
    // Two-digit years 0..30 become 2000..2030 and 90..99 become 1990..1999; 31..89 are refused.
    const bool plausible = dmy[0] >= 1 && dmy[0] <= 31 && dmy[1] >= 1 && dmy[1] <= 12 && dmy[2] >= 0 &&
                           dmy[2] <= 99 && !(dmy[2] >= 31 && dmy[2] <= 89) && hm[0] >= 0 && hm[0] <= 23 &&
                           hm[1] >= 0 && hm[1] <= 59 && whole >= 0 && whole <= 59;
    double unused;
    if (plausible) {
      t.year = static_cast<uint16_t>(dmy[2] < 31 ? 2000 + dmy[2] : 1900 + dmy[2]);
      t.month = static_cast<uint16_t>(dmy[1]);
      t.day = static_cast<uint16_t>(dmy[0]);
      t.hour = static_cast<uint16_t>(hm[0]);
      t.minute = static_cast<uint16_t>(hm[1]);
      t.second = static_cast<uint16_t>(whole);
    }
    // FileTimeSeconds refuses what the simple ranges let through, such as 31.04. A refused time is
    // replaced by the clock's, so the sample itself is kept.
    if (!plausible || !FileTimeSeconds(t, &unused)) {
      Host->LocalTime(&t);
      whole = t.second;
      fraction = 0;
    }
    if (c.state == 0) {
      // The start time is stored without its fraction. A first sample at 10:00:00,5 therefore has
      // the time 0.5, not 0.
      c.first = t;
      c.state = 1;
    }
    const TextKeywordRow& row = TableOf(c.model).rows[c.keywordRow];
    const bool lineMeter = c.model < 2 || c.model > 15;
    // Line meters use rate 9 whatever the text says; the others fall back to 7 when no interval
    // was found.
    const int rate = lineMeter ? 9 : (c.rateIndex >= 0 ? c.rateIndex : 7);
    // Day and month are stored counting from 0, and the year as two digits: 05.03.2005 becomes 4,
    // 2 and 5.
    info->StartDay = static_cast<int16_t>(c.first.day - 1);
    info->StartMonth = static_cast<int16_t>(c.first.month - 1);
    info->StartYear = static_cast<int16_t>(c.first.year % 100);
    info->StartHour = static_cast<int16_t>(c.first.hour);
    info->StartMinute = static_cast<int16_t>(c.first.minute);
    info->StartSeconds = c.first.second;
    info->Type = row.code;
    info->SubChannel = 0;
    info->Model = c.model;
    info->Tail.Text.Model = static_cast<int16_t>(c.model);
    info->RateCode = static_cast<int16_t>(rate);
    info->Interval = 0;
    info->ShiftCode = 0;
    // The unit text of sub-channel 0 may run on into the unused sub-channels.
    char* units = reinterpret_cast<char*>(info) + offsetof(MeterSampleInfo, Units);
    std::snprintf(units, sizeof(info->Units), "%s", row.unit);
    double tm = SystemTimeDiff(c.first, t) + fraction;
    // A time before the start, as after a clock set back, or one 360 days or more later counts as
    // 0.
    if (tm < 0 || tm >= 31104000) tm = 0;
    *time = RoundToStep(tm, kStreamIntervals[rate]);
    if (c.model == 13 || c.model == 14) {
      at += CutWord(line + at, sub, sizeof(sub));
      char* endp = nullptr;
      const long channel = std::strtol(sub, &endp, 10);
      // The whole word has to be a number from 0 to 31; anything else ends the recording rather
      // than being read as a value.
      if (sub[0] == 0 || *endp != 0 || channel < 0 || channel > 31) return finish();
      info->SubChannel = static_cast<int16_t>(channel);
    }
    CutWord(line + at, value, sizeof(value));
    // The caller's text buffer must hold at least 30 bytes.
    Host->FormatAsciiValue(value, text, 30, c.keywordRow, c.model);
    return text[0] ? 1 : 3;
  }
}

const char* TextRecordingName(TextReadingContext* context) {
  // The returned pointer leads to a shared static buffer that the next call overwrites; with
  // nothing selected the name is empty.
  NameBuffer[0] = 0;
  if (context && context->selected) std::snprintf(NameBuffer, sizeof(NameBuffer), "%s", context->name);
  return NameBuffer;
}
