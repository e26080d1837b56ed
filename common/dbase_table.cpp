#include "common/dbase_table.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "common/text_helpers.h"

namespace {

struct DbfState {
  FileHolder file;
  int mode = 0;  // 0 created here, 1 opened for appending, 2 opened for reading
  uint8_t header[kDbfHeaderBytes] = {};
  int32_t records = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  int terminatorWritten = 0;  // 0x0D after the field descriptors
  // An existing table whose header claims more records than the file holds:
  // it is refused and never written to.
  int damaged = 0;
  // Written bytes not yet in the file. A table of a long recording runs to
  // hundreds of megabytes; each write call costs the file system a good
  // deal besides the copy of its bytes, so once a table has its first
  // megabyte in the file the rest goes out a megabyte at a time. Smaller
  // tables are written in blocks of 64 KiB, and a full disk shows in the
  // call that fills such a block.
  static constexpr int kFirstBlock = 1 << 16;
  static constexpr int kBlock = 1 << 20;
  uint8_t pending[kBlock];
  int pendingBytes = 0;
  int64_t flushedBytes = 0;  // written to the file since it was opened
  int Limit() const { return flushedBytes >= kBlock ? kBlock : kFirstBlock; }
};

// Writes the pending bytes; a short write closes the file.
bool FlushPending(DbfState& s) {
  if (s.pendingBytes == 0) return true;
  const int n = s.pendingBytes;
  const bool ok = s.file.IsOpen() && FileWrite(s.file.Get(), s.pending, n) == n;
  s.pendingBytes = 0;
  s.flushedBytes += n;
  if (!ok) s.file.Reset();
  return ok;
}

DbfState& State() {
  static DbfState* state = new DbfState;
  return *state;
}

// Today's date from the C library, unless the program gave its own clock.
void LibraryDate(int* year, int* month, int* day) {
  const std::time_t now = std::time(nullptr);
  if (const std::tm* t = std::localtime(&now)) {
    *year = t->tm_year + 1900;
    *month = t->tm_mon + 1;
    *day = t->tm_mday;
  }
}

DbfDateFn& DateSource() {
  static DbfDateFn source = LibraryDate;
  return source;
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
  int year = 1990, month = 1, day = 1;
  DateSource()(&year, &month, &day);
  s.header[0] = 3;
  s.header[1] = static_cast<uint8_t>(year - 1900);
  s.header[2] = static_cast<uint8_t>(month);
  s.header[3] = static_cast<uint8_t>(day);
  PutLE16(s.header + 8, s.headerLength);
  PutLE16(s.header + 10, s.recordLength);
  return DbfWrite(s.header, kDbfHeaderBytes) ? 1 : 0;
}

}  // namespace

void DbfSetDateSource(DbfDateFn source) { DateSource() = source ? source : LibraryDate; }

int DbfOpen(const char* path, int mode) {
  DbfState& s = State();
  s.pendingBytes = 0;
  s.flushedBytes = 0;
  s.file.Reset();
  if (mode == 1 || mode == 2) {
    char probe[kMaxPath + 1];
    CopyBounded(probe, path, sizeof probe);
    if (FileExists(probe, 0)) {
      s.file.Reset(mode == 2 ? FileOpenRead(path, nullptr) : FileOpenRW(path, nullptr, 0));
      if (s.file.IsOpen()) {
        if (FileRead(s.file.Get(), s.header, kDbfHeaderBytes) != kDbfHeaderBytes) {
          s.file.Reset();
          return 0;
        }
        s.mode = mode;
        const uint32_t records = GetLE32(s.header + 4);
        s.headerLength = GetLE16(s.header + 8);
        s.recordLength = GetLE16(s.header + 10);
        s.damaged = CountFitsFile(s.file.Get(), records, s.headerLength, s.recordLength) ? 0 : 1;
        s.records = s.damaged ? 0 : static_cast<int32_t>(records);
        s.terminatorWritten = 1;  // a closed table has its terminator
        return 2;
      }
    }
    // A table to read is never created.
    if (mode == 2) return 0;
  }
  return CreateTable(path);
}

