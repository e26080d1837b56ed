// The multi-device conversion on memories that the test tree's encoders
// build from readings: bus-meter images, scanner recordings through the
// family I decoder (as the driver's exports run it) and memory text images.
// The streams are checked byte by byte and read back by the stream reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "drivers/family_i/portable/scan_decoder.h"
#include "drivers/family_r/logger_decoder.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/sample_codec.h"
#include "protocols/dump_file.h"
#include "readout/akku_conversion.h"
#include "readout/multi_device.h"
#include "readout/step_grid.h"
#include "readout/stream_selection.h"
#include "readout/sub_channel_names.h"
#include "readout/text_image.h"
#include "readout/work_stream.h"
#include "tests/drivers/family_i/scan_image_encoder.h"
#include "tests/drivers/logger_image_encoder.h"
#include "tests/readout/converted_data.h"
#include "tests/readout/meter_image_encoder.h"
#include "tests/readout/text_image_encoder.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The program around the conversion

// The scanner exports over the family I decoder.
class DecoderScanner : public ScannerExports {
 public:
  int Start(const uint8_t* image, size_t size, int32_t versionWord, uint8_t* table, int tableSize) override {
    image_ = image;
    size_ = size;
    std::memset(&ctx_, 0, sizeof ctx_);
    return ScanStartConvert(&ctx_, ScanImage{image, size}, versionWord, table, tableSize);
  }
  void Select(int recording) override { ScanSelectRecording(&ctx_, recording); }
  int Next(char* text, double* time, ScanWorkRecord* record) override {
    return ScanNextConvert(&ctx_, ScanImage{image_, size_}, nullptr, text, time, record);
  }
  void Close() override {}

 private:
  ScanDecoderCtx ctx_;
  const uint8_t* image_ = nullptr;
  size_t size_ = 0;
};

// A scanner whose records are given: for readings the decoders never make.
struct ScriptedReading {
  int channel, function, rate;
  double time;
  const char* text;
};
class ScriptedScanner : public ScannerExports {
 public:
  explicit ScriptedScanner(std::vector<ScriptedReading> readings) : readings_(std::move(readings)) {}
  int Start(const uint8_t*, size_t, int32_t, uint8_t* table, int) override {
    table[0] = 15;
    return 1;
  }
  void Select(int) override { at_ = 0; }
  int Next(char* text, double* time, ScanWorkRecord* record) override {
    if (at_ >= readings_.size()) return 4;
    const ScriptedReading& r = readings_[at_++];
    record->channel = r.channel;
    // The record is packed: its fields are written by index, never through a reference.
    for (size_t i = 0; i < sizeof record->function / sizeof record->function[0]; ++i) record->function[i] = r.function;
    record->rateIndex = r.rate;
    *time = r.time;
    std::snprintf(text, 30, "%s", r.text);
    return 1;
  }
  void Close() override {}

 private:
  std::vector<ScriptedReading> readings_;
  size_t at_ = 0;
};

struct Box {
  unsigned type;
  int id;
  int number;
  std::string text;
};

class FakeHost : public MultiDeviceHost {
 public:
  std::string folder;
  std::map<std::string, std::vector<uint8_t>> images;
  std::function<std::unique_ptr<ScannerExports>()> scanner = [] { return std::make_unique<DecoderScanner>(); };
  std::function<void()> dialog;
  int dialogRuns = 0;
  std::vector<Box> boxes;
  std::vector<std::string> created;
  bool unwritableFolder = false;
  // Writes to the first stream made fail from this write on (-1 never).
  int failFirstStreamAt = -1;
  int firstStreamWrites = 0;
  uint32_t clock = 0;
  std::vector<int> cursorCalls;

