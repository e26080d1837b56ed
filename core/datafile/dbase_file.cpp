#include "core/datafile/dbase_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/model/time_base.h"

namespace {

// New tables carry the program's wall-clock date.
void ProgramDate(int* year, int* month, int* day) {
  DateParts date;
  GetLocalTimeParts(nullptr, &date);
  *year = date.year;
  *month = date.month;
  *day = date.day;
}
const bool g_programDate = (DbfSetDateSource(ProgramDate), true);

}  // namespace

// The unit field after each channel is named "Unit<n>": dBASE readers refuse
// a table whose field names are empty or repeat. Tables written with empty
// unit names keep the same layout and are still appended to.
int DbfAddRecordingFields() {
  if (!DbfAddField("Time", 0, 35, 6) || !DbfAddField("File", 0, kDbfFileField, 6)) return 0;
  for (int ch = 1; ch <= 10; ++ch) {
    char name[12], unit[12];
    std::snprintf(name, sizeof name, "Ch%d", ch);
    std::snprintf(unit, sizeof unit, "Unit%d", ch);
    if (!DbfAddField(name, 0, 15, 6) || !DbfAddField(unit, 0, 15, 6)) return 0;
  }
  return 1;
}

namespace {

// The value and unit texts of one channel of a logical record; 0 when the
// channel has no value to export. The unit text lies in the function table
// (or the linearisation table) and is not copied.
// *isLut tells whether the unit is the linearisation table's.
int ChannelTexts(const uint8_t* record, int channel, char* value, const char** unit, bool* isLut) {
  const RecordingInfo& r = Recording();
  if (!(FileMask() & (1u << channel))) return 0;
  SampleValue sample;
  if (DecodeSampleField(&sample, record + r.fieldOffsets[channel] + r.fieldLength) != 0) return 0;
  if (sample.State != kStateValid && sample.State != kStateOverload) return 0;
  const ChannelModelState& model = ChannelModel();
  FileHost().FormatSampleValue(&sample, model.DisplayDigits[channel]);
  // The display text without its leading and trailing blanks.
  const char* begin = sample.Text;
  const char* end = sample.Text + sizeof sample.Text;
  while (begin < end && *begin == ' ') ++begin;
  const char* stop = begin;
  while (stop < end && *stop) ++stop;
  while (stop > begin && stop[-1] == ' ') --stop;
  int n = static_cast<int>(stop - begin);
  std::memcpy(value, begin, static_cast<size_t>(n));
  const int lut = model.FunctionCount - 1;
  const FunctionEntry* entry = FunctionRow(sample.Range);
  int power = 0;
  if (entry && model.Quantities && entry->Quantity >= 0 && entry->Quantity < model.QuantityCount)
    power = model.Quantities[entry->Quantity].BasePower + 3 * entry->Prefix;
  if (power != 0 && sample.State == kStateValid && sample.Value != 0 && sample.Range != lut) {
    // "E" and the power of ten of the range's unit.
    value[n++] = 'E';
    if (power < 0) {
      value[n++] = '-';
      power = -power;
    }
    char digits[12];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + power % 10);
      power /= 10;
    } while (power > 0 && k < 11);
    while (k > 0) value[n++] = digits[--k];
  }
  value[n] = 0;
  *isLut = sample.Range == lut;
  if (sample.Range == lut)
    *unit = FileHost().LinearisationUnit(channel);
  else
    *unit = entry && entry->Unit[0] ? entry->Unit + 1 : "";
  if (!*unit) *unit = "";
  return 1;
}

// What the value and unit texts of a field depend on besides its bytes: the
// channel model, the data's layout and type, the display digits and the
// decimal separator.
struct TextContext {
  const FunctionEntry* functions;
  const QuantityEntry* quantities;
  int functionCount, quantityCount, family, digits;
  int32_t maxCount;
  int type, fieldLength;
  uint32_t fileMask;
  int32_t offsets[10];
  int32_t displayDigits[10];
  char separator;
};

// The texts of each channel's last field. A reading often stays the same
// over many records; the same field bytes in the same context give the same
// texts, so they are taken again instead of being decoded and formatted once
// more. The linearisation unit is asked for each time, as without the memo.
struct ChannelMemo {
  uint64_t field = 0;
  bool valid = false;
  int result = 0;
  bool lut = false;  // the unit is asked for each time
  char fields[30];   // the value and unit fields as written
};

// The time field of the records of one whole second: the text up to its
// fraction. Records of the same second differ in the fraction alone, which
// is written after it; the text is formatted again when the second, the
// time form, the begin time of clock texts or the separator changes.
struct TimeMemo {
  bool valid = false;
  int64_t second = 0, begin = 0;
  int mode = 0;
  char separator = 0;
  int length = 0;
  char text[35];  // the text before the fraction, blank-filled to the field
};

struct TextMemo {
  bool enabled = true;
  TextContext context;
  bool contextValid = false;
  ChannelMemo channels[10];
  TimeMemo time;
};

TextMemo& Memo() {
  static TextMemo* memo = new TextMemo;
  return *memo;
}

