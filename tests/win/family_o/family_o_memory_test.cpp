// The family O library's memory read-out as the main program calls it,
// against the simulated meters of k76_memory.py on COM6: three meters found
// (2, 5 and 9, and one at 3 that is no K76), meters 2 and 9 stored with mask
// 0b101 (the runner compares the file with the one worked out from their
// banks), the file's directory and the banks' values with times and codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "common/mem_dir_entry.h"

namespace {

using MemToFile = int(__stdcall*)(int, const char*, int, int32_t*);
using MemFileDir = HGLOBAL(__stdcall*)(const char*, int32_t*, MemDirEntry*, int, int32_t*);
using GetMemItem = int(__stdcall*)(HGLOBAL, int, double*, double*, int32_t*);

constexpr int kCom6 = 5;

class FamilyOMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("VELTD_O.DLL");
    ASSERT_NE(module_, nullptr);
    memToFile = Bind<MemToFile>("MEMTOFILE");
    memFileDir = Bind<MemFileDir>("MEMFILEDIR");
    getMemItem = Bind<GetMemItem>("GETMEMITEM");
    ASSERT_TRUE(memToFile && memFileDir && getMemItem);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  template <typename Fn>
  Fn Bind(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  struct Item {
    double time, value;
    int32_t code;
  };
  // A bank's line count and its values, as the conversions read them.
  std::vector<Item> Items(HGLOBAL block, int bank, int* lines) {
    *lines = getMemItem(block, bank, nullptr, nullptr, nullptr);
    std::vector<Item> items;
    Item item{};
    while (items.size() < 5000 && getMemItem(block, bank, &item.time, &item.value, &item.code)) items.push_back(item);
    return items;
  }
  MemToFile memToFile = nullptr;
  MemFileDir memFileDir = nullptr;
  GetMemItem getMemItem = nullptr;

 private:
  HMODULE module_ = nullptr;
};

TEST_F(FamilyOMemory, MetersAreListedStoredAndServed) {
  const char* path = getenv("VT_K76_DUMP");
  ASSERT_NE(path, nullptr);
  int32_t list[15] = {};
  DWORD start = GetTickCount();
  ASSERT_EQ(memToFile(kCom6, nullptr, 1, list), 3);
  const DWORD listing = GetTickCount() - start;
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 5);
  EXPECT_EQ(list[2], 9);

  int32_t mask = 0b101;
  start = GetTickCount();
  ASSERT_EQ(memToFile(kCom6, path, 1, &mask), 2);
  const DWORD store = GetTickCount() - start;
  printf("listing of the line: %lu ms; read-out of meters 2 and 9 (meter 9: 15 full banks): %lu ms\n",
         static_cast<unsigned long>(listing), static_cast<unsigned long>(store));

  MemDirEntry entries[10];
  memset(entries, 0, sizeof entries);
  int32_t version = 0, count = 0;
  HGLOBAL last = memFileDir(path, &version, entries, -1, &count);
  ASSERT_NE(last, nullptr);
  GlobalFree(last);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(version, 1);
  // Meter 2: the banks with values, and each bank's function code at its
  // first value.
  const int32_t banks2[] = {0, 2, 3, 4, 6, 14};
  const int16_t codes2[] = {0, 0x0C3, 0x002, 0x0D1, 0x0E2, 0x030};
  ASSERT_EQ(entries[0].ItemCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(entries[0].Items[i], banks2[i]) << i;
    EXPECT_EQ(entries[0].ItemFunctionCodes[i], codes2[i]) << i;
  }
  EXPECT_EQ(entries[0].HasData, 1);
  const int32_t dumped = static_cast<int32_t>(GetLE32(entries[0].RecordHeader + kMemDirRecordTime));
  EXPECT_NEAR(static_cast<double>(dumped), static_cast<double>(time(nullptr)), 600.0);
  ASSERT_EQ(entries[1].ItemCount, 15);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(entries[1].ItemFunctionCodes[k], 0x0C0 + (k + 1) % 9) << k;

  // Meter 2's block alone.
  MemDirEntry one;
  HGLOBAL block = memFileDir(path, nullptr, &one, 0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(one.ItemCount, 6);
  int lines = 0;
  std::vector<Item> items = Items(block, 0, &lines);
  EXPECT_EQ(lines, 6);
  ASSERT_EQ(items.size(), 3u);
  const double times[] = {0, 0.1, 1.1}, values[] = {1.5, 2.5, 3.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(items[i].time, times[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(items[i].value, values[i]) << i;
    EXPECT_EQ(items[i].code, 0) << i;
  }
  items = Items(block, 2, &lines);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NEAR(items[2].time, 0.02, 1e-9);
  EXPECT_DOUBLE_EQ(items[2].value, 0.75);
  EXPECT_EQ(items[2].code, 0x0C3);
  // The bank asked for in two passes, and the one that stalled in the middle.
  items = Items(block, 3, &lines);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NEAR(items[2].time, 0.1, 1e-9);
  EXPECT_DOUBLE_EQ(items[2].value, 9);
  items = Items(block, 4, &lines);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0].value, 12.5);
  EXPECT_EQ(items[0].code, 0x0D1);
  EXPECT_EQ(Items(block, 1, &lines).size(), 0u);  // silent
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(Items(block, 5, &lines).size(), 0u);  // "100" is a code
  EXPECT_EQ(lines, 2);
  double t = 0, v = 0;
  int32_t c = 0;
  for (int bank : {-1, 15}) {
    EXPECT_EQ(getMemItem(block, bank, nullptr, nullptr, nullptr), 0) << bank;
    EXPECT_EQ(getMemItem(block, bank, &t, &v, &c), 0) << bank;
  }
  GlobalFree(block);

  // Meter 9's last bank, read up to the block's end.
  block = memFileDir(path, nullptr, &one, 1, nullptr);
  ASSERT_NE(block, nullptr);
  items = Items(block, 14, &lines);
  EXPECT_EQ(lines, 1003);
  ASSERT_EQ(items.size(), 1000u);
  EXPECT_DOUBLE_EQ(items.back().value, 15.999);
  EXPECT_NEAR(items.back().time, 999 * 0.05, 1e-6);
  EXPECT_EQ(items.back().code, 0x0C6);
  GlobalFree(block);
}

TEST_F(FamilyOMemory, DamagedFilesAndForeignHandlesGiveNothing) {
  const char* path = "k76_damaged.mdn";
  FILE* f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  fputs("K76DATX", f);
  fclose(f);
  MemDirEntry entries[2];
  int32_t count = 5;
  EXPECT_EQ(memFileDir(path, nullptr, entries, -1, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(memFileDir("no_such_file.mdn", nullptr, entries, -1, &count), nullptr);
  remove(path);
  double t, v;
  int32_t c;
  EXPECT_EQ(getMemItem(nullptr, 0, &t, &v, &c), 0);
  // A block far too short for a loaded block.
  HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(getMemItem(small, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(getMemItem(small, 0, &t, &v, &c), 0);
  GlobalFree(small);
  // No port: nothing is listed, nothing is written.
  int32_t list[15];
  EXPECT_EQ(memToFile(-1, nullptr, 1, list), 0);
}

}  // namespace
