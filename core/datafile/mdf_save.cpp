#include "core/datafile/mdf_save.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/folder_helpers.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/copy_check.h"
#include "core/datafile/dbase_file.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_stats.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/mdf_writer.h"

namespace {

constexpr int kCopyBlock = 20000;
// Bytes written and read back at a time: fewer calls of the system than the
// records would take.
constexpr int kOutBlock = 1 << 18;

// A file being written: buffered output with a running check of what was
// written, so that the copy can be read back and compared before the source
// goes. The check takes the bytes a block at a time as they are written out:
// most puts are single records, whose odd lengths would make it take them
// byte by byte.
class CopySink {
 public:
  // `start`: the file's position, where the first byte put goes.
  CopySink(FileHandle file, int64_t start) : file_(file), start_(start), buffer_(kOutBlock) {}
  bool Put(const void* bytes, int n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (fill_ + n > kOutBlock && !Flush()) return false;
    written_ += n;
    if (fill_ == 0 && n >= kOutBlock / 2) {
      // A large block goes out as it is, without a copy.
      check_.Add(p, static_cast<size_t>(n));
      ok_ = FileWrite(file_, p, n) == n;
      return ok_;
    }
    std::memcpy(buffer_.data() + fill_, p, static_cast<size_t>(n));
    fill_ += n;
    return true;
  }
  bool Flush() {
    if (fill_ == 0) return ok_;
    check_.Add(buffer_.data(), static_cast<size_t>(fill_));
    ok_ = ok_ && FileWrite(file_, buffer_.data(), fill_) == fill_;
    fill_ = 0;
    return ok_;
  }
  // Writes `after` over the n bytes put at `at` (as Written() counted
  // them), which were `before`; the bytes put later go on after the last.
  bool Rewrite(int64_t at, const uint8_t* before, const uint8_t* after, int n) {
    const int64_t end = start_ + written_;
    if (!Flush() || at < 0 || at + n > written_ || end > 0x7FFFFFFF) return false;
    check_.Replace(at, before, after, n);
    return FileWriteAt(file_, static_cast<long>(start_ + at), after, n) == n &&
           FileSeek(file_, static_cast<long>(end), 0) == end;
  }
  // The check of all bytes put, once they are flushed.
  uint64_t Sum() const { return check_.Sum(); }
  int64_t Written() const { return written_; }

