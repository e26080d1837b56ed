#include "core/datafile/mdf_writer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_holder.h"
#include "common/folder_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/dbase_file.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_stats.h"
#include "core/datafile/sample_codec.h"

namespace {

constexpr int64_t kMaxRecordingBytes = 1000000000;

// Bytes of the recording's file that could not be written, in the order
// they were to be written (a later run over the same bytes wins).
struct HeldRun {
  int64_t pos;
  std::vector<uint8_t> bytes;
};
struct HeldStore {
  std::vector<HeldRun> runs;
  char path[kMaxPath + 1] = "";  // the file they belong to
};

// What the writer knows of the file it made: where it lies, its length and
// the header line it holds. A write step opens that file only, and only
// while it is still that file: a file that is gone (its drive away) or
// another one under its name (the folder's drive unmounted and the empty
// folder left behind, a file of that name made there) takes no records,
// which would lie among slots that hold none.
// The file holds the header line last written into it, unless the close
// after that write failed: a close that fails may lose what was written
// since the file was opened, and the file then holds the header line it
// held at that open. Either is the writer's file.
struct OwnFile {
  char path[kMaxPath + 1] = "";
  int64_t size = 0;
  uint8_t header[256] = {};  // last written
  uint8_t opened[256] = {};  // held when the writer last opened it for writing
  int headerLength = 0;
  bool replaced = false;  // another file holds its name
};

// The packed fields of the last sample of each channel and line. A reading
// often stays the same over many records; a sample equal in what packing
// reads (text, decimal position, range and state) gives the same field, so
// the field is copied instead of being packed once more. The memo keeps the
// sum of the field's first f bytes too, its part of the record's checksum.
struct PackedMemo {
  char text[sizeof(SampleValue{}.Text)];
  int32_t decPos, range, state;
  uint8_t field[kSampleFieldBuffer];
  int sumLength = 0;  // f of the sum; 0: the memo holds nothing
  unsigned sum = 0;
};

// The three packed fields of a channel, for a host that gives a channel's
// lines side by side, and the bytes of the three samples they were packed
// from up to their state (the bytes packing reads, and the padding and
// coupling between them): when the next samples are byte for byte the same
// there, the fields and their sum are copied with one compare of the channel
// instead of three packings. Samples that differ only in bytes that packing
// does not read go the way of the per-line memos, which gives the same
// fields.
// A memo always holds the fields of the bytes it keeps: at first all bytes
// are zero, three empty samples whose fields are zero whatever the field
// length and family; when those change, its fields are packed again from the
// bytes it keeps. So the compare alone decides.
typedef uint64_t Piece __attribute__((vector_size(16)));
constexpr int kRawSampleBytes = offsetof(SampleValue, State) + sizeof(int32_t);
static_assert(kRawSampleBytes == 36, "text, decimal position, coupling, range and state");
struct alignas(16) ChannelMemo {
  Piece head[3][2];                        // bytes 0 to 31 of each line
  uint32_t tail[3];                        // bytes 32 to 35 (the state)
  unsigned sum;                            // of the 3 f bytes of the fields
  uint8_t fields[3 * kSampleFieldBuffer];  // the 3 f bytes, zeros after them
};
struct PackMemos {
  SampleCodecFamily codec = {};  // the family whose fields the memos hold
  int fieldLength = 0;
  PackedMemo lines[10][3];
  ChannelMemo channels[10] = {};
};

// The writer's state: what it shares with the rest of the file code
// (RecordingWriter()), the bytes held after a failed write, what it knows of
// the file it made and the memos of its packing.
struct WriterModule {
  RecordingWriterState writer;
  HeldStore held;
  OwnFile own;
  PackMemos memos;
};
WriterModule& State() {
  static WriterModule* state = new WriterModule;
  return *state;
}

void DeleteTemp() { FileDelete(Recording().fullPath); }

// Creation step 4: the full size is taken on the disk now (allocated by the
// system, or written out where a longer file would only be a hole), so that
// a recording cannot run out of disk space later. On failure the file is
// closed and deleted, and the message says how much room it needs.
int ReserveRing(FileHolder& file, int32_t nrec) {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  const int64_t needed = w.firstRecordPos + static_cast<int64_t>(nrec) * r.recordSize;
  bool ok = nrec >= 1 && needed <= kMaxRecordingBytes;
  if (ok) {
    // Where the bytes are written out, a large ring takes a moment.
    FileHost().SetWaitCursor(1);
    ok = FileReserve(file.Get(), w.firstRecordPos - r.recordSize, needed) == 1;
    FileHost().SetWaitCursor(0);
  }
  if (ok) return 1;
  file.Close();
  DeleteTemp();
  ClearRecordingFlags();
  char size[24];
  if (needed > kMaxRecordingBytes)
    std::snprintf(size, sizeof size, ">1e9");
  else
    std::snprintf(size, sizeof size, "%ld", static_cast<long>(needed));
  DataFileMessage(kMbOk | kMbIconError, text_id::kMsgFileTooLarge, static_cast<long>(nrec), size);
  return 0;
}

void Hold(int64_t pos, const uint8_t* bytes, int n) {
  HeldStore& held = State().held;
  if (held.runs.empty()) CopyBounded(held.path, Recording().fullPath, sizeof held.path);
  // The header and the format record are held once, as last given.
  for (size_t i = 0; i < held.runs.size(); ++i)
    if (held.runs[i].pos == pos && held.runs[i].bytes.size() == static_cast<size_t>(n)) {
      held.runs.erase(held.runs.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  held.runs.push_back({pos, std::vector<uint8_t>(bytes, bytes + n)});
}

// Forgets the held bytes (what the writer knows of its file stays).
void DropHeldBytes() {
  HeldStore& held = State().held;
  held.runs.clear();
  held.runs.shrink_to_fit();
  held.path[0] = 0;
}

// Notes the bytes written at the start of the file: its header line.
void NoteWrittenHeader(int64_t pos, const uint8_t* bytes, int n) {
  OwnFile& own = State().own;
  if (pos == 0 && n >= own.headerLength && own.headerLength > 0)
    std::memcpy(own.header, bytes, static_cast<size_t>(own.headerLength));
}

// The writer knows the file it has just made at `path`: its length and its
// header line.
void KnowOwnFile(const char* path, int64_t size, const void* header, int headerLength) {
  OwnFile& own = State().own;
  own = OwnFile{};
  CopyBounded(own.path, path, sizeof own.path);
  own.size = size;
  own.headerLength = headerLength;
  std::memcpy(own.header, header, static_cast<size_t>(headerLength));
  std::memcpy(own.opened, header, static_cast<size_t>(headerLength));
}

// Whether the open file is the one the writer made: one of the header lines
// it may hold (OwnFile), and, for writing into it, the length it was made
// with. `found`, when given, takes the header line it holds.
bool IsOwnFile(FileHandle file, bool length, uint8_t* found = nullptr) {
  const OwnFile& own = State().own;
  const size_t n = static_cast<size_t>(own.headerLength);
  uint8_t header[sizeof own.header];
  if (own.headerLength <= 0 || (length && FileSeek(file, 0, 2) != own.size) || FileSeek(file, 0, 0) != 0 ||
      FileRead(file, header, own.headerLength) != own.headerLength)
    return false;
  if (std::memcmp(header, own.header, n) != 0 && std::memcmp(header, own.opened, n) != 0) return false;
  if (found) std::memcpy(found, header, n);
  return true;
}

// Opens the writer's own file for writing: the existing file, never a new
// one. False when it is not there or is another file now.
bool OpenOwnFile(FileHolder& file) {
  OwnFile& own = State().own;
  file.Reset(own.path[0] ? PlatformFileOpen(own.path, 2, 0) : kNoFile);
  if (!file.IsOpen()) return false;
  if (IsOwnFile(file.Get(), true, own.opened)) return true;
  file.Close();
  own.replaced = true;
  return false;
}

// The first failed write ends the writing: its reason is kept for the
// message, and everything after it is held.
void NoteWriteFailure() {
  RecordingWriterState& w = RecordingWriter();
  if (w.writeFailed) return;
  w.writeFailed = 1;
  FileErrorText(w.failure, sizeof w.failure);
}

// Opens the recording's file for a write step, unless a write failed.
void OpenForWrite(FileHolder& file) {
  if (RecordingWriter().writeFailed || file.IsOpen()) return;
  if (!OpenOwnFile(file)) NoteWriteFailure();
}

// Writes n bytes at pos of the recording's file; the header it writes is
// the one the writer knows its file by. True when written.
bool WriteBytes(FileHandle file, int64_t pos, const uint8_t* bytes, int n) {
  if (file == kNoFile || pos < 0 || pos + n > 0x7FFFFFFFLL ||
      FileWriteAt(file, static_cast<long>(pos), bytes, n) != n)
    return false;
  NoteWrittenHeader(pos, bytes, n);
  return true;
}

// Writes n bytes at pos of the recording's file, or holds them when it
// cannot take them (now or since an earlier failure). True when written.
bool PutBytes(FileHandle file, int64_t pos, const uint8_t* bytes, int n) {
  if (!RecordingWriter().writeFailed && WriteBytes(file, pos, bytes, n)) return true;
  NoteWriteFailure();
  Hold(pos, bytes, n);
  return false;
}

// The format record from the statistics of the last write step.
void BuildFormatRecord(uint8_t* format) {
  const RecordingInfo& r = Recording();
  const RecordingWriterState& w = RecordingWriter();
  std::memset(format, 0, r.physLength);
  PackChannelCodes(format, -1, 0, 0);
  const ChannelModelState& model = ChannelModel();
  const SampleCodecFamily codec = CurrentCodecFamily();
  for (int ch = 0; ch < 10; ++ch) {
    if (!(LiveMask() & (1u << ch))) continue;
    for (int line = 0; line < r.vNum; ++line) {
      uint8_t field[kSampleFieldBuffer];
      const SampleValue& value = r.vNum == 1 ? w.lastStats[ch][1] : w.lastStats[ch][line];
      PackFittedReading(field, value, codec);
      std::memcpy(format + r.fieldOffsets[ch] + line * r.fieldLength, field, r.fieldLength);
    }
    const SampleValue& mean = w.lastStats[ch][1];
    PackChannelCodes(format, ch, model.DisplayDigits[ch], mean.State == kStateEmpty ? 0 : mean.Coupling);
  }
  SetRecordChecksum(format);
}

// The header with the number of records in the ring and the format record,
// which follows it: a reader of the file finds every record written so far.
// 0, or -1 when they were held.
int WriteHeaderAndFormat(FileHandle file) {
  const RecordingInfo& r = Recording();
  static uint8_t block[256 + kMaxRecordBytes];
  const int32_t count = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  const int len = FormatDataHeader(reinterpret_cast<char*>(block), count, r.type);
  BuildFormatRecord(block + len);
  return PutBytes(file, 0, block, len + r.physLength) ? 0 : -1;
}

// Tries the held bytes once more (the drive may be back): those written are
// no longer held, and once none are left the file takes writes again.
void RetryHeldBytes(FileHolder& file) {
  HeldStore& held = State().held;
  if (!file.IsOpen()) OpenOwnFile(file);
  size_t done = 0;
  for (; file.IsOpen() && done < held.runs.size(); ++done) {
    const HeldRun& run = held.runs[done];
    const int n = static_cast<int>(run.bytes.size());
    if (run.pos + n > 0x7FFFFFFFLL ||
        FileWriteAt(file.Get(), static_cast<long>(run.pos), run.bytes.data(), n) != n)
      break;
    NoteWrittenHeader(run.pos, run.bytes.data(), n);
  }
  held.runs.erase(held.runs.begin(), held.runs.begin() + static_cast<ptrdiff_t>(done));
  if (held.runs.empty()) {
    RecordingWriter().writeFailed = 0;
    RecordingWriter().failure[0] = 0;
  }
}

// A failure that happened since `failedBefore` was taken is reported once;
// -1 while a failure stands (the recording is to stop).
int ReportNewFailure(bool failedBefore, unsigned boxType) {
  const RecordingWriterState& w = RecordingWriter();
  if (!w.writeFailed) return 0;
  if (!failedBefore) {
    if (State().own.replaced)
      DataFileMessage(boxType, text_id::kMsgRecordingFileReplaced, Recording().fileName);
    else
      DataFileMessage(boxType, text_id::kMsgRecordingWriteFailed, Recording().fileName, w.failure);
  }
  return -1;
}

// Pending records are due once the newest record the file holds came
// kPendingMilliseconds ago: a run cut short then loses at most that long
// plus the time a write step may lag, whatever the sampling interval.
bool PendingDue() {
  const RecordingWriterState& w = RecordingWriter();
  return w.pendingCount > 0 && PlatformTickCount() - w.writtenSince >= kPendingMilliseconds;
}

// The message when no temporary name could be made for a recording: the
// names tried, the pattern of the recordings' temporary names ("MUL????.TMP")
// in the temporary folder, with the system's reason where it gave one (a
// folder that does not exist, one that takes no files); or, when the system
// names no temporary folder, in the current folder, where the names are made
// then.
void CannotMakeTempName() {
  char folder[kMaxPath + 1], shown[kMaxPath + 16];  // room for the folder and the pattern
  if (FileHost().TempFolder(folder)) {
    PathJoin(folder, "MUL????.TMP", shown, sizeof shown);
    char reason[160];
    FileErrorText(reason, sizeof reason);
    if (reason[0])
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreateCause, shown, reason);
    else
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, shown);
    return;
  }
  if (!FullPathName("MUL????.TMP", shown)) CopyBounded(shown, "MUL????.TMP", sizeof shown);
  DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNoTempFolder, shown);
}

