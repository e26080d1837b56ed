// The driver host over scripted libraries: loading and the identity check,
// the family switch, the live polls of families K, R and O into the rings,
// the address table, the speed settings and the hidden information box.
#include "tests/acquisition/links_fixture.h"

#include "common/platform.h"
#include "protocols/line_protocol.h"
#include "protocols/akku_protocol.h"
#include "acquisition/bus_port.h"

#include <cstdlib>
#include <map>
#include <string>

namespace {

using links_test::LinksTest;

// A scripted library: its identity answers and the calls it received.
struct FakeDriver {
  int version = 10006;
  int build = 0;
  int nameId = 0;
  std::map<std::string, void*> exports;
  int loads = 0;
  int frees = 0;
};

FakeDriver* g_current = nullptr;  // the library whose entry point runs

struct Calls {
  int monitorOpenCode = 0;
  ComPort* monitorOpenPort = nullptr;
  int monitorOpenSpeed = -1;
  int monitorOpenRate = -1;
  int32_t* monitorOpenList = nullptr;
  int monitorOpenResult = 0;
  int foundSlots[10] = {};
  std::vector<std::vector<int32_t>> kLists;
  std::vector<int> kSlots;
  int monitorCloses = 0;
  int verFunTraceOff = -1;
  void* verFunLamp = nullptr;
  void* printerDc = nullptr;
  std::vector<std::string> rTexts;
  std::vector<std::pair<int, int>> rRequests;
  std::deque<std::string> oValues;
  std::vector<int> oStarts;
  int itemState[320] = {};
  int sourceWrite = 0;
};
Calls g_calls;

int VT_STDCALL FakeDemoFun(int n) {
  FakeDriver* d = g_current;
  return n == 0 ? d->version : n == 1 ? d->build : d->nameId;
}
const char* VT_STDCALL FakeVerFun(WindowRef, void* lamp, int traceOff, int) {
  if (lamp) {
    g_calls.verFunLamp = lamp;
    g_calls.verFunTraceOff = traceOff;
  }
  return "TEST driver 1.0";
}
void* VT_STDCALL FakePrinterDcFun(void* callback) {
  g_calls.printerDc = callback;
  return callback;
}
int VT_STDCALL FakeMonitorOpenK(int code, ComPort* port, int* found, int speed, int32_t*) {
  g_calls.monitorOpenCode = code;
  g_calls.monitorOpenPort = port;
  g_calls.monitorOpenSpeed = speed;
  memcpy(found, g_calls.foundSlots, sizeof g_calls.foundSlots);
  return g_calls.monitorOpenResult;
}
void VT_STDCALL FakeMonitorK(int slot, int32_t* ids, char* area) {
  g_calls.kSlots.push_back(slot);
  std::vector<int32_t> list;
  for (int i = 0; i < 10 && ids[i]; ++i) list.push_back(ids[i]);
  g_calls.kLists.push_back(list);
  for (size_t k = 0; k < list.size(); ++k) snprintf(area + 15 * k, 15, "%d.%d", slot, list[k]);
}
int VT_STDCALL FakeMonitorOpenR(int code, int* itemState, int32_t* sources, char*, int32_t* list) {
  g_calls.monitorOpenCode = code;
  g_calls.monitorOpenList = list;
  memcpy(itemState, g_calls.itemState, sizeof g_calls.itemState);
  // The driver writes its own codes into the source table.
  if (g_calls.sourceWrite)
    for (int i = 0; i < 10; ++i) sources[i] = i * 32;
  return g_calls.monitorOpenResult;
}
int VT_STDCALL FakeMonitorR(int count, int32_t* devices, int32_t* items, char* values, void*, void*, void*,
                            void*, void*) {
  for (int k = 0; k < count; ++k) {
    g_calls.rRequests.push_back({devices[k], items[k]});
    std::string text = k < static_cast<int>(g_calls.rTexts.size()) ? g_calls.rTexts[k] : "";
    memcpy(values + 20 * k, text.data(), text.size() < 20 ? text.size() : 20);
  }
  return count;
}
int VT_STDCALL FakeMonitorOpenO(int code, int speed, int rate) {
  g_calls.monitorOpenCode = code;
  g_calls.monitorOpenSpeed = speed;
  g_calls.monitorOpenRate = rate;
  return g_calls.monitorOpenResult;
}
int VT_STDCALL FakeMonitorO(char* text, int start, int channel) {
  if (start) {
    g_calls.oStarts.push_back(channel);
    return 1;
  }
  text[0] = 0;
  if (g_calls.oValues.empty()) return 0;
  std::string v = g_calls.oValues.front();
  g_calls.oValues.pop_front();
  snprintf(text, 16, "%s", v.c_str());
  return 1;
}
int VT_STDCALL FakeMonitorClose() {
  ++g_calls.monitorCloses;
  return 0;
}

// The memory exports of families R and I.
struct MemoryCalls {
  int memInf = 0;
  std::vector<int> memInfDevices;
  int memReadResult = 1;
  int memReadModel = 3;
  std::vector<uint8_t> memory;  // what MEMREAD appends
  int32_t memReadLength = 0;    // the length it was handed
  double progressAnswer = -1;
  std::string identity = "MAKER,VXL 240,RV240 SN 1,SW: 1.15", date = "26.12.12", time = "10:20:30";
  int detected = 0;
  void* givenPort = nullptr;
  int32_t lastNibble = 0;
};
MemoryCalls g_memory;

int VT_STDCALL FakeMemInf(int device) {
  g_memory.memInfDevices.push_back(device);
  return g_memory.memInf;
}
// Enlarges the block as the driver does (the fake loader's blocks are
// malloc'd) and appends the memory behind the caller's head.
int VT_STDCALL FakeMemRead(int device, int32_t* model, void** block, int32_t* length,
                           int(VT_STDCALL* progress)(int, double)) {
  *model = g_memory.memReadModel;
  g_memory.memReadLength = *length;
  if (!g_memory.memReadResult) return 0;
  const size_t head = static_cast<size_t>(*length);
  void* bigger = realloc(*block, head + g_memory.memory.size());
  if (!bigger) return 0;
  *block = bigger;
  memcpy(static_cast<uint8_t*>(bigger) + head, g_memory.memory.data(), g_memory.memory.size());
  *length = static_cast<int32_t>(head + g_memory.memory.size());
  if (progress) g_memory.progressAnswer = progress(device, 1.0);
  return 1;
}
int VT_STDCALL FakeGetIdTime(int, char* identity, char* date, char* time) {
  snprintf(identity, 257, "%s", g_memory.identity.c_str());
  snprintf(date, 21, "%s", g_memory.date.c_str());
  snprintf(time, 21, "%s", g_memory.time.c_str());
  return 1;
}
int VT_STDCALL FakeDetect(uint8_t* out) {
  for (int i = 0; i < g_memory.detected; ++i) out[i] = static_cast<uint8_t>(i + 1);
  return g_memory.detected;
}
int VT_STDCALL FakeGiveMemoryData(void* port, int, int32_t* blocks, int32_t* first, int32_t* last) {
  g_memory.givenPort = port;
  *blocks = 1;
  *first = 0;
  *last = g_memory.lastNibble;
  return g_memory.lastNibble > 0;
}

class FakeLoader : public DriverLoader {
 public:
  std::map<std::string, FakeDriver> files;  // by file name
  std::vector<std::string> loaded;