  std::unique_ptr<ScannerExports> BindScanner() override { return scanner ? scanner() : nullptr; }
  bool LoadDumpEntry(const char* path, int, std::vector<uint8_t>* block, uint8_t* header) override {
    auto it = images.find(path);
    if (it == images.end()) return false;
    *block = it->second;
    std::memset(header, 0, kDumpEntryHeaderBytes);
    return true;
  }
  void RunSelectionDialog(void*) override {
    ++dialogRuns;
    if (dialog) dialog();
  }
  int Message(void*, unsigned type, int textId, int number, const char* text) override {
    boxes.push_back({type, textId, number, text ? text : ""});
    return kIdOk;
  }
  void LoadText(int id, char* out, int size) override {
    static const std::map<int, const char*> texts = {
        {7427, "Bus"}, {7428, "Scan"}, {7485, "Mem:"}, {6107, "Drop"}, {6108, "Pulse"}};
    auto it = texts.find(id);
    std::snprintf(out, size, "%s", it == texts.end() ? "#" : it->second);
  }
  int MakeTempFileName(const char* prefix, char* out) override {
    const std::string where = unwritableFolder ? folder + "/missing" : folder;
    const std::string name = where + "/" + prefix + std::to_string(created.size()) + ".TMP";
    std::snprintf(out, kMaxPath, "%s", name.c_str());
    if (unwritableFolder) return 0;
    created.push_back(name);
    if (FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
    return 1;
  }
  void SetWaitCursor(int on) override { cursorCalls.push_back(on); }
  uint32_t TickCount() override { return clock += 100; }
  int Write(FileHandle file, const void* data, int n) override {
    if (failFirstStreamAt >= 0 && !created.empty() && file == StreamOf(created[0]) &&
        firstStreamWrites++ >= failFirstStreamAt)
      return -1;
    return MultiDeviceHost::Write(file, data, n);
  }

 private:
  static FileHandle StreamOf(const std::string& name) {
    for (const WorkStreamEntry& e : StreamTable())
      if (name == e.Name) return e.Handle;
    return kNoFile;
  }
};

// One stream as written.
struct StreamSample {
  double time;
  std::string text;
};
struct StreamFile {
  std::string name;
  MeterSampleInfo info;
  std::vector<uint8_t> header;
  std::vector<StreamSample> samples;
};

// A stream's bytes, read through its open handle as the conversion into the
// recorded-data file reads it (the file is not shared while it is open); the
// stream is left rewound.
std::vector<uint8_t> StreamBytes(FileHandle file) {
  std::vector<uint8_t> b;
  if (file == kNoFile || FileSeek(file, 0, 0) < 0) return b;
  uint8_t chunk[4096];
  for (int n; (n = FileRead(file, chunk, sizeof chunk)) > 0;) b.insert(b.end(), chunk, chunk + n);
  FileSeek(file, 0, 0);
  return b;
}

StreamFile ReadStreamFile(FileHandle file) {
  StreamFile s{};
  const std::vector<uint8_t> b = StreamBytes(file);
  size_t at = 0;
  while (at < b.size() && b[at]) s.name += static_cast<char>(b[at++]);
  ++at;
  if (at + 130 > b.size()) return s;
  std::memcpy(&s.info, &b[at], 64);
  s.header.assign(b.begin() + at + 64, b.begin() + at + 130);
  at += 130;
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

// What the stream reader delivers: result, time and value.
struct ReadBack {
  int result;
  double time;
  double value;
};

double ValueOf(const SourceState& s) {
  const int n = ChannelModel().Digits;
  const int e = s.ExponentCode / 100;
  const int p = std::abs(s.ExponentCode % 100);
  return s.Mantissa * std::pow(10.0, p - (n - 1)) * std::pow(10.0, e);
}

class BytesSource : public StreamSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int Read(void* buffer, int size) override {
    const size_t n = std::min(static_cast<size_t>(size), bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

std::vector<ReadBack> ReadBackStream(FileHandle file, int channel, std::string* name = nullptr) {
  std::vector<ReadBack> out;
  BytesSource in(StreamBytes(file));
  char shown[kChannelNameKept + 1];
  if (OpenWorkStream(in, channel, shown, nullptr) == 1) {
    if (name) *name = shown;
    for (int i = 0; i < 10000; ++i) {
      const int r = NextStreamSample(in, channel);
      if (r <= 0) break;
      const SourceState& s = SourceSlots()[channel];
      out.push_back({r, s.NextTime, r == 2 ? 0 : ValueOf(s)});
    }
  }
  return out;
}

class MultiDevice : public ::testing::Test {
 public:
  void SetUp() override {
    static int serial = 0;
    host_.folder = ::testing::TempDir() + "multi_device_" + std::to_string(++serial);
    fs::remove_all(host_.folder);
    fs::create_directories(host_.folder);
    SetMultiDeviceHost(&host_);
    for (SourceState& s : SourceSlots()) s = SourceState();
    DeviceList() = DeviceReadoutList();
    ConvertDevicesToStreams(nullptr, 0);
    UseFamily(kFamilyI);
  }
  void TearDown() override {
    ConvertDevicesToStreams(nullptr, 2);
    SetMultiDeviceHost(nullptr);
    fs::remove_all(host_.folder);
  }

  static void UseFamily(int family) {
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    m.Digits = 6;
    SelectFunctionTables();
  }

  void AddDevice(int slot, int subtype, const std::vector<uint8_t>& image, int chosen = 0) {
    SourceState& s = SourceSlots()[slot];
    s = SourceState();
    s.Kind = subtype == kSubtypeTextImage ? kSourceLineMeter : kSourceBusDevice;
    s.SourceSubtype = subtype;
    s.ChosenRecording = chosen;
    s.RateIndex = 23;
    const std::string path = "device" + std::to_string(slot);
    std::snprintf(DeviceList().DumpFile[slot], sizeof DeviceList().DumpFile[slot], "%s", path.c_str());
    DeviceList().SelectionMask |= 1u << slot;
    host_.images[path] = image;
  }

  // A family R memory of the dump file at `path` in the slot.
  void AddDumpEntry(int slot, const std::string& path) {
    AddDevice(slot, kSubtypeTextImage, {});
    std::snprintf(DeviceList().DumpFile[slot], sizeof DeviceList().DumpFile[slot], "%s", path.c_str());
  }

  // Converts recording n of the family R dump file at `path`, in slot 0,
  // into a data file as the read-out dialog does; the conversion's result.
  int ConvertDumpRecording(void* window, const std::string& path, int n) {
    ImageFileList() = ImageFileListState{};
    AddDumpEntry(0, path);
    ConversionChoice choices[kSourceSlots];
    choices[0] = {1, n};
    return AkkuReadDataFile(window, 0, choices);
  }

  // The streams in table order.
  std::vector<StreamFile> Streams() const {
    std::vector<StreamFile> out;
    for (const WorkStreamEntry& e : StreamTable())
      if (e.Handle != kNoFile) out.push_back(ReadStreamFile(e.Handle));
    return out;
  }
  std::vector<std::string> StreamNames() const {
    std::vector<std::string> names;
    for (const StreamFile& s : Streams()) names.push_back(s.name);
    return names;
  }
  bool NoStreamFileLeft() const { return fs::is_empty(host_.folder); }

  // The chosen recording of the device in `slot` converted as the read-out
  // dialog converts it, in `steps` steps: the bytes of the data file, which
  // is removed.
  std::vector<uint8_t> ConvertedFile(int slot, int steps) {
    ConversionChoice choices[kSourceSlots];
    choices[slot] = {1, 0};
    EXPECT_EQ(AkkuReadDataFile(&host_, 0, choices), steps);
    FILE* f = std::fopen(Recording().fullPath, "rb");
    if (!f) {
      ADD_FAILURE() << "no data file";
      return {};
    }
    std::vector<uint8_t> b(1 << 16);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    std::remove(Recording().fullPath);
    return b;
  }

  FakeHost host_;
};

// A converted data file as its bytes hold it: each step's time and its
// channels' values, and each channel's mean from the format records.
struct ConvertedData {
  std::vector<double> times;
  std::vector<std::vector<SampleValue>> values;  // [step][channel]
  std::vector<SampleValue> means;
};

// Reads the data file that a conversion of `channels` channels, one value
// each a step, has just written, and removes it.
ConvertedData ReadConvertedFile(int channels) {
  const RecordingInfo& r = Recording();
  const std::string path = r.fullPath;
  ConvertedData d;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (!f) return d;
  std::vector<uint8_t> b;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  std::remove(path.c_str());
  const std::string text(b.begin(), b.end());
  const size_t format = text.find("\r\n") + 2;
  const size_t length = size_t(r.physLength);
  const size_t group = size_t(channels + 9) / 10;  // records a step
  EXPECT_EQ((b.size() - format) % (group * length), 0u) << "whole steps";
  auto field = [&](size_t record, int c) {
    SampleValue v{};
    DecodeSampleFieldOfType(
        &v,
        b.data() + format + record * length + size_t(r.prefixLength) + size_t(c % 10) * size_t(r.fieldLength),
        r.type);
    return v;
  };
  for (int c = 0; c < channels; ++c) d.means.push_back(field(size_t(c / 10), c));
  for (size_t step = 1; format + (step + 1) * group * length <= b.size(); ++step) {
    d.times.push_back(GetDoubleLE(b.data() + format + step * group * length));
    d.values.emplace_back();
    for (int c = 0; c < channels; ++c) d.values.back().push_back(field(step * group + size_t(c / 10), c));
  }
  return d;
}


// ---------------------------------------------------------------------------
// Encoded memories

// A power recording (type 14, 1 s): per step a time group and one value of
// each sub-channel, each with three integer digits: watts in range 6, volts
// in range 3 (their flag bit clear) and amperes in range 2.
struct PowerStep {
  double secondsOfDay;
  int32_t watts, volts, amperes;
};
std::vector<uint8_t> PowerRecording(const std::vector<PowerStep>& steps, int type = 14, int onlySub = -1) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(3, type, 10, 0, 4, 5, 25);
  const int ranges[3] = {6, 3, 2};
  bool first = true;
  for (const PowerStep& step : steps) {
    const int32_t values[3] = {step.watts, 2 * step.volts, step.amperes};
    for (int s = 0; s < 3; ++s) {
      if (onlySub >= 0 && s != onlySub) continue;
      e.SelectSubChannel(s);
      if (first) e.SelectRange(ranges[s], 0);
      e.TimeGroup(step.secondsOfDay);
      e.Value(values[s]);
    }
    first = false;
  }
  return w.Image();
}

// A voltage recording (type 1; range 3: three integer digits, range 4 four,
// range 5 five).
std::vector<uint8_t> VoltRecording(const std::vector<int32_t>& values, int range = 3) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 4, 5, 25);
  e.SelectRange(range, 0);
  e.TimeGroup(8 * 3600);
  for (int32_t v : values) e.Value(v);
  return w.Image();
}

std::string DataLine(const char* time, int sub, const char* value) {
  char line[96];
  std::snprintf(line, sizeof line, "05.06.25 %s %02d %s\r\n", time, sub, value);
  return line;
}

// ---------------------------------------------------------------------------
// Names

TEST(SubChannelNames, ByDecoderModelAndFunctionCode) {
  ChannelModel().Family = kFamilyR;
  SelectFunctionTables();
  const ChannelModelState& m = ChannelModel();
  struct Case {
    SubChannelSource source;
    std::vector<std::string> names;
    std::vector<int> codes;
  } cases[] = {
      {{kSubtypeScanner, 0, 1, 0b1010, {1, 4, 6, 9}}, {"CH2", "CH4"}, {4, 9}},
      {{kSubtypeTextImage, 13, 14, 15, {}},
       {"P", "S", "Q", "PF", "U", "I", "D-P", "D-S", "D-Q"},
       {14, 53, 54, 55, 2, 7, 14, 53, 54}},
      {{kSubtypeTextImage, 13, 52, 15, {}},
       {"P", "S", "Q", "PF", "U", "I", "D-P", "D-S", "D-Q"},
       {14, 53, 54, 55, 2, 44, 14, 53, 54}},
      {{kSubtypeTextImage, 13, 2, 15, {}}, {"V ACDC", "V ACDC CF"}, {2, 63}},
      {{kSubtypeTextImage, 13, 44, 15, {}}, {}, {44, 64}},
      {{kSubtypeTextImage, 14, 10, 15, {}}, {}, {10, 3}},
      {{kSubtypeTextImage, 14, 68, 15, {}}, {}, {68, 2}},
      {{kSubtypeTextImage, 14, 69, 15, {}}, {}, {69, 3}},
      {{kSubtypeTextImage, 14, 76, 15, {}}, {}, {76, 50}},
      {{kSubtypeTextImage, 13, 3, 15, {}}, {"V AC", "V AC Hz"}, {3, 12}},
      {{kSubtypeTextImage, 14, 5, 15, {}}, {}, {5, 11}},
      {{kSubtypeTextImage, 14, 33, 15, {}}, {}, {33, 12}},
      {{kSubtypeTextImage, 13, 26, 15, {}}, {"ev cnt", "ev U", "ev ON", "ev TOTAL"}, {47, 26, 66, 66}},
      {{kSubtypeTextImage, 13, 65, 15, {}}, {"ev cnt", "ev U", "ev ON", "ev TOTAL"}, {48, 65, 66, 66}},
      {{kSubtypeTextImage, 13, 46, 15, {}}, {"U", "Dip/Swell", "Peak", "Transient"}, {46, 46, 67, 67}},
      {{kSubtypeBusMeter, 0, 23, 15, {}}, {"MAINS V", "PULSE V", "DROP V"}, {23, 27, 28}},
      {{kSubtypeTextImage, 14, 23, 15, {}}, {"MAINS V", "PULSE V", "DROP V"}, {23, 27, 28}},
      {{kSubtypeBusMeter, 0, 13, 15, {}}, {"POWER W", "POWER V", "POWER A"}, {14, 2, 7}},
      {{kSubtypeBusMeter, 0, 14, 15, {}}, {"POWER W", "POWER V", "POWER A"}, {14, 2, 7}},
      // A model 13 text's code 23 is no mains recording: one sub-channel.
      {{kSubtypeTextImage, 13, 23, 15, {}}, {}, {23}},
      {{kSubtypeBusMeter, 0, 1, 15, {}}, {"V DC"}, {1}},
      {{kSubtypeBusMeter, 0, 0, 15, {}}, {"CH1"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "subtype " << c.source.subtype << " model " << c.source.model << " code "
                                    << c.source.code);
    SubChannelSet set;
    NameSubChannels(c.source, m.Functions, m.FunctionCount, &set);
    ASSERT_EQ(set.count, static_cast<int>(c.codes.size()));
    for (int i = 0; i < set.count; ++i) {
      EXPECT_EQ(set.codes[i], c.codes[i]) << i;
      if (!c.names.empty()) {
        EXPECT_EQ(std::string(set.names[i]), c.names[i]) << i;
      }
    }
  }
}

TEST(SubChannelNames, HarmonicSeriesAndTheirPairNames) {
  SubChannelSet set;
  NameSubChannels({kSubtypeTextImage, 13, 61, 15, {}}, nullptr, -1, &set);
  ASSERT_EQ(set.count, 32);
  const std::pair<int, const char*> names[] = {{0, "%I-THD"}, {1, "I-THD"}, {2, "%I-H1"}, {3, "I-H1"}, {31, "I-H15"}};
  for (const auto& n : names) EXPECT_STREQ(set.names[n.first], n.second);
  EXPECT_EQ(set.codes[30], 34);
  EXPECT_EQ(set.codes[31], 61);
  EXPECT_STREQ(set.pairNames[0], "%I00");
  EXPECT_STREQ(set.pairNames[1], "I00");
  NameSubChannels({kSubtypeTextImage, 13, 59, 15, {}}, nullptr, -1, &set);
  EXPECT_STREQ(set.names[0], "%U-THD");
  EXPECT_STREQ(set.pairNames[1], "U00");
}

TEST(RateIndexForGap, TwoStepsBelowTheLargestIntervalNotAboveTheGap) {
  const std::pair<double, int> cases[] = {
      {10, 11},       // 10 s gaps: 2 s
      {10.5, 11},     // between two intervals: the lower one counts
      {1, 8},         // 1 s: 0.2 s
      {0.005, 1},     // index 3
      {0.002, 0},     // index 2 lowered by 2
      {0.001, 0},     // index 1 lowered by 1
      {0.0005, 0},    // index 0 stays
      {0.0001, 0},    // below every interval
      {600, 17},      // the coarsest interval
      {1e6, 17},      // far beyond it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RateIndexForGap(c.first), c.second) << c.first;
  }
}

// ---------------------------------------------------------------------------
// Selection rules

void NameDevice(int device, int count) {
  for (int s = 0; s < count; ++s) std::snprintf(SubChannels().Names[device][s], kSubChannelNameSize, "N%d", s);
}

// The conversion's rounding without a division gives RoundToStep's value
// bit for bit: on and around every step and half step (a few ulps either
// side), for times of a long recording, spread values, and the odd ones.
TEST(StepGrid, RoundsExactlyAsRoundToStep) {
  std::vector<double> steps(kStreamIntervals, kStreamIntervals + kStreamIntervalCount);
  steps.insert(steps.end(), {0.01, 1.0 / 256, 0.0, -1.0});
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (double step : steps) {
    const StepGrid grid(step);
    std::vector<double> xs = {0.0, -0.0, -1.0, 1e-9, 5e8, 2e9, 1e15, std::nan(""), HUGE_VAL, -HUGE_VAL};
    const double unit = step > 0 ? step : 1.0;
    for (int k = 0; k < 1000; ++k) {
      for (const double edge : {k * unit, (k + 0.5) * unit, k * unit + unit / 2 - 1e-7, 86400.0 * 3 + k * unit,
                                (691200.0 + k + 0.5) * unit, (691200.0 + k + 0.5) * unit - 1e-7,
                                (1e8 + k + 0.5) * unit - 1e-7}) {
        double x = edge;
        for (int u = 0; u < 4; ++u) x = std::nextafter(x, -HUGE_VAL);
        for (int u = 0; u < 9; ++u, x = std::nextafter(x, HUGE_VAL)) xs.push_back(x);
      }
      xs.push_back(next() * 1e6);
      xs.push_back(next() * 100 * unit);
    }
    for (const double x : xs) {
      const double want = RoundToStep(x, step), got = grid.Round(x);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << step << " " << x;
      } else {
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "step " << step << " x " << x << " want " << want
                                                            << " got " << got;
      }
    }
  }
}

TEST(StreamSelection, FamilyIKeepsTheFirstTenAndClearsTheRestOfThatDevice) {
  SubChannelTables& t = SubChannels();
  std::memset(&t, 0, sizeof t);
  NameDevice(0, 1);
  NameDevice(2, 3);
  NameDevice(3, 9);  // the 11th to 13th named sub-channels lie here
  NameDevice(5, 1);
  EXPECT_TRUE(SelectFirstTen());
  EXPECT_EQ(SelectedSubChannels(0), 1);
  EXPECT_EQ(SelectedSubChannels(2), 3);
  EXPECT_EQ(SelectedSubChannels(3), 6);
  EXPECT_EQ(NamedSubChannels(3), 6);
  EXPECT_EQ(SelectedSubChannels(5), 0);
  EXPECT_EQ(NamedSubChannels(5), 1);  // a later device keeps its names, unselected
  std::memset(&t, 0, sizeof t);
  NameDevice(1, 10);
  EXPECT_FALSE(SelectFirstTen());
  EXPECT_EQ(SelectedSubChannels(1), 10);
}

TEST(StreamSelection, TheDialogIsNeededForAChoice) {
  SubChannelTables& t = SubChannels();
  struct Case {
    std::vector<int> perDevice;
    bool harmonic;
    bool needed;
  } cases[] = {
      {{1, 1, 1}, false, false},
      {{2}, false, true},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false, false},
      {{1}, true, true},
  };
  for (const Case& c : cases) {
    std::memset(&t, 0, sizeof t);
    for (size_t d = 0; d < c.perDevice.size(); ++d) NameDevice(static_cast<int>(d), c.perDevice[d]);
    t.HarmonicUnitFlag[0] = c.harmonic;
    EXPECT_EQ(SelectionDialogNeeded(), c.needed);
  }
}

