#include "views/print/listing.h"

#include <cstdio>
#include <cstring>

#include "core/model/sample_text.h"

namespace {

constexpr int kLastIndex = kListingLineSize - 1;

void Append(char* line, int* length, const char* text) {
  while (*text && *length < kLastIndex) line[(*length)++] = *text++;
  line[*length] = 0;
}

// Starts a new line when the column stands on a later line than the one
// being built; the built line is printed first.
int NextLineFor(ListingSink* sink, const ListingColumn& column, int* lineIndex, char* line, int* length) {
  if (column.line <= *lineIndex) return 0;
  *lineIndex = column.line;
  const int printed = sink->Line(line);
  *length = 0;
  line[0] = 0;
  return printed < 0 ? printed : 0;
}

}  // namespace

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
  int w = sink->Width(line);
  if (w >= x) return;
  if (sink->blankWidth < 0) sink->blankWidth = sink->Width(" ");
  const int blank = sink->blankWidth;
  // Blanks by the measured blank width first, then one by one to the mark.
  if (blank > 0) {
    int n = (x - w) / blank;
    while (n-- > 0 && *length < kLastIndex) line[(*length)++] = ' ';
    line[*length] = 0;
    w = sink->Width(line);
  }
  while (w < x && *length < kLastIndex) {
    line[(*length)++] = ' ';
    line[*length] = 0;
    w = sink->Width(line);
  }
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
    return sink->Line(line);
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
  char line[kListingLineSize], word[10];
  std::snprintf(word, sizeof word, "%s", timeWord);
  int length = 0, lineIndex = 0;
  line[0] = 0;
  Append(line, &length, word);
  PadListingLine(sink, line, &length, timeWidth);
  for (int i = 0; i < count; ++i) {
    const ViewChannelSlot& s = columns[i].slot;
    if (NextLineFor(sink, columns[i], &lineIndex, line, &length) < 0) return -1;
    PadListingLine(sink, line, &length, columns[i].x);
    char label[40];
    if (s.Channel >= kListingFirstCalc)
      std::snprintf(label, sizeof label, "#%c", 'A' + (s.Channel - kListingFirstCalc));
    else
      std::snprintf(label, sizeof label, "%s%d.%s", texts.channelWord, number[s.Channel],
                    s.SubValue >= 0 && s.SubValue < 3 ? texts.subLabels[s.SubValue] : "");
    Append(line, &length, label);
  }
  if (sink->Line(line) < 0 || sink->Line("") < 0) return -1;
  return 0;
}

int PrintListingRow(ListingSink* sink, const ListingColumn* columns, int count, const char* timeText,
                    const char* const* values) {
  char line[kListingLineSize];
  int length = 0, lineIndex = 0;
  line[0] = 0;
  Append(line, &length, timeText);
  for (int i = 0; i < count; ++i) {
    if (NextLineFor(sink, columns[i], &lineIndex, line, &length) < 0) return -1;
    PadListingLine(sink, line, &length, columns[i].x);
    Append(line, &length, values[i]);
  }
  return sink->Line(line) < 0 ? -1 : 0;
}

void ListingInputValue(const SampleValue& sample, int decoded, int digits, int valueWidth, char decimal, char* out,
                       int size) {
  if (decoded < 0 || sample.State != kStateValid) {
    std::snprintf(out, static_cast<size_t>(size), " ---");
    return;
  }
  // As the logger's cell of a stored value, built without a format call:
  // this runs for every value of a listing.
  SampleValue v = sample;
  FormatSampleValue(v, digits);
  const int last = size - 1;
  int n = 0;
  bool separator = false;
  for (const char* p = v.Text; *p && n < last; ++p) {
    char c = *p;
    if (!separator && (c == '.' || c == ',')) {
      separator = true;
      if (decimal) c = decimal;
    }
    out[n++] = c;
  }
  if (sample.Range != FunctionEntryCount() - 1) {
    if (valueWidth > 24) valueWidth = 24;
    while (n < valueWidth && n < last) out[n++] = ' ';
    const FunctionEntry* f = FunctionRow(sample.Range);
    if (n + 2 <= last) {
      out[n++] = ' ';
      out[n++] = f ? f->Unit[0] : ' ';
    }
  }
  out[n] = 0;
}