  void* Load(const char* path) override {
    std::string p = path;
    std::string name = p.substr(p.find_last_of('\\') + 1);
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    ++it->second.loads;
    loaded.push_back(name);
    return &it->second;
  }
  void Free(void* module) override { ++static_cast<FakeDriver*>(module)->frees; }
  void* Find(void* module, const char* name) override {
    FakeDriver* d = static_cast<FakeDriver*>(module);
    g_current = d;
    auto it = d->exports.find(name);
    return it == d->exports.end() ? nullptr : it->second;
  }
  // Memory blocks as malloc'd memory; blocks not freed are counted.
  std::map<void*, size_t> blocks;
  void* AllocBlock(size_t size) override {
    void* b = calloc(size, 1);
    if (b) blocks[b] = size;
    ++allocated;
    return b;
  }
  const void* LockBlock(void* handle, size_t* size) override {
    *size = g_memory.memReadLength + g_memory.memory.size();
    return handle;
  }
  void FreeHandle(void* handle) override {
    free(handle);
    ++freed;
  }
  int allocated = 0, freed = 0;
};

FakeDriver MakeDriver(int family, int build, std::map<std::string, void*> more = {}) {
  FakeDriver d;
  d.build = build;
  d.nameId = 6250 + family;
  d.exports = {{"DemoFun", reinterpret_cast<void*>(&FakeDemoFun)},
               {"VerFun", reinterpret_cast<void*>(&FakeVerFun)}};
  for (auto& e : more) d.exports[e.first] = e.second;
  return d;
}

class DriverHostTest : public LinksTest {
 protected:
  FakeLoader loader;

  void SetUp() override {
    LinksTest::SetUp();
    g_calls = Calls();
    DriverHost() = DriverHostState();
    for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = i == 0 ? 1 : -1;
    DevbdSpeeds()[0] = 4, DevbdSpeeds()[1] = 3, DevbdSpeeds()[2] = 2, DevbdSpeeds()[3] = 3;
    SetDriverLoader(&loader);
    loader.files["VELTD_K.DLL"] = MakeDriver(10, 2110,
                                             {{"MONITOROPEN", reinterpret_cast<void*>(&FakeMonitorOpenK)},
                                              {"MONITOR", reinterpret_cast<void*>(&FakeMonitorK)},
                                              {"MONITORCLOSE", reinterpret_cast<void*>(&FakeMonitorClose)},
                                              {"PRINTERDCFUN", reinterpret_cast<void*>(&FakePrinterDcFun)}});
    loader.files["VELTD_R.DLL"] = MakeDriver(17, 2117,
                                             {{"MONITOROPEN", reinterpret_cast<void*>(&FakeMonitorOpenR)},
                                              {"MONITOR", reinterpret_cast<void*>(&FakeMonitorR)},
                                              {"MONITORCLOSE", reinterpret_cast<void*>(&FakeMonitorClose)}});
    loader.files["VELTD_O.DLL"] = MakeDriver(14, 2114,
                                             {{"MONITOROPEN", reinterpret_cast<void*>(&FakeMonitorOpenO)},
                                              {"MONITOR", reinterpret_cast<void*>(&FakeMonitorO)}});
    loader.files["VELTD_A.DLL"] = MakeDriver(0, 2100);
    loader.files["VELTD_I.DLL"] = MakeDriver(8, 2110);  // answers family K's identity
    loader.files["VELTD_C.DLL"] = MakeDriver(2, 2102);
  }
  void TearDown() override {
    UnloadDriver();
    SetDriverLoader(nullptr);
    LinksTest::TearDown();
  }
  void Select(int family) {
    ChannelModel().Family = family;
    ASSERT_EQ(ReadLib(family), 1);
  }
};

TEST_F(DriverHostTest, ReadLibBindsTheFamilyLibraryAndHandsItTheCallbacks) {
  host.traceOff = 0;
  Select(kLinkFamilyK);
  EXPECT_EQ(loader.loaded.back(), "VELTD_K.DLL");
  EXPECT_EQ(DriverHost().FamilyNameIds[kLinkFamilyK], 6260);
  EXPECT_EQ(g_calls.verFunLamp, reinterpret_cast<void*>(&SetCommLedFar));
  EXPECT_EQ(g_calls.verFunTraceOff, 0);
  EXPECT_EQ(g_calls.printerDc, &host.printerDcCallback);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(DrvDemoFun(1), 2110);
  EXPECT_EQ(DrvCheckIC(), 0);  // not exported: nothing done
}

TEST_F(DriverHostTest, StartUpEndsWhenTheLibraryIsMissingOrWrong) {
  struct Case {
    int family;
    int message;
    const char* text;
  } cases[] = {{kLinkFamilyI, 6101, "6101:VELTD_I.DLL"},  // answers 2110, not 2108
               {2, 6100, "6100:VELTD_C.DLL"},             // not a family the program serves
               {kLinkFamilyK, 6100, "6100:VELTD_K.DLL"},
               {25, 6100, "6100:VELTD_Z.DLL"},  // never family A in its place
               {-1, 6100, "6100:VELTD_?.DLL"}};
  loader.files.erase("VELTD_K.DLL");
  for (const Case& c : cases) {
    host.boxes.clear();
    host.destroyed = 0;
    EXPECT_EQ(ReadLib(c.family), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].id, c.message);
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_EQ(host.boxes[0].owner, nullptr);
    EXPECT_TRUE(host.boxes[0].type & kMbTaskModal);
    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(DriverHost().Module, nullptr);
  }
  EXPECT_EQ(loader.files["VELTD_I.DLL"].frees, 1);
  EXPECT_EQ(loader.files["VELTD_C.DLL"].frees, 1);
  EXPECT_EQ(loader.files["VELTD_A.DLL"].loads, 0);
}

