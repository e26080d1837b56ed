/*
 * Turns records, or live samples, into the pixel points of the recorder's traces. The window
 * search picks the record span that covers the time window and sets the point count and view
 * position. The build then reads one record per point and stores values and unscaled rows on a
 * full scale that only grows, rescaling earlier rows at each step. When the axes are settled, the
 * rows become pixel rows and the points get their columns, in that order, because the border
 * interpolation works on pixel rows. All stages share the recorder state, its buffers and the
 * channel scale table, and convert them in place.
 */
#include "views/yt/yt_plot.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "views/common/scale_texts.h"

namespace {

// Marks "no previous record time" and is also handed to the calculation as an unknown DT. It is
// only assigned and compared, so the exact comparison holds.
constexpr double kUnsetTime = 1e100;

struct CachedTime {
  int32_t record;
  double time;
};

// Record times found by earlier searches, oldest first. Only the first cacheCount entries count.
struct PlotModule {
  CachedTime cache[kRecordTimeCacheSize] = {};
  int cacheCount = 0;
};
PlotModule g_plot;

}  // namespace

// Resetting the count is enough, since entries at or beyond it are not read.
void ClearRecordTimeCache() { g_plot.cacheCount = 0; }

// When the cache is full, the oldest entry is shifted out to make room. A record may be stored
// more than once; the strict comparisons in FindWindowRecords pass over a repeat.
void CacheRecordTime(int32_t record, double time) {
  if (g_plot.cacheCount >= kRecordTimeCacheSize) {
    std::memmove(g_plot.cache, g_plot.cache + 1, sizeof(CachedTime) * (kRecordTimeCacheSize - 1));
    --g_plot.cacheCount;
  }
  g_plot.cache[g_plot.cacheCount++] = {record, time};
}

int RecordTimeCacheCount() { return g_plot.cacheCount; }

// Thirty divisions cut a range of 3 or 6 into even steps of 0.1 or 0.2; other base digits get ten.
int ValueDivisions() {
  const int base = ChannelModel().Display.RangeBaseDigit;
  return (base == 3 || base == 6) ? 30 : 10;
}

// ---------------------------------------------------------------------------
// Window search

namespace {

// A record together with its time. Two of them enclose a wanted time and are narrowed until they
// are neighbours.
struct Bracket {
  int32_t record;
  double time;
};

// Bisection between lo and hi for time t. false when a record cannot be read.
bool Bisect(Bracket* lo, Bracket* hi, double t) {
  // The distance halves with each read, so 1000 records take about ten reads. At the end lo and hi
  // are neighbours, or the same record after an exact hit.
  while (hi->record - lo->record > 1) {
    const int32_t mid = lo->record + (hi->record - lo->record) / 2;
    const double tm = TimeOfRecord(mid);
    // A negative time means the record could not be read; the search then ends without a result.
    if (tm < 0) return false;
    // On a hit both ends move to the record, so the caller gets it whichever end it picks.
    if (std::fabs(tm - t) < kYtTimeEps) {
      *lo = *hi = {mid, tm};
      return true;
    }
    if (tm - t <= kYtTimeEps)
      *lo = {mid, tm};
    else
      *hi = {mid, tm};
  }
  return true;
}

}  // namespace

// Returns 1 with the point count, record count and view position set, or 0 with all three left as
// they were. The span reaches one record beyond each border that has no record of its own, so that
// PlacePointColumns can draw the trace up to the border.
int FindWindowRecords() {
  YtRecorderState& s = YtState();
  YtRecorderHost* host = YtHost();
  if (!host) return 0;
  int32_t n = host->RecordCount();
  // The count may come negative; only its size matters here.
  if (n < 0) n = -n;
  // Without records the plot still gets 100 points. Their 99 intervals match the shortest live
  // window set in FinalSteps.
  if (n < 1) {
    s.PointCount = s.WindowRecordCount = 100;
    host->SetViewPosition(0);
    return 1;
  }
  const double start = s.WindowStart, end = s.WindowEnd;
  // The first and last times are only starting values for the comparison with the cache; the times
  // of the final brackets are read again below.
  Bracket sLo = {0, s.FirstTime}, sHi = {n - 1, s.LastTime};
  Bracket eLo = sLo, eHi = sHi;
  // Known times narrow both brackets before any bisection. Times from other data would misplace
  // them, so the cache has to be cleared when the records change.
  for (int i = 0; i < g_plot.cacheCount; ++i) {
    const CachedTime& c = g_plot.cache[i];
    if (c.record < 0 || c.record >= n) continue;
    if (c.time <= start && c.time > sLo.time) sLo = {c.record, c.time};
    if (c.time >= start && c.time < sHi.time) sHi = {c.record, c.time};
    if (c.time <= end && c.time > eLo.time) eLo = {c.record, c.time};
    if (c.time >= end && c.time < eHi.time) eHi = {c.record, c.time};
  }
  // The brackets' own times, read once per distinct record.
  Bracket* all[4] = {&sLo, &sHi, &eLo, &eHi};
  for (int i = 0; i < 4; ++i) {
    bool shared = false;
    for (int j = 0; j < i && !shared; ++j)
      if (all[j]->record == all[i]->record) {
        all[i]->time = all[j]->time;
        shared = true;
      }
    if (shared) continue;
    all[i]->time = TimeOfRecord(all[i]->record);
    if (all[i]->time < 0) return 0;
  }
  // Bisection needs times that rise with the record number; brackets out of order end the search.
  if (sLo.time > sHi.time || eLo.time > eHi.time || eLo.time < sLo.time || eHi.time < sHi.time) return 0;
  // A window wholly before the first record or after the last one collapses all four ends onto
  // that record, so the bisections below have nothing to do.
  if (sLo.time > end + kYtTimeEps) {
    sHi = eLo = eHi = sLo = {0, sLo.time};
  } else if (eHi.time < start - kYtTimeEps) {
    sLo = sHi = eLo = eHi = {n - 1, eHi.time};
  }
  if (!Bisect(&sLo, &sHi, start)) return 0;
  // Takes the record on the border if there is one, otherwise the one outside it. With records at
  // 0, 1, 2 and 3 s and a window from 1.5 to 2.5 s, the brackets end at 1/2 and 2/3, so first is
  // 1, last is 3 and the count is 3.
  const int32_t first = sHi.time <= start + kYtTimeEps ? sHi.record : sLo.record;
  if (!Bisect(&eLo, &eHi, end)) return 0;
  int32_t last = end - eLo.time <= kYtTimeEps ? eLo.record : eHi.record;
  if (last < first) last = first;
  int32_t count = last - first + 1;
  // A single record still gives two points; PlacePointColumns has its own case for such a pair.
  if (count == 1) count = 2;
  s.WindowRecordCount = count;
  // A window with more records than point slots is thinned to kYtMaxPoints points. The records
  // left out reach the minimum and maximum traces through ReadBetween.
  s.PointCount = count < kYtPointSlots ? count : kYtMaxPoints;
  host->SetViewPosition(first);
  // Keeps the final brackets, so that a later search close to this window starts from a narrow
  // range.
  CacheRecordTime(sLo.record, sLo.time);
  CacheRecordTime(sHi.record, sHi.time);
  CacheRecordTime(eLo.record, eLo.time);
  CacheRecordTime(eHi.record, eHi.time);
  return 1;
}

