#include "core/datafile/mdf_leftover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/folder_helpers.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/mdf_writer.h"
#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"

namespace {

// The value of a header field ("/NRec = " and so on) and the bytes up to
// the header's end; null when the header has no such field.
const char* HeaderField(const char* header, int len, const char* field, int* room) {
  const int n = static_cast<int>(std::strlen(field));
  for (int i = 0; i + n <= len; ++i)
    if (std::memcmp(header + i, field, n) == 0) {
      *room = len - i - n;
      return header + i + n;
    }
  return nullptr;
}

bool HeaderNumber(const char* header, int len, const char* field, long* value) {
  int room = 0;
  const char* at = HeaderField(header, len, field, &room);
  if (!at || room < 1 || at[0] < '0' || at[0] > '9') return false;
  long v = 0;
  for (int i = 0; i < room && i < 9 && at[i] >= '0' && at[i] <= '9'; ++i) v = v * 10 + (at[i] - '0');
  *value = v;
  return true;
}

// Reads the records of the file slot by slot, through a block of them.
class SlotReader {
 public:
  SlotReader(FileHandle file, int64_t base, int size, int32_t slots)
      : file_(file), base_(base), size_(size), slots_(slots), block_(static_cast<size_t>(size) * kBlockRecords) {}
  // The record in slot k; null when it cannot be read.
  const uint8_t* Slot(int32_t k) {
    if (k < 0 || k >= slots_) return nullptr;
    if (k < first_ || k >= first_ + count_) {
      const int32_t want = std::min<int32_t>(kBlockRecords, slots_ - k);
      const int64_t pos = base_ + static_cast<int64_t>(k) * size_;
      const int bytes = want * size_;
      count_ = 0;
      if (pos + bytes > 0x7FFFFFFFLL || FileSeek(file_, static_cast<long>(pos), 0) != pos ||
          FileRead(file_, block_.data(), bytes) != bytes)
        return nullptr;
      first_ = k;
      count_ = want;
    }
    return block_.data() + static_cast<size_t>(k - first_) * size_;
  }
  // Whether slot k holds a record: its bytes summing to 0 modulo 256 and a
  // time that is a number of 0 or more, but not all zeros, which is a slot
  // never written. Slot 0 may hold the one record that is all zeros, the
  // empty first sample at time 0; it counts when a later record follows.
  bool Record(int32_t k, double* time) {
    const uint8_t* record = Slot(k);
    if (!record) return false;
    unsigned sum = 0, any = 0;
    for (int i = 0; i < size_; ++i) {
      sum += record[i];
      any |= record[i];
    }
    *time = GetDoubleLE(record);
    if (any == 0) {
      double next = 0;
      return k == 0 && Record(1, &next) && next > 0;
    }
    return (sum & 0xFF) == 0 && std::isfinite(*time) && *time >= 0;
  }

 private:
  static constexpr int32_t kBlockRecords = 512;
  FileHandle file_;
  int64_t base_;
  int size_;
  int32_t slots_;
  std::vector<uint8_t> block_;
  int32_t first_ = 0, count_ = 0;
};

// The records of the ring beyond those the header counts, and the slot of
// the oldest record once the ring is full.
void LocateRecords(SlotReader& slots, LeftoverRecording* out) {
  double previous = -1, time = 0;
  // A count whose last slot holds no record is not the writer's: the
  // records are counted from the start.
  if (out->count > 0 && !slots.Record(out->count - 1, &previous)) {
    out->count = 0;
    previous = -1;
  }
  while (out->count < out->ringSize && slots.Record(out->count, &time) && time > previous) {
    previous = time;
    ++out->count;
  }
  out->ringStart = 0;
  if (out->count < out->ringSize || out->ringSize < 2) return;
  // The newest records were written from slot 0 on over the oldest: the
  // slots before the ring start are later than slot 0, those from it on
  // earlier.
  double first = 0;
  if (!slots.Record(0, &first)) return;
  int32_t low = 1, high = out->ringSize;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    double t = 0;
    if (slots.Record(mid, &t) && t < first)
      high = mid;
    else
      low = mid + 1;
  }
  out->ringStart = low < out->ringSize ? low : 0;
}

// Saves the recording left behind as the writer's recording is saved, with
// the layout of its own file; the program's recording state is as before
// afterwards. 6 saved, 7 failed, 2 cancelled.
int SaveLeftover(void* owner, const LeftoverRecording& left) {
  RecordingInfo& r = Recording();
  ChannelModelState& model = ChannelModel();
  const RecordingInfo saved = r;
  const uint32_t fileMask = FileMask();
  const int digits = model.Digits;
  r = RecordingInfo{};
  r.state = 2;
  r.type = left.type;
  model.Digits = FamilyDigits(MdfTypeFamily(left.type));
  SetRecordLayout(left.mask);
  SetFileMask(left.mask);
  r.headerLength = left.headerLength;
  r.recordCount = left.count;
  r.ringStart = left.ringStart;
  r.ringFill = left.count;
  CopyBounded(r.fileName, left.path.c_str(), sizeof r.fileName);
  CopyBounded(r.fullPath, left.path.c_str(), sizeof r.fullPath);
  const int result = r.recordSize == left.recordSize ? SaveRecording(owner, 0) : kSaveFailed;
  r = saved;
  SetFileMask(fileMask);
  model.Digits = digits;
  return result;
}

}  // namespace

