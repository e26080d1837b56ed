/*
 * Adapts the driver library's memory entry points to plain function pointers that the line and
 * adapter protocols call. ConnectDriverMemoryExports puts the pointers and the family number into
 * the two protocol states; an export is resolved only when its pointer is called, so connecting
 * needs no loaded library. The running read's progress function sits in g_progress, so two MEMREAD
 * calls must not overlap.
 */
#include "acquisition/driver_memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/driver_host.h"
#include "acquisition/links_host.h"
#include "common/platform.h"
#include "protocols/akku_protocol.h"
#include "protocols/line_protocol.h"

namespace {

using MemInfFn = int(VT_STDCALL*)(int device);
using DriverProgressFn = int(VT_STDCALL*)(int device, double fraction);
using MemReadFn = int(VT_STDCALL*)(int device, int32_t* model, void** block, int32_t* length,
                                   DriverProgressFn progress);
using GetIdTimeFn = int(VT_STDCALL*)(int device, char* identity, char* date, char* time);
using DetectFn = int(VT_STDCALL*)(uint8_t* out);
using GiveMemoryDataFn = int(VT_STDCALL*)(void* port, int address, int32_t* blocks, int32_t* firstBlock,
                                          int32_t* lastNibble);

template <typename Fn>
Fn Export(const char* name) {
  return reinterpret_cast<Fn>(DriverProc(name));
}

// MEMREAD reports its progress through a stdcall callback; the protocol's
// progress function of the running read answers it.
MemProgress g_progress = nullptr;
int VT_STDCALL ProgressThunk(int device, double fraction) { return g_progress ? g_progress(device, fraction) : 0; }

// A missing export gives -1, not 0 as in the adapters below, so it stays distinct from an answer
// of 0.
int MemInf(int device) {
  const auto memInf = Export<MemInfFn>("MEMINF");
  return memInf ? memInf(device) : -1;
}

// The image is handed over as a global memory block of the image's size;
// MEMREAD enlarges it and appends the memory. Whatever it did, the block is
// freed here, after its contents were copied.
int MemRead(int device, int* model, std::vector<uint8_t>* image, MemProgress progress) {
  const auto memRead = Export<MemReadFn>("MEMREAD");
  if (!memRead || image->empty()) return 0;
  DriverLoader& loader = Loader();
  void* block = loader.AllocBlock(image->size());
  if (!block) return 0;
  int32_t length = static_cast<int32_t>(image->size());
  int32_t modelIndex = -1;
  g_progress = progress;
  // The handle goes in by address because enlarging the block may replace it; afterwards only the
  // value read back counts, for locking as well as freeing.
  int result = memRead(device, &modelIndex, &block, &length, progress ? &ProgressThunk : nullptr);
  g_progress = nullptr;
  // A length below the starting size is refused: with 16 bytes handed in and 12 reported, the
  // unsigned subtraction for the copy would wrap to a huge count.
  if (result && block && length >= static_cast<int32_t>(image->size())) {
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(loader.LockBlock(block, &size));
    if (data && size >= static_cast<size_t>(length)) {
      const size_t head = image->size();
      // The caller's own leading bytes stay as they were: a 16-byte image with a reported length
      // of 4112 gains 4096 bytes, copied from offset 16.
      image->resize(static_cast<size_t>(length));
      std::memcpy(image->data() + head, data + head, static_cast<size_t>(length) - head);
    } else {
      result = 0;
    }
    if (data) loader.UnlockBlock(block);
  } else {
    result = 0;
  }
  if (block) loader.FreeHandle(block);
  *model = modelIndex;
  return result ? 1 : 0;
}

int GetIdTime(int device, char* identity, char* date, char* time) {
  const auto getIdTime = Export<GetIdTimeFn>("GET_ID_TIME");
  return getIdTime && getIdTime(device, identity, date, time) ? 1 : 0;
}

// DETECT writes the device numbers 1..n as bytes (at most ten meters).
int DetectR(int* out, int capacity) {
  const auto detect = Export<DetectFn>("DETECT");
  if (!detect) return 0;
  uint8_t numbers[32] = {};
  int n = detect(numbers);
  // A count of 40 is cut to 32, then to the caller's capacity; a negative one passes both limits,
  // skips the loop and ends as 0.
  if (n > 32) n = 32;
  if (n > capacity) n = capacity;
  for (int i = 0; i < n; ++i) out[i] = numbers[i];
  return n < 0 ? 0 : n;
}

int GiveMemoryData(BusLink& link, int address, int32_t* lastNibble) {
  const auto give = Export<GiveMemoryDataFn>("GIVEMEMORYDATA");
  if (!give) return 0;
  int32_t blocks = 0, first = 0, last = 0;
  // On failure the caller's variable keeps its old value.
  if (!give(link.NativePort(), address, &blocks, &first, &last)) return 0;
  *lastNibble = last;
  return 1;
}

// The adapter units' year check.
void AdapterWarning(int textId) { LinkMessage(Links().FocusWindow(), kMbOk | kMbIconWarning, textId); }

}  // namespace

void ConnectDriverMemoryExports(int family) {
  LineProtocolState& line = LineState();
  line.Family = family;
  line.FamilyR.MemInf = &MemInf;
  line.FamilyR.MemRead = &MemRead;
  line.FamilyR.GetIdTime = &GetIdTime;
  AkkuLinkState& akku = AkkuState();
  akku.Family = family;
  akku.DetectR = &DetectR;
  akku.GiveMemoryData = &GiveMemoryData;
  akku.Warn = &AdapterWarning;
}