TEST_F(DriverHostTest, AFailedFamilyChangeKeepsTheBoundLibrary) {
  Select(kLinkFamilyK);
  void* bound = DriverHost().Module;
  EXPECT_EQ(ReadLib(kLinkFamilyI), 0);
  EXPECT_EQ(host.Ids(), std::vector<int>{6101});
  EXPECT_EQ(host.destroyed, 0);
  EXPECT_EQ(DriverHost().Module, bound);
  EXPECT_EQ(DriverHost().LoadedFamily, kLinkFamilyK);
  EXPECT_STREQ(DriverHost().Pattern, "VELTD_K.DLL");
  EXPECT_EQ(loader.files["VELTD_K.DLL"].frees, 0);
  EXPECT_EQ(DrvDemoFun(1), 2110);
  // A good library then replaces it, and the old one is let go.
  EXPECT_EQ(ReadLib(kLinkFamilyR), 1);
  EXPECT_EQ(loader.files["VELTD_K.DLL"].frees, 1);
  EXPECT_EQ(DrvDemoFun(1), 2117);
}

TEST_F(DriverHostTest, NoReloadWhileTheDemonstrationShowRuns) {
  host.showState = 3;
  EXPECT_EQ(ReadLib(kLinkFamilyK), 1);
  EXPECT_TRUE(loader.loaded.empty());
}

TEST_F(DriverHostTest, WrappersWithoutALibraryDoNothing) {
  EXPECT_EQ(DrvDemoFun(0), 0);
  EXPECT_EQ(DrvMonitorOpen(0), 0);
  EXPECT_EQ(DrvMonitorK(1), 0);
  EXPECT_EQ(DrvDemoTick(), 0);
  DrvMonitorClose();
  DrvEconEntry();
  Select(kLinkFamilyA);
  EXPECT_EQ(DrvMonitorOpen(0), 0);  // family A has no live entry points
}

TEST_F(DriverHostTest, FamilyKSessionPollsItsSlotsIntoTheRings) {
  Select(kLinkFamilyK);
  // Channel 0: slot 0 item 0; channel 1: slot 1 item 27; channel 2: slot 0 item 150;
  // channel 3: slot 2 (not found).
  SetSources({0, 273 + 27, 150, 2 * 273 + 5});
  SetLinkChannelMask(0xF);
  g_calls.foundSlots[0] = g_calls.foundSlots[1] = 1;
  g_calls.monitorOpenResult = 2;
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(g_calls.monitorOpenCode, 0);
  EXPECT_EQ(g_calls.monitorOpenPort, nullptr);
  EXPECT_EQ(g_calls.monitorOpenSpeed, 3);
  EXPECT_EQ(LinkChannelMask(), 7u);
  EXPECT_EQ(host.Ids(), std::vector<int>{7470});
  EXPECT_EQ(host.boxes[0].text, "7470:4");
  EXPECT_EQ(AcqPorts().Slot[0], DriverOwnedSlot());
  EXPECT_TRUE(serial.inUse.empty());  // probed and closed again

  uint32_t result = PollDriverValues();
  EXPECT_EQ(result, 0x1000u);
  ASSERT_EQ(g_calls.kSlots, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_calls.kLists[0], (std::vector<int32_t>{4, 260}));
  EXPECT_EQ(g_calls.kLists[1], (std::vector<int32_t>{132}));
  EXPECT_EQ(RingText(0), std::string("\0"
                                     "0.4\0",
                                     5));
  EXPECT_EQ(RingText(1), std::string("\0"
                                     "1.132\0",
                                     7));
  EXPECT_EQ(RingText(2), std::string("\0"
                                     "0.260\0",
                                     7));

  // Twice a second at most while values flow.
  host.now += 0.3;
  EXPECT_EQ(PollDriverValues(), 0u);
  EXPECT_EQ(g_calls.kSlots.size(), 2u);
  host.now += 0.3;
  EXPECT_EQ(PollDriverValues(), 0x1000u);

  SetCommSession(nullptr, kSessionClose);
  EXPECT_EQ(g_calls.monitorCloses, 1);
  EXPECT_EQ(AcqPorts().Slot[0], nullptr);
}

TEST_F(DriverHostTest, FamilyKWithoutDevicesOrPortReports) {
  Select(kLinkFamilyK);
  g_calls.monitorOpenResult = 0;
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
  EXPECT_EQ(host.Ids(), std::vector<int>{6148});
}

// A direct port that cannot be opened is named, before the driver is asked
// for devices (the automatic read-out writes the reason into its result file).
TEST_F(DriverHostTest, PortThatCannotBeOpenedIsNamed) {
  for (int family : {kLinkFamilyK, kLinkFamilyO}) {
    Select(family);
    host.boxes.clear();
    g_calls.monitorOpenCode = -99;
    g_calls.monitorOpenResult = 1;
    SetLinkComIndex(5);  // COM6 cannot be probed
    EXPECT_EQ(SetCommSession(nullptr, kSessionDriverDialog), 0) << family;
    ASSERT_EQ(host.Ids(), std::vector<int>{6027}) << family;
    EXPECT_EQ(host.boxes[0].text, "COM6");
    EXPECT_EQ(host.boxes[0].type & 0xF0u, static_cast<unsigned>(kMbIconWarning));
    EXPECT_EQ(g_calls.monitorOpenCode, -99) << "the driver was asked for family " << family;
  }
}

TEST_F(DriverHostTest, FamilyKDemonstrationUsesPortCodeMinusTwo) {
  Select(kLinkFamilyK);
  host.demoMode = 1;
  g_calls.foundSlots[0] = 1;
  g_calls.monitorOpenResult = 1;
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(g_calls.monitorOpenCode, -2);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DriverHostTest, FamilyRKeepsItsSourcesAndCutsTextsTo19) {
  Select(kLinkFamilyR);
  SetLinkComIndex(3);  // family R always works on index 0
  SetSources({32 + 1, 2, 64});
  SetLinkChannelMask(7);
  g_calls.itemState[33] = 1;
  g_calls.itemState[2] = 1;
  g_calls.itemState[64] = -1;
  g_calls.sourceWrite = 1;
  g_calls.monitorOpenResult = 2;
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(LinkComIndex(), 0);
  EXPECT_EQ(g_calls.monitorOpenCode, 0);
  EXPECT_EQ(g_calls.monitorOpenList, nullptr);
  EXPECT_EQ(LinkChannelSource(0), 33);  // restored after the driver wrote its codes
  EXPECT_EQ(LinkChannelMask(), 3u);
  EXPECT_EQ(host.Ids(), std::vector<int>{7470});

  g_calls.rTexts = {"12345678901234567890", "!"};
  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(g_calls.rRequests, (std::vector<std::pair<int, int>>{{1, 1}, {0, 2}}));
  EXPECT_EQ(RingText(0), std::string("\0"
                                     "1234567890123456789\0",
                                     21));
  EXPECT_EQ(RingText(1), "");  // "!" is no value
}

