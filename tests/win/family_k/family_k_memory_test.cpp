// The family K library VELTD_K.DLL as the main program binds it, against the
// bus simulator's two loggers on COM1 (tests/win/family_k/logger_memory.py
// makes their memory): MEMTOFILE finds and stores them, MEMFILEDIR,
// GETMEMITEM and GETFFTDATA serve the file back, XTRACTTODBF and XTRACTTOSPA
// export a record, DISPLAYDAILY and DISPLAYSTAT show and print the stored
// values, and faults of the loggers end the readout in bounded time. The run
// script compares the files written into VT_FAMK_OUT with the generator's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/mem_dir_entry.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/win/bus_port_win.h"
#include "tests/win/screen_picture.h"
#include "tests/win/common/file_printer.h"

namespace {

const char kPrintPortFile[] = "C:\\vt_famk_print.ps";

typedef int(__stdcall* TslInfProcFn)(unsigned address, double count);
typedef int(__stdcall* LoadStringFnW)(int id, char* buffer, int size);
using MemToFileFn = int(__stdcall*)(int, void*, uint32_t, const char*, int16_t*, int32_t*, TslInfProcFn, int,
                                     int32_t*, uint32_t, uint32_t, int32_t*, int);
using MemFileDirFn = HGLOBAL(__stdcall*)(const char*, void*, MemDirEntry*, int, int32_t*, int);
using GetMemItemFn = int(__stdcall*)(HGLOBAL, int, int32_t*, int32_t*, double*, double*, int32_t*, double*, int);
using GetFftDataFn = int(__stdcall*)(const char*, int, double*, double*, double*);
using XtractToDbfFn = int(__stdcall*)(HGLOBAL, const char*, int, const char*, LoadStringFnW, int, int32_t*, int);
using XtractToSpaFn = int(__stdcall*)(HGLOBAL, const char*, const char*, int);
using DisplayFn = int(__stdcall*)(HWND, HGLOBAL, LoadStringFnW);
using PrinterDcFunFn = void*(__stdcall*)(void*);

const int kVintlim = 95;

std::string OutDir() {
  const char* out = getenv("VT_FAMK_OUT");
  std::string path = "Z:";
  path += out ? out : "/tmp";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
std::string Out(const char* name) { return OutDir() + "\\" + name; }

// Texts of the test's language: the captions the window search looks for,
// event names and units by number.
int __stdcall Texts(int id, char* buffer, int size) {
  std::string t;
  if (id == 27941) t = "Stored daily values";
  else if (id == 27944) t = "Stored statistics";
  else if (id == 28616) t = "Print";
  else if (id == 27000) t = "Close";
  else if (id == 28774) t = "Page %d";
  else if (id >= 28745 && id <= 28767) t = "N" + std::to_string(id - 28747) + (id == 28759 ? " %d %d" : " %d");
  else if (id >= 28659 && id <= 28674) t = "u" + std::to_string(id - 28659);
  else t = "T" + std::to_string(id);
  snprintf(buffer, static_cast<size_t>(size), "%s", t.c_str());
  return static_cast<int>(strlen(buffer));
}

std::vector<std::pair<unsigned, double>> g_progress;
int g_cancel = 0;
int __stdcall Progress(unsigned address, double count) {
  g_progress.push_back({address, count});
  return g_cancel;
}

class Library {
 public:
  Library() : module_(LoadLibraryA("VELTD_K.DLL")) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  template <typename F>
  F Bind(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// The cut-off time of the readout (seconds since 1990), split into halves.
void CutOff(uint32_t* low, uint32_t* high) {
  const char* text = getenv("VT_FAMK_CUTOFF");
  double t = text ? atof(text) : 0;
  uint64_t bits;
  memcpy(&bits, &t, sizeof bits);
  *low = static_cast<uint32_t>(bits);
  *high = static_cast<uint32_t>(bits >> 32);
}

// Control writes to the simulator's address 250 on COM1 (register 0 bus
// fault, 3 memory fault, 4 the reads before a silence).
void Control(int reg, std::vector<uint16_t> values) {
  ComBusPort* port = OpenBusPort(0, 3);
  ASSERT_NE(port, nullptr);
  BusLink().transportMode = kBusSerial;
  BusLink().port = port;
  SetTimeoutClass(1);
  EXPECT_EQ(WriteWordsRetry(port, 250, values.data(), reg, static_cast<int>(values.size()), false), 1);
  delete port;
}

long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long>(data.nFileSizeLow);
}

class FamilyKMemory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Loaded());
    memToFile = lib.Bind<MemToFileFn>("MEMTOFILE");
    ASSERT_NE(memToFile, nullptr);
  }
  int Store(const std::string& path, uint32_t mask, TslInfProcFn progress = Progress) {
    uint32_t low, high;
    CutOff(&low, &high);
    int32_t clock = -1;
    return memToFile(0, nullptr, mask, path.c_str(), nullptr, nullptr, progress, 3, list, low, high, &clock,
                     kVintlim);
  }
  Library lib;
  MemToFileFn memToFile = nullptr;
  int32_t list[10] = {5, 7, -1, -1, -1, -1, -1, -1, -1, -1};
};

