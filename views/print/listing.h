// The reading listing's text lines: the placement of its columns (wide
// listings wrap onto further lines under the same time, the bar display's
// drop what does not fit), the channel legend, the column header and the
// rows. Widths are measured by the sink in printer pixels, so a line is
// padded with blanks until its measured width reaches a column's x.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/settings_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/sample_text.h"

constexpr int kListingLineSize = 512;  // 511 characters and the terminator
constexpr int kListingMaxColumns = 12;
constexpr int kListingFirstCalc = 10;  // channels 10 + k are calculated channels

// Where the lines go: the printer (or a test) measures and prints them.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  // The width of a text of length characters (ended by a 0 there too) in
  // the sink's units (printer pixels).
  virtual int Width(const char* text, int length) = 0;
  // Prints one line of length characters (ended by a 0 there too); a
  // negative answer ends the print-out.
  virtual int Line(const char* text, int length) = 0;
  // The width of one blank, measured once (-1 until then).
  int blankWidth = -1;
};

struct ListingColumn {
  ViewChannelSlot slot;  // channel 0..9 input, 10 + k calculated; sub-value 0..2
  int x;                 // from the line's left edge
  int line;              // line of the record the column stands on
};

// The widths the placement works with (sink units).
struct ListingWidths {
  int time;   // the time column, its two blanks included
  int input;  // an input channel's value column
  int calc;   // a calculated channel's value column
  int line;   // the printable line
};

// Places the columns one after the other from the time column's width on.
// A column that would reach the line's width goes to the next line (at the
// time column's width), or, in bar mode, ends the listing's columns there;
// the first column always stays. Returns the number of columns kept.
int PlaceListingColumns(ListingColumn* columns, int count, const ListingWidths& widths, bool barMode);

// The texts the header and the legend use.
struct ListingTexts {
  const char* subLabels[3];  // the sub-value labels (texts 6048..6050)
  const char* channelWord;   // the channel prefix of the header labels (text 6032)
};

// The legend of the printed channels: one line per channel, begun by
// legendLine (the channel's ChannelLegendLine), with the sub-value labels
// of an input channel's columns after two blanks, then after ","; a
// trailing ':' of a line is removed. Returns the sink's first negative
// answer, else 0.
using ListingLegendLine = void (*)(int channel, char* out, int size, void* context);
int PrintListingLegend(ListingSink* sink, const ListingColumn* columns, int count, ListingLegendLine legendLine,
                       void* context, const ListingTexts& texts);

// The legend line of one channel: legendWord (text 6021, at most 14
// characters), then for a calculated channel c " #%c [unit]" and its name,
// for an input channel " %2d [unit]" with its number and its label; the
// unit padded to nine characters, three blanks at the end.
void FormatChannelLegend(char* out, int size, const char* legendWord, int channel, int number, const char* unit,
                         const char* name);

// Widens the value columns to their widest header label and a blank, so
// that neighbouring labels never run together: the input columns to the
// widest input channel's label, the calculated ones to the widest "#A".
// number as for PrintListingHeader.
void FitListingWidthsToLabels(ListingSink* sink, const ListingColumn* columns, int count, const int* number,
                              const ListingTexts& texts, ListingWidths* widths);

// The column header: timeWord padded to the time column, each column's
// label ("#A" for calculated channel 0, else channelWord, the channel's
// number and the sub-value label) at its x, one line per line index, then
// an empty line. number gives an input channel's instrument channel number
// plus 1. Returns the sink's first negative answer, else 0.
int PrintListingHeader(ListingSink* sink, const ListingColumn* columns, int count, const char* timeWord,
                       int timeWidth, const int* number, const ListingTexts& texts);

// One record: the time text on its first line, each column's value text at
// the column's x. Returns the sink's first negative answer, else 0.
int PrintListingRow(ListingSink* sink, const ListingColumn* columns, int count, const char* timeText,
                    const char* const* values);
// The same with the texts' lengths known (lengths may be null: measured).
int PrintListingRow(ListingSink* sink, const ListingColumn* columns, int count, const char* timeText, int timeLength,
                    const char* const* values, const int* lengths);

// The length of a value's text (at most 17 characters, 18 bytes readable)
// by whole words: the first zero byte is the lowest one the word test
// marks (bytes are in little-endian order on the program's processors).
inline int ListingValueTextLength(const char* text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  for (int at = 0; at < 16; at += 8) {
    uint64_t w;
    std::memcpy(&w, text + at, 8);
    const uint64_t zero = (w - kOnes) & ~w & kHighs;
    if (zero) return at + __builtin_ctzll(zero) / 8;
  }
  return text[16] ? 17 : 16;
}

// ListingInputValue's text of no value; returns its length.
int ListingNoValue(char* out, int size);

