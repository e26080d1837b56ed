/*
 * Turns timed samples into pen positions on a strip of paper cut into pages, and works out the
 * time grid of each page. ContPrintBegin sets up the page and an empty ring; ContPrnAddSample, or
 * FeedFromRecording for stored records, then converts each time to an x and queues it with the
 * pens' y values. Entries past the right edge wait in the ring until ContPrnNextPage shifts them
 * onto the next page. The speed helpers, dialog rules and scale text conversion at the end work
 * without the engine.
 */
#include "views/print/cont_print.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/formula/calc_channels.h"
#include "core/model/reading_types.h"
#include "core/model/interval_text.h"
#include "core/model/time_base.h"
#include "views/common/scale_texts.h"

// Grid steps in seconds, in ascending order, because ContPrnNextPage walks upwards until the label
// fits. Each step in use also needs an equal entry in kContSubStepTable, or BuildTimeGrid finds no
// sub-division for it.
const double kContGridStepTable[kContGridSteps] = {
    1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
    0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600, 7200, 21600,
    43200, 86400, 172800, 432000, 864000, 1728000, 4320000, 8640000, 17280000, 43200000, 86400000};

// The sub-division of a grid step comes from the next finer entry. The entry
// after 0.02 is 0.0205 as the print-outs have always had it, so a 0.05 s grid
// gets two sub-divisions.
const double kContSubStepTable[kContSubSteps] = {
    1e-6, 2e-6, 2.5e-6, 5e-6, 1e-5, 2e-5, 2.5e-5, 5e-5, 1e-4, 2e-4, 2.5e-4, 5e-4, 0.001, 0.002, 0.0025,
    0.005, 0.01, 0.02, 0.0205, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 15, 20, 30, 60, 120,
    150, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 432000, 864000,
    1728000, 2160000, 4320000, 8640000, 17280000, 21600000, 43200000, 86400000};

