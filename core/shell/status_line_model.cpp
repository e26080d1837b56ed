/*
 * Builds the four status line texts from one input snapshot, without drawing or keeping state
 * between calls. BuildStatusLine clears the output, fills the left rows with trigger and channel
 * list, works out the trigger frame from that list, and then lets RightRows choose the right rows
 * by program state. Texts grow by appending, and EndPart records after each piece where a row may
 * be cut. The drawing side later passes those ends to StatusWholeParts to fit a narrow window.
 */
#include "core/shell/status_line_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_ids.h"
#include "core/model/interval_text.h"
#include "core/model/time_base.h"

namespace {

// Appends a text and n blanks, the whole within 199 characters.
void Add(char* out, const char* text, int blanks) {
  const size_t limit = kStatusTextSize - 2;
  size_t len = strlen(out);
  for (const char* p = text; *p && len < limit; ++p) out[len++] = *p;
  for (int i = 0; i < blanks && len < limit; ++i) out[len++] = ' ';
  out[len] = 0;
}

// Fills with blanks up to width; a text that is already longer stays whole.
void Pad(char* text, int width) {
  int n = static_cast<int>(strlen(text));
  while (n < width && n < kStatusTextSize - 1) text[n++] = ' ';
  text[n] = 0;
}

// Channels 0 to 8 show as 1 to 9 and channel 9 as 0, so each takes one character. The frame
// position in BuildStatusLine relies on that.
char ChannelDigit(int c) { return c == 9 ? '0' : static_cast<char>('1' + c); }

// Adding 1 to the complement gives the two's complement negative, which shares only the lowest set
// bit with the mask: 1100 binary gives 0100, and 0 stays 0.
uint32_t LowestBit(uint32_t mask) { return mask & (~mask + 1); }

// Zero, negative and vanishingly small intervals show as tildes instead of a time.
void IntervalText(double t, char* out, int size) {
  if (t < 1e-7)
    snprintf(out, size, "~~~");
  else
    FormatElapsed(out, size, t);
}

// Right row `row` (0 or 1) ends a part here: at its text so far without the
// blanks that follow.
void EndPart(StatusLineTexts* out, int row) {
  const char* text = out->text[2 + row];
  int n = static_cast<int>(strlen(text));
  while (n > 0 && text[n - 1] == ' ') --n;
  int& count = out->partCount[row];
  // Nothing is recorded for an empty row, a full list or a text that has not grown, which keeps
  // the ends strictly ascending. "Records: 12" with three blanks after it ends at 11.
  if (n == 0 || count == kStatusRowParts || (count > 0 && out->partEnds[row][count - 1] >= n)) return;
  out->partEnds[row][count++] = n;
}

// Right row 2: its text, and each part added ends there.
char* Row2(StatusLineTexts* out) { return out->text[3]; }

void HysteresisPart(const StatusLineInput& in, StatusLabelFn label, StatusLineTexts* out) {
  if (!in.thresholdOn) return;
  char part[48];
  snprintf(part, sizeof part, "%s%d", label(text_id::kStatusHysteresis), in.threshold);
  Add(Row2(out), part, 3);
  EndPart(out, 1);
}

// Records, interval and hysteresis in row 2 after what it holds:
// "Records: n   every t   Hyst.h   ", each a part.
void RecordsPart(const StatusLineInput& in, StatusLabelFn label, long count, const char* interval,
                 StatusLineTexts* out) {
  char number[24];
  Add(Row2(out), label(text_id::kStatusRecords), 1);
  snprintf(number, sizeof number, "%ld", count);
  Add(Row2(out), number, 3);
  EndPart(out, 1);
  Add(Row2(out), label(text_id::kStatusInterval), 1);
  Add(Row2(out), interval, 3);
  EndPart(out, 1);
  HysteresisPart(in, label, out);
}

const char* DateAndTime(double t) { return FormatTime(t, nullptr, -1); }

// The right rows. Row 1 is one part whatever it says: its labels ("State:",
// "File:", "Instrument:") name what follows them to its end.
void RightRows(const StatusLineInput& in, StatusLabelFn label, StatusLineTexts* out) {
  char* row1 = out->text[2];
  char* row2 = Row2(out);
  char interval[64];
  IntervalText(in.interval, interval, sizeof interval);
  // The signs of the two counts carry state, so only their magnitudes are printed.
  const long absCount = in.recordCount < 0 ? -in.recordCount : in.recordCount;
  const int absFiles = in.fileCount < 0 ? -in.fileCount : in.fileCount;
  const bool series = in.autoNaming && in.fileCount != 0;

  // Tested before recording, so live harmonics hides the recording texts and leaves row 2 empty.
  if (in.state == 2 && in.liveHarmonics) {
    Add(row1, label(text_id::kStatusLiveHarmonics), 0);
    return;
  }
  if (in.state == 2 && in.recording) {
    char line[kStatusTextSize];
    const char* start = DateAndTime(in.recordingStart);
    // The reduced-number form prints one more than the file count: a count of 4 gives "(<5 !)". It
    // is also the only case that turns the row red.
    if (series && in.numberReduced) {
      snprintf(line, sizeof line, "%s %03d (<%d !):  %s", label(text_id::kStatusFile), in.fileNumber,
               absFiles + 1, start);
      out->red = 1;
    } else if (series) {
      snprintf(line, sizeof line, "%s %03d:  %s", label(text_id::kStatusFile), in.fileNumber, start);
    } else {
      snprintf(line, sizeof line, "%s %s", label(text_id::kStatusRecordingSince), start);
    }
    Add(row1, line, 0);
    RecordsPart(in, label, absCount, interval, out);
    return;
  }
  // A saved recording in the stored-data view has a negative count and is shown just like an open
  // data file, with the file's name and interval.
  const bool fileShown = in.state == 1 || (in.state == 2 && in.storedDataView && in.recordCount < 0);
  if (fileShown) {
    Add(row1, label(text_id::kStatusState), 3);
    Add(row1, label(text_id::kStatusFileLabel), 1);
    Add(row1, DataFileShownName(in.filePath), 3);
    char fileInterval[64];
    if (in.fileInterval == 0)
      snprintf(fileInterval, sizeof fileInterval, "~~~");
    else
      FormatElapsed(fileInterval, sizeof fileInterval, in.fileInterval);
    // "Content:" goes with the record count that it introduces.
    Add(row2, label(text_id::kStatusDataFile), 3);
    RecordsPart(in, label, absCount, fileInterval, out);
    return;
  }
  if (in.state == 2 && !in.storedDataView) {
    Add(row1, label(text_id::kStatusState), 1);
    Add(row1, label(text_id::kStatusLiveValues), 3);
    // Before the first record there is no count to show, so row 2 starts with the interval under
    // its own label.
    if (in.recordCount == 0) {
      Add(row2, label(text_id::kStatusIntervalLabel), 1);
      Add(row2, interval, 3);
      EndPart(out, 1);
      HysteresisPart(in, label, out);
    } else {
      RecordsPart(in, label, absCount, interval, out);
    }
    return;
  }
  if (in.state == 2) {  // stored-data view of the recording, not yet saved
    Add(row1, label(text_id::kStatusState), 3);
    Add(row1, label(text_id::kStatusStoredValues), 3);
    // Negative counts were taken by the file case above, so only zero is left out here, and row 2
    // then stays empty.
    if (in.recordCount > 0) RecordsPart(in, label, absCount, interval, out);
    return;
  }
  // Idle.
  Add(row1, label(text_id::kStatusState), 3);
  Add(row1, label(text_id::kStatusIdle), 3);
  Add(row1, in.familyName, 3);
  // With nothing recorded, the count shown is the number of records a recording can hold.
  RecordsPart(in, label, in.ringSize, interval, out);
  if (series) {
    char files[64];
    snprintf(files, sizeof files, "%s %03d (%d)", label(text_id::kStatusFile), in.fileNumber, absFiles);
    Add(row2, files, 3);
    EndPart(out, 1);
  }
}

}  // namespace