int CreateRecording() {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  DataFileHost& host = FileHost();
  w.warningWord = 0;
  w.writeFailed = 0;
  w.failure[0] = 0;
  w.writtenSince = PlatformTickCount();
  ForgetRecordingFile();
  // Only a failure of the temporary name's own file calls gives its reason.
  FileErrorReset();
  MakeRecordingTempName();
  FileHolder file(r.fileName[0] ? FileOpenRW(r.fileName, r.fullPath, 1) : kNoFile);
  if (!file.IsOpen()) {
    ClearRecordingFlags();
    if (!r.fileName[0])
      CannotMakeTempName();
    else
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, r.fileName);
    return -1;
  }
  SetFileMask(LiveMask());
  r.type = MdfFamilyType(ChannelModel().Family);
  r.bNum = 1;
  r.lChn = 0;
  r.vNum = 3;
  SetRecordLayout(LiveMask());
  r.ringSize = host.RingSizeSetting();
  r.recordCount = 0;

  char header[256];
  const int len = FormatDataHeader(header, 0, r.type);
  w.firstRecordPos = static_cast<int64_t>(len) + r.recordSize;
  r.ringStart = 0;
  r.ringFill = 0;
  w.fillCounter = 0;
  w.pendingCount = 0;
  if (FileWrite(file.Get(), header, len) != len) {
    file.Close();
    DeleteTemp();
    ClearRecordingFlags();
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, r.fileName);
    return -1;
  }
  if (!ReserveRing(file, r.ringSize)) return -1;
  file.Close();
  KnowOwnFile(r.fullPath, w.firstRecordPos + static_cast<int64_t>(r.ringSize) * r.recordSize, header, len);

  AutoRecordSetup& autoSetup = host.AutoSetup();
  if (!autoSetup.AutoNaming || autoSetup.FilesToWrite < 1) return 0;

  char full[kMaxPath + 1];
  if (MakeAutoFileName() < 0 || !FullPathName(w.autoFileName, full)) {
    DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgCannotCreate, w.autoFileName);
    DeleteTemp();
    return -1;
  }
  if (autoSetup.DbaseTwin && !DbfExportRecording(w.tableName, 1)) {
    DeleteTemp();
    return -1;
  }
  const int64_t freeBytes = host.FreeDiskBytes(full);
  if (freeBytes >= 0) {
    const int64_t perFile = w.firstRecordPos + static_cast<int64_t>(r.ringSize - 1) * r.recordSize;
    int64_t files = perFile > 0 ? freeBytes / perFile : 999;
    if (files > 999) files = 999;
    if (files < 1) {
      DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgNoRoomForAutoFile);
      DeleteTemp();
      return -1;
    }
    if (files < autoSetup.FilesToWrite) {
      autoSetup.NumberReduced = 1;
      if (autoSetup.AskBeforeReducing) {
        autoSetup.AskBeforeReducing = 0;
        if (DataFileMessage(kMbOkCancel | kMbIconQuestion, text_id::kMsgRoomForFewerFiles,
                            static_cast<int>(files), autoSetup.FilesToWrite) == kIdCancel) {
          DeleteTemp();
          return -1;
        }
      }
      autoSetup.FilesToWrite = static_cast<int32_t>(files);
    }
  }
  autoSetup.FilesToWrite = -autoSetup.FilesToWrite;
  return 0;
}

