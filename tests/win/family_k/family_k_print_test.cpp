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
#include "tests/win/common/file_printer.h"

namespace {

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
  ASSERT_TRUE(AddFilePrinter(kPortFile, VT_TEST_PPD));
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
