// End to end under Wine: a simulated scanner (tools/ptycom/scanner_devices.py)
// behind COM13, the family I library loaded by name as the program loads it.
// ALLSCANTOFILE writes the memory data file the test expects byte for byte;
// the entry's image decodes to the readings the encoder was given; in send
// mode the same readings come block by block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/family_i/win/driver_port.h"
#include "drivers/frame/driver_frame.h"
#include "protocols/scan_work_record.h"
#include "tests/drivers/family_i/scan_image_encoder.h"

const DriverFamilyInfo DriverFamily = {'I', 8, 6258, "scanner e2e"};

namespace {

using AllScanFn = int(__stdcall*)(ComPort*, const char*, WORD*, int, int(__stdcall*)(int, double), int);
using SendModeFn = int(__stdcall*)(ComPort*, int, int);
using StartBlockFn = HGLOBAL(__stdcall*)(ComPort*, BYTE, int);
using StartFn = int(__stdcall*)(HGLOBAL, HGLOBAL*, int, BYTE*, int);
using SelectFn = void(__stdcall*)(int, HGLOBAL);
using NextFn = int(__stdcall*)(char*, double*, ScanWorkRecord*, HGLOBAL);

struct Reading {
  int channel;
  double time;
  std::string text;
  bool operator==(const Reading& o) const { return channel == o.channel && time == o.time && text == o.text; }
};

// A Windows path for a path of the host (Wine's drive Z: is the root).
std::string HostPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  return out;
}

// Two channels at one reading a second from 14:05:00, function 1 set 4
// (volts, three integer digits), and what the encoder was given.
ScanStreamWriter Recording(std::vector<Reading>* given, std::vector<size_t>* cuts) {
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.number = 7;
  w.Header(h);
  w.TimeTag(14, 5, 0);
  w.ChannelSet(4);
  w.MoveTo(1);
  w.ChannelSet(4);
  w.MoveTo(0);
  char text[32];
  for (int i = 0; i < 60; ++i) {
    for (int c = 0; c < 2; ++c) {
      const long v = c == 0 ? 1000 + 37 * i : -200 + (i * i) % 97;
      w.MoveTo(c);
      w.Reading(v);
      std::snprintf(text, sizeof text, "%c%03ld.%03ld", v < 0 ? '-' : '+', labs(v) / 1000, labs(v) % 1000);
      // Channel 0's first reading has the time tag's time; every other one
      // a second after its channel's previous reading.
      given->push_back({c, c == 0 ? i : i + 1.0, text});
      if (cuts && c == 1 && i % 6 == 5) cuts->push_back(w.Size());
    }
  }
  return w;
}

class ScannerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = getenv("VT_SCANNER_CONFIG");
    ASSERT_NE(config, nullptr);
    configUnix_ = config;
    dir_ = configUnix_.substr(0, configUnix_.rfind('/') + 1);
    module_ = LoadLibraryA("VELTD_I.DLL");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (port_) CloseComPort(port_);
    if (module_) FreeLibrary(module_);
  }
  template <typename Fn>
  Fn Bind(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  // The simulator reads its set-up at the first request.
  void Configure(const std::vector<uint8_t>& memory, int32_t writeBytes, bool odd, const std::vector<uint8_t>& send,
                 const std::vector<size_t>& cuts, const char* fault = "none") {
    WriteFile(HostPath(dir_ + "scanner5.bin"), memory);
    WriteFile(HostPath(dir_ + "send5.bin"), send);
    std::string json = "{\"scanners\": [{\"address\": 5, \"identity\": 50529588, \"start_page\": 0, \"write\": " +
                       std::to_string(writeBytes) + ", \"odd\": " + (odd ? "true" : "false") +
                       ", \"memory\": \"scanner5.bin\", \"send\": \"send5.bin\", \"send_cuts\": [";
    for (size_t i = 0; i < cuts.size(); ++i) json += (i ? ", " : "") + std::to_string(cuts[i]);
    json += std::string("]}], \"fault\": \"") + fault + "\"}";
    WriteFile(HostPath(configUnix_), std::vector<uint8_t>(json.begin(), json.end()));
  }
  std::string configUnix_, dir_;
  HMODULE module_ = nullptr;
  ComPort* port_ = nullptr;
};

std::vector<Reading> Decode(NextFn next, HGLOBAL ctx, int* last, int limit) {
  std::vector<Reading> out;
  for (int i = 0; i < limit; ++i) {
    char text[30];
    double time = 0;
    ScanWorkRecord rec{};
    *last = next(text, &time, &rec, ctx);
    if (*last == 1 || *last == 2) out.push_back({rec.channel, time, text});
    else if (*last != 0 && *last != 3 && *last != 4) break;
    else if (*last == 4 && out.size() > 0) break;
  }
  return out;
}

