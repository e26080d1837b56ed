/*
 * Turns one stored logger record into dBase tables of its intervals and events, fixed-width event
 * lines and the live tables behind the daily and statistics displays. Each export first checks the
 * record through ViewRecord, then walks its area, which lies newest first, and writes the rows
 * backwards so that they run from oldest to newest. WalkEvents pairs the end of an event with its
 * start during that walk, and both event exports rely on this because they skip end records. Codes
 * carry a data point in their low 14 bits and a phase in the top two.
 */
#include "drivers/family_k/record_exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dbase_table.h"
#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/point_names.h"

namespace {

// Field-name resources of the tables.
constexpr int kFieldTime = 28657;
constexpr int kFieldColumn = 28658;  // "DP_N_%d"
constexpr int kFieldEvent = 28776;   // TIME, EV_NAME, VALUE, DURATION
constexpr int kIntervalFields = 41;
// The field widths plus the one-byte deletion flag of a dBase record: 35 + 40 * 15 + 1 = 636.
// OpenTable refuses to append to a table with another length, so this must change together with
// the widths.
constexpr int kIntervalRecordLength = 636;
constexpr int kEventFields = 4;
// The same sum for events: 35 + 3 * 30 + 1 = 126.
constexpr int kEventRecordLength = 126;
constexpr int kColumnWidth = 15;
constexpr int kTimeWidth = 35;
constexpr int kEventWidth = 30;

constexpr int kEventNameBase = 28747;
// Absorbs floating-point rounding where two event times that should be equal are compared.
constexpr double kTolerance = 1e-7;
constexpr double kHundredth = 0.01;

// The seconds from 1970 to 1990-01-01 00:00:00 in the library's clock.
const int64_t kEpoch1990 = SecondsFromCalendar(1990, 0, 1, 0, 0, 0);

// The value is sign-extended, so a stored 0xFFFF comes out as -1.
int16_t HeaderI16(const uint8_t* record, int offset) { return static_cast<int16_t>(GetLE16(record + offset)); }

// One record of the event area in area order (newest first).
struct EventEntry {
  int64_t word = 0;  // position in the area
  bool isShort = false;
  // In a short record the low six bits of w4 are the event code and, for codes below 20, bits
  // 6..14 the duration in hundredths of a second; w5 is the value. In a long record w4 is the
  // sample count plus one, and the low six bits of w5 name the signal.
  uint16_t w4 = 0, w5 = 0;
  int samples = 0;  // long records
  double time = 0;
  // Start records: the end of their phase that the walk holds for them.
  bool pending = false;
  double pendingTime = 0;
  uint16_t pendingValue = 0;
};

// Walks the event area from its start; a record that does not fit the area,
// or a curve record that announces no samples, ends it.
std::vector<EventEntry> WalkEvents(const RecordView& v) {
  std::vector<EventEntry> events;
  const uint8_t* area = v.Events();
  const int64_t words = v.eventBytes / 2;
  events.reserve(static_cast<size_t>(words / 6));
  struct Pending {
    bool valid = false;
    double time = 0;
    uint16_t value = 0;
  } state[3];
  for (int64_t p = 0; words - p >= 6;) {
    EventEntry e;
    e.word = p;
    // Bit 15 of word 2 tells the two kinds apart. A short record takes exactly six words, a long
    // one six plus its samples.
    e.isShort = (StoredWord(area, p + 2) & 0x8000) != 0;
    e.w4 = StoredWord(area, p + 4);
    e.w5 = StoredWord(area, p + 5);
    e.time = StoredEventTime(area + 2 * p);
    int64_t size = 6;
    if (!e.isShort) {
      // A w4 of 0 or 1 gives -1 or 0 samples and ends the walk, so the records behind it are not
      // returned. Every long record in the result therefore has at least one sample.
      e.samples = e.w4 - 1;
      if (e.samples <= 0 || p + 6 + e.samples > words) break;
      size += e.samples;
    } else {
      // An end record sets the pending end of its phase; a start record
      // takes it and, being followed by later records, clears it for them.
      int phase;
      const int code = e.w4 & 0x3F;
      if (StartEventPhase(code, &phase)) {
        e.pending = state[phase].valid;
        e.pendingTime = state[phase].time;
        e.pendingValue = state[phase].value;
        // Without this, an older start of the same phase would take an end that belongs to a newer
        // event.
        state[phase].valid = false;
      } else if (EndEventPhase(code, &phase)) {
        // One end is held per phase. If two ends follow each other without a start between them,
        // the older one, met later in the walk, replaces the newer.
        state[phase] = {true, e.time, e.w5};
      }
    }
    events.push_back(e);
    p += size;
  }
  return events;
}

// A start record's duration and value from the end of its phase: the time
// to the end when the end lies at or after it, else unchanged; 0.01 s
// without an end.
void ApplyPendingEnd(const EventEntry& e, bool* hasDuration, double* duration, uint16_t* value) {
  // An end that lies before its start matches neither branch, so the caller's own defaults stand:
  // a blank duration in the table, 0 in the text lines.
  if (!e.pending) {
    *duration = kHundredth;
    *hasDuration = true;
  } else if (e.pendingTime >= e.time - kTolerance) {
    *duration = e.pendingTime - e.time;
    *hasDuration = true;
    *value = e.pendingValue;
  }
}

// True for codes 0..7 and 19..22 with a limit of 90..100, both ends included. A limit of -1
// therefore switches the reclassification off.
bool Reclassified(int code, int limit) {
  return code < 23 && (code < 8 || code > 18) && limit >= 90 && limit <= 100;
}

// The fields go in the order DeclareEventFields declares them, and the first failing write stops
// the row.
bool WriteEventRow(const char* time, const char* name, const char* value, const char* duration) {
  return DbfNewRecord() && DbfWriteField(time, kTimeWidth) && DbfWriteField(name, kEventWidth) &&
         DbfWriteField(value, kEventWidth) && DbfWriteField(duration, kEventWidth);
}

// Opens the table for appending (it must have the layout) or creates it
// with its fields; false when neither works (an open table is closed).
bool OpenTable(const char* path, int append, int fields, int recordLength, bool (*declare)(FieldNameFn),
               FieldNameFn names) {
  const int opened = DbfOpen(path, append ? 1 : 0);
  // Result 2 leads to the layout check of a table that already has fields, result 1 to the
  // declaration of new ones. With any other layout the rows would not fit the columns, so the
  // table is closed and refused.
  if (opened == 2) {
    int have = 0, length = 0;
    int32_t records = 0;
    if (DbfGetLayout(&have, &records, &length) && have == fields && length == recordLength) return true;
    DbfClose();
    return false;
  }
  if (opened == 1 && declare(names)) return true;
  if (opened) DbfClose();
  return false;
}

bool DeclareIntervalFields(FieldNameFn names) {
  // The time must be declared first and the 40 columns after it, since WriteIntervalRow fills the
  // fields by position.
  if (!DeclareFormattedField(kFieldTime, 0, -1, kTimeWidth, names)) return false;
  for (int column = 1; column <= 40; ++column)
    if (!DeclareFormattedField(kFieldColumn, column, -1, kColumnWidth, names)) return false;
  return true;
}

bool DeclareEventFields(FieldNameFn names) {
  return DeclareFormattedField(kFieldEvent, 0, -1, kTimeWidth, names) &&
         DeclareFormattedField(kFieldEvent + 1, 0, -1, kEventWidth, names) &&
         DeclareFormattedField(kFieldEvent + 2, 0, -1, kEventWidth, names) &&
         DeclareFormattedField(kFieldEvent + 3, 0, -1, kEventWidth, names);
}

// The interval export's columns: one per code of the header, except the
// second register of a two-register point.
std::vector<int> IntervalColumns(const uint8_t* block, int codes) {
  // The result holds positions in the header, not codes, because the row values are found by the
  // same positions.
  std::vector<int> columns;
  for (int i = 0; i < codes; ++i) {
    const uint16_t code = StoredWord(block, i);
    if (i > 0) {
      const uint16_t previous = StoredWord(block, i - 1);
      // The comparison includes the phase bits, so the second register is dropped only when it
      // directly follows the first with the same phase.
      if (code == static_cast<uint16_t>(previous + 1) && IsTwoRegisterPoint(previous & 0x3FFF)) continue;
    }
    columns.push_back(i);
  }
  return columns;
}

bool WriteIntervalRow(const std::vector<std::string>& values, const char* time) {
  if (!DbfNewRecord() || !DbfWriteField(time, kTimeWidth)) return false;
  // Missing values become empty fields and values beyond the fortieth are left out, so each row
  // fills the declared layout exactly.
  for (int column = 0; column < 40; ++column)
    if (!DbfWriteField(column < static_cast<int>(values.size()) ? values[column].c_str() : "", kColumnWidth))
      return false;
  return true;
}

std::string TimeText(double time) {
  char text[40];
  FormatTimeValue(text, sizeof text, time, 0);
  return text;
}

// The cap keeps "%05.1lf" at five characters, for example 1234.5 becomes "999.9"; a sixth
// character would shift all later columns of the line.
double Limited(double value) { return value > 999.9 ? 999.9 : value; }

// The texts of the event table's rows. A block holds up to 60,000 events
// whose names, values and stored durations repeat and whose times share
// their dates: each text is made once and then taken from its cache.
class EventTexts {
 public:
  explicit EventTexts(LoadStringFn texts) : texts_(texts) {}
  // The event name and whether it is valid.
  const std::string& Name(int code, int* valid) {
    // The returned reference stays valid while more names are added, since an unordered_map does
    // not move its elements when it grows.
    auto found = names_.find(code);
    if (found == names_.end()) {
      char name[64];
      const int ok = EventName(code, name, sizeof name, texts_);
      found = names_.emplace(code, std::make_pair(ok, std::string(name))).first;
    }
    if (valid) *valid = found->second.first;
    return found->second.second;
  }
  // A value of 0.1 units (hundredths: 0.01 units) with 1 (2) decimals.
  const std::string& Value(uint16_t raw, bool hundredths) {
    // Bit 16 keeps the two scales apart: raw 500 has key 500 in tenths (50.0) and key 66036 in
    // hundredths (5.00).
    const uint32_t key = raw | (hundredths ? 0x10000u : 0);
    auto found = values_.find(key);
    if (found == values_.end()) {
      char text[32];
      FormatValue(text, sizeof text, hundredths ? raw * 0.01 : raw * 0.1, hundredths ? 2 : 1);
      found = values_.emplace(key, text).first;
    }
    return found->second;
  }
  // A duration; the stored ones (whole hundredths up to 5.11 s) are kept.
  std::string Duration(double seconds, int storedHundredths) {
    // The stored duration field has nine bits, hence 512 places. Callers pass -1 for a duration
    // computed from two times, which is then formatted afresh.
    if (storedHundredths >= 0 && storedHundredths < 512) {
      std::string& cached = durations_[storedHundredths];
      if (cached.empty()) cached = Elapsed(seconds);
      return cached;
    }
    return Elapsed(seconds);
  }
  // "dd.mm.yyyy hh:mm:ss" of a program time: the date of each day once.
  std::string Time(double time) {
    // The integer split below needs a time that is not negative and whose parts fit their types;
    // other times, NaN included, take the slow path.
    if (!(time >= 0 && time < 3e11)) return TimeText(time);
    const int64_t whole = static_cast<int64_t>(std::floor(time));
    const int64_t day = whole / 86400;
    if (day != day_) {
      day_ = day;
      // The first 11 characters are the date and the space after it, so the clock can be appended
      // directly.
      date_ = TimeText(static_cast<double>(day * 86400)).substr(0, 11);
    }
    const int seconds = static_cast<int>(whole - day * 86400);
    // Each digit is taken by itself: second 45296 of the day gives 1, 2, 3, 4, 5, 6 and so
    // "12:34:56".
    char clock[9] = {Digit(seconds / 36000), Digit(seconds / 3600 % 10), ':', Digit(seconds % 3600 / 600),
                     Digit(seconds % 600 / 60), ':', Digit(seconds % 60 / 10), Digit(seconds % 10), 0};
    return date_ + clock;
  }

