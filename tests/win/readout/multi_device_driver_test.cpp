// The multi-device conversion with the real driver libraries under Wine: the
// family I library's scanner exports bound by name (STARTCVRTSCAN,
// SELECTSCANFILE, NEXTCVRTSCAN over global memory blocks), and a family R
// logger entry of a dump file decoded on loading by the family R library's
// DECODE_ENERGY. The streams are read back through their open handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "acquisition/driver_host.h"
#include "readout/win/multi_device_host_win.h"
#include "core/model/channel_model.h"
#include "protocols/dump_file.h"
#include "readout/meter_sample_info.h"
#include "readout/multi_device.h"
#include "readout/stream_selection.h"
#include "readout/win/scanner_exports_win.h"
#include "tests/drivers/family_i/scan_image_encoder.h"
#include "tests/drivers/logger_image_encoder.h"

namespace fs = std::filesystem;

namespace {

// The program's bindings (scanner exports, the dump loader's decoders) with
// the boxes, texts and temporary files of the test.
class DriverBoundHost : public MultiDeviceHost {
 public:
  std::string folder;
  std::map<std::string, std::vector<uint8_t>> images;  // entries given directly
  // Holds the text id of each message box the conversion asks for, in order. Both tests expect it
  // to stay empty.
  std::vector<int> boxes;

  std::unique_ptr<ScannerExports> BindScanner() override { return BindDriverScannerExports(); }
  bool LoadDumpEntry(const char* path, int entry, std::vector<uint8_t>* block, uint8_t* header) override {
    auto it = images.find(path);
    // A path registered in images is served from memory whatever the entry number, with a zeroed
    // header. Other paths go on to the base class, which reads the real file.
    if (it != images.end()) {
      *block = it->second;
      std::memset(header, 0, kDumpEntryHeaderBytes);
      return true;
    }
    PrepareDumpEntryLoading();
    return MultiDeviceHost::LoadDumpEntry(path, entry, block, header);
  }
  // No window opens here. Every line built from the current sub-channel tables is stored as
  // selected, so the conversion writes all streams it can offer.
  void RunSelectionDialog(void*) override {
    std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
    StoreSelectedLines(lines, std::vector<bool>(lines.size(), true));
  }
  int Message(void*, unsigned, int textId, int, const char*) override {
    boxes.push_back(textId);
    return IDOK;
  }
  void LoadText(int id, char* out, int size) override {
    // These words become the start of the stream names that the tests compare, such as "Scan" in
    // "Scan6-CH1" and "Mem:" in "Mem:1_1-V AC". Any other id yields "#".
    std::snprintf(out, size, "%s", id == 7428 ? "Scan" : id == 7485 ? "Mem:" : id == 7427 ? "Bus" : "#");
  }
  int MakeTempFileName(const char* prefix, char* out) override {
    // The counter goes up before it is used, so no name repeats within a test: prefix K75 gives
    // K751.TMP, then K752.TMP. Only the name is made here, and the caller's buffer must hold
    // kMaxPath characters.
    std::snprintf(out, kMaxPath, "%s\\%s%d.TMP", folder.c_str(), prefix, ++made_);
    return 1;
  }

 private:
  int made_ = 0;
};

struct StreamSample {
  double time;
  std::string text;
};
struct StreamFile {
  std::string name;
  MeterSampleInfo info = {};
  std::vector<StreamSample> samples;
};

// A stream as written, read through its handle (the file is not shared).
StreamFile ReadStream(FileHandle file) {
  StreamFile s;
  std::vector<uint8_t> b;
  uint8_t chunk[4096];
  // The handle belongs to the conversion and stays open, so the file is read from its start and
  // left rewound rather than closed.
  FileSeek(file, 0, 0);
  for (int n; (n = FileRead(file, chunk, sizeof chunk)) > 0;) b.insert(b.end(), chunk, chunk + n);
  FileSeek(file, 0, 0);
  size_t at = 0;
  while (at < b.size() && b[at]) s.name += static_cast<char>(b[at++]);
  ++at;
  // After the zero-ended name comes an information block that takes 130 bytes in the file. A
  // stream too short for it is returned with its name alone, a zeroed info and no samples.
  if (at + 130 > b.size()) return s;
  std::memcpy(&s.info, &b[at], sizeof s.info);
  at += 130;
  // Each sample is an 8-byte time and a zero-ended text, so "+001.000" takes 8 + 8 + 1 = 17 bytes.
  // A remainder of 8 bytes or fewer cannot hold a time and a text and is dropped.
  while (at + 8 < b.size()) {
    StreamSample x;
    std::memcpy(&x.time, &b[at], 8);
    at += 8;
    while (at < b.size() && b[at]) x.text += static_cast<char>(b[at++]);
    ++at;
    s.samples.push_back(x);
  }
  return s;
}

class MultiDeviceDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    host_.folder = (fs::temp_directory_path() / ("vt_multi_driver_" + std::to_string(GetCurrentProcessId()))).string();
    fs::remove_all(host_.folder);
    fs::create_directories(host_.folder);
    SetMultiDeviceHost(&host_);
    // The source slots and the device list are global, so whatever an earlier test left in them is
    // cleared before the conversion is reset.
    for (SourceState& s : SourceSlots()) s = SourceState();
    DeviceList() = DeviceReadoutList();
    ConvertDevicesToStreams(nullptr, 0);
  }
  void TearDown() override {
    // The streams are released while the host and the driver library are still in place, and
    // before the folder is searched for K75 files left behind.
    ConvertDevicesToStreams(nullptr, 2);
    SetMultiDeviceHost(nullptr);
    // The module has to be freed before the state is reset, because the reset drops the only
    // handle kept here.
    if (DriverHost().Module) FreeLibrary(static_cast<HMODULE>(DriverHost().Module));
    DriverHost() = DriverHostState();
    DumpFileOptions() = DumpOptions();
    for (const auto& file : fs::directory_iterator(host_.folder))
      EXPECT_NE(file.path().filename().string().rfind("K75", 0), 0u) << "a stream outlived the conversion";
    fs::remove_all(host_.folder);
  }

  // The family's library from the program's folder, as the driver host binds it.
  void UseDriver(int family, const char* library) {
    SetDriverLoader(nullptr);
    DriverHost().Module = LoadLibraryA(library);
    ASSERT_NE(DriverHost().Module, nullptr) << library;
    DriverHost().LoadedFamily = family;
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    m.Digits = 6;
    // Comes last, when the module, the family and the digits it may depend on are all set.
    SelectFunctionTables();
  }

  // Slots count from 0 while the stream names count from 1: slot 5 appears as "Scan6".
  void AddDevice(int slot, int subtype, const std::string& dumpFile, int entry) {
    SourceState& s = SourceSlots()[slot];
    s = SourceState();
    s.Kind = subtype == kSubtypeTextImage ? kSourceLineMeter : kSourceBusDevice;
    s.SourceSubtype = subtype;
    s.ImagePresent = entry;
    s.RateIndex = 23;
    std::snprintf(DeviceList().DumpFile[slot], sizeof DeviceList().DumpFile[slot], "%s", dumpFile.c_str());
    // One bit per slot, added to those already set: slot 5 sets 0x20.
    DeviceList().SelectionMask |= 1u << slot;
  }

  // Reads the open streams in table order and skips entries without a file, so the size of the
  // result is the number of streams made.
  std::vector<StreamFile> Streams() const {
    std::vector<StreamFile> out;
    for (const WorkStreamEntry& e : StreamTable())
      if (e.Handle != kNoFile) out.push_back(ReadStream(e.Handle));
    return out;
  }

  DriverBoundHost host_;
};

