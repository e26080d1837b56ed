/*
 * Computes the value panel beside the plot: its column layout, the minimum, mean and maximum
 * between the two cursors, the jump to an extreme value, and the cell texts. UpdateCursorStats and
 * SeekExtreme take their record range from CursorRecordRange and read the file record by record
 * through the host, feeding calculated channels their inputs before evaluating them. The
 * statistics stay in the one shared panel state together with the range they belong to, so an
 * unchanged range is not read again. FormatPanelStat turns them into text later, while the cursor
 * cells come from the plot's point buffers without any file access.
 */
#include "views/yt/yt_panel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/formula/calc_channels.h"
#include "core/model/sample_text.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "views/common/channel_scales.h"
#include "views/yt/yt_plot.h"

namespace {

// The one panel state, handed out by YtPanel(). StatsFirstRecord and StatsLastRecord name the
// range PanelStats was computed for; -1 in both means none.
YtPanelState g_panel;

// Weight that seeds a mean and bridges nothing: a lone value after a gap
// counts, but next to any real time span it vanishes.
constexpr double kSeedWeight = 1e-10;

// Running time-weighted mean of one trace: sum / weight is the result. prev and prevTime hold the
// last value and are meaningful just while hasPrev is set; a gap clears hasPrev so that no area is
// added across it.
struct MeanAccumulator {
  double sum = 0, weight = 0;
  bool hasPrev = false;
  double prev = 0, prevTime = 0;
};

void EmptyValue(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->State = kStateEmpty;
}

// Forces a cursor position into the point arrays, so a negative or too large one reads the first
// or last slot.
int32_t ClampPoint(int32_t p) {
  if (p < 0) return 0;
  return p < kYtPointSlots ? p : kYtPointSlots - 1;
}

// The last row of the function table is the linearisation pseudo-function; its unit comes from the
// channel's own table label.
bool IsLutRange(int range) { return range == FunctionEntryCount() - 1; }

// The first letter of the range's unit serves as its prefix; a blank keeps the cell's width when
// the range has no row.
char PrefixLetter(int range) {
  const FunctionEntry* f = FunctionRow(range);
  return f ? f->Unit[0] : ' ';
}

const char* UnitText(int range) {
  const FunctionEntry* f = FunctionRow(range);
  return f ? f->Unit : "";
}

int TextWidth() { return ChannelModel().TextWidth; }

// The channel's digit count (before a file sets it: the family's).
int DisplayWidth(int channel) {
  // A count of 0 means no digits are set for this channel yet.
  const int w = ChannelModel().DisplayDigits[channel];
  return w > 0 ? w : ChannelModel().Digits;
}

// The inputs of the record read last that the shown calculated traces need,
// from their mean fields; the others are empty.
void LoadCalcInputs(YtRecordSource* src, YtCalcSource* calc, uint32_t needed) {
  for (int c = 0; c < kInputChannels; ++c) {
    SampleValue v;
    EmptyValue(&v);
    if (needed & (1u << c)) {
      src->RecordValue(c, 1, &v);
      // A state below kStateValid counts as missing, so the calculation sees a uniformly empty
      // input.
      if (v.State < kStateValid) EmptyValue(&v);
    }
    calc->SetInput(c, v);
  }
}

uint32_t CalcInputsOfShownTraces(YtCalcSource* calc, uint32_t fileMask) {
  uint32_t u = 0;
  if (!calc) return 0;
  const YtRecorderState& s = YtState();
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    // Collects the inputs of every shown calculated trace, so that one load per record serves them
    // all.
    if (c >= kInputChannels) u |= static_cast<uint32_t>(calc->InputMask(c - kInputChannels));
  }
  // Keeps the inputs the file holds and, of those, the low ten bits.
  return u & fileMask & 0x3FF;
}