 private:
  static char Digit(int d) { return static_cast<char>('0' + d); }
  static std::string Elapsed(double seconds) {
    char text[40] = "";
    ElapsedText(text, sizeof text, seconds);
    return text;
  }
  LoadStringFn texts_;
  std::unordered_map<int, std::pair<int, std::string>> names_;
  std::unordered_map<uint32_t, std::string> values_;
  // Indexed by hundredths of a second; an empty string marks a text not made yet.
  std::string durations_[512];
  // The day, counted from 1990, whose text date_ holds. Real days start at 0, so -1 forces the
  // first date to be made.
  int64_t day_ = -1;
  std::string date_;
};

// The curves of one phase: time of the newest sample, sample count and the
// newest, smallest and largest sample.
struct SignalEntry {
  double time;
  // The text export counts 0.01 s per sample, so a curve of 50 samples covers the half second
  // before its time.
  int samples;
  uint16_t last, minimum, maximum;
};

}  // namespace

// With eventFlag set, description gets the event name and name is left untouched. Otherwise size
// applies to both buffers, so each must hold that many bytes; either may be null.
int NameOfCode(int code, char* description, int size, char* name, LoadStringFn texts, int eventFlag) {
  if (eventFlag) return EventName(code, description, size, texts);
  char text[50] = "", shortName[16] = "";
  DataPointNameText(code & 0x3FFF, text, sizeof text, shortName, texts);
  std::string longText = text, nameText = shortName;
  const int phase = (code >> 14) & 3;
  if (phase) {
    char phaseName[10];
    PhaseLongName(phase, phaseName, texts);
    longText += std::string(" (") + phaseName + ")";
    // Phases 1, 2 and 3 pick '=', '^' and 'v'. The '*' only fills place 0, which the test above
    // keeps out.
    nameText += std::string(" (") + "*=^v"[phase] + ")";
  }
  if (size > 0) {
    if (description) snprintf(description, static_cast<size_t>(size), "%s", longText.c_str());
    if (name) snprintf(name, static_cast<size_t>(size), "%s", nameText.c_str());
  }
  return 1;
}

