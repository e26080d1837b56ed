// The channel windows' portable half: how the display record of each channel
// (digital part, pointer, scale, value lines; views/common/display_record.h)
// is filled, what a refresh must redraw, and the geometry that the window
// procedure paints by: the 318 x 190 grid over a cell, the digit cells, the
// needle rays of the pointer instrument and the small cell of style 2. The
// window procedure only paints what these return.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "views/common/display_record.h"
#include "views/common/text_room.h"

enum : int {
  kGridWidth = 318,
  kGridHeight = 190,
};

// Digit glyph codes of the "dig" bitmap.
enum : int {
  kGlyphBlank = 10,
  kGlyphPlus = 11,
  kGlyphMinus = 12,
  kGlyphL = 13,
  kGlyphE = 14,
  kGlyphPrefixBase = 15,  // p n µ m k M G T u
};

extern const int32_t kModeGlyphTableA[28];
extern const int32_t kModeGlyphTableIR[106];

// The window's style: 0 digits with a bar scale and value lines, 1 pointer
// instrument, 2 pointer instrument with small digits.
int ChannelWindowStyle();

// Fills the digital part, RangeIndex and SignedRange of record c from the
// display value v (for a calculated channel, the value evaluated afresh).
void BuildDigitalDisplay(int channel, const SampleValue& v, int style, ChannelDisplayRecord* rec);
// Evaluates calculated channel k (0..9) from the published slot of its
// input channels; State 0 when its inputs are invalid.
void EvalCalcForDisplay(SampleValue* out, int k, int slot);
// Symmetric scales: families R and I on range 94.
int SymmetricRange(int range);

// What command 6001 must draw after updating record c from the published
// channel record.
struct ChannelRefresh {
  bool valueLines;    // the value lines whose bits were set
  bool digits;        // the digital part changed (style 2 or a new value)
  bool scaleChanged;  // the rebuilt scale differs: send 6004
  bool movePointer;   // erase the old pointer (unless none) and draw the new
  int32_t oldPos, oldAlarm;
  bool redrawPointer;  // style 2 with new digits: draw the pointer again
};
ChannelRefresh RefreshChannel(int channel, int style, double now);

// ---------------------------------------------------------------------------
// Geometry

struct GridCell {
  int Left, Top, Right, Bottom;
};
int GridX(const GridCell& c, int a);
int GridY(const GridCell& c, int a);
int GridWidth(const GridCell& c, int a);
int GridHeight(const GridCell& c, int a);

// Style 2 draws the digital part into this smaller cell of the client area.
GridCell Style2DigitCell(const GridCell& client);

// One glyph of DrawDigits: destination in pixels, source cell of "dig".
struct DigitBox {
  int X, Y, W, H;        // destination, Y is the top
  int SrcX, SrcY, SrcW, SrcH;
};
// The boxes of the sign (index 0), the digits (1..n) and the decimal point
// (index n + 1, W 0 when none) for a record; returns n.
int DigitBoxes(const GridCell& cell, const DigitalPart& d, int digitCount, DigitBox* boxes, int maxBoxes);

// The point of the needle ray at fraction v (0 left end, 1 right end) and
// radius r in grid units, as DrawNeedleRay computes it.
struct PixelPoint {
  int X, Y;
};
PixelPoint NeedlePoint(const GridCell& cell, double v, double r);
// The angle in degrees (40..140) of the ray at v.
double NeedleAngle(double v);
// v of a pointer position: (pos - 55) / 210, -1 below and 2 above.
double PointerFraction(int pos);

// The rotated font (0..20) of an arc label at v.
int ArcLabelFont(double v);

// Fits the upright scale font (font 10) to a cell of target width and
// height in pixels, starting from the given size: at most 10 rounds, each
// measuring the font (width of "0", line height) through measure and
// shrinking by the smaller ratio, at least one smaller than before. Height
// and width never fall below 1, however small the window.
struct FontSize {
  int Height, Width;
};
using FontMeasure = bool (*)(void* context, FontSize size, int* digitWidth, int* lineHeight);
FontSize FitScaleFont(FontSize start, int targetWidth, int targetHeight, FontMeasure measure, void* context);

// A bar-scale label of calculated channel k as drawn: the label's number
// (its first word) with its exponent turned into an SI prefix letter, a
// blank, the prefix and the channel's unit ("100E3 V" reads "100 kV").
void CalcScaleLabelText(int k, const char* label, char* out, int size);
// The value line texts of record c, line i: value text and time text
// ("yyyy.mm.dd hh:mm:ss", empty without a value).
void FormatValueLine(int channel, int line, char* value, int valueSize, char* time, int timeSize);