// ---------------------------------------------------------------------------
// Point build

namespace {

int32_t Rescaled(int32_t row, int divisor) { return RescaledOffset(row, divisor); }

// Sub-values a trace draws: all three unless the mask shows the mean alone;
// a calculated channel only its mean.
bool SubShown(int channel, int sub, int mask) {
  if (channel >= kInputChannels) return sub == 1;
  if (mask == 2) return sub == 1;
  return true;
}

// The running scale of one trace. A value equal to F stands two half heights from zero, L is the
// largest input value accepted before the scale steps up, E counts those decade steps, and S is
// the span of a user scale. For a calculated channel L stays fixed and F is L times ten to the
// power 3 calcE + calcD.
struct TraceScale {
  double F = 0, L = 0, S = 0;
  int E = 0;
  int calcD = 0, calcE = 0;
  bool calcKnown = false;
};

// State of one build. Rows are kept as offsets from the zero line, negative upwards, until
// ScaleTracePoints converts them. The host's sources are borrowed, and some may be null.
class PlotBuild {
 public:
  void Run();

 private:
  void RescaleRows(int t, int p, int doneSubs, int divisor);
  void InputValue(int p, int t, int s, SampleValue v);
  void CalcValue(int p, int t, SampleValue v);
  void ClearAllRows();
  void ReadBetween(int32_t from, int32_t to, int p);
  bool ReadPointRecord(int p, int32_t r, double* time);
  void LoadCalcInputs(bool file, int sampleIndex);
  void FinalSteps();
  // Command 1004 once per build, however many reads fail.
  void PostClose() {
    if (!closePosted_) host_->PostCloseData();
    closePosted_ = true;
  }

