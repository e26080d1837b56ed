// libFuzzer targets of the family K memory data file, built and run by
// scripts/fuzz.sh:
//   FUZZ_MDV_FILE  the input is a memory data file: its records are counted,
//                  listed and loaded one by one;
//   FUZZ_RECORD    the input is one loaded record;
// each record's items are walked to their end, its harmonic tables filled,
// its daily blocks unpacked and it is exported to both dBASE tables and the
// event text file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/mem_dir_entry.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/record_exports.h"

namespace {

int Texts(int id, char* out, int size) { return snprintf(out, static_cast<size_t>(size), "%%d t%d %%d", id); }
int Names(int id, char* out, int size) { return snprintf(out, static_cast<size_t>(size), "F%d_%%d", id % 100); }

// The outputs go to memory where the system has a folder for it.
std::string Temp(const char* name) {
  static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return folder + "/vt_famk_fuzz_" + std::to_string(getpid()) + "_" + name;
}

void Record(std::vector<uint8_t> record) {
  // Every item takes at least two bytes of the record: more is a loop.
  const size_t bound = record.size() + 16;
  for (int kind = 0; kind < 2; ++kind) {
    MemItemOut item;
    size_t n = 0;
    while (NextMemItem(record.data(), record.size(), kind, &item, 95))
      if (++n > bound) abort();
  }
  double u[246], x[120], y[40];
  FillFftTables(record.data(), record.size(), u, x, y);
  PrepareStoredDaily(record.data(), record.size());
  PrepareStoredStatistics(record.data(), record.size());
  int warning = 0;
  ExportIntervalsToDbf(record.data(), record.size(), Temp("s.dbf").c_str(), 0, "t", Texts, Names);
  ExportEventsToDbf(record.data(), record.size(), Temp("e.dbf").c_str(), 0, "t", Texts, Names, &warning, -1);
  ExportEventsToText(record.data(), record.size(), Temp("e.hue").c_str(), "title", 95);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_MDV_FILE
  const std::string path = Temp("in.mdv");
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  const int count = CountMemFileRecords(path.c_str());
  std::vector<MemDirEntry> entries(kMaxDirectoryRecords);
  int listed = 0;
  MemFileDirectory(path.c_str(), entries.data(), -1, &listed, 95);
  if (listed > kMaxDirectoryRecords || (count <= 0 && listed != 0)) abort();
  for (int i = 0; i < listed; ++i) {
    std::vector<uint8_t> record = LoadMemRecord(path.c_str(), i, nullptr);
    if (!record.empty()) Record(record);
  }
#else
  if (size < 256) return 0;
  std::vector<uint8_t> record(data, data + size);
  Record(record);
#endif
  return 0;
}