TEST_F(DriverHostTest, FamilyRNoMetersNamesTheSelComList) {
  Select(kLinkFamilyR);
  g_calls.monitorOpenResult = 0;
  Settings().MultiPort.On = 1;
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
  ASSERT_EQ(host.Ids(), std::vector<int>{6147});
  EXPECT_EQ(host.boxes[0].text, "6147 (SEL-COM)");
  EXPECT_EQ(g_calls.monitorOpenList, Settings().MultiPort.Ports);
}

TEST_F(DriverHostTest, FamilyOPollsEachChannelUntilTheDriverRunsDry) {
  Select(kLinkFamilyO);
  host.samplingInterval = 0.5;
  SetLinkChannelMask(0x7);
  g_calls.monitorOpenResult = 2;  // two devices: channel 2 is dropped
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(g_calls.monitorOpenRate, 4);
  EXPECT_EQ(g_calls.monitorOpenSpeed, 2);
  EXPECT_EQ(LinkChannelMask(), 3u);

  g_calls.oValues = {"0D3", "1.5", "2.5", "3.5"};
  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(g_calls.oStarts, (std::vector<int>{0, 1}));
  EXPECT_EQ(DriverFunctionIndex()[0], 16);
  EXPECT_EQ(RingText(0), std::string("\0"
                                     "2.5\0",
                                     5));
  EXPECT_EQ(RingText(1), std::string("\0"
                                     "1.5\0\0"
                                     "3.5\0",
                                     10));
}

TEST_F(DriverHostTest, FamilyOFailureMessages) {
  Select(kLinkFamilyO);
  g_calls.monitorOpenResult = -2;
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
  g_calls.monitorOpenResult = -1;
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
  EXPECT_EQ(host.Ids(), (std::vector<int>{6156, 6147}));
}

// ---------------------------------------------------------------------------
// The families' set-up dialogs: what each ECONENTRY form receives.

struct EconCall {
  int calls = 0;
  int code = 0;
  ComPort* port = nullptr;
  void* adapterCallback = nullptr;  // family I: Set64in75
  void* fileName = nullptr;
  void* dialogTip = nullptr;
  int32_t* speed = nullptr;
  int32_t* table = nullptr;
  void* addressCallback = nullptr;  // family K: SetAdrTabExt
  int32_t* list = nullptr;          // family R: SEL-COM
  int fpGuardOn = 0;
  int result = 0;
};
EconCall g_econ;
links_test::RecordingHost* g_econHost = nullptr;

void EconRecord(int code, void* fileName, void* tip) {
  ++g_econ.calls;
  g_econ.code = code;
  g_econ.fileName = fileName;
  g_econ.dialogTip = tip;
  g_econ.fpGuardOn = !g_econHost->fpGuard.empty() && g_econHost->fpGuard.back() == 1;
}
int VT_STDCALL FakeEconI(WindowRef, void*, void* adapter, void* fileName, int code, ComPort* port,
                         void* tip) {
  EconRecord(code, fileName, tip);
  g_econ.adapterCallback = adapter;
  g_econ.port = port;
  return g_econ.result;
}
int VT_STDCALL FakeEconK(WindowRef, void*, int code, ComPort* port, int32_t* speed, int32_t* table,
                         void* setAdr, void* tip) {
  EconRecord(code, nullptr, tip);
  g_econ.port = port;
  g_econ.speed = speed;
  g_econ.table = table;
  g_econ.addressCallback = setAdr;
  return g_econ.result;
}
int VT_STDCALL FakeEconO(WindowRef, void*, int code, int32_t* speed, void* tip) {
  EconRecord(code, nullptr, tip);
  g_econ.speed = speed;
  return g_econ.result;
}
void VT_STDCALL FakeEconR(WindowRef, void*, int code, void* fileName, int32_t* list) {
  EconRecord(code, fileName, nullptr);
  g_econ.list = list;
}

enum EconMode { kEconDemo, kEconDirect, kEconModem, kEconNetBoxTunnel };

struct EconCase {
  int family;
  EconMode mode;
  int driverResult;
  int code;         // port code the driver receives
  bool linkPassed;  // the remote link's ComPort is the port argument
  int comAfter;     // COM index afterwards (it was 3)
};

class EconEntryTest : public DriverHostTest, public ::testing::WithParamInterface<EconCase> {
 protected:
  ComPort link = {};
  void SetUp() override {
    DriverHostTest::SetUp();
    g_econ = EconCall();
    g_econHost = &host;
    loader.files["VELTD_I.DLL"] = MakeDriver(8, 2108, {{"ECONENTRY", reinterpret_cast<void*>(&FakeEconI)}});
    loader.files["VELTD_K.DLL"].exports["ECONENTRY"] = reinterpret_cast<void*>(&FakeEconK);
    loader.files["VELTD_O.DLL"].exports["ECONENTRY"] = reinterpret_cast<void*>(&FakeEconO);
    loader.files["VELTD_R.DLL"].exports["ECONENTRY"] = reinterpret_cast<void*>(&FakeEconR);
    link.Handle = InvalidPortHandle();  // a link record; the port layer leaves it alone
  }
};