namespace {

// Paper positions stay far inside int: a huge speed or a long gap between
// records would otherwise overflow the conversion.
constexpr double kXLimit = 1e9;

// Not-a-number becomes 0 and halves round upwards, so 2.5 gives 3 and -2.5 gives -2.
int ClampRound(double v) {
  if (!(v == v)) return 0;
  if (v > kXLimit) v = kXLimit;
  if (v < -kXLimit) v = -kXLimit;
  return static_cast<int>(std::floor(v + 0.5));
}

// Rounds down to a multiple of n, below zero too: x = -3 with n = 4 has remainder -3, raised to 1,
// and gives -4.
int CutToStep(int x, int n) {
  if (n <= 1) return x;
  int r = x % n;
  if (r < 0) r += n;
  return x - r;
}

int AtLeast(int v, int low) { return v < low ? low : v; }

int Gap(const ContPrintEngine& e) { return AtLeast(e.Page.DpiY / 25, 1); }

void Notify(ContPrintEngine& e, void (ContPrintHost::*what)()) {
  if (e.Host) (e.Host->*what)();
}

// The host hears of a stop once per run. After that ContPrnAddSample refuses samples until
// ContPrintBegin clears the flag.
void RequestStop(ContPrintEngine& e) {
  if (e.StopRequested) return;
  Notify(e, &ContPrintHost::RequestStop);
  e.StopRequested = 1;
}

// A negative y means the pen has no value, so a gap at either end stays a gap instead of being
// blended into a false position.
int Interpolate(int y0, int y1, double ratio) {
  if (y0 < 0 || y1 < 0) return -1;
  return ClampRound(y0 + (y1 - y0) * ratio);
}

int Newest(const PaperRing& r) { return RingPrevIndex(r.Next); }

// Does not check for room; ContPrnAddSample tests RingFull before each call.
void PushEntry(PaperRing& r, int x, const int32_t* y) {
  r.X[r.Next] = x;
  for (int p = 0; p < kContPrintPens; ++p) r.Y[p][r.Next] = y[p];
  r.Next = RingNextIndex(r.Next);
}

// Sets only the scale of the next page. The page in progress keeps PixPerSec, since its grid and
// entries already use it.
void SetPixPerSec(ContPrintEngine& e) {
  e.Page.NextPixPerSec = e.Page.DpiX * e.Speed * kInchPerMm;
}

// Halves the working speed until the samples beyond this page fit into nine
// tenths of the next one; the entries beyond the edge move with the scale.
void HalveSpeed(ContPrintEngine& e, int x) {
  // With Width 1000 the limit is 900. A sample at 3000 lies 2000 beyond the edge, then 1000 at f =
  // 2 and 500 at f = 4, so the speed ends at a quarter.
  ContPrintPage& p = e.Page;
  PaperRing& r = e.Ring;
  const int limit = (p.Width / 10) * 9;
  double f = 1;
  while (x - p.Width > limit && e.Speed / f >= kContMinHalvedSpeed) {
    f *= 2;
    // Starts from LastX each time, which the caller has just set to x, so rounding errors do not
    // add up over several halvings.
    x = ClampRound((r.LastX - p.Width) / f + p.Width);
  }
  // The lowest speed was reached and the sample is still too far out, so the measurement is
  // closed.
  if (x - p.Width > limit && e.Host) e.Host->CloseMeasurement();
  if (f == 1) return;
  e.Speed /= f;
  SetPixPerSec(e);
  // Move the entries beyond the edge; those that fall on a taken x go.
  int write = r.First, lastX = -1;
  for (int i = r.First; i != r.Next; i = RingNextIndex(i)) {
    int nx = r.X[i];
    // Entries left of the edge belong to the current page and its unchanged scale; only those at
    // or beyond it are squeezed towards the edge.
    if (nx >= p.Width) nx = CutToStep(ClampRound(p.Width + (nx - p.Width) / f), p.XStep);
    // Keeps x strictly rising after the squeeze. The write index never overtakes i, so the ring
    // can be compacted in place.
    if (write != r.First && nx <= lastX) continue;
    r.X[write] = nx;
    for (int k = 0; k < kContPrintPens; ++k) r.Y[k][write] = r.Y[k][i];
    lastX = nx;
    write = RingNextIndex(write);
  }
  r.Next = write;
  r.LastX = lastX;
  p.Progress = lastX;
  Notify(e, &ContPrintHost::ShowProgress);
  // Makes ContPrnNextPage choose a new grid step for the new scale.
  p.SpeedChanged = 1;
}

}  // namespace

// ---- ring

int AllocPaperRing(PaperRing& ring) {
  // Frees any earlier buffers and resets the indices first. Allocation is all or nothing: one
  // failure releases the rest and returns 0.
  FreePaperRing(ring);
  ring.X.reset(new (std::nothrow) int32_t[kPaperRingSlots]());
  bool ok = ring.X != nullptr;
  for (auto& y : ring.Y) {
    y.reset(new (std::nothrow) int32_t[kPaperRingSlots]());
    ok = ok && y != nullptr;
  }
  ring.Points.reset(new (std::nothrow) ContPoint[kPaperRingSlots]());
  ok = ok && ring.Points != nullptr;
  if (!ok) FreePaperRing(ring);
  return ok ? 1 : 0;
}

void FreePaperRing(PaperRing& ring) {
  ring.X.reset();
  for (auto& y : ring.Y) y.reset();
  ring.Points.reset();
  ring.First = ring.Next = 0;
  ring.LastX = -1;
}

int RingCount(const PaperRing& r) { return (r.Next - r.First + kPaperRingSlots) % kPaperRingSlots; }

// One slot stays unused, because First equal to Next already means an empty ring.
int RingFull(const PaperRing& r) {
  return RingNextIndex(r.Next) == r.First || (r.First == 0 && r.Next > kPaperRingSlots - 2);
}

// ---- page set-up

int ContXStep(int pageWidth) {
  // Rounds the division up so that a page never has more than kContMaxXPositions columns: one
  // pixel over the maximum already gives a step of 2.
  if (pageWidth <= kContMaxXPositions) return 1;
  return (pageWidth + kContMaxXPositions - 1) / kContMaxXPositions;
}

int ContLeftMargin(int zeroWidth, int dpiX) {
  int major = dpiX < 24 ? 3 : dpiX / 8;
  return 16 * zeroWidth + major + AtLeast(dpiX / 25, 1);
}

