// The logger: the table view of the readings, one row per record of the open
// recording (file mode) or per sample of the live history (live mode), a
// time column and one column per chosen channel and sub-value. This is its
// portable half: the column list and layout, scrolling, the row selection,
// the texts of the cells and of the header panel, and the data it reads
// through LoggerHost. The window procedures (views/logger/win/logger_win.cpp) collect
// input, call these and paint what they return.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_fit.h"
#include "core/model/channel_model.h"

enum : int {
  kLoggerMaxColumns = 12,
  kLoggerMaxRows = 160,
  kLoggerRowTimeCount = 162,
  kLoggerMaxHints = 500,
  kLoggerHintSize = 200,
  kLoggerScrollMax = 1000,
  kLoggerMaxSpread = 18,
  kLoggerLabelSize = 16,
};

// Selection modes and targets.
enum : int32_t { kSelectNone = 0, kSelectArmed = 1, kSelectDragging = 2 };
enum : int32_t { kSelectCopy = 0, kSelectPrint = 1 };

// Module state of the one logger window, rebuilt at each creation.
struct LoggerLayout {
  ViewChannelSlot Columns[kLoggerMaxColumns] = {};
  int32_t ColumnCount = 0;
  int32_t VisibleColumns = 1;
  int32_t HorzPos = 0;  // first visible column
  int32_t Rows = 1;
  uint32_t ChannelMask = 0;
  int32_t CalcSet = 0;  // the columns come from the calculated set
  // RowHeight: the pitch of the table's rows, the font's line height and the
  // two pixel lines that the row frames take (see LoggerRowTop).
  int32_t TimeColumnWidth = 0, ColumnWidth = 1, BaseColumnWidth = 1, Spread = 0, RowHeight = 1;
  int32_t ScrollMax = 0;  // R: range of the vertical scroll bar, 0 hides it
  double RowTimes[kLoggerRowTimeCount] = {};
  double CursorTime = -1.0;
  char Hints[kLoggerMaxHints][kLoggerHintSize] = {};
  int32_t HintCount = 0;
  int32_t TriggerRow = -1;
  int32_t SelMode = kSelectNone, SelTarget = kSelectCopy, SelStart = -1, SelEnd = -1;
  int32_t KeyScrolling = 0;
  // The header panel's texts and the function it last showed per input
  // channel (-1: none yet).
  char SubLabels[3][kLoggerLabelSize] = {};
  char TimeHeading[kLoggerLabelSize] = {};
  int32_t LastFunction[kInputChannels] = {};
};
LoggerLayout& Logger();

// ---------------------------------------------------------------------------
// What the logger reads. The program binds it to the open recording, the
// live history and the formula engine (views/logger/logger_host.cpp); a test to its
// own records.
class LoggerHost {
 public:
  virtual ~LoggerHost() = default;
  virtual int FileMode() = 0;          // 1: the recording is shown, 0: live data
  virtual int32_t RecordCount() = 0;   // negative while a recording is not saved
  virtual int ReadRecord(int32_t n) = 0;  // 1 read, 0 past the end, negative on error
  virtual double RecordTime() = 0;     // of the record read last
  // Sub-value sub of input channel c of the record read last, decoded; State
  // 0 when the field cannot be decoded or the channel is not in the data.
  virtual void RecordValue(int channel, int sub, SampleValue* out) = 0;
  // Bit c set: input channel c's fields in the record read last are the same
  // bytes as in the record read before it (both reads gave a record), so its
  // values are the same. 0 when the host cannot tell.
  virtual uint32_t RepeatedChannels() { return 0; }
  virtual int ValueLines() = 0;        // value lines per channel of the data (1 or 3)
  virtual int TriggerFired() = 0;
  virtual int32_t TriggerRecord() = 0;  // absolute record of the trigger
  virtual int TriggerEnabled() = 0;
  virtual void PostCloseData() = 0;     // command 1004 to the main window

  // Live history, oldest first (kLoggerMaxRows entries).
  virtual double LiveTime(int i) = 0;  // negative: empty
  virtual int LiveTriggerMark(int i) = 0;
  virtual void LiveValue(int i, int channel, int sub, SampleValue* out) = 0;
  // The stored display text of a sample line and the function stored with it.
  virtual void LiveText(int i, int channel, int sub, char* text, int size, int* range) = 0;