TEST_F(MultiDeviceDriver, ScannerChannelsThroughTheFamilyILibrarysExports) {
  UseDriver(kFamilyI, "VELTD_I.DLL");
  ScanHeaderFields h;
  // Channels 0 and 2 get functions 1 and 4, channel 1 gets none. Hence two streams, named CH1 and
  // CH3, with types 1 and 4.
  h.function[0] = 1;
  h.function[2] = 4;
  h.rate = 10;
  ScanStreamWriter w;
  w.Header(h);
  w.TimeTag(12, 0, 0);
  w.ChannelSet(4);
  w.Reading(1000);
  w.MoveTo(2);
  w.ChannelSet(4);
  w.Reading(2500);
  host_.images["scanner"] = w.Image();
  AddDevice(5, kSubtypeScanner, "scanner", 0);
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "Scan6-CH1");
  EXPECT_EQ(streams[1].name, "Scan6-CH3");
  EXPECT_EQ(streams[0].info.Type, 1);
  EXPECT_EQ(streams[1].info.Type, 4);
  ASSERT_EQ(streams[0].samples.size(), 1u);
  ASSERT_EQ(streams[1].samples.size(), 1u);
  EXPECT_EQ(streams[0].samples[0].text, "+001.000");
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(MultiDeviceDriver, ALoggerEntryIsDecodedByTheFamilyRLibraryOnLoading) {
  UseDriver(kFamilyR, "VELTD_R.DLL");
  vt_test::LoggerImage logger;
  // Two records of two values each turn into two streams of two samples: the first value of both
  // records goes to one stream, the second to the other.
  logger.Header(1, 2, 10, vt_test::LoggerStamp{}).TwoValues(0, 229.5f, 50).TwoValues(1, 230.25f, 50.5f).End();
  // The memory text image head: tag, length, clock bytes, the meter's
  // identification and the model's marker, then the logger's memory.
  std::vector<uint8_t> entry(44, 0);
  std::memcpy(entry.data(), "K74C01", 6);
  const std::string head = std::string("VXL ENERGY") + '\0' + "RECVMV:\r\n";
  entry.insert(entry.end(), head.begin(), head.end());
  entry.insert(entry.end(), logger.Bytes.begin(), logger.Bytes.end());
  // The length covers the whole entry including its 44-byte head, so it can be filled in, at
  // offset 6, only after everything has been appended.
  const int32_t length = static_cast<int32_t>(entry.size());
  std::memcpy(entry.data() + 6, &length, 4);
  // This path is not in the host's images, so the entry passes through the real dump loader and
  // its decoder.
  const std::string dump = host_.folder + "\\memory.mdm";
  DumpFileOptions().FamilyR = 1;
  ASSERT_EQ(WriteDumpEntry(dump.c_str(), PreparedDumpEntry{101, length, entry.data()}, 0), 1);
  AddDevice(0, kSubtypeTextImage, dump, 0);
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "Mem:1_1-V AC");
  EXPECT_EQ(streams[1].name, "Mem:1_2-V AC Hz");
  ASSERT_EQ(streams[0].samples.size(), 2u);
  ASSERT_EQ(streams[1].samples.size(), 2u);
  EXPECT_DOUBLE_EQ(streams[0].samples[1].time, 1);
  EXPECT_TRUE(host_.boxes.empty());
}

}  // namespace