// Whether v packs as the memo's sample did: its text, decimal position,
// range and state are the memo's. The bytes are compared in words and the
// differences gathered, so that the common case (all the same) takes one
// branch.
bool SamePacked(const SampleValue& v, const PackedMemo& m) {
  static_assert(sizeof m.text == 18, "the text is compared as 8 + 8 + 2 bytes");
  uint64_t a0, a1, b0, b1;
  uint16_t a2, b2;
  std::memcpy(&a0, v.Text, 8);
  std::memcpy(&a1, v.Text + 8, 8);
  std::memcpy(&a2, v.Text + 16, 2);
  std::memcpy(&b0, m.text, 8);
  std::memcpy(&b1, m.text + 8, 8);
  std::memcpy(&b2, m.text + 16, 2);
  const uint64_t diff = (a0 ^ b0) | (a1 ^ b1) | static_cast<uint64_t>(a2 ^ b2) |
                        static_cast<uint32_t>(v.DecPos ^ m.decPos) |
                        static_cast<uint32_t>(v.Range ^ m.range) | static_cast<uint32_t>(v.State ^ m.state);
  return diff == 0;
}

// Packs a sample into dest through the memo of its channel and line; the sum
// of the first f bytes of the field.
unsigned PackThroughMemo(uint8_t* dest, const SampleValue& v, PackedMemo& m, const SampleCodecFamily& codec,
                         int f) {
  if (m.sumLength != f || !SamePacked(v, m)) {
    PackFittedReading(m.field, v, codec);
    std::memcpy(m.text, v.Text, sizeof m.text);
    m.decPos = v.DecPos;
    m.range = v.Range;
    m.state = v.State;
    unsigned sum = 0;
    for (int i = 0; i < f && i < kSampleFieldBuffer; ++i) sum += m.field[i];
    m.sum = sum;
    m.sumLength = f;
  }
  std::memcpy(dest, m.field, kSampleFieldBuffer);
  return m.sum;
}