TEST(StreamSelection, DialogLinesLimitsAndStoredChoice) {
  SubChannelTables& t = SubChannels();
  std::memset(&t, 0, sizeof t);
  NameDevice(0, 9);
  NameDevice(2, 32);
  t.HarmonicUnitFlag[2] = 1;
  std::snprintf(t.PairNames[2][0], kSubChannelNameSize, "%%U00");
  std::snprintf(t.PairNames[2][1], kSubChannelNameSize, "U00");
  t.StreamSelection[4][4] = 1;
  std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_STREQ(lines[0].text, "Mem:1_1-N0");
  EXPECT_STREQ(lines[10].text, "Mem:3_2-N1");
  EXPECT_EQ(t.StreamSelection[4][4], 0);  // building clears the choice
  // Every line picked: the eleventh and all after it fall off again.
  std::vector<bool> picked(lines.size(), true);
  EXPECT_EQ(LimitSelectedLines(picked, false), 10);
  EXPECT_TRUE(picked[9]);
  EXPECT_FALSE(picked[10]);
  EXPECT_EQ(StreamsOfLines(10, false), 10);
  StoreSelectedLines(lines, picked);
  EXPECT_EQ(SelectedSubChannels(0), 9);
  EXPECT_EQ(SelectedSubChannels(2), 1);
  EXPECT_EQ(t.SixteenValueMode, 0);

  // The 16-value mode: one line per harmonic device, each line two streams.
  lines = BuildSelectionLines(true, "Mem:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(lines[0].text, "Mem:3_U00");
  EXPECT_EQ(t.SixteenValueMode, 1);
  EXPECT_EQ(SelectionLineLimit(true), 5);
  std::vector<bool> seven(7, true);
  EXPECT_EQ(LimitSelectedLines(seven, true), 5);
  EXPECT_EQ(StreamsOfLines(5, true), 10);
  StoreSelectedLines(lines, {true});
  EXPECT_EQ(t.StreamSelection[2][0], 1);
  EXPECT_EQ(t.StreamSelection[2][1], 1);
  EXPECT_EQ(SelectedSubChannels(2), 2);
}

// ---------------------------------------------------------------------------
// Family I conversions

TEST_F(MultiDevice, APowerRecordingGivesThreeStreamsThatReadBackTheEncodedValues) {
  AddDevice(1, kSubtypeBusMeter,
            PowerRecording({{36000, 1500, 230000, 6500}, {36001, 1510, 231000, 6600}, {36002, 1490, 229000, 6700}}));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_TRUE(host_.boxes.empty());
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 3u);
  const char* names[] = {"Bus2-W", "Bus2-V", "Bus2-A"};
  const int codes[] = {14, 2, 7};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(streams[s].name, names[s]);
    EXPECT_EQ(streams[s].info.Type, codes[s]);
    EXPECT_EQ(streams[s].info.RateCode, 10);
    EXPECT_EQ(StreamTable()[s].DeviceSlot, 1);
    ASSERT_EQ(streams[s].samples.size(), 3u);
  }
  // Read back: watts and amperes as encoded, volts without their flag bit.
  const double expected[3][3] = {{1.5, 1.51, 1.49}, {230, 231, 229}, {6.5, 6.6, 6.7}};
  EXPECT_EQ(streams[0].samples[0].text, "+001.500");
  EXPECT_EQ(streams[1].samples[0].text, "+230.000 F+");
  EXPECT_EQ(streams[2].samples[0].text, "+006.500");
  for (int s = 0; s < 3; ++s) {
    std::string shown;
    const std::vector<ReadBack> back = ReadBackStream(StreamTable()[s].Handle, s, &shown);
    EXPECT_EQ(shown, names[s]);
    ASSERT_EQ(back.size(), 3u) << s;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back[i].result, 1);
      EXPECT_DOUBLE_EQ(back[i].time, i);
      EXPECT_NEAR(back[i].value, expected[s][i], 1e-9) << s << " " << i;
    }
  }
  ConvertDevicesToStreams(nullptr, 2);
  EXPECT_TRUE(NoStreamFileLeft());
  for (const WorkStreamEntry& e : StreamTable()) EXPECT_EQ(e.Handle, kNoFile);
}

// The read-out dialog's conversion: a checked bus meter becomes three
// channels of one data file of type 26, each step holding the three
// sub-channels' readings of that second.
TEST_F(MultiDevice, TheConversionOfTheReadOutDialogWritesTheStreamsAsChannels) {
  ImageFileList() = ImageFileListState{};  // the device's dump file is the host's
  AddDevice(1, kSubtypeBusMeter,
            PowerRecording({{36000, 1500, 230000, 6500}, {36001, 1510, 231000, 6600}, {36002, 1490, 229000, 6700}}));
  const std::vector<uint8_t> b = ConvertedFile(1, 3);
  EXPECT_TRUE(NoStreamFileLeft());
  const RecordingInfo& r = Recording();
  EXPECT_EQ(r.type, 26);
  EXPECT_EQ(ChannelModel().ActiveChannelMask, 7u);
  const char* names[] = {"Bus2-W", "Bus2-V", "Bus2-A"};
  for (int c = 0; c < 3; ++c) EXPECT_STREQ(Settings().Names.Names[c], names[c]);
  const std::string text(b.begin(), b.end());
  const size_t header = text.find("\r\n") + 2;
  EXPECT_NE(text.find("NRec = 00000003"), std::string::npos) << text.substr(0, header);
  const size_t first = header + size_t(MdfGroupRecords()) * size_t(r.physLength);
  ASSERT_EQ(b.size(), first + 3 * size_t(r.physLength));
  // In the quantities' base units: pW, mV and uA.
  const double expected[3][3] = {{1.5e12, 230e3, 6.5e6}, {1.51e12, 231e3, 6.6e6}, {1.49e12, 229e3, 6.7e6}};
  for (int step = 0; step < 3; ++step) {
    const uint8_t* record = b.data() + first + size_t(step) * size_t(r.physLength);
    double t;
    std::memcpy(&t, record, 8);
    EXPECT_NEAR(t, step, 1e-9);
    for (int c = 0; c < 3; ++c) {
      SampleValue v{};
      DecodeSampleFieldOfType(&v, record + r.prefixLength + c * r.fieldLength, r.type);
      EXPECT_EQ(v.State, kStateValid) << step << " " << c;
      EXPECT_NEAR(v.Value, expected[step][c], expected[step][c] * 1e-9) << step << " " << c;
    }
  }
}

// Family I shows volts up to 3100.00 V (310000 counts at decimal position
// 4, the largest that a volts field keeps). A bus meter's readings in its
// ranges of four and five integer digits are stored as the file's reader
// gives them back: 3099.99 and 3100.00 V as they are, 1234.0 V with the
// decimal position of the field, readings beyond 3100.00 V as overloads;
// no field of the file has a decimal position its range does not keep.
TEST_F(MultiDevice, VoltsBeyondTheFamilysDisplayAreStoredAsOverloads) {
  struct Case {
    int range;
    int32_t reading;
    double volts;  // 0: an overload
  } const cases[] = {{4, 309999, 3099.99}, {4, 310000, 3100.00}, {4, 320000, 0}, {4, 999999, 0},
                     {5, 12340, 1234.0},   {5, 309999, 0},       {5, 310001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << ", reading " << c.reading);
    ImageFileList() = ImageFileListState{};
    AddDevice(1, kSubtypeBusMeter, VoltRecording({c.reading, c.reading}, c.range));
    const std::vector<uint8_t> b = ConvertedFile(1, 2);
    const RecordingInfo& r = Recording();
    const std::string text(b.begin(), b.end());
    const size_t first = text.find("\r\n") + 2;
    ASSERT_EQ(b.size(), first + 3 * size_t(r.physLength));
    for (int record = 0; record < 3; ++record) {  // the format record and both steps
      const uint8_t* field = b.data() + first + size_t(record) * size_t(r.physLength) + r.prefixLength;
      SampleValue v{};
      ASSERT_EQ(DecodeSampleFieldOfType(&v, field, r.type), 0);
      const int point = (field[1] >> 3) & 0x0F;
      EXPECT_LE(point, ChannelModel().Functions[v.Range].FileCode + 1) << "record " << record;
      if (c.volts == 0) {
        EXPECT_EQ(v.State, kStateOverload) << "record " << record;
        continue;
      }
      ASSERT_EQ(v.State, kStateValid) << "record " << record;
      EXPECT_NEAR(v.Value, c.volts * 1000, 1e-6) << "record " << record;  // in millivolts
    }
  }
}

// A bus meter's recording converted: once the data are saved elsewhere,
// and once they are closed, no file (the output, the work streams) is left
// in the temporary folder.
TEST_F(MultiDevice, TheConversionLeavesNoTemporaryFile) {
  ImageFileList() = ImageFileListState{};
  struct TempFiles : SettingsDataFileHost {
    std::string folder, saveName;
    int TempFolder(char* out) override {
      std::snprintf(out, kMaxPath, "%s/", folder.c_str());
      return 1;
    }
    int SaveFileDialog(const char*, const char*, char* out) override {
      std::snprintf(out, kMaxPath, "%s", saveName.c_str());
      return 1;
    }
  } tempFiles;
  tempFiles.folder = host_.folder;
  tempFiles.saveName = host_.folder + "_saved.mdf";
  DataFileHost* previous = SetDataFileHost(&tempFiles);
  auto left = [&] { return converted_data::FilesIn(host_.folder); };
  for (const converted_data::End end : {converted_data::kSavedAndClosed, converted_data::kClosed}) {
    SCOPED_TRACE(converted_data::EndName(end));
    ConvertDevicesToStreams(nullptr, 0);
    AddDevice(1, kSubtypeBusMeter,
              PowerRecording({{36000, 1500, 230000, 6500}, {36001, 1510, 231000, 6600}}));
    ConversionChoice choices[kSourceSlots];
    choices[1] = {1, 0};
    ASSERT_EQ(AkkuReadDataFile(&host_, 0, choices), 2);
    converted_data::EndConvertedData(end, 2, left);
    EXPECT_EQ(left(), std::vector<std::string>{});
  }
  SetDataFileHost(previous);
  std::remove(tempFiles.saveName.c_str());
}

