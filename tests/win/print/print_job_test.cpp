// The print job and the event-list print-out under Wine: the print dialog,
// the title and range dialogs and the progress dialog come up for real and
// are answered by a hook; the PostScript port file shows the pages.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/model/channel_model.h"
#include "core/shell/dispatcher.h"
#include "views/print/event_list.h"
#include "views/print/print_title.h"
#include "views/print/win/list_print_win.h"
#include "views/print/win/picture_print_win.h"
#include "views/print/win/print_job_win.h"
#include "core/shell/win/ui_win.h"
#include "tests/win/box_answers.h"
#include "tests/win/common/file_printer.h"

namespace {

const char kPortFile[] = "C:\\vt_print_test.ps";

std::string PortText() {
  std::ifstream in("C:\\vt_print_test.ps", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct PrinterInPlace {
  PrinterInPlace() {
    DeleteFileA(kPortFile);
    ok = AddFilePrinter(kPortFile, VT_TEST_PPD);
  }
  ~PrinterInPlace() {
    SelectPrinterDC(-1, 0);
    RemoveFilePrinter();
  }
  bool ok;
};

TEST(PrintJob, NoPrinterMeansNoDefault) {
  RemoveFilePrinter();
  if (HasDefaultPrinter()) GTEST_SKIP() << "this prefix has a printer";
  EXPECT_EQ(0, DefaultPrinterExists());
  EXPECT_EQ(0, PrinterPresent());
}

TEST(PrintJob, EventListThroughRangeDialog) {
  PrinterInPlace printer;
  ASSERT_TRUE(printer.ok);
  ASSERT_EQ(1, DefaultPrinterExists());
  ClearEventList();
  AddEventText("03.04.2005 06:07:08 DIP1 0.02 s");
  AddEventText("03.04.2005 06:08:00 SWL2 0.50 s");
  AddEventText("04.04.2005 10:00:00 INT3 1.00 s");
  Program.state = 1;
  ChannelModel().Family = 10;
  {
    vt_test::BoxAnswers answers;
    // The range dialog, the print dialog: OK; the progress dialog: nothing.
    answers.answers = {IDOK, IDOK, 0};
    PrintEventList();
    EXPECT_GE(answers.boxes.size(), 3u);
  }
  const std::string ps = PortText();
  EXPECT_EQ(1, Count(ps, "%%Page:")) << ps.size();
  // Kept for rendering (Ghostscript) and looking at.
  CreateDirectoryA(VT_TEST_OUTPUT, nullptr);
  std::ofstream(VT_TEST_OUTPUT "/event_list.ps", std::ios::binary) << ps;
  EXPECT_EQ(0, PrintJob().dialog != nullptr);
  ClearEventList();
  Program.state = 0;
}

// Family K's events offer their date range when every text holds a date,
// whatever the program state: the range dialog (3401) comes first, not the
// plain title dialog (3400).
TEST(PrintJob, DatedEventsOfFamilyKOfferTheirRangeInAnyState) {
  PrinterInPlace printer;
  ASSERT_TRUE(printer.ok);
  ClearEventList();
  AddEventText("03.04.2005 06:07:08 DIP1 0.02 s");
  AddEventText("04.04.2005 10:00:00 INT3 1.00 s");
  ChannelModel().Family = 10;
  for (int state : {0, 1}) {
    Program.state = state;
    vt_test::BoxAnswers answers;
    answers.answers = {IDCANCEL};
    PrintEventList();
    ASSERT_EQ(1u, answers.boxes.size()) << state;
    EXPECT_TRUE(answers.boxes[0].Has(3411)) << state;  // the range's first field
  }
  ClearEventList();
  Program.state = 0;
}

TEST(PrintJob, CancelInThePrintDialogShowsTheFailure) {
  PrinterInPlace printer;
  ASSERT_TRUE(printer.ok);
  ClearEventList();
  AddEventText("no date");
  Program.state = 1;
  ChannelModel().Family = 10;
  vt_test::BoxAnswers answers;
  // The title dialog (the texts hold no date): OK; the print dialog: Cancel;
  // then message 6009.
  answers.answers = {IDOK, IDCANCEL, IDOK};
  PrintEventList();
  ASSERT_EQ(3u, answers.boxes.size());
  EXPECT_EQ(0u, PortText().size());
  ClearEventList();
  Program.state = 0;
}

// A printer whose output cannot be written (Wine's spooler refuses it at the
// document's end): the job is aborted and reported with message 6009, never
// ended as a success, and the program is usable again.
TEST(PrintJob, PrinterRefusingTheDocumentShowsTheFailure) {
  SelectPrinterDC(-1, 0);
  RemoveFilePrinter();
  ASSERT_TRUE(AddFilePrinter("C:\\vt_no_such_folder\\out.ps", VT_TEST_PPD));
  HWND main = CreateWindowA("STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(main);
  Shell.mainWindow = main;
  ClearEventList();
  AddEventText("no date");
  Program.state = 1;
  ChannelModel().Family = 10;
  {
    vt_test::BoxAnswers answers;
    // The title dialog, the print dialog: OK; the progress dialog: nothing;
    // then message 6009.
    answers.answers = {IDOK, IDOK, 0, IDOK};
    PrintEventList();
    ASSERT_EQ(4u, answers.boxes.size());
  }
  EXPECT_EQ(nullptr, PrintJob().dialog);
  EXPECT_TRUE(IsWindowEnabled(main));
  ClearEventList();
  Program.state = 0;
  Shell.mainWindow = nullptr;
  DestroyWindow(main);
  SelectPrinterDC(-1, 0);
  RemoveFilePrinter();
}

// The picture of the channel-window view: one page cut into 10 x 10 cells.
// A bare main window gives the view area (the fixed layout size); the
// kept PostScript is rendered and looked at.
TEST(PrintJob, PictureOfTheChannelView) {
  PrinterInPlace printer;
  ASSERT_TRUE(printer.ok);
  // A bare main window of the program's size for the view area.
  HWND main = CreateWindowA("STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 660, 520, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(main);
  Shell.mainWindow = main;
  Shell.design = {0, 0, 640, 460};
  Program.viewMode = 1;
  std::snprintf(PrintTitle().title, sizeof PrintTitle().title, "Picture test");
  {
    vt_test::BoxAnswers answers;
    answers.answers = {IDOK, IDOK, 0};
    PrintViewPicture();
  }
  const std::string ps = PortText();
  EXPECT_EQ(1, Count(ps, "%%Page:"));
  EXPECT_LE(100, Count(ps, "\nimage\n"));  // the driver may split a cell
  EXPECT_TRUE(IsWindowEnabled(main));
  std::ofstream(VT_TEST_OUTPUT "/picture.ps", std::ios::binary) << ps;
  Shell.mainWindow = nullptr;
  Shell.design = {0, 0, 0, 0};
  DestroyWindow(main);
}

}  // namespace
