// The continuous print-out's job under Wine with a printer that refuses a
// page. Wine's file printer never refuses one, so the engine's page calls are
// replaced by the print job's own calls on no printer: they fail as a
// refusing printer's would and mark the job failed as they do in the
// program. The job must then be aborted, never ended, and reported once with
// message 6009, and the program must be usable again.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/shell/win/ui_win.h"
#include "core/formula/formula_engine.h"
#include "core/model/language_store.h"
#include "core/model/reading_types.h"
#include "core/settings/settings_state.h"
#include "views/common/view_state.h"
#include "views/print/win/cont_print_win.h"
#include "views/print/win/print_job_win.h"
#include "tests/win/box_answers.h"
#include "tests/win/common/file_printer.h"

namespace {

const char kPortFile[] = "C:\\vt_cont_print_test.ps";
// The engine window's step timer.
constexpr UINT_PTR kEngineTimer = 12347;

std::string PortText() {
  std::ifstream in(kPortFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int g_startCalls = 0, g_endCalls = 0;
int StartPageCounted(HDC printer) {
  ++g_startCalls;
  return StartPrintPage(printer);
}
int EndPageCounted(HDC printer) {
  ++g_endCalls;
  return EndPrintPage(printer);
}
// The printer refuses: the print job's call fails as with a broken printer.
int StartPageRefused(HDC) {
  ++g_startCalls;
  return StartPrintPage(nullptr);
}
int EndPageRefused(HDC) {
  ++g_endCalls;
  return EndPrintPage(nullptr);
}

// The progress dialog's second press arrives while the page is drawn: the
// page's next abort check ends the print-out.
int StartPageThenAbort(HDC printer) {
  ++g_startCalls;
  if (PrintJob().dialog) PostMessageA(PrintJob().dialog, WM_COMMAND, IDOK, 0);
  return StartPrintPage(printer);
}

struct RefusalCase {
  const char* name;
  ContPrintPageCall startPage, endPage;
  bool failed;
  int endCalls;  // a refused start ends the job before its page is drawn
};

// A main window with the English texts and one pen on channel 1; each print
// job goes to a fresh file printer.
class ContPrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    main = CreateWindowA("STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(main);
    // The English texts, to tell message 6009 from any other.
    ASSERT_EQ(1, LoadDlsFile(VT_TEST_LANGUAGE));
    Shell.mainWindow = main;
    Shell.instance = GetModuleHandleA(nullptr);
    RegisterPrnContClass(Shell.instance);
    Settings().ContPrint = ContPrintSettings();
    Settings().ContPrint.Pens[0].Channel = 0;
    Settings().ContPrint.Pens[0].High = 10;
  }
  void TearDown() override {
    SetContPrintPageCalls(nullptr, nullptr);
    SelectPrinterDC(-1, 0);
    RemoveFilePrinter();
    LoadDlsFile(nullptr);
    Shell.mainWindow = nullptr;
    DestroyWindow(main);
  }
  void FreshPrinter() {
    SelectPrinterDC(-1, 0);
    RemoveFilePrinter();
    DeleteFileA(kPortFile);
    ASSERT_TRUE(AddFilePrinter(kPortFile, VT_TEST_PPD));
    // As at the program's start: the default printer's settings are kept.
    ASSERT_EQ(1, DefaultPrinterExists());
  }
  // A live print-out of one pen gets a few seconds of samples, is stopped
  // with the progress dialog's button and prints its last, partial page on
  // the next timer step. Returns the engine window, gone by then.
  HWND PrintStoppedLiveSamples() {
    EXPECT_EQ(1, CreateContPrintEngine(1, 1, 0));
    HWND engine = FindWindowExA(main, nullptr, "MultPrnCont", nullptr);
    EXPECT_TRUE(engine);
    // Only this test's steps drive the engine: on a slow machine the engine's
    // one-second timer can fall due while the print dialogs are up, and a step
    // of its own would hold back the step below for half a second.
    if (engine) {
      KillTimer(engine, kEngineTimer);
      MSG pending;
      while (PeekMessageA(&pending, engine, WM_TIMER, WM_TIMER, PM_REMOVE)) {}
    }
    CalcState state = {};
    state.Slots[0].State = kStateValid;
    for (int t = 0; t < 30; ++t) {
      state.Slots[0].Value = t % 10;
      ContPrnAddLiveSample(&state, t);
    }
    StopContPrint();
    EXPECT_EQ(1, PrintJob().stopRequested);
    if (engine) SendMessageA(engine, WM_TIMER, kEngineTimer, 0);
    return engine;
  }
  HWND main = nullptr;
};

TEST_F(ContPrintJob, PrinterRefusingAPageAbortsTheJobAndSaysSoOnce) {
  const RefusalCase cases[] = {
      {"page accepted", StartPageCounted, EndPageCounted, false, 1},
      {"EndPage refused", StartPageCounted, EndPageRefused, true, 1},
      {"StartPage refused", StartPageRefused, EndPageCounted, true, 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshPrinter();
    SetContPrintPageCalls(c.startPage, c.endPage);
    g_startCalls = g_endCalls = 0;
    vt_test::BoxAnswers answers;
    // The print dialog: OK; the progress dialog: nothing; message 6009: OK.
    answers.answers = {IDOK, 0, IDOK};
    HWND engine = PrintStoppedLiveSamples();

    EXPECT_EQ(1, g_startCalls);
    EXPECT_EQ(c.endCalls, g_endCalls);
    EXPECT_EQ(0, ContPrintRunning());
    EXPECT_FALSE(IsWindow(engine));
    EXPECT_EQ(c.failed ? 1 : 0, PrintJob().failed);
    const std::string ps = PortText();
    if (c.failed) {
      EXPECT_EQ(3u, answers.boxes.size());
      const std::string last = answers.boxes.empty() ? "" : answers.boxes.back().text;
      EXPECT_NE(std::string::npos, last.find("could not be made")) << last;
      // Aborted, not ended: the document never gets its end.
      EXPECT_EQ(std::string::npos, ps.find("%%EOF")) << ps.size();
    } else {
      EXPECT_EQ(2u, answers.boxes.size());
      EXPECT_NE(std::string::npos, ps.find("%%EOF")) << ps.size();
      EXPECT_NE(std::string::npos, ps.find("%%Orientation: Landscape"));
    }
    // The program is usable again.
    EXPECT_EQ(nullptr, PrintJob().dialog);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(nullptr, GetPropA(main, "MultPrnCont"));
    EXPECT_EQ(0, ViewRepaintHold());
  }
}

// A page cut short by an abort gives back the DC state it saved and the
// repaint hold: the DC stack is as before the print-out.
TEST_F(ContPrintJob, PageAbortedWhileDrawnReleasesItsDcState) {
  FreshPrinter();
  SetContPrintPageCalls(StartPageThenAbort, EndPageCounted);
  g_startCalls = g_endCalls = 0;
  const int depth = DCStackDepth();
  vt_test::BoxAnswers answers;
  // The print dialog: OK; the progress dialog: nothing; message 6009: OK.
  answers.answers = {IDOK, 0, IDOK};
  HWND engine = PrintStoppedLiveSamples();

  EXPECT_EQ(1, g_startCalls);
  EXPECT_EQ(0, g_endCalls);  // the page never reached its end
  EXPECT_FALSE(IsWindow(engine));
  EXPECT_EQ(1, PrintJob().abortFlag);
  EXPECT_EQ(depth, DCStackDepth());
  EXPECT_EQ(0, ViewRepaintHold());
  EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