 private:
  FileHandle file_;
  int64_t start_;
  std::vector<uint8_t> buffer_;
  int fill_ = 0;
  CopyCheck check_;
  int64_t written_ = 0;
  bool ok_ = true;
};

// Reads the copy back from `from` to its end: it must hold exactly what the
// sink wrote.
bool VerifyCopy(const char* path, long from, const CopySink& sink) {
  const FileHolder held(FileOpenRead(path, nullptr));
  if (!held.IsOpen()) return false;
  const FileHandle file = held.Get();
  bool ok = FileSeek(file, from, 0) == from;
  CopyCheck check;
  int64_t total = 0;
  std::vector<uint8_t> block(kOutBlock);
  while (ok) {
    const int got = FileRead(file, block.data(), kOutBlock);
    if (got < 0) ok = false;
    if (got <= 0) break;
    check.Add(block.data(), static_cast<size_t>(got));
    total += got;
  }
  return ok && total == sink.Written() && check.Sum() == sink.Sum();
}

// Copies the bytes [from, to) of a file (to < 0: up to its end).
bool CopyRaw(FileHandle source, int64_t from, int64_t to, CopySink* sink, bool* readError) {
  *readError = false;
  if (from < 0 || from > 0x7FFFFFFF || FileSeek(source, static_cast<long>(from), 0) != from) {
    *readError = true;
    return false;
  }
  static uint8_t block[kCopyBlock];
  int64_t left = to < 0 ? INT64_MAX : to - from;
  while (left > 0) {
    const int want = left > kCopyBlock ? kCopyBlock : static_cast<int>(left);
    const int got = FileRead(source, block, want);
    if (got < 0 || (to >= 0 && got < want)) {
      *readError = true;
      return false;
    }
    if (got == 0) break;
    if (!sink->Put(block, got)) return false;
    left -= got;
  }
  return true;
}

// Copies `groups` record groups of `size` bytes from `from` on, as they
// are, and takes each into the statistics.
bool CopyGroups(FileHandle source, int64_t from, int32_t groups, int size, CopySink* sink,
                GroupStatistics* statistics, bool* readError) {
  *readError = false;
  if (size <= 0 || from < 0 || from > 0x7FFFFFFF || FileSeek(source, static_cast<long>(from), 0) != from) {
    *readError = true;
    return false;
  }
  const int perBlock = kOutBlock / size > 0 ? kOutBlock / size : 1;
  std::vector<uint8_t> block(static_cast<size_t>(perBlock) * size);
  for (int32_t done = 0; done < groups;) {
    const int n = groups - done < perBlock ? groups - done : perBlock;
    const int want = n * size;
    if (FileRead(source, block.data(), want) != want) {
      *readError = true;
      return false;
    }
    statistics->Add(block.data(), static_cast<size_t>(n));
    if (!sink->Put(block.data(), want)) return false;
    done += n;
  }
  return true;
}

enum CopyResult { kCopied, kReadFailed, kWriteFailed };

// Writes the recording into the new file after the text part.
CopyResult CopyRecording(FileHandle temp, CopySink* sink) {
  RecordingInfo& r = Recording();
  bool readError = false;
  if (r.dataSetCount > 0) {
    if (CopyRaw(temp, 0, -1, sink, &readError)) return kCopied;
    return readError ? kReadFailed : kWriteFailed;
  }
  // The header as the file holds it (or the writer holds it after a failed
  // write), with the count of the records copied: a recording left behind
  // by a run cut short may hold more records than its header counted.
  const int32_t count = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  char header[256];
  const int len = r.headerLength;
  if (len <= 0 || len >= static_cast<int>(sizeof header) || FileSeek(temp, 0, 0) != 0 ||
      FileRead(temp, header, len) != len)
    return kReadFailed;
  if (HeldBytesActive()) OverlayHeldBytes(0, reinterpret_cast<uint8_t*>(header), len);
  SetHeaderRecordCount(header, len, count);
  if (!sink->Put(header, len)) return kWriteFailed;
  const int ring = r.ringFill > 0 ? r.ringFill : count;
  for (int32_t j = -1; j < count; ++j) {
    const int bytes = ReadRecords(temp, 0, j, ring, 0);
    if (bytes <= 0) return kReadFailed;
    if (!sink->Put(RecordBuffer(), bytes)) return kWriteFailed;
  }
  return kCopied;
}

// The name a new file is written under before it takes the chosen name: the
// chosen name with its extension replaced by ".~$~" (appended without one).
// False when it does not fit a path.
bool CopyName(const char* chosen, char (&out)[kMaxPath + 8]) {
  CopyBounded(out, chosen, sizeof out);
  char* dot = std::strrchr(out, '.');
  char* sep = std::strrchr(out, '\\');
  char* slash = std::strrchr(out, '/');
  if (slash > sep) sep = slash;
  if (dot && (!sep || dot > sep)) *dot = 0;
  std::strcat(out, ".~$~");
  return std::strlen(out) < static_cast<size_t>(kMaxPath);
}

bool ReplaceWithCopy(const char* copy, const char* chosen);

// The message of a file that cannot be created (create) or written, with
// the system's reason when `cause` is set and the system gave one.
void NewFileFailure(bool create, bool cause, const char* name) {
  char text[160] = "";
  if (cause) FileErrorText(text, sizeof text);
  if (text[0])
    DataFileMessage(kMbOk | kMbIconError, create ? text_id::kMsgCannotCreateCause : text_id::kMsgWriteErrorCause,
                    name, text);
  else
    DataFileMessage(kMbOk | kMbIconError, create ? text_id::kMsgCannotCreate : text_id::kMsgWriteError, name);
}

// One attempt to save the recording under name: 6 saved, 7 failed for good,
// 0 the name cannot be written (ask for another). The file is written under
// its copy name first, so that a file of the chosen name stays until the
// recording was written and read back completely. With `cause` (the
// numbered files, whose names nobody chose) the messages of the new file
// give the system's reason.
int SaveRecordingAs(const char* name, bool cause) {
  RecordingInfo& r = Recording();
  DataFileHost& host = FileHost();
  char copy[kMaxPath + 8];
  if (!CopyName(name, copy)) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, name);
    return 0;
  }
  // The recording's own file first: it stays where it is when it cannot be
  // read, and a file that took its name is no recording of it.
  RecordSource(-1, 0, 0, 0);
  FileErrorReset();
  FileHolder temp(FileOpenRead(r.fullPath, nullptr));
  if (!temp.IsOpen()) {
    char reason[160] = "";
    FileErrorText(reason, sizeof reason);
    if (RecordingFileMade(r.fullPath) && !RecordingFileReplaced(r.fullPath))
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgRecordingFileAway, r.fileName, reason);
    else
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, r.fileName);
    return kSaveFailed;
  }
  if (!RecordingFileIsOwn(r.fullPath, temp.Get())) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgRecordingFileLost, r.fileName);
    return kSaveFailed;
  }
  FileErrorReset();
  const int position = host.WriteFileSettings(copy);
  FileHolder out(position < 0 ? kNoFile : FileOpenRW(copy, nullptr, 0));
  if (!out.IsOpen() || FileSeek(out.Get(), position, 0) != position) {
    out.Close();
    FileDelete(copy);
    NewFileFailure(true, cause, name);
    return 0;
  }
  DropRecordCache();
  CopySink sink(out.Get(), position);
  CopyResult result = CopyRecording(temp.Get(), &sink);
  if (result == kCopied && !sink.Flush()) result = kWriteFailed;
  temp.Close();
  out.Close();
  DropRecordCache();
  if (result == kCopied && !VerifyCopy(copy, position, sink)) result = kWriteFailed;
  if (result != kCopied) {
    FileDelete(copy);
    if (result == kReadFailed) {
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgReadError, r.fileName);
      return kSaveFailed;
    }
    NewFileFailure(false, cause, name);
    return 0;
  }
  if (!ReplaceWithCopy(copy, name)) {
    NewFileFailure(false, cause, name);
    return 0;
  }
  // The copy is complete, read back and in place: only now the temporary
  // file goes (not when the copy took its name).
  char full[kMaxPath + 1];
  if (!FullPathName(name, full)) CopyBounded(full, name, sizeof full);
  char temporary[kMaxPath + 1];
  CopyBounded(temporary, r.fullPath, sizeof temporary);
  ForgetRecordingFile();
  r.ringStart = 0;
  r.ringFill = 0;
  CopyBounded(r.fileName, name, sizeof r.fileName);
  CopyBounded(r.fullPath, full, sizeof r.fullPath);
  r.dataPosition = position;
  r.dataModified = 0;
  if (!SamePath(temporary, full)) DeleteDoneTempFile(temporary, true);
  return kSaveDone;
}