TEST_F(MultiDevice, ElevenNamedSubChannelsKeepTheFirstTenAndSayItOnce) {
  AddDevice(0, kSubtypeBusMeter, VoltRecording({1000, 2000}));
  AddDevice(1, kSubtypeBusMeter, VoltRecording({3000}));
  AddDevice(2, kSubtypeBusMeter, PowerRecording({{100, 1, 2, 3}}));
  AddDevice(3, kSubtypeBusMeter, PowerRecording({{100, 1, 2, 3}}));
  AddDevice(4, kSubtypeBusMeter, PowerRecording({{100, 1, 2, 3}}));
  DeviceList().AdapterCount = 2;
  SourceSlots()[4].UnitNumber = 100;  // read through the second adapter
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].id, 6109);
  EXPECT_EQ(host_.boxes[0].number, 10);
  EXPECT_EQ(host_.boxes[0].type, static_cast<unsigned>(kMbIconInformation));
  EXPECT_EQ(StreamNames(), (std::vector<std::string>{"Bus1_1-V", "Bus2_1-V", "Bus3_1-W", "Bus3_1-V", "Bus3_1-A",
                                                     "Bus4_1-W", "Bus4_1-V", "Bus4_1-A", "Bus5_2-W", "Bus5_2-V"}));
}

TEST_F(MultiDevice, ASelectedSubChannelWithoutSamplesGetsEF) {
  AddDevice(0, kSubtypeBusMeter, PowerRecording({{7200, 0, 230000, 0}, {7201, 0, 231000, 0}}, 14, 1));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 3u);
  for (int s : {0, 2}) {
    ASSERT_EQ(streams[s].samples.size(), 1u) << s;
    EXPECT_EQ(streams[s].samples[0].text, "EF");
    EXPECT_DOUBLE_EQ(streams[s].samples[0].time, 0);
    const std::vector<ReadBack> back = ReadBackStream(StreamTable()[s].Handle, s);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].result, 2);
  }
  EXPECT_EQ(streams[1].samples.size(), 2u);
}

TEST_F(MultiDevice, TenSecondGapsOfAOneSecondPowerRecordingGiveTwoSeconds) {
  AddDevice(0, kSubtypeBusMeter,
            PowerRecording({{3600, 1, 2, 3}, {3610, 4, 5, 6}, {3620, 7, 8, 9}, {3630, 10, 11, 12}}));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 3u);
  for (const StreamFile& s : streams) {
    EXPECT_EQ(s.info.RateCode, 11) << s.name;
    ASSERT_EQ(s.samples.size(), 4u);
    EXPECT_DOUBLE_EQ(s.samples[3].time, 30);
  }
  EXPECT_EQ(SourceSlots()[0].RateIndex, 11);
}

TEST_F(MultiDevice, RepeatedTimesFollowEachOtherAndTimesBackAreDropped) {
  // A line-protocol meter's text memory: 0.5 s grid.
  std::string text = "RECK73:\r\n" + KeywordLine("VDC");
  for (const char* line : {"05.06.25 10:00:00 1.000", "05.06.25 10:00:00 2.000", "05.06.25 10:00:00 3.000",
                           "05.06.25 10:00:01 4.000", "05.06.25 09:59:00 5.000", "05.06.25 10:00:01 6.000"})
    text += std::string(line) + "\r\n";
  AddDevice(0, kSubtypeTextImage, MakeTextImage(text));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].name, "Mem:1-V DC");
  // The image's clock bytes take the place of the entry header's clock fields.
  for (int i = 0; i < 34; ++i) EXPECT_EQ(streams[0].header[28 + i], i + 1);
  std::vector<std::pair<double, std::string>> samples;
  for (const StreamSample& s : streams[0].samples) samples.push_back({s.time, s.text});
  // The values as the display shows them: six digits, of which family I's
  // leading-digit limit of 3 takes one from 4 and 6.
  EXPECT_EQ(samples, (std::vector<std::pair<double, std::string>>{{0, "1.00000E0"},
                                                                  {0.0005, "2.00000E0"},
                                                                  {0.001, "3.00000E0"},
                                                                  {1, "0.40000E1"},
                                                                  {1.0005, "0.60000E1"}}));
}

TEST_F(MultiDevice, ScannerChannelsThroughTheDriversDecoder) {
  ScanHeaderFields h;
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
  AddDevice(5, kSubtypeScanner, w.Image());
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 2u);
  // Each channel named by its recorded channel: both bare "Scan6" could not
  // be told apart.
  EXPECT_EQ(streams[0].name, "Scan6-CH1");
  EXPECT_EQ(streams[1].name, "Scan6-CH3");
  EXPECT_EQ(streams[0].info.Type, 1);
  EXPECT_EQ(streams[1].info.Type, 4);
  ASSERT_EQ(streams[0].samples.size(), 1u);
  ASSERT_EQ(streams[1].samples.size(), 1u);
  EXPECT_EQ(streams[0].samples[0].text, "+001.000");
}

TEST_F(MultiDevice, ScannerStreamsCarryTheIntervalTheScannerRecordedAt) {
  // The scanner's rate index 4 is one second in its own table (index 4 of
  // the streams' table is 0.01 s): one reading a second, as it was recorded.
  ScanHeaderFields h;
  h.function[0] = 1;
  h.rate = 4;
  ScanStreamWriter w;
  w.Header(h);
  w.TimeTag(10, 0, 0);
  w.ChannelSet(4);
  for (int v : {1000, 1037, 1074}) w.Reading(v);
  AddDevice(2, kSubtypeScanner, w.Image());
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].info.RateCode, 10);
  EXPECT_DOUBLE_EQ(kStreamIntervals[streams[0].info.RateCode], streams[0].info.Interval);
  ASSERT_EQ(streams[0].samples.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(streams[0].samples[i].time, double(i));
  ConvertDevicesToStreams(nullptr, 2);

  // Every scanner rate: the stream index of the same interval; the two
  // scanner rates without an interval take the streams' codes for none.
  const std::pair<int, int> rates[] = {{0, 6}, {3, 9}, {13, 19}, {14, 20}, {15, 21}};
  for (const auto& [scan, stream] : rates) {
    host_.scanner = [scan = scan] {
      return std::make_unique<ScriptedScanner>(std::vector<ScriptedReading>{{0, 1, scan, 0, "+1.000"}});
    };
    DeviceList().SelectionMask = 0;
    AddDevice(0, kSubtypeScanner, {1, 2, 3});
    ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1) << scan;
    streams = Streams();
    ASSERT_FALSE(streams.empty()) << scan;
    EXPECT_EQ(streams[0].info.RateCode, stream) << scan;
    ConvertDevicesToStreams(nullptr, 2);
  }
}

// A stream many times longer than the conversion's write buffer, byte by
// byte: the name and its NUL, the 64-byte sample info (a scripted scanner
// fills only the function code and the rate index, which the streams' table
// holds six places further on), the 66-byte entry header (zero from the
// host), then per reading its time as a float64 and its text with the NUL.
// The texts' lengths vary, so the readings straddle every piece the
// conversion writes. A write failing in the middle of the stream is
// reported and leaves no file.
TEST_F(MultiDevice, ALongStreamHoldsEveryReadingByteByByte) {
  constexpr int kReadings = 50000;
  static std::vector<std::string> texts;
  texts.clear();
  for (int i = 0; i < kReadings; ++i) texts.push_back("+" + std::to_string(i * 7 % 100003) + ".0" + std::string(i % 5, '5'));
  std::vector<ScriptedReading> readings;
  for (int i = 0; i < kReadings; ++i) readings.push_back({0, 1, 4, double(i), texts[size_t(i)].c_str()});
  host_.scanner = [readings] { return std::make_unique<ScriptedScanner>(readings); };
  AddDevice(0, kSubtypeScanner, {1, 2, 3});
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_TRUE(host_.boxes.empty());
  ASSERT_NE(StreamTable()[0].Handle, kNoFile);

  std::vector<uint8_t> want = {'S', 'c', 'a', 'n', '1', '-', 'C', 'H', '1', 0};
  MeterSampleInfo info;
  std::memset(&info, 0, sizeof info);
  info.Type = 1;
  info.RateCode = 10;
  const uint8_t* infoBytes = reinterpret_cast<const uint8_t*>(&info);
  want.insert(want.end(), infoBytes, infoBytes + sizeof info);
  want.insert(want.end(), kEntryHeaderSize, 0);
  for (int i = 0; i < kReadings; ++i) {
    const double time = i;
    const uint8_t* timeBytes = reinterpret_cast<const uint8_t*>(&time);
    want.insert(want.end(), timeBytes, timeBytes + sizeof time);
    want.insert(want.end(), texts[size_t(i)].begin(), texts[size_t(i)].end());
    want.push_back(0);
  }
  ASSERT_GT(want.size(), 3u * 262144u);
  const std::vector<uint8_t> got = StreamBytes(StreamTable()[0].Handle);
  ASSERT_EQ(got.size(), want.size());
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
  EXPECT_TRUE(differ.first == got.end()) << "first difference at byte " << (differ.first - got.begin());
  ConvertDevicesToStreams(nullptr, 2);
  EXPECT_TRUE(NoStreamFileLeft());

  host_.created.clear();
  host_.failFirstStreamAt = 3;
  EXPECT_EQ(ConvertDevicesToStreams(nullptr, 1), 0);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].id, 6004);
  EXPECT_TRUE(NoStreamFileLeft());
}

// ---------------------------------------------------------------------------
// Family R conversions

std::string EnergyPowerText() {
  std::string text = "RECVMV:\r\nSE: 1\r\n" + KeywordLine("PWR", 38);
  for (const char* time : {"12:00:00,0000", "12:00:01,0000"})
    for (int sub = 0; sub < 9; ++sub) {
      char value[32];
      std::snprintf(value, sizeof value, "0.%d00000E+0%d", sub + 1, time[7] == '1' ? 2 : 1);
      text += DataLine(time, sub, value);
    }
  return text;
}

std::string HarmonicText() {
  std::string text = "RECVMV:\r\nSE: 1\r\n" + KeywordLine("HARM_VOLT", 38);
  for (const char* time : {"08:00:00,0000", "08:00:01,0000"})
    for (int sub = 0; sub < 32; ++sub) {
      char value[32];
      std::snprintf(value, sizeof value, "0.%02d0000E+02", sub + 10);
      text += DataLine(time, sub, value);
    }
  return text;
}

TEST_F(MultiDevice, FamilyRPowerRecordsAreChosenInTheDialogAndCountedInOrder) {
  UseFamily(kFamilyR);
  AddDevice(0, kSubtypeTextImage, MakeTextImage(EnergyPowerText()));
  host_.dialog = [] {
    std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
    ASSERT_EQ(lines.size(), 9u);
    std::vector<bool> picked(lines.size(), false);
    picked[0] = picked[4] = true;  // P and U
    StoreSelectedLines(lines, picked);
  };
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_EQ(host_.dialogRuns, 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "Mem:1_1-P");
  EXPECT_EQ(streams[1].name, "Mem:1_5-U");
  EXPECT_EQ(streams[0].info.Type, 14);
  EXPECT_EQ(streams[1].info.Type, 2);
  ASSERT_EQ(streams[1].samples.size(), 2u);
  EXPECT_EQ(streams[1].samples[0].text, "5.00000E0");
  EXPECT_EQ(streams[1].samples[1].text, "5.00000E1");
  EXPECT_DOUBLE_EQ(streams[1].samples[1].time, 1);
}