// The channel label of a window, in a room of `room` pixels: the label
// with the channel's number ("Channel1: Ramp") when it fits, else the
// channel's own name ("Ramp"; the title above already names the channel),
// else nothing: a label cut mid-word ("Kan") would name no channel. width
// gives the pixel width of the first n characters of a text. Returns the
// text to draw (full or name) and its character count in *length (0: none).
using TextWidth = int (*)(void* context, const char* text, int n);
const char* ChannelLabelToShow(const char* full, const char* name, int room, TextWidth width, void* context,
                               int* length);

// Where a value line's time is drawn, in pixels. Its place is the value box's
// right end plus a blank, up to `right`. A time that would be cut there is
// moved left, right-aligned at `right`, as long as it keeps a blank after
// the line's value text; where even that leaves no room for it, the time of
// day alone is drawn so, and where that too would be cut, no time: a time is
// never shown cut off ("2026.12.15 04:").
struct LineTimePlace {
  int left = 0, width = 0;     // the box; width 0: no time drawn
  bool timeOfDayOnly = false;  // the date is left out
};
LineTimePlace PlaceLineTime(int valueLeft, int valueBox, int valueTextWidth, int blank, int right,
                            int timeWidth, int timeOfDayWidth);

// The value lines a window shows, as bits (bit i: line i). Line i's top is
// grid row 18 i + 9 of a window `height` pixels high (grid of 190 rows); the
// meter frame starts at row 62. In a low window the text lines, lineHeight
// pixels each, would overlap one another or the frame: a line is shown only
// when it starts below the end of the last line shown and ends above the
// frame, so that the lines shown stand whole (the first one alone in the
// smallest windows, none where not even it fits).
int ValueLinesShown(int height, int lineHeight);

// What the top of a window `width` x `height` pixels shows beside the
// channel label: the three value-line buttons (style 0; at x 70, 50 wide and
// 16 high on the grid of 318 x 190) and the title (at x 12, titleWidth
// pixels). A button is shown only with its caption whole: its check box
// (checkBoxWidth, the box and the gap before the text) and the widest of the
// three captions within the button's width, and a text line within its
// height; the three come and go together. The title names the channel and
// goes first: it keeps a pixel free before the buttons, and where it does
// not, the buttons are left out. Without buttons the title has the room up
// to the value lines (x 130) in style 0, the whole width otherwise, and is
// left out where even that is too narrow (the label below still names the
// channel). The label's room ends at grid x 62 beside the buttons; where
// style 0 leaves them out, it reaches to the value lines (x 130), and in the
// pointer styles, which have neither, to x 312: the label is not cut for
// room that stays empty.
struct ChannelTopParts {
  bool buttons = false, title = false;
  int labelRight = 62;  // grid x
};
ChannelTopParts ChannelTopShown(int width, int height, bool withButtons, int titleWidth, int widestCaption,
                                int checkBoxWidth, int lineHeight);

// The coupling, mode and event cells are bitmaps of small letters ("DC",
// "Vdio"): shrunk below two thirds of their size their strokes drop out and
// they turn to dots. They are drawn only at that size or larger.
bool GlyphCellsLegible(const GridCell& cell);
// The unit that the digits' area writes as text: the record's own, and where
// the mode cell carries the unit but cannot be drawn legibly, the unit of
// the record's function instead.
const char* DigitUnitText(const ChannelDisplayRecord& rec, bool glyphsLegible);

// The font of the unit in the digits' area, from the unit text's width and
// line height in its own font (font 21, a part of the scale font) and in the
// UI font. Its own font while its letters are at least as high and as wide
// as the UI font's and it stands whole in its box (boxWidth); in a smaller
// window the fitted font squeezes them to dots ("Vdio" to ".:"): the UI
// font then, where the unit stands whole in the box in it (boxHeight the
// room above the digits' bottom), else none (the bar scale's label still
// names the unit).
enum : int { kUnitOwnFont = 0, kUnitUiFont = 1, kUnitLeftOut = 2 };
int UnitTextFont(int ownWidth, int ownHeight, int uiWidth, int uiHeight, int boxWidth, int boxHeight);

// The bar scale's labels of style 0, in pixels: the low end's, the high
// end's and the middle one's (width 0: none), each centred on its place and
// moved inside the scale box between boxLeft and boxRight (its frame
// lines), a pixel clear of them. A label is shown only whole: its line of
// `lineHeight` from `top` must end above the box's bottom line, and it must
// keep a blank from the labels shown before it (tried in that order: the
// ends first). out[i] gives the place of label i.
void PlaceBarLabels(const int centres[3], const int widths[3], int boxLeft, int boxRight, int top, int bottom,
                    int lineHeight, int blank, RowText out[3]);
// The top of a bar-scale tick that covers the columns x0 .. x1 - 1 and would
// rise from `bottom` to `top`: below every label box it meets, so that no
// tick runs through a label. A result of `bottom` leaves no tick.
int TickTopBelowLabels(int x0, int x1, int top, int bottom, const TextBox* labels, int count);