// Gives the finished copy the chosen name. A file of that name (often the
// source itself) is moved aside first and deleted only once the copy holds
// its name; when the copy cannot be moved, it gets its name back. The copy
// goes when the chosen name is as before, and stays when it is not.
bool ReplaceWithCopy(const char* copy, const char* chosen) {
  if (std::rename(copy, chosen) == 0) return true;  // no such file, or replaced in one step
  int64_t size = 0, changed = 0;
  bool restored = true;
  if (PlatformFileStamp(chosen, &size, &changed)) {
    char aside[kMaxPath + 8];
    CopyBounded(aside, copy, sizeof aside);
    aside[std::strlen(aside) - 1] = 'o';  // ".~$o" beside ".~$~"
    FileDelete(aside);
    if (std::rename(chosen, aside) == 0) {
      if (std::rename(copy, chosen) == 0) {
        FileDelete(aside);
        return true;
      }
      restored = std::rename(aside, chosen) == 0;
    }
  }
  if (restored) FileDelete(copy);
  return false;
}

bool HasTimeOffsets() {
  const RecordingInfo& r = Recording();
  if (r.timeShiftFlag) return true;
  for (double offset : r.channelTimeOffsets)
    if (offset != 0) return true;
  return false;
}

// The bytes of the selected data set from its header on (the whole rest of
// the file without data sets).
int64_t DataSetLength(int64_t fileSize) {
  const RecordingInfo& r = Recording();
  const int64_t headerPos = MdfHeaderPosition();
  if (r.dataSetCount > 0 && r.selectedDataSet >= 0 && r.selectedDataSet < r.dataSetCount) {
    const DataSetEntry& entry = DataSets()[r.selectedDataSet];
    if (entry.length > 0) return entry.length;
    if (r.selectedDataSet + 1 < r.dataSetCount)
      return DataSets()[r.selectedDataSet + 1].offset - entry.offset;
  }
  return fileSize - headerPos;
}

}  // namespace