// Two arrays of ten 32-bit numbers compared in five words.
bool SameWords(const int32_t (&a)[10], const int32_t (&b)[10]) {
  uint64_t x[5], y[5];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3]) | (x[4] ^ y[4])) == 0;
}

bool SameContext(const TextContext& c, const RecordingInfo& r, const ChannelModelState& model) {
  if (c.functions != model.Functions || c.quantities != model.Quantities || c.functionCount != model.FunctionCount ||
      c.quantityCount != model.QuantityCount || c.family != model.Family || c.digits != model.Digits ||
      c.maxCount != model.Display.MaxDisplayCount || c.type != r.type || c.fieldLength != r.fieldLength ||
      c.fileMask != FileMask() || c.separator != DecimalSeparator())
    return false;
  return SameWords(c.offsets, r.fieldOffsets) && SameWords(c.displayDigits, model.DisplayDigits);
}

// Clears the memo when the context changed since the last record; false when
// fields of this layout cannot be kept (longer than 8 bytes).
bool TakeContext(TextMemo& memo) {
  const RecordingInfo& r = Recording();
  const ChannelModelState& model = ChannelModel();
  if (!memo.contextValid || !SameContext(memo.context, r, model)) {
    TextContext& c = memo.context;
    c.functions = model.Functions;
    c.quantities = model.Quantities;
    c.functionCount = model.FunctionCount;
    c.quantityCount = model.QuantityCount;
    c.family = model.Family;
    c.digits = model.Digits;
    c.maxCount = model.Display.MaxDisplayCount;
    c.type = r.type;
    c.fieldLength = r.fieldLength;
    c.fileMask = FileMask();
    for (int ch = 0; ch < 10; ++ch) {
      c.offsets[ch] = r.fieldOffsets[ch];
      c.displayDigits[ch] = model.DisplayDigits[ch];
    }
    c.separator = DecimalSeparator();
    memo.contextValid = true;
    for (ChannelMemo& m : memo.channels) m.valid = false;
  }
  return memo.enabled && r.fieldLength > 0 && r.fieldLength <= 8;
}

inline uint64_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The bytes of a field of 1 to 8 bytes as one word, two bytes the same when
// their words are: read with loads of fixed size straight from the record
// (of 4 to 8 bytes its first and last four, overlapping), so that neither a
// byte loop nor a copy of variable length into the word stands in the way.
inline uint64_t FieldWord(const uint8_t* p, int length) {
  if (length >= 4) return Load32(p) | (Load32(p + length - 4) << 32);
  if (length >= 2) return Load16(p) | (Load16(p + length - 2) << 16);
  return p[0];
}

// The "Time" field (35 blanks before) of time t, as FormatTime code 0 writes
// it. Within the second of the memo the text before the fraction is taken
// again and the fraction written after it.
void PutTimeField(TimeMemo& m, char* out, double t, bool keep) {
  const char separator = DecimalSeparator();
  const int64_t second = TimeSeconds(t);
  const int nanos = TimeNanos(t);
  // The quick form of FormatTime: the separator a point or a comma, a time
  // not before the origin. Times before it are formatted whole: most have
  // an empty text, though the second of -0.5 is 0.
  if (!keep || (separator != '.' && separator != ',') || !(t >= 0.0) || nanos < 0) {
    m.valid = false;
    DbfPutFieldText(out, FormatTime(t, nullptr, 0), 35);
    return;
  }
  const int mode = TimeDisplayMode();
  const int64_t begin = mode == 0 ? 0 : TimeSeconds(CurrentBeginTime());
  // The fraction with blanks after it to 8 bytes, which cover the rest of
  // a field whose text before it is kept.
  char fraction[8];
  std::memset(fraction, ' ', sizeof fraction);
  const int fractionLength = TimeFractionText(nanos, separator, fraction);
  if (m.valid && m.second == second && m.begin == begin && m.mode == mode && m.separator == separator) {
    std::memcpy(out, m.text, sizeof m.text);
    std::memcpy(out + m.length, fraction, sizeof fraction);
    return;
  }
  const char* text = FormatTime(t, nullptr, 0);
  DbfPutFieldText(out, text, 35);
  // The text is kept when it ends in this fraction and the 8 bytes of a
  // fraction after it still fit the field; it is plain ASCII (digits,
  // points, colons, blanks and dashes).
  const int length = static_cast<int>(std::strlen(text)) - fractionLength;
  m.valid = length > 0 && length + static_cast<int>(sizeof fraction) <= 35 &&
            std::memcmp(text + length, fraction, static_cast<size_t>(fractionLength)) == 0;
  for (int i = 0; m.valid && i < length; ++i)
    if (static_cast<unsigned char>(text[i]) & 0x80) m.valid = false;
  if (!m.valid) return;
  std::memset(m.text, ' ', sizeof m.text);
  std::memcpy(m.text, text, static_cast<size_t>(length));
  m.length = length;
  m.second = second;
  m.begin = begin;
  m.mode = mode;
  m.separator = separator;
}

