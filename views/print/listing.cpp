#include "views/print/listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/model/sample_text.h"

namespace {

constexpr int kLastIndex = kListingLineSize - 1;

void Append(char* line, int* length, const char* text) {
  // The length is kept in a local: the character stores could reach it.
  char* to = line + *length;
  char* const end = line + kLastIndex;
  while (to < end && *text) *to++ = *text++;
  *to = 0;
  *length = static_cast<int>(to - line);
}

// Copies n bytes; a value's few characters by two overlapping word moves.
inline void CopyShort(char* to, const char* from, int n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    std::memcpy(to, from, static_cast<size_t>(n));
  }
}

// Appends a text of known length (cut at the line's end).
void AppendText(char* line, int* length, const char* text, int textLength) {
  int n = kLastIndex - *length;
  if (textLength < n) n = textLength;
  CopyShort(line + *length, text, n);
  if (n > 0) *length += n;
  line[*length] = 0;
}

// The blank's width, measured once for the sink.
int BlankWidth(ListingSink* sink) {
  if (sink->blankWidth < 0) sink->blankWidth = sink->Width(" ", 1);
  return sink->blankWidth;
}

// Appends blanks (blank wide) to the line until its width (*width, kept up
// to date) reaches x. Text widths on the printer add up (no kerning between
// the characters of the print font), so only the added blanks are measured.

void PadMeasuredLine(int blank, char* line, int* length, int* width, int x) {
  int w = *width;
  if (w >= x) return;
  // Blanks by the measured blank width first, then one by one to the mark.
  if (blank > 0) {
    int n = (x - w) / blank;
    if (n > kLastIndex - *length) n = kLastIndex - *length;
    if (n > 0) {
      // A column's few blanks by two overlapping word stores.
      char* const to = line + *length;
      if (n >= 8 && n <= 16) {
        const uint64_t blanks = 0x2020202020202020ull;
        std::memcpy(to, &blanks, 8);
        std::memcpy(to + n - 8, &blanks, 8);
      } else {
        std::memset(to, ' ', static_cast<size_t>(n));
      }
      *length += n;
      w += n * blank;
    }
    line[*length] = 0;
  }
  while (w < x && *length < kLastIndex) {
    line[(*length)++] = ' ';
    line[*length] = 0;
    w += blank;
  }
  *width = w;
}

// A line being built with the width of its first measured characters; the
// text after them is measured when the line is next padded (the last text
// of a line is never measured).
struct MeasuredLine {
  char text[kListingLineSize];
  int length = 0;
  int measured = 0;  // characters that width covers
  int width = 0;

  MeasuredLine() { text[0] = 0; }
  void Add(const char* added) { Append(text, &length, added); }
  void Add(const char* added, int addedLength) { AppendText(text, &length, added, addedLength); }
  void PadTo(ListingSink* sink, int x) {
    if (length > measured) width += sink->Width(text + measured, length - measured);
    if (width < x) PadMeasuredLine(BlankWidth(sink), text, &length, &width, x);
    measured = length;
  }
  void Clear() {
    length = measured = width = 0;
    text[0] = 0;
  }
};

// Starts a new line when the column stands on a later line than the one
// being built; the built line is printed first.
int NextLineFor(ListingSink* sink, const ListingColumn& column, int* lineIndex, MeasuredLine* line) {
  if (column.line <= *lineIndex) return 0;
  *lineIndex = column.line;
  const int printed = sink->Line(line->text, line->length);
  line->Clear();
  return printed < 0 ? printed : 0;
}

// A column's header label: "#A" for calculated channel 0, else the channel
// word, the channel's number and the sub-value label.
void HeaderLabel(char* out, int size, const ViewChannelSlot& s, const int* number, const ListingTexts& texts) {
  if (s.Channel >= kListingFirstCalc)
    std::snprintf(out, static_cast<size_t>(size), "#%c", 'A' + (s.Channel - kListingFirstCalc));
  else
    std::snprintf(out, static_cast<size_t>(size), "%s%d.%s", texts.channelWord, number[s.Channel],
                  s.SubValue >= 0 && s.SubValue < 3 ? texts.subLabels[s.SubValue] : "");
}

}  // namespace

void FitListingWidthsToLabels(ListingSink* sink, const ListingColumn* columns, int count, const int* number,
                              const ListingTexts& texts, ListingWidths* widths) {
  for (int i = 0; i < count; ++i) {
    char label[40];
    HeaderLabel(label, sizeof label, columns[i].slot, number, texts);
    std::strncat(label, " ", sizeof label - std::strlen(label) - 1);
    const int w = sink->Width(label, static_cast<int>(std::strlen(label)));
    int& column = columns[i].slot.Channel >= kListingFirstCalc ? widths->calc : widths->input;
    if (column < w) column = w;
  }
}