// The first page has the margin whatever the option says; later pages have it only when the option
// is set.
int MarginOnPage(const ContPrintEngine& e, int page) {
  return e.Set.Options[kOptMarginEveryPage] || page <= 1;
}

void ContBandGeometry(ContPrintEngine& e) {
  int used[6] = {};
  for (const ContPrintPen& pen : e.Set.Pens)
    if (pen.Channel >= 0 && pen.Band >= 0 && pen.Band <= 5) used[pen.Band] = 1;
  // Closes the gaps between used bands: if only bands 1 and 4 have pens, they become 0 and 1 and
  // share the full height.
  int rank[6], count = 0;
  for (int b = 0; b < 6; ++b) rank[b] = used[b] ? count++ : 0;
  e.BandCount = count;
  const int bands = count > 0 ? count : 1;
  const int t = e.TextHeight;
  const int pitch = (e.Page.Height - t) / bands;
  // Leaves three text heights and two gaps free per band. Height 1040, text 40, gap 10 and two
  // bands give pitch 500, half 180 and centres at 290 and 790.
  const int half = (pitch - 3 * t - 2 * Gap(e)) / 2;
  for (int i = 0; i < kContPrintPens; ++i) {
    const ContPrintPen& pen = e.Set.Pens[i];
    const int b = pen.Band >= 0 && pen.Band <= 5 ? rank[pen.Band] : 0;
    e.BandOfPen[i] = b;
    e.BandCentre[i] = b * pitch + t + pitch / 2;
    e.BandHalf[i] = half;
  }
}

int ContPrintBegin(ContPrintEngine& e, int width, int height, int dpiX, int dpiY, int textHeight) {
  if (!AllocPaperRing(e.Ring)) return 0;
  ContPrintPage& p = e.Page;
  p = ContPrintPage();
  p.Width = width;
  p.Height = height;
  p.DpiX = dpiX;
  p.DpiY = dpiY;
  e.TextHeight = textHeight;
  p.LeftMargin = ContLeftMargin(e.Host ? e.Host->TextWidth("0") : 0, dpiX);
  p.XStep = ContXStep(width);
  e.Speed = e.Set.Speed;
  SetPixPerSec(e);
  // ContPrnNextPage copies PixPerSec back into NextPixPerSec on the first page, so it must be set
  // before that call. ContBandGeometry likewise needs the page size, resolution and text height
  // from above.
  p.PixPerSec = p.NextPixPerSec;
  e.StopRequested = 0;
  e.Running = 1;
  ContBandGeometry(e);
  ContPrnNextPage(e);
  return 1;
}

void ContPrintEnd(ContPrintEngine& e) {
  e.Running = 0;
  FreePaperRing(e.Ring);
}

// ---- samples

int PenY(int kind, double value, double low, double high, int centre, int half, int gap) {
  // Kind is 0 for no value, 1 for a valid one and 2 for overload, where only the sign counts. y
  // grows downwards: 7.5 on a scale of 0 to 10 with centre 300 and half 100 gives d = 150 and y =
  // 250. Values off the scale sit one gap outside the band.
  if (kind == 0) return -1;
  if (kind == 2) return value >= 0 ? centre - half - gap : centre + half + gap;
  const double d = (value - low) / (high - low) * 2 * half;
  if (!std::isfinite(d)) return -1;  // equal scale ends or no number
  if (d > 2 * half) return centre - half - gap;
  if (d >= 0) return centre + half - static_cast<int>(d);
  return centre + half + gap;
}

int ContPrintHost::PenValue(CalcState* state, int channel, double* value) {
  if (!state) return 0;
  if (channel >= 10) {
    const int k = channel - 10;
    const int32_t mask = CalcInputMask(k);
    // A calculated channel has a value only if each of the ten main channels it takes as input was
    // recorded.
    if (mask == -1 || (static_cast<uint32_t>(mask) & 0x3ffu & ~RecordedMask())) return 0;
    SampleValue s = {};
    if (!EvalCalcChannel(&s, state, k, 7)) return 0;
    *value = s.Value;
    return 1;
  }
  const SampleValue& s = state->Slots[channel];
  *value = s.Value;
  if (s.State == kStateOverload) return 2;
  return s.State == kStateValid ? 1 : 0;
}