int AskSaveRecording() {
  return DataFileMessage(kMbYesNoCancel | kMbIconQuestion, text_id::kMsgSaveRecording);
}

void DiscardRecording() {
  RecordingInfo& r = Recording();
  // A file that took the recording's name is not the recording's to delete.
  if (!RecordingFileReplaced(r.fullPath)) DeleteDoneTempFile(r.fullPath, false);
  ForgetRecordingFile();
  r.ringStart = 0;
  r.ringFill = 0;
}

int SaveRecording(void* owner, int mode) {
  RecordingWriterState& w = RecordingWriter();
  DataFileHost& host = FileHost();
  char name[kMaxPath + 1] = "";
  if (mode == 2) {
    if (MakeAutoFileName() < 0) {
      DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgCannotCreate, w.autoFileName);
      return kSaveFailed;
    }
    CopyBounded(name, w.autoFileName, sizeof name);
    if (host.AutoSetup().DbaseTwin && !DbfExportRecording(w.tableName, 0)) return kSaveFailed;
  } else {
    if (mode == 1) {
      const int answer = AskSaveRecording();
      if (answer == kIdCancel) return kSaveCancelled;
      if (answer == kIdNo) {
        DiscardRecording();
        return kSaveFailed;
      }
    }
    if (!host.SaveFileDialog(".MDF", "", name) || !name[0]) return kSaveCancelled;
  }
  for (;;) {
    const int result = SaveRecordingAs(name, mode == 2);
    if (result) return result;
    if (mode == 2) return kSaveFailed;
    char again[kMaxPath + 1] = "";
    if (!host.SaveFileDialog(".MDF", name, again) || !again[0]) return kSaveCancelled;
    CopyBounded(name, again, sizeof name);
  }
}

