// The family K printouts on Wine's PostScript driver: a file printer made for
// the test gives a real printer device context; the PostScript file shows
// the pages. Without a printer the print ends silently.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/win/print_win.h"

namespace {

const char kPrinter[] = "Veltrano Test File Printer";
const char kDriver[] = "Veltrano Test PostScript";
const char kPortFile[] = "C:\\vt_famk_print.ps";

int __stdcall Texts(int id, char* buffer, int size) {
  std::string t = "Text " + std::to_string(id);
  if (id == 28774) t = "Page %d";
  if (id == 28775) t = "Statistics %lu";
  snprintf(buffer, size, "%s", t.c_str());
  return static_cast<int>(strlen(buffer));
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool HasDefaultPrinter() {
  char name[256];
  DWORD size = sizeof name;
  return GetDefaultPrinterA(name, &size) != 0;
}

// Counts the pages the job makes on the same printer's measures.
class CountingSurface : public GdiPrintSurface {
 public:
  using GdiPrintSurface::GdiPrintSurface;
  int pages = 0;
  bool StartDocument(const char*) override { return true; }
  void StartPage() override { ++pages; }
  void EndPage() override {}
  void EndDocument() override {}
  void DrawText(int, int, const char*) override {}
};

bool AddFilePrinter() {
  char ppd[MAX_PATH];
  snprintf(ppd, sizeof ppd, "%s", VT_TEST_PPD);
  for (char* p = ppd; *p; ++p)
    if (*p == '/') *p = '\\';
  // The spooler's driver folder must hold the PPD: Wine does not copy it.
  char folder[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed))
    return false;
  CreateDirectoryA(folder, nullptr);
  char zPath[MAX_PATH + 4], copy[2 * MAX_PATH];
  snprintf(zPath, sizeof zPath, "Z:%s", ppd);
  snprintf(copy, sizeof copy, "%s\\vt_famk_test.ppd", folder);
  if (!CopyFileA(zPath, copy, FALSE)) {
    fprintf(stderr, "copy %s -> %s: %lu\n", zPath, copy, GetLastError());
    return false;
  }
  DRIVER_INFO_3A driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>(kDriver);
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pDataFile = copy;
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&driver), 0)) {
    fprintf(stderr, "AddPrinterDriverEx: %lu\n", GetLastError());
    return false;
  }
  HKEY ports;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports", &ports) ==
      ERROR_SUCCESS) {
    RegSetValueExA(ports, kPortFile, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(ports);
  }
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<char*>(kPrinter);
  info.pPortName = const_cast<char*>(kPortFile);
  info.pDriverName = const_cast<char*>(kDriver);
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) {
    fprintf(stderr, "AddPrinter: %lu\n", GetLastError());
    return false;
  }
  ClosePrinter(printer);
  return SetDefaultPrinterA(kPrinter) != 0;
}

void RemoveFilePrinter() {
  HANDLE printer;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(const_cast<char*>(kPrinter), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
}

TEST(FamilyKPrint, NoPrinterEndsSilently) {
  RemoveFilePrinter();
  if (HasDefaultPrinter()) GTEST_SKIP() << "this prefix has a printer";
  DeleteFileA(kPortFile);
  PrintDailyPageToPrinter(Texts);
  PrintStatisticsPageToPrinter(Texts);
  EXPECT_EQ(GetFileAttributesA(kPortFile), INVALID_FILE_ATTRIBUTES);
}

TEST(FamilyKPrint, StatisticsPagesOnAPostScriptPrinter) {
  struct Removal {
    ~Removal() { RemoveFilePrinter(); }
  } removal;  // the prefix is left without the printer even when a check fails
  ASSERT_TRUE(AddFilePrinter());
  ResetDataPoints();
  int expectedPages = 0;
  LiveTable()[kLiveSnr].raw = 4711;
  LiveTable()[kLiveTyp].raw = 1;  // with the harmonic option: 171 lines
  FormatTable(ParameterTable(), kParameterRows);
  {
    HDC dc = GetPrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    CountingSurface counter(dc);
    PrintStatisticsPage(&counter, Texts);
    expectedPages = counter.pages;
  }
  EXPECT_GE(expectedPages, 2);
  DeleteFileA(kPortFile);
  PrintStatisticsPageToPrinter(Texts);
  std::string ps = ReadFile(kPortFile);
  EXPECT_EQ(CountOf(ps, "%%Page:"), expectedPages);
  EXPECT_NE(ps.find("%%EOF"), std::string::npos);
  // The daily page without the harmonic option: 22 lines on one page.
  LiveTable()[kLiveTyp].raw = 0;
  {
    CountingSurface counter(GetPrinterDC());
    PrintDailyPage(&counter, Texts);
    EXPECT_EQ(counter.pages, 1);
  }
  DeleteFileA(kPortFile);
  PrintDailyPageToPrinter(Texts);
  EXPECT_EQ(CountOf(ReadFile(kPortFile), "%%Page:"), 1);
  DeleteFileA(kPortFile);
  RemoveFilePrinter();
  ResetDataPoints();
}


}  // namespace