// Whether the first kRawSampleBytes bytes of three samples side by side are
// those the memo keeps: 16-byte pieces whose differences are gathered, so
// that the common case (all the same) takes one branch.
inline bool SameRawLines(const SampleValue* lines, const ChannelMemo& m) {
  Piece diff = {0, 0};
  uint32_t rest = 0;
#pragma GCC unroll 3
  for (int line = 0; line < 3; ++line) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(lines + line);
    Piece a0, a1;
    uint32_t a2;
    std::memcpy(&a0, a, 16);
    std::memcpy(&a1, a + 16, 16);
    std::memcpy(&a2, a + 32, 4);
    diff |= (a0 ^ m.head[line][0]) | (a1 ^ m.head[line][1]);
    rest |= a2 ^ m.tail[line];
  }
  return (diff[0] | diff[1] | rest) == 0;
}

// The memo's fields from the samples' bytes in `raw` (kRawSampleBytes of each
// line, kRawSampleBytes apart), packed through the memos of the lines.
void FillChannelMemo(ChannelMemo& c, const uint8_t* raw, PackedMemo* lineMemos,
                     const SampleCodecFamily& codec, int f) {
  uint8_t fields[3 * kSampleFieldBuffer + kSampleFieldBuffer] = {};
  unsigned sum = 0;
  for (int line = 0; line < 3; ++line) {
    SampleValue v{};
    std::memcpy(&v, raw + line * kRawSampleBytes, kRawSampleBytes);
    sum += PackThroughMemo(fields + line * f, v, lineMemos[line], codec, f);
    std::memcpy(c.head[line], raw + line * kRawSampleBytes, sizeof c.head[line]);
    std::memcpy(&c.tail[line], raw + line * kRawSampleBytes + sizeof c.head[line], sizeof c.tail[line]);
  }
  std::memset(c.fields, 0, sizeof c.fields);
  std::memcpy(c.fields, fields, static_cast<size_t>(3 * f));
  c.sum = sum;
}

// The memo taken over by three new samples (the rare way: the hot loop only
// compares and copies).
__attribute__((noinline)) void RefillChannelMemo(ChannelMemo& c, const SampleValue* lines,
                                                 PackedMemo* lineMemos, const SampleCodecFamily& codec,
                                                 int f) {
  uint8_t raw[3 * kRawSampleBytes];
  for (int line = 0; line < 3; ++line)
    std::memcpy(raw + line * kRawSampleBytes, lines + line, kRawSampleBytes);
  FillChannelMemo(c, raw, lineMemos, codec, f);
}

// Packs a channel's three lines, given side by side, into dest (3 f bytes,
// and up to 3 x 6 - 3 f bytes after them, which the caller writes next or
// has room for) through the channel's memo; the sum of the 3 f bytes. f is 4
// to 6 and the memo's fields are of this f, family and digit count.
inline unsigned PackChannel(uint8_t* dest, const SampleValue* lines, ChannelMemo& c, PackedMemo* lineMemos,
                            const SampleCodecFamily& codec, int f) {
  if (__builtin_expect(!SameRawLines(lines, c), 0)) RefillChannelMemo(c, lines, lineMemos, codec, f);
  std::memcpy(dest, c.fields, sizeof c.fields);
  return c.sum;
}

// A recorded channel in a write step from a host's table: where its lines lie
// relative to the slot's, its memos, and where its fields start in a record.
struct TableLane {
  ptrdiff_t lines;
  ChannelMemo* memo;
  PackedMemo* lineMemos;
  ptrdiff_t field;
};

// Packs the fields of one record from the lines of the slot at `at`; the sum
// of their bytes.
__attribute__((noinline)) unsigned PackRecordFromTable(uint8_t* record, const char* at, const TableLane* lane,
                                                       const TableLane* end, const SampleCodecFamily& codec,
                                                       int f) {
  unsigned sum = 0;
  for (; lane != end; ++lane)
    sum += PackChannel(record + lane->field, reinterpret_cast<const SampleValue*>(at + lane->lines),
                       *lane->memo, lane->lineMemos, codec, f);
  return sum;
}