double ContPrintHost::NominalInterval() { return TypeResolution(); }

int ContPrintHost::ReadRecord(int index, CalcState* state, double* time) {
  CalcChannelsHost& h = CalcHost();
  if (h.ReadRecord(index) <= 0) return 0;
  *time = h.RecordTime();
  const uint32_t mask = RecordedMask();
  for (int c = 0; c < 10; ++c) {
    if (!(mask & (1u << c))) continue;
    SampleValue v = {};
    if (h.DecodeMainValue(c, &v) == 0) state->Slots[c] = v;  // failures leave the slot empty
  }
  return 1;
}

void PenPositions(ContPrintEngine& e, CalcState* state, int32_t out[kContPrintPens]) {
  for (int i = 0; i < kContPrintPens; ++i) {
    const ContPrintPen& pen = e.Set.Pens[i];
    out[i] = -1;
    if (pen.Channel < 0 || pen.Channel >= 20 || !e.Host) continue;
    double v = 0;
    const int kind = e.Host->PenValue(state, pen.Channel, &v);
    out[i] = PenY(kind, v, pen.Low, pen.High, e.BandCentre[i], e.BandHalf[i], Gap(e));
  }
}

double PageEndTime(const ContPrintEngine& e, double start, int page) {
  // Uses the current PixPerSec, so that must be set first. Width 2000 with a margin of 200 at 60
  // pixels per second ends 30 s after the start.
  const ContPrintPage& p = e.Page;
  const int width = MarginOnPage(e, page) ? p.Width - p.LeftMargin : p.Width;
  return start + width / p.PixPerSec;
}

int XFromTime(ContPrintEngine& e, double t) {
  ContPrintPage& p = e.Page;
  // A negative Start means no sample has come yet; the first one fixes the time at the left of the
  // paper.
  if (p.Start < 0) {
    p.Start = t;
    p.End = PageEndTime(e, t, p.Number);
  }
  if (p.GridCount == 0) BuildTimeGrid(e);
  if (t < p.End - 1e-7) {
    int x = CutToStep(ClampRound((t - p.Start) * p.PixPerSec), p.XStep);
    return MarginOnPage(e, p.Number) ? x + p.LeftMargin : x;
  }
  // Times past the page end use the next page's scale, as that is where they will be drawn. With
  // Width 1000, End 10 s and 50 pixels per second, 12 s gives 1100.
  return CutToStep(p.Width + ClampRound((t - p.End) * p.NextPixPerSec), p.XStep);
}

int ContPrnAddSample(ContPrintEngine& e, CalcState* state, double t, const int32_t* positions) {
  // Returns 1 when the sample is stored, 0 when it falls on a column already taken, and -1 when it
  // is refused. Ready positions take precedence over state.
  if (!e.Running || e.StopRequested || !e.Ring.X) return -1;
  int32_t y[kContPrintPens];
  if (positions) {
    memcpy(y, positions, sizeof y);
  } else if (state) {
    PenPositions(e, state, y);
  } else {
    RequestStop(e);
    return -1;
  }
  ContPrintPage& p = e.Page;
  PaperRing& r = e.Ring;
  if (!std::isfinite(t)) t = p.LastSampleTime;
  // Time must not run backwards on the paper, so an earlier time is replaced by the last one plus
  // the nominal interval.
  if (t < p.LastSampleTime - 1e-7) t = p.LastSampleTime + (e.Host ? e.Host->NominalInterval() : 1);
  p.LastSampleTime = t;
  const int x = XFromTime(e, t);
  if (x <= r.LastX) return 0;
  if (x - p.Progress > p.Width / 50) {
    p.Progress = x;
    Notify(e, &ContPrintHost::ShowProgress);
  }
  // An entry at the right edge, so the traces reach it on this page.
  if (r.LastX >= 0 && r.LastX < p.Width && x > p.Width && RingCount(r) > 0) {
    if (RingFull(r)) {
      RequestStop(e);
      return -1;
    }
    const int n = Newest(r);
    // LastX still holds the previous sample here. From 900 to 1100 on a page 1000 wide the ratio
    // is 0.5, so the edge entry lies midway between the two y values.
    const double ratio = static_cast<double>(p.Width - r.LastX) / (x - r.LastX);
    int32_t edge[kContPrintPens];
    for (int k = 0; k < kContPrintPens; ++k) edge[k] = Interpolate(r.Y[k][n], y[k], ratio);
    PushEntry(r, p.Width, edge);
  }
  if (RingFull(r)) {
    RequestStop(e);
    return -1;
  }
  PushEntry(r, x, y);
  r.LastX = x;
  // The speed is halved only when not playing.
  if (e.Playing) return 1;
  if (x - p.Width <= (p.Width / 10) * 9) return 1;
  HalveSpeed(e, x);
  return 1;
}