// The three sub-values of a trace's channel for the record read last: an
// input channel's fields (a missing minimum or maximum takes a valid mean),
// or a calculated channel's one result for all three.
void TraceValues(YtRecordSource* src, YtCalcSource* calc, int channel, SampleValue out[3]) {
  if (channel < kInputChannels) {
    for (int sv = 0; sv < 3; ++sv) src->RecordValue(channel, sv, &out[sv]);
    // The mean replaces a missing side just when it is valid itself, so a record holding nothing
    // but a mean still takes part in minimum and maximum.
    if (out[1].State == kStateValid) {
      if (out[0].State < kStateValid) out[0] = out[1];
      if (out[2].State < kStateValid) out[2] = out[1];
    }
    return;
  }
  SampleValue v;
  EmptyValue(&v);
  if (calc) calc->Evaluate(channel - kInputChannels, &v);
  out[0] = out[1] = out[2] = v;
}

}  // namespace

YtPanelState& YtPanel() { return g_panel; }

// Works from left to right, each column building on the edges before it, so the order of the
// assignments matters. NamesEnd clears the wider of the channel heading and the number-and-mark
// pair, and the statistics columns follow it.
void LayoutPanel(const YtPanelMetrics& m, YtPanelColumns* out) {
  YtPanelColumns c = {};
  c.RowTop = m.h + 3;
  c.RowHeight = m.h + 2;
  c.ColourX = m.sp;
  c.NumberX = 3 * m.sp;
  c.MarkX = c.NumberX + m.numberMark;
  const int32_t a = m.sp + m.channelHead, b = c.MarkX + m.mark;
  c.NamesEnd = (a > b ? a : b) + m.sp;
  c.StatX = c.NamesEnd + 2;
  c.StatWidth = m.v + m.sp;
  c.StatPitch = c.StatWidth + 3;
  c.BoxX = c.NamesEnd + m.sp;
  c.BoxY = (c.RowTop - m.h) / 2;
  c.BoxWidth = m.boxWidth;
  c.BoxHeight = m.h;
  c.HeadX = c.BoxX + c.BoxWidth + m.sp;
  c.HeadWidth = c.NamesEnd + c.StatPitch - c.HeadX - m.sp;
  // With NamesEnd 100, sp 8, v 40 and boxWidth 13, StatPitch is 51, HeadX 129 and HeadWidth 14. A
  // statHead of 60 widens the pitch to 129 - 100 + 60 + 8 = 97. StatsEnd must be computed after
  // this, as it uses the final pitch.
  if (c.HeadWidth < m.statHead) {
    // The head text does not fit beside the check box: widen the columns.
    c.HeadWidth = m.statHead;
    c.StatPitch = c.HeadX - c.NamesEnd + c.HeadWidth + m.sp;
  }
  c.StatsEnd = c.NamesEnd + 3 * c.StatPitch;
  c.CursorValX = c.StatsEnd + 2;
  c.TimeLineX = c.StatsEnd + m.sp;
  c.TimeLineWidth = m.timeLine + 4 * m.sp;
  c.Col2Sep = c.CursorValX + c.StatWidth;
  c.Col2X = c.Col2Sep + 2;
  c.Col2Width = 3 * m.x + c.StatWidth;
  c.Col3Sep = c.Col2X + c.Col2Width + 1;
  c.Col3X = c.Col2X + c.Col2Width + 3;
  *out = c;
}

// Returns the text's left edge, or -1 when the whole text does not fit its cell or would pass
// right. For x = 10, width = 50 and textWidth = 20 the result is 25 centred and 12 otherwise; a
// centred text of 60 would start at 5 and is refused.
int32_t PanelTextX(int32_t x, int32_t width, int32_t textWidth, bool centred, int32_t right) {
  const int32_t left = centred ? x + (width - textWidth) / 2 : x + 2;
  const int32_t end = left + textWidth;
  if (left < x || end > x + width || end > right) return -1;
  return left;
}

// Counts whole rows, at most count. With h = 16 (RowTop 19, RowHeight 18) and height 80, the rows
// end at 38, 56, 74 and 92, so three are shown.
int32_t PanelRowsShown(const YtPanelColumns& c, int32_t h, int32_t height, int32_t count) {
  int32_t rows = 0;
  while (rows < count && c.RowTop + 3 + rows * c.RowHeight + h <= height) ++rows;
  return rows;
}

