// The continuous print-out's engine: the printer as a paper recorder. Up to
// ten pens draw channel values over time on landscape pages. Samples (live
// from the acquisition step, or records of the open recording) become paper
// positions in a ring of 4000 entries; a page is printed once the ring holds
// it. This module maps time to paper, keeps the ring, turns the page, halves
// the paper speed when live data outrun the printer, lays out the time grid
// and converts paper speeds between their display units. The window, the
// dialog and the drawing live in views/print/win.
#pragma once

#include <cstdint>
#include <memory>

#include "core/formula/formula_engine.h"
#include "core/settings/settings_state.h"

enum : int {
  kPaperRingSlots = 4000,
  kContGridSteps = 44,
  kContSubSteps = 57,
  kContGridLines = 20,
  kContNoGridLine = 0x7fff,
  kContMaxXPositions = 2000,
  kSpeedUnits = 12,
  kSpeedUnitTextSize = 11,
};

// Option indexes into ContPrintSettings::Options (dialog controls 5152..5155).
enum : int { kOptMarginEveryPage = 0, kOptBandLabels = 1, kOptRecorderRange = 2, kOptGridLines = 3 };

constexpr double kContMinSpeed = 1.0 / 36000;  // mm/s
constexpr double kContMaxSpeed = 1e10;
constexpr double kContMaxLiveSpeed = 5;
constexpr double kContMinHalvedSpeed = 1.0 / 18000;
constexpr double kInchPerMm = 0.039370078740157;

extern const double kContGridStepTable[kContGridSteps];
extern const double kContSubStepTable[kContSubSteps];

struct ContPoint {
  int32_t x, y;
};

// The samples waiting to be printed: x on the paper and the ten pens' y
// (-1 = no value). At most 3999 entries; first == next means empty.
struct PaperRing {
  std::unique_ptr<int32_t[]> X;
  std::unique_ptr<int32_t[]> Y[kContPrintPens];
  std::unique_ptr<ContPoint[]> Points;
  int First = 0, Next = 0;
  int LastX = -1;
};

// Allocates the ring's arrays, zero-filled; on any failure frees them all
// and returns 0.
int AllocPaperRing(PaperRing& ring);
void FreePaperRing(PaperRing& ring);
int RingCount(const PaperRing& ring);
int RingFull(const PaperRing& ring);
inline int RingNextIndex(int i) { return (i + 1) % kPaperRingSlots; }
inline int RingPrevIndex(int i) { return (i + kPaperRingSlots - 1) % kPaperRingSlots; }

struct ContGridLine {
  int32_t x;
  double time;
};

struct ContPrintPage {
  int Width = 0, Height = 0, DpiX = 0, DpiY = 0;
  int Number = 0;
  int RangeStart = 0, RangeEnd = 0;  // drawing range
  int LeftMargin = 0;
  int XStep = 1;
  double PixPerSec = 0, NextPixPerSec = 0;
  double Start = -1, End = -1;  // page start and end time
  double LastSampleTime = 0;
  // time grid
  int GridLevel = 2;
  ContGridLine Grid[kContGridLines] = {};
  int GridCount = 0;
  int GridBefore = kContNoGridLine;  // x of the line before the first
  int SubCount = 1;
  double SubSpacing = 0;
  int DotCount = 1;
  int HeaderEnd = 0;  // right end of the header's free area
  int SpeedChanged = 0;      // the speed was halved while this page filled
  int SpeedChangedMark = 0;  // this page starts with a new speed
  int Progress = 0;
};

// What the engine asks of the program around it. The default answers suit a
// test without printer, progress dialog or main window.
class ContPrintHost {
 public:
  virtual ~ContPrintHost() = default;
  virtual void RequestStop() {}     // WM_COMMAND 1 to the progress dialog
  virtual void ShowProgress() {}    // WM_COMMAND 7100 kind 2 to the progress dialog
  virtual void CloseMeasurement() {}  // command 1004 to the main window
  // Width of a text in the print font, in printer pixels.
  virtual int TextWidth(const char* text) = 0;
  // Added to the page start time when the grid labels show absolute time.
  virtual double GridTimeOffset() { return 0; }
  // Nominal interval of the recording's type, for times that go backwards.
  virtual double NominalInterval();
  // The value of one channel for a pen: 0 no value, 1 value, 2 overload
  // (input channels only).
  virtual int PenValue(CalcState* state, int channel, double* value);
  // For the recording feed: one record's time and the main values of its
  // recorded input channels, through the open data's access (CalcHost).
  // Returns 0 on a read error.
  virtual int ReadRecord(int index, CalcState* state, double* time);
  virtual uint32_t RecordedMask() { return 0x3ff; }
};

