// The texts of the status line: which row shows what for the program's state,
// the trigger text, the channel list with its warning marks, the data file's
// shown name and the channel that the trigger frame encloses. The Windows
// side gathers a StatusLineInput from the program, calls BuildStatusLine and
// draws what it returns.
#pragma once

#include <cstdint>

// Status texts by id, as the language loaded them (each cut to its slot).
using StatusLabelFn = const char* (*)(int textId);

struct StatusLineInput {
  // Program state.
  int state = 0;  // 0 idle, 1 data file open, 2 online
  int recording = 0;
  int storedDataView = 0;
  int liveHarmonics = 0;    // the family R live-harmonics mode runs
  long recordCount = 0;     // records of the recording or file; negative after saving
  long ringSize = 0;        // records a recording holds (the size setting)
  double interval = 0;      // sampling interval, seconds
  double fileInterval = 0;  // interval of the open data file, 0 none
  int thresholdOn = 0;      // change-threshold recording
  int threshold = 0;
  const char* familyName = "";
  const char* filePath = "";   // the data file's path
  int fileChannels = 0;        // channel count of the data file
  uint32_t liveMask = 0;       // channels being measured
  uint32_t fileMask = 0;       // channels of the data file
  uint32_t harmonicsMask = 0;  // channels of the live-harmonics mode
  uint32_t noDataWarning = 0;
  uint32_t unitChangeWarning = 0;
  int blink = 1;  // blink phase: 0 every second displayed second
  // The recording and its automatic file names.
  double recordingStart = 0;  // seconds since 1990
  int autoNaming = 0;
  int fileCount = 0;  // files of the series; negative once it started
  int fileNumber = 0;
  int numberReduced = 0;  // fewer free names were found than files asked for
  // The trigger of the recording set-up and its event.
  int triggerKind = 0;    // 0 off .. 5
  int triggerOption = 0;  // pre-trigger share in percent
  int triggerFired = 0;
  int triggerChannel = -1;  // -1: the start time fired it
  double triggerTime = 0;   // seconds since 1990
};

constexpr int kStatusTextSize = 201;
// Parts of a right row at most.
constexpr int kStatusRowParts = 8;

struct StatusLineTexts {
  // Row 1 left, row 2 left, row 1 right, row 2 right.
  char text[4][kStatusTextSize] = {};
  // Where the right rows (0 row 1, 1 row 2) may end: after each of their
  // parts, a label with its value ("Records: 12", "Recording since
  // 2026.12.15 23:15:21") or a text that stands alone, in characters without
  // the blanks that follow, ascending. A part is shown whole or not at all.
  int partEnds[2][kStatusRowParts] = {};
  int partCount[2] = {};
  int red = 0;           // row 1 right in red (too few automatic names)
  int channelsHint = 0;  // the hint over row 2 left
  int listStart = 0;     // characters of row 2 left before the channel list
  int listLength = 0;    // characters of the channel list
  // The trigger frame in characters of the list: first and count; count 0 draws none.
  int frameFirst = 0;
  int frameCount = 0;
};

// Columns of the left rows: labels are padded to this many characters.
constexpr int kStatusLabelColumns = 19;

void BuildStatusLine(const StatusLineInput& in, StatusLabelFn label, StatusLineTexts* out);

// The trigger text of row 1 left (at most 18 characters).
void StatusTimeText(const StatusLineInput& in, StatusLabelFn label, char* out, int size);

// The name the status line shows for a data file: the part after the last
// '\' or ':', at most its last 32 characters.
const char* DataFileShownName(const char* path);

// The channel list of row 2 left (at most 12 characters) and the mask whose
// channels it lists (0 for the "1-n" form).
uint32_t StatusChannelList(const StatusLineInput& in, char* out);

// How much of a right row to draw in a room of `room` pixels: its leading
// parts that fit whole (ends: the row's part ends, count of them), else
// nothing. A narrow main window shows fewer parts rather than a label whose
// value has no room ("Recording since" without its time, "Records:" without
// its number) or a word cut off. width gives the pixel width of the first n
// characters. Returns a character count.
using StatusTextWidth = int (*)(void* context, const char* text, int n);
int StatusWholeParts(const char* text, const int* ends, int count, int room, StatusTextWidth width,
                     void* context);