namespace {

// Writes the records under the name `chosen`: 6 saved, 7 failed, 0 the
// file cannot be created (ask for another name).
int WriteDataTo(const char* chosen, int32_t first, int32_t count) {
  RecordingInfo& r = Recording();
  DataFileHost& host = FileHost();

  // Written under the chosen name with the extension ".~$~" first; the
  // messages name the chosen file.
  char temp[kMaxPath + 8];
  if (!CopyName(chosen, temp)) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, chosen);
    return 0;
  }

  const int32_t total = r.recordCount < 0 ? -r.recordCount : r.recordCount;
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > total) first = total;
  if (count > total - first) count = total - first;

  // Files are opened without sharing: the raw copies and the record reads
  // go through the one handle of the record source.
  RecordSource(-1, 0, 0, 0);
  FileHandle source = OpenSource();
  if (source == kNoFile) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, r.fileName);
    return kSaveFailed;
  }
  const long fileSize = FileSeek(source, 0, 2);
  if (fileSize < 0) {
    RecordSource(-1, 0, 0, 0);
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgBeyond2GiB, r.fileName);
    return kSaveFailed;
  }
  const int64_t headerPos = MdfHeaderPosition();
  const int64_t oldLength = DataSetLength(fileSize);
  const int64_t newLength = (static_cast<int64_t>(count) + 1) * MdfGroupBytes() + r.headerLength;
  const bool whole = first == 0 && count == total && !HasTimeOffsets() && newLength == oldLength;

  // The data-set list as the new file's text part lists it.
  std::vector<DataSetEntry> savedSets;
  if (r.dataSetCount > 0) {
    savedSets.assign(DataSets(), DataSets() + r.dataSetCount);
    const int32_t diff = static_cast<int32_t>(newLength - oldLength);
    for (int i = r.selectedDataSet + 1; i < r.dataSetCount; ++i) DataSets()[i].offset += diff;
    DataSets()[r.selectedDataSet].length = static_cast<int32_t>(newLength);
  }
  auto restoreSets = [&]() {
    if (!savedSets.empty()) std::copy(savedSets.begin(), savedSets.end(), DataSets());
  };

  const int position = host.WriteFileSettings(temp);
  FileHolder out(position < 0 ? kNoFile : FileOpenRW(temp, nullptr, 0));
  if (!out.IsOpen() || FileSeek(out.Get(), position, 0) != position) {
    out.Close();
    RecordSource(-1, 0, 0, 0);
    FileDelete(temp);
    restoreSets();
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotCreate, chosen);
    return 0;
  }

  CopySink sink(out.Get(), position);
  bool readError = false;
  bool ok;
  if (whole) {
    ok = CopyRaw(source, r.dataPosition, -1, &sink, &readError);
  } else {
    ok = CopyRaw(source, r.dataPosition, headerPos, &sink, &readError);
    char header[256];
    const int len = ok ? FormatDataHeader(header, count, r.type) : 0;
    ok = ok && sink.Put(header, len);
    DropRecordCache();
    // The format record carries the statistics of the records written. It
    // goes in as read, the records are taken into the statistics as they
    // are copied, and then it is written over with them: one pass over the
    // records.
    GroupStatistics statistics;
    const int64_t formatAt = sink.Written();
    std::vector<uint8_t> format;
    // The records of a file read as they lie (no time shift, no ring, no
    // bytes held by a recording) follow each other in it: they are copied
    // in blocks. Any other source gives them one by one.
    const bool plain = !r.timeShiftFlag && r.ringStart == 0 && !HeldBytesActive();
    for (int32_t j = -1; ok && j < (plain ? 0 : count); ++j) {
      const int bytes = RecordSource(0, j < 0 ? -1 : first + j, 0, 0);
      if (bytes <= 0) {
        readError = true;
        ok = false;
        break;
      }
      if (j < 0)
        format.assign(RecordBuffer(), RecordBuffer() + bytes);
      else
        statistics.Add(RecordBuffer());
      ok = sink.Put(RecordBuffer(), bytes);
    }
    if (ok && plain) {
      const int64_t groupBytes = MdfGroupBytes();
      ok = CopyGroups(source, headerPos + r.headerLength + (first + 1) * groupBytes, count,
                      static_cast<int>(groupBytes), &sink, &statistics, &readError);
    }
    DropRecordCache();
    if (ok) {
      std::vector<uint8_t> withStatistics = format;
      statistics.Apply(withStatistics.data());
      ok = sink.Rewrite(formatAt, format.data(), withStatistics.data(), static_cast<int>(format.size()));
    }
    if (ok && headerPos + oldLength < fileSize)
      ok = CopyRaw(source, headerPos + oldLength, -1, &sink, &readError);
  }
  ok = ok && sink.Flush();
  RecordSource(-1, 0, 0, 0);
  out.Close();
  ok = ok && VerifyCopy(temp, position, sink);
  if (!ok) {
    FileDelete(temp);
    restoreSets();
    if (readError) {
      r.recordCount = 0;
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgReadError, r.fileName);
    } else {
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgWriteError, chosen);
    }
    return kSaveFailed;
  }

  // The new file is complete: it replaces the chosen name.
  if (!ReplaceWithCopy(temp, chosen)) {
    restoreSets();
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgWriteError, chosen);
    return kSaveFailed;
  }
  char full[kMaxPath + 1];
  if (!FullPathName(chosen, full)) CopyBounded(full, chosen, sizeof full);
  CopyBounded(r.fileName, full, sizeof r.fileName);
  CopyBounded(r.fullPath, full, sizeof r.fullPath);
  r.dataPosition = position;
  RecordSource(-2, 0, 0, 0);
  if (!whole) r.recordCount = r.recordCount < 0 ? -count : count;
  r.dataModified = 0;
  return GetDataRecord(-1, RecordBuffer(), 0) >= 0 ? kSaveDone : kSaveFailed;
}