  YtRecorderHost* host_ = nullptr;
  YtRecordSource* src_ = nullptr;
  YtLiveSource* live_ = nullptr;
  YtCalcSource* calc_ = nullptr;
  RecorderBuffers* b_ = nullptr;
  YtRecorderState* s_ = nullptr;
  ChannelScaleStateTable* scales_ = nullptr;
  FamilyScale fam_ = {};
  TraceScale ts_[kYtMaxTraces];
  int traces_ = 0;
  int mask_ = 2;
  bool file_ = true;
  bool wait_ = false;
  bool closePosted_ = false;
  bool replay_ = false;
  bool needDt_ = false;
  // Bit c is set when a shown calculated channel needs input channel c.
  uint32_t calcInputs_ = 0;
  // The last record read, -1 before the first; ReadBetween starts just after it.
  int32_t lastRead_ = -1;
  double lastTime_ = kUnsetTime;
  SampleNumber accMin_[kInputChannels], accMax_[kInputChannels];
};

void EmptySample(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->Value = kNoValueNumber;
}

// Brings the rows written so far onto a scale that has grown. At point p only the sub-values
// before doneSubs are touched, because the current one is written afterwards on the new scale.
void PlotBuild::RescaleRows(int t, int p, int doneSubs, int divisor) {
  for (int q = 0; q <= p && q < kYtPointSlots; ++q)
    for (int sv = 0; sv < kYtSubValues; ++sv) {
      if (q == p && sv >= doneSubs) break;
      int32_t& row = b_->YtPoints[t][sv][q].y;
      row = Rescaled(row, divisor);
    }
}

// Leaves nothing to draw after a failed build: no rows, no point times, no last point and no
// trigger point.
void PlotBuild::ClearAllRows() {
  for (int t = 0; t < kYtMaxTraces; ++t)
    for (int sv = 0; sv < kYtSubValues; ++sv)
      for (int q = 0; q < kYtPointSlots; ++q) b_->YtPoints[t][sv][q].y = kYtNoRow;
  for (double& time : b_->YtPointTime) time = kYtNoTime;
  RowCursor().LastIndex = -1;
  s_->TriggerPoint = -1;
}

// Stores one input value and its row. It first lets the axis range follow the reading, then steps
// the scale up by decades until the value fits, taking the earlier rows along.
void PlotBuild::InputValue(int p, int t, int s, SampleValue v) {
  const int c = YtTraces().Slots[t].Channel;
  ChannelScaleState& cs = scales_->Channels[c];
  TraceScale& ts = ts_[t];
  int32_t& row = b_->YtPoints[t][s][p].y;
  // The value, overload and gap arrays are indexed by point first, the YtPoints array by trace
  // first.
  b_->YtOverload[p][t][s] = v.State == kStateOverload;
  if (v.State < kStateValid) {
    b_->YtValues[p][t][s] = kNoValueNumber;
    row = kYtNoRow;
    return;
  }
  const int digits = fam_.digits;
  // Moves the decimal position back by one, wrapping within the digits: with three digits,
  // position 1 gives 0 and position 0 gives 2. The second modulo keeps the result from going
  // negative.
  const int subPos = ((digits + v.DecPos - 1) % digits + digits) % digits;
  // The axis takes the range of the first valid reading and changes only to one with a lower
  // prefix. Within the same range the lowest sub-position wins.
  if (cs.AxisRange == 0 || RangePrefix(v.Range) < cs.AxisPrefix) {
    cs.AxisRange = v.Range;
    cs.AxisPrefix = RangePrefix(v.Range);
    cs.AxisSubPos = subPos;
  } else if (v.Range == cs.AxisRange && subPos < cs.AxisSubPos) {
    cs.AxisSubPos = subPos;
  }
  b_->YtValues[p][t][s] = v.Value;
  b_->YtDigits[p][t][s] = static_cast<uint8_t>(v.DecPos);
  b_->YtRanges[p][t][s] = v.Range;
  cs.Coupling = v.Coupling;
  // User limits set for another quantity mean nothing here, so the user scale is switched off and
  // the automatic scale starts again in the new range's unit.
  if (RangeQuantity(cs.AxisRange) != RangeQuantity(cs.UserScaleRange)) {
    cs.UserScaleOn = 0;
    cs.UserScaleRange = cs.AxisRange;
    const double factor = RangeFactor(cs.AxisRange);
    ts.F = (fam_.B + 0.00001) * factor;
    ts.L = (fam_.B + 0.10001) * factor;
    ts.E = 0;
  }
  const int half = s_->PlotHalfHeight;
  if (cs.UserScaleOn) {
    // The user minimum lands at +half and the maximum at -half: with half at 100, the middle of
    // the span gives -100 + 100 = 0. Values outside get a marker row that ScaleTracePoints turns
    // into a clipped row.
    const double d = v.Value - cs.UserMin;
    if (d < 0)
      row = kYtRowBelow;
    else if (d > ts.S)
      row = kYtRowAbove;
    else
      row = static_cast<int32_t>(ts.S > 0 ? d / ts.S * (-2.0 * half) : 0) + half;
    return;
  }
  bool overload = v.State == kStateOverload;
  if (!overload) {
    int divisor = 1;
    while (std::fabs(v.Value) > ts.L) {
      // A value that does not fit after all decades of the range is drawn as an overload.
      if (ts.E >= RangeDecades(cs.AxisRange)) {
        overload = true;
        break;
      }
      ++ts.E;
      ts.F *= 10;
      ts.L *= 10;
      divisor = NextDivisor(divisor);
    }
    // Done even when the loop ended in an overload, because F has already moved and the earlier
    // rows must stay in step with it.
    if (divisor != 1) RescaleRows(t, p, s, divisor);
  }
  if (overload) {
    // Only a signed range has a lower side to overflow to.
    row = (RangeSigned(cs.AxisRange) && v.Value < 0) ? kYtRowBelow : kYtRowAbove;
    return;
  }
  // Screen rows grow downwards, hence the minus sign. With half at 100, a value of F / 2 gives row
  // -100.
  row = static_cast<int32_t>(v.Value / ts.F * (-2.0) * half);
}

// Calculated channels have only the mean sub-value. Their scale follows the decimal exponent 3 e +
// d of the largest value so far, not a measuring range; the function entry count stands in as the
// range number.
void PlotBuild::CalcValue(int p, int t, SampleValue v) {
  const int c = YtTraces().Slots[t].Channel;
  ChannelScaleState& cs = scales_->Channels[c];
  TraceScale& ts = ts_[t];
  int32_t& row = b_->YtPoints[t][1][p].y;
  const int marker = FunctionEntryCount();
  if (v.State != kStateValid) {
    b_->YtValues[p][t][1] = kNoValueNumber;
    row = kYtNoRow;
    return;
  }
  int d = v.DecPos, e = v.Exp3 / 3;
  // A mantissa too large for the display moves up one decade: d = 2, e = 0 becomes d = 0, e = 1,
  // that is from exponent 2 to 3.
  if (std::abs(v.Mantissa) > fam_.M) {
    ++d;
    if (d == 3) {
      d = 0;
      ++e;
    }
  }
  // Zero has no size of its own, so it takes over the scale already found.
  if (v.Mantissa == 0 && ts.calcKnown) {
    d = ts.calcD;
    e = ts.calcE;
  }
  if (cs.AxisRange != marker) {
    cs.AxisRange = marker;
    cs.AxisSubPos = d;
    ts.calcD = d;
    ts.calcE = e;
    ts.F = std::pow(10.0, 3 * e + d) * ts.L;
    ts.calcKnown = v.Mantissa != 0;
  } else if (!ts.calcKnown && v.Mantissa != 0) {
    // Until now there were only zeros, whose rows are 0 on any scale, so the first other value can
    // set the scale without rescaling anything.
    ts.calcD = d;
    ts.calcE = e;
    ts.F = std::pow(10.0, 3 * e + d) * ts.L;
    ts.calcKnown = true;
  }
  b_->YtValues[p][t][1] = v.Value;
  b_->YtDigits[p][t][1] = static_cast<uint8_t>(v.DecPos);
  b_->YtRanges[p][t][1] = marker;
  if (cs.AxisRange != cs.UserScaleRange) {
    cs.UserScaleOn = 0;
    cs.UserScaleRange = cs.AxisRange;
  }
  const int half = s_->PlotHalfHeight;
  if (cs.UserScaleOn) {
    const double dv = v.Value - cs.UserMin;
    if (dv < 0)
      row = kYtRowBelow;
    else if (dv > ts.S)
      row = kYtRowAbove;
    else
      row = static_cast<int32_t>(ts.S > 0 ? dv / ts.S * (-2.0 * half) : 0) + half;
    return;
  }
  // The scale only grows. Going from e = 0, d = 1 to e = 1, d = 0 gives g = 2, so the earlier rows
  // are divided by 100. With g = 0 and a higher e the size is the same and only its notation
  // changes, so the rows stay.
  const int g = (3 * e + d) - (3 * ts.calcE + ts.calcD);
  if (g > 0 || (g == 0 && e > ts.calcE)) {
    ts.calcE = e;
    ts.calcD = d;
    ts.F = std::pow(10.0, 3 * e + d) * ts.L;
    if (g > 0) RescaleRows(t, p, 1, g == 1 ? 10 : g == 2 ? 100 : 0);
  }
  row = ts.F != 0 ? static_cast<int32_t>(v.Value / ts.F * (-2.0) * half) : 0;
}

// The records between the last one read and the point's own record, for the
// minimum and maximum sub-traces and the running sums.
void PlotBuild::ReadBetween(int32_t from, int32_t to, int p) {
  if (from >= to) return;
  if (!wait_) {
    host_->SetWaitCursor(1);
    wait_ = true;
  }
  // The fold starts from the point's accumulated extremes and is copied back at the end, whichever
  // of the two ways below is taken.
  YtRecordFold fold;
  fold.MeanGaps = (mask_ & 2) != 0;
  for (int t = 0; t < traces_; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    if (c < kInputChannels) fold.Channels |= 1u << c;
  }
  for (int c = 0; c < kInputChannels; ++c) {
    fold.Min[c] = accMin_[c];
    fold.Max[c] = accMax_[c];
  }
  int result = 1;
  if (!replay_ && !needDt_) {
    // Nothing to do between the records: the source folds the run.
    result = src_->FoldRecords(from, to, &fold);
    lastRead_ = fold.LastRead;
  } else {
    // Whether the record read before this one went into this fold.
    bool previousTaken = false;
    // Running sums and DT depend on every record in order, so here the records are read one at a
    // time.
    for (int32_t k = from; k < to; ++k) {
      const int got = src_->ReadRecord(k);
      lastRead_ = k;
      if (got < 0) {
        result = got;
        break;
      }
      // A record without a reading breaks the chain: the next one has no predecessor, so its DT is
      // unknown.
      if (got == 0) {
        previousTaken = false;
        lastTime_ = kUnsetTime;
        if (calc_ && needDt_) calc_->SetDt(kUnsetTime);
        continue;
      }
      if (needDt_) {
        const double t = src_->RecordTime();
        // A time that runs backwards gives an unknown DT too, not a negative one.
        const double dt = (lastTime_ == kUnsetTime || t - lastTime_ < 0) ? kUnsetTime : t - lastTime_;
        lastTime_ = t;
        if (calc_) calc_->SetDt(dt);
      }
      if (replay_) LoadCalcInputs(true, 0);
      FoldRecordNumbers(src_, &fold, previousTaken);
      previousTaken = true;
      if (replay_) {
        for (int t = 0; t < traces_; ++t) {
          const int c = YtTraces().Slots[t].Channel;
          if (c < kInputChannels) continue;
          SampleValue v;
          // The result is dropped; the call is made so that the running sums take in this record.
          calc_->Evaluate(c - kInputChannels, &v);
        }
      }
    }
  }
  for (int c = 0; c < kInputChannels; ++c) {
    accMin_[c] = fold.Min[c];
    accMax_[c] = fold.Max[c];
  }
  // A gap anywhere in the run is charged to the point that ends it.
  for (int t = 0; t < traces_; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    if (c >= kInputChannels) continue;
    for (int sv = 0; sv < kYtSubValues; ++sv)
      if (fold.Gap[c][sv]) b_->YtGap[p][t][sv] = 1;
  }
  if (result < 0) PostClose();
}

// Returns false only for a read error. A record without a reading succeeds with kYtNoTime, and Run
// leaves that point empty.
bool PlotBuild::ReadPointRecord(int p, int32_t r, double* time) {
  const int got = src_->ReadRecord(r);
  lastRead_ = r;
  if (got < 0) {
    PostClose();
    return false;
  }
  if (got == 0) {
    *time = kYtNoTime;
    return true;
  }
  *time = src_->RecordTime();
  if (needDt_) {
    const double dt = (lastTime_ == kUnsetTime || *time - lastTime_ < 0) ? kUnsetTime : *time - lastTime_;
    lastTime_ = *time;
    if (calc_) calc_->SetDt(dt);
  }
  if (host_->TriggerFired() && r == host_->TriggerRecord()) s_->TriggerPoint = p;
  return true;
}

void PlotBuild::LoadCalcInputs(bool file, int sampleIndex) {
  if (!calc_) return;
  const uint32_t mask = host_->ChannelMask();
  for (int c = 0; c < kInputChannels; ++c) {
    if (!(calcInputs_ & (1u << c))) continue;
    SampleValue v;
    EmptySample(&v);
    // A needed channel that is switched off is still set, as empty, so the calculation does not go
    // on with the value of an earlier point.
    if (mask & (1u << c)) {
      if (file)
        src_->RecordValue(c, 1, &v);
      else if (live_)
        live_->SampleAt(sampleIndex, c, 1, &v);
      if (v.State < kStateValid) EmptySample(&v);
    }
    calc_->SetInput(c, v);
  }
}

// Runs the whole build: prepares scales and calculation, fills the points from left to right, then
// settles the axes. The order of points matters, because the scales, running sums and DT build on
// the points before.
void PlotBuild::Run() {
  host_ = YtHost();
  if (!host_) return;
  src_ = host_->Records();
  live_ = host_->Live();
  calc_ = host_->Calc();
  b_ = &YtBuffers();
  s_ = &YtState();
  scales_ = &ChannelScales();
  fam_ = CurrentFamilyScale();
  // No sub-trace selected means the mean alone.
  mask_ = YtOptions().SubTraceMask ? YtOptions().SubTraceMask : 2;
  file_ = host_->FileMode() != 0;
  traces_ = s_->TraceCount < kYtMaxTraces ? s_->TraceCount : kYtMaxTraces;
  RowCursorState& cursor = RowCursor();

  ChannelModelState& m = ChannelModel();
  if (m.Channels)
    for (int c = 0; c < kChannelCount; ++c) m.Channels->Published(c).ChangeWord = 0;
  std::memset(b_->YtOverload, 0, sizeof b_->YtOverload);
  std::memset(b_->YtGap, 0, sizeof b_->YtGap);
  cursor.LastIndex = -1;
  s_->TriggerPoint = -1;
  if (s_->WindowRecordCount > 100) {
    host_->SetWaitCursor(1);
    wait_ = true;
  }
  for (int t = 0; t < traces_; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    ChannelScaleState& cs = scales_->Channels[c];
    ts_[t] = TraceScale();
    ts_[t].F = fam_.B + 0.00001;
    ts_[t].L = c < kInputChannels ? fam_.R + 0.00001 : fam_.B;
    // Zero means that no valid value has been seen yet; FinalSteps gives such a trace no full
    // scale.
    cs.AxisRange = 0;
    if (cs.UserScaleOn) ts_[t].S = cs.UserMax - cs.UserMin;
  }

  // Calculated channels: which inputs, DT and running sums they need.
  calcInputs_ = 0;
  if (calc_) {
    // In the input mask, bits 0 to 9 are the input channels, bit 10 is DT, and bit 11 + k is the
    // running sum of calculated channel k itself, bit 13 for k = 2.
    uint32_t u = 0;
    bool ownSum = false;
    for (int t = 0; t < traces_; ++t) {
      const int c = YtTraces().Slots[t].Channel;
      if (c < kInputChannels) continue;
      const int k = c - kInputChannels;
      const uint32_t im = static_cast<uint32_t>(calc_->InputMask(k));
      u |= im;
      if (im & (1u << (11 + k))) ownSum = true;
    }
    calcInputs_ = u & 0x3FF;
    needDt_ = (u & 0x400) != 0;
    // The first point is seldom the first record, so sums and DT must be brought to its state
    // first. Only running sums need every record replayed; for DT alone the record before each
    // point is enough.
    if (file_ && src_ && (ownSum || needDt_) && s_->PointCount > 0) {
      replay_ = ownSum;
      if (!calc_->StateAtRecord(host_->ViewPosition() + b_->YtPointRecord[0])) {
        if (wait_) host_->SetWaitCursor(0);
        ClearAllRows();
        return;
      }
      lastTime_ = kUnsetTime;
    } else if (!file_) {
      calc_->ClearSlots();
      lastTime_ = kUnsetTime;
    }
  }
  if (file_ && !src_) return;

  // Live: the newest history samples.
  int firstSample = 0;
  // Looks back for the newest sample with a time and shows the points that end there: with 250
  // samples and 100 points the first one is sample 150.
  if (!file_ && live_) {
    int h = 0;
    for (int i = live_->SampleCount(); i >= 1; --i)
      if (live_->SampleTime(i - 1) >= 0) {
        h = i;
        break;
      }
    firstSample = h - s_->PointCount > 0 ? h - s_->PointCount : 0;
  }

  const bool meanOnly = mask_ == 2;
  for (int p = 0; p < s_->PointCount && p < kYtPointSlots; ++p) {
    for (int t = 0; t < kYtMaxTraces; ++t)
      for (int sv = 0; sv < kYtSubValues; ++sv) b_->YtPoints[t][sv][p].y = kYtNoRow;
    double time = kYtNoTime;
    int sample = firstSample + p;
    SampleValue published[kInputChannels];
    bool usePublished = false;
    if (file_) {
      const int32_t r = host_->ViewPosition() + b_->YtPointRecord[p];
      // Emptied for each point, so its extremes cover only the records since the previous point.
      for (int c = 0; c < kInputChannels; ++c) {
        accMin_[c] = accMax_[c] = {kNoValueNumber, 0, kStateEmpty};
      }
      // With the last read at 10 and this point at 20, records 11 to 19 are folded. A plain mean
      // trace does not need them and skips the reading.
      if (lastRead_ >= 0 && !(meanOnly && !replay_) && r > lastRead_ + 1) ReadBetween(lastRead_ + 1, r, p);
      // DT is the time since the record directly before, not since the previous point, so that
      // record is read for its time if it was skipped.
      if (needDt_ && lastRead_ != r - 1 && r > 0) {
        const int got = src_->ReadRecord(r - 1);
        if (got < 0) {
          PostClose();
          break;
        }
        lastTime_ = got > 0 ? src_->RecordTime() : kUnsetTime;
      }
      if (!ReadPointRecord(p, r, &time)) {
        // The point's own record failed: the rows of this build are raw
        // values, not pixels, so none of them may be drawn.
        if (wait_) host_->SetWaitCursor(0);
        ClearAllRows();
        return;
      }
    } else if (live_) {
      time = sample < live_->SampleCount() ? live_->SampleTime(sample) : kYtNoTime;
      if (host_->RecordingRunning() && host_->TriggerFired() && sample < live_->SampleCount() &&
          live_->SampleTriggerMark(sample))
        s_->TriggerPoint = p;
      // Before the first timed sample the published readings make up one provisional point; 1.0
      // just gives it a time that counts as present.
      if (firstSample == 0 && p == 0 && time < 0) {
        time = 1.0;
        usePublished = true;
        for (int c = 0; c < kInputChannels; ++c) {
          live_->PublishedValue(c, &published[c]);
          if (published[c].State < kStateValid) EmptySample(&published[c]);
        }
      }
    }
    b_->YtPointTime[p] = time;
    // A point without a time has no values, and the calculation starts afresh after it.
    if (time < 0) {
      for (int t = 0; t < kYtMaxTraces; ++t)
        for (int sv = 0; sv < kYtSubValues; ++sv) b_->YtValues[p][t][sv] = kNoValueNumber;
      if (calc_) calc_->ClearSlots();
      continue;
    }
    if (calc_ && calcInputs_) {
      if (usePublished) {
        for (int c = 0; c < kInputChannels; ++c)
          if (calcInputs_ & (1u << c)) calc_->SetInput(c, published[c]);
      } else {
        LoadCalcInputs(file_, sample);
      }
    }
    cursor.LastIndex = p;
    for (int t = 0; t < traces_; ++t) {
      const int c = YtTraces().Slots[t].Channel;
      if (c >= kInputChannels) {
        SampleValue v;
        EmptySample(&v);
        if (calc_) calc_->Evaluate(c - kInputChannels, &v);
        CalcValue(p, t, v);
        continue;
      }
      for (int sv = 0; sv < kYtSubValues; ++sv) {
        if (meanOnly && sv != 1) continue;
        SampleValue v;
        if (usePublished) {
          v = published[c];
          if (sv != 1) EmptySample(&v);
        } else if (file_) {
          SampleValue mean;
          src_->RecordValue(c, 1, &mean);
          v = mean;
          // The minimum and maximum start from the mean, give way to the record's own extreme if
          // it has one, and are then widened by the records in between. With a mean of 5, no own
          // maximum and a folded maximum of 7, the point shows 7.
          if (sv != 1) {
            SampleValue own;
            src_->RecordValue(c, sv, &own);
            if (own.State >= kStateValid) v = own;
            const SampleNumber& acc = sv == 0 ? accMin_[c] : accMax_[c];
            if (acc.State >= kStateValid &&
                (v.State < kStateValid || (sv == 0 ? acc.Value < v.Value : acc.Value > v.Value))) {
              v.Value = acc.Value;
              v.State = acc.State;
              v.Mantissa = acc.Mantissa;
            }
          }
        } else {
          live_->SampleAt(sample, c, sv, &v);
        }
        InputValue(p, t, sv, v);
      }
    }
  }
  FinalSteps();
  if (wait_) host_->SetWaitCursor(0);
}

// Settles each axis once all values are known: unit, full scale and style, with the rows rescaled
// to match. Then it converts the rows, sets the live time window and places the columns.
void PlotBuild::FinalSteps() {
  if (wait_) {
    host_->SetWaitCursor(0);
    wait_ = false;
  }
  int shared = 0;
  const ChannelModelState& m = ChannelModel();
  for (int t = 0; t < traces_; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    ChannelScaleState& cs = scales_->Channels[c];
    TraceScale& ts = ts_[t];
    cs.AxisStyle = kAxisBipolar;
    if (cs.AxisRange == 0) cs.FullScale = 0;
    if (c >= kInputChannels) {
      if (cs.AxisRange == 0) continue;
      std::snprintf(cs.UnitText, sizeof cs.UnitText, "%s", calc_ ? calc_->Unit(c - kInputChannels) : "");
      if (!cs.UserScaleOn) {
        shared |= 3;
        cs.AxisStyle = kAxisSigned;
        // The full scale carries the decades within a group of three; d = 2 multiplies it by 100.
        // The rest, calcE, goes to the label.
        const int d = ts.calcD < 0 ? 0 : ts.calcD > 3 ? 3 : ts.calcD;
        static const int kPow[4] = {1, 10, 100, 1000};
        cs.FullScale = static_cast<int32_t>(fam_.B) * kPow[d];
      } else {
        shared = kAxisUser;
        cs.AxisStyle = kAxisUser;
        cs.FullScale = -1;
      }
      continue;
    }
    if (cs.AxisRange == 0) continue;
    if (cs.UserScaleOn) {
      shared = kAxisUser;
      cs.AxisStyle = kAxisUser;
      cs.FullScale = -1;
      continue;
    }
    const double factor = RangeFactor(cs.AxisRange);
    int divisor = 1;
    // Very small readings do not stretch the axis below one unit of the range.
    while (ts.F < factor && ts.E < RangeDecades(cs.AxisRange)) {
      ++ts.E;
      ts.F *= 10;
      ts.L *= 10;
      divisor = NextDivisor(divisor);
    }
    if (divisor != 1) RescaleRows(t, kYtPointSlots - 1, kYtSubValues, divisor);
    if (RangeSigned(cs.AxisRange)) {
      shared |= 3;
      cs.AxisStyle = kAxisSigned;
    } else {
      shared |= 1;
      cs.AxisStyle = kAxisUnipolar;
    }
    const FunctionEntry* e = FunctionRow(cs.AxisRange);
    const QuantityEntry* q = (e && m.Quantities && e->Quantity >= 0 && e->Quantity < m.QuantityCount)
                                 ? &m.Quantities[e->Quantity]
                                 : nullptr;
    int i = cs.AxisPrefix;
    auto pf = [&](int k) {
      return (q && k >= 0 && k < q->PrefixCount && q->PrefixFactors[k] > 0) ? q->PrefixFactors[k] : 1.0;
    };
    // Moves to the next prefix while the full scale would show as more than 100 times the family's
    // base value.
    if (q)
      while (i < q->PrefixCount - 1 && ts.F / pf(i) > 100 * fam_.B + 0.002) ++i;
    const double v = ts.F / pf(i);
    int mexp = 5;
    double pow10 = 1;
    // Finds the smallest decade that holds the full scale. With fam_.B at 3 and v at 30.0001, k =
    // 0 fails and k = 1 allows 30.0003, so the axis shows 30. The tolerance has to exceed the
    // small margin already contained in F.
    for (int k = 0; k <= 4; ++k, pow10 *= 10)
      if (v <= (fam_.B + 0.00003) * pow10) {
        mexp = k;
        break;
      }
    const double shown = fam_.B * std::pow(10.0, mexp) * pf(i);
    cs.FullScale = static_cast<int32_t>(shown / pf(i));
    if (e) {
      std::snprintf(cs.UnitText, sizeof cs.UnitText, "%s", e->Unit);
      if (q && i >= 0 && i < q->PrefixCount && cs.UnitText[0]) cs.UnitText[0] = q->Prefixes[i];
    }
    divisor = 1;
    // The rows must match the rounded full scale on the labels, so F is raised to it and the rows
    // follow.
    while (divisor != 0 && ts.F < shown) {
      ts.F *= 10;
      divisor = NextDivisor(divisor);
    }
    if (divisor != 1) RescaleRows(t, kYtPointSlots - 1, kYtSubValues, divisor);
  }
  // No trace with a value gives an axis from zero; a signed trace makes the common axis bipolar.
  if (shared == 0)
    shared = kAxisUnipolar;
  else if (shared == kAxisSigned)
    shared = kAxisBipolar;
  // Must be set before the loop below, since ScaleTracePoints reads it for each trace.
  scales_->SharedAxisStyle = shared;
  for (int t = 0; t < traces_; ++t)
    ScaleTracePoints(t, YtTraces().Slots[t].Channel >= kInputChannels ? ts_[t].calcE : ts_[t].E);

  if (!file_) {
    YtRecorderState& s = *s_;
    double start = b_->YtPointTime[0];
    if (start < 0) start = 0;
    s.WindowStart = s.FirstTime = start;
    // A live window is at least 99 intervals long, so a young recording does not fill the width at
    // once. An interval of 2 from a start of 10 gives an end of 208 or later.
    const double interval = host_->RecordingInterval();
    double step = interval > host_->FamilyMinInterval() ? interval : host_->FamilyMinInterval();
    const double shortest = start + (interval == 0 ? 99.0 : 99 * step);
    const int32_t last = RowCursor().LastIndex;
    double end = last >= 0 ? b_->YtPointTime[last] : shortest;
    if (end < shortest) end = shortest;
    s.WindowEnd = end;
    if (s.LastTime < end) s.LastTime = end;
    s.FullSpan = s.LastTime - s.WindowStart;
  }
  // Comes last, as it needs the final window and rows already in pixels.
  PlacePointColumns();
}

}  // namespace

