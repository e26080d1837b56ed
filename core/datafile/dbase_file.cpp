#include "core/datafile/dbase_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/model/time_base.h"

namespace {

struct DbfState {
  FileHolder file;
  int mode = 0;  // 0 created here, 1 opened for appending
  uint8_t header[kDbfHeaderBytes] = {};
  int32_t records = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  int terminatorWritten = 0;  // 0x0D after the field descriptors
  // An existing table whose header claims more records than the file holds:
  // it is refused and never written to.
  int damaged = 0;
  // Written bytes not yet in the file.
  static constexpr int kBlock = 65536;
  uint8_t pending[kBlock];
  int pendingBytes = 0;
};

// Writes the pending bytes; a short write closes the file.
bool FlushPending(DbfState& s) {
  if (s.pendingBytes == 0) return true;
  const int n = s.pendingBytes;
  const bool ok = s.file.IsOpen() && FileWrite(s.file.Get(), s.pending, n) == n;
  s.pendingBytes = 0;
  if (!ok) s.file.Reset();
  return ok;
}

DbfState& State() {
  static DbfState* state = new DbfState;
  return *state;
}

// Whether the record count of an existing table's header fits the file:
// the header, the field descriptors and that many records must lie within
// it (the end-of-file mark may be missing). A damaged header claiming some
// 2^31 records would otherwise be counted on and written back.
bool CountFitsFile(FileHandle file, uint32_t records, unsigned headerLength, unsigned recordLength) {
  const long size = FileSeek(file, 0, 2);
  if (size < 0 || headerLength < kDbfHeaderBytes + 1 || recordLength < 1) return false;
  if (headerLength > static_cast<unsigned long>(size)) return false;
  const int64_t room = static_cast<int64_t>(size) - headerLength;
  return static_cast<int64_t>(records) <= room / recordLength;
}

int CreateTable(const char* path) {
  DbfState& s = State();
  s.file.Reset(FileOpenRW(path, nullptr, 1));
  if (!s.file.IsOpen()) return 0;
  s.damaged = 0;
  s.mode = 0;
  s.records = 0;
  s.headerLength = 33;
  s.recordLength = 1;
  s.terminatorWritten = 0;
  std::memset(s.header, 0, sizeof s.header);
  DateParts date;
  GetLocalTimeParts(nullptr, &date);
  s.header[0] = 3;
  s.header[1] = static_cast<uint8_t>(date.year - 1900);
  s.header[2] = date.month;
  s.header[3] = date.day;
  PutLE16(s.header + 8, s.headerLength);
  PutLE16(s.header + 10, s.recordLength);
  return DbfWrite(s.header, kDbfHeaderBytes) ? 1 : 0;
}

}  // namespace

int DbfOpen(const char* path, int mode) {
  DbfState& s = State();
  s.pendingBytes = 0;
  s.file.Reset();
  if (mode == 1) {
    char probe[kMaxPath + 1];
    CopyBounded(probe, path, sizeof probe);
    if (FileExists(probe, 0)) {
      s.file.Reset(FileOpenRW(path, nullptr, 0));
      if (s.file.IsOpen()) {
        if (FileRead(s.file.Get(), s.header, kDbfHeaderBytes) != kDbfHeaderBytes) {
          s.file.Reset();
          return 0;
        }
        s.mode = 1;
        const uint32_t records = GetLE32(s.header + 4);
        s.headerLength = GetLE16(s.header + 8);
        s.recordLength = GetLE16(s.header + 10);
        s.damaged = CountFitsFile(s.file.Get(), records, s.headerLength, s.recordLength) ? 0 : 1;
        s.records = s.damaged ? 0 : static_cast<int32_t>(records);
        s.terminatorWritten = 1;  // a closed table has its terminator
        return 2;
      }
    }
  }
  return CreateTable(path);
}

int DbfGetLayout(int* fields, int32_t* records, int* recordLength) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.mode != 1 || s.damaged) return 0;
  if (fields) *fields = s.headerLength >= 33 ? (s.headerLength - 33) / 32 : 0;
  if (records) *records = s.records;
  if (recordLength) *recordLength = s.recordLength;
  // Appended records overwrite the end-of-file mark. A table whose last
  // byte is not the mark (cut short) is appended to at its end instead.
  const FileHandle file = s.file.Get();
  const long end = FileSeek(file, 0, 2);
  if (end < 1) return end == 0 ? 1 : 0;
  uint8_t last = 0;
  if (FileSeek(file, end - 1, 0) != end - 1 || FileRead(file, &last, 1) != 1) return 0;
  FileSeek(file, last == 0x1A ? end - 1 : end, 0);
  return 1;
}