int PlaceListingColumns(ListingColumn* columns, int count, const ListingWidths& widths, bool barMode) {
  int x = widths.time, line = 0;
  for (int i = 0; i < count; ++i) {
    const int w = columns[i].slot.Channel >= kListingFirstCalc ? widths.calc : widths.input;
    if (x + w >= widths.line && i > 0) {
      if (barMode) return i;
      ++line;
      x = widths.time;
    }
    columns[i].x = x;
    columns[i].line = line;
    x += w;
  }
  return count;
}

void PadListingLine(ListingSink* sink, char* line, int* length, int x) {
  int width = sink->Width(line, *length);
  if (width < x) PadMeasuredLine(BlankWidth(sink), line, length, &width, x);
}

void FormatChannelLegend(char* out, int size, const char* legendWord, int channel, int number, const char* unit,
                         const char* name) {
  char word[15], shortUnit[9];
  std::snprintf(word, sizeof word, "%s", legendWord);
  std::snprintf(shortUnit, sizeof shortUnit, "%s", unit);
  const int pad = 9 - static_cast<int>(std::strlen(shortUnit));
  if (channel >= kListingFirstCalc)
    std::snprintf(out, static_cast<size_t>(size), "%s #%c [%s]%*s%s   ", word, 'A' + (channel - kListingFirstCalc),
                  shortUnit, pad, "", name);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s %2d [%s]%*s%s   ", word, number, shortUnit, pad, "", name);
}

int PrintListingLegend(ListingSink* sink, const ListingColumn* columns, int count, ListingLegendLine legendLine,
                       void* context, const ListingTexts& texts) {
  char line[kListingLineSize] = "";
  int length = 0;
  auto finish = [&]() {
    if (length > 0 && line[length - 1] == ':') line[--length] = 0;
    return sink->Line(line, length);
  };
  for (int i = 0; i < count; ++i) {
    const ViewChannelSlot& s = columns[i].slot;
    const bool newChannel = i == 0 || s.Channel != columns[i - 1].slot.Channel;
    if (newChannel) {
      if (i > 0 && finish() < 0) return -1;
      legendLine(s.Channel, line, sizeof line, context);
      length = static_cast<int>(std::strlen(line));
    }
    if (s.Channel < kListingFirstCalc && s.SubValue >= 0 && s.SubValue < 3) {
      Append(line, &length, newChannel ? "  " : ",");
      Append(line, &length, texts.subLabels[s.SubValue]);
    }
  }
  if (count > 0 && finish() < 0) return -1;
  return 0;
}

int PrintListingHeader(ListingSink* sink, const ListingColumn* columns, int count, const char* timeWord,
                       int timeWidth, const int* number, const ListingTexts& texts) {
  char word[10];
  std::snprintf(word, sizeof word, "%s", timeWord);
  MeasuredLine line;
  int lineIndex = 0;
  line.Add(word);
  line.PadTo(sink, timeWidth);
  for (int i = 0; i < count; ++i) {
    const ViewChannelSlot& s = columns[i].slot;
    if (NextLineFor(sink, columns[i], &lineIndex, &line) < 0) return -1;
    line.PadTo(sink, columns[i].x);
    char label[40];
    HeaderLabel(label, sizeof label, s, number, texts);
    line.Add(label);
  }
  if (sink->Line(line.text, line.length) < 0 || sink->Line("", 0) < 0) return -1;
  return 0;
}

int PrintListingRow(ListingSink* sink, const ListingColumn* columns, int count, const char* timeText,
                    const char* const* values) {
  return PrintListingRow(sink, columns, count, timeText, static_cast<int>(std::strlen(timeText)), values, nullptr);
}

int PrintListingRow(ListingSink* sink, const ListingColumn* columns, int count, const char* timeText, int timeLength,
                    const char* const* values, const int* lengths) {
  MeasuredLine line;
  int lineIndex = 0;
  line.Add(timeText, timeLength);
  for (int i = 0; i < count; ++i) {
    if (NextLineFor(sink, columns[i], &lineIndex, &line) < 0) return -1;
    line.PadTo(sink, columns[i].x);
    line.Add(values[i], lengths ? lengths[i] : static_cast<int>(std::strlen(values[i])));
  }
  return sink->Line(line.text, line.length) < 0 ? -1 : 0;
}

int ListingNoValue(char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), " ---");
  return size > 4 ? 4 : size > 0 ? size - 1 : 0;
}