// Brings the memos to this family (its digits and tables, which the fitting
// of the fields reads too), and the channel memos to this field length too
// when they are used (f of 4 to 6): the fields of the channel memos are
// packed again from the samples' bytes they keep.
void MatchMemos(PackMemos& memos, const SampleCodecFamily& codec, int f, bool channelMemos) {
  const SampleCodecFamily& was = memos.codec;
  if (was.Family != codec.Family || was.Digits != codec.Digits || was.Functions != codec.Functions ||
      was.FunctionCount != codec.FunctionCount || was.MaxDisplayCount != codec.MaxDisplayCount) {
    memos.codec = codec;
    for (auto& channel : memos.lines)
      for (PackedMemo& m : channel) m.sumLength = 0;
    memos.fieldLength = 0;
  }
  if (!channelMemos || memos.fieldLength == f) return;
  memos.fieldLength = f;
  for (int ch = 0; ch < 10; ++ch) {
    ChannelMemo& c = memos.channels[ch];
    uint8_t raw[3 * kRawSampleBytes];
    for (int line = 0; line < 3; ++line) {
      std::memcpy(raw + line * kRawSampleBytes, c.head[line], sizeof c.head[line]);
      std::memcpy(raw + line * kRawSampleBytes + sizeof c.head[line], &c.tail[line], sizeof c.tail[line]);
    }
    FillChannelMemo(c, raw, memos.lines[ch], codec, f);
  }
}

// Writes the pending records, opening the file into `file` when it is not
// open yet, then the header and format record that count them. What cannot
// be written is held. 0, or -1 when something was held.
int FlushPending(FileHolder& file) {
  RecordingWriterState& w = RecordingWriter();
  if (w.pendingCount == 0) return 0;
  OpenForWrite(file);
  const int records = WriteRingRecords(file.Get(), w.firstRecordPos, &w.fillCounter, w.pendingCount);
  w.pendingCount = 0;
  const int header = WriteHeaderAndFormat(file.Get());
  w.writtenSince = w.newestSince;
  return records < 0 || header < 0 ? -1 : 0;
}

// Packs the fields of a record's channels asking the host for each channel
// (or each line) at the slot; adds their sum to *sum.
void PackChannelsOneByOne(DataFileHost& host, uint8_t* record, int slot, const int* channels,
                          const int* offsets, int channelCount, ChannelMemo* const* channelMemo,
                          PackedMemo* const* lineMemos, const SampleCodecFamily& codec, int f,
                          bool channelMemos, unsigned* sum) {
  for (int c = 0; c < channelCount; ++c) {
    uint8_t* dest = record + offsets[c];
    const SampleValue* lines = host.QueueLines(channels[c], slot);
    if (lines && channelMemos) {
      *sum += PackChannel(dest, lines, *channelMemo[c], lineMemos[c], codec, f);
      continue;
    }
    for (int line = 0; line < 3; ++line, dest += f) {
      // A packed field is 6 bytes, the file field f: the bytes beyond f
      // fall on the next field, which is written next, or on the check
      // byte (the pending block has room past its last record).
      const SampleValue* value = lines ? lines + line : host.QueueLine(channels[c], slot, line);
      if (value)
        *sum += PackThroughMemo(dest, *value, lineMemos[c][line], codec, f);
      else
        std::memset(dest, 0, kSampleFieldBuffer);
    }
  }
}

int WriteSamples(int n) {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  DataFileHost& host = FileHost();
  ChannelModelState& model = ChannelModel();
  if (model.Channels)
    for (int ch = 0; ch < 10; ++ch)
      for (int line = 0; line < 3; ++line) w.lastStats[ch][line] = model.Channels->Working(ch).Slots[line];

  const int head = host.QueueHead();
  const int queued = (host.QueueTail() - head + kQueueSlots) % kQueueSlots;
  if (n != queued || n <= 0) return 0;

  FileHolder file;
  const bool failedBefore = w.writeFailed;
  RecordingTriggerState& trig = host.Trigger();
  const AutoRecordSetup& autoSetup = host.AutoSetup();
  const uint32_t mask = LiveMask();
  const int size = r.recordSize;
  const int f = r.fieldLength;
  const SampleCodecFamily codec = CurrentCodecFamily();
  // The recorded channels and where their fields start. The fields of one
  // record lie back to back from the prefix to the check byte, so that the
  // packed fields, written in order, cover the record without clearing it.
  int channels[10], offsets[10], channelCount = 0;
  for (int ch = 0; ch < 10; ++ch)
    if (mask & (1u << ch)) {
      channels[channelCount] = ch;
      offsets[channelCount++] = r.fieldOffsets[ch];
    }
  // Whole channels go through their memos when the bytes written past a
  // channel's fields stay within what the fields after them, the check byte
  // and the room past the pending records take (a field of 4 bytes or more).
  const bool channelMemos = f >= 4 && f <= kSampleFieldBuffer;
  PackMemos& memos = State().memos;
  MatchMemos(memos, codec, f, channelMemos);
  ChannelMemo* channelMemo[10];
  PackedMemo* lineMemos[10];
  for (int c = 0; c < channelCount; ++c) {
    channelMemo[c] = &memos.channels[channels[c]];
    lineMemos[c] = memos.lines[channels[c]];
  }
  // A host that keeps the queue as a table is asked once for the step
  // instead of once for each channel of each record; where each recorded
  // channel's lines lie in it, relative to the slot.
  SampleQueueTable table;
  const bool fromTable = channelMemos && host.QueueTable(&table) && table.lines;
  TableLane lanes[10];
  if (fromTable)
    for (int c = 0; c < channelCount; ++c)
      lanes[c] = {channels[c] * table.channelStride, channelMemo[c], lineMemos[c], offsets[c]};
  // The fields cover the record from the prefix to the check byte (one
  // record a physical record): the checksum is then the prefix's sum and the
  // fields' sums, gathered while the record is built, instead of a second
  // pass over its bytes.
  const bool sumWhilePacking = r.physLength == size && f >= 1 && f <= kSampleFieldBuffer &&
                               r.prefixLength + channelCount * 3 * f + 1 == size && [&] {
                                 for (int c = 0; c < channelCount; ++c)
                                   if (offsets[c] != r.prefixLength + c * 3 * f) return false;
                                 return true;
                               }();
  int slot = head;
  // The samples of the step come now.
  w.newestSince = PlatformTickCount();
  for (int i = 0; i < n; ++i) {
    // A block that cannot be written is held; the samples of the step are
    // all taken all the same, so that nothing measured is lost.
    if (static_cast<int64_t>(w.pendingCount + 1) * size > kMaxRecordBytes) FlushPending(file);
    uint8_t* record = w.pending + static_cast<size_t>(w.pendingCount) * size;
    const double time = host.QueueTime(slot);
    unsigned sum = 0;
    if (r.prefixLength == 8) {
      // The prefix is the time alone: its bytes, and their sum gathered in
      // the word.
      uint64_t bits;
      std::memcpy(&bits, &time, sizeof bits);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      std::memcpy(record, &bits, sizeof bits);
#else
      PutDoubleLE(record, time);
#endif
      const uint64_t pairs = (bits & 0x00FF00FF00FF00FFull) + ((bits >> 8) & 0x00FF00FF00FF00FFull);
      const uint64_t quads = (pairs & 0x0000FFFF0000FFFFull) + ((pairs >> 16) & 0x0000FFFF0000FFFFull);
      sum = static_cast<unsigned>((quads & 0xFFFFFFFFu) + (quads >> 32));
    } else {
      std::memset(record, 0, r.prefixLength);
      PutDoubleLE(record, time);
      for (int k = 0; k < r.prefixLength; ++k) sum += record[k];
    }
    if (fromTable) {
      sum += PackRecordFromTable(record, table.lines + slot * table.slotStride, lanes, lanes + channelCount,
                                 codec, f);
    } else {
      PackChannelsOneByOne(host, record, slot, channels, offsets, channelCount, channelMemo, lineMemos, codec,
                           f, channelMemos, &sum);
    }
    if (sumWhilePacking)
      record[size - 1] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    else
      SetRecordChecksum(record);
    ++w.pendingCount;
    if (++slot == kQueueSlots) slot = 0;

    if (r.recordCount < r.ringSize) {
      ++r.recordCount;
    } else {
      if (trig.Countdown != -1 && trig.EventRecordIndex >= 0) --trig.EventRecordIndex;
      if (trig.Countdown == -1 && w.warningWord == 0) w.warningWord = kRecordingWarning;
    }
    if (trig.Countdown > 0) --trig.Countdown;
    const bool triggerMode = trig.Mode == 1 || trig.Mode == 2 || trig.Mode == 5;
    if (trig.Countdown == 0 || (!triggerMode && autoSetup.AutoNaming && autoSetup.FilesToWrite != 0 &&
                                r.recordCount >= r.ringSize)) {
      host.SetQueueTail((head + i) % kQueueSlots);
      break;
    }
  }
  // Records wait in memory a bounded time; with a sampling interval of that
  // time or more every record is written in its own step.
  if (w.pendingCount > 0 && (PendingDue() || r.fileInterval >= kPendingMilliseconds / 1000.0))
    FlushPending(file);
  file.Close();
  return ReportNewFailure(failedBefore, kMbOk | kMbIconError | kMbTaskModal);
}