// The value and unit fields of a channel (30 bytes, blank-filled before);
// ChannelTexts' result, and whether the unit is a linearisation's.
int PutChannelFields(char* out, const uint8_t* record, int channel, bool* lut) {
  char value[48] = "";
  const char* unit = "";
  const int result = ChannelTexts(record, channel, value, &unit, lut);
  DbfPutFieldText(out, value, 15);
  DbfPutFieldText(out + 15, unit, 15);
  return result;
}

// A channel's memo from the field of its word: the texts formatted anew.
void RefreshChannel(ChannelMemo& m, const uint8_t* record, int channel, uint64_t field) {
  bool lut = false;
  std::memset(m.fields, ' ', sizeof m.fields);
  m.result = PutChannelFields(m.fields, record, channel, &lut);
  m.lut = m.result && lut;
  m.field = field;
  m.valid = true;
}

// The channel fields of a record through the memo: a field that repeats the
// channel's last one gets that one's 30 bytes.
void PutChannelFieldsKept(char* out, const uint8_t* record, ChannelMemo (&memo)[10]) {
  const RecordingInfo& r = Recording();
  const int length = r.fieldLength;
  for (int ch = 0; ch < 10; ++ch, out += 30) {
    ChannelMemo& m = memo[ch];
    const uint64_t field = FieldWord(record + r.fieldOffsets[ch] + length, length);
    if (!m.valid || m.field != field) RefreshChannel(m, record, ch, field);
    std::memcpy(out, m.fields, sizeof m.fields);
    if (m.lut) {
      const char* unit = FileHost().LinearisationUnit(ch);
      std::memset(out + 15, ' ', 15);
      DbfPutFieldText(out + 15, unit ? unit : "", 15);
    }
  }
}

// The "File" value: the automatic base name and the file number. Base names
// run to 20 characters and more, the field holds 15: the base name is cut so
// that the number, which tells the files of one series apart, stays whole.
void FileFieldText(const AutoRecordSetup& autoSetup, char (&out)[kDbfFileField + 1]) {
  char number[16];
  const int digits = std::snprintf(number, sizeof number, "%03d", autoSetup.FileNumber);
  int room = kDbfFileField - digits;
  if (room < 0) room = 0;
  char text[sizeof autoSetup.BaseName + sizeof number];
  std::snprintf(text, sizeof text, "%.*s%s", room, autoSetup.BaseName, number);
  CopyBounded(out, text, sizeof out);
}

int Refuse(const char* path) {
  DbfClose();
  DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgNotDataFile, path, "DBF");
  return 0;
}

}  // namespace

void DbfKeepChannelTexts(int keep) {
  Memo().enabled = keep != 0;
  Memo().contextValid = false;
  Memo().time.valid = false;
}

int DbfExportRecording(const char* path, int createOnly) {
  const int opened = DbfOpen(path, 1);
  if (opened == 0) {
    DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgWriteError, path);
    return 0;
  }
  if (opened == 1) {
    if (!DbfAddRecordingFields()) return Refuse(path);
  } else {
    int fields = 0, length = 0;
    int32_t records = 0;
    // Records are appended in the recording table's own layout, so a table
    // of other field sizes is refused like one of other fields.
    if (!DbfGetLayout(&fields, &records, &length) || fields != kDbfRecordingFields ||
        length != kDbfRecordingRecordLength)
      return Refuse(path);
  }
  if (createOnly) return DbfClose() ? 1 : Refuse(path);

  const RecordingInfo& r = Recording();
  const int32_t count = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  static uint8_t record[kMaxRecordBytes];
  for (int j = 0; j < kDbfExportRecords && j < count; ++j) {
    const int got = GetDataRecord(j, record, 1);
    if (got < 0) return Refuse(path);
    if (got == 0) continue;
    char file[kDbfFileField + 1] = "";
    if (j == 0) FileFieldText(FileHost().AutoSetup(), file);
    if (!DbfAppendRecordingRecord(record, file)) return Refuse(path);
  }
  return DbfClose() ? 1 : Refuse(path);
}

int DbfAppendRecordingRecord(const uint8_t* record, const char* fileText) {
  // The record's fields after its deletion flag, blank-filled in the pending
  // block at once; each value is then copied over its field's blanks.
  constexpr int kFieldBytes = kDbfRecordingRecordLength - 1;
  char* out = DbfNewRecordBlanks(kFieldBytes);
  if (!out) return 0;
  TextMemo& memo = Memo();
  PutTimeField(memo.time, out, GetRecordTime(record), memo.enabled);
  DbfPutFieldText(out + 35, fileText, kDbfFileField);
  out += 35 + kDbfFileField;
  if (TakeContext(memo)) {
    PutChannelFieldsKept(out, record, memo.channels);
  } else {
    bool lut = false;
    for (int ch = 0; ch < 10; ++ch, out += 30) PutChannelFields(out, record, ch, &lut);
  }
  static_assert(35 + kDbfFileField + 10 * 30 == kFieldBytes, "the recording table's fields");
  return 1;
}
