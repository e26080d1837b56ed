#include "core/model/interval_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/le_bytes.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/time_base.h"

const double kIntervalSteps[kIntervalStepCount] = {
    1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
    0.2,  0.5,  1,    2,    5,    10,   20,   30,   60,   120,   300,   600,   1200, 1800, 3600};
const int kThresholdSteps[kThresholdStepCount] = {0, 1, 2, 5, 10, 20, 50, 100, 200, 300, 400, 500};
const long kRecordCountSteps[kRecordCountStepCount] = {
    1,    2,     5,     10,    20,     50,     100,    200,     500,     1000,    2000,
    5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000};

namespace {
double g_lastInterval = 1.0;
}  // namespace
double& LastInterval() { return g_lastInterval; }

namespace {

constexpr double kTolerance = 1e-7;

double DefaultInterval() { return 0.05; }

struct IntervalTextModule {
  IntervalLimits limits;
  RecordingStartHooks start;
};
IntervalTextModule g_interval;

bool HasDigit(const char* text) {
  for (; *text; ++text)
    if (*text >= '0' && *text <= '9') return true;
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at the start of a text as atof does (leading blanks,
// sign, digits, point, exponent); 0 when there is none, and then `found`
// (when given) false. Only plain decimal forms are taken, so that every
// build reads the same texts the same way.
double ReadNumber(const char* text, bool* found = nullptr) {
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  const char* begin = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (found) *found = digits > 0;
  if (digits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  char number[64];
  const size_t n = static_cast<size_t>(p - begin);
  if (n >= sizeof number) {
    // Only absurdly long digit strings get here; their value is out of every
    // range the callers accept anyway.
    return *begin == '-' ? -1e300 : 1e300;
  }
  memcpy(number, begin, n);
  number[n] = 0;
  return strtod(number, nullptr);
}

// Reads a whole number at the start of a text as atol does; 0 when there is
// none. Huge values stop at a bound instead of overflowing.
long long ReadInteger(const char* text) {
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  while (IsDigit(*p)) {
    if (value < 1000000000000000LL) value = value * 10 + (*p - '0');
    ++p;
  }
  return negative ? -value : value;
}

// A field's text that is a whole number and nothing else, blanks around it
// aside ("12x" is none): its value; false when it is none.
bool WholeNumberText(const char* text, long long* value) {
  const char* p = text ? text : "";
  while (*p && IsBlank(*p)) ++p;
  if (!StartsWithNumber(p)) return false;
  *value = ReadInteger(p);
  if (*p == '+' || *p == '-') ++p;
  while (IsDigit(*p)) ++p;
  while (*p && IsBlank(*p)) ++p;
  return *p == 0;
}

// Three significant digits, as the interval is kept in settings and headers.
double ThreeDigits(double x) {
  char text[40];
  snprintf(text, sizeof text, "%.2e", x);
  return strtod(text, nullptr);
}

long ClampLong(long long v) {
  if (v > 2147483647LL) return 2147483647L;
  if (v < -2147483647LL) return -2147483647L;
  return static_cast<long>(v);
}

int ClampThreshold(long long v) {
  if (v < 0) return 0;
  if (v > kMaxChangeThreshold) return kMaxChangeThreshold;
  return static_cast<int>(v);
}

}  // namespace

void SetIntervalLimits(const IntervalLimits& limits) { g_interval.limits = limits; }

double MinimumInterval() {
  return (g_interval.limits.minimumInterval ? g_interval.limits.minimumInterval : &DefaultInterval)();
}

double TypeResolution() {
  return (g_interval.limits.typeResolution ? g_interval.limits.typeResolution : &DefaultInterval)();
}

double ParseSeconds(const char* text, double step) {
  // A text that does not begin with a number ("banana.5") is none, not 0 s
  // ("every reading"): a settings line then gets its default.
  bool found = false;
  const double v = text ? ReadNumber(text, &found) : 0.0;
  if (!found || v < 0) return -1.0;
  if (v < 9e-7) return 0.0;
  return RoundToStep(v, step);
}

double ParseIntervalText(const char* text) {
  if (!text) return -1.0;
  char buffer[64];
  CopyBounded(buffer, text, sizeof buffer);
  // A decimal comma is taken like a point.
  if (char* comma = strrchr(buffer, ',')) *comma = '.';

  const double minimum = MinimumInterval();
  double result;
  if (char* colon = strrchr(buffer, ':')) {
    const char* seconds = colon + 1;
    if (strpbrk(seconds, "eE")) return -1.0;
    const double s = ParseSeconds(seconds, minimum);
    *colon = 0;
    // Minutes that are given must be a number ("abc:30" is no interval).
    bool minutes = false;
    const double m = ReadNumber(buffer, &minutes);
    if (!minutes && buffer[strspn(buffer, " \t")]) return -1.0;
    result = s >= 0 ? m * 60 + s : s;
  } else {
    result = ParseSeconds(buffer, minimum);
  }
  if (result < minimum - kTolerance) return -1.0;
  if (result > kMaxInterval + kTolerance) return kIntervalTooLong;
  return ThreeDigits(result);
}

double ParseRateValue(const char* text, int typeFlag, double maximum) {
  if (!text) return -1.0;
  char buffer[49];
  CopyBounded(buffer, text, sizeof buffer);
  TrimBlanks(buffer);
  if (!buffer[0]) return -1.0;

  double value;
  if (strchr(buffer, '.')) {
    value = ParseSeconds(buffer, TypeResolution());
  } else if (StartsWithNumber(buffer)) {
    // Whole milliseconds, read as atol reads them.
    value = static_cast<double>(ReadInteger(buffer)) * 0.001;
  } else {
    // No number ("banana"): invalid, so that a settings line takes its
    // default interval and is written back with it, not as 0 ("every
    // reading") while the rate dialog offers 1 s.
    return -1.0;
  }
  if (std::fabs(value) >= kTolerance) {
    const double bound = typeFlag ? TypeResolution() : MinimumInterval();
    if (value < bound - kTolerance || value > maximum + kTolerance) return -1.0;
  }
  return ThreeDigits(value);
}

void FormatElapsed(char* out, int size, double t) {
  if (!out || size <= 0) return;
  const long long s = TimeSeconds(t);
  const int f = TimeNanos(t);
  if (s >= 60) {
    // Minutes are not limited to two digits: 3600 s is "60:00".
    snprintf(out, static_cast<size_t>(size), "%02lld:%02lld", s / 60, s % 60);
  } else if (s >= 10) {
    snprintf(out, static_cast<size_t>(size), "%02lld%c%d", s, DecimalSeparator(), f / 100000000);
  } else {
    char text[48];
    snprintf(text, sizeof text, "%lld%c%09d", s, DecimalSeparator(), f);
    char* sep = strchr(text, DecimalSeparator());
    if (sep) {
      int n = static_cast<int>(strlen(text));
      while (n > 0 && text[n - 1] == '0' && text + n - 2 > sep) --n;
      if (text + n - 1 - sep > 6) n = static_cast<int>(sep - text) + 7;
      text[n] = 0;
    }
    snprintf(out, static_cast<size_t>(size), "%s", text);
  }
}

double AlignedStartTime(double start, int mode) {
  const double whole = FloorTime(start);
  const double fraction = start - whole;
  if (mode < 0) return whole;
  int n = mode;
  if (fraction - 0.5 > kTolerance) ++n;
  if (n == 0 && fraction >= kTolerance) n = 1;
  return whole + n;
}

void SetRecordingStartHooks(const RecordingStartHooks& hooks) { g_interval.start = hooks; }

void AlignStartTime(int mode) {
  RecordingStartHooks& hooks = g_interval.start;
  if (!hooks.startTime) return;
  *hooks.startTime = AlignedStartTime(*hooks.startTime, mode);
  if (mode < 0) return;
  if (hooks.shownStartTime) *hooks.shownStartTime = *hooks.startTime;
  if (hooks.redrawStatusLine) hooks.redrawStatusLine();
}

double GetRecordTime(const uint8_t* record, int recordLength, const RecordTimeLayout& layout) {
  if (!record || recordLength <= 0) return 0.0;
  double time = 0.0;
  if (layout.fileType > 14) {
    // The binary types start each record with the time as a little-endian double.
    if (recordLength < 8) return 0.0;
    time = GetDoubleLE(record);
    if (!std::isfinite(time)) time = 0.0;
  } else {
    int length = layout.timeFieldLength;
    if (length > recordLength) length = recordLength;
    if (length < 0) length = 0;
    char field[128];
    if (length > static_cast<int>(sizeof field) - 1) length = static_cast<int>(sizeof field) - 1;
    memcpy(field, record, static_cast<size_t>(length));
    field[length] = 0;
    if (!HasDigit(field)) return 0.0;
    if (strchr(field, '.')) {
      time = ReadNumber(field);
      if (time < 9e-7) time = 0.0;
    } else {
      // Older files count milliseconds from the field's tenth character.
      time = length > 9 ? ReadNumber(field + 9) * 0.001 : 0.0;
      if (time < 0.0009) time = 0.0;
    }
  }
  return RoundToStep(time, layout.resolution);
}

// ---- Rate dialog ----

RateDialogModel RateDialogInit(double dialogValue, bool fixedInterval, bool thresholdFlag, int threshold) {
  RateDialogModel m;
  m.threshold = threshold;
  m.working = -dialogValue - 1;
  if (fixedInterval) {
    if (m.working < kTolerance) m.working = 1.0;
    m.everyReadingEnabled = false;
  }
  if (m.working >= kTolerance) {
    if (m.working > kMaxInterval + kTolerance || m.working < MinimumInterval() - kTolerance) m.working = 1.0;
    LastInterval() = m.working;
    m.intervalEnabled = true;
    m.thresholdOn = thresholdFlag;
    m.checkedRadio = thresholdFlag ? kRateFixedWithThreshold : kRateFixedInterval;
  } else {
    m.working = 0.0;
    m.checkedRadio = kRateEveryReading;
    m.intervalEnabled = false;
    m.thresholdOn = false;
  }
  m.thresholdEnabled = m.checkedRadio == kRateFixedWithThreshold;
  return m;
}

void RateDialogSelect(RateDialogModel* model, int radio) {
  switch (radio) {
    case kRateEveryReading:
      model->working = 0.0;
      model->thresholdOn = false;
      model->intervalEnabled = false;
      model->thresholdEnabled = false;
      break;
    case kRateFixedInterval:
      model->working = 1.0;
      model->thresholdOn = false;
      model->intervalEnabled = true;
      model->thresholdEnabled = false;
      break;
    case kRateFixedWithThreshold:
      model->working = 1.0;
      model->thresholdOn = true;
      model->intervalEnabled = true;
      model->thresholdEnabled = true;
      break;
    default: return;
  }
  model->checkedRadio = radio;
}

double RateIntervalUp(const char* editText) {
  double w = ParseIntervalText(editText);
  if (w > kMaxInterval) w = 3599.9999999;
  const double minimum = MinimumInterval();
  double next = w;
  for (double step : kIntervalSteps) {
    if (step > w && step >= minimum - kTolerance) {
      next = step;
      break;
    }
  }
  if (next > kMaxInterval) next = kMaxInterval;
  LastInterval() = next;
  return next;
}

double RateIntervalDown(const char* editText) {
  double w = ParseIntervalText(editText);
  const double minimum = MinimumInterval();
  if (w < minimum - kTolerance) w = minimum + kTolerance;
  double next = w;
  for (double step : kIntervalSteps)
    if (step < w && step <= kMaxInterval) next = step;
  if (next < minimum) next = minimum;
  LastInterval() = next;
  return next;
}

int ThresholdUp(const char* editText) {
  const long long v = ReadInteger(editText ? editText : "");
  if (v == kMaxChangeThreshold) return kMaxChangeThreshold;
  const int current = ClampThreshold(v);
  for (int step : kThresholdSteps)
    if (step > current) return step;
  return current;
}

int ThresholdDown(const char* editText) {
  const long long v = ReadInteger(editText ? editText : "");
  if (v == 0) return 0;
  const int current = ClampThreshold(v);
  int next = current;
  for (int step : kThresholdSteps)
    if (step < current) next = step;
  return next;
}

RateDialogResult RateDialogOk(const RateDialogModel& model, const char* intervalText,
                              const char* thresholdText) {
  RateDialogResult r;
  double w = model.working;
  if (std::fabs(w) >= kTolerance) {
    char text[20];
    CopyBounded(text, intervalText ? intervalText : "", sizeof text);
    w = ParseIntervalText(text);
    const double minimum = MinimumInterval();
    if (w < minimum - kTolerance || w > kMaxInterval + kTolerance) {
      r.messageId = text_id::kIntervalOutOfRange;
      FormatElapsed(r.minimumText, sizeof r.minimumText, minimum);
      FormatElapsed(r.maximumText, sizeof r.maximumText, kMaxInterval);
      return r;
    }
  }
  // The threshold is a whole number of digits, clamped into its range (-1
  // gives 0, 900 gives 500). A text that is no whole number ("abc", "12x")
  // is refused with the range while the threshold is on (its field is the
  // user's to fill), and keeps the stored threshold while it is off.
  long long threshold = 0;
  const bool valid = WholeNumberText(thresholdText, &threshold);
  if (!valid && model.thresholdOn) {
    r.messageId = text_id::kThresholdOutOfRange;
    return r;
  }
  if (std::fabs(w) >= kTolerance) LastInterval() = w;
  r.accepted = true;
  r.value = w;
  r.threshold = ClampThreshold(valid ? threshold : model.threshold);
  r.thresholdTenfold = r.threshold * 10;
  r.thresholdFlag = model.thresholdOn;
  return r;
}

// ---- Size dialog ----

long RecordCountUp(const char* editText) {
  const long long v = ReadInteger(editText ? editText : "");
  for (long step : kRecordCountSteps)
    if (step > v) return step;
  return ClampLong(v);
}

long RecordCountDown(const char* editText) {
  const long long v = ReadInteger(editText ? editText : "");
  long next = ClampLong(v);
  for (long step : kRecordCountSteps)
    if (step < v) next = step;
  return next;
}

SizeDialogResult SizeDialogOk(const char* editText) {
  SizeDialogResult r;
  char text[20];
  CopyBounded(text, editText ? editText : "", sizeof text);
  long long v = 0;
  if (!WholeNumberText(text, &v) || v < kMinRecordCount || v > kMaxRecordCount) {
    r.messageId = text_id::kRecordCountOutOfRange;
    return r;
  }
  r.accepted = true;
  r.count = static_cast<long>(v);
  return r;
}
