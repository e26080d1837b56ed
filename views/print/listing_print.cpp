/*
 * Chooses a reading listing's columns and rows and turns its records into printed lines. For each
 * row, PrintListingRecords reads a record, makes the time part, loads the calculated channels'
 * inputs and time step, evaluates or formats each column and passes the texts to PrintListingRow.
 * Rows must run in ascending order, because the time column, the running sums and the time step
 * carry state from one row to the next.
 */
#include "views/print/listing_print.h"

#include <cstdio>
#include <cstring>

#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "core/model/sample_text.h"
#include "views/print/event_list.h"
#include "views/print/listing_time.h"
#include "core/model/time_base.h"

namespace {

constexpr int kValueSize = 40;
constexpr int kEventRange = 43;

bool IsCalcColumn(const ListingColumn& c) { return c.slot.Channel >= kListingFirstCalc; }

void EmptySample(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  // A zeroed Value would read as a measured 0, so the no-value mark replaces it.
  v->Value = kCalcNoValue;
}

// The inputs the printed calculated channels read (bits 0..9), and whether
// one of them reads the time step.
int32_t PrintedCalcInputs(const ListingRun& run, LoggerHost* host, bool* dt) {
  int32_t mask = 0;
  for (int i = 0; i < run.count; ++i)
    if (IsCalcColumn(run.columns[i])) {
      const int32_t m = host->CalcInputMask(run.columns[i].slot.Channel - kListingFirstCalc);
      // A negative answer is left out: merged in, -1 would set every bit and mark all inputs and
      // the time step as read.
      if (m > 0) mask |= m;
    }
  *dt = (mask & kCalcMaskDt) != 0;
  return mask & kCalcMaskInputs;
}

}  // namespace

int DefaultListingColumns(uint32_t mask, int valueLines, ListingColumn* out) {
  int n = 0;
  for (int c = 0; c < kInputChannels && n < kListingMaxColumns; ++c) {
    if (!(mask & (1u << c))) continue;
    const int from = valueLines == 1 ? 1 : 0;
    // Sub-values stop at 2: five value lines still give columns 0 to 2, two give 0 and 1, and zero
    // gives an end of -1, so the loop adds nothing.
    const int to = valueLines == 1 ? 1 : (valueLines > 3 ? 2 : valueLines - 1);
    for (int s = from; s <= to && n < kListingMaxColumns; ++s) out[n++] = {{c, s, 1}, 0, 0};
  }
  return n;
}

bool SelectedListingRows(int32_t anchor, int32_t end, int32_t* first, int32_t* last) {
  if (anchor < 0 || end < 0) return false;
  *first = anchor < end ? anchor : end;
  *last = anchor < end ? end : anchor;
  return true;
}

void ListingOneValue(const SampleValue& sample, int digits, char decimal, char* out, int size) {
  if (sample.State != kStateValid) {
    std::snprintf(out, static_cast<size_t>(size), " ---");
    return;
  }
  if (sample.Range == kEventRange) {
    // The division's fraction is cut off, so a Value of 25 names kind 2.
    std::snprintf(out, static_cast<size_t>(size), "%s", EventKindName(static_cast<int>(sample.Value / 10)));
    return;
  }
  SampleValue v = sample;
  FormatSampleValue(v, digits);
  ApplyDecimalSeparator(v.Text, decimal);
  const FunctionEntry* f = FunctionRow(sample.Range);
  const char* unit = f ? f->Unit : "";
  while (*unit == ' ') ++unit;
  std::snprintf(out, static_cast<size_t>(size), "%s %s", v.Text, unit);
}

void ListingLegendUnit(int function, char coupling, const char* linUnit, char* out, int size) {
  char unit[16] = "";
  // The function table's last row is the linearisation table, whose unit comes from the caller;
  // null counts as empty.
  if (function == FunctionEntryCount() - 1) {
    std::snprintf(unit, sizeof unit, "%s", linUnit ? linUnit : "");
  } else if (const FunctionEntry* f = FunctionRow(function)) {
    // The test keeps an empty unit from being read past its end mark. A unit "mV" with coupling D
    // ends as "V DC".
    if (f->Unit[0]) std::snprintf(unit, sizeof unit, "%s", f->Unit + 1);
  }
  const char* suffix = coupling == 'A' ? " AC" : coupling == 'C' ? " ACDC" : coupling == 'D' ? " DC" : "";
  std::snprintf(out, static_cast<size_t>(size), "%s%s", unit, suffix);
}