void CursorRecordRange(int32_t* first, int32_t* last) {
  const RecorderBuffers& b = YtBuffers();
  // The cursors may stand in either order; the swap gives callers first <= last as long as the
  // point records ascend.
  int32_t lo = RowCursor().Index, hi = YtState().SecondCursor;
  if (lo > hi) {
    const int32_t t = lo;
    lo = hi;
    hi = t;
  }
  YtRecorderHost* host = YtHost();
  // YtPointRecord holds records relative to the view's start, so the view position is added to get
  // file records.
  const int32_t base = host ? host->ViewPosition() : ViewPosition();
  *first = base + b.YtPointRecord[ClampPoint(lo)];
  *last = base + b.YtPointRecord[ClampPoint(hi)];
}

void ClearPanelStats() {
  const YtRecorderState& s = YtState();
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t)
    for (SampleValue& v : g_panel.PanelStats[t]) EmptyValue(&v);
}

// Runs when the cursors or the check box change. It returns kStatsCurrent without reading when the
// range is the one already computed, and otherwise makes a single pass over the range for all
// traces at once.
int UpdateCursorStats(int statsOn, bool (*escapePressed)()) {
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode()) return kStatsCurrent;
  YtPanelState& p = g_panel;
  int32_t first, last;
  CursorRecordRange(&first, &last);
  p.StatsOn = statsOn ? 1 : 0;
  if (!p.StatsOn) {
    // Forgetting the range makes the next switch-on compute again even if the cursors have not
    // moved.
    p.StatsFirstRecord = p.StatsLastRecord = -1;
    ClearPanelStats();
    return kStatsCleared;
  }
  if (first == p.StatsFirstRecord && last == p.StatsLastRecord) return kStatsCurrent;
  p.StatsFirstRecord = first;
  p.StatsLastRecord = last;
  ClearPanelStats();
  YtRecordSource* src = host->Records();
  YtCalcSource* calc = host->Calc();
  const YtRecorderState& s = YtState();
  const int traces = s.TraceCount < kYtMaxTraces ? s.TraceCount : kYtMaxTraces;
  MeanAccumulator acc[kYtMaxTraces];
  const uint32_t calcInputs = CalcInputsOfShownTraces(calc, host->ChannelMask());
  if (calc) calc->ClearSlots();
  // The unit in which the mean's time weights are measured. It must be above 0 because it is a
  // divisor, hence the fallback to 1.
  const double step = host->FamilyMinInterval() > 0 ? host->FamilyMinInterval() : 1.0;
  bool inputMeans = true;
  // Shared exit for a failed read and for Escape. It resets the remembered range, so a broken-off
  // pass is not taken for a finished one next time, and it takes the wait cursor back.
  auto abort = [&]() {
    p.StatsFirstRecord = p.StatsLastRecord = -1;
    host->PostCloseData();
    host->SetWaitCursor(0);
    return kStatsAborted;
  };

  host->SetWaitCursor(1);
  for (int32_t n = first; n <= last; ++n) {
    const int got = src ? src->ReadRecord(n) : -1;
    if (got < 0) return abort();
    if (got == 0) {
      for (MeanAccumulator& a : acc) a.hasPrev = false;  // a gap
      continue;
    }
    const double t = src->RecordTime();
    if (t < 0) {
      // Without a time no mean can be weighted: drop them all.
      for (int k = 0; k < traces; ++k) EmptyValue(&p.PanelStats[k][1]);
      // Stays false for the rest of the pass, so input channels get no mean from later records
      // either; minimum and maximum go on.
      inputMeans = false;
    }
    if (calc) LoadCalcInputs(src, calc, calcInputs);
    for (int k = 0; k < traces; ++k) {
      const int channel = YtTraces().Slots[k].Channel;
      SampleValue v[3];
      TraceValues(src, calc, channel, v);
      if (channel < kInputChannels && !inputMeans) v[1].State = kStateEmpty;
      SampleValue* stats = p.PanelStats[k];
      // An empty slot takes the first valid value whatever it is. The whole SampleValue is copied,
      // so its range and decimal position go along for the formatting.
      if (v[0].State == kStateValid && (stats[0].State == kStateEmpty || v[0].Value < stats[0].Value))
        stats[0] = v[0];
      if (v[2].State == kStateValid && (stats[2].State == kStateEmpty || v[2].Value > stats[2].Value))
        stats[2] = v[2];
      MeanAccumulator& a = acc[k];
      if (v[1].State != kStateValid) {
        a.hasPrev = false;
        continue;
      }
      const double value = v[1].Value;
      // The first value supplies the range and decimal position of the mean; its Value is replaced
      // by sum / weight after the pass.
      if (stats[1].State == kStateEmpty) {
        stats[1] = v[1];
        a.sum = value * kSeedWeight;
        a.weight = kSeedWeight;
      } else if (a.hasPrev) {
        // Trapezoid rule: 2 at 0 s, 4 at 1 s and 4 at 3 s with step 1 add 3 * 1 and 4 * 2, so the
        // mean is 11 / 3 = 3.67, not the plain average 3.33.
        const double w = (t - a.prevTime) / step;
        a.sum += (value + a.prev) / 2 * w;
        a.weight += w;
      } else {
        a.sum += value * kSeedWeight;
        a.weight += kSeedWeight;
      }
      a.hasPrev = true;
      a.prev = value;
      a.prevTime = t;
    }
    // Asked after each record read with data, so a long range can be left early; a null callback
    // means it cannot be interrupted.
    if (escapePressed && escapePressed()) return abort();
  }
  for (int k = 0; k < traces; ++k) {
    SampleValue* stats = p.PanelStats[k];
    if (stats[1].State != kStateEmpty && acc[k].weight > 0) stats[1].Value = acc[k].sum / acc[k].weight;
    const int channel = YtTraces().Slots[k].Channel;
    // Calculated channels get their text in FormatPanelStat instead.
    if (channel >= kInputChannels) continue;
    for (int sv = 0; sv < 3; ++sv)
      if (stats[sv].State != kStateEmpty) FormatSampleValue(stats[sv], DisplayWidth(channel));
  }
  host->SetWaitCursor(0);
  return kStatsComputed;
}

