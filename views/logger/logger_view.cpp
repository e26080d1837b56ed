/*
 * Turns records or live samples into the logger's page of texts and keeps its geometry, scrolling
 * and selection. The columns are set first, LayoutLogger derives sizes and row count from them,
 * PlaceLoggerPage fits the position to the recording, and BuildLoggerPage fills the rows;
 * FollowNewestRow and ClampCursorRow then fit the cursor to what was filled. All of them work on
 * the one layout from Logger() and on the row cursor and view position shared with other views,
 * and read data through the installed host. Nothing here draws: the scroll and selection functions
 * report whether or where a repaint is needed.
 */
#include "views/logger/logger_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/formula/calc_channels.h"
#include "core/model/sample_text.h"
#include "core/model/time_base.h"
#include "views/common/view_state.h"

namespace {

// Not owned: replacing it deletes nothing, and SetLoggerHost hands the old one back so that a
// caller can restore it. Null until one is set, which the functions using it check.
LoggerHost* g_host = nullptr;

// Pixel lines of a row besides its text: the frames' line above it and the
// one below it.
constexpr int kFrameLines = 2;

// Nearest integer, halves up.
int32_t RoundHalfUp(double x) { return static_cast<int32_t>(std::floor(x + 0.5)); }

// Bounded copy; the export calls it for every cell, so no printf here.
void Copy(char* out, int size, const char* text) {
  if (size <= 0) return;
  size_t n = 0;
  // Stops one character short of the size to keep room for the zero: size 4 and "12345" give
  // "123". A null text gives an empty string.
  if (text)
    while (n + 1 < static_cast<size_t>(size) && text[n]) ++n;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// Calculated channels are numbered after the inputs; Channel - kInputChannels is their index in
// the host's Calc calls.
bool IsCalc(const ViewChannelSlot& s) { return s.Channel >= kInputChannels; }

// The linearisation-table pseudo-function: the last measuring function.
bool IsLutRange(int range) { return range == FunctionEntryCount() - 1; }

// The first character of a function's unit is its prefix letter, the unit proper follows. An
// unknown range gives a blank.
char PrefixLetter(int range) {
  const FunctionEntry* f = FunctionRow(range);
  return f ? f->Unit[0] : ' ';
}

void TrimBlanks(char* text) {
  char* p = text;
  while (*p == ' ') ++p;
  size_t n = std::strlen(p);
  while (n > 0 && p[n - 1] == ' ') --n;
  // Source and target overlap in the same buffer, so this has to be memmove.
  std::memmove(text, p, n);
  text[n] = 0;
}

}  // namespace

LoggerLayout& Logger() {
  static LoggerLayout* layout = new LoggerLayout();
  return *layout;
}

LoggerHost* SetLoggerHost(LoggerHost* host) {
  LoggerHost* old = g_host;
  g_host = host;
  return old;
}
LoggerHost* LoggerData() { return g_host; }

// ---------------------------------------------------------------------------
// Creation

int SetLoggerColumns(const ViewChannelSlot* taken, int count, uint32_t mask) {
  LoggerLayout& L = Logger();
  L.ChannelMask = mask;
  L.ColumnCount = 0;
  // Slots beyond kLoggerMaxColumns are dropped.
  for (int i = 0; i < count && i < kLoggerMaxColumns; ++i) L.Columns[L.ColumnCount++] = taken[i];
  // With no slot taken the lowest channel of the mask gets the only column: mask 6 gives channel
  // 1. With an empty mask the count stays 0.
  if (L.ColumnCount == 0) {
    for (int c = 0; c < kInputChannels; ++c)
      if (mask & (1u << c)) {
        L.Columns[0] = {c, 1, 1};
        L.ColumnCount = 1;
        break;
      }
  }
  // The unused entries are reset so that no slot of an earlier view remains behind the count.
  for (int i = L.ColumnCount; i < kLoggerMaxColumns; ++i) L.Columns[i] = {0, 1, 0};
  return L.ColumnCount;
}

// Needs the columns set before, since their count limits the visible ones. Example: client width
// 500, time text 96 and sample 74 give a time column of 120 and columns of 80; (500 - 120 - 6) /
// 80 = 4 fit. With three columns, each may widen by 380 / 3 - 80 = 46 pixels, up to
// kLoggerMaxSpread.
void LayoutLogger(const LoggerMetrics& m) {
  LoggerLayout& L = Logger();
  L.TimeColumnWidth = m.timeTextWidth + 24;
  L.BaseColumnWidth = m.sampleWidth + 6;
  // Width and row height are kept at 1 or more because they are divisors here and in the hit
  // tests.
  if (L.BaseColumnWidth < 1) L.BaseColumnWidth = 1;
  L.ColumnWidth = L.BaseColumnWidth;
  L.RowHeight = (m.lineHeight > 0 ? m.lineHeight : 1) + kFrameLines;
  int visible = (m.clientWidth - L.TimeColumnWidth - 6) / L.ColumnWidth;
  if (visible > kLoggerMaxColumns) visible = kLoggerMaxColumns;
  if (visible > L.ColumnCount) visible = L.ColumnCount;
  // A window narrower than the time column and one column still shows one
  // column (cut at the edge); the spread below divides by this count.
  if (visible < 1) visible = 1;
  L.VisibleColumns = visible;
  // The old column position may lie outside the new range, so it starts again at the first column.
  L.HorzPos = 0;
  int spread = (m.clientWidth - L.TimeColumnWidth) / visible - L.ColumnWidth;
  if (spread < 0) spread = 0;
  if (spread > kLoggerMaxSpread) spread = kLoggerMaxSpread;
  L.Spread = spread;
  L.ColumnWidth += spread;
  // The 2 pixels are the space above the first row that LoggerRowTop adds.
  int rows = (m.clientHeight - 2) / L.RowHeight;
  if (rows > kLoggerMaxRows) rows = kLoggerMaxRows;
  if (rows < 1) rows = 1;
  L.Rows = rows;
}

// With a row height of 18, row 3 has its text at 56 and its frame lines at 55 and 72; the frame of
// row 4 begins at 73, so neighbouring frames never share a pixel line.
int LoggerRowTop(int row) { return row * Logger().RowHeight + 2; }
int LoggerFrameTop(int row) { return LoggerRowTop(row) - 1; }
int LoggerFrameBottom(int row) { return LoggerRowTop(row) + Logger().RowHeight - kFrameLines; }

int32_t AbsRecordCount() {
  LoggerHost* h = LoggerData();
  if (!h) return 0;
  const int32_t n = h->RecordCount();
  // A negative count is taken by its size.
  return n < 0 ? -n : n;
}

void ClampViewPosition() {
  // The last page is kept full: 100 records and 20 rows allow positions 0 to 80. With fewer
  // records than rows only 0 is left.
  int32_t top = AbsRecordCount() - Logger().Rows;
  if (top < 0) top = 0;
  if (ViewPosition() > top) ViewPosition() = top;
  if (ViewPosition() < 0) ViewPosition() = 0;
}

int32_t LoggerScrollPos() {
  const LoggerLayout& L = Logger();
  const int32_t span = AbsRecordCount() - L.Rows;
  if (L.ScrollMax <= 0 || span <= 0) return 0;
  if (ViewPosition() > span) return L.ScrollMax;
  // Maps 0 .. span onto 0 .. ScrollMax: with span 4000 and ScrollMax 1000, position 2000 gives
  // 500. Computed in double, as the product could overflow 32 bits in a long recording.
  return RoundHalfUp(static_cast<double>(ViewPosition()) / span * L.ScrollMax);
}

// Must follow LayoutLogger, whose row count it uses.
int32_t PlaceLoggerPage() {
  LoggerLayout& L = Logger();
  RowCursorState& c = RowCursor();
  LoggerHost* h = LoggerData();
  L.ScrollMax = 0;
  if (!h || !h->FileMode()) {
    // Live data has no scroll range; an unplaced cursor lets FollowNewestRow keep it on the newest
    // row.
    c.Placed = 0;
    c.OwnerView = kOwnerLogger;
    return 0;
  }
  c.Placed = 1;
  // Coming from another view, the record under the cursor is kept and moved to the middle of the
  // page. Record 995 of 1000 with 20 rows asks for first record 985, which the clamp lowers to
  // 980; the cursor row is therefore computed after the clamp, here 15.
  if (c.OwnerView != kOwnerNone && c.OwnerView != kOwnerLogger) {
    const int32_t r = ViewPosition() + c.RecordOffset;
    int32_t first = r - L.Rows / 2;
    ViewPosition() = first > 0 ? first : 0;
    ClampViewPosition();
    c.Index = c.RecordOffset = r - ViewPosition();
  }
  const int32_t span = AbsRecordCount() - L.Rows;
  // A range of 0 means that all records fit, and it switches row scrolling off.
  L.ScrollMax = span > 0 ? (span < kLoggerScrollMax ? span : kLoggerScrollMax) : 0;
  c.OwnerView = kOwnerLogger;
  return LoggerScrollPos();
}

// ---------------------------------------------------------------------------
// Scrolling

bool ScrollLoggerRows(int code, int thumb) {
  LoggerLayout& L = Logger();
  LoggerHost* h = LoggerData();
  // False means that nothing moved and no repaint is needed, here and at the end.
  if (!h || !h->FileMode() || L.ScrollMax <= 0) return false;
  const int32_t n = AbsRecordCount(), rows = L.Rows;
  const int32_t old = ViewPosition();
  int32_t p = old;
  switch (code) {
    case kLogLineUp:
      if (p > 0) --p;
      break;
    case kLogLineDown:
      if (p < n - rows) ++p;
      break;
    case kLogPageUp: p = p < rows ? 0 : p - rows; break;
    // Tested before adding so that the last page stays full: with 100 records and 20 rows, 70 goes
    // to 80, not 90.
    case kLogPageDown: p = p > n - 2 * rows ? n - rows : p + rows; break;
    // The reverse of LoggerScrollPos; a thumb at ScrollMax reaches the last page exactly, even
    // where one thumb step covers several records.
    case kLogThumb: p = RoundHalfUp(static_cast<double>(thumb) / L.ScrollMax * (n - rows)); break;
    case kLogTop: p = 0; break;
    case kLogBottom: p = n - rows; break;
    default: return false;
  }
  if (p > n - rows) p = n - rows;
  if (p < 0) p = 0;
  ViewPosition() = p;
  ClampViewPosition();
  p = ViewPosition();
  if (p == old) return false;
  // The cursor stays on its record while that is still on the page: scrolling down 3 moves it from
  // row 10 to row 7. If the record leaves the page, the cursor keeps its row and so comes to
  // another record. During key scrolling it is left alone here.
  if (!L.KeyScrolling) {
    RowCursorState& c = RowCursor();
    const int32_t d = p - old;
    if ((d >= 1 && c.Index >= d) || (d < 0 && c.Index - d < rows)) {
      c.Index -= d;
      c.RecordOffset = c.Index;
    }
    c.Placed = 1;
  }
  return true;
}

bool ScrollLoggerColumns(int code, int thumb) {
  LoggerLayout& L = Logger();
  const int32_t m = L.ColumnCount - L.VisibleColumns;
  int32_t p = L.HorzPos;
  switch (code) {
    case kLogLineUp:
      if (p > 0) --p;
      break;
    case kLogLineDown:
      if (p < m) ++p;
      break;
    case kLogPageUp:
    case kLogTop: p = 0; break;
    case kLogPageDown:
    case kLogBottom: p = m; break;
    case kLogThumb:
      // A thumb outside the range is ignored, not clamped.
      if (thumb >= 0 && thumb <= m) p = thumb;
      break;
    default: return false;
  }
  // The lower bound comes last: without columns m is 0 - 1 = -1, and the position must still end
  // at 0.
  if (p > m) p = m;
  if (p < 0) p = 0;
  if (p == L.HorzPos) return false;
  L.HorzPos = p;
  return true;
}

int32_t LoggerRowAt(int y) {
  const LoggerLayout& L = Logger();
  int32_t row = (y - 2) / L.RowHeight;
  if (y < 2) row = 0;
  const int32_t last = RowCursor().LastIndex;
  // Limited to the rows the last page filled. On an empty page LastIndex is -1, and the next test
  // brings the result back to 0.
  if (row > last) row = last;
  if (row < 0) row = 0;
  return row;
}

int WheelLines(int delta) {
  // One wheel notch is 120. Smaller turns give 0 and are not summed up; 240 gives 2 lines, 600 is
  // cut to 3.
  int n = delta / 120;
  if (n > 3) n = 3;
  if (n < -3) n = -3;
  return n;
}

// ---------------------------------------------------------------------------
// Selection

namespace {

int32_t ClampRel(int32_t record) {
  // Gives the page row of a record, with -1 for anything above the page or no selection and one
  // past the last filled row for anything below. Ends outside the page thus keep their order and
  // can still be compared.
  int32_t r = record < 0 ? -1 : record - ViewPosition();
  const int32_t hi = RowCursor().LastIndex + 1;
  if (r < -1) r = -1;
  if (r > hi) r = hi;
  return r;
}

// Takes the ends in either order and returns rows first .. end - 1 within the filled part of the
// page; equal ends give an empty band.
RowBand Band(int32_t a, int32_t b) {
  const int32_t hi = RowCursor().LastIndex + 1;
  int32_t lo = a < b ? a : b, up = a < b ? b : a;
  if (lo < 0) lo = 0;
  if (up < 0) up = 0;
  if (lo > hi) lo = hi;
  if (up > hi) up = hi;
  return {lo, up};
}

}  // namespace

// Finds the rows to repaint when the selection changes: those between the old and new low ends and
// those between the old and new high ends. From 2 .. 5 to 2 .. 8 at position 0 only rows 6 to 8
// come out. The bands may overlap or hold unchanged rows, but no changed row is left out. `bands`
// needs room for two.
int SelectionBands(int32_t start, int32_t end, RowBand* bands) {
  const LoggerLayout& L = Logger();
  if (start == L.SelStart && end == L.SelEnd) return 0;
  const int32_t os = ClampRel(L.SelStart), oe = ClampRel(L.SelEnd);
  const int32_t ns = ClampRel(start), ne = ClampRel(end);
  const int32_t oldLow = os < oe ? os : oe, oldHigh = os < oe ? oe : os;
  const int32_t newLow = ns < ne ? ns : ne, newHigh = ns < ne ? ne : ns;
  int count = 0;
  RowBand a = Band(oldLow, newLow);
  if (a.end > a.first) bands[count++] = a;
  // The high ends belong to the selection, hence the + 1 for a band whose end does not.
  RowBand b = Band(oldHigh + 1, newHigh + 1);
  if (b.end > b.first) bands[count++] = b;
  return count;
}

int SetRowSelection(int32_t start, int32_t end, RowBand* bands) {
  // The bands compare against the stored selection, so they must be found before it is
  // overwritten.
  const int count = SelectionBands(start, end, bands);
  Logger().SelStart = start;
  Logger().SelEnd = end;
  return count;
}

bool RowSelected(int32_t row) {
  const LoggerLayout& L = Logger();
  // The ends are record numbers, not rows, so the selection stays on its records when the page
  // scrolls. A negative end means none.
  if (L.SelMode == kSelectNone || L.SelStart < 0 || L.SelEnd < 0) return false;
  const int32_t n = ViewPosition() + row;
  const int32_t lo = L.SelStart < L.SelEnd ? L.SelStart : L.SelEnd;
  const int32_t hi = L.SelStart < L.SelEnd ? L.SelEnd : L.SelStart;
  return n >= lo && n <= hi;
}

int GetLoggerColumns(ViewChannelSlot* out) {
  const LoggerLayout& L = Logger();
  for (int i = 0; i < L.ColumnCount; ++i) {
    out[i] = L.Columns[i];
    // A calculated channel has a single value, so its sub value is set to 1. `out` must hold
    // ColumnCount entries.
    if (IsCalc(out[i])) out[i].SubValue = 1;
  }
  return L.ColumnCount;
}

// ---------------------------------------------------------------------------
// Texts

void ApplyDecimalSeparator(char* text, char sep) {
  // Only the first point, or without one the first comma, is replaced. A separator of 0 leaves the
  // text alone.
  char* p = std::strchr(text, '.');
  if (!p) p = std::strchr(text, ',');
  if (p && sep) *p = sep;
}

namespace {

// The part of a form-0 text that the form and the cursor time look at: in
// time mode 0 after the first "-" and its blanks, in time mode 1 after the
// date.
const char* TimePart(const char* form0, int timeMode) {
  if (timeMode == 0) {
    const char* dash = std::strchr(form0, '-');
    if (!dash) return form0;
    const char* p = dash + 1;
    while (*p == ' ') ++p;
    return p;
  }
  const char* blank = std::strchr(form0, ' ');
  return blank ? blank + 1 : form0;
}

}  // namespace

int TimeFormOf(const char* form0, int timeMode) {
  // The form follows from the length of the time part alone: 8 characters give form 1, 12 give 2,
  // 13 give 3 and 16 give 4.
  const size_t n = std::strlen(TimePart(form0, timeMode));
  if (n > 15) return 4;
  if (n >= 13) return 3;
  if (n >= 9) return 2;
  return 1;
}

void SplitCursorTime(const char* form0, int timeMode, char* date, int dateSize, char* time, int timeSize) {
  const char* t = TimePart(form0, timeMode);
  // The same pointer back means that no separator was found: the whole text is time and the date
  // stays empty.
  if (t == form0) {
    Copy(date, dateSize, "");
  } else {
    // The date part: what comes before the time without the separator.
    int n = static_cast<int>(t - form0);
    while (n > 0 && (form0[n - 1] == ' ' || (timeMode == 0 && form0[n - 1] == '-'))) --n;
    if (n >= dateSize) n = dateSize - 1;
    if (n < 0) n = 0;
    std::memcpy(date, form0, static_cast<size_t>(n));
    date[n] = 0;
  }
  Copy(time, timeSize, t);
}

void FileCellText(SampleValue v, int width, int valueTextWidth, char sep, char* out, int size) {
  if (v.State == kStateEmpty) {
    Copy(out, size, "");
    return;
  }
  if (v.State == kStateNoValue) {
    Copy(out, size, " ---");
    return;
  }
  // Fills v.Text, which is why the reading is taken by value: the caller's stays unchanged.
  FormatSampleValue(v, width);
  char text[kLoggerCellSize];
  // A table reading has no prefix letter to append.
  if (IsLutRange(v.Range)) {
    Copy(text, sizeof text, v.Text);
  } else {
    // Values are padded to one width so that the prefix letters stand under each other: at width
    // 6, "1.23" gets two blanks before the separating one.
    int w = valueTextWidth;
    if (w < 0) w = 0;
    if (w > 24) w = 24;
    std::snprintf(text, sizeof text, "%-*s %c", w, v.Text, PrefixLetter(v.Range));
  }
  ApplyDecimalSeparator(text, sep);
  Copy(out, size, text);
}

void LiveCellText(const char* stored, int range, int visibleColumns, char sep, char* out, int size) {
  char text[kLoggerCellSize];
  // With four columns the blank before the prefix letter is dropped, which makes each cell one
  // character shorter.
  if (visibleColumns == 4)
    std::snprintf(text, sizeof text, "%s%c", stored, PrefixLetter(range));
  else
    std::snprintf(text, sizeof text, "%s %c", stored, PrefixLetter(range));
  ApplyDecimalSeparator(text, sep);
  Copy(out, size, text);
}

void CalcCellText(const char* value, char* out, int size) {
  char text[kLoggerCellSize];
  Copy(text, sizeof text, value);
  const char prefix = ExpToPrefix(text);
  if (prefix) {
    // Measured after ExpToPrefix has had the text. Blank, letter and zero need three bytes; a text
    // without that room stays without the letter.
    const size_t n = std::strlen(text);
    if (n + 2 < sizeof text) {
      text[n] = ' ';
      text[n + 1] = prefix;
      text[n + 2] = 0;
    }
  }
  Copy(out, size, text);
}

void InputUnitText(const SampleValue& current, int function, const char* linUnit, char* out, int size) {
  // Emptied first, so that the early return leaves a valid string.
  Copy(out, size, "");
  if (current.State == kStateEmpty) return;
  // A negative function means that none is known, and the range of the current reading serves
  // instead.
  if (function < 0) function = current.Range;
  char unit[kLoggerCellSize] = "";
  if (IsLutRange(function)) {
    Copy(unit, sizeof unit, linUnit);
  } else {
    const FunctionEntry* f = FunctionRow(function);
    // Skips the prefix letter: a unit "mV" gives "V".
    if (f && f->Unit[0]) Copy(unit, sizeof unit, f->Unit + 1);
  }
  const char* coupling = current.Coupling == 'A' ? " AC" : current.Coupling == 'D' ? " DC" : current.Coupling == 'C' ? " AD" : "";
  std::snprintf(out, static_cast<size_t>(size), "%s%s", unit, coupling);
}

int RangeExponent(int range) {
  const FunctionEntry* f = FunctionRow(range);
  const ChannelModelState& m = ChannelModel();
  // Cases without a known quantity give 0, which the export takes as no exponent.
  if (!f || IsLutRange(range) || !m.Quantities || f->Quantity < 0 || f->Quantity >= m.QuantityCount) return 0;
  // A base power of 0 and a prefix of -1 give -3, the power of ten by which the displayed number
  // counts.
  return m.Quantities[f->Quantity].BasePower + 3 * f->Prefix;
}

void ExportCellText(SampleValue v, int width, char sep, char* out, int size) {
  // A blank instead of nothing, so that the field is not empty between its tabs.
  if (v.State < kStateValid) {
    Copy(out, size, " ");
    return;
  }
  FormatSampleValue(v, width);
  char text[kLoggerCellSize];
  Copy(text, sizeof text, v.Text);
  TrimBlanks(text);
  // A zero reading gets no exponent, since scaling does not change it.
  if (!IsLutRange(v.Range) && v.State == kStateValid && v.Mantissa != 0) {
    const int e = RangeExponent(v.Range);
    if (e != 0) {
      // "E" and the exponent (at most two digits: -24 .. 24).
      size_t n = std::strlen(text);
      // Room for "E", a sign, two digits and the zero. An exponent of -6 adds "E-6", one of 12
      // adds "E12".
      if (n + 5 < sizeof text) {
        const int a = e < 0 ? -e : e;
        text[n++] = 'E';
        if (e < 0) text[n++] = '-';
        if (a >= 10) text[n++] = static_cast<char>('0' + a / 10 % 10);
        text[n++] = static_cast<char>('0' + a % 10);
        text[n] = 0;
      }
    }
  }
  ApplyDecimalSeparator(text, sep);
  if (!text[0]) Copy(text, sizeof text, " ");
  Copy(out, size, text);
}

namespace {

// Collects what the calculated columns in the given stretch need, so that callers prepare only
// those inputs and running values.
int32_t CalcMaskOf(int first, int count) {
  const LoggerLayout& L = Logger();
  LoggerHost* h = LoggerData();
  int32_t mask = 0;
  if (!h) return 0;
  for (int i = first; i < first + count && i < L.ColumnCount; ++i)
    if (IsCalc(L.Columns[i])) {
      const int32_t m = h->CalcInputMask(L.Columns[i].Channel - kInputChannels);
      // A negative mask would set the high bits and ask for running values that nobody needs.
      if (m > 0) mask |= m;
    }
  return mask;
}

}  // namespace

// The page evaluates just the columns in sight; the export goes through all of them.
int32_t VisibleCalcMask() { return CalcMaskOf(Logger().HorzPos, Logger().VisibleColumns); }
int32_t AllCalcMask() { return CalcMaskOf(0, Logger().ColumnCount); }

int HeaderGroups(HeaderGroup* groups, int capacity) {
  const LoggerLayout& L = Logger();
  int count = 0;
  for (int i = 0; i < L.VisibleColumns && L.HorzPos + i < L.ColumnCount; ++i) {
    const int channel = L.Columns[L.HorzPos + i].Channel;
    // Neighbouring columns of one channel share a head: channels 0, 0, 0, 3 give the groups 0 .. 2
    // and 3 .. 3. Positions count from the first visible column, so a channel scrolled partly out
    // keeps a shorter head.
    if (count > 0 && groups[count - 1].channel == channel && groups[count - 1].last == i - 1) {
      groups[count - 1].last = i;
      continue;
    }
    if (count >= capacity) break;
    groups[count++] = {i, i, channel};
  }
  return count;
}

void InputHeadLabel(int channel, int room, TextMeasure width, void* context, char* out, int size) {
  if (size <= 0) return;
  LoggerHost* host = LoggerData();
  out[0] = 0;
  if (!host) return;
  // Both texts may share one buffer of the host's: the label is copied first.
  std::snprintf(out, static_cast<size_t>(size), "%s", host->InputLabel(channel));
  // The shorter name is used only when the label is too wide and the name is not empty; otherwise
  // the label stays.
  if (width(context, out, static_cast<int>(std::strlen(out))) <= room) return;
  const char* name = host->InputName(channel);
  if (name && name[0]) std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

int HintRowAt(int y) {
  const LoggerLayout& L = Logger();
  // Tested before dividing, because (1 - 2) / 18 rounds to 0 and would hit the first row.
  if (y < 2) return -1;
  const int r = (y - 2) / L.RowHeight;
  return r < L.HintCount ? r : -1;
}

int HintColumnAt(int x) {
  const LoggerLayout& L = Logger();
  const int left = L.TimeColumnWidth + L.Spread;
  if (x < left) return -1;
  const int c = (x - left) / L.ColumnWidth;
  return c < L.VisibleColumns && L.HorzPos + c < L.ColumnCount ? c : -1;
}

// ---------------------------------------------------------------------------
// The page

namespace {

// What stays the same over a page, and in lastTime the time of the row before, from which the next
// interval is taken.
struct PageRun {
  LoggerHost* h;
  bool file;
  int32_t mask;
  double lastTime;
};

void FillCalcInputs(PageRun& run, int liveSample) {
  LoggerHost* h = run.h;
  for (int c = 0; c < kInputChannels; ++c) {
    // In a recording RecordValue refers to the record read last, so ReadRecord has to come first.
    // A needed input that is not among the shown channels is still set, to no value, or the
    // reading of an earlier row would stay in its slot.
    if (!(run.mask & (1 << c))) continue;
    SampleValue v = {};
    v.Value = kNoValueNumber;
    if (Logger().ChannelMask & (1u << c)) {
      if (run.file)
        h->RecordValue(c, 1, &v);
      else
        h->LiveValue(liveSample, c, 1, &v);
    }
    h->CalcSetInput(c, v);
  }
}

// First live sample shown: rows before the newest time.
int FirstLiveSample(LoggerHost* h, int rows) {
  int k = 0;
  for (int i = 1; i <= kLoggerMaxRows; ++i)
    if (h->LiveTime(i - 1) >= 0) k = i;
  const int s0 = k - rows;
  return s0 > 0 ? s0 : 0;
}

}  // namespace

int BuildLoggerPage(LoggerPage* page) {
  LoggerLayout& L = Logger();
  RowCursorState& cursor = RowCursor();
  LoggerHost* h = LoggerData();
  // Times, trigger row and cursor limits are reset before the first return, so that an unpainted
  // page leaves nothing of the previous one behind.
  cursor.LastIndex = -1;
  L.CursorTime = -1.0;
  for (double& t : L.RowTimes) t = -1.0;
  L.TriggerRow = -1;
  page->RowCount = L.Rows;
  page->Form = 1;
  page->ValueTextWidth = ChannelModel().TextWidth;
  for (int r = 0; r < kLoggerMaxRows; ++r) page->Rows[r].HasTime = 0;
  if (!h) return kPageNotPainted;
  const bool file = h->FileMode() != 0;
  const int timeMode = TimeDisplayMode();
  const int s0 = file ? 0 : FirstLiveSample(h, L.Rows);

  // First pass: the time form of the page and the hint texts.
  L.HintCount = 0;
  int form = 1;
  // The records are read twice because all rows share the longest time form on the page, which
  // must be known before the first time is written.
  for (int r = 0; r < L.Rows; ++r) {
    double t;
    if (file) {
      const int got = h->ReadRecord(ViewPosition() + r);
      // This only ends the pass; the second pass decides what the function returns.
      if (got < 0) {
        h->PostCloseData();
        break;
      }
      if (got == 0) break;
      t = h->RecordTime();
    } else {
      if (s0 + r >= kLoggerMaxRows) break;
      t = h->LiveTime(s0 + r);
    }
    if (t < 0) break;
    const char* text = FormatTime(t, nullptr, 0);
    if (L.HintCount < kLoggerMaxHints) Copy(L.Hints[L.HintCount++], kLoggerHintSize, text);
    const int f = TimeFormOf(text, timeMode);
    if (f > form) form = f;
    // No form is higher, so the remaining rows cannot change it.
    if (form == 4) break;
  }
  page->Form = form;

  PageRun run = {h, file, VisibleCalcMask(), kCalcNoValue};
  if (file) {
    // Any bit besides inputs and interval needs the running values up to the first row. The
    // interval alone needs only the time before that row, and plain inputs need neither.
    if (run.mask & ~(kCalcMaskInputs | kCalcMaskDt)) {
      if (!h->CalcStateAt(ViewPosition(), 1, &run.lastTime)) return kPageNotPainted;
    } else if (run.mask & kCalcMaskDt) {
      if (!h->CalcStateAt(ViewPosition(), 0, &run.lastTime)) return kPageNotPainted;
    }
  } else {
    h->CalcNoRunning();
  }

  const char sep = h->DecimalSeparator();
  for (int r = 0; r < L.Rows; ++r) {
    LoggerRow& row = page->Rows[r];
    row.Selected = RowSelected(r) ? 1 : 0;
    row.HasTime = 0;
    double t = -1.0;
    const int sample = s0 + r;
    if (file) {
      const int32_t n = ViewPosition() + r;
      if (h->TriggerFired() && n == h->TriggerRecord()) L.TriggerRow = r;
      const int got = h->ReadRecord(n);
      if (got < 0) {
        h->PostCloseData();
        return kPageReadError;
      }
      if (got > 0) {
        t = h->RecordTime();
        if (run.mask & kCalcMaskDt) {
          double dt = kCalcNoValue;
          // An interval needs an earlier time and must not be negative: 10.0 followed by 10.5
          // gives 0.5, a step back gives no value.
          if (run.lastTime < kCalcNoValue && t - run.lastTime >= 0) dt = t - run.lastTime;
          h->CalcSetDt(dt);
          run.lastTime = t;
        }
      }
    } else if (sample < kLoggerMaxRows) {
      t = h->LiveTime(sample);
      if (t >= 0 && h->TriggerEnabled() && h->TriggerFired() && h->LiveTriggerMark(sample)) L.TriggerRow = r;
    }
    // The cells of such a row keep their old contents, so HasTime must be checked before they are
    // used.
    if (t < 0) continue;
    row.HasTime = 1;
    cursor.LastIndex = r;
    L.RowTimes[r] = t;
    Copy(row.TimeText, sizeof row.TimeText, FormatTime(t, nullptr, form));
    // Must come before the cells, because CalcEvaluate works on the inputs and the interval set
    // for this row.
    FillCalcInputs(run, sample);
    for (int i = 0; i < L.VisibleColumns; ++i) {
      char* cell = row.Cells[i];
      cell[0] = 0;
      // Without columns one is still laid out; its cell stays empty.
      if (L.HorzPos + i >= L.ColumnCount) continue;
      const ViewChannelSlot& col = L.Columns[L.HorzPos + i];
      if (IsCalc(col)) {
        char value[kLoggerCellSize];
        h->CalcEvaluate(col.Channel - kInputChannels, value, sizeof value);
        CalcCellText(value, cell, kLoggerCellSize);
      } else if (file) {
        SampleValue v = {};
        h->RecordValue(col.Channel, col.SubValue, &v);
        FileCellText(v, h->DisplayWidth(col.Channel), page->ValueTextWidth, sep, cell, kLoggerCellSize);
      } else {
        char stored[kLoggerCellSize] = "";
        int range = 0;
        h->LiveText(sample, col.Channel, col.SubValue, stored, sizeof stored, &range);
        LiveCellText(stored, range, L.VisibleColumns, sep, cell, kLoggerCellSize);
      }
    }
  }
  return kPageOk;
}

void FollowNewestRow() {
  RowCursorState& c = RowCursor();
  // Runs after the page is built, when LastIndex is known, and before ClampCursorRow takes the
  // cursor's time. A placed cursor is not moved.
  if (c.Placed == 0 && c.LastIndex != -1) c.Index = c.RecordOffset = c.LastIndex;
}

int32_t ClampCursorRow() {
  RowCursorState& c = RowCursor();
  LoggerLayout& L = Logger();
  if (c.LastIndex < 0)
    c.Index = c.RecordOffset = 0;
  else if (c.Index > c.LastIndex)
    c.Index = c.RecordOffset = c.LastIndex;
  // Taken after the row is limited, so that the time belongs to the row the cursor really stands
  // on; -1 means no time.
  L.CursorTime = c.Index >= 0 && c.Index < kLoggerRowTimeCount ? L.RowTimes[c.Index] : -1.0;
  return c.Index >= 0 && c.Index < L.Rows ? c.Index : -1;
}
