// Sampling intervals and record counts as texts: the parsers that settings
// lines, data-file headers and the rate dialog use, the interval text shown
// everywhere, the rounding of a recording's start time, the time of a
// data-file record, and the decisions of the rate and size dialogs.
//
// An interval is a double in seconds; 0 means every reading (no fixed
// interval). A sampling interval is at most 3600 s; a data file's interval
// reaches a day, the longest interval a logger stores its data points at.
// Two intervals are equal when they differ by 1e-7 or less.
#pragma once

#include <cstdint>

constexpr double kMaxInterval = 3600.0;
constexpr double kMaxFileInterval = 86400.0;
constexpr double kIntervalTooLong = 3601.0;  // ParseIntervalText: above 3600 s
constexpr long kMinRecordCount = 1;
constexpr long kMaxRecordCount = 10000000;
constexpr int kMaxChangeThreshold = 500;

// Where the interval bounds come from: the time grid of the current family
// (the shortest fixed interval) and the time step of the current data-file
// type. The channel model and the data-file code install their source; until
// then the default gives a grid of 0.05 s and a type step of 0.05 s.
struct IntervalLimits {
  double (*minimumInterval)() = nullptr;
  double (*typeResolution)() = nullptr;
};
void SetIntervalLimits(const IntervalLimits& limits);
double MinimumInterval();
double TypeResolution();

// A decimal text read as seconds and rounded to a multiple of `step`:
// -1 when it holds no decimal digit or is negative, 0 below 9e-7.
double ParseSeconds(const char* text, double step);
// The rate dialog's edit text ("90", "1:30", "1,5"): -1 when invalid or below
// the minimum interval, kIntervalTooLong above 3600 s, else the interval
// rounded to three significant digits.
double ParseIntervalText(const char* text);
// The interval of a settings line or (type flag 1) of a data-file header:
// seconds when the text has a '.', else whole milliseconds; -1 when invalid
// or out of range. The range ends at `maximum`: a data file's lines take
// kMaxFileInterval.
double ParseRateValue(const char* text, int typeFlag, double maximum = kMaxInterval);

// The text of an interval or elapsed time: "01:15", "12.3", "0.25" (with the
// program's decimal separator).
constexpr int kElapsedTextSize = 32;
void FormatElapsed(char* out, int size, double t);

// Rounds a recording start time. mode < 0: down to the whole second; mode
// >= 0: to the whole second plus mode, one more when the fraction is above
// one half, and at least one second on when there is a fraction.
double AlignedStartTime(double start, int mode);
// The recording writer's start times, which AlignStartTime rounds in place.
struct RecordingStartHooks {
  double* startTime = nullptr;       // the recording start time
  double* shownStartTime = nullptr;  // the start time the status line shows
  void (*redrawStatusLine)() = nullptr;
};
void SetRecordingStartHooks(const RecordingStartHooks& hooks);
void AlignStartTime(int mode);

// The time stored in one record of a data file.
struct RecordTimeLayout {
  int fileType = 0;         // types above 14 store an 8-byte double
  int timeFieldLength = 0;  // older types: characters of the time field
  double resolution = 0.0;  // the type's time step
};
double GetRecordTime(const uint8_t* record, int recordLength, const RecordTimeLayout& layout);

// ---- Rate dialog (3200) and size dialog (3300) decisions ----

constexpr int kIntervalStepCount = 31;
extern const double kIntervalSteps[kIntervalStepCount];
constexpr int kThresholdStepCount = 12;
extern const int kThresholdSteps[kThresholdStepCount];
constexpr int kRecordCountStepCount = 22;
extern const long kRecordCountSteps[kRecordCountStepCount];

// Controls of the rate dialog.
enum : int {
  kRateEveryReading = 3201,
  kRateFixedInterval = 3202,
  kRateFixedWithThreshold = 3203,
  kRateIntervalEdit = 3204,
  kRateThresholdEdit = 3205,
  kStepUpButton = 3041,
  kStepDownButton = 3042,
  kThresholdUpButton = 3043,
  kThresholdDownButton = 3044,
  kSizeCountEdit = 3301,
};

// What the rate dialog shows and enables; the dialog procedure copies it to
// its controls.
struct RateDialogModel {
  double working = 0.0;  // the chosen interval, 0 for every reading
  bool thresholdOn = false;
  int checkedRadio = kRateEveryReading;
  bool everyReadingEnabled = true;
  bool intervalEnabled = false;
  bool thresholdEnabled = false;
  int threshold = 0;  // the stored change threshold
};

// The interval the dialog remembers between openings (last accepted or shown).
double& LastInterval();

// Initialisation. `dialogValue` is -(current interval) - 1 as the caller
// stores it; `fixedInterval` hides "every reading"; `threshold` is the
// stored change threshold.
RateDialogModel RateDialogInit(double dialogValue, bool fixedInterval, bool thresholdFlag, int threshold = 0);
// One of the three radio buttons was chosen.
void RateDialogSelect(RateDialogModel* model, int radio);
// The interval step buttons: the new value for the edit (shown with
// FormatElapsed). Only called when the working interval is not 0.
double RateIntervalUp(const char* editText);
double RateIntervalDown(const char* editText);
// The threshold step buttons: the new threshold from the edit's text.
int ThresholdUp(const char* editText);
int ThresholdDown(const char* editText);

struct RateDialogResult {
  bool accepted = false;  // false: the message is shown and the dialog stays open
  // Warning to show: the interval's (with the two texts as arguments) or the
  // threshold's (with 0 and kMaxChangeThreshold).
  int messageId = 0;
  char minimumText[kElapsedTextSize] = "";
  char maximumText[kElapsedTextSize] = "";
  double value = 0.0;  // the new dialog value (interval, 0 for every reading)
  int threshold = 0;
  int thresholdTenfold = 0;
  bool thresholdFlag = false;
};
// OK: checks the edit texts (the interval first, then the threshold). The
// caller marks the recording changed first.
RateDialogResult RateDialogOk(const RateDialogModel& model, const char* intervalText,
                              const char* thresholdText);

// The size dialog's step buttons: the new record count from the edit's text.
long RecordCountUp(const char* editText);
long RecordCountDown(const char* editText);
struct SizeDialogResult {
  bool accepted = false;
  int messageId = 0;  // with kMinRecordCount and kMaxRecordCount as arguments
  long count = 0;
};
SizeDialogResult SizeDialogOk(const char* editText);