// An energy logger's power recording with the power factors -1 and +1,
// converted into a data file: each reads back with its sign.
TEST_F(MultiDevice, AFamilyRLoggersPowerFactorKeepsItsSignInTheFile) {
  UseFamily(kFamilyR);
  ImageFileList() = ImageFileListState{};
  std::string text = "RECVMV:\r\nSE: 1\r\n" + KeywordLine("PWR", 38);
  const char* const factors[2] = {"-0.100000E+01", "0.100000E+01"};
  for (int step = 0; step < 2; ++step)
    for (int sub = 0; sub < 9; ++sub)
      text +=
          DataLine(step ? "12:00:01,0000" : "12:00:00,0000", sub, sub == 3 ? factors[step] : "0.100000E+01");
  AddDevice(0, kSubtypeTextImage, MakeTextImage(text));
  host_.dialog = [] {
    std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
    ASSERT_EQ(lines.size(), 9u);
    std::vector<bool> picked(lines.size(), false);
    picked[3] = true;  // PF
    StoreSelectedLines(lines, picked);
  };
  ConversionChoice choices[kSourceSlots];
  choices[0] = {1, 0};
  ASSERT_EQ(AkkuReadDataFile(&host_, 0, choices), 2);
  const ConvertedData d = ReadConvertedFile(1);
  ASSERT_EQ(d.times.size(), 2u);
  for (int step = 0; step < 2; ++step) {
    EXPECT_NEAR(d.times[step], step, 1e-9);
    const SampleValue& v = d.values[step][0];
    EXPECT_EQ(v.State, kStateValid) << step;
    EXPECT_EQ(v.Range, 94) << step;
    EXPECT_DOUBLE_EQ(v.Value, step ? 1.0 : -1.0) << step;
  }
}

TEST_F(MultiDevice, HarmonicPairsInTheSixteenValueModeShareTheirTime) {
  UseFamily(kFamilyR);
  AddDevice(2, kSubtypeTextImage, MakeTextImage(HarmonicText()));
  host_.dialog = [] {
    ASSERT_TRUE(AnyHarmonicDevice());
    std::vector<SelectionLine> lines = BuildSelectionLines(true, "Mem:");
    ASSERT_EQ(lines.size(), 1u);
    StoreSelectedLines(lines, {true});
  };
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_EQ(SubChannels().SixteenValueMode, 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "Mem3%U00");
  EXPECT_EQ(streams[1].name, "Mem3U00");
  EXPECT_EQ(streams[0].info.Type, 34);
  EXPECT_EQ(streams[1].info.Type, 59);
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(streams[s].samples.size(), 32u);
    for (int i = 0; i < 32; ++i) {
      EXPECT_DOUBLE_EQ(streams[s].samples[i].time, i < 16 ? 0 : 1) << s << " " << i;
      // The logger's "0.nn0000E+02" as the display shows it.
      const int n = (i % 16) * 2 + s + 10;
      EXPECT_EQ(streams[s].samples[i].text, std::to_string(n / 10) + "." + std::to_string(n % 10) + "0000E1");
    }
  }
  // Another conversion without a choice does not inherit the mode.
  ConvertDevicesToStreams(nullptr, 2);
  for (SourceState& s : SourceSlots()) s = SourceState();
  DeviceList() = DeviceReadoutList();
  AddDevice(0, kSubtypeTextImage, MakeTextImage("RECVXL:\r\n" + KeywordLine("VDC", 33) +
                                                "05.06.25 10:00:00 0.100000E+01\r\n"));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_EQ(SubChannels().SixteenValueMode, 0);
  EXPECT_EQ(StreamNames(), std::vector<std::string>{"Mem:1_1-V DC"});
}

TEST_F(MultiDevice, HarmonicSeriesKeepTheSpectrumsTimeWhenTheFirstIsNotChosen) {
  UseFamily(kFamilyR);
  AddDevice(0, kSubtypeTextImage, MakeTextImage(HarmonicText()));
  host_.dialog = [] {
    std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
    std::vector<bool> picked(lines.size(), false);
    picked[5] = true;  // U-H2
    StoreSelectedLines(lines, picked);
  };
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].name, "Mem:1_6-U-H2");
  ASSERT_EQ(streams[0].samples.size(), 2u);
  EXPECT_DOUBLE_EQ(streams[0].samples[0].time, 0);
  EXPECT_DOUBLE_EQ(streams[0].samples[1].time, 1);
}

// A logger's memory as the read-out stores it in the dump file, loaded
// through the family R decoder as the program loads it.
int DecodeEnergyImage(const char* path, uint8_t* block, int offset, int length) {
  return DecodeLoggerImage(LoggerKind::Energy, path, block, offset, length);
}

// The channel choice (dialog 6071): every line offered.
void ChooseEveryLine() {
  std::vector<SelectionLine> lines = BuildSelectionLines(false, "Mem:");
  StoreSelectedLines(lines, std::vector<bool>(lines.size(), true));
}

// The program's loader stands behind the conversion.
struct LoaderHost : FakeHost {
  bool LoadDumpEntry(const char* path, int n, std::vector<uint8_t>* block, uint8_t* header) override {
    return MultiDeviceHost::LoadDumpEntry(path, n, block, header);
  }
};

// Writes the logger's memory as the read-out stores it in the dump file
// FOLDER/memory.mdm: the memory text image head (tag, length, clock bytes,
// the meter's identification and the energy logger's marker), then the
// memory. The family R decoder is set up to load it; returns the path.
std::string WriteLoggerDumpEntry(const std::string& folder, const vt_test::LoggerImage& logger) {
  std::vector<uint8_t> entry(44, 0);
  std::memcpy(entry.data(), "K74C01", 6);
  for (int i = 0; i < 34; ++i) entry[10 + i] = static_cast<uint8_t>(i + 1);
  const std::string head = std::string("VXL ENERGY") + '\0' + "RECVMV:\r\n";
  entry.insert(entry.end(), head.begin(), head.end());
  entry.insert(entry.end(), logger.Bytes.begin(), logger.Bytes.end());
  const int32_t length = static_cast<int32_t>(entry.size());
  std::memcpy(entry.data() + 6, &length, 4);
  const std::string dump = folder + "/memory.mdm";
  DumpFileOptions().FamilyR = 1;
  DumpFileOptions().DecodeEnergy = DecodeEnergyImage;
  DumpFileOptions().DecodeUltra = DecodeEnergyImage;
  static std::string temp;
  temp = folder + "/";
  DumpFileOptions().TempFolder = temp.c_str();
  EXPECT_EQ(WriteDumpEntry(dump.c_str(), PreparedDumpEntry{101, length, entry.data()}, 0), 1);
  return dump;
}

TEST_F(MultiDevice, ALoggerEntryOfTheDumpFileBecomesStreams) {
  UseFamily(kFamilyR);
  vt_test::LoggerImage logger;
  logger.Header(1, 2, 10, vt_test::LoggerStamp{}).TwoValues(0, 229.5f, 50).TwoValues(1, 230.25f, 50.5f).End();
  const std::string dump = WriteLoggerDumpEntry(host_.folder, logger);
  LoaderHost loader;
  loader.folder = host_.folder;
  loader.dialog = ChooseEveryLine;
  SetMultiDeviceHost(&loader);
  AddDumpEntry(0, dump);
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  DumpFileOptions() = DumpOptions();
  std::vector<StreamFile> streams;
  for (const WorkStreamEntry& e : StreamTable())
    if (e.Handle != kNoFile) streams.push_back(ReadStreamFile(e.Handle));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "Mem:1_1-V AC");
  EXPECT_EQ(streams[1].name, "Mem:1_2-V AC Hz");
  for (int i = 0; i < 34; ++i) EXPECT_EQ(streams[0].header[28 + i], i + 1);
  // Read as the conversion reads them: each slot a copy of its device's.
  SourceSlots()[1] = SourceSlots()[0];
  const std::vector<ReadBack> volts = ReadBackStream(StreamTable()[0].Handle, 0);
  const std::vector<ReadBack> hertz = ReadBackStream(StreamTable()[1].Handle, 1);
  ASSERT_EQ(volts.size(), 2u);
  ASSERT_EQ(hertz.size(), 2u);
  EXPECT_NEAR(volts[0].value, 229.5, 1e-6);
  EXPECT_NEAR(volts[1].value, 230.25, 1e-6);
  EXPECT_DOUBLE_EQ(volts[1].time, 1);
  EXPECT_NEAR(hertz[0].value, 50, 1e-6);
  EXPECT_NEAR(hertz[1].value, 50.5, 1e-6);
  ConvertDevicesToStreams(nullptr, 2);
  SetMultiDeviceHost(&host_);
}

// The data-file reader's own view of a written file, one block value at a
// time as the bar display reads it.
class ReadBackFileHost : public SettingsDataFileHost {
 public:
  int OpenFileDialog(const char*, char* out) override {
    std::snprintf(out, kMaxPath, "%s", path.c_str());
    return 1;
  }
  std::string path;
};