int FinishRecording() {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  FileHolder file;
  const bool failedBefore = w.writeFailed;
  if (failedBefore) RetryHeldBytes(file);
  OpenForWrite(file);
  if (w.pendingCount > 0) WriteRingRecords(file.Get(), w.firstRecordPos, &w.fillCounter, w.pendingCount);
  w.pendingCount = 0;
  WriteHeaderAndFormat(file.Get());
  file.Close();
  // The records stay after a failure: held ones with those in the file,
  // so that they can be saved elsewhere.
  ReportNewFailure(failedBefore, kMbOk | kMbIconError);
  const int32_t count = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  if (r.ringStart == count) r.ringStart = 0;
  r.ringFill = count;
  return 0;
}

// The header line of the recording's file as it holds it (or the writer
// holds it after a failed write), with the record count given.
bool RecordingHeader(FileHandle file, int32_t count, uint8_t* header) {
  const int len = Recording().headerLength;
  if (len <= 0 || len > 255 || FileSeek(file, 0, 0) != 0 || FileRead(file, header, len) != len) return false;
  if (HeldBytesActive()) OverlayHeldBytes(0, header, len);
  return SetHeaderRecordCount(reinterpret_cast<char*>(header), len, count);
}

// The records first .. first + count - 1 of the ring, read from `file` as
// they are (with the bytes held after a failed write), into the statistics
// and, when `out` is given, one after the other into `out` from `pos` on.
bool CopyKeptRecords(FileHandle file, int32_t count, GroupStatistics* statistics, FileHandle out,
                     int64_t pos) {
  const RecordingInfo& r = Recording();
  const int ring = r.ringFill > 0 ? r.ringFill : count;
  std::vector<uint8_t> block;
  for (int32_t j = 0; j < count; ++j) {
    const int bytes = ReadRecords(file, 0, j, ring, 0);
    if (bytes <= 0) return false;
    statistics->Add(RecordBuffer());
    if (out == kNoFile) continue;
    block.insert(block.end(), RecordBuffer(), RecordBuffer() + bytes);
    if (block.size() >= 1u << 16 || j + 1 == count) {
      const int n = static_cast<int>(block.size());
      if (pos + n > 0x7FFFFFFFLL || FileWriteAt(out, static_cast<long>(pos), block.data(), n) != n)
        return false;
      pos += n;
      block.clear();
    }
  }
  return true;
}

// The header with the count and the format record with the statistics of
// the records kept, as one block for the start of the file.
bool KeptHead(FileHandle file, int32_t count, const GroupStatistics& statistics, std::vector<uint8_t>* head) {
  const RecordingInfo& r = Recording();
  const int ring = r.ringFill > 0 ? r.ringFill : count;
  uint8_t header[256];
  if (!RecordingHeader(file, count, header)) return false;
  const int format = ReadRecords(file, 0, -1, ring, 0);
  if (format <= 0) return false;
  statistics.Apply(RecordBuffer());
  head->assign(header, header + r.headerLength);
  head->insert(head->end(), RecordBuffer(), RecordBuffer() + format);
  return true;
}