// Returns a pointer into path, not a copy, so it lives only as long as path does. A 40-character
// name starts at its ninth character, which keeps the extension. Null gives an empty text.
const char* DataFileShownName(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == ':') name = p + 1;
  size_t n = strlen(name);
  return n > 32 ? name + (n - 32) : name;
}

void StatusTimeText(const StatusLineInput& in, StatusLabelFn label, char* out, int size) {
  char text[kStatusTextSize];
  if (in.triggerKind == 4) {
    snprintf(text, sizeof text, "%s", label(text_id::kStatusRecordInside));
  } else if (in.triggerKind == 3) {
    snprintf(text, sizeof text, "%s", label(text_id::kStatusRecordOutside));
  } else if (in.triggerKind == 0) {
    snprintf(text, sizeof text, "%s %s", label(text_id::kStatusTrigger), label(text_id::kStatusNoTrigger));
  } else if (!in.triggerFired) {
    snprintf(text, sizeof text, "%s %d%%", label(text_id::kStatusTrigger), in.triggerOption);
  } else {
    snprintf(text, sizeof text, "%s %s", label(text_id::kStatusTrigger), DateAndTime(in.triggerTime));
  }
  // The buffer is larger than 18, so this write is in range for any label, and a shorter text is
  // unaffected because its own terminator comes first.
  text[18] = 0;
  snprintf(out, size, "%s", text);
}