TEST_P(EconEntryTest, EachFamilyGetsItsArgumentsAndMayMoveTheComIndex) {
  const EconCase& c = GetParam();
  Select(c.family);
  SetLinkComIndex(3);
  host.demoMode = c.mode == kEconDemo;
  if (c.mode == kEconModem || c.mode == kEconNetBoxTunnel) {
    strcpy(Settings().Link.NetBoxAddress, "10.0.0.9");
    SetLinkConnectionType(c.mode == kEconModem ? kConnectionModem : kConnectionNetBox);
    host.netBoxTunnel = c.mode == kEconNetBoxTunnel;
    host.remoteLink = &link;
    g_calls.monitorOpenResult = 1;  // family K's live open on the link
  }
  Settings().MultiPort.On = 1;
  Settings().MultiPort.Ports[0] = 4;
  g_econ.result = c.driverResult;

  DrvEconEntry();
  ASSERT_EQ(g_econ.calls, 1);
  EXPECT_EQ(g_econ.code, c.code);
  EXPECT_EQ(g_econ.port, c.linkPassed ? &link : nullptr);
  EXPECT_EQ(LinkComIndex(), c.comAfter);
  EXPECT_EQ(g_econ.fpGuardOn, 1);
  EXPECT_EQ(host.fpGuard, (std::vector<int>{1, 0}));
  EXPECT_TRUE(host.boxes.empty());
  // A link opened for the dialog is let go of afterwards; the link itself stays up.
  EXPECT_EQ(AcqPorts().Slot[3], nullptr);

  bool demo = c.mode == kEconDemo;
  switch (c.family) {
    case kLinkFamilyI:
      EXPECT_EQ(g_econ.adapterCallback, demo ? nullptr : reinterpret_cast<void*>(&Set64in75));
      EXPECT_EQ(g_econ.fileName, &host.fileNameCallback);
      EXPECT_EQ(g_econ.dialogTip, &host.dialogTipCallback);
      break;
    case kLinkFamilyK:
      EXPECT_EQ(g_econ.speed, &DevbdSpeeds()[1]);
      EXPECT_EQ(g_econ.table, demo ? nullptr : AdrTab());
      EXPECT_EQ(g_econ.addressCallback, demo ? nullptr : reinterpret_cast<void*>(&SetAdrTabExt));
      EXPECT_EQ(g_econ.dialogTip, &host.dialogTipCallback);
      break;
    case kLinkFamilyO:
      EXPECT_EQ(g_econ.speed, &DevbdSpeeds()[2]);
      EXPECT_EQ(g_econ.dialogTip, &host.dialogTipCallback);
      break;
    case kLinkFamilyR:
      EXPECT_EQ(g_econ.fileName, &host.fileNameCallback);
      EXPECT_EQ(g_econ.list, demo ? nullptr : Settings().MultiPort.Ports);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, EconEntryTest,
    ::testing::Values(EconCase{kLinkFamilyI, kEconDemo, 1, -1, false, 3},
                      EconCase{kLinkFamilyI, kEconDirect, 5, 3, false, 5},
                      EconCase{kLinkFamilyI, kEconModem, -1, 1000, true, 3},
                      EconCase{kLinkFamilyI, kEconNetBoxTunnel, -1, 2001, true, 3},
                      EconCase{kLinkFamilyK, kEconDemo, 6, -2, false, 3},
                      EconCase{kLinkFamilyK, kEconDirect, 6, 3, false, 6},
                      EconCase{kLinkFamilyK, kEconDirect, -1, 3, false, 3},  // below 0: kept
                      EconCase{kLinkFamilyK, kEconModem, 6, 1000, true, 3},
                      EconCase{kLinkFamilyO, kEconDemo, 6, -1, false, 3},
                      EconCase{kLinkFamilyO, kEconDirect, 2, 3, false, 2},
                      EconCase{kLinkFamilyO, kEconModem, 2, 3, false, 2},  // as on a direct port
                      EconCase{kLinkFamilyR, kEconDemo, 0, -1, false, 3},
                      EconCase{kLinkFamilyR, kEconDirect, 0, 0, false, 3}));

TEST_F(EconEntryTest, ARemoteLinkThatCannotOpenIsReportedAndNoDialogRuns) {
  Select(kLinkFamilyI);
  SetLinkConnectionType(kConnectionModem);
  host.mainWindow = reinterpret_cast<WindowRef>(0x4321);
  DrvEconEntry();
  EXPECT_EQ(g_econ.calls, 0);
  ASSERT_EQ(host.Ids(), std::vector<int>{6043});
  EXPECT_EQ(host.boxes[0].owner, host.mainWindow);
  EXPECT_EQ(host.boxes[0].type & 0xF0u, static_cast<unsigned>(kMbIconError));
  EXPECT_TRUE(host.fpGuard.empty());
}

TEST_F(EconEntryTest, FamilyAHasNoSetUpDialog) {
  Select(kLinkFamilyA);
  DrvEconEntry();
  EXPECT_EQ(g_econ.calls, 0);
  EXPECT_TRUE(host.fpGuard.empty());
}

TEST(FamilyORate, FollowsTheSamplingInterval) {
  EXPECT_EQ(FamilyORateCode(0.0), 5);
  EXPECT_EQ(FamilyORateCode(0.4), 3);
  EXPECT_EQ(FamilyORateCode(0.5), 4);
  EXPECT_EQ(FamilyORateCode(0.99), 4);
  EXPECT_EQ(FamilyORateCode(1.0), 5);
}

TEST(FamilyKDataPoints, ItemsMapToTheirIds) {
  EXPECT_EQ(FamilyKDataPoint(0), 4);
  EXPECT_EQ(FamilyKDataPoint(17), 21);
  EXPECT_EQ(FamilyKDataPoint(18), 76);
  EXPECT_EQ(FamilyKDataPoint(26), 89);
  EXPECT_EQ(FamilyKDataPoint(27), 132);
  EXPECT_EQ(FamilyKDataPoint(149), 254);
  EXPECT_EQ(FamilyKDataPoint(150), 260);
  EXPECT_EQ(FamilyKDataPoint(272), 382);
}

// ---------------------------------------------------------------------------
// Address table and speed settings

struct AdrCase {
  int family;
  std::vector<int32_t> table;
  bool parent;
  int result;
  std::vector<int32_t> after;
  std::vector<int> messages;
};

class AdrTabTest : public DriverHostTest, public ::testing::WithParamInterface<AdrCase> {};

TEST_P(AdrTabTest, ValidationKeepsValidAddressesInOrder) {
  const AdrCase& c = GetParam();
  ChannelModel().Family = c.family;
  for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = i < static_cast<int>(c.table.size()) ? c.table[i] : -1;
  int dummyWindow = 0;
  EXPECT_EQ(CheckAdrTab(1, c.parent ? &dummyWindow : nullptr), c.result);
  std::vector<int32_t> after(AdrTab(), AdrTab() + static_cast<int>(c.after.size()));
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(host.Ids(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AdrTabTest,
    ::testing::Values(
        AdrCase{kLinkFamilyK, {5, 5, 300, -1, 7}, false, 0, {5, 7, -1, -1, -1, -1, -1, -1, -1, -1}, {}},
        AdrCase{kLinkFamilyK, {5, 5, 300, -1, 7}, true, 2, {5, -1, 300}, {6169}},
        AdrCase{kLinkFamilyK, {5, 300}, true, 2, {5, -1}, {6168}},
        AdrCase{kLinkFamilyK, {}, false, 0, {2, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {}},
        AdrCase{kLinkFamilyK, {1, 255}, false, 0, {2, -1}, {}},
        AdrCase{kLinkFamilyI, {248, 247, 1, -5}, false, 0, {247, 1, -1, -1}, {}},
        AdrCase{kLinkFamilyI, {}, false, 0, {1, -1}, {}}));

TEST_F(DriverHostTest, AddressDialogReportsWhetherTheTableChanged) {
  ChannelModel().Family = kLinkFamilyK;
  AdrTab()[0] = 5;
  EXPECT_EQ(EditAdrTab(), 0);  // opened and left as it was
  host.dialogAction = [] { AdrTab()[1] = 9; };
  EXPECT_NE(EditAdrTab(), 0);
  EXPECT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(host.dialogs[0].first, 11400);

  // The driver's own table goes through the same dialog and comes back edited;
  // the program's table holds the edited addresses as well.
  int32_t driverTable[kAdrTabSize] = {20, 21, -1, -1, -1, -1, -1, -1, -1, -1};
  WindowRef owner = reinterpret_cast<WindowRef>(0x77);
  host.dialogAction = [] { AdrTab()[2] = 22; };
  EXPECT_NE(SetAdrTabExt(owner, driverTable), 0);
  EXPECT_EQ(host.dialogs.back().second, owner);
  EXPECT_EQ(driverTable[2], 22);
  EXPECT_EQ(AdrTab()[0], 20);
  EXPECT_EQ(AdrTab()[2], 22);
  host.dialogAction = nullptr;
  EXPECT_EQ(SetAdrTabExt(owner, driverTable), 0);
  EXPECT_EQ(SetAdrTabExt(owner, nullptr), 0);
}

TEST_F(DriverHostTest, AdrTabDefaultsAndTheAutomaticMode) {
  ChannelModel().Family = kLinkFamilyK;
  CheckAdrTab(0, nullptr);
  EXPECT_EQ(std::vector<int32_t>(AdrTab(), AdrTab() + 10),
            (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 254}));
  ChannelModel().Family = kLinkFamilyI;
  CheckAdrTab(0, nullptr);
  EXPECT_EQ(std::vector<int32_t>(AdrTab(), AdrTab() + 3), (std::vector<int32_t>{1, -1, -1}));
  host.autoMode = 1;
  host.autoModeAddress = 17;
  EXPECT_EQ(CheckAdrTab(1, &host), 0);
  EXPECT_EQ(std::vector<int32_t>(AdrTab(), AdrTab() + 3), (std::vector<int32_t>{17, -1, -1}));
}

TEST_F(DriverHostTest, DevadrTakesDecimalAddressesUpTo254) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"17", 17}, {" 254 ", 254}, {"255", -1}, {"0", 0},
               {"-3", -1}, {"abc", -1},    {"12x", -1}, {"", -1}};
  for (auto& c : cases) {
    ParseDevadrValue(3, c.text);
    EXPECT_EQ(AdrTab()[3], c.value) << c.text;
  }
  AdrTab()[0] = 9;
  ParseDevadrValue(10, "5");
  ParseDevadrValue(-1, "5");
  EXPECT_EQ(AdrTab()[0], 9);
}