// 89 and 101 both become 99, while 90 and 100 stay. The result therefore passes the limit test of
// Reclassified.
int TextExportLimit(int limit) { return limit < 90 || limit > 100 ? 99 : limit; }

// An argument of 0 means that the text is used as it stands; the numbered columns start at 1, so
// they never collide with it. Negative decimals, which all tables here pass, give DbfAddField 0
// and 6 instead of 1 and the count.
int DeclareFormattedField(int textId, int argument, int decimals, int width, FieldNameFn names) {
  char name[49] = "";
  if (names) names(textId, name, sizeof name);
  char field[64];
  if (argument != 0)
    snprintf(field, sizeof field, "%s", FormatWithIntegers(name, {argument}).c_str());
  else
    snprintf(field, sizeof field, "%s", name);
  return DbfAddField(field, decimals >= 0 ? 1 : 0, width, decimals >= 0 ? decimals : 6);
}

// Phases are 0..2. When the result is 0, phase is left unset, so callers must not read it then.
int StartEventPhase(int code, int* phase) {
  code %= 64;
  if (code >= 20 && code <= 22) return *phase = code - 20, 1;
  if (code >= 52 && code <= 54) return *phase = code - 52, 1;
  return 0;
}

// Each end code lies four above its start code: 24..26 close 20..22, and 56..58 close 52..54.
int EndEventPhase(int code, int* phase) {
  code %= 64;
  if (code >= 24 && code <= 26) return *phase = code - 24, 1;
  if (code >= 56 && code <= 58) return *phase = code - 56, 1;
  return 0;
}