int DbfGetLayout(int* fields, int32_t* records, int* recordLength) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.mode == 0 || s.damaged) return 0;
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
  if (!s.file.IsOpen() || s.damaged || s.mode == 2 || s.records == INT32_MAX) return 0;
  if (!s.terminatorWritten) {
    if (!DbfWrite("\x0D", 1)) return 0;
    s.terminatorWritten = 1;
  }
  if (!DbfWrite(" ", 1)) return 0;
  ++s.records;
  return 1;
}

char* DbfNewRecordBlanks(int n) {
  DbfState& s = State();
  // The quick case of a table taking records: the flag and the fields fit
  // in the pending block. Everything else takes the two calls.
  if (n < 0 || n >= DbfState::kFirstBlock || !s.terminatorWritten || !s.file.IsOpen() || s.damaged || s.mode == 2 ||
      s.records == INT32_MAX || s.pendingBytes + 1 + n > s.Limit())
    return DbfNewRecord() ? DbfReserveBlanks(n) : nullptr;
  char* out = reinterpret_cast<char*>(s.pending + s.pendingBytes);
  std::memset(out, ' ', static_cast<size_t>(n) + 1);
  s.pendingBytes += n + 1;
  ++s.records;
  return out + 1;
}

char* DbfReserveBlanks(int n) {
  DbfState& s = State();
  if (n < 0 || n > DbfState::kFirstBlock || !s.file.IsOpen() || s.damaged || s.mode == 2) return nullptr;
  if (s.pendingBytes + n > s.Limit() && !FlushPending(s)) return nullptr;
  char* out = reinterpret_cast<char*>(s.pending + s.pendingBytes);
  std::memset(out, ' ', static_cast<size_t>(n));
  s.pendingBytes += n;
  return out;
}

void DbfPutFieldText(char* field, const char* text, int width) {
  unsigned high = 0;
  int i = 0;
  for (; i < width && text[i]; ++i) {
    field[i] = text[i];
    high |= static_cast<unsigned char>(text[i]);
  }
  if (high & 0x80) DbfAnsiToOem(field, i);
}

// The value goes straight into the pending block, blank-padded; a value never
// spills into the next field: longer texts are cut.
int DbfWriteField(const char* text, int width) {
  if (width < 1 || width > 255) return 0;
  char* value = DbfReserveBlanks(width);
  if (!value) return 0;
  DbfPutFieldText(value, text, width);
  return 1;
}

// Writes are collected in blocks; a failed block closes the file, so that
// this and every later call fail.
int DbfWrite(const void* bytes, int count) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.damaged || count < 0) return 0;
  if (s.pendingBytes + count > s.Limit() && !FlushPending(s)) return 0;
  if (count > s.Limit()) {
    s.flushedBytes += count;
    if (FileWrite(s.file.Get(), bytes, count) == count) return 1;
    s.file.Reset();
    return 0;
  }
  std::memcpy(s.pending + s.pendingBytes, bytes, static_cast<size_t>(count));
  s.pendingBytes += count;
  return 1;
}

int DbfReadRecord(int32_t n, void* buffer) {
  DbfState& s = State();
  if (!s.file.IsOpen() || s.mode == 0 || s.damaged || n < 0 || n >= s.records || !buffer) return 0;
  const int64_t at = static_cast<int64_t>(s.headerLength) + static_cast<int64_t>(n) * s.recordLength;
  // Appending may have left bytes in the pending block: they go out first.
  if (at > 0x7FFFFFFF || !FlushPending(s) || FileSeek(s.file.Get(), static_cast<long>(at), 0) != at) return 0;
  if (FileRead(s.file.Get(), buffer, s.recordLength) != s.recordLength) {
    s.file.Reset();
    return 0;
  }
  return 1;
}

int DbfClose() {
  DbfState& s = State();
  if (!s.file.IsOpen()) return 0;
  if (s.damaged || s.mode == 2) {
    // Nothing was written to a refused or read-only table, and nothing is now.
    const bool readOnly = !s.damaged;
    s.file.Reset();
    return readOnly ? 1 : 0;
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
