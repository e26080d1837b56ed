/*
 * Turns the pixel ends of a dragged band into a new time window, a proposed time shift or new
 * value scale ends. SetBandEnds checks the ends and stores them in the shared recorder state,
 * BandRectangle reads them for drawing, and ReleaseBand takes them out and acts on them. Time
 * bands hold x offsets from the left of the plot and value bands y offsets from its top; a
 * negative BandStart means no band. ZoomValueEndsMilli and ZoomValueEnds use no shared state: they
 * map plot rows to scale values and widen these to round numbers.
 */
#include "views/yt/yt_band.h"

#include <cmath>
#include <cstdlib>

#include "core/model/time_base.h"

namespace {

constexpr double kMaxShiftSeconds = 2592000.0;  // 30 days

int32_t PlotWidth() {
  const YtRecorderState& s = YtState();
  return s.PlotRight - s.PlotLeft - 1;
}
double Span() {
  const YtRecorderState& s = YtState();
  return s.WindowEnd - s.WindowStart;
}

// Seconds a band of |pixels| stands for.
double BandSeconds(int32_t pixels) {
  const int32_t w = PlotWidth();
  // A plot without width gives 0 instead of a division by zero.
  return w > 0 ? std::abs(pixels) * Span() / w : 0;
}

int Digits(int64_t v) {
  int n = 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

int64_t Power10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int64_t FloorTo(int64_t v, int64_t d) {
  int64_t q = v / d;
  // Integer division cuts toward zero, so a negative value with a remainder needs one step more:
  // -250 in steps of 100 gives -2, then -3, hence -300.
  if (v % d != 0 && v < 0) --q;
  return q * d;
}
int64_t CeilTo(int64_t v, int64_t d) {
  int64_t q = v / d;
  if (v % d != 0 && v > 0) ++q;
  return q * d;
}

int64_t RoundHalfAway(double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

// x as M x 10^(e - 4) with |M| of four digits, cut (not rounded).
void FourDigits(double x, int64_t* m, int* e) {
  if (x == 0 || !std::isfinite(x)) {
    *m = 0;
    *e = -1000;  // any other exponent is larger
    return;
  }
  // The exponent counts the digits before the decimal point: 0.012345 gets -1 and scales to
  // 1234.5, which is cut to 1234 and stands for 1234 x 10^-5.
  int exp = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
  double scaled = x / std::pow(10.0, exp - 4);
  // log10 can be off by one at exact powers.
  if (std::fabs(scaled) >= 10000 - 1e-6) {
    // A value within 1e-6 of 10000 already counts as 10000, because the 1e-6 added before the cut
    // would otherwise make a five-digit mantissa of it.
    ++exp;
    scaled = x / std::pow(10.0, exp - 4);
  } else if (std::fabs(scaled) < 1000 - 1e-6) {
    --exp;
    scaled = x / std::pow(10.0, exp - 4);
  }
  *m = static_cast<int64_t>(scaled + (scaled < 0 ? -1e-6 : 1e-6));
  *e = exp;
}

}  // namespace

bool BandMayStart(bool fileMode, bool labelSelected) {
  const YtRecorderState& s = YtState();
  return fileMode && !labelSelected && s.BandStart < 0 && Span() > s.SampleInterval;
}

int TrackedBandMode(int mode, bool ctrl) {
  if (ctrl && mode == kBandZoomIn) return kBandZoomOut;
  if (!ctrl && mode == kBandZoomOut) return kBandZoomIn;
  return mode;
}

bool SetBandEnds(int32_t a, int32_t b) {
  YtRecorderState& s = YtState();
  if (s.BandMode != kBandValueZoom && !(a == -1 && b == -1)) {
    const double d = BandSeconds(a - b);
    switch (s.BandMode) {
      case kBandTimeShift:
        if (d <= s.SampleInterval || d > kMaxShiftSeconds) b = a;
        break;
      case kBandZoomOut:
        // Zooming out stretches the window by plot width over band length: 10 s squeezed into 60
        // of 600 pixels becomes 100 s, which is refused if it exceeds FullSpan. Testing a != b
        // first keeps the divisor from being zero.
        if (a != b && Span() * PlotWidth() / std::abs(a - b) > s.FullSpan) b = a;
        break;
      default:
        if (d <= s.SampleInterval) b = a;
        break;
    }
  }
  s.BandStart = a;
  s.BandEnd = b;
  if (s.BandMode == kBandTimeShift || s.BandMode != s.BandDrawnMode) {
    s.BandDrawnMode = s.BandMode;
    return true;
  }
  return false;
}

bool BandRectangle(YtRect* r) {
  const YtRecorderState& s = YtState();
  int32_t start = s.BandStart, end = s.BandEnd;
  const int32_t limit = s.BandMode == kBandValueZoom ? 2 * s.PlotHalfHeight : PlotWidth();
  if (start == end || start < 0 || end < 0 || start > limit || end > limit) return false;
  const int32_t top = s.PlotMidY - s.PlotHalfHeight;
  if (s.BandMode == kBandTimeShift) {
    const double d = BandSeconds(end - start);
    if (d <= s.SampleInterval || d > kMaxShiftSeconds) return false;
    const double whole = RoundToStep(d, s.SampleInterval);
    // The length is computed back from the rounded seconds, so the outline grows in sample
    // intervals while the mouse moves in pixels.
    const int32_t length = static_cast<int32_t>(whole * PlotWidth() / Span());
    end = end > start ? start + length : start - length;
    if (end == start) return false;
  }
  if (s.BandMode == kBandValueZoom)
    *r = {s.PlotLeft + 1, top + start, s.PlotRight - 1, top + end};
  else
    *r = {s.PlotLeft + start + 1, top - 5, s.PlotLeft + end + 1, s.PlotMidY + s.PlotHalfHeight + 5};
  return true;
}

YtBandRelease ReleaseBand() {
  YtBandRelease out;
  YtRecorderState& s = YtState();
  int32_t start = s.BandStart, end = s.BandEnd;
  // Cleared before the first return, so a band that has no effect is removed too.
  s.BandStart = -1;
  s.BandEnd = 0;
  if (start < 0) return out;
  switch (s.BandMode) {
    case kBandTimeShift: {
      double dt = RoundToStep(BandSeconds(end - start), s.SampleInterval);
      // The rounding works on a length without sign; the drag direction supplies it, and a drag to
      // the left gives a negative shift.
      if (end < start) dt = -dt;
      if (std::fabs(dt) >= 1e-7) {
        out.kind = YtBandRelease::kShift;
        out.shift = dt;
      }
      return out;
    }
    case kBandValueZoom:
      if (start != end) {
        out.kind = YtBandRelease::kValueZoom;
        out.top = start < end ? start : end;
        out.bottom = start < end ? end : start;
      }
      return out;
    default:
      break;
  }
  if (end < start) {
    const int32_t t = start;
    start = end;
    end = t;
  }
  const int32_t w = PlotWidth();
  if (!(start < end) || (start <= 0 && end >= w) || w <= 0) return out;
  const double span = Span();
  if (s.BandMode == kBandZoomIn) {
    SetTimeWindow(start * span / w + s.WindowStart, end * span / w + s.WindowStart);
  } else {
    // The current window is squeezed into the band.
    const double k = span / (end - start);
    // k is the seconds per pixel of the new window. With a plot of 600 pixels, a window of
    // 100..110 s and a band of 200..300, k is 0.1, so a = 100 - 20 = 80 and b = 110 + 30 = 140.
    double a = s.WindowStart - start * k;
    double b = s.WindowEnd + (w - end) * k;
    if (a < s.FirstTime) {
      // At the start of the data the window is moved and keeps its length, so b has to be shifted
      // before a is overwritten. At the end of the data b is cut instead, after a has been held
      // one sample interval before LastTime.
      b += s.FirstTime - a;
      a = s.FirstTime;
    }
    if (a > s.LastTime - s.SampleInterval) {
      a = s.LastTime - s.SampleInterval;
      b = s.LastTime;
    }
    if (b > s.LastTime) b = s.LastTime;
    SetTimeWindow(a, b);
  }
  out.kind = YtBandRelease::kZoomed;
  return out;
}

bool ZoomValueEndsMilli(int32_t lo, int32_t hi, int32_t a, int32_t b, int32_t H, int32_t limit, int32_t* newLo,
                        int32_t* newHi) {
  if (lo == hi || H <= 0) return false;
  const double m = lo < hi ? lo : hi;
  const double r = std::fabs(static_cast<double>(hi) - lo);
  // Rows count downwards, so the lower row b gives the low end. For a scale of 0..10000, H = 400
  // and rows 130..210, the ends are 4750 and 6750; D is then 100 and they widen to 4700 and 6800.
  int64_t low = RoundHalfAway(m + r * (H - b) / H);
  int64_t high = RoundHalfAway(m + r * (H - a) / H);
  // Negated in 64 bits, since the lowest int32_t has no positive counterpart in 32.
  const int64_t L = limit < 0 ? -static_cast<int64_t>(limit) : limit;
  if (low < -L) low = -L;
  if (low > L) low = L;
  if (high < -L) high = -L;
  if (high > L) high = L;
  // Widening can add a digit to the difference and so double the work: 13..1008 differs by 995 and
  // goes to 10..1010, whose difference of 1000 calls for steps of 100 and gives 0..1100.
  for (int pass = 0; pass < 2; ++pass) {
    const int n = Digits(high - low);
    if (n <= 2) continue;
    const int64_t D = Power10(n - 2);
    // An end that would pass the limit by widening keeps its unrounded value.
    const int64_t down = FloorTo(low, D), up = CeilTo(high, D);
    if (down >= -L) low = down;
    if (up <= L) high = up;
  }
  *newLo = static_cast<int32_t>(low);
  *newHi = static_cast<int32_t>(high);
  return true;
}

bool ZoomValueEnds(double lo, double hi, int32_t a, int32_t b, int32_t H, double* newLo, double* newHi) {
  if (lo == hi || H <= 0 || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  const double m = lo < hi ? lo : hi;
  const double r = std::fabs(hi - lo);
  int64_t ml, mh;
  int el, eh;
  FourDigits(m + r * (H - b) / H, &ml, &el);
  FourDigits(m + r * (H - a) / H, &mh, &eh);
  const int E = el > eh ? el : eh;
  // Both mantissas must share the larger exponent E before they can be subtracted. Four or more
  // steps leave nothing of four digits, and this test also keeps the -1000 exponent of a zero away
  // from Power10, which would overflow.
  auto align = [E](int64_t* mant, int e) {
    const int steps = E - e;
    if (steps >= 4)
      *mant = 0;
    else
      *mant /= Power10(steps);
  };
  align(&ml, el);
  align(&mh, eh);
  // For a scale of 0..20, H = 400 and rows 110..375, the ends 1.25 and 14.5 become 125 and 1450
  // with E = 2; steps of 100 widen them to 100 and 1500, which is 1 to 15.
  for (int pass = 0; pass < 2; ++pass) {
    const int n = Digits(mh - ml);
    if (n <= 2) continue;
    const int64_t D = Power10(n - 2);
    ml = FloorTo(ml, D);
    mh = CeilTo(mh, D);
  }
  const double unit = E == -1000 ? 0 : std::pow(10.0, E - 4);
  *newLo = static_cast<double>(ml) * unit;
  *newHi = static_cast<double>(mh) * unit;
  return true;
}