int PrintListingRecords(LoggerHost* host, ListingSink* sink, const ListingRun& run) {
  const int32_t rows = run.last - run.first + 1;
  if (rows <= 0 || run.count <= 0) return kListingDone;
  bool anyCalc = false;
  for (int i = 0; i < run.count; ++i) anyCalc = anyCalc || IsCalcColumn(run.columns[i]);
  bool dt = false;
  const int32_t calcInputs = anyCalc ? PrintedCalcInputs(run, host, &dt) : 0;
  // The running sums start with the first printed record.
  if (anyCalc) host->CalcNoRunning();
  double lastTime = kCalcNoValue;

  ListingTimeColumn timeColumn;
  char texts[kListingMaxColumns][kValueSize];
  const char* values[kListingMaxColumns];
  int lengths[kListingMaxColumns];
  for (int i = 0; i < kListingMaxColumns; ++i) values[i] = texts[i];
  SampleValue samples[kListingMaxColumns];
  char timePart[16];
  int timeLength = 0;
  for (int32_t r = run.first; r <= run.last; ++r) {
    const int got = run.barMode && run.readBlock ? run.readBlock(r, run.context) : host->ReadRecord(r);
    if (got < 0) return kListingReadError;
    if (got == 0) break;
    double t = 0;
    if (run.barMode) {
      std::snprintf(timePart, sizeof timePart, "%02d.", static_cast<int>(r));
      timeLength = static_cast<int>(std::strlen(timePart));
    } else {
      t = host->RecordTime();
      timeLength = ListingTimePartAt(&timeColumn, t, run.decimal, timePart, sizeof timePart);
    }
    if (anyCalc) {
      // All input channels are set anew for each record, those no printed formula reads to no
      // value, so nothing from the row before lingers in an evaluation.
      for (int c = 0; c < kInputChannels; ++c) {
        SampleValue v;
        if (calcInputs & (1 << c))
          host->RecordValue(c, 1, &v);
        else
          EmptySample(&v);
        host->CalcSetInput(c, v);
      }
      if (dt) {
        // The first record has no predecessor: lastTime still equals kCalcNoValue and fails the
        // test, as does a time running backwards. Times 10.0 and 10.5 give no value, then 0.5.
        host->CalcSetDt(lastTime < kCalcNoValue && t - lastTime >= 0 ? t - lastTime : kCalcNoValue);
        lastTime = t;
      }
    }
    for (int i = 0; i < run.count; ++i) {
      const ViewChannelSlot& s = run.columns[i].slot;
      if (s.Channel >= kListingFirstCalc) {
        char value[kValueSize];
        host->CalcEvaluate(s.Channel - kListingFirstCalc, value, sizeof value);
        CalcCellText(value, texts[i], kValueSize);
        lengths[i] = static_cast<int>(std::strlen(texts[i]));
        continue;
      }
      SampleValue& v = samples[i];
      host->RecordValue(s.Channel, run.oneValue ? 0 : s.SubValue, &v);
      if (run.oneValue) {
        ListingOneValue(v, run.digits, run.decimal, texts[i], kValueSize);
        lengths[i] = static_cast<int>(std::strlen(texts[i]));
      } else {
        ListingFormatInput(&v, 0, run.digits);
      }
    }
    // The input values' texts once the whole row is formatted.
    if (!run.oneValue) {
      const ListingValueForm form = ListingValueFormOf(run.valueWidth, run.decimal);
      for (int i = 0; i < run.count; ++i)
        if (!IsCalcColumn(run.columns[i])) lengths[i] = ListingInputText(samples[i], form, texts[i], kValueSize);
    }
    if (PrintListingRow(sink, run.columns, run.count, timePart, timeLength, values, lengths) < 0) return kListingStopped;
    // Dividing before the last multiplication gives steps of ten: the eighth of 30 rows gives 70 /
    // 30 = 2, so 20 percent. The last row reports at most 90. The product is 64 bits wide so that
    // a long listing cannot overflow it.
    if (run.progress) run.progress(static_cast<int>((static_cast<int64_t>(r - run.first) * 10 / rows) * 10), run.context);
  }
  return kListingDone;
}
