/*
 * Prints two listings as text lines: the event list and the recorded values. Both ask the user
 * what to print, open the job, select the font, measure the page, and start the document and first
 * page before sending lines through PrintTextLine, which turns pages. The current text and the
 * position on the page live in g_list, so listings cannot overlap and MeasurePage has to run
 * before the first line. For recorded values, ChooseListing settles columns and rows,
 * PrintListingHead prints the head, and PrintListingRecords sends the rows back through
 * PrinterListingSink. FinishPrintJob closes an opened job on success and failure alike.
 */
#include "views/print/win/list_print_win.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/settings_helpers.h"
#include "common/win/draw_helpers.h"
#include "common/win/gdi_holders.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/interval_text.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/shell/menu_commands.h"
#include "views/bar/win/bar_win.h"
#include "views/common/view_data_host.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/common/win/view_windows_win.h"
#include "views/logger/logger_host.h"
#include "views/logger/logger_view.h"
#include "views/print/event_list.h"
#include "views/print/listing_print.h"
#include "views/xy/xy_points.h"
#include "views/yt/yt_recorder.h"
#include "views/print/print_progress.h"
#include "views/print/print_range.h"
#include "views/print/print_title.h"
#include "views/print/win/print_job_win.h"
#include "views/print/win/print_title_win.h"
#include "core/shell/win/ui_win.h"