// Bytes of the file that a cut in place changes: as they lay before and as
// the cut writes them.
struct CutChange {
  int64_t pos;
  std::vector<uint8_t> before, after;
};

bool ReadAt(FileHandle file, int64_t pos, int n, std::vector<uint8_t>* out) {
  out->assign(static_cast<size_t>(n), 0);
  return pos + n <= 0x7FFFFFFFLL && FileSeek(file, static_cast<long>(pos), 0) == pos &&
         FileRead(file, out->data(), n) == n;
}

// Puts back the bytes of the first `touched` changes of a cut that failed,
// the last first, so that the file is the recording before the cut. The
// file (open, or closed after a close that failed) is reopened when it has
// to be, and only while it is still the recording's own: a close that fails
// may or may not have kept the cut's header, so the file under the name
// must hold either that or the header from before the cut (the one it held
// when the cut opened it), at the ring's length. Another file that took the
// name meanwhile is left alone. What cannot be written is held, as after a
// failed write step: the readers of the recording find the bytes of the
// whole recording, and they reach the file once it takes writes again; the
// file left meanwhile, with either header, is still the recording's own.
void PutBackCut(FileHolder& file, const std::vector<CutChange>& changes, size_t touched) {
  if (!file.IsOpen()) OpenOwnFile(file);
  for (size_t k = touched; k-- > 0;) {
    const CutChange& c = changes[k];
    PutBytes(file.Get(), c.pos, c.before.data(), static_cast<int>(c.before.size()));
  }
  // A close that fails may have lost what was written: it is held too.
  if (file.IsOpen() && file.Close() != 1) {
    NoteWriteFailure();
    for (size_t k = touched; k-- > 0;) {
      const CutChange& c = changes[k];
      Hold(c.pos, c.before.data(), static_cast<int>(c.before.size()));
    }
  }
}

// A cut whose records start at slot 0: the file keeps its place and size.
// The header counts the records kept and the format record holds their
// statistics, and the slot after them is cleared, so that a reader of the
// file left behind by a run cut short (which looks for records beyond the
// header's count) finds no more. Any held bytes must reach the file first.
// The cut stands only once every step succeeded, the close included; a
// step that fails puts back what the steps before it changed, so that the
// file and the recording in memory are the whole recording again. The
// header goes first: a run cut short before the slot is cleared leaves a
// file whose records a reader finds in full, with the statistics of the
// part (the two lie apart in the file, so no order of writes changes both at
// once).
int CutInPlace(int32_t count) {
  const RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  FileHolder file;
  if (w.writeFailed) RetryHeldBytes(file);
  if (w.writeFailed || (!file.IsOpen() && !OpenOwnFile(file))) return 0;
  GroupStatistics statistics;
  std::vector<CutChange> changes(1);
  changes[0].pos = 0;
  if (!CopyKeptRecords(file.Get(), count, &statistics, kNoFile, 0) ||
      !KeptHead(file.Get(), count, statistics, &changes[0].after))
    return 0;
  const int32_t slots = r.ringFill > 0 ? r.ringFill : count;
  if (count < slots) {
    const int64_t group = MdfGroupBytes();
    CutChange slot;
    slot.pos = r.headerLength + (static_cast<int64_t>(count) + 1) * group;
    slot.after.assign(static_cast<size_t>(group), 0);
    changes.push_back(slot);
  }
  for (CutChange& c : changes)
    if (!ReadAt(file.Get(), c.pos, static_cast<int>(c.after.size()), &c.before)) return 0;
  size_t touched = 0;
  bool ok = true;
  while (ok && touched < changes.size()) {
    const CutChange& c = changes[touched++];  // a write that fails may have changed some bytes
    ok = WriteBytes(file.Get(), c.pos, c.after.data(), static_cast<int>(c.after.size()));
  }
  if (ok && file.Close() == 1) return 1;
  PutBackCut(file, changes, touched);
  return 0;
}

// Any other cut: the records kept are written in their order into a new
// temporary file, which takes the recording's place once it is complete;
// its header is written last, so that a run cut short before that leaves
// nothing that looks like a recording in it, and the file before the cut
// goes only then.
int CutIntoNewFile(int32_t count) {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  FileHolder file(FileOpenRead(r.fullPath, nullptr));
  if (!file.IsOpen() || !RecordingFileIsOwn(r.fullPath, file.Get())) return 0;
  char path[kMaxPath + 1] = "";
  if (!FileHost().MakeTempFileName("MUL", path)) return 0;
  FileHolder out(FileOpenRW(path, nullptr, 1));
  GroupStatistics statistics;
  std::vector<uint8_t> head;
  FileHost().SetWaitCursor(1);
  bool ok = out.IsOpen() &&
            CopyKeptRecords(file.Get(), count, &statistics, out.Get(), r.headerLength + MdfGroupBytes()) &&
            KeptHead(file.Get(), count, statistics, &head);
  FileHost().SetWaitCursor(0);
  const int n = static_cast<int>(head.size());
  ok = ok && FileWriteAt(out.Get(), 0, head.data(), n) == n && out.Close() == 1;
  file.Close();
  if (!ok || !FileDelete(r.fullPath)) {
    out.Close();
    FileDelete(path);
    return 0;
  }
  DropHeldBytes();
  w.writeFailed = 0;
  w.failure[0] = 0;
  CopyBounded(r.fileName, path, sizeof r.fileName);
  CopyBounded(r.fullPath, path, sizeof r.fullPath);
  r.ringStart = 0;
  r.ringFill = count;
  r.ringSize = count;
  KnowOwnFile(path, r.headerLength + (static_cast<int64_t>(count) + 1) * MdfGroupBytes(), head.data(),
              r.headerLength);
  return 1;
}

}  // namespace

int CutRecordingFile() {
  const RecordingInfo& r = Recording();
  const int32_t count = r.recordCount;
  if (count <= 0 || r.headerLength <= 0 || r.headerLength > 255) return 0;
  DropRecordCache();
  const int result = r.ringStart == 0 ? CutInPlace(count) : CutIntoNewFile(count);
  DropRecordCache();
  return result;
}