// Finds the record with the smallest (kind 0) or largest value between the cursors and puts the
// plot point for it in *point. With kSeekMoved the caller still has to move the cursor; with
// kSeekRebuilt the plot was rebuilt and both cursors are already set. *point is left alone on the
// other results.
int SeekExtreme(int kind, int channel, int32_t* point) {
  YtRecorderHost* host = YtHost();
  YtRecorderState& s = YtState();
  RowCursorState& cursor = RowCursor();
  if (!host || !host->FileMode() || s.PointCount < 2 || cursor.Index == s.SecondCursor) return kSeekNotApplicable;
  YtCalcSource* calc = host->Calc();
  if (channel >= kInputChannels && (!calc || channel - kInputChannels >= calc->Count())) return kSeekNotApplicable;
  YtRecordSource* src = host->Records();
  if (!src) return kSeekNotApplicable;
  int32_t first, last;
  CursorRecordRange(&first, &last);
  const uint32_t calcInputs =
      channel >= kInputChannels ? static_cast<uint32_t>(calc->InputMask(channel - kInputChannels)) & host->ChannelMask() & 0x3FF
                                : 0;
  if (calc && channel >= kInputChannels) calc->ClearSlots();

  host->SetWaitCursor(1);
  int32_t best = -1;
  double bestValue = 0;
  for (int32_t n = first; n <= last; ++n) {
    // Stricter than the statistics: a missing record or one without a time ends the search instead
    // of counting as a gap.
    if (src->ReadRecord(n) < 1 || src->RecordTime() < 0) {
      host->SetWaitCursor(0);
      return kSeekBeep;
    }
    if (channel >= kInputChannels) LoadCalcInputs(src, calc, calcInputs);
    SampleValue v[3];
    if (channel < kInputChannels)
      for (int sv = 0; sv < 3; ++sv) src->RecordValue(channel, sv, &v[sv]);
    else
      TraceValues(src, calc, channel, v);
    for (const SampleValue& x : v) {
      // Entries without a value carry a marker far above any reading; only
      // readings and overloads may be the extreme.
      if (x.State != kStateValid && x.State != kStateOverload) continue;
      // The strict comparisons keep the earliest record among equal extremes. best < 0 accepts the
      // first usable value whatever its size.
      if (best < 0 || (kind == 0 ? x.Value < bestValue : x.Value > bestValue)) {
        best = n;
        bestValue = x.Value;
      }
    }
  }
  host->SetWaitCursor(0);
  if (best < 0) return kSeekBeep;

  const RecorderBuffers& b = YtBuffers();
  const int32_t r = best - host->ViewPosition();
  const int32_t count = s.PointCount < kYtPointSlots ? s.PointCount : kYtPointSlots;
  int32_t lo = -1, hi = -1;
  // lo ends as the last point at or before r, hi as the first at or after it. With point records
  // 0, 10, 20, r = 10 gives 1 and 1, a direct hit; r = 13 gives 1 and 2, so the plot has to be
  // rebuilt.
  for (int32_t i = 0; i < count; ++i) {
    if (b.YtPointRecord[i] <= r) lo = i;
    if (hi < 0 && b.YtPointRecord[i] >= r) hi = i;
  }
  if (lo < 0 && hi < 0) return kSeekBeep;
  if (lo == hi) {
    *point = lo;
    return kSeekMoved;
  }
  // The extreme lies between two points: give its record a point of its own.
  cursor.RecordOffset = r;
  // RecordOffset must hold r before this call, and the search below must follow it, since b refers
  // to the live buffers and then reads the new map.
  BuildPointRecordMap();
  BuildYtPlot();
  int32_t at = count - 1;
  for (int32_t i = 0; i < count; ++i)
    if (b.YtPointRecord[i] >= r) {
      at = i;
      break;
    }
  cursor.Index = at;
  // Takes the record the point really has, which may lie after r. Both cursors then share this
  // point, so the range between them is closed.
  cursor.RecordOffset = b.YtPointRecord[at];
  s.SecondCursor = at;
  s.CursorGap = 0;
  *point = at;
  return kSeekRebuilt;
}