TEST_F(FamilyKMemory, DetectsAndStoresBothLoggers) {
  int16_t info[3 * 32];
  int32_t addresses[32];
  memset(info, 0x7F, sizeof info);
  int32_t clock = -1;
  ASSERT_EQ(memToFile(0, nullptr, 0, nullptr, info, addresses, nullptr, 3, list, 0, 0, &clock, kVintlim), 2);
  EXPECT_EQ(addresses[0], 5);
  EXPECT_EQ(addresses[1], 7);
  EXPECT_EQ(std::vector<int16_t>(info, info + 6), (std::vector<int16_t>{1, 1, 1, 1, 0, 2}));
  EXPECT_EQ(clock, 1);  // logger 5's clock stands in 2024

  g_progress.clear();
  g_cancel = 0;
  const std::string path = Out("memory.mdv");
  DeleteFileA(path.c_str());
  ASSERT_EQ(Store(path, 3), 2);
  // Logger 5's pages, then logger 7's fast blocks, counted per device. The
  // link asks the report between them too (for the user's cancel), with the
  // count as it stands: 0 before a device's first page.
  ASSERT_FALSE(g_progress.empty());
  auto firstPage =
      std::find_if(g_progress.begin(), g_progress.end(), [](const auto& p) { return p.second > 0; });
  ASSERT_NE(firstPage, g_progress.end());
  EXPECT_EQ(firstPage->first, 5u);
  EXPECT_EQ(firstPage->second, 1.0);
  for (auto p = g_progress.begin(); p != firstPage; ++p) EXPECT_EQ(p->second, 0.0);
  EXPECT_EQ(g_progress.back().first, 7u);
  EXPECT_EQ(g_progress.back().second, 4.0);
}