TEST_F(DriverHostTest, DevbdFillsMissingOrBadNumbersWithDefaults) {
  struct {
    const char* text;
    std::vector<int32_t> speeds;
  } cases[] = {{"1 2", {1, 2, 2, 3}},
               {"0 0 0 0", {0, 0, 0, 0}},
               {"5 4 3 4", {4, 3, 2, 3}},
               {"x 1 y 2", {4, 1, 2, 2}},
               {"", {4, 3, 2, 3}}};
  for (auto& c : cases) {
    ParseDevbdValue(c.text);
    EXPECT_EQ(std::vector<int32_t>(DevbdSpeeds(), DevbdSpeeds() + 4), c.speeds) << c.text;
  }
  char text[32];
  ParseDevbdValue("1 2");
  FormatDevbdValue(text, sizeof text);
  EXPECT_STREQ(text, "1 2 2 3");
}

int g_progressCalls = 0;
int FakeProgress(int, double) {
  ++g_progressCalls;
  return 0;
}

TEST_F(DriverHostTest, FamilyRMemoriesAndScannerUnitsThroughTheDriversExports) {
  g_memory = MemoryCalls();
  loader.files["VELTD_R.DLL"].exports["MEMINF"] = reinterpret_cast<void*>(&FakeMemInf);
  loader.files["VELTD_R.DLL"].exports["MEMREAD"] = reinterpret_cast<void*>(&FakeMemRead);
  loader.files["VELTD_R.DLL"].exports["GET_ID_TIME"] = reinterpret_cast<void*>(&FakeGetIdTime);
  loader.files["VELTD_R.DLL"].exports["DETECT"] = reinterpret_cast<void*>(&FakeDetect);
  loader.files["VELTD_I.DLL"] = MakeDriver(8, 2108, {{"GIVEMEMORYDATA", reinterpret_cast<void*>(&FakeGiveMemoryData)}});
  Select(kLinkFamilyR);
  ComBusLink link;

  // The memory size is the driver's MEMINF of the device number.
  g_memory.memInf = 310;
  int32_t size = 0;
  EXPECT_EQ(ReadAsciiMemSize(&link, 2, &size), 1);
  EXPECT_EQ(size, 310);
  EXPECT_EQ(g_memory.memInfDevices.back(), 2);
  g_memory.memInf = -1;
  EXPECT_EQ(ReadAsciiMemSize(&link, 2, &size), 0);

  // The image: head, identification, the model's marker, then the memory.
  g_memory.memInf = 5;
  g_memory.memory = {1, 2, 3, 4, 5};
  std::vector<uint8_t> image;
  g_progressCalls = 0;
  ASSERT_EQ(ReadAsciiMemory(&link, 2, &image, &FakeProgress), 1);
  const size_t n = g_memory.identity.size();
  EXPECT_EQ(g_memory.memReadLength, static_cast<int32_t>(n + 54)) << "the head handed to MEMREAD";
  ASSERT_EQ(image.size(), n + 54 + 5);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 6), "K74C01");
  EXPECT_EQ(image[6] | (image[7] << 8), static_cast<int>(image.size()));
  const uint8_t digits[14] = {0, 0, 0, 3, 0, 2, 0, 1, 2, 1, 2, 1, 6, 2};  // 10:20:30, 26.12.12
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 18, image.begin() + 32), std::vector<uint8_t>(digits, digits + 14));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 44), g_memory.identity);
  EXPECT_EQ(std::string(image.begin() + 45 + static_cast<long>(n), image.begin() + 54 + static_cast<long>(n)),
            "RECVQC:\r\n");
  EXPECT_EQ(std::vector<uint8_t>(image.end() - 5, image.end()), g_memory.memory);
  EXPECT_EQ(g_progressCalls, 1);
  EXPECT_EQ(loader.allocated, loader.freed) << "the block is freed";
  // A refusing MEMREAD, a bad date, a missing export: no image.
  g_memory.memReadResult = 0;
  EXPECT_EQ(ReadAsciiMemory(&link, 2, &image, nullptr), 0);
  g_memory.memReadResult = 1;
  g_memory.date = "45.12.12";
  EXPECT_EQ(ReadAsciiMemory(&link, 2, &image, nullptr), 0);
  g_memory.date = "26.12.12";
  loader.files["VELTD_R.DLL"].exports.erase("GET_ID_TIME");
  EXPECT_EQ(ReadAsciiMemory(&link, 2, &image, nullptr), 0);
  EXPECT_EQ(loader.allocated, loader.freed);

  // The adapter protocol finds family R's meters through DETECT.
  g_memory.detected = 3;
  int sending = 0;
  EXPECT_EQ(AkkuDetectUnits(link, 17, &sending), 7);

  // Family I: a scanner unit's memory is its GIVEMEMORYDATA, asked on the
  // link's port.
  Select(kLinkFamilyI);
  ComPort* port = reinterpret_cast<ComPort*>(&g_memory);
  ComBusLink portLink(port);
  g_memory.lastNibble = 2047;
  EXPECT_EQ(AkkuReadUnit(portLink, 4, 0, -1), 1);
  EXPECT_EQ(g_memory.givenPort, port);
  EXPECT_EQ(+AkkuState().Units[0].Source, 4);
  EXPECT_EQ(+AkkuState().Units[0].Unit, 5);
  EXPECT_EQ(+AkkuState().Units[0].MemoryEnd, 1024);  // 2048 digits
  g_memory.lastNibble = 0;
  EXPECT_EQ(AkkuReadUnit(portLink, 4, 0, -1), -1);
}