// ---- pages and grid

namespace {

// The label of one step plus its spacing, converted to seconds, must not exceed the step. At 100
// pixels per second and 200 dpi, a 50-pixel label needs 98 pixels or 0.98 s, so a 1 s step fits.
int GridLabelFits(ContPrintEngine& e, int level) {
  const ContPrintPage& p = e.Page;
  const double step = kContGridStepTable[level];
  const int w = e.Host ? e.Host->TextWidth(FormatTime(step, nullptr, 0)) : 0;
  const double need = (w + AtLeast(p.DpiX / 5, 1) + AtLeast(p.DpiX / 25, 1)) / p.PixPerSec;
  return !(need > step + 1e-7);
}

}  // namespace

int ContPrnNextPage(ContPrintEngine& e) {
  ContPrintPage& p = e.Page;
  PaperRing& r = e.Ring;
  p.RangeStart = 0;
  p.RangeEnd = p.Width;
  bool newGrid = true;
  if (p.Number == 0) {
    p.NextPixPerSec = p.PixPerSec;
    e.Speed = e.Set.Speed;
    p.SpeedChanged = p.SpeedChangedMark = 0;
  } else {
    int keep = -1;
    for (int i = r.First; i != r.Next; i = RingNextIndex(i))
      if (r.X[i] <= p.Width) keep = i;
    // The last entry at or before the edge stays as the starting point of the traces on the new
    // page. Older ones are dropped, which frees the ring.
    if (keep >= 0) r.First = keep;
    const bool margin = e.Set.Options[kOptMarginEveryPage] != 0;
    // Positions move by the new page's layout, but time advances by the width the old page used.
    // Without the margin on every page, width 1000 and margin 200, leaving page 1 shifts x by 1000
    // and Start by only 800 pixels' worth.
    const int shift = margin ? p.Width - p.LeftMargin : p.Width;
    for (int i = r.First; i != r.Next; i = RingNextIndex(i)) r.X[i] -= shift;
    if (r.LastX >= 0) r.LastX -= shift;
    const int used = MarginOnPage(e, p.Number) ? p.Width - p.LeftMargin : p.Width;
    if (p.Start >= 0) p.Start += used / p.PixPerSec;
    // Start has to advance with the old scale before this line, and End needs the new one after
    // it. Number is not yet incremented, hence the + 1 for End.
    p.PixPerSec = p.NextPixPerSec;
    if (p.Start >= 0) p.End = PageEndTime(e, p.Start, p.Number + 1);
    p.SpeedChangedMark = p.SpeedChanged;
    if (p.SpeedChanged) {
      p.SpeedChanged = 0;
      // Drops the old lines so that BuildTimeGrid does not carry one over at the wrong scale.
      // Without a speed change they must survive until it reads them.
      p.GridCount = 0;
    } else {
      newGrid = false;
    }
  }
  if (newGrid) {
    int level = 2;
    while (level < kContGridSteps - 1 && !GridLabelFits(e, level)) ++level;
    p.GridLevel = level;
  }
  ++p.Number;
  p.Progress = r.LastX < 0 ? 0 : r.LastX;
  Notify(e, &ContPrintHost::ShowProgress);
  // Before the first sample there is no start time; XFromTime then builds the grid.
  if (p.Start >= 0) BuildTimeGrid(e);
  return 1;
}