TEST_F(FamilyKMemory, ServesTheStoredItemsAndExports) {
  const std::string path = Out("memory.mdv");
  auto dir = lib.Bind<MemFileDirFn>("MEMFILEDIR");
  auto item = lib.Bind<GetMemItemFn>("GETMEMITEM");
  auto fft = lib.Bind<GetFftDataFn>("GETFFTDATA");
  auto dbf = lib.Bind<XtractToDbfFn>("XTRACTTODBF");
  auto spa = lib.Bind<XtractToSpaFn>("XTRACTTOSPA");
  ASSERT_TRUE(dir && item && fft && dbf && spa);
  MemDirEntry entries[2];
  memset(entries, 0, sizeof entries);
  int32_t count = 0, work = 0;
  HGLOBAL all = dir(path.c_str(), &work, entries, -1, &count, kVintlim);
  ASSERT_NE(all, nullptr);
  GlobalFree(all);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(entries[0].RecordHeader[0], 5);
  EXPECT_EQ(+entries[0].HasEvents, 1);
  EXPECT_EQ(+entries[0].HasData, 1);
  ASSERT_EQ(+entries[0].ItemCount, 3);
  EXPECT_EQ(+entries[0].Items[2], 10 | 0x4000);
  EXPECT_EQ(entries[1].RecordHeader[0], 7);
  EXPECT_EQ(+entries[1].HasData, 0);

  HGLOBAL record = dir(path.c_str(), &work, &entries[0], 0, nullptr, kVintlim);
  ASSERT_NE(record, nullptr);
  std::string listing;
  int32_t code, remaining, unit;
  double time, value, duration;
  char line[160];
  for (int n = 0; n < 1000 && item(record, 0, &code, &remaining, &time, &value, &unit, &duration, -1); ++n) {
    snprintf(line, sizeof line, "E %d %d %.3f %.2f %d %.2f\n", code, remaining, time, value, unit, duration);
    listing += line;
  }
  duration = -1;
  for (int n = 0; n < 1000 && item(record, 1, &code, &remaining, &time, &value, &unit, &duration, -1); ++n) {
    snprintf(line, sizeof line, "I %d %d %.3f %.2f %d\n", code, remaining, time, value, unit);
    listing += line;
  }
  EXPECT_EQ(duration, -1);  // data points leave the duration alone
  double u[246], x[120], y[40];
  ASSERT_EQ(fft(path.c_str(), 0, u, x, y), 1);
  snprintf(line, sizeof line, "FFT %.1f %.2f %.0f %.1f %.1f\n", u[0], u[123], x[0], y[0], y[39]);
  listing += line;
  HGLOBAL second = dir(path.c_str(), &work, &entries[1], 1, nullptr, kVintlim);
  ASSERT_NE(second, nullptr);
  int events = 0;
  while (events < 1000 && item(second, 0, &code, &remaining, &time, &value, &unit, &duration, 0)) ++events;
  snprintf(line, sizeof line, "EVENTS7 %d\n", events);
  listing += line;
  GlobalFree(second);
  FILE* f = fopen(Out("items.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(listing.c_str(), f);
  fclose(f);

  int32_t warning = -1;
  DeleteFileA(Out("E5.DBF").c_str());
  EXPECT_EQ(dbf(record, Out("E5.DBF").c_str(), 0, "5/4711", Texts, 1, &warning, -1), 1);
  EXPECT_EQ(warning, 0);
  EXPECT_EQ(dbf(record, Out("S5.DBF").c_str(), 0, "5/4711", Texts, 0, &warning, -1), 1);
  EXPECT_EQ(spa(record, Out("EVENTS.HUE").c_str(), "SITE1", 95), 1);
  GlobalFree(record);
  EXPECT_EQ(fft(path.c_str(), 2, u, x, y), 0);
}

// Waits for the stored-values dialog, saves its picture, prints it and
// closes it, from a second thread while the library's modal loop runs.
struct DialogVisit {
  const char* caption;
  const char* picture;
  bool found = false, printed = false;
};

DWORD WINAPI Visit(void* arg) {
  DialogVisit& v = *static_cast<DialogVisit*>(arg);
  HWND dialog = nullptr;
  for (int i = 0; i < 200 && !dialog; ++i) {
    dialog = FindWindowA("#32770", v.caption);
    if (!dialog) Sleep(50);
  }
  if (!dialog) return 0;
  v.found = true;
  Sleep(300);
  vt_test::SaveScreenPicture(dialog, Out(v.picture).c_str());
  DeleteFileA(kPrintPortFile);
  SendMessageA(GetDlgItem(dialog, 1151), BM_CLICK, 0, 0);
  v.printed = GetFileAttributesA(kPrintPortFile) != INVALID_FILE_ATTRIBUTES;
  if (v.printed) {
    char copy[MAX_PATH];
    snprintf(copy, sizeof copy, "%s.ps", Out(v.picture).c_str());
    CopyFileA(kPrintPortFile, copy, FALSE);
  }
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

TEST_F(FamilyKMemory, DailyValuesAndStatisticsOfAStoredRecord) {
  struct Removal {
    ~Removal() { RemoveFilePrinter(); }
  } removal;
  ASSERT_TRUE(AddFilePrinter(kPrintPortFile, VT_TEST_PPD));
  lib.Bind<PrinterDcFunFn>("PRINTERDCFUN")(nullptr);
  const std::string path = Out("memory.mdv");
  auto dir = lib.Bind<MemFileDirFn>("MEMFILEDIR");
  MemDirEntry entry = {};
  int32_t work = 0;
  HGLOBAL record = dir(path.c_str(), &work, &entry, 0, nullptr, kVintlim);
  ASSERT_NE(record, nullptr);
  struct Case {
    const char* entry;
    DialogVisit visit;
  } cases[] = {{"DISPLAYDAILY", {"Stored daily values", "display_daily.bmp"}},
               {"DISPLAYSTAT", {"Stored statistics", "display_stat.bmp"}}};
  for (Case& c : cases) {
    HANDLE thread = CreateThread(nullptr, 0, Visit, &c.visit, 0, nullptr);
    EXPECT_EQ(lib.Bind<DisplayFn>(c.entry)(nullptr, record, Texts), 1) << c.entry;
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
    EXPECT_TRUE(c.visit.found) << c.entry;
    EXPECT_TRUE(c.visit.printed) << c.entry;
  }
  GlobalFree(record);
}

TEST_F(FamilyKMemory, FaultsEndTheReadoutAndCutThePartialRecord) {
  struct Case {
    const char* what;
    int fault;  // simulator memory fault
    int after;  // page reads before a silence
    bool cancel;
  } cases[] = {
      {"page size 121", 3, 0, false},
      {"silence inside the interval block", 1, 1, false},
      {"read pointer never ready", 4, 0, false},
      {"cancel", 0, 0, true},
  };
  for (const Case& c : cases) {
    Control(3, {static_cast<uint16_t>(c.fault), static_cast<uint16_t>(c.after)});
    const std::string path = Out("fault.mdv");
    DeleteFileA(path.c_str());
    g_cancel = c.cancel ? 1 : 0;
    const DWORD start = GetTickCount();
    EXPECT_EQ(Store(path, 1), -1) << c.what;
    EXPECT_LT(GetTickCount() - start, 40000u) << c.what;
    g_cancel = 0;
    Control(3, {0, 0});
    // Logger 5 is the first record: only the file's head remains.
    EXPECT_EQ(FileSize(path), 10) << c.what;
  }
  // A bad check word in the fast blocks: logger 7 is read again by pages.
  Control(3, {2});
  const std::string path = Out("fastcheck.mdv");
  DeleteFileA(path.c_str());
  EXPECT_EQ(Store(path, 2), 2);
  Control(3, {0});
}

TEST_F(FamilyKMemory, SilentLoggersAreNotFound) {
  Control(0, {3, 0});
  int32_t clock = -1;
  EXPECT_EQ(memToFile(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 3, list, 0, 0, &clock, kVintlim), 0);
  Control(0, {0, 0});
  // A port that does not exist: COM8, which no test maps (COM9 is another
  // test's meter line, mapped while that test runs).
  EXPECT_EQ(memToFile(7, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 3, list, 0, 0, &clock, kVintlim), -1);
}

}  // namespace