RecordingWriterState& RecordingWriter() { return State().writer; }

int WriteRecordingRecords(int n) {
  if (n == 0) return CreateRecording();
  if (n > 0) return WriteSamples(n);
  return FinishRecording();
}

int WriteDueRecords() {
  if (!PendingDue()) return 0;
  const bool failedBefore = RecordingWriter().writeFailed;
  FileHolder file;
  FlushPending(file);
  file.Close();
  return ReportNewFailure(failedBefore, kMbOk | kMbIconError | kMbTaskModal);
}

bool HeldBytesActive() {
  const HeldStore& held = State().held;
  return !held.runs.empty() && std::strcmp(held.path, Recording().fullPath) == 0;
}

void OverlayHeldBytes(int64_t pos, uint8_t* out, int len) {
  for (const HeldRun& run : State().held.runs) {
    const int64_t from = run.pos > pos ? run.pos : pos;
    const int64_t runEnd = run.pos + static_cast<int64_t>(run.bytes.size());
    const int64_t to = runEnd < pos + len ? runEnd : pos + len;
    if (from < to)
      std::memcpy(out + (from - pos), run.bytes.data() + (from - run.pos), static_cast<size_t>(to - from));
  }
}

void ForgetRecordingFile() {
  DropHeldBytes();
  State().own = OwnFile{};
}

bool RecordingFileIsOwn(const char* path, FileHandle file) {
  const OwnFile& own = State().own;
  if (!own.path[0] || std::strcmp(path, own.path) != 0) return true;
  return !own.replaced && IsOwnFile(file, false);
}

bool RecordingFileMade(const char* path) {
  return State().own.path[0] && std::strcmp(path, State().own.path) == 0;
}

bool RecordingFileReplaced(const char* path) { return RecordingFileMade(path) && State().own.replaced; }

int WriteRingRecords(FileHandle file, int64_t first, int32_t* fillCounter, int count) {
  RecordingInfo& r = Recording();
  RecordingWriterState& w = RecordingWriter();
  const int32_t ring = r.ringSize;
  const int size = r.recordSize;
  if (ring <= 0 || size <= 0) return -1;
  const uint8_t* record = w.pending;
  if (count > ring) {
    record += static_cast<size_t>(count - ring) * size;
    count = ring;
  }
  int32_t e = static_cast<int32_t>((static_cast<int64_t>(*fillCounter) + r.ringStart) % ring);
  if (e < 0) e += ring;
  // Records that go to consecutive slots are written with one write. A run
  // that cannot be written is held in memory at its place and counts in the
  // ring all the same: readers of the recording find it there.
  int result = 0;
  while (count > 0) {
    int32_t start = -1;
    int run = 0;
    if (r.ringStart >= 0 && e >= r.ringStart && *fillCounter <= ring) {
      // The step below puts the record at the ring start, which moves on by
      // one, and leaves the fill counter as it is; so does every step after
      // it, up to the end of the ring. The run is worked out at once.
      start = r.ringStart;
      run = count < ring - start ? count : ring - start;
      e = start + run;
      if (e >= ring) e = 0;
      r.ringStart = e;
    } else {
      while (run < count) {
        int32_t slot = e;
        int32_t nextStart = r.ringStart;
        int32_t fill = *fillCounter;
        if (slot >= nextStart) {
          slot = nextStart;
          nextStart = (nextStart + 1) % ring;
          --fill;
        }
        if (start >= 0 && slot != start + run) break;  // not contiguous: next run
        if (start < 0) start = slot;
        r.ringStart = nextStart;
        *fillCounter = fill < ring ? fill + 1 : fill;
        e = slot + 1;
        ++run;
        if (e >= ring) {
          e = 0;
          break;
        }
      }
    }
    const int64_t pos = first + static_cast<int64_t>(start) * size;
    const int bytes = run * size;
    if (!PutBytes(file, pos, record, bytes)) result = -1;
    record += bytes;
    count -= run;
  }
  return result;
}

void MakeRecordingTempName() {
  RecordingInfo& r = Recording();
  char name[kMaxPath + 1] = "";
  if (!FileHost().MakeTempFileName("MUL", name)) name[0] = 0;
  CopyBounded(r.fileName, name, sizeof r.fileName);
  CopyBounded(r.fullPath, name, sizeof r.fullPath);
}

int MakeAutoFileName() {
  RecordingWriterState& w = RecordingWriter();
  const AutoRecordSetup& autoSetup = FileHost().AutoSetup();
  w.autoFileName[0] = 0;
  w.tableName[0] = 0;
  if (!autoSetup.Folder[0] || !autoSetup.BaseName[0]) return -1;
  // A relative folder lies beside the program, wherever the current folder
  // has moved to.
  char programFolder[kMaxPath + 16], folder[kMaxPath + 1];
  FileHost().ProgramFolder(programFolder);
  if (!PathInFolder(programFolder, autoSetup.Folder, folder, sizeof folder)) return -1;
  char name[2 * kMaxPath + 16];
  const size_t len = std::strlen(folder);
  const char last = folder[len - 1];
  std::snprintf(name, sizeof name, "%s%s%s", folder, (last == '\\' || last == '/') ? "" : "\\",
                autoSetup.BaseName);
  char table[2 * kMaxPath + 24];
  std::snprintf(table, sizeof table, "%s.DBF", name);
  char data[2 * kMaxPath + 24];
  std::snprintf(data, sizeof data, "%s%03d.MDF", name, autoSetup.FileNumber);
  if (std::strlen(data) > static_cast<size_t>(kMaxPath) || std::strlen(table) > static_cast<size_t>(kMaxPath))
    return -1;
  CopyBounded(w.tableName, table, sizeof w.tableName);
  CopyBounded(w.autoFileName, data, sizeof w.autoFileName);
  return 1;
}

void ClearRecordingFlags() {
  Recording().recordingFlag = 0;
  Recording().recordCount = 0;
}