// ---------------------------------------------------------------------------
// Texts

void PanelChannelLabel(int channel, char* out, int size) {
  if (channel >= kInputChannels)
    std::snprintf(out, size, "#%c", 'A' + (channel - kInputChannels));
  else
    std::snprintf(out, size, "%d", channel + 1);
}

namespace {

// A calculated value in 7 digits: the number and, when the SI prefixes cut
// its exponent off, a blank and the prefix letter. With a unit (the right
// cursor's cell) the unit follows the prefix letter, or the number after a
// blank when no prefix was cut: "627.5900 mV", "627.5900E-3 V".
void FormatCalcText(int channel, SampleValue v, char* out, int size, const char* unit = nullptr) {
  // Formats the local copy, so the caller's value stays as it was. ExpToPrefix then shortens text
  // in place and must run before text is printed.
  EvalCalcChannel(&v, nullptr, channel - kInputChannels, 7);
  char text[sizeof v.Text + 1];
  std::snprintf(text, sizeof text, "%s", v.Text);
  const char prefix = ExpToPrefix(text);
  if (!unit) unit = "";
  if (prefix)
    std::snprintf(out, size, "%s %c%s", text, prefix, unit);
  else if (unit[0] && v.State == kStateValid)
    std::snprintf(out, size, "%s %s", text, unit);
  else
    std::snprintf(out, size, "%s", text);
}

// One cursor value of an input channel as the panel shows it; column 1
// carries the unit. Returns the unit text the cell remembers.
void FormatInputCell(SampleValue v, int column, int channel, char* out, int size) {
  // The state is set to valid before formatting and tested again afterwards, because
  // FormatSampleValue can change it; a text that is then not valid is right-aligned without a
  // unit.
  v.State = kStateValid;
  FormatSampleValue(v, DisplayWidth(channel));
  const int w = TextWidth();
  if (v.State != kStateValid) {
    std::snprintf(out, size, "%*s", w, v.Text);
  } else if (IsLutRange(v.Range)) {
    if (column == 1)
      std::snprintf(out, size, "%-*s %s", w, v.Text, Settings().Luts.Entries[channel].Label);
    else
      std::snprintf(out, size, "%-*s", w, v.Text);
  } else if (column == 1) {
    std::snprintf(out, size, "%-*s %s %s", w, v.Text, UnitText(v.Range), "");
  } else {
    std::snprintf(out, size, "%-*s %c", w, v.Text, PrefixLetter(v.Range));
  }
}

// The trace's mean at point p, or false for a point without data.
bool PointValue(int trace, int32_t p, SampleValue* v) {
  const RecorderBuffers& b = YtBuffers();
  p = ClampPoint(p);
  // Points at or below kYtEdgeTime carry no data, so their value is not looked at.
  if (b.YtPointTime[p] <= kYtEdgeTime) return false;
  const double x = b.YtValues[p][trace][1];
  // An overload (+-1.1e37) is shown as one; the no-value mark is no value.
  if (!(std::fabs(x) < kNoValueNumber)) return false;
  EmptyValue(v);
  v->State = std::fabs(x) < kOverloadValue ? kStateValid : kStateOverload;
  v->Value = x;
  v->DecPos = b.YtDigits[p][trace][1];
  v->Range = b.YtRanges[p][trace][1];
  return true;
}

}  // namespace