// The order of the tests matters: 68..74 must be caught before the second line takes everything
// from 60 up. What remains for 'S' is 28..59.
char EventKindLetter(int code) {
  if (code < 20 || (code >= 68 && code <= 74)) return 'H';
  if (code < 28 || code >= 60) return 'I';
  return 'S';
}

// The text is written even when the result is 0, so a caller that drops unknown events must test
// the result. A text longer than out is cut.
int EventName(int code, char* out, int size, LoadStringFn texts) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  auto text = [&](int k) {
    char format[100] = "";
    if (texts) texts(kEventNameBase + k, format, sizeof format);
    return std::string(format);
  };
  std::string name;
  int valid = 1;
  const int phase = code & 3;
  // This form packs both numbers into bits 6..12. For x = 7 they are 7 % 3 + 1 = 2 and 7 / 3 + 1 =
  // 3, the third harmonic; x from 0 to 2 takes the text without a harmonic number.
  if (code & 0x8000) {
    const int x = (code >> 6) & 0x7F;
    const int harmonic = x / 3 + 1;
    if (x <= 2)
      name = FormatWithIntegers(text(11), {x % 3 + 1});
    else
      name = FormatWithIntegers(text(12), {x % 3 + 1, harmonic});
    // Seven bits reach harmonic 43, so x from 123 up is marked and reported as invalid.
    if (harmonic > 41) {
      name = "??" + name + "??";
      valid = 0;
    }
  } else if (code >= 0 && code <= 34) {
    // Codes run in groups of four, one text per group: 21 uses text 5 with phase number 2. The
    // fourth code of a group, such as 23, is invalid.
    name = FormatWithIntegers(text(code / 4), {phase + 1});
    valid = phase < 3;
  } else if (code == 36 || code == 37 || code == 38) {
    name = text(code == 36 ? 10 : code == 37 ? 9 : 19);
  } else if (code >= 40 && code <= 42) {
    // The negative offsets reach the two texts just before kEventNameBase, 28745 here and 28746
    // for codes 44..46.
    name = FormatWithIntegers(text(-2), {code - 40 + 1});
  } else if (code >= 44 && code <= 46) {
    name = FormatWithIntegers(text(-1), {code - 44 + 1});
  } else if (code >= 52 && code <= 59) {
    name = FormatWithIntegers(text((code - 52) / 4 + 13), {phase + 1});
    valid = phase < 3;
  } else if (code >= 60 && code <= 62) {
    name = FormatWithIntegers(text(20), {phase + 1});
  } else if (code >= 100 && code <= 114) {
    name = FormatWithIntegers(text((code - 100) / 4 + 15), {phase + 1});
    valid = phase < 3;
  } else {
    char unknown[40];
    snprintf(unknown, sizeof unknown, "?? %d(%d) ??", code & 255, code / 64);
    name = unknown;
    valid = 0;
  }
  snprintf(out, static_cast<size_t>(size), "%s", name.c_str());
  return valid;
}