  // Calculated channels.
  virtual int CalcCount() = 0;
  virtual int32_t CalcInputMask(int k) = 0;
  // The running state before record n (withState) or only the time the first
  // DT counts from; 1 ok, 0 failed.
  virtual int CalcStateAt(int32_t n, int withState, double* lastTime) = 0;
  virtual void CalcNoRunning() = 0;  // slots 10..20 to "no value"
  virtual void CalcSetInput(int channel, const SampleValue& v) = 0;
  virtual void CalcSetDt(double dt) = 0;  // 1e100: none
  // The channel's value with 7 significant digits as its text.
  virtual void CalcEvaluate(int k, char* text, int size) = 0;
  virtual const char* CalcUnit(int k) = 0;
  virtual const char* CalcLabel(int k) = 0;
  virtual const char* InputLabel(int channel) = 0;
  // The channel's name without its number; empty when it has none.
  virtual const char* InputName(int) { return ""; }
  virtual const char* LinearisationUnit(int channel) = 0;
  // The channel's current reading (its published value).
  virtual void CurrentReading(int channel, SampleValue* out) = 0;
  virtual int DisplayWidth(int channel) = 0;
  virtual char DecimalSeparator() = 0;
};
LoggerHost* SetLoggerHost(LoggerHost* host);
LoggerHost* LoggerData();

// ---------------------------------------------------------------------------
// Creation

// The column list from the slots taken for the view (TakeViewSet's result):
// when none remains the first input channel of the mask is the only column.
// Returns the column count; 0 when the mask is empty (no window).
int SetLoggerColumns(const ViewChannelSlot* taken, int count, uint32_t mask);

struct LoggerMetrics {
  int clientWidth, clientHeight;
  int timeTextWidth;  // width of "00:00:000"
  int sampleWidth;    // width of the widest value sample text
  int lineHeight;
};
// Widths, visible columns, spread and rows. At least one column is visible
// and at least one row is laid out however small the window.
void LayoutLogger(const LoggerMetrics& m);

// Rows and their frames on the table, y in client pixels. Row r's text is
// drawn from LoggerRowTop(r) down over the font's line height; its frame (the
// white frame that erases the cursor, or the cursor's dotted one) has its top
// line at LoggerFrameTop(r), the line above the text, and its bottom line at
// LoggerFrameBottom(r), the line below it. The frames thus never cover the
// text: a comma's tail or a 'p' reaches into the lowest lines of the text,
// and a frame over them made a decimal comma read as a point.
int LoggerRowTop(int row);
int LoggerFrameTop(int row);
int LoggerFrameBottom(int row);

// File mode: the page around the cursor's record when another view placed
// it, the vertical scroll range and position (returned). Live mode: cursor
// not placed, no scroll bar.
int32_t PlaceLoggerPage();

// ---------------------------------------------------------------------------
// Scrolling and the cursor

// ViewPosition = min(ViewPosition, max(0, |record count| - rows)).
void ClampViewPosition();
int32_t AbsRecordCount();
// Scroll bar position of ViewPosition.
int32_t LoggerScrollPos();

enum : int {
  kLogLineUp = 0,
  kLogLineDown = 1,
  kLogPageUp = 2,
  kLogPageDown = 3,
  kLogThumb = 4,
  kLogTop = 5,
  kLogBottom = 6,
};
// Vertical scroll in file mode; true when ViewPosition changed (the cursor
// keeps its record while it stays on the page, unless a key scrolls).
bool ScrollLoggerRows(int code, int thumb);
// Horizontal scroll: line left/right (kLogLineUp/Down), page to 0 or the end,
// thumb; true when the first visible column changed.
bool ScrollLoggerColumns(int code, int thumb);
// Table row under a client y, clamped to 0 .. LastIndex.
int32_t LoggerRowAt(int y);
// Line scrolls of one wheel message: -3 .. 3, positive upwards.
int WheelLines(int delta);

// ---------------------------------------------------------------------------
// Selection