// Memory-adapter units behind the port, from the adapter's wire rules: a
// request is 14 bytes of 7 bits (0x70 | unit, 0x2A, 0, command, sub, data,
// check); each unit answers a broadcast identify or parameter write with 14
// bytes whose six-bit sum is 0, 39 in byte 1 and its number in byte 0.
struct AdapterUnits {
  std::vector<int> units;          // unit numbers that answer
  int refuseParameter = -1;        // the last unit ignores writes of it
  std::vector<std::pair<int, std::string>> writes;  // parameter, data bytes 5..12
  void Attach(links_test::ScriptedSerial& serial) {
    serial.device = [this](links_test::ScriptedPort& p, const std::string& w) {
      if (w.size() != 14 || (static_cast<uint8_t>(w[0]) & 0x70) != 0x70 || w[1] != 0x2A) return;
      const int command = w[3], sub = w[4];
      if (command == 4) writes.push_back({sub, w.substr(5, 8)});
      if (command != 3 && command != 4) return;
      for (size_t k = 0; k < units.size(); ++k) {
        if (command == 4 && sub == refuseParameter && k + 1 == units.size()) continue;
        uint8_t a[14] = {static_cast<uint8_t>(0x30 | units[k]), 39, 0, static_cast<uint8_t>(command), 1, 0};
        unsigned sum = 0;
        for (int i = 0; i < 13; ++i) sum += a[i] & 0x3F;
        a[13] = static_cast<uint8_t>((64 - sum % 64) % 64);
        p.incoming.append(reinterpret_cast<const char*>(a), 14);
      }
    };
  }
};

uint32_t g_adapterClock = 1000;
uint32_t AdapterClock() { return g_adapterClock += 1; }

TEST_F(DriverHostTest, AdapterCallbackDetectsAndSetsClocksOnTheGivenPort) {
  const TickCountHook oldClock = SetTickCountHook(&AdapterClock);
  ChannelModel().Family = kLinkFamilyI;
  AdapterUnits adapter;
  adapter.Attach(serial);
  adapter.units = {1, 3};
  // Mode 0: the units are found on COM2, which is closed again.
  EXPECT_EQ(Set64in75(1, 0), 1);
  EXPECT_EQ(LinkComIndex(), 1);
  EXPECT_EQ(serial.Last().name, "COM2");
  EXPECT_TRUE(serial.inUse.empty());  // closed again
  EXPECT_TRUE(adapter.writes.empty()) << "detection sets nothing";
  // Mode 2: the clocks of all units at once: clock control, time, date and
  // clock control again.
  EXPECT_EQ(Set64in75(1, 2), 1);
  std::vector<int> parameters;
  for (auto& w : adapter.writes) parameters.push_back(w.first);
  EXPECT_EQ(parameters, (std::vector<int>{14, 0, 1, 14}));
  // A unit that does not take the time: not every clock was set.
  adapter.refuseParameter = 0;
  EXPECT_EQ(Set64in75(1, 2), 0);
  // No unit at all: nothing found, and no clock to set is no failure.
  adapter.units.clear();
  EXPECT_EQ(Set64in75(1, 0), 0);
  EXPECT_EQ(Set64in75(1, 2), 1);
  EXPECT_EQ(Set64in75(6, 0), 0);  // no COM7
  SetLinkSpeedIndex(1);
  EXPECT_EQ(Set64in75(0, 1), 6);  // the adapter set-up keeps the COM index
  EXPECT_EQ(LinkSpeedIndex(), 1);
  EXPECT_EQ(LinkMode(), kLinkModeAdapter);
  SetTickCountHook(oldClock);
}

// ---------------------------------------------------------------------------
// The hidden information box

void Type(const char* keys) {
  for (const char* k = keys; *k; ++k) CheckHiddenKeys(*k);
}