// The value text of an input column: " ---" when the sample could not be
// decoded (decoded < 0) or holds no valid value, else the value as the
// instrument shows it with digits digits, left-aligned in valueWidth
// characters and followed by its range's prefix letter (none for the
// linearisation table); decimal is the program's decimal separator.
// Inline: it runs for every value of a listing, in the caller's loop.
//
// In two steps, so that a row's values are all formatted before their texts
// are read: the text's word loads just after the formatter's byte stores
// would wait for those stores to reach the cache. ListingFormatInput
// formats the sample where it stands (its text, range and decimal position
// become the shown ones; a sample without a value is marked empty): the
// caller's freshly filled sample is not copied, as a copy's wide loads of
// its just stored fields would wait the same way.
inline void ListingFormatInput(SampleValue* sample, int decoded, int digits) {
  if (decoded < 0 || sample->State != kStateValid) {
    sample->State = kStateEmpty;
    return;
  }
  FormatSampleValue(*sample, digits);
  sample->Text[sizeof sample->Text - 1] = 0;
}

// What a row's value texts are made with, read once for the row (the
// sample's formatter reads the same settings): the value width and the
// separator the listing shows, whether that is the formatter's own (or
// none: the texts keep theirs), and the function table of the prefix
// letters.
struct ListingValueForm {
  int valueWidth;
  char decimal;
  bool ownSeparator;
  const FunctionEntry* functions;
  int functionCount;
};

inline ListingValueForm ListingValueFormOf(int valueWidth, char decimal) {
  const ChannelModelState& model = ChannelModel();
  return {valueWidth > 24 ? 24 : valueWidth, decimal, !decimal || decimal == DecimalSeparator(), model.Functions,
          model.FunctionCount};
}

// ListingFormatInput's sample as text; returns the text's length.
inline int ListingInputText(const SampleValue& v, const ListingValueForm& form, char* out, int size) {
  // Formatting leaves a value valid, an overload or (not a number) with no
  // value's text, never empty.
  if (v.State == kStateEmpty) return ListingNoValue(out, size);
  // As the logger's cell of a stored value, built without a format call:
  // this runs for every value of a listing. The text is measured once, a
  // text that fits is copied whole with its end mark, and the first
  // separator becomes decimal.
  const int last = size - 1;
  static_assert(sizeof v.Text == 18, "the length is read from 18 bytes");
  const int length = ListingValueTextLength(v.Text);
  int n = length;
  if (last >= static_cast<int>(sizeof v.Text) - 1) {
    std::memcpy(out, v.Text, sizeof v.Text);
  } else {
    if (n > last) n = last > 0 ? last : 0;
    std::memcpy(out, v.Text, static_cast<size_t>(n));
  }
  // The formatter writes no '.' or ',' but its own separator, the
  // program's: for that one (the listing's usual case) the text stays as it
  // is.
  if (!form.ownSeparator) {
    // A valid value's text is its sign and digits with the separator after
    // DecPos digits, so it is looked at there first; other texts (overloads,
    // no separator) are searched by hand.
    int separator = v.DecPos + 1;
    if (v.State != kStateValid || v.DecPos <= 0 || separator >= length ||
        (v.Text[separator] != '.' && v.Text[separator] != ',')) {
      separator = 0;
      while (separator < length && v.Text[separator] != '.' && v.Text[separator] != ',') ++separator;
    }
    if (separator < n) out[separator] = form.decimal;
  }
  // The letter is that of the range the value is shown in: formatting moves
  // a value to the range its digits need, as the logger's cell shows it.
  if (v.Range != form.functionCount - 1) {
    const int width = form.valueWidth < last ? form.valueWidth : last;
    if (n < width) {
      std::memset(out + n, ' ', static_cast<size_t>(width - n));
      n = width;
    }
    if (n + 2 <= last) {
      // FunctionRow's look-up on the table already at hand.
      const FunctionEntry* f =
          form.functions && v.Range >= 0 && v.Range <= form.functionCount ? &form.functions[v.Range] : nullptr;
      out[n++] = ' ';
      out[n++] = f ? f->Unit[0] : ' ';
    }
  }
  out[n] = 0;
  return n;
}

// Both steps for one sample, which stays as it is; returns the text's length.
inline int ListingInputValue(const SampleValue& sample, int decoded, int digits, int valueWidth, char decimal,
                             char* out, int size) {
  SampleValue v = sample;
  ListingFormatInput(&v, decoded, digits);
  return ListingInputText(v, ListingValueFormOf(valueWidth, decimal), out, size);
}

// Appends blanks to line (of length *length) until its measured width
// reaches x, never beyond 511 characters.
void PadListingLine(ListingSink* sink, char* line, int* length, int x);