std::vector<std::string> FindLeftoverRecordings() {
  std::vector<std::string> found;
  char folder[kMaxPath] = "";
  if (!FileHost().TempFolder(folder)) return found;
  for (const std::string& name : FolderFileNames(folder)) {
    if (name.size() < 7 || strncasecmp(name.c_str(), "MUL", 3) != 0 ||
        strcasecmp(name.c_str() + name.size() - 4, ".TMP") != 0)
      continue;
    char path[kMaxPath + 1];
    if (PathJoin(folder, name.c_str(), path, sizeof path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool ExamineLeftoverRecording(const char* path, LeftoverRecording* out) {
  *out = LeftoverRecording{};
  out->path = path;
  const FileHolder held(FileOpenRead(path, nullptr));
  if (!held.IsOpen()) return false;
  const FileHandle file = held.Get();
  const long size = FileSeek(file, 0, 2);
  char header[257] = {};
  if (size < 16 || FileSeek(file, 0, 0) != 0) return false;
  const int got = FileRead(file, header, size < 256 ? static_cast<int>(size) : 256);
  if (got < 16) return false;
  int len = 0;
  const int type = HeaderTypeAtStart(header, got, &len);
  // A live recording is of its family's own type, a new one.
  if (type < 0 || MdfTypeFamily(type) < 0 || MdfIsOldType(type) || MdfFamilyType(MdfTypeFamily(type)) != type)
    return false;

  long bNum = 0, lChn = 0, vNum = 0, count = 0;
  int room = 0;
  const char* chan = HeaderField(header, len, "/Chan = ", &room);
  if (!chan || room < 10 || !HeaderNumber(header, len, "/BNum = ", &bNum) ||
      !HeaderNumber(header, len, "/LChn = ", &lChn) || !HeaderNumber(header, len, "/VNum = ", &vNum) ||
      !HeaderNumber(header, len, "/NRec = ", &count))
    return false;
  int channels = 0;
  for (int k = 0; k < 10; ++k)
    if (chan[k] & 1) {
      out->mask |= 1u << (9 - k);
      ++channels;
    }
  if (bNum != 1 || vNum != 3 || channels < 1 || lChn != channels) return false;
  const char* date = HeaderField(header, len, "/Date = ", &room);
  if (date && room >= 19) {
    std::memcpy(out->begun, date, 19);
    out->begun[19] = 0;
  }

  const MdfTypeInfo& info = MdfType(type);
  const int field = SampleFieldLength(FamilyDigits(MdfTypeFamily(type)));
  out->type = type;
  out->headerLength = len;
  out->recordSize = info.Prefix + 3 * field * channels + info.Trailer;
  // The file was made with room for the format record and the ring.
  const int64_t groups = (static_cast<int64_t>(size) - len) / out->recordSize;
  if (groups < 2) return false;
  out->ringSize = static_cast<int32_t>(std::min<int64_t>(groups - 1, 0x7FFFFFFF));
  out->count = static_cast<int32_t>(std::min<long>(count, out->ringSize));
  SlotReader slots(file, static_cast<int64_t>(len) + out->recordSize, out->recordSize, out->ringSize);
  LocateRecords(slots, out);
  return true;
}

int OfferLeftoverRecordings(void* owner) {
  // The files of data saved or discarded before that could not be deleted
  // then go now; those that still cannot are no recordings to offer.
  const std::vector<std::string> done = SweepDoneTempFiles();
  int offered = 0;
  for (const std::string& path : FindLeftoverRecordings()) {
    if (std::any_of(done.begin(), done.end(),
                    [&](const std::string& d) { return SamePath(d.c_str(), path.c_str()); }))
      continue;
    LeftoverRecording left;
    if (!ExamineLeftoverRecording(path.c_str(), &left)) continue;
    ++offered;
    if (left.count == 0) {
      if (DataFileMessage(kMbYesNo | kMbIconQuestion, text_id::kMsgLeftoverEmpty, path.c_str(), left.begun) ==
          kIdYes)
        DeleteDoneTempFile(path.c_str(), false);
      continue;
    }
    const int answer = DataFileMessage(kMbYesNoCancel | kMbIconQuestion, text_id::kMsgLeftoverRecording,
                                       path.c_str(), left.begun, static_cast<long>(left.count));
    if (answer == kIdYes)
      SaveLeftover(owner, left);
    else if (answer == kIdNo)
      DeleteDoneTempFile(path.c_str(), false);
  }
  return offered;
}