struct ContPrintEngine {
  ContPrintSettings Set;  // pens and options as confirmed
  double Speed = 0;       // working speed (mm/s), halved when live data outrun the printer
  ContPrintPage Page;
  PaperRing Ring;
  int Running = 0;
  int StopRequested = 0;
  int Playing = 0;  // a recording is played (else: live samples)
  int TextHeight = 0;
  int BandCentre[kContPrintPens] = {}, BandHalf[kContPrintPens] = {};  // per pen
  int BandOfPen[kContPrintPens] = {};  // the pen's band in page order
  int BandCount = 0;
  // recording feed
  int NextRecord = 0, LastRecord = -1;
  ContPrintHost* Host = nullptr;
};

// x step: the smallest n >= 1 with width / n <= 2000.
int ContXStep(int pageWidth);
// Left margin of the traces, from the width of "0" in the print font.
int ContLeftMargin(int zeroWidth, int dpiX);
// Sets up a print-out on a page of the given size: margins, x step, pixels
// per second, band geometry of the pens in use, empty ring; then the first
// page. Returns 0 when the ring cannot be allocated.
int ContPrintBegin(ContPrintEngine& e, int width, int height, int dpiX, int dpiY, int textHeight);
void ContPrintEnd(ContPrintEngine& e);
// Band geometry (pitch, half height, centre of each pen's band) for the
// distinct bands in use; they are numbered by their order.
void ContBandGeometry(ContPrintEngine& e);

int MarginOnPage(const ContPrintEngine& e, int page);
void PenPositions(ContPrintEngine& e, CalcState* state, int32_t out[kContPrintPens]);
// y of one pen for a value (kind as ContPrintHost::PenValue).
int PenY(int kind, double value, double low, double high, int centre, int half, int gap);
int XFromTime(ContPrintEngine& e, double t);
double PageEndTime(const ContPrintEngine& e, double start, int page);
// -1: not running, stopped or ring full; 0: an x already used; 1: added.
int ContPrnAddSample(ContPrintEngine& e, CalcState* state, double time, const int32_t* positions);
int ContPrnNextPage(ContPrintEngine& e);
void BuildTimeGrid(ContPrintEngine& e);
// Plays the records of the chosen range into the ring until the page is full.
void FeedFromRecording(ContPrintEngine& e);

// ---- speed units
// Builds the 12 unit texts; hour and minute are the language's texts.
void BuildSpeedUnitTable(char table[kSpeedUnits][kSpeedUnitTextSize], const char* hour, const char* minute);
double SpeedToUnit(double v, int unit);
double SpeedFromUnit(double x, int unit);
// Formats v (mm/s) in unit u or a coarser one; buffer may be null (only the
// unit is wanted). Returns the unit used.
int FormatSpeed(char* buffer, int size, double v, int unit, char decimalSeparator);
// The speed a text gives in unit u (mm/s), or 0 when it is no number between
// 1e-15 and 1e15 or the speed is outside 1/36000 .. maxSpeed.
double ParseSpeedValue(const char* text, int unit, double maxSpeed);

// ---- options dialog rules
struct ContPenRow {
  int Channel;  // -1 none
  int Band;     // combo index; outside 0..5 counts as 0
  int Present;  // the input channel is present (calculated channels: 1)
};
// Which rows become pens: those with a present channel, without an earlier
// accepted row of the same channel and band. Writes the accepted row numbers;
// returns their count.
int AcceptPenRows(const ContPenRow rows[kContPrintPens], int accepted[kContPrintPens]);
// Numbers the bands in use 0, 1, 2 ... in increasing order; pens without a
// channel are emptied.
void RenumberBands(ContPrintPen pens[kContPrintPens]);
// A scale end as the dialog reads it: at most 19 characters, leading blanks
// skipped; an SI prefix letter after the number (with or without a blank)
// becomes "E" and its power when the number has at most 14 characters.
void PrefixedScaleText(const char* field, char* out, int size);
// The sampling interval that puts 2.5 mm of paper between samples, rounded
// to the interval step (at least one step), at most 3600 s.
double ProposedInterval(double speed, double intervalStep);