TEST_F(ScannerE2E, MemoryTransferAndSendMode) {
  std::vector<Reading> given;
  std::vector<size_t> cuts;
  ScanStreamWriter w = Recording(&given, &cuts);
  std::vector<uint8_t> memory = w.Packed();
  const int32_t nibbles = static_cast<int32_t>(w.Size());
  Configure(memory, nibbles / 2, nibbles % 2, w.Codes(), cuts);

  port_ = OpenComPort(12);
  ASSERT_NE(port_, nullptr);
  auto allScan = Bind<AllScanFn>("ALLSCANTOFILE");
  ASSERT_NE(allScan, nullptr);
  const std::string dump = HostPath(dir_ + "scanner_e2e.dat");
  DeleteFileA(dump.c_str());
  WORD mask = 1;
  ASSERT_EQ(1, allScan(port_, dump.c_str(), &mask, 0, nullptr, 0));
  EXPECT_EQ(0, mask);

  // The file built from the simulator's memory.
  const int blocks = (nibbles + 255) / 256;
  std::vector<uint8_t> expect = {'K', '7', '5', 'D', 'A', 'T', 'A', 0, 4, 0};
  for (int i = 0; i < 7; ++i) expect[7] ^= expect[i];
  std::vector<uint8_t> head(128, 0);
  head[0] = static_cast<uint8_t>(blocks);
  head[1] = static_cast<uint8_t>((blocks >> 8) | 0x80);
  head[2] = 5;
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>((nibbles - 1) >> (8 * i));
  for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<uint8_t>(50529588u >> (8 * i));
  expect.insert(expect.end(), head.begin(), head.end());
  expect.insert(expect.end(), head.begin(), head.end());
  memory.resize(static_cast<size_t>(blocks) * 128, 0xFF);
  expect.insert(expect.end(), memory.begin(), memory.end());
  const std::vector<uint8_t> written = ReadFile(dump);
  ASSERT_EQ(expect, written);

  // The entry as the readout hands it to the decoder: the last nibble index
  // with bit 31, then the memory.
  std::vector<uint8_t> image(4);
  const uint32_t word = 0x80000000u | static_cast<uint32_t>(nibbles - 1);
  for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(word >> (8 * i));
  image.insert(image.end(), written.begin() + 10 + 256, written.end());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, image.size());
  std::memcpy(GlobalLock(block), image.data(), image.size());
  GlobalUnlock(block);
  HGLOBAL ctx = nullptr;
  BYTE flags[1000];
  ASSERT_EQ(1, Bind<StartFn>("STARTCVRTSCAN")(block, &ctx, 0, flags, sizeof flags));
  EXPECT_EQ(3, flags[0]);
  Bind<SelectFn>("SELECTSCANFILE")(0, ctx);
  int last = 0;
  EXPECT_EQ(given, Decode(Bind<NextFn>("NEXTCVRTSCAN"), ctx, &last, 1000));
  EXPECT_EQ(4, last);
  GlobalFree(ctx);
  GlobalFree(block);

  // Send mode: the scanner offers its recording in growing blocks.
  auto sendMode = Bind<SendModeFn>("SCANSENDMODE");
  ASSERT_EQ(1, sendMode(port_, 5, 1));
  HGLOBAL live = Bind<StartBlockFn>("SCANSTARTBLOCKCVRT")(port_, 5, 0);
  ASSERT_NE(live, nullptr);
  std::vector<Reading> got;
  const DWORD start = GetTickCount();
  while (got.size() < given.size() && GetTickCount() - start < 30000) {
    std::vector<Reading> more = Decode(Bind<NextFn>("NEXTCVRTSCAN"), live, &last, 50);
    got.insert(got.end(), more.begin(), more.end());
    ASSERT_TRUE(last <= 4) << last;
  }
  EXPECT_EQ(given, got);
  GlobalFree(live);
  EXPECT_EQ(1, sendMode(port_, 5, 0));
}

// Every fault mode of the simulator: nothing hangs, a retried sum still
// gives the whole file, a wrong head leaves no partial entry, silence finds
// no scanner, an empty send-mode block is no new data.
TEST_F(ScannerE2E, FaultModes) {
  std::vector<Reading> given;
  ScanStreamWriter w = Recording(&given, nullptr);
  const int32_t nibbles = static_cast<int32_t>(w.Size());
  port_ = OpenComPort(12);
  ASSERT_NE(port_, nullptr);
  auto allScan = Bind<AllScanFn>("ALLSCANTOFILE");
  auto sendMode = Bind<SendModeFn>("SCANSENDMODE");
  auto next = Bind<NextFn>("NEXTCVRTSCAN");
  const std::string dump = HostPath(dir_ + "scanner_fault.dat");
  struct Case {
    const char* fault;
    int result;
    size_t fileSize;
    WORD maskAfter;
  } cases[] = {
      {"badsum", 1, 10 + 256 + 128 * static_cast<size_t>((nibbles + 255) / 256), 0},
      // The failed scanner keeps its bit; the new file is cut back to nothing.
      {"wronghead", 1000, 0, 1},
      {"silence", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Configure(w.Packed(), nibbles / 2, nibbles % 2, w.Codes(), {}, c.fault);
    DeleteFileA(dump.c_str());
    WORD mask = 1;
    EXPECT_EQ(c.result, allScan(port_, dump.c_str(), &mask, 0, nullptr, 0));
    EXPECT_EQ(c.maskAfter, mask);
    EXPECT_EQ(c.fileSize, ReadFile(dump).size());
  }
  // Send mode: an empty block is no new data; a wrong head fails the block
  // read (7); silence times out (9).
  struct SendCase {
    const char* fault;
    int switchedOn;
    int result;
  } sendCases[] = {{"emptyblock", 1, 0}, {"wronghead", 0, 7}, {"silence", 0, 9}};
  for (const SendCase& c : sendCases) {
    SCOPED_TRACE(c.fault);
    Configure(w.Packed(), nibbles / 2, nibbles % 2, w.Codes(), {}, c.fault);
    EXPECT_EQ(c.switchedOn, sendMode(port_, 5, 1));
    HGLOBAL live = Bind<StartBlockFn>("SCANSTARTBLOCKCVRT")(port_, 5, 0);
    char text[30];
    double time;
    ScanWorkRecord rec;
    EXPECT_EQ(c.result, next(text, &time, &rec, live));
    GlobalFree(live);
    sendMode(port_, 5, 0);
  }
}

}  // namespace