// SaveDataAs after its question: the save dialog, and again as long as the
// chosen file cannot be created.
int WriteDataAs(int32_t first, int32_t count) {
  DataFileHost& host = FileHost();
  char chosen[kMaxPath + 1] = "";
  if (!host.SaveFileDialog(".MDF", Recording().fullPath, chosen) || !chosen[0]) return kSaveCancelled;
  for (;;) {
    const int result = WriteDataTo(chosen, first, count);
    if (result) return result;
    char again[kMaxPath + 1] = "";
    if (!host.SaveFileDialog(".MDF", chosen, again) || !again[0]) return kSaveCancelled;
    CopyBounded(chosen, again, sizeof chosen);
  }
}

}  // namespace

int SaveDataAs(void* owner, int ask, int32_t first, int32_t count) {
  if (ask) {
    const int answer = DataFileMessage(kMbYesNoCancel | kMbIconQuestion, text_id::kMsgSaveChangedData);
    // No discards the data: a conversion's output they come from goes
    // with them, even when an earlier save of them failed.
    if (answer == kIdNo) ConversionOutputDiscarded();
    if (answer != kIdYes) return answer;
  }
  // A conversion's output goes once its data are in their new file.
  char source[kMaxPath + 1];
  CopyBounded(source, Recording().fullPath, sizeof source);
  const int result = WriteDataAs(first, count);
  ConversionOutputSaved(source, result == kSaveFailed);
  return result;
}

void CutRecords(int32_t n) {
  RecordingInfo& r = Recording();
  DataFileHost& host = FileHost();
  bool cut = true;
  if (r.state == 2 && r.recordCount > 0) {
    const int32_t countBefore = r.recordCount, startBefore = r.ringStart;
    if (n < 0) {
      const int32_t drop = -n < r.recordCount ? -n : r.recordCount - 1;
      if (r.ringFill > 0) r.ringStart = (r.ringStart + drop) % r.ringFill;
      r.recordCount -= drop;
    } else if (n + 1 < r.recordCount) {
      r.recordCount = n + 1;
    }
    RecordSource(-1, 0, 0, 0);
    FileErrorReset();
    if (!CutRecordingFile()) {
      // The file is the whole recording still: so is the recording in
      // memory, and closing still offers to save it. The message gives the
      // system's reason.
      r.recordCount = countBefore;
      r.ringStart = startBefore;
      cut = false;
      NewFileFailure(false, true, r.fileName);
      host.RequestClose();
    }
  } else {
    const int32_t total = r.recordCount < 0 ? -r.recordCount : r.recordCount;
    // A cancelled or failed save leaves the file as it was.
    if (n < 0)
      cut = SaveDataAs(nullptr, 0, -n, total + n) == kSaveDone;
    else
      cut = SaveDataAs(nullptr, 0, 0, n + 1) == kSaveDone;
  }
  DropRecordCache();
  GetDataRecord(-1, RecordBuffer(), 0);
  host.ResetRecorderTimeAxis();
  // The views lay themselves out from the first shown record as they are
  // made, so it follows the dropped records first.
  if (cut && n < 0) host.MoveFirstShownRecord(n);
  host.RecreateViewWindows();
}
