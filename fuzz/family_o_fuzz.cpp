// libFuzzer targets of the family O dump file, built and run by
// scripts/fuzz.sh:
//   FUZZ_MDN_FILE   the input is a dump file: its directory is listed, each
//                   listed block loaded alone, and every bank's values read;
//   FUZZ_MDN_BLOCK  the input is a loaded block as a caller hands it back;
// every bank is selected and read to its end, and indexes outside 0..14 are
// tried in both forms.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/mem_dir_entry.h"
#include "drivers/family_o/k76_memory.h"

namespace {

std::string Temp(const char* name) {
  static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return folder + "/vt_famo_fuzz_" + std::to_string(getpid()) + "_" + name;
}

void ReadBanks(std::vector<uint8_t>& block) {
  double time, value;
  int32_t code;
  for (int bank = -1; bank <= kK76Banks; ++bank) {
    const int lines = K76GetMemItem(block.data(), block.size(), bank, nullptr, nullptr, nullptr);
    if (lines < 0 || (lines > 0 && (bank < 0 || bank >= kK76Banks))) abort();
    // Every value takes a line of its own: more values than lines is a loop.
    int values = 0;
    while (K76GetMemItem(block.data(), block.size(), bank, &time, &value, &code))
      if (++values > lines) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_MDN_FILE
  const std::string path = Temp("in.mdn");
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  std::vector<MemDirEntry> entries(kK76MaxListedBlocks);
  int32_t count = -1, version = 0;
  std::vector<uint8_t> last = K76MemFileDirectory(path.c_str(), &version, entries.data(), -1, &count);
  if (count < 0 || count > kK76MaxListedBlocks || (count == 0 && !last.empty())) abort();
  for (int i = 0; i < count; ++i) {
    if (entries[i].ItemCount < 0 || entries[i].ItemCount > kK76Banks) abort();
    for (int k = 0; k < entries[i].ItemCount; ++k)
      if (entries[i].Items[k] < 0 || entries[i].Items[k] >= kK76Banks) abort();
    MemDirEntry one;
    std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), nullptr, &one, i, nullptr);
    if (!block.empty()) ReadBanks(block);
  }
  remove(path.c_str());
#else
  std::vector<uint8_t> block(data, data + size);
  ReadBanks(block);
#endif
  return 0;
}