void BuildTimeGrid(ContPrintEngine& e) {
  ContPrintPage& p = e.Page;
  const bool margin = e.Set.Options[kOptMarginEveryPage] != 0;
  // Finds the last old line left of the edge and moves it to the new page's coordinates. This has
  // to happen before GridCount is cleared.
  int carry = kContNoGridLine;
  for (int i = 0; i < p.GridCount; ++i)
    if (p.Grid[i].x < p.Width) carry = p.Grid[i].x - p.Width + (margin ? p.LeftMargin : 0);
  const double s = p.Start + (e.Host ? e.Host->GridTimeOffset() : 0);
  const double step = kContGridStepTable[p.GridLevel];
  // First multiple of the step at or after the start: s = 12.3 with step 5 gives 15. The tolerance
  // keeps a line that falls on the start itself.
  const double first = std::ceil((s - 1e-7) / step) * step;
  const double offset = first - s;
  const double o = offset * p.PixPerSec;
  const double spacing = step * p.PixPerSec;
  const int m = MarginOnPage(e, p.Number) ? p.LeftMargin : 0;
  p.GridCount = 0;
  for (int i = 0; i < kContGridLines; ++i) {
    const int x = ClampRound(i * spacing + o + m);
    p.Grid[p.GridCount++] = {x, s + offset + i * step};
    // Goes on to the first line at or past the edge, with at least two lines, because the header
    // end and GridBefore read Grid[1].
    if (x >= p.Width && p.GridCount >= 2) break;
  }
  p.HeaderEnd = p.Width;
  if (p.GridCount >= 2) {
    const int w = e.Host ? e.Host->TextWidth(FormatTime(p.Grid[1].time, nullptr, 0)) : 0;
    const int end = p.Grid[1].x + w + AtLeast(p.DpiX / 25, 1);
    if (end < p.HeaderEnd) p.HeaderEnd = end;
  }
  // Without a carried line, the one before the page is extrapolated: lines at 300 and 800 give
  // -200.
  p.GridBefore = carry != kContNoGridLine ? carry : 2 * p.Grid[0].x - p.Grid[1].x;

  // Sub-divisions from the next finer entry, then the dots between them.
  int k = -1;
  for (int i = 0; i < kContSubSteps; ++i)
    if (std::fabs(kContSubStepTable[i] - step) <= step * 1e-9) k = i;
  double finer = step;
  p.SubCount = 1;
  if (k > 0) {
    finer = kContSubStepTable[k - 1];
    p.SubCount = static_cast<int>(std::floor(step / finer + 0.5));
  }
  p.SubSpacing = spacing / p.SubCount;
  const double minDots = AtLeast(p.DpiX / 5, 10);
  // Runs from fine to coarse, so the first match is the densest dotting that has room. For a 60 s
  // step, finer is 30; with SubSpacing 300 and minDots 40, the 5 s entry gives n = 6 and 50 pixels
  // per dot, which fits.
  for (int i = 0; i < kContSubSteps; ++i) {
    const double v = kContSubStepTable[i];
    if (!(v < finer)) break;
    const double ratio = finer / v;
    const int n = static_cast<int>(std::floor(ratio + 0.5));
    if (ratio <= 6 + 1e-7 && n > 0 && p.SubSpacing / n >= minDots) {
      p.DotCount = n;
      return;
    }
  }
  // No finer level has room, so the sub-divisions themselves become the dots.
  p.DotCount = p.SubCount;
  p.SubCount = 1;
  p.SubSpacing = spacing;
}

// ---- recording feed