void FormatPanelStat(int channel, const SampleValue& v, char* out, int size) {
  // Dots mark a statistic without a value, such as a mean dropped for lack of record times.
  if (v.State == kStateEmpty) {
    std::snprintf(out, size, ". . .");
    return;
  }
  if (channel >= kInputChannels) {
    FormatCalcText(channel, v, out, size);
    return;
  }
  // v.Text was filled at the end of UpdateCursorStats. A linearised range or an overload gets no
  // prefix letter.
  if (v.State == kStateValid && !IsLutRange(v.Range))
    std::snprintf(out, size, "%s %c", v.Text, PrefixLetter(v.Range));
  else
    std::snprintf(out, size, "%s", v.Text);
}

// Fills the left, right and difference cells in this order; a cell without a value stays an empty
// string. With both cursors on one point just the middle cell is filled, as there is nothing to
// compare.
void FormatCursorCells(int trace, int32_t lo, int32_t hi, char out[3][kPanelTextSize]) {
  for (int k = 0; k < 3; ++k) out[k][0] = 0;
  const int channel = YtTraces().Slots[trace].Channel;
  SampleValue a, b;
  const bool hasA = PointValue(trace, lo, &a), hasB = PointValue(trace, hi, &b);
  const bool same = lo == hi;
  SampleValue d = {};
  // An overload has no difference to anything.
  bool hasD = hasA && hasB && a.State == kStateValid && b.State == kStateValid;
  if (hasD) {
    d = b;
    d.Value = b.Value - a.Value;
    // The difference is right minus left and takes the smaller decimal position, where 0 counts as
    // not set: 2 and 3 give 2, 0 and 3 give 3. It also takes the lower of the two range numbers.
    if (a.DecPos && (!b.DecPos || a.DecPos < b.DecPos)) d.DecPos = a.DecPos;
    d.Range = a.Range < b.Range ? a.Range : b.Range;
  }
  if (channel >= kInputChannels) {
    YtRecorderHost* host = YtHost();
    YtCalcSource* calc = host ? host->Calc() : nullptr;
    const char* unit = calc ? calc->Unit(channel - kInputChannels) : "";
    if (!same && hasA) FormatCalcText(channel, a, out[0], kPanelTextSize);
    if (hasB) FormatCalcText(channel, b, out[1], kPanelTextSize, unit);
    if (!same && hasD) FormatCalcText(channel, d, out[2], kPanelTextSize);
    return;
  }
  if (!same && hasA) FormatInputCell(a, 0, channel, out[0], kPanelTextSize);
  if (hasB)
    FormatInputCell(b, 1, channel, out[1], kPanelTextSize);
  else if (hasA)
    std::snprintf(out[1], kPanelTextSize, "%s",
                  IsLutRange(a.Range) ? Settings().Luts.Entries[channel].Label : UnitText(a.Range));
  if (!same && hasD) FormatInputCell(d, 2, channel, out[2], kPanelTextSize);
}