// With a one-character kind and a one-digit phaseDigit, a line is 60 bytes including CR and LF.
// Readers can find the fields by position only, so each value is padded or capped to its width.
std::string SpaRecord(const char* title, const char* kind, double nominal, double time, double duration,
                      int phaseDigit, double extreme, double zero, double last, char letter) {
  char line[128];
  char head[9];
  snprintf(head, sizeof head, "%-8.8s", title ? title : "");
  struct tm t;
  const double whole = std::floor(time);
  CalendarFromSeconds(kEpoch1990 + static_cast<int64_t>(whole), &t);
  // The added 0.001 makes up for binary fractions: a time stored just under .57 still gives 57,
  // not 56.
  const unsigned hundredths = static_cast<unsigned>(std::floor((time - whole) * 100 + 0.001)) % 100;
  // The duration is limited to 0..999.999 s, rounded to milliseconds and printed as two groups of
  // three digits: 12.345 s becomes "012345".
  long millis = std::lround(std::min(std::max(duration, 0.0), 999.999) * 1000);
  if (millis > 999999) millis = 999999;
  snprintf(line, sizeof line, "%s%s%05.1lf%02u%02u%02u%02u%02u%02u%02u0%03ld%03ld%d%05.1lf%05.1lf%05.1lf%c000000\r\n",
           head, kind, Limited(nominal), static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_mon + 1),
           static_cast<unsigned>((t.tm_year + 1900) % 100), static_cast<unsigned>(t.tm_hour),
           static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec), hundredths, millis / 1000,
           millis % 1000, phaseDigit, Limited(extreme), Limited(zero), Limited(last), letter);
  return line;
}