// out needs at least 13 bytes: the range form is bounded to that size, and the digit form takes
// ten characters and a terminator.
uint32_t StatusChannelList(const StatusLineInput& in, char* out) {
  int n = 0;
  if (in.recording) {
    for (int c = 0; c < 10; ++c) {
      if (!(in.liveMask & (1u << c))) continue;
      char ch = ChannelDigit(c);
      // In blink phase 1 a warned channel's digit is replaced, not left out, so the other digits
      // keep their places. Missing data takes precedence over a changed unit. The returned mask
      // still includes the warned channels.
      if (in.blink == 1 && (in.noDataWarning & (1u << c)))
        ch = ' ';
      else if (in.blink == 1 && (in.unitChangeWarning & (1u << c)))
        ch = '*';
      out[n++] = ch;
    }
    out[n] = 0;
    return in.liveMask & 0x3FF;
  }
  if (in.fileChannels > 10) {
    snprintf(out, 13, "1-%d", in.fileChannels);
    return 0;
  }
  // Live harmonics lists just its lowest channel: a mask of 0x0C becomes 0x04 and shows "3".
  // Otherwise an open file supplies the mask, and in the remaining states the measured channels
  // do.
  uint32_t mask = in.liveHarmonics ? LowestBit(in.harmonicsMask) : in.state == 1 ? in.fileMask : in.liveMask;
  mask &= 0x3FF;
  for (int c = 0; c < 10; ++c)
    if (mask & (1u << c)) out[n++] = ChannelDigit(c);
  out[n] = 0;
  return mask;
}

void BuildStatusLine(const StatusLineInput& in, StatusLabelFn label, StatusLineTexts* out) {
  *out = StatusLineTexts();

  // Row 1 left: the trigger; a fired limit or change trigger of a running
  // recording blinks between its whole text and its first five characters.
  StatusTimeText(in, label, out->text[0], kStatusTextSize);
  const bool limitTrigger = in.triggerKind == 1 || in.triggerKind == 2 || in.triggerKind == 5;
  // The cut has to come before Pad, which then refills the row with blanks to its full column
  // count, so the row keeps its width in both blink phases.
  if (in.state == 2 && in.recording && limitTrigger && in.triggerFired && in.blink == 0) out->text[0][5] = 0;
  Pad(out->text[0], kStatusLabelColumns);

  // Row 2 left: the channels.
  Add(out->text[1], label(text_id::kStatusChannels), 0);
  Pad(out->text[1], kStatusLabelColumns);
  // Measured after padding and before the list is added, so it is 19 unless the label itself is
  // longer.
  out->listStart = static_cast<int>(strlen(out->text[1]));
  char list[16];
  uint32_t listed = StatusChannelList(in, list);
  out->listLength = static_cast<int>(strlen(list));
  Add(out->text[1], list, 0);

  if (in.state == 1)
    out->channelsHint = text_id::kHintChannelsFile;
  else if ((in.noDataWarning | in.unitChangeWarning) & 0x3FF)
    out->channelsHint = text_id::kHintChannelsWarning;
  else
    out->channelsHint = text_id::kHintChannels;

  // The trigger frame: around the channel that fired, or the whole list when
  // the start time fired it.
  if (in.triggerFired && in.fileChannels <= 10) {
    if (in.triggerChannel < 0) {
      out->frameFirst = 0;
      out->frameCount = out->listLength;
    } else if (in.triggerChannel < 10 && (listed & (1u << in.triggerChannel))) {
      // Counts the listed channels below the trigger channel. With channels 1, 3 and 5 listed as
      // "246", trigger channel 3 gets position 1, the "4".
      int position = 0;
      for (int c = 0; c < in.triggerChannel; ++c)
        if (listed & (1u << c)) ++position;
      out->frameFirst = position;
      out->frameCount = 1;
    }
  }

  RightRows(in, label, out);
  // RightRows returns from several branches, so row 1 is closed once here, after all its text is
  // in place.
  EndPart(out, 0);
}

// Each width is measured from the start of the text, not per part. With ends 11, 25 and 37 at 80,
// 170 and 260 pixels, a room of 200 gives 25. If the first part is too wide the result is 0. An
// end beyond the text stops the search.
int StatusWholeParts(const char* text, const int* ends, int count, int room, StatusTextWidth width,
                     void* context) {
  const int length = static_cast<int>(std::strlen(text));
  int shown = 0;
  for (int i = 0; i < count && ends[i] <= length; ++i) {
    if (width(context, text, ends[i]) > room) break;
    shown = ends[i];
  }
  return shown;
}