namespace {

// Includes the terminating zero, so PrintLine cuts a longer text to 511 characters.
constexpr int kLineSize = 512;
constexpr int kFamilyK = 10;
constexpr int kNoEventsInRangeText = 6163;
constexpr int kEventCountText = 6114;
constexpr int kTimeWordText = 6012;
constexpr int kLegendWordText = 6021;
constexpr int kRowCountText = 6022;
constexpr int kContentText = 6023;
constexpr int kIntervalText = 6024;
constexpr int kChannelWordText = 6032;
constexpr int kSubLabelText = 6048;  // 6048..6050
constexpr int kBlockWordText = 6105;

// The line printer's state, one listing at a time.
struct PrintListState {
  char line[kLineSize] = "";
  int lineHeight = 10;
  int leftMargin = 0;
  int lineWidth = 0;
  int pageBottom = 0;
  // Top of the next line in device units; PrintTextLine advances it and sets it back to 0 on a new
  // page.
  int y = 0;
};
PrintListState g_list;

// The listings' font: fixed pitch, 10 points. Printer drivers' own default
// fonts differ widely in size (Wine's PostScript driver gives one in which
// two value columns fill a portrait line and the legend runs off the page);
// a fixed pitch keeps the values under their labels. Selected into the
// printer's context for the whole job; the job's end deletes the context
// first.
HFONT MakeListingFont(HDC printer) {
  LOGFONTA lf = {};
  // A negative height asks for the character height without internal leading. At 600 dpi, 10
  // points give MulDiv(10, 600, 72) = 83, so lfHeight is -83.
  lf.lfHeight = -MulDiv(10, GetDeviceCaps(printer, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Courier New");
  HFONT font = CreateFontIndirectA(&lf);
  if (font) SelectObject(printer, font);
  return font;
}

// Needs the listing font already selected, because the line height comes from it. The margin is a
// quarter inch on both sides: at 600 dpi and 4800 units across, leftMargin is 150 and lineWidth
// 4500.
void MeasurePage(HDC printer) {
  g_list.lineHeight = GetTextHeight(printer);
  // With a height of 0, y would never advance and all lines would be printed over each other.
  if (g_list.lineHeight <= 0) g_list.lineHeight = 10;
  g_list.leftMargin = GetDeviceCaps(printer, LOGPIXELSX) / 4;
  g_list.lineWidth = GetDeviceCaps(printer, HORZRES) - 2 * g_list.leftMargin;
  g_list.pageBottom = GetDeviceCaps(printer, VERTRES);
  g_list.y = 0;
}

// Copies the text into g_list.line and prints it; 0 on success, -1 on failure or abort. The "%s"
// keeps percent signs in titles and event texts literal. The text must not be g_list.line itself,
// since snprintf may not copy between overlapping buffers.
int PrintLine(HDC printer, const char* text) {
  std::snprintf(g_list.line, sizeof g_list.line, "%s", text);
  return PrintTextLine(printer);
}

// Asks for the title, and for family K with dated events for the range; the
// chosen events, or false when the user cancelled.
bool ChooseEvents(const EventList& list, int* first, int* last) {
  *first = 0;
  *last = list.count - 1;
  // One time per event, in list order. The first event whose time comes back negative ends the
  // loop and clears dated, so a single undated event turns the range question off for the whole
  // list.
  std::vector<double> times(list.count);
  bool dated = ChannelModel().Family == kFamilyK;
  for (int i = 0; dated && i < list.count; ++i) {
    times[i] = ParsePrintDateTime(i, nullptr);
    dated = times[i] >= 0;
  }
  // Without usable dates only the title is asked for, and the range stays at the full list set
  // above.
  if (!dated) return AskPrintTitle(0) > 0;
  // Relies on at least one event; PrintEventList returns earlier for an empty list.
  double from = times[0], to = times[list.count - 1];
  // Left only by cancelling or by a range for which SelectEventRange succeeds.
  for (;;) {
    if (!AskPrintRange(from, to)) return false;
    from = PrintTitle().rangeFrom;
    to = PrintTitle().rangeTo;
    if (SelectEventRange(times.data(), list.count, from, to, first, last)) return true;
    MsgBoxId(Shell.mainWindow, MB_ICONHAND | MB_OK, kNoEventsInRangeText);
    // The dialog opens again with the texts the user gave.
    if (from < 0) from = times[0];
    // A negative limit is replaced by the time of the list's first or last event before the range
    // is asked for again.
    if (to < 0) to = times[list.count - 1];
  }
}

}  // namespace

// Prints g_list.line at the current position and moves down one line. The page is turned before a
// line that doesn't fit, not after the last one that did, so a listing that exactly fills a page
// leaves no blank page behind. A page must already be open.
int PrintTextLine(HDC printer) {
  PrintJobState& job = PrintJob();
  // With a page bottom of 6600 and a line height of 100, a line at y 6500 still fits, while y 6600
  // starts a new page.
  if (g_list.pageBottom < g_list.y + g_list.lineHeight) {
    ShowPrintProgress(job.progress, kProgressListing);
    // The order matters: the old page is ended first, and no new one is started once ending it
    // failed or the job was aborted.
    if (EndPrintPage(printer) <= 0 || job.abortFlag || StartPrintPage(printer) <= 0) return -1;
    g_list.y = 0;
  }
  // An empty line is printed as one space, so that blank lines take the same path and still
  // advance y.
  const char* text = g_list.line[0] ? g_list.line : " ";
  if (!TextOutA(printer, g_list.leftMargin, g_list.y, text, static_cast<int>(std::strlen(text))) || job.abortFlag)
    return -1;
  g_list.y += g_list.lineHeight;
  return 0;
}

// Prints the title, the file path in some program states, the number of chosen events and then one
// line per event. Does nothing when the list is empty or the user cancels.
void PrintEventList() {
  const EventList& list = ProgramEventList();
  if (list.count <= 0) return;
  int first = 0, last = 0;
  if (!ChooseEvents(list, &first, &last)) return;
  HWND main = Shell.mainWindow;
  HDC printer = BeginPrintJob(main, Shell.instance, "", 1);
  if (!printer) return;
  // Lives until the function returns, which is after FinishPrintJob on each path, so the font
  // outlasts its use in the printer's context.
  OwnedFont font(MakeListingFont(printer));
  ShowPrintProgress(0, kProgressListing);
  MeasurePage(printer);
  if (StartPrintDocument(printer) <= 0 || StartPrintPage(printer) <= 0) {
    FinishPrintJob(printer, main, "");
    return;
  }
  const RecordingInfo& data = Recording();
  const int count = last - first + 1;
  char text[kLineSize];
  // From here ok carries the first failure forward: once a line fails, the short-circuits and the
  // loop condition keep further lines from being sent.
  bool ok = PrintLine(printer, PrintTitle().title) == 0 && PrintLine(printer, "") == 0;
  if (ok && (Program.state == 1 || (!Program.StoredDataView && Program.records < 0)))
    ok = PrintLine(printer, data.fullPath) == 0 && PrintLine(printer, "") == 0;
  if (ok) {
    char format[100];
    // The loaded text serves as the format string with count as its one argument, so its wording
    // in each language needs exactly one int conversion.
    LoadStringX(kEventCountText, format, sizeof format);
    std::snprintf(text, sizeof text, format, count);
    ok = PrintLine(printer, text) == 0 && PrintLine(printer, "") == 0;
  }
  for (int i = first; ok && i <= last; ++i) {
    ok = PrintLine(printer, list.texts[i]) == 0;
    // Integer division gives steps of ten: the event at offset 13 of 25 gives 130 / 25 = 5, shown
    // as 50. The loop body runs only when first <= last, so count is at least 1 here.
    ShowPrintProgress(((i - first) * 10 / count) * 10, kProgressListing);
  }
  if (ok) {
    ShowPrintProgress(-1, kProgressListing);
    EndPrintPage(printer);
  }
  FinishPrintJob(printer, main, "");
}

namespace {

// The listing's lines go to the printer: widths measured on its DC, each
// line through PrintTextLine.
class PrinterListingSink : public ListingSink {
 public:
  // Borrows the printer context; the job that opened it also closes it.
  explicit PrinterListingSink(HDC printer) : printer_(printer) {}
  int Width(const char* text, int) override { return GetTextWidth(printer_, text); }
  int Line(const char* text, int) override { return PrintLine(printer_, text); }

 private:
  HDC printer_;
};

// Gives null when the slot is not marked present or its window no longer exists, so callers need
// to test only the pointer.
HWND ShownView(int slot) {
  HWND w = ViewPresent[slot] ? ViewWindows[slot] : nullptr;
  return w && IsWindow(w) ? w : nullptr;
}

// Cuts the text to at most "most" characters. The bound check skips the cut when that position
// lies outside the buffer.
void LoadText(int id, char* out, int size, int most) {
  LoadStringX(id, out, size);
  if (most < size) out[most] = 0;
}

// The defaults describe an empty choice: no columns, and last before first. PrintDataList refuses
// to print in either case. Both row limits are inclusive.
struct ListingChoice {
  ListingColumn columns[kListingMaxColumns] = {};
  int count = 0;
  int32_t first = 0, last = -1;
  bool barMode = false;
};

// Replaces the columns with the view's slots. A count above the column limit is cut to it, and a
// negative one counts as none.
void TakeSlots(ListingChoice* choice, const ViewChannelSlot* slots, int count) {
  if (count > kListingMaxColumns) count = kListingMaxColumns;
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) choice->columns[i] = {slots[i], 0, 0};
  choice->count = count;
}

void AllRows(ListingChoice* choice) {
  choice->first = 0;
  // With no records this gives -1, which is the empty range.
  choice->last = AbsRecordCount() - 1;
}

// The columns and rows to print; false when there is nothing to print (the
// user cancelled, or the logger took over with its row selection).
bool ChooseListing(int selection, ListingChoice* choice) {
  ViewChannelSlot slots[kListingMaxColumns + 8] = {};
  // A selection made in the logger is printed without the title dialog, so the head uses the title
  // PrintTitle() already holds.
  if (selection) {
    const LoggerLayout& L = Logger();
    if (!ShownView(kSlotLogger) || !SelectedListingRows(L.SelStart, L.SelEnd, &choice->first, &choice->last))
      return false;
    TakeSlots(choice, slots, GetLoggerColumns(slots));
    return true;
  }
  const int asked = AskPrintTitle(Program.viewMode >= 2 && Program.viewMode <= 5 ? -1 : 0);
  if (asked <= 0) return false;
  const uint32_t mask = Program.state == 1 ? FileMask() : LiveMask();
  // The default columns and all rows are set first; an answer of 2 then replaces them with those
  // of the current view, and a view mode without its own case keeps them.
  choice->count = DefaultListingColumns(mask, Recording().vNum, choice->columns);
  AllRows(choice);
  if (asked != 2) return true;
  switch (Program.viewMode) {
    case 3:
      if (Program.mouse) {
        // The logger selects the rows; its selection comes back as 1522.
        if (HWND logger = ShownView(kSlotLogger)) SendMessageA(logger, WM_COMMAND, cmd::kPrintList, 0);
        // This call prints nothing; the listing starts anew when the logger's selection arrives.
        return false;
      }
      TakeSlots(choice, slots, GetLoggerColumns(slots));
      break;
    case 2: {
      TakeSlots(choice, slots, GetYtColumns(slots, kListingMaxColumns));
      YtShownRecords(choice->last, &choice->first, &choice->last);
      break;
    }
    case 4: {
      TakeSlots(choice, slots, GetXyListChannels(slots));
      choice->first = ViewPosition();
      const int32_t last = XyState().LastRecordRead;
      // Rows end at the last record the XY view has read: with 1000 records and LastRecordRead
      // 400, last drops from 999 to 400.
      if (last < choice->last) choice->last = last;
      break;
    }
    case 5:
      TakeSlots(choice, slots, GetBarChannels(slots));
      choice->barMode = true;
      choice->first = 0;
      // In bar mode the rows are blocks of one record, not records: a bNum of 8 gives rows 0 to 7.
      choice->last = Recording().bNum - 1;
      break;
    default: break;
  }
  return true;
}

// ChannelLegendLine: text 6021 and the channel's number (or letter), unit
// and name.
void ChannelLegendLine(int channel, char* out, int size, void*) {
  char word[32];
  LoadText(kLegendWordText, word, sizeof word, 14);
  // Channel numbers from kListingFirstCalc upwards are calculated channels, indexed from 0 after
  // subtracting it. One without a definition gets an empty unit and name.
  if (channel >= kListingFirstCalc) {
    const int k = channel - kListingFirstCalc;
    const CalcDefinition* d = CalcDefinitionAt(k);
    FormatChannelLegend(out, size, word, channel, 0, d ? d->Unit : "", d ? d->Name : "");
    return;
  }
  char unit[24];
  ListingLegendUnit(Recording().channelRanges[channel], DataChannelCoupling(channel),
                    FileHost().LinearisationUnit(channel), unit, sizeof unit);
  const int number = CalcHost().StoredChannel(channel) + 1;
  char name[80];
  std::snprintf(name, sizeof name, "%s", InputChannelLabel(channel, 0));
  FormatChannelLegend(out, size, word, channel, number, unit, name);
}

// Handed to ReadBarBlock as the run's context: the record stays the same for the whole listing
// while the row selects the block.
struct BarRead {
  int32_t record;
};

// The bar display's rows: the blocks of the record it shows.
int ReadBarBlock(int32_t row, void* context) {
  // The selector has to be set before the read. It stays changed afterwards, which is why
  // PrintDataList restores it at the end.
  Recording().blockSelector = row;
  return ProgramRecorderHost().ReadRecord(static_cast<BarRead*>(context)->record);
}

void ListingProgress(int percent, void*) { ShowPrintProgress(percent, kProgressListing); }

// The header's and the legend's texts and the channels' numbers, loaded once
// for a listing.
struct HeadTexts {
  char subs[3][16] = {};
  char channelWord[8] = "";
  ListingTexts texts = {};
  int numbers[kInputChannels] = {};
  // The pointers in texts lead into this object's own arrays, so a copy would still point at the
  // original. Pass it by reference, as PrintListingHead does.
  HeadTexts() {
    for (int s = 0; s < 3; ++s) {
      LoadText(kSubLabelText + s, subs[s], sizeof subs[s], 9);
      texts.subLabels[s] = subs[s];
    }
    LoadText(kChannelWordText, channelWord, sizeof channelWord, 4);
    texts.channelWord = channelWord;
    for (int c = 0; c < kInputChannels; ++c) numbers[c] = CalcHost().StoredChannel(c) + 1;
  }
};

// The head lines, the legend and the column header; false when the printer
// failed or the record access could not be opened again.
bool PrintListingHead(HDC printer, ListingSink* sink, const ListingChoice& choice, const HeadTexts& head,
                      double start, int timeWidth) {
  char text[kLineSize], word[32], value[kTimeTextSize + kElapsedTextSize];
  const ListingTexts& texts = head.texts;
  if (PrintLine(printer, PrintTitle().title) < 0) return false;
  if (GetDataRecord(-4, nullptr, 0) < 0) return false;
  const RecordingInfo& data = Recording();
  if (Program.state == 1 || (Program.state == 2 && Program.StoredDataView && Program.records < 0)) {
    LoadText(kContentText, word, sizeof word, 9);
    std::snprintf(text, sizeof text, "%s %s", word, data.fullPath);
    if (PrintLine(printer, text) < 0) return false;
  }
  LoadText(kTimeWordText, word, sizeof word, 31);
  std::snprintf(text, sizeof text, "%s %s", word, FormatTime(start, nullptr, -1));
  if (PrintLine(printer, text) < 0) return false;
  // The legend names the channels themselves, not one block's harmonic.
  const int32_t block = data.blockSelector;
  if (choice.barMode) Recording().blockSelector = -1;
  const int legend = PrintListingLegend(sink, choice.columns, choice.count, ChannelLegendLine, nullptr, texts);
  // Put back before the result is tested, so that a failed legend cannot leave the selector at -1.
  if (choice.barMode) Recording().blockSelector = block;
  if (legend < 0) return false;
  if (!choice.barMode) {
    LoadText(kRowCountText, word, sizeof word, 31);
    // Both ends count: rows 10 to 19 make 10. The bar listing, whose rows are blocks, skips the
    // row count and the interval.
    std::snprintf(text, sizeof text, "%s %ld", word, static_cast<long>(choice.last - choice.first + 1));
    if (PrintLine(printer, text) < 0) return false;
    const double interval = ProgramRecorderHost().RecordingInterval();
    if (interval == 0) {
      std::snprintf(value, sizeof value, "~~~");
    } else {
      FormatElapsed(value, kElapsedTextSize, interval);
      // A text without a colon is taken as plain seconds and gets the unit, so "0.5" becomes "0.5
      // s". FormatElapsed is limited to kElapsedTextSize, which leaves the rest of the buffer for
      // the suffix.
      if (!std::strchr(value, ':')) std::strcat(value, " s");
    }
    LoadText(kIntervalText, word, sizeof word, 31);
    std::snprintf(text, sizeof text, "%s %s", word, value);
    if (PrintLine(printer, text) < 0 || PrintLine(printer, "") < 0) return false;
  }
  LoadText(choice.barMode ? kBlockWordText : kTimeWordText, word, sizeof word, 9);
  return PrintListingHeader(sink, choice.columns, choice.count, word, timeWidth, head.numbers, texts) == 0;
}

}  // namespace

// A non-zero selection prints the rows selected in the logger; 0 asks the user. Once the choice is
// made, each exit goes through restoreBar, since bar mode moves the shared block selector.
void PrintDataList(int selection) {
  // Only while a recording is shown, holds records and none runs.
  if (Program.state == 0 || Program.records == 0 || Program.recording) return;
  ListingChoice choice;
  if (!ChooseListing(selection, &choice) || choice.count <= 0 || choice.last < choice.first) return;
  BindProgramRecorderHost();
  LoggerHost* host = &ProgramLogger();
  HWND main = Shell.mainWindow;
  const int32_t block = Recording().blockSelector;
  // Fixed before printing starts, so all blocks come from the same record: position 100 with a
  // cursor offset of 7 reads record 107.
  BarRead bar = {ViewPosition() + RowCursor().RecordOffset};
  // The bar display's record access gets its block back afterwards.
  auto restoreBar = [&]() {
    if (!choice.barMode) return;
    Recording().blockSelector = block;
    // Posted rather than sent, so the close command is not carried out inside this function.
    if (GetDataRecord(-4, nullptr, 0) < 0) PostMessageA(main, WM_COMMAND, cmd::kClose, 0);
  };
  HDC printer = BeginPrintJob(main, Shell.instance, "", 1);
  if (!printer) return restoreBar();
  OwnedFont font(MakeListingFont(printer));
  ShowPrintProgress(0, kProgressListing);
  const ChannelModelState& m = ChannelModel();
  const int x = GetTextWidth(printer, "X");
  ListingWidths widths = {};
  // The extra width of one "X" keeps neighbouring columns apart.
  widths.input = GetTextWidth(printer, m.InputWidthTemplate) + x;
  widths.calc = GetTextWidth(printer, m.CalcWidthTemplate) + x;
  if (choice.barMode) {
    char word[32], padded[40];
    LoadText(kBlockWordText, word, sizeof word, 31);
    std::snprintf(padded, sizeof padded, "%s  ", word);
    widths.time = GetTextWidth(printer, padded);
    const int least = GetTextWidth(printer, "00.  ");
    // Keeps room for a two-digit block number when the translated heading is shorter.
    if (widths.time < least) widths.time = least;
  } else {
    widths.time = GetTextWidth(printer, "00:00:00,000  ");
  }
  MeasurePage(printer);
  // Valid only after MeasurePage has set the line width.
  widths.line = g_list.lineWidth;
  if (StartPrintDocument(printer) <= 0 || StartPrintPage(printer) <= 0) {
    FinishPrintJob(printer, main, "");
    return restoreBar();
  }
  PrinterListingSink sink(printer);
  const HeadTexts head;
  FitListingWidthsToLabels(&sink, choice.columns, choice.count, head.numbers, head.texts, &widths);
  // Runs after the widths have been fitted to the labels. The returned count replaces the old one,
  // so legend, header and rows all work with the same columns.
  choice.count = PlaceListingColumns(choice.columns, choice.count, widths, choice.barMode);
  double start = FileHost().BegTime();
  // The bar listing's start time is that of the record shown: the recording's start plus the
  // record's own time. If the read does not return 1, the recording's start is printed.
  if (choice.barMode && ProgramRecorderHost().ReadRecord(bar.record) == 1)
    start += ProgramRecorderHost().RecordTime();
  // Stays in force when the head fails, so the closing page call below is skipped.
  int result = kListingStopped;
  if (PrintListingHead(printer, &sink, choice, head, start, widths.time)) {
    ListingRun run;
    run.columns = choice.columns;
    run.count = choice.count;
    run.first = choice.first;
    run.last = choice.last;
    run.barMode = choice.barMode;
    // The type is checked first because a negative one must not be used as an index into the type
    // table.
    run.oneValue = Recording().type >= 0 && std::strcmp(MdfType(Recording().type).Signature, "UPZF300") == 0;
    run.digits = m.Digits;
    run.valueWidth = m.TextWidth;
    run.decimal = DecimalSeparator();
    run.readBlock = ReadBarBlock;
    run.progress = ListingProgress;
    run.context = &bar;
    result = PrintListingRecords(host, &sink, run);
    if (result == kListingReadError) PostMessageA(main, WM_COMMAND, cmd::kClose, 0);
  }
  // Only a completed listing ends its last page here; a stopped or failed one goes straight to
  // FinishPrintJob.
  if (result == kListingDone) {
    ShowPrintProgress(-1, kProgressListing);
    EndPrintPage(printer);
  }
  FinishPrintJob(printer, main, "");
  restoreBar();
}