// A logger's harmonic record as the simulated logger of the read-out check
// holds it: HARM_VOLT (logger function 31) at 1 s, two spectra one second
// apart, pair k of spectrum c holding (c + 1) x 10 + k per cent and
// (c + 1) x 100 + k volts. Converted in the 16-value mode it is a file of
// type 40 with two channels of 16 values a step: the per-cent series and the
// voltage series, each value where the pair's index puts it.
TEST_F(MultiDevice, AHarmonicLoggerInTheSixteenValueModeGivesSixteenValuesPerChannel) {
  UseFamily(kFamilyR);
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  start.Hour = 9;
  logger.Header(31, 0, 10, start);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 16; ++k)
      logger.Record(19, vt_test::LoggerImage::Body().U16(c).U8(k).F32(float(10 * (c + 1) + k))
                            .F32(float(100 * (c + 1) + k)));
  logger.End();
  const std::string dump = WriteLoggerDumpEntry(host_.folder, logger);
  LoaderHost loader;
  loader.folder = host_.folder;
  loader.dialog = [] {
    std::vector<SelectionLine> lines = BuildSelectionLines(true, "Mem:");
    ASSERT_EQ(lines.size(), 1u);
    StoreSelectedLines(lines, {true});
  };
  SetMultiDeviceHost(&loader);
  const int steps = ConvertDumpRecording(&loader, dump, 0);
  DumpFileOptions() = DumpOptions();
  SetMultiDeviceHost(&host_);
  ASSERT_EQ(steps, 2);
  const RecordingInfo& r = Recording();
  EXPECT_EQ(r.type, 40);
  EXPECT_EQ(r.bNum, 16);
  EXPECT_STREQ(Settings().Names.Names[0], "Mem1%U00");
  EXPECT_STREQ(Settings().Names.Names[1], "Mem1U00");
  const std::string path = r.fullPath;
  // Per cent in per cent (function row 15), volts in millivolts (row 2, the
  // quantity's base unit).
  auto expected = [](int step, int k, int channel) {
    return channel == 0 ? 10.0 * (step + 1) + k : 1000.0 * (100 * (step + 1) + k);
  };

  // The bytes: the step time, then 32 values slot by slot and, within a
  // slot, channel by channel, ten to a record.
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> b(1 << 16);
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  const std::string text(b.begin(), b.end());
  ASSERT_EQ(text.compare(0, 7, "VXLF210"), 0);
  const size_t first = text.find("\r\n") + 2 + 4 * size_t(r.physLength);
  ASSERT_EQ(b.size(), first + 2 * 4 * size_t(r.physLength));
  for (int step = 0; step < 2; ++step)
    for (int j = 0; j < 32; ++j) {
      const uint8_t* record = b.data() + first + size_t(step * 4 + j / 10) * size_t(r.physLength);
      EXPECT_NEAR(GetDoubleLE(record), step, 1e-9);
      SampleValue v{};
      DecodeSampleFieldOfType(&v, record + r.prefixLength + (j % 10) * r.fieldLength, r.type);
      EXPECT_EQ(v.State, kStateValid) << step << " " << j;
      EXPECT_NEAR(v.Value, expected(step, j / 2, j % 2), 1e-6) << "step " << step << " value " << j;
    }

  // The data-file reader, block by block.
  ReadBackFileHost files;
  files.path = path;
  DataFileHost* previous = SetDataFileHost(&files);
  Recording() = RecordingInfo{};
  ASSERT_EQ(OpenDataFile(0), 1);
  Recording().state = 1;
  SetRecordLayout(FileMask());
  ASSERT_EQ(GetDataRecord(-1, nullptr, 0), 0);
  EXPECT_EQ(FileMask(), 3u);
  EXPECT_EQ(Recording().bNum, 16);
  static uint8_t record[kMaxRecordBytes];
  for (int k = 0; k < 16; ++k) {
    Recording().blockSelector = k;
    for (int step = 0; step < 2; ++step) {
      ASSERT_EQ(GetDataRecord(step, record, 1), 1);
      EXPECT_NEAR(GetRecordTime(record), step, 1e-9);
      for (int channel = 0; channel < 2; ++channel) {
        SampleValue v{};
        ASSERT_EQ(DecodeSampleField(&v, record + Recording().fieldOffsets[channel] + Recording().fieldLength), 0);
        EXPECT_NEAR(v.Value, expected(step, k, channel), 1e-6) << "block " << k << " step " << step << " " << channel;
      }
    }
  }
  Recording().blockSelector = 0;
  RecordSource(-1, 0, 0, 0);
  SetDataFileHost(previous);
  std::remove(path.c_str());
}

// The family R driver's rate names, as the program reads the loggers' "SE:"
// lines through it.
struct DriverRates : TextImageHost {
  int FindRate(int, const char* word, double* seconds) override {
    *seconds = LoggerFindRate(word);
    return 1;
  }
};

// The conversions of a logger's memory in a dump file: the program's loader
// and the driver's rate names behind them, every sub-channel chosen.
class LoggerConversion {
 public:
  LoggerConversion(const std::string& folder, const vt_test::LoggerImage& logger) {
    dump_ = WriteLoggerDumpEntry(folder, logger);
    loader_.folder = folder;
    loader_.dialog = ChooseEveryLine;
    previous_ = SetMultiDeviceHost(&loader_);
    SetTextImageHost(&rates_);
  }
  ~LoggerConversion() {
    DumpFileOptions() = DumpOptions();
    SetMultiDeviceHost(previous_);
    SetTextImageHost(nullptr);
  }
  // Converts recording n of `channels` channels into steps, 0 when the
  // conversion failed.
  int Convert(int n, int channels, ConvertedData* data) {
    ImageFileList() = ImageFileListState{};
    for (SourceState& s : SourceSlots()) s = SourceState();
    DeviceList() = DeviceReadoutList();
    SourceState& s = SourceSlots()[0];
    s.Kind = kSourceLineMeter;
    s.SourceSubtype = kSubtypeTextImage;
    s.RateIndex = 23;
    std::snprintf(DeviceList().DumpFile[0], sizeof DeviceList().DumpFile[0], "%s", dump_.c_str());
    DeviceList().SelectionMask = 1;
    ConversionChoice choices[kSourceSlots];
    choices[0] = {1, n};
    const int steps = AkkuReadDataFile(&loader_, 0, choices);
    if (steps > 0) *data = ReadConvertedFile(channels);
    return steps;
  }

 private:
  std::string dump_;
  LoaderHost loader_;
  DriverRates rates_;
  MultiDeviceHost* previous_ = nullptr;
};

// What a channel's values say of its mean: the time-weighted mean of the
// values one interval apart (a gap of n intervals holds the mean of its two
// ends n - 1 times), cut towards zero to the step of the channel's coarsest
// value, in which the data file keeps it.
double MeanOfValues(const std::vector<double>& times, const std::vector<double>& values, double interval,
                    double step) {
  double sum = values[0], weight = 1;
  for (size_t i = 1; i < values.size(); ++i) {
    const double w = std::floor((times[i] - times[i - 1]) / interval + 1e-9);
    sum += values[i] + (w - 1) * (values[i - 1] + values[i]) / 2;
    weight += w;
  }
  return std::trunc(sum / weight / step) * step;
}

// An energy logger's memory of two DC voltage recordings (range "0.6E+1"),
// one value record each: 150 values 1.00, 1.01 ... 2.49 V once a second and
// 30 values 1.50, 1.51 ... 1.79 V every ten seconds. Each converts into a
// data file whose every record holds its value in millivolts, the first as
// well as the rest, and whose format record holds their mean.
TEST_F(MultiDevice, EveryValueOfAnEnergyLoggersRecordingsIsConvertedAtItsSize) {
  UseFamily(kFamilyR);
  struct Logged {
    int rate;
    double interval;
    int count;
    double first;  // volts
  } const recordings[] = {{10, 1, 150, 1.0}, {13, 10, 30, 1.5}};
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  for (const Logged& rec : recordings) {
    logger.Header(0, 2, rec.rate, start);
    for (int k = 0; k < rec.count; ++k) logger.Value(k, float(rec.first + k / 100.0));
    start.Hour += 1;
  }
  logger.End();
  LoggerConversion conversion(host_.folder, logger);
  for (int n = 0; n < 2; ++n) {
    const Logged& rec = recordings[n];
    SCOPED_TRACE("recording " + std::to_string(n + 1));
    ConvertedData d;
    ASSERT_EQ(conversion.Convert(n, 1, &d), rec.count);
    ASSERT_EQ(d.times.size(), size_t(rec.count));
    for (int k = 0; k < rec.count; ++k) {
      EXPECT_NEAR(d.times[k], k * rec.interval, 1e-9) << "record " << k;
      EXPECT_EQ(d.values[k][0].State, kStateValid) << "record " << k;
      EXPECT_NEAR(d.values[k][0].Value, 1000 * rec.first + 10 * k, 1e-6) << "record " << k;
    }
    EXPECT_NEAR(d.means[0].Value, 1000 * rec.first + 10 * (rec.count - 1) / 2.0, 1e-6) << "the mean";
  }
}

// An energy logger's recordings of an AC and a DC voltage (functions VAC and
// VDC, range "0.6E+3"), once a second, the AC values with their frequency.
// An AC voltage is a one-sided r.m.s. value: -230, 230 and -1.5 V AC are
// stored as 0, 230 and 0 V, with their mean 76.66 V, as a live reading of
// the function would be, not read back as +230 V; -230 and 230 V DC keep
// their signs.
TEST_F(MultiDevice, AnEnergyLoggersNegativeACVoltageIsStoredAsZero) {
  UseFamily(kFamilyR);
  struct Logged {
    int function;
    int channels;  // the AC voltage comes with its frequency
    std::vector<float> volts;
    std::vector<double> stored;  // millivolts
    double mean;
  } const recordings[] = {{1, 2, {-230, 230, -1.5}, {0, 230000, 0}, 230000 / 3.0},
                          {0, 1, {-230, 230}, {-230000, 230000}, 0}};
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  for (const Logged& rec : recordings) {
    logger.Header(rec.function, 4, 10, start);
    for (size_t k = 0; k < rec.volts.size(); ++k) {
      if (rec.function == 1)
        logger.TwoValues(int(k), rec.volts[k], 50);
      else
        logger.Value(int(k), rec.volts[k]);
    }
    start.Hour += 1;
  }
  logger.End();
  LoggerConversion conversion(host_.folder, logger);
  for (int n = 0; n < 2; ++n) {
    const Logged& rec = recordings[n];
    SCOPED_TRACE("recording " + std::to_string(n + 1));
    ConvertedData d;
    ASSERT_EQ(conversion.Convert(n, rec.channels, &d), int(rec.stored.size()));
    ASSERT_EQ(d.times.size(), rec.stored.size());
    for (size_t k = 0; k < rec.stored.size(); ++k) {
      const SampleValue& v = d.values[k][0];
      EXPECT_EQ(v.State, kStateValid) << "record " << k;
      EXPECT_NEAR(d.times[k], double(k), 1e-9) << "record " << k;
      EXPECT_NEAR(v.Value, rec.stored[k], 1e-6) << "record " << k;
    }
    EXPECT_NEAR(d.means[0].Value, rec.mean, 10) << "the mean, to the values' hundredths of a volt";
  }
}

// One channel of a converted recording: its values, one a second from 0 s
// on, in the unit given, the factor of that unit in the base unit of its
// quantity (the unit of the values in the data file), and the step of the
// channel's coarsest value, to which the file cuts its mean.
struct LoggedChannel {
  const char* name;
  std::vector<double> values;
  double base;
  double step;  // in the base unit
};

void ExpectEveryValueAndTheMean(const ConvertedData& d, const std::vector<LoggedChannel>& channels) {
  const size_t count = channels[0].values.size();
  ASSERT_EQ(d.times.size(), count);
  std::vector<double> times;
  for (size_t k = 0; k < count; ++k) {
    times.push_back(double(k));
    EXPECT_NEAR(d.times[k], double(k), 1e-9) << "record " << k;
  }
  for (size_t c = 0; c < channels.size(); ++c) {
    const LoggedChannel& ch = channels[c];
    SCOPED_TRACE(ch.name);
    std::vector<double> expected;
    for (size_t k = 0; k < count; ++k) {
      expected.push_back(ch.values[k] * ch.base);
      const SampleValue& v = d.values[k][c];
      EXPECT_EQ(v.State, kStateValid) << "record " << k;
      EXPECT_NEAR(v.Value, expected[k], std::fabs(expected[k]) * 1e-9) << "record " << k;
    }
    EXPECT_EQ(d.means[c].State, kStateValid);
    const double mean = MeanOfValues(times, expected, 1, ch.step);
    EXPECT_NEAR(d.means[c].Value, mean, std::fabs(mean) * 1e-9) << "the mean";
  }
}