void BuildYtPlot() {
  static PlotBuild build;  // large; one build at a time on the GUI thread
  // A fresh object resets what the last build left, such as lastRead_; otherwise the first point
  // could fold records of the earlier plot.
  build = PlotBuild();
  build.Run();
}

// ---------------------------------------------------------------------------
// Rows to pixels

namespace {

// Writes thousandths as a decimal number without trailing zeros: 1500 gives 1.5, 2000 gives 2 and
// -250 gives -0.25.
void MilliText(char* out, int size, long ms) {
  const long s = ms / 1000;
  const long r = ms % 1000;
  // The whole part of -250 is 0 and would lose the sign, so it is written out.
  if (s == 0 && r < 0)
    std::snprintf(out, size, "-0");
  else
    std::snprintf(out, size, "%ld", s);
  if (r != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03ld", r < 0 ? -r : r);
    for (int k = 2; k > 0 && digits[k] == '0'; --k) digits[k] = 0;
    const size_t len = std::strlen(out);
    std::snprintf(out + len, size - len, ".%s", digits);
  }
}

}  // namespace

// Writes the axis texts of a trace and turns its raw rows into pixel rows in place. It may run
// only once per build, since a second pass would treat pixels as offsets.
void ScaleTracePoints(int trace, int decades) {
  const int c = YtTraces().Slots[trace].Channel;
  ChannelScaleStateTable& table = ChannelScales();
  ChannelScaleState& cs = table.Channels[c];
  YtRecorderState& s = YtState();
  RecorderBuffers& b = YtBuffers();
  if (cs.AxisStyle == kAxisBipolar)
    cs.AxisStyle = kAxisUnipolar;
  else if (cs.AxisStyle == kAxisSigned)
    cs.AxisStyle = kAxisBipolar;
  // Without a user scale all traces share one style, so that their zero lines coincide; otherwise
  // each keeps its own.
  const int style = table.SharedAxisStyle == kAxisUser ? cs.AxisStyle : table.SharedAxisStyle;
  const bool calc = c >= kInputChannels;
  const bool unsignedInput = !calc && !RangeSigned(cs.AxisRange);
  int base = s.PlotMidY, divisor = 1;
  if (style == kAxisUser) {
    if (calc) {
      std::snprintf(cs.AxisLowText, kYtAxisTextSize, "%.4G", cs.UserMin);
      std::snprintf(cs.AxisHighText, kYtAxisTextSize, "%.4G", cs.UserMax);
    } else {
      MilliText(cs.AxisLowText, kYtAxisTextSize, cs.UserMinMilli);
      MilliText(cs.AxisHighText, kYtAxisTextSize, cs.UserMaxMilli);
    }
  } else {
    if (calc) {
      FormatScaleLabel(cs.AxisHighText, kYtAxisTextSize, decades, cs.FullScale);
      if (style == kAxisBipolar)
        FormatScaleLabel(cs.AxisLowText, kYtAxisTextSize, decades, -static_cast<long>(cs.FullScale));
      else
        std::snprintf(cs.AxisLowText, kYtAxisTextSize, "0");
      // Keeps the limits of the automatic axis as plain values in the user limits.
      if (cs.FullScale != 0) {
        const double p = std::pow(10.0, 3 * decades);
        cs.UserMax = cs.FullScale * p;
        cs.UserMin = style == kAxisBipolar ? -cs.FullScale * p : 0;
      }
    } else {
      std::snprintf(cs.AxisHighText, kYtAxisTextSize, "%d", static_cast<int>(cs.FullScale));
      if (style == kAxisBipolar && !unsignedInput)
        std::snprintf(cs.AxisLowText, kYtAxisTextSize, "%d", -static_cast<int>(cs.FullScale));
      else
        std::snprintf(cs.AxisLowText, kYtAxisTextSize, "0");
    }
    // Raw rows span two half heights for a full-scale value. A bipolar axis halves them around the
    // middle; the others use the full height from the bottom. With PlotMidY 150 and half height
    // 100, row -200 becomes 50 either way: -100 + 150 or -200 + 250. User rows are already
    // relative to the middle.
    if (style == kAxisBipolar) {
      divisor = 2;
    } else {
      base = s.PlotMidY + s.PlotHalfHeight;
    }
  }
  // Clipped values stand two pixels outside the plot area, apart from values exactly on the
  // border.
  const int top = s.PlotMidY - s.PlotHalfHeight - 2, bottom = s.PlotMidY + s.PlotHalfHeight + 2;
  const int mask = YtOptions().SubTraceMask;
  for (int p = 0; p < s.PointCount && p < kYtPointSlots; ++p)
    for (int sv = 0; sv < kYtSubValues; ++sv) {
      if (!SubShown(c, sv, mask)) continue;
      int32_t& row = b.YtPoints[trace][sv][p].y;
      // The markers are tested before the arithmetic, which would turn them into ordinary rows.
      if (row == kYtRowAbove)
        row = top;
      else if (row == kYtRowBelow)
        row = bottom;
      else if (row != kYtNoRow) {
        int32_t y = row / divisor + base;
        row = y < top ? top : y > bottom ? bottom : y;
      }
    }
}

