#include "views/print/win/list_print_win.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/win/draw_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "views/print/event_list.h"
#include "views/print/print_progress.h"
#include "views/print/print_range.h"
#include "views/print/print_title.h"
#include "views/print/win/print_job_win.h"
#include "views/print/win/print_title_win.h"
#include "app/win/ui_win.h"

namespace {

constexpr int kLineSize = 512;
constexpr int kFamilyK = 10;
constexpr int kNoEventsInRangeText = 6163;
constexpr int kEventCountText = 6114;

// The line printer's state, one listing at a time.
struct PrintListState {
  char line[kLineSize] = "";
  int lineHeight = 10;
  int leftMargin = 0;
  int lineWidth = 0;
  int pageBottom = 0;
  int y = 0;
};
PrintListState g_list;

void MeasurePage(HDC printer) {
  g_list.lineHeight = GetTextHeight(printer);
  if (g_list.lineHeight <= 0) g_list.lineHeight = 10;
  g_list.leftMargin = GetDeviceCaps(printer, LOGPIXELSX) / 4;
  g_list.lineWidth = GetDeviceCaps(printer, HORZRES) - 2 * g_list.leftMargin;
  g_list.pageBottom = GetDeviceCaps(printer, VERTRES);
  g_list.y = 0;
}

int PrintLine(HDC printer, const char* text) {
  std::snprintf(g_list.line, sizeof g_list.line, "%s", text);
  return PrintTextLine(printer);
}

// Asks for the title, and for family K with dated events for the range; the
// chosen events, or false when the user cancelled.
bool ChooseEvents(const EventList& list, int* first, int* last) {
  *first = 0;
  *last = list.count - 1;
  std::vector<double> times(list.count);
  bool dated = Program.state != 0 && ChannelModel().Family == kFamilyK;
  for (int i = 0; dated && i < list.count; ++i) {
    times[i] = ParsePrintDateTime(i, nullptr);
    dated = times[i] >= 0;
  }
  if (!dated) return AskPrintTitle(0) > 0;
  double from = times[0], to = times[list.count - 1];
  for (;;) {
    if (!AskPrintRange(from, to)) return false;
    from = PrintTitle().rangeFrom;
    to = PrintTitle().rangeTo;
    if (SelectEventRange(times.data(), list.count, from, to, first, last)) return true;
    MsgBoxId(Shell.mainWindow, MB_ICONHAND | MB_OK, kNoEventsInRangeText);
    // The dialog opens again with the texts the user gave.
    if (from < 0) from = times[0];
    if (to < 0) to = times[list.count - 1];
  }
}

}  // namespace

int PrintTextLine(HDC printer) {
  PrintJobState& job = PrintJob();
  if (g_list.pageBottom < g_list.y + g_list.lineHeight) {
    ShowPrintProgress(job.progress, kProgressListing);
    if (EndPage(printer) <= 0 || job.abortFlag) return -1;
    StartPage(printer);
    g_list.y = 0;
  }
  const char* text = g_list.line[0] ? g_list.line : " ";
  if (!TextOutA(printer, g_list.leftMargin, g_list.y, text, static_cast<int>(std::strlen(text))) || job.abortFlag)
    return -1;
  g_list.y += g_list.lineHeight;
  return 0;
}

void PrintEventList() {
  const EventList& list = ProgramEventList();
  if (list.count <= 0) return;
  int first = 0, last = 0;
  if (!ChooseEvents(list, &first, &last)) return;
  HWND main = Shell.mainWindow;
  HDC printer = BeginPrintJob(main, Shell.instance, "", 1);
  if (!printer) return;
  ShowPrintProgress(0, kProgressListing);
  MeasurePage(printer);
  if (StartPrintDocument(printer) <= 0) {
    FinishPrintJob(printer, main, "");
    return;
  }
  StartPage(printer);
  const RecordingInfo& data = Recording();
  const int count = last - first + 1;
  char text[kLineSize];
  bool ok = PrintLine(printer, PrintTitle().title) == 0 && PrintLine(printer, "") == 0;
  if (ok && (Program.state == 1 || (!Program.StoredDataView && Program.records < 0)))
    ok = PrintLine(printer, data.fullPath) == 0 && PrintLine(printer, "") == 0;
  if (ok) {
    char format[100];
    LoadStringX(kEventCountText, format, sizeof format);
    std::snprintf(text, sizeof text, format, count);
    ok = PrintLine(printer, text) == 0 && PrintLine(printer, "") == 0;
  }
  for (int i = first; ok && i <= last; ++i) {
    ok = PrintLine(printer, list.texts[i]) == 0;
    ShowPrintProgress(((i - first) * 10 / count) * 10, kProgressListing);
  }
  if (ok) {
    ShowPrintProgress(-1, kProgressListing);
    EndPage(printer);
  }
  FinishPrintJob(printer, main, "");
}