int ExportIntervalsToDbf(const uint8_t* record, size_t size, const char* path, int append, const char* title,
                         LoadStringFn texts, FieldNameFn names) {
  const RecordView v = ViewRecord(record, size);
  if (!v.valid || !IntervalBlockPresent(v.spauf)) return 0;
  const uint8_t* area = v.Intervals();
  const int codes = IntervalColumnCount(area, v.intervalBytes);
  // An empty header leaves before the table is opened, so no file is touched; it also keeps codes
  // from being zero in the division further down.
  if (codes == 0) return 0;
  if (!OpenTable(path, append, kIntervalFields, kIntervalRecordLength, DeclareIntervalFields, names)) return 0;
  const std::vector<int> columns = IntervalColumns(area, codes);

  // The four heading records: names, codes, units, phases.
  std::vector<std::string> names1, codes1, units1, phases1;
  for (int i : columns) {
    const uint16_t code = StoredWord(area, i);
    char name[16] = "", phase[10] = "", unit[15] = "", longPhase[10] = "";
    DataPointNameText(code & 0x3FFF, nullptr, 0, name, texts);
    PhaseShortName(code >> 14, phase, texts);
    names1.push_back(std::string(name) + " " + phase);
    codes1.push_back(std::to_string(code & 0x3FFF));
    UnitText(code & 0x3FFF, unit, texts, true);
    units1.push_back(unit);
    PhaseLongName(code >> 14, longPhase, texts);
    phases1.push_back(longPhase);
  }
  while (names1.size() < 40) names1.push_back("----");
  // These four records are written on every call, so an appended export starts with its own
  // headings. The title stands in the time field of the first.
  if (!WriteIntervalRow(names1, title ? title : "") || !WriteIntervalRow(codes1, "") ||
      !WriteIntervalRow(units1, "") || !WriteIntervalRow(phases1, ""))
    return 0;

  // The blocks, each with its own counts inside the area, exported from the
  // last to the first and each from its oldest row to its newest.
  std::vector<int64_t> blocks;
  const int64_t words = v.intervalBytes / 2;
  for (int64_t p = kIntervalHeaderWords; words - p >= 5;) {
    // Word 4 of a block counts the data words behind its five-word head. With 4 codes and a count
    // of 12, the block has 3 rows and the next one starts 17 words on. A block that runs past the
    // area ends the walk.
    const int m = StoredWord(area, p + 4);
    if (p + 5 + m > words) break;
    blocks.push_back(p);
    p += 5 + m;
  }
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    const uint8_t* block = area + 2 * *b;
    int seconds;
    const double t = StoredIntervalTime(block, &seconds);
    const int rows = StoredWord(block, 4) / codes;
    // Row 0 is the newest and carries the block's time, and each further row lies one interval
    // earlier. With 600 s and three rows, the first one written has the time t - 1200.
    for (int r = rows - 1; r >= 0; --r) {
      std::vector<std::string> values;
      for (int i : columns) {
        const uint16_t code = StoredWord(area, i);
        uint32_t raw = StoredWord(block, 5 + r * codes + i);
        if (IsTwoRegisterPoint(code & 0x3FFF)) {
          // The high word comes first: 0x0001 and 0x86A0 make 100000. When the header lacks the
          // second register, the low half stays zero.
          raw <<= 16;
          if (i + 1 < codes && StoredWord(area, i + 1) == static_cast<uint16_t>(code + 1))
            raw |= StoredWord(block, 5 + r * codes + i + 1);
        }
        char text[20] = "";
        ValueOfCode(code & 0x3FFF, v.voltDecimals, v.currentDecimals, static_cast<int32_t>(raw), nullptr, text,
                    sizeof text);
        values.push_back(text);
      }
      if (!WriteIntervalRow(values, TimeText(t - static_cast<double>(r) * seconds).c_str())) return 0;
    }
  }
  return DbfClose() ? 1 : 0;
}

int ExportEventsToDbf(const uint8_t* record, size_t size, const char* path, int append, const char* title,
                      LoadStringFn texts, FieldNameFn names, int* warning, int limit) {
  const RecordView v = ViewRecord(record, size);
  // -1 asks for the limit stored in the record, which is read from version 6 on. For older records
  // it stays -1 and events keep their stored codes.
  if (limit == -1 && v.valid && v.version > 5) limit = HeaderI16(record, kHdrVintlim);
  if (!v.valid || !EventBlockPresent(v.spauf)) return 0;
  if (!OpenTable(path, append, kEventFields, kEventRecordLength, DeclareEventFields, names)) return 0;
  if (!WriteEventRow(title ? title : "", "", "%", "s")) return 0;
  const std::vector<EventEntry> events = WalkEvents(v);
  EventTexts made(texts);
  for (auto e = events.rbegin(); e != events.rend(); ++e) {
    // Curve records get no row of their own.
    if (!e->isShort) continue;
    int code = e->w4 & 0x3F;
    const int stored = code;
    // Setting bit 15 makes EventName read the two numbers from bits 6..12 of the full word, which
    // the six-bit code has lost.
    int nameCode = code >= 48 && code <= 50 ? (e->w4 | 0x8000) : code;
    bool hasDuration = code < 20;
    int storedDuration = hasDuration ? (e->w4 >> 6) & 0x1FF : -1;
    double duration = hasDuration ? storedDuration * kHundredth : 0;
    uint16_t value = e->w5;
    int valid, phase;
    made.Name(nameCode, &valid);
    // End records are dropped because WalkEvents has already handed their time and value to the
    // start record.
    if (!valid || EndEventPhase(code, &phase)) continue;
    if (StartEventPhase(code, &phase)) {
      ApplyPendingEnd(*e, &hasDuration, &duration, &value);
      storedDuration = -1;
    }
    if (Reclassified(code, limit)) {
      // This must follow ApplyPendingEnd, since the category depends on the final duration and
      // value.
      code = EventCategory(code, hasDuration ? duration : 0, value * 0.1, limit);
      nameCode = code;
    }
    const std::string duration_text = hasDuration ? made.Duration(duration, storedDuration) : " ";
    if (hasDuration && duration > 1000000 && warning) *warning = 1;
    // The scale follows the stored code rather than the category, so a reclassified event keeps
    // its 0.1 units.
    if (!WriteEventRow(made.Time(e->time).c_str(), made.Name(nameCode, nullptr).c_str(),
                       made.Value(value, stored >= 60 && stored <= 62).c_str(), duration_text.c_str()))
      return 0;
  }
  return DbfClose() ? 1 : 0;
}