// An energy logger's values across every decade of a range, in both signs
// and up to just below the range's end: a DC voltage recording (range
// "0.6E+1"), a DC current recording (range "0.6E+0") and a power recording
// of 12 groups of 9 values (P, S, Q, PF, U, I, D-P, D-S, D-Q), once a second.
// The logger writes a value ten times larger with "%+12.5E" after "0.",
// those between 0.1 and 1 of their unit with the exponent "E+00". Every
// value reaches its record at its time and size; power factors, AC volts
// and AC amperes are one-sided and logged positive.
TEST_F(MultiDevice, ALoggersValuesAcrossEveryDecadeInBothSignsReachTheirRecords) {
  UseFamily(kFamilyR);
  // first x 10^(decade + k) for k = 0 .. 11, with the sign `sign` and, when
  // `alternating`, every other one of the other sign.
  auto series = [](double first, int decade, double sign, bool alternating) {
    std::vector<double> v;
    for (int k = 0; k < 12; ++k, sign = alternating ? -sign : sign)
      v.push_back(sign * first * std::pow(10.0, decade + k));
    return v;
  };
  // Values in volts, amperes, watts, voltamperes and var; in the file in
  // millivolts, microamperes, picowatts, microvoltamperes and microvar.
  // The mean's step follows from the coarsest value: 5999.90 mV, 600.000 mA,
  // 1500.00 kW, 2500.00 kVA, 3500.00 kvar, 0.94000, 599.900 V, 09.9900 A,
  // 0750.00 kW, 0950.00 kVA and 1250.00 kvar.
  const std::vector<LoggedChannel> volts = {
      {"V DC",
       {-5.9999, -2.5, -0.25, -0.025, -0.0025, -0.00025, 0, 0.00015, 0.0015, 0.015, 0.15, 0.5, 0.99999, 1.5,
        5.9999},
       1e3,
       0.01},
  };
  const std::vector<LoggedChannel> amperes = {
      {"A DC",
       {-0.599, -0.25, -0.025, -0.0025, -0.00025, -0.000025, 0, 0.000015, 0.00015, 0.0015, 0.015, 0.15, 0.35,
        0.6},
       1e6,
       1},
  };
  const std::vector<LoggedChannel> power = {
      {"P", series(1.5, -5, 1, true), 1e12, 1e13},
      {"S", series(2.5, -5, 1, false), 1e6, 1e7},
      {"Q", series(3.5, -5, -1, true), 1e6, 1e7},
      {"PF", {0.05, 0.13, 0.21, 0.29, 0.37, 0.45, 0.53, 0.61, 0.69, 0.77, 0.85, 0.94}, 1, 1e-5},
      {"U", {0.00012, 0.0012, 0.012, 0.12, 0.5, 1.2, 12, 120, 599.9, 230, 0.99, 5.5}, 1e3, 1},
      {"I", {0.000045, 0.00045, 0.0045, 0.045, 0.45, 4.5, 9.99, 0.1, 0.6, 0.015, 1.5, 0.25}, 1e6, 100},
      {"D-P", series(7.5, -6, -1, true), 1e12, 1e13},
      {"D-S", series(9.5, -6, 1, false), 1e6, 1e7},
      {"D-Q", series(1.25, -5, 1, true), 1e6, 1e7},
  };
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  logger.Header(0, 2, 10, start);  // VDC 0.6E+1, 1 s
  for (size_t k = 0; k < volts[0].values.size(); ++k) logger.Value(int(k), float(volts[0].values[k]));
  start.Hour += 1;
  logger.Header(11, 3, 10, start);  // IDC 0.6E+0, 1 s
  for (size_t k = 0; k < amperes[0].values.size(); ++k) logger.Value(int(k), float(amperes[0].values[k]));
  start.Hour += 1;
  logger.PowerHeader(15, 4, 10, start);  // PWR 0.36E+1, 1 s
  for (int k = 0; k < 12; ++k) {
    // P, S, Q, PF, U and I at the sample count, D-P, D-S and D-Q at the
    // same second by the clock.
    vt_test::LoggerImage::Body six, three;
    six.U16(k);
    for (int c = 0; c < 6; ++c) six.F32(float(power[c].values[k]));
    vt_test::LoggerStamp at = start;
    at.Second = k;
    three.Stamp6(at);
    for (int c = 6; c < 9; ++c) three.F32(float(power[c].values[k]));
    logger.Record(12, six).Record(14, three.Zeros(1));
  }
  logger.End();
  LoggerConversion conversion(host_.folder, logger);
  const std::vector<LoggedChannel>* recordings[] = {&volts, &amperes, &power};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("recording " + std::to_string(n + 1));
    const std::vector<LoggedChannel>& channels = *recordings[n];
    ConvertedData d;
    ASSERT_EQ(conversion.Convert(n, int(channels.size()), &d), int(channels[0].values.size()));
    ExpectEveryValueAndTheMean(d, channels);
  }
}

// A stored value as the instrument shows it: the sign, the six digits with
// the decimal point after the position's digit (none at position 0) and
// the unit of the value's row ("15.1234 V").
std::string StoredText(const SampleValue& v) {
  if (v.State != kStateValid) return "state " + std::to_string(v.State);
  std::string digits = std::to_string(v.Mantissa < 0 ? -int64_t{v.Mantissa} : v.Mantissa);
  digits.insert(0, digits.size() < 6 ? 6 - digits.size() : 0, '0');
  if (v.DecPos > 0 && v.DecPos < 6) digits.insert(size_t(v.DecPos), ".");
  std::string unit = ChannelModel().Functions[v.Range].Unit;
  if (unit[0] == ' ') unit.erase(0, 1);
  return (v.Mantissa < 0 ? "-" : "") + digits + " " + unit;
}

// An energy logger's DC voltage and DC current recordings (ranges "0.6E+3"
// and "0.1E+2") and the reactive power of a power recording, values with
// six significant digits in every decade of their rows and in both signs,
// once a second. The logger writes 15.1234 V
// as "0.151234E+02"; every value is stored with its six digits (15.1234 V,
// not 015.123 V), also 15.1234 V again after values of other sizes, and
// in the finer range while it holds the digits (1.23456 V as 1234.56 mV).
// Only the display's limits take a digit: below the finest range's first
// decimal position (0.15123 mV) and beyond the family's leading digits of
// 6 and 00000 (7.12345 V as 07.1234 V).
TEST_F(MultiDevice, ALoggersValuesKeepTheirSixDigitsWhateverCameBefore) {
  UseFamily(kFamilyR);
  struct Logged {
    double value;
    const char* stored;
  };
  const std::vector<Logged> volts = {
      {15.1234, "15.1234 V"},       {1.23456, "1234.56 mV"},     {-0.123456, "-123.456 mV"},
      {15.1234, "15.1234 V"},       {0.0151234, "15.1234 mV"},   {0.00151234, "1.51234 mV"},
      {15.1234, "15.1234 V"},       {151.234, "151.234 V"},      {1512.34, "1512.34 V"},
      {15.1234, "15.1234 V"},       {-1.51234, "-1512.34 mV"},   {-15.1234, "-15.1234 V"},
      {-151.234, "-151.234 V"},     {-1234.56, "-1234.56 V"},    {15.1234, "15.1234 V"},
      {-0.0123456, "-12.3456 mV"},  {-0.00123456, "-1.23456 mV"}, {15.1234, "15.1234 V"},
      {0.000151234, "0.15123 mV"},  {7.12345, "07.1234 V"},     {15.1234, "15.1234 V"},
  };
  const std::vector<Logged> amperes = {
      {0.0151234, "15.1234 mA"},    {1.51234, "1512.34 mA"},      {-0.000151234, "-151.234 \xB5" "A"},
      {0.0151234, "15.1234 mA"},    {0.00123456, "1234.56 \xB5" "A"},  {-0.123456, "-123.456 mA"},
      {0.0151234, "15.1234 mA"},    {0.0000151234, "15.1234 \xB5" "A"}, {-5.43210, "-5432.10 mA"},
      {0.0151234, "15.1234 mA"},
  };
  // The reactive power of a power recording, its third value.
  const std::vector<Logged> var = {
      {179995, "179.995 kvar"}, {-17.9995, "-17.9995 var"}, {1.79995, "1799.95 mvar"},
      {-1799.95, "-1799.95 var"}, {179995, "179.995 kvar"},
  };
  const std::vector<Logged>* recordings[] = {&volts, &amperes, &var};
  vt_test::LoggerImage logger;
  vt_test::LoggerStamp start;
  logger.Header(0, 4, 10, start);  // VDC 0.6E+3, 1 s
  for (size_t k = 0; k < volts.size(); ++k) logger.Value(int(k), float(volts[k].value));
  start.Hour += 1;
  logger.Header(11, 5, 10, start);  // IDC 0.1E+2, 1 s
  for (size_t k = 0; k < amperes.size(); ++k) logger.Value(int(k), float(amperes[k].value));
  start.Hour += 1;
  logger.PowerHeader(15, 4, 10, start);  // PWR 0.36E+1, 1 s
  for (size_t k = 0; k < var.size(); ++k) {
    // P, S, Q, PF, U and I at the sample count, D-P, D-S and D-Q at the
    // same second by the clock.
    vt_test::LoggerImage::Body six, three;
    six.U16(int(k)).F32(1000).F32(2000).F32(float(var[k].value)).F32(0.5f).F32(230).F32(10);
    vt_test::LoggerStamp at = start;
    at.Second = int(k);
    three.Stamp6(at).F32(1).F32(2).F32(3).Zeros(1);
    logger.Record(12, six).Record(14, three);
  }
  logger.End();
  LoggerConversion conversion(host_.folder, logger);
  const int channels[] = {1, 1, 9}, shown[] = {0, 0, 2};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("recording " + std::to_string(n + 1));
    const std::vector<Logged>& values = *recordings[n];
    ConvertedData d;
    ASSERT_EQ(conversion.Convert(n, channels[n], &d), int(values.size()));
    for (size_t k = 0; k < values.size(); ++k)
      EXPECT_EQ(StoredText(d.values[k][shown[n]]), values[k].stored) << "record " << k << ": " << values[k].value;
  }
}

// A logger's DC current recording (range "0.1E+2") that pauses for a second
// before each value: 15 mA, then 1.5 A in coarser steps, 1.5 mA in finer
// ones and 250 mA in the steps of the mean. Each gap holds the mean of its
// two ends in the data file's mean, whichever steps the next value has.
TEST_F(MultiDevice, AGapBeforeACoarserFinerOrEqualStepKeepsTheMeanOfTheValues) {
  UseFamily(kFamilyR);
  const std::vector<double> times = {0, 2, 4, 6};
  const std::vector<double> amperes = {0.015, 1.5, 0.0015, 0.25};
  vt_test::LoggerImage logger;
  logger.Header(11, 5, 10, vt_test::LoggerStamp{});  // IDC 0.1E+2, 1 s
  for (size_t k = 0; k < times.size(); ++k) logger.Value(int(times[k]), float(amperes[k]));
  logger.End();
  LoggerConversion conversion(host_.folder, logger);
  ConvertedData d;
  ASSERT_EQ(conversion.Convert(0, 1, &d), 4);
  std::vector<double> micro;
  for (size_t k = 0; k < times.size(); ++k) {
    micro.push_back(amperes[k] * 1e6);
    EXPECT_NEAR(d.times[k], times[k], 1e-9);
    EXPECT_NEAR(d.values[k][0].Value, micro[k], micro[k] * 1e-9);
  }
  // (15 + 1500 + 757.5 + 1.5 + 750.75 + 250 + 125.75) mA / 7, in the steps
  // of 1500.00 mA.
  EXPECT_NEAR(MeanOfValues(times, micro, 1, 10), 485780, 1e-6);
  EXPECT_NEAR(d.means[0].Value, 485780, 1e-6);
}

