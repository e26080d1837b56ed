#include "drivers/family_r/vxl_memory.h"

#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"

namespace {

struct FlashPart {
  const char* Name;
  int Size;
};
const FlashPart kFlashParts[5] = {
    {"AT45DB011B", 135168}, {"AT45DB021B", 270336}, {"AT45DB041B", 540672},
    {"AT45DB081B", 1081344}, {"AT45DB161B", 2162688},
};

constexpr int kBlockLength = 128;

int RecordLength(int model) { return model == 10 ? 49 : 35; }
bool IsLogger(int model) { return model == 11 || model == 12; }

// The binary block request for count bytes from address.
bool ReadBlock(int address, int count, uint8_t* out) {
  uint8_t request[10] = {'R', 'M', 'E', 'M', ' ', static_cast<uint8_t>(address >> 16),
                         static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                         static_cast<uint8_t>(count), '?'};
  return VXL_QueryBytes(request, sizeof request, out, count) == 0;
}

// The memory size of the selected device and its part, -1 on failure.
int QueryMemory(int* partSize) {
  char reply[1000];
  if (VXL_Question("TYPE:MEM?", reply, sizeof reply) != 0) return -1;
  int size = FlashPartSize(reply);
  if (size == 0) return -1;
  *partSize = size;
  if (VXL_Question("OCC:MEM?", reply, sizeof reply) != 0) return -1;
  double percent = 0;
  if (sscanf(reply, "%lf", &percent) != 1 || !(percent >= 0 && percent <= 100.1)) return -1;
  if (percent == 0) {
    uint8_t first[4];
    if (!ReadBlock(0, 4, first)) return -1;
    if (first[0] == 0xFF) return 0;
  }
  return MemoryInUse(percent, size);
}

LoggerBlockScan g_energyScan;
LoggerBlockScan g_ultraScan;

}  // namespace

const char*& VxlSpecDataPath() {
  static const char* path = "c:\\temp\\$#VXL_spec_data#$.bin";
  return path;
}

int FlashPartSize(const char* reply) {
  for (const FlashPart& part : kFlashParts)
    if (strstr(reply, part.Name)) return part.Size;
  return 0;
}

int MemoryInUse(double percent, int partSize) {
  // The meter rounds its percentage; the 0.1 added covers that rounding, so
  // a full memory would come out larger than the part. A memory never holds
  // more than its part.
  double bytes = (percent + 0.1) * 0.01 * partSize + 0.5;
  if (bytes >= partSize) return partSize;
  return static_cast<int>(bytes);
}

bool LoggerBlockScan::Scan(const uint8_t* block, int count, int* used) {
  int position;
  if (Split) {
    // The record's type byte ended the previous block; its length byte is
    // this block's first byte and its body follows.
    Split = 0;
    position = count > 0 ? block[0] + 1 : 0;
  } else {
    position = Carry;
  }
  bool end = false;
  // Only the bytes read are looked at: the last piece of a memory can be
  // shorter than a block.
  while (position < count && !end) {
    if (block[position] == 0xFF) {
      end = true;
      ++position;
    } else if (position == count - 1) {
      // A type byte at the block's last position: its length byte lies in
      // the next block (or, after a short last piece, was never read). The
      // type byte belongs to the data.
      if (count == kBlockLength) Split = 1;
      position = count;
    } else {
      position += block[position + 1] + 2;
    }
  }
  *used = position < count ? position : count;
  Carry = position > kBlockLength ? position - kBlockLength : 0;
  return end;
}

int MemInf(int device) {
  if (device < 1 || OpenPortSel(-(device - 1)) < 0) return -1;
  int partSize = 0;
  return QueryMemory(&partSize);
}

int MemRead(int device, int32_t* model, VxlImageBlock& block, int32_t* length, VxlProgress progress,
            void* context) {
  if (device < 1) return 0;
  int deviceModel = OpenPortSel(-(device - 1));
  if (deviceModel < 0) return 0;
  if (model) *model = deviceModel;
  const int header = *length;
  FILE* file = fopen(VxlSpecDataPath(), "rb");
  int size;
  int partSize = 0;
  if (file) {
    fseek(file, 0, SEEK_END);
    size = static_cast<int>(ftell(file));
    fseek(file, 0, SEEK_SET);
  } else {
    // The size is capped at the flash part for every model (a logger's
    // memory may be full up to the part's last byte).
    size = QueryMemory(&partSize);
    if (size < 1) return 0;
  }
  uint8_t* data = size > 0 ? block.Resize(header + size) : nullptr;
  if (!data) {
    VxlTrace("rdmem alloc-err (n=%d)\r\n", header + size);
    if (file) fclose(file);
    return 0;
  }
  *length = header + size;
  if (file) {
    size_t got = fread(data + header, 1, size, file);
    fclose(file);
    if (static_cast<int>(got) != size) {
      VxlTrace("Err reading %s!!!\r\n", VxlSpecDataPath());
      return 0;
    }
    return 1;
  }

  LoggerBlockScan& scan = deviceModel == 11 ? g_energyScan : g_ultraScan;
  scan.Reset();
  const int recordLength = RecordLength(deviceModel);
  int used = 0, position = 0;
  bool end = false;
  while (position < size && !end) {
    int piece = size - position < kBlockLength ? size - position : kBlockLength;
    uint8_t bytes[kBlockLength];
    if (!ReadBlock(position, piece, bytes)) return 0;
    memcpy(data + header + position, bytes, piece);
    position += piece;
    if (IsLogger(deviceModel)) {
      int blockUsed = 0;
      end = scan.Scan(bytes, piece, &blockUsed);
      used += blockUsed;
      if (used > size) used = size;
    } else {
      while (used + recordLength <= position) {
        if (data[header + used] == 0xFF) {
          end = true;
          break;
        }
        used += recordLength;
      }
    }
    double fraction = used >= size ? 1.0 : static_cast<double>(used) / size;
    block.Pump();
    if (progress && progress(device, fraction, context)) {
      VxlTrace("rdmem Stopped\r\n");
      return 0;
    }
  }
  if (used == size) return 1;
  if (!block.Resize(header + used)) {
    VxlTrace("rdmem alloc-err (n=%d)\r\n", header + used);
    return 0;
  }
  *length = header + used;
  return 1;
}

int GetIdTime(int device, char* identity, char* date, char* time) {
  if (device < 1 || OpenPortSel(-(device - 1)) < 0) return 0;
  char reply[3][1000];
  const char* const questions[3] = {"IDN?", "DATE?", "TIME?"};
  for (int i = 0; i < 3; ++i)
    if (VXL_Question(questions[i], reply[i], sizeof reply[i]) != 0 || !reply[i][0]) return 0;
  CopyBounded(identity, reply[0], 257);
  CopyBounded(date, reply[1], 21);
  CopyBounded(time, reply[2], 21);
  return 1;
}

int ClearMem(int device) {
  VxlLinkState& link = VxlLink();
  for (int i = 0; i < link.DeviceCount; ++i) {
    if (device >= 0 && device != i + 1) continue;
    if (OpenPortSel(-i) < 0) return -1;
    char reply[1000];
    if (VXL_Question("DEL:MEM", reply, sizeof reply) != 0 || !strstr(reply, "OK")) return 0;
  }
  return 1;
}