int ExportEventsToText(const uint8_t* record, size_t size, const char* path, const char* title, int limit) {
  const RecordView v = ViewRecord(record, size);
  if (!v.valid || v.version <= 5 || !EventBlockPresent(v.spauf)) return 0;
  const double nominal = VoltageOfRaw(GetLE16(record + kHdrNominal), v.voltDecimals);
  const std::vector<EventEntry> events = WalkEvents(v);
  std::vector<SignalEntry> signals[3];
  for (const EventEntry& e : events) {
    // The low two bits of the signal are the phase, and 3 is no phase. The curves are gathered
    // before any line is written, because an event needs those of its phase.
    const int signal = e.w5 & 0x3F;
    if (e.isShort || signal >= 44 || (signal & 3) > 2) continue;
    SignalEntry s = {e.time, e.samples, 0, 0xFFFF, 0};
    for (int k = 0; k < e.samples; ++k) {
      const uint16_t sample = StoredWord(v.Events(), e.word + 6 + k);
      // The samples run newest first, so the first one is the last value of the curve.
      if (k == 0) s.last = sample;
      s.minimum = std::min(s.minimum, sample);
      s.maximum = std::max(s.maximum, sample);
    }
    signals[signal & 3].push_back(s);
  }
  FileHolder file(FileOpenWrite(path, nullptr, 1));
  if (!file.IsOpen()) return 0;
  for (auto e = events.rbegin(); e != events.rend(); ++e) {
    int code = e->w4 & 0x3F;
    int phase;
    if (!e->isShort || (code >= 28 && code <= 51) || EndEventPhase(code, &phase)) continue;
    bool hasDuration = true;
    double duration = code < 20 ? ((e->w4 >> 6) & 0x1FF) * kHundredth : 0;
    uint16_t value = e->w5;
    if (StartEventPhase(code, &phase)) ApplyPendingEnd(*e, &hasDuration, &duration, &value);
    // Taken again from the code, since StartEventPhase sets it for start codes alone. It must also
    // be read before the code is reclassified.
    phase = code & 3;
    double last = 0, minimum = 0, maximum = 0;
    if (code < 23 || (code >= 52 && code <= 54)) {
      const SignalEntry* curve = nullptr;
      // Code 3 and its like give phase 3, which has no place in signals. The search takes the
      // first, and so newest, curve that covers the event's time.
      if (phase < 3)
        for (const SignalEntry& s : signals[phase])
          if (e->time >= s.time - s.samples * kHundredth - kTolerance && e->time <= s.time + kTolerance) {
            curve = &s;
            break;
          }
      // The value is a deviation in tenths of a percent of the nominal voltage: at 230 V, 150
      // gives 195.5 V below and 264.5 V above. Deviations over 1000 would go negative and give 0
      // instead.
      const double low = value <= 1000 ? (1000.0 - value) * nominal / 1000 : 0;
      last = VoltageOfRaw(curve ? curve->last : 0, v.voltDecimals);
      minimum = std::min(VoltageOfRaw(curve ? curve->minimum : 0, v.voltDecimals), low);
      maximum = Limited(std::max(VoltageOfRaw(curve ? curve->maximum : 0, v.voltDecimals),
                                 (value + 1000.0) * nominal / 1000));
    }
    if (Reclassified(code, limit)) code = EventCategory(code, duration, value * 0.1, limit);
    const char letter = EventKindLetter(code);
    const std::string line = SpaRecord(title, "1", nominal, e->time, duration, phase + 1,
                                       letter == 'S' ? maximum : minimum, 0, last, letter);
    if (FileWrite(file.Get(), line.data(), static_cast<int>(line.size())) != static_cast<int>(line.size()))
      return 0;
  }
  return file.Close() ? 1 : 0;
}