// ---------------------------------------------------------------------------
// Point columns

void PlacePointColumns() {
  // Makes the point times strictly rising, pulls points outside the window onto its borders and
  // spreads the rest by time. It expects pixel rows.
  YtRecorderState& s = YtState();
  RecorderBuffers& b = YtBuffers();
  YtRecorderHost* host = YtHost();
  const int n = s.PointCount < kYtPointSlots ? s.PointCount : kYtPointSlots;
  const double resolution = host ? host->TypeTimeResolution() : 0.0;
  int prev = -1;
  for (int i = 0; i < n; ++i) {
    double& t = b.YtPointTime[i];
    if (t < 0) continue;
    // Two points at the same time would share a column, so the later one is moved on by the time
    // resolution.
    if (prev >= 0 && t <= b.YtPointTime[prev] + kYtTimeEps) t = b.YtPointTime[prev] + resolution;
    // The last point is left out, as it may lie beyond the window and is then interpolated onto
    // the right border.
    if (i < n - 1 && t > s.WindowEnd + kYtTimeEps) s.WindowEnd = t;
    prev = i;
  }
  auto setColumn = [&](int i, int32_t x) {
    for (int tr = 0; tr < kYtMaxTraces; ++tr)
      for (int sv = 0; sv < kYtSubValues; ++sv) b.YtPoints[tr][sv][i].x = x;
  };
  auto clearRows = [&](int i) {
    for (int tr = 0; tr < kYtMaxTraces; ++tr)
      for (int sv = 0; sv < kYtSubValues; ++sv) b.YtPoints[tr][sv][i].y = kYtNoRow;
  };
  if (n <= 0) return;
  // Only one real point, at the end of the window: it stands at the right edge and the second one
  // is emptied.
  if (n == 2 && b.YtPointTime[0] >= s.WindowEnd - kYtTimeEps) {
    clearRows(1);
    b.YtPointTime[1] = kYtNoTime;
    setColumn(0, s.PlotRight - 1);
    setColumn(1, s.PlotRight);
    return;
  }
  const int family = ChannelModel().Family;
  // In these two families an overloaded reading has no usable height, so no line is drawn from it
  // to the border.
  const bool overloadBreaks = family == kFamilyI || family == kFamilyR;
  const bool oneTrace = YtOptions().OneTraceIndex >= 0;
  // Interpolates point `edge` onto the border time w from its neighbour.
  auto interpolate = [&](int edge, int other, double w) {
    const double t0 = b.YtPointTime[edge], t1 = b.YtPointTime[other];
    // The share of the way from the edge point to its neighbour. With times 1 and 2, a border at
    // 1.5 and rows 80 and 120, f is 0.5 and the row becomes 100.
    const double f = (t1 != t0) ? (w - t0) / (t1 - t0) : 0.0;
    for (int tr = 0; tr < kYtMaxTraces; ++tr)
      for (int sv = 0; sv < kYtSubValues; ++sv) {
        int32_t& y0 = b.YtPoints[tr][sv][edge].y;
        const int32_t y1 = b.YtPoints[tr][sv][other].y;
        const bool overload = overloadBreaks && (b.YtOverload[edge][tr][sv] || b.YtOverload[other][tr][sv]);
        if (y0 == kYtNoRow || y1 == kYtNoRow || overload || oneTrace)
          y0 = kYtNoRow;
        else
          y0 = static_cast<int32_t>(y0 + (y1 - y0) * f);
      }
  };
  const bool leftEdge = b.YtPointTime[0] >= 0 && b.YtPointTime[0] < s.WindowStart - kYtTimeEps;
  if (leftEdge) {
    // If the neighbour is outside as well, or has no time, nothing crosses the border and the
    // point is hidden.
    if (n >= 2 && b.YtPointTime[1] >= 0 && !(b.YtPointTime[1] < s.WindowStart - kYtTimeEps))
      interpolate(0, 1, s.WindowStart);
    else
      clearRows(0);
    b.YtPointTime[0] = kYtEdgeTime;
    setColumn(0, s.PlotLeft + 1);
  }
  const int last = n - 1;
  const bool rightEdge = last > 0 && b.YtPointTime[last] > s.WindowEnd + kYtTimeEps;
  if (rightEdge) {
    if (b.YtPointTime[last - 1] >= 0 && !(b.YtPointTime[last - 1] > s.WindowEnd + kYtTimeEps))
      interpolate(last, last - 1, s.WindowEnd);
    else
      clearRows(last);
    b.YtPointTime[last] = kYtEdgeTime;
    setColumn(last, s.PlotRight);
  }
  const double span = s.WindowEnd - s.WindowStart;
  for (int i = 0; i < n; ++i) {
    // Edge points already have their columns, and their times have been replaced by a marker.
    if ((i == 0 && leftEdge) || (i == last && rightEdge)) continue;
    const double t = b.YtPointTime[i];
    // A point without a time keeps its old column, which does not show because its rows are empty.
    if (t < 0 || span <= 0) continue;
    // The window start falls on PlotLeft + 1 and its end on PlotRight - 1. With borders at 100 and
    // 702, the middle of the window gives 300 + 101 = 401.
    setColumn(i, static_cast<int32_t>((t - s.WindowStart) / span * (s.PlotRight - s.PlotLeft - 2) +
                                      s.PlotLeft + 1));
  }
}