// Row bands (first, end row, end excluded) whose selected state changes when
// the selection becomes [start, end]; returns the count (0..2). Rows are
// relative to ViewPosition, within 0 .. LastIndex + 1.
struct RowBand {
  int32_t first, end;
};
int SelectionBands(int32_t start, int32_t end, RowBand* bands);
// Stores a new selection; the bands to repaint (may be 0 when unchanged).
int SetRowSelection(int32_t start, int32_t end, RowBand* bands);
bool RowSelected(int32_t row);
// The columns in column order for the list print; calculated channels get
// sub-value 1. Returns the count.
int GetLoggerColumns(ViewChannelSlot* out);

// ---------------------------------------------------------------------------
// Texts

// The first "." (or, when there is none, the first ",") becomes sep.
void ApplyDecimalSeparator(char* text, char sep);
// Time form of a page from one row's form-0 time text: 1 whole seconds, 2
// up to three fraction digits, 3 up to six, 4 longer.
int TimeFormOf(const char* form0, int timeMode);
// The date and time parts of a form-0 text for the header's cursor time.
void SplitCursorTime(const char* form0, int timeMode, char* date, int dateSize, char* time, int timeSize);

// One cell of the table (file mode input channel): blank for an empty or
// undecodable field, " ---" for no value, else the value padded to the
// family's text width with a blank and the prefix letter.
void FileCellText(SampleValue v, int width, int valueTextWidth, char sep, char* out, int size);
// One live cell: the stored text, a blank unless four columns are visible,
// and the prefix letter of the stored function.
void LiveCellText(const char* stored, int range, int visibleColumns, char sep, char* out, int size);
// A calculated cell: the value, and a blank and the prefix letter when the
// exponent becomes one.
void CalcCellText(const char* value, char* out, int size);

// The unit of an input channel for the header and the export: the function
// last shown (or the reading's own when none), without its prefix letter,
// and the coupling. Empty when the reading is empty.
void InputUnitText(const SampleValue& current, int function, const char* linUnit, char* out, int size);
// Power of ten of a function's range prefix (0 for the linearisation table).
int RangeExponent(int range);
// One export cell of an input channel: " " for an empty or no-value field,
// else the trimmed value with "E<exp>" so that it reads in the base unit.
void ExportCellText(SampleValue v, int width, char sep, char* out, int size);

// The painted rows' plan: which channels feed the calculated columns.
int32_t VisibleCalcMask();
int32_t AllCalcMask();

// The header's column groups: consecutive visible columns of one channel.
struct HeaderGroup {
  int first, last;  // visible column indices (0 = the first visible)
  int channel;
};
int HeaderGroups(HeaderGroup* groups, int capacity);
// The head of an input channel's column group `room` pixels wide: its label
// with the number, or its name alone when the label is wider than the room
// and the channel has a name (cut to the room, the label would keep the
// number and lose the name: "Channel1:."). `width` measures the first n
// characters of a text.
void InputHeadLabel(int channel, int room, TextMeasure width, void* context, char* out, int size);

// The hint row of a client y in the table, or -1.
int HintRowAt(int y);
// The visible column of an x in the header panel, or -1.
int HintColumnAt(int x);

// ---------------------------------------------------------------------------
// The page as the table paints it

enum : int { kLoggerCellSize = 40 };
struct LoggerRow {
  int32_t HasTime;  // 0: the row is copied blank
  int32_t Selected;
  char TimeText[52];
  char Cells[kLoggerMaxColumns][kLoggerCellSize];  // the visible columns
};
struct LoggerPage {
  int32_t RowCount;  // rows of the page (LoggerLayout::Rows)
  int32_t Form;      // time form of the page (1..4)
  int32_t ValueTextWidth;
  LoggerRow Rows[kLoggerMaxRows];
};
enum : int { kPageOk = 0, kPageNotPainted = -1, kPageReadError = -2 };
// Rows, times, hints, trigger row and LastIndex of the page shown now. A
// read error ends the page (command 1004 is posted); a failed running
// state paints nothing.
int BuildLoggerPage(LoggerPage* page);
// Step after the page: in live mode the cursor follows the newest row.
void FollowNewestRow();
// Start of the row frames: the cursor within 0 .. LastIndex; then the
// cursor time. Returns the cursor row to frame, or -1.
int32_t ClampCursorRow();