int LoadStoredBlock(const uint8_t* record, size_t size, int k) {
  const RecordView v = ViewRecord(record, size);
  if (!v.valid || v.version <= 4 || k < 0 || k > 3) return 0;
  int64_t at = v.HarmonicOffset() + kHarmonicBlockBytes;
  // The blocks lie one behind the other after the harmonic block, their lengths counted in words.
  // With counts of 100 and 200, block 2 starts 600 bytes further on. The 64-bit sum keeps large
  // counts from overflowing before the bounds test.
  for (int j = 0; j < k; ++j) at += 2 * static_cast<int64_t>(static_cast<int32_t>(GetLE32(record + kHdrDailyWords + 4 * j)));
  const int32_t words = static_cast<int32_t>(GetLE32(record + kHdrDailyWords + 4 * k));
  if (words <= 0 || at < 0 || at + 2 * static_cast<int64_t>(words) > static_cast<int64_t>(size)) return 0;
  std::vector<uint16_t> block(static_cast<size_t>(words));
  for (int32_t i = 0; i < words; ++i) block[i] = StoredWord(record + at, i);
  // The result is the block's word count, or 0 when it was not loaded, so callers can test it as a
  // flag.
  return LoadDailyBlock(v.voltDecimals, v.currentDecimals, block.data(), k, words) ? words : 0;
}

int PrepareStoredDaily(const uint8_t* record, size_t size) {
  // Blocks 0..2 are the daily ones. When a later one fails, those before it are already loaded, so
  // the tables may then hold a mix of two records.
  for (int k = 0; k < 3; ++k)
    if (!LoadStoredBlock(record, size, k)) return 0;
  const RecordView v = ViewRecord(record, size);
  const int32_t day = static_cast<int32_t>(GetLE32(record + kHdrDay));
  const int32_t ms = static_cast<int32_t>(GetLE32(record + kHdrMs));
  struct tm t;
  // The daily values belong to the day before the record was read, hence day - 1; day 0 stays at
  // 0.
  DayMsToTm(&t, day > 0 ? day - 1 : 0, ms);
  FormatDateTime(t, FoundDevices().dayBeforeText, sizeof FoundDevices().dayBeforeText, 1, -1);
  // The displays and their printouts name the stored device.
  LiveTable()[kLiveSnr].raw = static_cast<int32_t>(GetLE32(record + kHdrSerial));
  if (HeaderI16(record, kHdrTyp) & 1) {
    // The daily harmonic values stored with the record: the block's last 40 words.
    const int64_t at = v.HarmonicOffset() + 732;
    if (at + 80 > static_cast<int64_t>(size)) return 0;
    uint16_t values[40];
    for (int i = 0; i < 40; ++i) values[i] = StoredWord(record + at, i);
    SetStoredOptions(values);
  } else {
    SetStoredOptions(nullptr);
  }
  return 1;
}

int PrepareStoredStatistics(const uint8_t* record, size_t size) {
  if (!LoadStoredBlock(record, size, 3)) return 0;
  // Only bit 0, the option bit, is kept, so the statistics lines follow the stored device and not
  // the one last connected.
  LiveTable()[kLiveTyp].raw = HeaderI16(record, kHdrTyp) & 1;
  LiveTable()[kLiveSnr].raw = static_cast<int32_t>(GetLE32(record + kHdrSerial));
  struct tm t;
  // Here the day is used unshifted, since the statistics carry the time of the record itself.
  DayMsToTm(&t, static_cast<int32_t>(GetLE32(record + kHdrDay)), static_cast<int32_t>(GetLE32(record + kHdrMs)));
  FormatDateTime(t, FoundDevices().dateTimeText, sizeof FoundDevices().dateTimeText, 3, -1);
  return 1;
}