int DbfAddField(const char* name, int numeric, int length, int decimals) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.mode != 0 || s.records > 0 || length < 1 || length > 255) return 0;
  uint8_t field[32] = {};
  for (int i = 0; i < 10 && name[i]; ++i) field[i] = static_cast<uint8_t>(name[i]);
  field[11] = numeric ? 'N' : 'C';
  field[16] = static_cast<uint8_t>(length);
  field[17] = static_cast<uint8_t>(decimals);
  if (!DbfWrite(field, sizeof field)) return 0;
  s.headerLength = static_cast<uint16_t>(s.headerLength + 32);
  s.recordLength = static_cast<uint16_t>(s.recordLength + length);
  return 1;
}

int DbfNewRecord() {
  DbfState& s = State();
  // The count is 32 bits in the header; a table never grows past it.
  if (!s.file.IsOpen() || s.damaged || s.records == INT32_MAX) return 0;
  if (!s.terminatorWritten) {
    if (!DbfWrite("\x0D", 1)) return 0;
    s.terminatorWritten = 1;
  }
  if (!DbfWrite(" ", 1)) return 0;
  ++s.records;
  return 1;
}

namespace {

// n bytes of the pending block set to blanks, for a record's fields; null
// when the block could not be written to make room (the file is then closed).
char* ReserveBlanks(DbfState& s, int n) {
  if (!s.file.IsOpen() || s.damaged) return nullptr;
  if (s.pendingBytes + n > DbfState::kBlock && !FlushPending(s)) return nullptr;
  char* out = reinterpret_cast<char*>(s.pending + s.pendingBytes);
  std::memset(out, ' ', static_cast<size_t>(n));
  s.pendingBytes += n;
  return out;
}

// A value over the blanks of its field, cut to the field's width.
void PutFieldText(char* field, const char* text, int width) {
  unsigned high = 0;
  int i = 0;
  for (; i < width && text[i]; ++i) {
    field[i] = text[i];
    high |= static_cast<unsigned char>(text[i]);
  }
  if (high & 0x80) DbfAnsiToOem(field, i);
}

}  // namespace

// The value goes straight into the pending block, blank-padded; a value never
// spills into the next field: longer texts are cut.
int DbfWriteField(const char* text, int width) {
  if (width < 1 || width > 255) return 0;
  char* value = ReserveBlanks(State(), width);
  if (!value) return 0;
  PutFieldText(value, text, width);
  return 1;
}

// Writes are collected in blocks; a failed block closes the file, so that
// this and every later call fail.
int DbfWrite(const void* bytes, int count) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.damaged || count < 0) return 0;
  if (s.pendingBytes + count > DbfState::kBlock && !FlushPending(s)) return 0;
  if (count > DbfState::kBlock) {
    if (FileWrite(s.file.Get(), bytes, count) == count) return 1;
    s.file.Reset();
    return 0;
  }
  std::memcpy(s.pending + s.pendingBytes, bytes, static_cast<size_t>(count));
  s.pendingBytes += count;
  return 1;
}

int DbfClose() {
  DbfState& s = State();
  if (!s.file.IsOpen()) return 0;
  if (s.damaged) {
    // Nothing was written to a refused table, and nothing is now.
    s.file.Reset();
    return 0;
  }
  if (!s.terminatorWritten) {
    if (!DbfWrite("\x0D", 1)) return 0;
    s.terminatorWritten = 1;
  }
  if (!DbfWrite("\x1A", 1) || !FlushPending(s)) return 0;
  uint8_t counts[8];
  PutLE32(counts, static_cast<uint32_t>(s.records));
  PutLE16(counts + 4, s.headerLength);
  PutLE16(counts + 6, s.recordLength);
  if (FileSeek(s.file.Get(), 4, 0) != 4 || !DbfWrite(counts, 8) || !FlushPending(s)) {
    s.file.Reset();
    return 0;
  }
  return s.file.Close();
}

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
int ChannelTexts(const uint8_t* record, int channel, char* value, const char** unit) {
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
  if (sample.Range == lut)
    *unit = FileHost().LinearisationUnit(channel);
  else
    *unit = entry && entry->Unit[0] ? entry->Unit + 1 : "";
  if (!*unit) *unit = "";
  return 1;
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
  if (State().file.IsOpen()) DbfClose();
  DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgNotDataFile, path, "DBF");
  return 0;
}

}  // namespace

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
  if (!DbfNewRecord()) return 0;
  // The record's fields after its deletion flag, blank-filled in the pending
  // block at once; each value is then copied over its field's blanks.
  constexpr int kFieldBytes = kDbfRecordingRecordLength - 1;
  char* out = ReserveBlanks(State(), kFieldBytes);
  if (!out) return 0;
  PutFieldText(out, FormatTime(GetRecordTime(record), nullptr, 0), 35);
  PutFieldText(out + 35, fileText, kDbfFileField);
  out += 35 + kDbfFileField;
  for (int ch = 0; ch < 10; ++ch, out += 30) {
    char value[48] = "";
    const char* unit = "";
    ChannelTexts(record, ch, value, &unit);
    PutFieldText(out, value, 15);
    PutFieldText(out + 15, unit, 15);
  }
  static_assert(35 + kDbfFileField + 10 * 30 == kFieldBytes, "the recording table's fields");
  return 1;
}