TEST_F(DriverHostTest, EightKeysInARowOpenTheInformationBox) {
  Select(kLinkFamilyK);
  Type("VELTRAN");
  EXPECT_TRUE(host.boxes.empty());
  Type("O");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "ENG.DLS,K\nL: ---\nD: TEST driver 1.0");
  EXPECT_EQ(host.boxes[0].type & 0xF0u, static_cast<unsigned>(kMbIconInformation));
  EXPECT_EQ(VersionBox().Position, 0);
}

TEST_F(DriverHostTest, AWrongKeyStartsTheSequenceOver) {
  Select(kLinkFamilyK);
  Type("VELV");  // the second V does not count as a first key
  Type("ELTRANO");
  EXPECT_TRUE(host.boxes.empty());
  Type("VELT");
  CheckHiddenKeys(0);  // activation or a command in between
  Type("RANO");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DriverHostTest, InformationBoxWithoutADriverInDemonstration) {
  host.demoMode = 1;
  char text[160];
  VersionBoxText(text, sizeof text);
  EXPECT_STREQ(text, "ENG.DLS,I (DEMO)\nL: ---\nD: ---");
}

TEST_F(DriverHostTest, InformationBoxNamesTheLanguageFileWithoutItsFolder) {
  struct FolderHost : links_test::RecordingHost {
    void LanguageFileName(char* out, int size) override {
      snprintf(out, static_cast<size_t>(size), "C:\\Program Files\\Veltrano\\MULTIDEU.DLS");
    }
    void LanguageLabel(char* out, int size) override { snprintf(out, static_cast<size_t>(size), "Deutsch"); }
  } folderHost;
  SetLinksHost(&folderHost);
  char text[160];
  VersionBoxText(text, sizeof text);
  SetLinksHost(&host);
  EXPECT_STREQ(text, "DEU.DLS,I\nL: Deutsch\nD: ---");
}

}  // namespace

// The unattended read-out of the automatic mode through AUTOSETUP.
struct AutoSetupCall {
  int calls = 0;
  int letter = 0, code = 0, speed = 0, device = 0;
  ComPort* port = nullptr;
  std::string path;
  void* loadString = nullptr;
  int result = 0;
};
AutoSetupCall g_autoSetup;

int VT_STDCALL FakeAutoSetup(int letter, int code, ComPort* port, int speed, int device, const char* path,
                             void* loadString) {
  AutoSetupCall& c = g_autoSetup;
  ++c.calls;
  c.letter = letter, c.code = code, c.port = port, c.speed = speed, c.device = device;
  c.path = path;
  c.loadString = loadString;
  return c.result;
}

class AutoSetupTest : public DriverHostTest {
 protected:
  void SetUp() override {
    DriverHostTest::SetUp();
    g_autoSetup = AutoSetupCall();
    loader.files["VELTD_K.DLL"].exports["AUTOSETUP"] = reinterpret_cast<void*>(&FakeAutoSetup);
    SetLinkComIndex(2);
  }
};

TEST_F(AutoSetupTest, ALibraryWithoutTheReadOutIsNamedInTheMessage) {
  loader.files["VELTD_K.DLL"].exports.erase("AUTOSETUP");
  Select(kLinkFamilyK);
  EXPECT_EQ(AutoSetupRead('P', 5, "C:\\out\\RES.DBF"), 0);
  ASSERT_EQ(host.Ids(), std::vector<int>{6101});
  EXPECT_EQ(host.boxes[0].text, "6101:VELTD_K.DLL");
  EXPECT_EQ(host.boxes[0].owner, nullptr);
  // No library at all is the same failure.
  UnloadDriver();
  host.boxes.clear();
  EXPECT_EQ(AutoSetupRead('P', 5, "C:\\out\\RES.DBF"), 0);
  EXPECT_EQ(host.Ids(), std::vector<int>{6101});
}

TEST_F(AutoSetupTest, ADirectPortHandsTheDriverTheJobAndItsResultDecides) {
  struct Case {
    int result;
    int ok;
    std::vector<int> ids;
    const char* text;
  } cases[] = {{0, 1, {}, ""},         {1, 0, {6027}, "COM3"},  // the port number, not its index
               {2, 0, {6147}, "6147"}, {3, 0, {7461}, "7461:C:\\out\\RES.DBF"}, {4, 0, {6004}, "6004"},
               {5, 0, {6155}, "6155"}, {-1, 0, {7461}, "7461:C:\\out\\RES.DBF"}};  // the failure names the table
  Select(kLinkFamilyK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    host.boxes.clear();
    g_autoSetup.result = c.result;
    EXPECT_EQ(AutoSetupRead('P', 7, "C:\\out\\RES.DBF"), c.ok);
    EXPECT_EQ(host.Ids(), c.ids);
    if (!host.boxes.empty()) {
      EXPECT_EQ(host.boxes[0].text, c.text);
      EXPECT_EQ(host.boxes[0].owner, nullptr);
    }
  }
  EXPECT_EQ(g_autoSetup.letter, 'P');
  EXPECT_EQ(g_autoSetup.code, 2);
  EXPECT_EQ(g_autoSetup.port, nullptr);
  EXPECT_EQ(g_autoSetup.speed, DevbdSpeeds()[1]);
  EXPECT_EQ(g_autoSetup.device, 7);
  EXPECT_EQ(g_autoSetup.path, "C:\\out\\RES.DBF");
  EXPECT_EQ(g_autoSetup.loadString, host.LoadStringCallback());
}

TEST_F(AutoSetupTest, ARemoteLinkIsOpenedFirstAndAFailedOneStopsTheRun) {
  Select(kLinkFamilyK);
  SetLinkConnectionType(kConnectionModem);
  host.remoteLink = nullptr;  // the modem does not connect
  EXPECT_EQ(AutoSetupRead('P', 7, "C:\\out\\RES.DBF"), 0);
  EXPECT_EQ(g_autoSetup.calls, 0);
  ASSERT_EQ(host.Ids(), std::vector<int>{6043});
  EXPECT_EQ(host.boxes[0].type & 0xF0u, static_cast<unsigned>(kMbIconError));

  ComPort link = {};
  link.Handle = InvalidPortHandle();
  host.remoteLink = &link;
  g_calls.monitorOpenResult = 1;
  host.boxes.clear();
  EXPECT_EQ(AutoSetupRead('P', 7, "C:\\out\\RES.DBF"), 1);
  EXPECT_EQ(g_autoSetup.code, 1000);
  EXPECT_EQ(g_autoSetup.port, &link);
  EXPECT_TRUE(host.boxes.empty());
  SetCommSession(nullptr, kSessionClose);
}