void FormatLevelText() {
  YtRecorderState& s = YtState();
  s.LevelText[0] = 0;
  // The level belongs to the one-trace display, whose trace is in slot 0; otherwise the text stays
  // empty.
  if (YtOptions().OneTraceIndex < 0 || s.TraceCount < 1) return;
  const int c = YtTraces().Slots[0].Channel;
  if (c < 0 || c >= kChannelCount) return;
  const ChannelScaleState& cs = ChannelScales().Channels[c];
  if (cs.FullScale == 0) return;
  if (c >= kInputChannels) {
    double lo, hi;
    // A calculated channel's limits exist here as axis texts, so both must parse as numbers before
    // the level can be placed between them.
    if (std::sscanf(cs.AxisLowText, "%lf", &lo) != 1 || std::sscanf(cs.AxisHighText, "%lf", &hi) != 1) return;
    SampleValue v;
    EmptyValue(&v);
    v.State = kStateValid;
    v.Value = lo + s.LevelPos * 1e-4 * (hi - lo);
    FormatCalcText(c, v, s.LevelText, sizeof s.LevelText);
    return;
  }
  long lo, hi;
  // Input axes are handled in thousandths: user limits are stored that way, and the axis texts are
  // multiplied by 1000 to match.
  if (cs.UserScaleOn) {
    lo = cs.UserMinMilli;
    hi = cs.UserMaxMilli;
  } else {
    lo = std::atol(cs.AxisLowText) * 1000;
    hi = std::atol(cs.AxisHighText) * 1000;
  }
  // LevelPos counts ten-thousandths of the axis: 2500 on -10..10 gives 0.25 * 20000 - 10000 =
  // -5000, that is -5. Adding 0.5 before floor rounds to the nearest thousandth.
  const long v = static_cast<long>(std::floor(s.LevelPos * 1e-4 * (hi - lo) + 0.5)) + lo;
  InputAxisValueText(c, lo, hi, v, s.LevelText, sizeof s.LevelText);
}

void FormatCursorTimeLine(char* out, int size) {
  out[0] = 0;
  const RecorderBuffers& b = YtBuffers();
  const YtRecorderState& s = YtState();
  const int32_t first = ClampPoint(RowCursor().Index), second = ClampPoint(s.SecondCursor);
  const double t1 = b.YtPointTime[first], t2 = b.YtPointTime[second];
  // A negative time means the point has none, and the line stays empty.
  if (t1 < 0) return;
  // The double angle marks, written as single bytes, show on which side the second cursor lies;
  // three blanks keep the width when both share a point.
  const char* mark = first == second ? "   " : first < second ? " \xAB " : " \xBB ";
  int n = std::snprintf(out, size, "%s%s%s ", mark, FormatTime(t1, nullptr, 0), first == s.TriggerPoint ? " T" : "");
  // A cut-off first part leaves no room, and size - n would no longer be a positive length.
  if (n < 0 || n >= size) return;
  if (first != second && t2 >= 0) {
    // Signed as first minus second cursor: times of 12 s and 20 s give a minus sign and a span of
    // 8 s.
    const double d = t1 - t2;
    std::snprintf(out + n, size - n, "(%c%s)", d < 0 ? '-' : '+', FormatTime(std::fabs(d), nullptr, 11));
  }
}