void FeedFromRecording(ContPrintEngine& e) {
  ContPrintPage& p = e.Page;
  PaperRing& r = e.Ring;
  if (!e.Host) return;
  bool first = true;
  while (e.Running && !e.StopRequested && e.NextRecord <= e.LastRecord) {
    // The first pass skips this test, so each call handles at least one record even if the ring
    // already reaches the edge.
    if (!first && r.LastX >= p.Width) return;
    first = false;
    CalcState state;
    for (SampleValue& s : state.Slots) s = SampleValue();
    // Slots start without a value, so a channel that is not recorded or fails to decode leaves a
    // gap in the trace.
    ClearCalcSlots(&state, kCalcNoValue);
    double t = 0;
    if (!e.Host->ReadRecord(e.NextRecord, &state, &t)) {
      e.Host->CloseMeasurement();
      return;
    }
    const double last = p.LastSampleTime;
    if (!std::isfinite(t) || t < 0 || (last > 0 && t <= last)) t = last + e.Host->NominalInterval();
    int32_t y[kContPrintPens];
    PenPositions(e, &state, y);
    const int x = XFromTime(e, t);
    const int half = p.Width / 2;
    if (r.LastX >= 0 && RingCount(r) > 0 && x - r.LastX > half) {
      // A long gap: stop half a page on, interpolated; the record comes again.
      const double ratio = static_cast<double>(half) / (x - r.LastX);
      const int n = Newest(r);
      for (int k = 0; k < kContPrintPens; ++k) y[k] = Interpolate(r.Y[k][n], y[k], ratio);
      t = last + (t - last) * ratio;
    } else {
      ++e.NextRecord;
    }
    if (ContPrnAddSample(e, nullptr, t, y) < 0) return;
    if (r.LastX >= p.Width) return;
  }
  if (e.Running && e.NextRecord > e.LastRecord) RequestStop(e);
}

// ---- speed units

void BuildSpeedUnitTable(char table[kSpeedUnits][kSpeedUnitTextSize], const char* hour, const char* minute) {
  // Units 0 to 5 are mm per time unit from hours down to ns; 6 to 11 are the reciprocals from ns
  // up to hours. SpeedToUnit and SpeedFromUnit depend on this order.
  const char* units[6] = {hour && *hour ? hour : "h", minute && *minute ? minute : "min", "s", "ms",
                          "\xb5s", "ns"};
  for (int u = 0; u < 6; ++u) {
    snprintf(table[u], kSpeedUnitTextSize, "mm/%s", units[u]);
    snprintf(table[11 - u], kSpeedUnitTextSize, "%s/mm", units[u]);
  }
}

// Takes v in mm/s: 0.5 gives 1800 mm/h for unit 0. The reciprocal units divide by v, so it must
// not be 0.
double SpeedToUnit(double v, int u) {
  switch (u) {
    case 0: return v * 3600;
    case 1: return v * 60;
    case 2: return v;
    case 3: return v / 1000;
    case 4: return v / 1e6;
    case 5: return v / 1e9;
    case 6: return 1e9 / v;
    case 7: return 1e6 / v;
    case 8: return 1000 / v;
    case 9: return 1 / v;
    case 10: return (1.0 / 60) / v;
    default: return (1.0 / 3600) / v;
  }
}

double SpeedFromUnit(double x, int u) {
  switch (u) {
    case 0: return x / 3600;
    case 1: return x / 60;
    case 2: return x;
    case 3: return x * 1000;
    case 4: return x * 1e6;
    case 5: return x * 1e9;
    case 6: return 1e9 / x;
    case 7: return 1e6 / x;
    case 8: return 1000 / x;
    case 9: return 1 / x;
    case 10: return (1.0 / 60) / x;
    default: return (1.0 / 3600) / x;
  }
}

int FormatSpeed(char* buffer, int size, double v, int u, char decimalSeparator) {
  // Returns the unit really used, which can differ from the one asked for: 50 mm/s in mm/h would
  // be 180000, above 90000, so it becomes 3000.0 in mm/min and 1 is returned.
  if (u < 0 || u >= kSpeedUnits) u = 0;
  double x = SpeedToUnit(v, u);
  while (x > 90000 && u < kSpeedUnits - 1) x = SpeedToUnit(v, ++u);
  if (buffer && size > 0) {
    const char* format = x >= 10000 ? "%.0lf" : x >= 1000 ? "%.1lf" : x >= 100 ? "%.2lf" : x >= 10 ? "%.3lf" : "%.4lf";
    snprintf(buffer, size, format, x);
    if (char* dot = strchr(buffer, '.')) *dot = decimalSeparator;
  }
  return u;
}

