// Program-wide state of the memory readout of families A, I and R: the ten
// source slots that hold one source each while it is decoded, the interval
// tables of the sources, the lists of memory files the readout dialog works
// on, the read windows of the adapter decoder, the weekday texts and the
// conversion log.
#pragma once

#include <cstdint>
#include <cstdio>

enum : int { kSourceSlots = 10, kEntryHeaderSize = 66 };

// Source kinds.
enum : int32_t {
  kSourceNone = 0,
  kSourceAdapterImage = 1,
  kSourceWorkStream = 2,
  // Before the multi-device conversion: the unit's source type.
  kSourceBusDevice = 2,
  kSourceLineMeter = 3,
};

// Device source subtypes.
enum : int32_t { kSubtypeBusMeter = 0, kSubtypeScanner = 1, kSubtypeTextImage = 2 };

// Stream reader states.
enum : int32_t {
  kStreamOpened = 0,
  kStreamNormal = 1,
  kStreamAfterGap = 2,
  kStreamHeldAfterNoValue = 3,
  kStreamHeldAfterRepeat = 4,
};

constexpr double kNoMoreTime = 1e99;

struct SourceState {
  int32_t ImagePresent;  // adapter image opened; device sources: dump entry number
  int32_t BytesLeft;
  int32_t Mantissa;  // signed; 999000000 overload, -999000000 negative overload
  int32_t HeldMantissa;
  int32_t FirstRecording;
  int32_t RateIndex;
  int32_t ChangeClass;  // 0..14
  int32_t DeviceType;
  int32_t TriggerFlag;
  int32_t ParsedExponentCode;
  int32_t ExponentCode;
  int32_t FunctionRow;
  int32_t SignFlag;
  int32_t HeldExponentCode;
  int32_t TriggerTime[6];
  int32_t StartSixteenths;
  int32_t WindowFill, WindowCursor, HighHalf, LastHalf;
  int32_t DayOffset;
  int32_t StreamState;
  int32_t Kind;
  int32_t ChosenRecording;  // -1 none
  int32_t UnitNumber;       // 100 x adapter + unit
  int32_t ExtendedFlag;
  int32_t SourceSubtype;
  int32_t ScannerChannelMask;
  int32_t ModelCode;
  int16_t RecordingCount;
  double NextTime;  // kNoMoreTime: source exhausted
  double PreviousTime;
  double ClockOffset;
  double StartFraction;
  double TimeScale;
  double FirstReference, SecondReference;
  int16_t StartYear;
  uint8_t StartDay, StartMonth;
  uint8_t StartHour, StartMinute, StartSecond;
  uint8_t EntryHeader[kEntryHeaderSize];
  // The stream reader's held sample time (kept with the slot).
  double HeldTime;
  // Adapter images (set when the image files are opened): the image's
  // length, the file offset of its block table, the number of the file
  // that holds it and the unit-record layout of that file.
  int32_t ImageLength;
  int32_t BlockTablePosition;
  int32_t FileNumber;
  int32_t HeaderLayout;
  // The adapter decoder's state of the current recording. The current range
  // is ExponentCode, the range a mode block announces ParsedExponentCode.
  int32_t BlockNumber;
  int32_t RecordingStart;      // file offset of the recording's first byte
  int32_t NextRecordingStart;  // the next block-table entry, bit 31 cleared
  int32_t RecordingLength;
  int32_t ReadPosition;  // file offset of the next window fill
  int32_t AwaitingTimeStamp;
  int32_t TimeDigitCount;
  int32_t RecordingIndex;
  int32_t PendingCountChange;  // 0 none, -2 one fewer, -1 one more, 1..7 exactly
  int32_t ValueDigitCount;
  int32_t ModeFlag;
  int32_t AbsoluteFlag;
  int32_t HeldRange;
  int32_t DifferenceMemory[8], Difference[8], PreviousValue[8], NewValue[8];
  int32_t TimeSet;
  int32_t Weekday, Week, FirstWeekday, FirstWeek, HeaderFlag;
  int32_t FirstTimeDigits[7], PreviousTimeDigits[7], TimeDigits[7];
  double Time;  // seconds since the recording's first time stamp; -1 before it
  double TimeStampTime;
  char Label[5];
  uint8_t LabelFlag;
};

using SourceSlotsArray = SourceState[kSourceSlots];
SourceSlotsArray& SourceSlots();

// Seconds per sample by rate index.
enum : int { kAdapterIntervalCount = 13, kStreamIntervalCount = 24 };
extern const double kAdapterIntervals[kAdapterIntervalCount];
extern const double kStreamIntervals[kStreamIntervalCount];

// Lists of the readout dialog.
enum : int { kImageFileMax = 10, kImagePathSize = 262 };
struct ImageFileListState {
  char Path[kImageFileMax][kImagePathSize];
  char Shown[kImageFileMax][kImagePathSize];
  int Count;
  int UnitCount;  // units found in the files, 0..10
};
ImageFileListState& ImageFileList();

struct TempImageListState {
  char Name[kImageFileMax][kImagePathSize];
};
TempImageListState& TempImageList();

// Read windows of the adapter decoder: ten of 2,000 bytes, one per row.
enum : int { kAkkuWindowSize = 2000, kAkkuWindowBytes = kAkkuWindowSize * kSourceSlots };
int AllocAkkuWindows();  // 1, or 0 when out of memory
void FreeAkkuWindows();
uint8_t* AkkuReadWindow(int row);  // nullptr before AllocAkkuWindows or for a bad row

// Weekday abbreviations (text ids 6116 to 6122), at most 3 characters.
enum : int { kFirstWeekdayTextId = 6116 };
using WeekdayTextArray = char[7][4];
WeekdayTextArray& WeekdayTexts();

// Replaces the path by the text after its last backslash, when there is one
// and text follows it.
void StripFolder(char* path);

// The conversion trace: open only around a conversion while the program's
// trace is on. Writers check ConversionLogOpen() or just print (a no-op while
// closed).
constexpr const char* kConversionLogPath = "c:\\temp\\k74dump.txt";
int OpenConversionLog(const char* path = kConversionLogPath);  // 1 opened
void CloseConversionLog();
bool ConversionLogOpen();
void ConversionLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
