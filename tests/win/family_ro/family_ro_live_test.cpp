// The family R and family O libraries as the main program uses them, against
// the simulated meters on pty COM ports (setup.json): found, read live, and a
// logger memory read out and decoded into its text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/drivers/logger_image_encoder.h"

namespace {

// These tests load the two meter libraries and call their exports by name, checking the answers
// against simulated meters. A small wrapper loads a DLL and frees it when it goes out of scope, so
// the bound function pointers hold only while that object lives. The family R test runs from
// finding meters through live values and harmonics to a logger image, which goes to a file, comes
// back through the library and ends as decoded text. The family O test opens one line and reads
// three slots in turn. In both, opening precedes reading, and the close call comes before the DLL
// is freed.
class Library {
 public:
  explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  template <typename Fn>
  Fn Bind(const char* name) const {
    // GetProcAddress gives null for a name the DLL does not export, and the cast keeps it null, so
    // a pointer can be tested before its first call. Fn must match the export's signature and
    // __stdcall, because the cast checks neither.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

using MonitorOpenR = int(__stdcall*)(int, int32_t*, int32_t*, char*, int32_t*);
using MonitorR = int(__stdcall*)(int, int32_t*, int32_t*, char*, int32_t*, int32_t*, char*, double*, int32_t*);
using MonitorFft = int(__stdcall*)(int, double*, int32_t*);
using Detect = int(__stdcall*)(uint8_t*);
using MemInf = int(__stdcall*)(int);
using MemRead = int(__stdcall*)(int, int32_t*, HGLOBAL*, int32_t*, void*);
using GetIdTime = int(__stdcall*)(int, char*, char*, char*);
using Decode = int(__stdcall*)(const char*, const uint8_t*, int, int);
using GetFftData = int(__stdcall*)(void*, void*, void*, void*, void*);
using VoidFn = void(__stdcall*)();
using MonitorOpenO = int(__stdcall*)(int, int, int);
using MonitorO = int(__stdcall*)(char*, int, int);

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF and bare LF apart; the expected text holds both. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FamilyRLive, MetersAreFoundReadLiveAndTheirMemoryDecoded) {
  Library lib("VELTD_R.DLL");
  ASSERT_TRUE(lib.Loaded());
  auto open = lib.Bind<MonitorOpenR>("MONITOROPEN");
  auto monitor = lib.Bind<MonitorR>("MONITOR");
  auto fft = lib.Bind<MonitorFft>("MONITORFFT");
  auto detect = lib.Bind<Detect>("DETECT");
  auto close = lib.Bind<VoidFn>("MONITORCLOSE");
  ASSERT_TRUE(open && monitor && fft && detect && close);

  // COM17's meter garbles every check byte and is not taken.
  int32_t ports[10] = {15, 16, 17};
  static int32_t available[10][32];
  int32_t codes[10];
  static char names[10][32][32];
  ASSERT_EQ(open(0, &available[0][0], codes, &names[0][0][0], ports), 10);
  uint8_t numbers[10] = {};
  ASSERT_EQ(detect(numbers), 2);
  // Sorted by bus address: the plain-mode meter (address 3) first.
  EXPECT_EQ(codes[0], 0);
  // A code is device * 32 + sub-channel, matching the 32 columns of the tables: device 1 starts at
  // 1 * 32 + 0 = 32, and its next quantity is 33.
  EXPECT_EQ(codes[1], 32);
  EXPECT_EQ(codes[2], 33);
  EXPECT_STREQ(names[0][0], "U DC");
  EXPECT_STREQ(names[1][0], "U%-THD");
  EXPECT_STREQ(names[1][16], "U-THD");
  EXPECT_EQ(available[1][31], 1);

  // Read in pairs, these ask for device 0 sub 0, device 1 sub 0 and device 1 sub 16; each answer
  // gets its own row of 20 bytes.
  int32_t devices[3] = {0, 1, 1}, subs[3] = {0, 0, 16};
  char values[3][20] = {};
  EXPECT_EQ(monitor(3, devices, subs, &values[0][0], nullptr, nullptr, nullptr, nullptr, nullptr), 10);
  EXPECT_STREQ(values[0], "0.1234E01#ADf");
  EXPECT_STREQ(values[1], "0.350000E01#bLg");
  EXPECT_STREQ(values[2], "0.230100E03#^Lg");

  double harmonics[32];
  int32_t kinds[32];
  ASSERT_EQ(fft(1, harmonics, kinds), 1);
  EXPECT_EQ(kinds[0], 33);
  EXPECT_EQ(kinds[16], 29);
  EXPECT_DOUBLE_EQ(harmonics[16], 230.1);
  EXPECT_DOUBLE_EQ(harmonics[2], 2.2);
  // Two meters were detected, so index 2 is the first without a device.
  EXPECT_EQ(fft(2, harmonics, kinds), 0);
  EXPECT_EQ(lib.Bind<GetFftData>("GETFFTDATA")(nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // The energy logger's memory: an image built by the test tree's encoder.
  vt_test::LoggerImage image;
  vt_test::LoggerStamp start{26, 12, 12, 10, 0, 0, 0};
  // The first argument of each value returns as seconds after the start: 0, 1 and 2 become
  // 10:00:00, 10:00:01 and 10:00:02. TwoValues yields two lines with the same time, numbered 00
  // and 01.
  image.Header(1, 2, 10, start).Value(0, 229.5f).Value(1, 230.25f).TwoValues(2, 231, 50).End();
  const char* memoryPath = getenv("VT_VXL_MEMORY");
  ASSERT_NE(memoryPath, nullptr);
  {
    // The inner scope closes the stream, so the whole image is in the file before the library is
    // asked about the memory.
    std::ofstream memory(memoryPath, std::ios::binary | std::ios::trunc);
    memory.write(reinterpret_cast<const char*>(image.Bytes.data()), image.Bytes.size());
  }
  EXPECT_GT(lib.Bind<MemInf>("MEMINF")(2), static_cast<int>(image.Bytes.size()));
  char identity[257], date[21], time[21];
  ASSERT_EQ(lib.Bind<GetIdTime>("GET_ID_TIME")(2, identity, date, time), 1);
  EXPECT_STREQ(date, "12.12.26");
  const char header[] = "HEADER\r\n";
  // Leaves out the terminating zero: 9 bytes become 8, so the image follows the line end directly.
  const int headerLength = sizeof header - 1;
  // With GMEM_FIXED the handle is itself the pointer, which lets memcpy write through it without a
  // lock.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, headerLength);
  memcpy(block, header, headerLength);
  int32_t model = -1, length = headerLength;
  // Block and length go in by address: length enters as 8 and returns as 8 plus the image size,
  // with the image behind the header. The handle may change here, so the bytes are reached through
  // a new GlobalLock.
  ASSERT_EQ(lib.Bind<MemRead>("MEMREAD")(2, &model, &block, &length, nullptr), 1);
  EXPECT_EQ(model, 11);
  EXPECT_EQ(length, headerLength + static_cast<int>(image.Bytes.size()));
  const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  ASSERT_EQ(lib.Bind<Decode>("DECODE_ENERGY")("energy.txt", bytes, headerLength, length), 1);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(ReadFile("energy.txt"),
            "HEADER\r\n\nSE: 00:01.0\nVAC 0.6E+1                            S\n"
            "12.12.26 10:00:00,0000 00 0.229500E+03\n"
            "12.12.26 10:00:01,0000 00 0.230250E+03\n"
            "12.12.26 10:00:02,0000 00 0.231000E+03\n12.12.26 10:00:02,0000 01 0.500000E+02\n\n");
  remove("energy.txt");
  close();
}

TEST(FamilyOLive, ThreeMetersOnOneLineAreFoundAndReadLive) {
  Library lib("VELTD_O.DLL");
  ASSERT_TRUE(lib.Loaded());
  auto open = lib.Bind<MonitorOpenO>("MONITOROPEN");
  auto monitor = lib.Bind<MonitorO>("MONITOR");
  auto close = lib.Bind<VoidFn>("MONITORCLOSE");
  ASSERT_TRUE(open && monitor && close);
  // COM9; the meter at address 13 gives no revision number and is skipped.
  ASSERT_EQ(open(8, 1, 3), 3);
  const char* expected[3] = {"+1.2345E+0 VDC", "-0.0012E+0 ADC", "+230.1E+0 VAC"};
  for (int slot = 0; slot < 3; ++slot) {
    // Cleared for each slot, so text left from the previous one cannot satisfy the comparison.
    char item[20] = {};
    // Each slot takes two calls: this one passes 1 and no buffer, the next passes 0 and collects
    // the text.
    EXPECT_EQ(monitor(nullptr, 1, slot), 1);
    EXPECT_EQ(monitor(item, 0, slot), 1);
    EXPECT_STREQ(item, expected[slot]) << slot;
  }
  char item[20];
  // Slots run from 0 to 2, so 3 is the first past the end and gives 0.
  EXPECT_EQ(monitor(item, 0, 3), 0);
  close();
}

}  // namespace