double ParseSpeedValue(const char* text, int u, double maxSpeed) {
  char line[49];
  snprintf(line, sizeof line, "%s", text ? text : "");
  for (char* c = line; *c; ++c)
    if (*c == ',') *c = '.';
  double x;
  char rest;
  // The second conversion catches trailing characters: "12,5" yields one item and passes, "12 x"
  // yields two and is rejected with 0.
  if (sscanf(line, "%lf %c", &x, &rest) != 1) return 0;
  if (!(x >= 1e-15 && x <= 1e15)) return 0;
  if (u < 0 || u >= kSpeedUnits) return 0;
  const double v = SpeedFromUnit(x, u);
  // The small relative tolerance lets a limit that was converted to another unit and back still
  // pass.
  if (!(v >= kContMinSpeed * (1 - 1e-12) && v <= maxSpeed * (1 + 1e-12))) return 0;
  return v;
}

// ---- options dialog rules

int AcceptPenRows(const ContPenRow rows[kContPrintPens], int accepted[kContPrintPens]) {
  // The result lists row indices in their original order, and the first of two equal rows wins. A
  // band out of range counts as 0, so it can duplicate a row in band 0.
  int q = 0;
  for (int r = 0; r < kContPrintPens; ++r) {
    if (rows[r].Channel < 0 || !rows[r].Present) continue;
    const int band = rows[r].Band >= 0 && rows[r].Band <= 5 ? rows[r].Band : 0;
    bool twice = false;
    for (int i = 0; i < q; ++i) {
      const ContPenRow& a = rows[accepted[i]];
      const int aband = a.Band >= 0 && a.Band <= 5 ? a.Band : 0;
      twice = twice || (a.Channel == rows[r].Channel && aband == band);
    }
    if (!twice) accepted[q++] = r;
  }
  return q;
}

void RenumberBands(ContPrintPen pens[kContPrintPens]) {
  // Bands become consecutive from 0 in their old order: pens in bands 2 and 5 move to 0 and 1.
  // Pens without a channel are reset and do not hold a band.
  int used[6] = {};
  for (int i = 0; i < kContPrintPens; ++i) {
    if (pens[i].Channel < 0) pens[i] = ContPrintPen();
    else if (pens[i].Band >= 0 && pens[i].Band <= 5) used[pens[i].Band] = 1;
    else pens[i].Band = 0, used[0] = 1;
  }
  int rank[6], n = 0;
  for (int b = 0; b < 6; ++b) rank[b] = used[b] ? n++ : 0;
  for (int i = 0; i < kContPrintPens; ++i)
    if (pens[i].Channel >= 0) pens[i].Band = rank[pens[i].Band];
}

double ProposedInterval(double speed, double intervalStep) {
  if (!(speed > 0)) return 3600;
  // Aims at one sample per 2.5 mm of paper. Speed 0.4 gives 6.25 s, and with a step of 2 this
  // rounds to 6 s. The result is at least one step, but the cap of 3600 comes last.
  double v = 2.5 / speed;
  if (intervalStep > 0) {
    v = std::floor(v / intervalStep + 0.5) * intervalStep;
    if (v < intervalStep) v = intervalStep;
  }
  return v > 3600 ? 3600 : v;
}

void PrefixedScaleText(const char* field, char* out, int size) {
  if (size <= 0) return;
  char text[20];
  const char* p = field ? field : "";
  while (*p == ' ') ++p;
  snprintf(text, sizeof text, "%s", p);
  int n = static_cast<int>(strlen(text));
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  int power = 0;
  // A prefix character directly after a number, spaces allowed, becomes an exponent: "4.7 k" turns
  // into "4.7E3" if the prefix's power is 3. Other text is copied with its outer spaces trimmed.
  if (n > 1 && ScalePrefixPower(text[n - 1], &power)) {
    int number = n - 1;
    while (number > 0 && text[number - 1] == ' ') --number;
    if (number > 0 && number <= 14 && (isdigit(static_cast<unsigned char>(text[number - 1])) || text[number - 1] == '.')) {
      text[number] = 0;
      snprintf(out, size, "%sE%d", text, power);
      return;
    }
  }
  snprintf(out, size, "%s", text);
}