// A logger's AC voltage recording with its frequency (two values a record),
// in which a damaged record holds a value that is no number: the logger's
// text says "---", and the data file holds no value at its time, not one
// made from the values around it; the other value of the record is kept.
TEST_F(MultiDevice, AnUnreadableValueOfALoggerIsNoValueAtItsTime) {
  UseFamily(kFamilyR);
  const float none = std::numeric_limits<float>::infinity();
  vt_test::LoggerImage logger;
  // VAC 0.6E+2, 1 s
  logger.Header(1, 3, 10, vt_test::LoggerStamp{})
      .TwoValues(0, 229.5f, 50)
      .TwoValues(1, none, 50.5f)
      .TwoValues(2, 231.5f, 51)
      .TwoValues(3, 232.5f, none)
      .End();
  LoggerConversion conversion(host_.folder, logger);
  ConvertedData d;
  ASSERT_EQ(conversion.Convert(0, 2, &d), 4);
  const double volts[4] = {229.5, 0, 231.5, 232.5}, hertz[4] = {50, 50.5, 51, 0};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    EXPECT_NEAR(d.times[k], k, 1e-9);
    EXPECT_EQ(d.values[k][0].State, k == 1 ? kStateEmpty : kStateValid);
    EXPECT_EQ(d.values[k][1].State, k == 3 ? kStateEmpty : kStateValid);
    if (k != 1) {
      EXPECT_NEAR(d.values[k][0].Value, volts[k] * 1000, 1e-6);
    }
    if (k != 3) {
      EXPECT_NEAR(d.values[k][1].Value, hertz[k], 1e-9);
    }
  }
  // The mean of the values there are, in the steps of 229.500 V.
  EXPECT_NEAR(d.means[0].Value, 231166, 1e-6);
}

// A family R meter's memory of three recordings, a value a second: DC volts,
// insulation test volts and insulation resistance. Their values of 1000 and
// more of a unit whose row has no coarser range (volts, megohms), in both
// signs up to the display's end, reach their records at their sizes, in the
// decimal position that the data file keeps for the row (1000.00 V, not
// 01000.0 V), while 1.5 V is still written in millivolts. The meter's
// overloads keep their sign in the signed DC row.
TEST_F(MultiDevice, AMetersValuesOfAThousandAndMoreAndItsOverloadsReachTheirRecords) {
  UseFamily(kFamilyR);
  struct Reading {
    const char* text;
    int state;
    double value;  // millivolts
    int range, decPos;
  };
  const double over = 1.1e37;
  const Reading dc[] = {
      {"0.150000E+01", kStateValid, 1500, 3, 4},  // 1500.00 mV
      {"0.100000E+04", kStateValid, 1e6, 4, 4},   // 1000.00 V
      {"-0.100000E+04", kStateValid, -1e6, 4, 4},
      {"0.123450E+04", kStateValid, 1234500, 4, 4},
      {"-0.599990E+04", kStateValid, -5999900, 4, 4},
      {"0.610000E+04", kStateValid, 6100000, 4, 4},  // the display's end
      {"0.999900E+03", kStateValid, 999900, 4, 4},
      {"0.320000E+38", kStateOverload, over, 4, 0},    // "OL"
      {"-0.320000E+38", kStateOverload, -over, 4, 0},  // "-OL"
      {"-0.150000E+01", kStateValid, -1500, 3, 4},
  };
  // The meter writes insulation test volts in volts and insulation
  // resistance in ohms; the file holds millivolts and kiloohms, the means in
  // the steps of 0.01 V and 0.01 MOhm.
  struct Insulation {
    const char* keyword;
    std::vector<const char*> texts;
    LoggedChannel channel;
  } const insulation[] = {
      {"VISO",
       {"0.100000E+04", "0.250000E+04", "0.599990E+04", "0.150000E+03"},
       {"V Iso", {1000, 2500, 5999.9, 150}, 1e3, 10}},
      {"RISO",
       {"0.100000E+10", "0.500000E+06", "0.599990E+10", "0.250000E+10"},
       {"MOhm Iso", {1000, 0.5, 5999.9, 2500}, 1e3, 10}},
  };
  std::string text = "RECVXL:\r\nSE: 1\r\n";
  auto recording = [&text](const char* keyword, const std::vector<const char*>& values) {
    text += KeywordLine(keyword, 33);
    for (size_t k = 0; k < values.size(); ++k)
      text += "05.06.25 10:00:0" + std::to_string(k) + " " + values[k] + "\r\n";
  };
  std::vector<const char*> dcTexts;
  for (const Reading& r : dc) dcTexts.push_back(r.text);
  recording("VDC", dcTexts);
  for (const Insulation& i : insulation) recording(i.keyword, i.texts);
  const std::vector<uint8_t> image = MakeTextImage(text);
  auto convert = [&](int n, ConvertedData* d) {
    ImageFileList() = ImageFileListState{};
    DeviceList() = DeviceReadoutList();
    AddDevice(0, kSubtypeTextImage, image);
    ConversionChoice choices[kSourceSlots];
    choices[0] = {1, n};
    const int steps = AkkuReadDataFile(&host_, 0, choices);
    if (steps > 0) *d = ReadConvertedFile(1);
    return steps;
  };
  ConvertedData d;
  ASSERT_EQ(convert(0, &d), int(dcTexts.size()));
  for (size_t k = 0; k < dcTexts.size(); ++k) {
    SCOPED_TRACE(dc[k].text);
    const SampleValue& v = d.values[k][0];
    EXPECT_NEAR(d.times[k], double(k), 1e-9);
    EXPECT_EQ(v.State, dc[k].state);
    EXPECT_NEAR(v.Value, dc[k].value, std::fabs(dc[k].value) * 1e-9);
    EXPECT_EQ(v.Range, dc[k].range);
    if (v.State == kStateValid) {
      EXPECT_EQ(v.DecPos, dc[k].decPos);
    }
  }
  EXPECT_EQ(d.means[0].State, kStateOverload);
  for (int n = 1; n < 3; ++n) {
    SCOPED_TRACE(insulation[n - 1].keyword);
    ASSERT_EQ(convert(n, &d), 4);
    ExpectEveryValueAndTheMean(d, {insulation[n - 1].channel});
  }
}

// ---------------------------------------------------------------------------
// Bad input and failures: nothing crashes and no stream file outlives a
// refused conversion.

TEST_F(MultiDevice, UnreadableDevicesAreSkippedWithOneWarning) {
  AddDevice(0, kSubtypeBusMeter, VoltRecording({1000}));
  AddDevice(1, kSubtypeBusMeter, VoltRecording({1000}));
  host_.images.erase("device1");
  std::vector<uint8_t> negative = VoltRecording({1000});
  negative[3] = 0x80;  // a negative last index: no bus-meter image
  AddDevice(2, kSubtypeBusMeter, negative);
  std::vector<uint8_t> cut = PowerRecording({{100, 1, 2, 3}, {101, 4, 5, 6}, {102, 7, 8, 9}});
  std::vector<uint8_t> truncated(cut.begin(), cut.end() - 3);
  AddDevice(3, kSubtypeBusMeter, truncated);
  AddDevice(4, kSubtypeTextImage, MakeTextImage("RECK73:\r\n" + KeywordLine("VDC"), 9999));  // lengths disagree
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].id, 7425);
  EXPECT_EQ(host_.boxes[0].number, 2);
  EXPECT_EQ(host_.boxes[0].type, static_cast<unsigned>(kMbIconWarning));
  const std::vector<std::string> names = StreamNames();
  ASSERT_GE(names.size(), 1u);
  EXPECT_EQ(names[0], "Bus1-V");
  // The cut recording keeps what was decoded before the damage.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i].substr(0, 5), "Bus4-");
}

TEST_F(MultiDevice, CodesAndRatesOutsideTheTablesDoNotBreakTheStreams) {
  host_.scanner = [] {
    return std::make_unique<ScriptedScanner>(std::vector<ScriptedReading>{
        {0, 90, 4, 0, "+1.000"},   // no such function code: skipped
        {0, 1, 40, 0.3, "+2.000"},  // no such rate code: the time is not rounded
        {1, 1, 40, 0.7, "+3.000"},
        {6, 1, 4, 0.9, "+4.000"},  // no such channel
    });
  };
  AddDevice(0, kSubtypeScanner, {1, 2, 3});
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  const std::vector<StreamFile> streams = Streams();
  ASSERT_EQ(streams.size(), 4u);
  ASSERT_EQ(streams[0].samples.size(), 1u);
  EXPECT_EQ(streams[0].samples[0].text, "+2.000");
  EXPECT_DOUBLE_EQ(streams[0].samples[0].time, 0.3);
  EXPECT_EQ(streams[1].samples[0].text, "+3.000");
  EXPECT_EQ(streams[2].samples[0].text, "EF");
}

TEST_F(MultiDevice, RefusedConversionsLeaveNoStream) {
  struct Case {
    const char* what;
    std::function<void(MultiDevice&)> arrange;
    int box;
  } cases[] = {
      {"no scanner exports", [](MultiDevice& t) { t.host_.scanner = nullptr; }, 0},
      {"temporary folder not writable", [](MultiDevice& t) { t.host_.unwritableFolder = true; }, 6003},
      {"stream write fails", [](MultiDevice& t) { t.host_.failFirstStreamAt = 1; }, 6004},
      {"cancel in the dialog",
       [](MultiDevice& t) {
         UseFamily(kFamilyR);
         t.AddDevice(0, kSubtypeTextImage, MakeTextImage(EnergyPowerText()));
         t.host_.dialog = [] {};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    host_ = FakeHost();
    SetUp();
    AddDevice(1, kSubtypeBusMeter, PowerRecording({{100, 1, 2, 3}, {101, 4, 5, 6}, {102, 7, 8, 9}}));
    c.arrange(*this);
    EXPECT_EQ(ConvertDevicesToStreams(nullptr, 1), 0);
    if (c.box) {
      ASSERT_EQ(host_.boxes.size(), 1u);
      EXPECT_EQ(host_.boxes[0].id, c.box);
      EXPECT_EQ(host_.boxes[0].type, static_cast<unsigned>(kMbIconError));
      // A failed write names the stream that failed, the first one here.
      if (c.box == 6004) {
        EXPECT_EQ(host_.boxes[0].text, host_.created[0]);
      }
    } else {
      EXPECT_TRUE(host_.boxes.empty());
    }
    EXPECT_TRUE(NoStreamFileLeft());
    for (const WorkStreamEntry& e : StreamTable()) EXPECT_EQ(e.Handle, kNoFile);
  }
}

TEST_F(MultiDevice, TheWaitCursorComesOnlyAfterTwoSeconds) {
  // The host's clock moves 100 ms at every look; the conversion looks now
  // and then, not at every sample.
  AddDevice(0, kSubtypeBusMeter, VoltRecording({1, 2, 3}));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_TRUE(host_.cursorCalls.empty());
  ConvertDevicesToStreams(nullptr, 2);
  AddDevice(1, kSubtypeBusMeter, VoltRecording(std::vector<int32_t>(3000, 5)));
  ASSERT_EQ(ConvertDevicesToStreams(nullptr, 1), 1);
  EXPECT_EQ(host_.cursorCalls, (std::vector<int>{1, 0}));
}

}  // namespace
