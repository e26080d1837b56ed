#include "views/channels/channel_display.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <cstring>

#include "common/settings_helpers.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace {

constexpr int kVoltsAc = 2;  // family I " V", mode glyph 2

class ChannelDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    m.Digits = 6;
    SelectFunctionTables();
    if (!m.Channels) AllocChannelTable();
    for (int c = 0; c < kChannelCount; ++c) {
      m.Channels->Published(c) = ChannelRecord{};
      ResetDisplayRecord(c);
    }
    m.ActiveChannelMask = 1;
    DecimalSeparator() = '.';
  }
  static SampleValue Value(const char* text, int range, int decPos, double value, int state = kStateValid) {
    SampleValue s{};
    strncpy(s.Text, text, sizeof s.Text - 1);
    s.Range = range;
    s.DecPos = decPos;
    s.Value = value;
    s.State = state;
    s.Coupling = 'A';
    return s;
  }
};

TEST_F(ChannelDisplayTest, DigitalPartFromTheDisplayText) {
  ChannelDisplayRecord rec{};
  BuildDigitalDisplay(0, Value("-12.345", kVoltsAc, 2, -12345), 0, &rec);
  EXPECT_EQ(rec.Digital.Shown, 1);
  EXPECT_EQ(rec.Digital.SignGlyph, kGlyphMinus);
  EXPECT_EQ(rec.Digital.CouplingGlyph, 1);
  EXPECT_EQ(rec.Digital.ModeGlyph, 2);
  EXPECT_STREQ(rec.Digital.UnitText, "");
  const int expected[] = {1, 2, 3, 4, 5, kGlyphBlank};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec.Digital.DigitGlyphs[i], expected[i]) << i;
  EXPECT_EQ(rec.Digital.DecimalPos, 2);
  EXPECT_EQ(rec.RangeIndex, kVoltsAc);
  // Overload "0L": the digit 0 and the letter L.
  BuildDigitalDisplay(0, Value(" 0L", kVoltsAc, 0, 1.1e37, kStateOverload), 0, &rec);
  EXPECT_EQ(rec.Digital.SignGlyph, kGlyphBlank);
  EXPECT_EQ(rec.Digital.DigitGlyphs[0], 0);
  EXPECT_EQ(rec.Digital.DigitGlyphs[1], kGlyphL);
  EXPECT_EQ(rec.Digital.DigitGlyphs[2], kGlyphBlank);
  // An input channel without value shows nothing and keeps the rest.
  BuildDigitalDisplay(0, Value("", kVoltsAc, 0, 0, kStateEmpty), 0, &rec);
  EXPECT_EQ(rec.Digital.Shown, 0);
  EXPECT_EQ(rec.Digital.DigitGlyphs[1], kGlyphL);
  // A function without a mode cell of its own shows its unit text.
  BuildDigitalDisplay(0, Value(" 1.5", 94, 1, 1.5), 0, &rec);
  EXPECT_STREQ(rec.Digital.UnitText, " W/VA");
}

// An overload's text "0L" has no decimal point, whatever decimal position
// the reading came with (the decoders give an overload the function's
// group or the position of the last digits): the large digits read "- 0L"
// as the value lines do, never "- .0L".
TEST_F(ChannelDisplayTest, OverloadDigitsHaveNoDecimalPoint) {
  struct Case {
    int family, range, decPos;
    const char* text;
  };
  const Case cases[] = {
      {kFamilyR, 4, 1, "-  0L    "}, {kFamilyR, 3, 3, "   0L    "}, {kFamilyI, kVoltsAc, 4, "-  0L    "}};
  for (const Case& c : cases) {
    ChannelModel().Family = c.family;
    SelectFunctionTables();
    ChannelDisplayRecord rec{};
    BuildDigitalDisplay(3, Value(c.text, c.range, c.decPos, -1.1e37, kStateOverload), 0, &rec);
    EXPECT_EQ(rec.Digital.DecimalPos, 0) << c.family << " " << c.text;
    DigitBox boxes[16];
    const int n = DigitBoxes(GridCell{0, 0, 318, 190}, rec.Digital, 6, boxes, 16);
    EXPECT_EQ(boxes[n + 1].W, 0) << c.family << " " << c.text;
  }
  // A valid reading keeps its point.
  ChannelDisplayRecord rec{};
  BuildDigitalDisplay(3, Value("-1.23450", 4, 1, -1234.5), 0, &rec);
  EXPECT_EQ(rec.Digital.DecimalPos, 1);
}

TEST_F(ChannelDisplayTest, GridAndDigitCells) {
  const GridCell cell{0, 0, 318, 190};
  EXPECT_EQ(GridX(cell, 159), 159);
  const GridCell big{10, 20, 646, 400};
  EXPECT_EQ(GridX(big, 159), 328);
  EXPECT_EQ(GridY(big, 95), 210);
  EXPECT_EQ(GridWidth(big, 1), 2);
  DigitalPart d{};
  d.SignGlyph = kGlyphMinus;
  for (int i = 0; i < kDigitSlots; ++i) d.DigitGlyphs[i] = i % 10;
  d.DecimalPos = 2;
  DigitBox boxes[16];
  ASSERT_EQ(DigitBoxes(cell, d, 6, boxes, 16), 6);
  // Six large digits: 5 x 40 / 6 = 33 wide, 5 x 50 / 6 = 41 high, bottoms at 123.
  EXPECT_EQ(boxes[0].X, 18);
  EXPECT_EQ(boxes[0].SrcX, 8 + 40 * kGlyphMinus);
  EXPECT_EQ(boxes[1].X, 50);
  EXPECT_EQ(boxes[2].X, 83);
  EXPECT_EQ(boxes[1].W, 33);
  EXPECT_EQ(boxes[1].H, 41);
  EXPECT_EQ(boxes[1].Y + boxes[1].H, 123);
  EXPECT_EQ(boxes[7].X, 50 + 5 * (80 - 8) / 6);
  EXPECT_EQ(boxes[7].W, 5 * 8 / 6);
  // Eleven places use the small cells.
  ASSERT_EQ(DigitBoxes(cell, d, 11, boxes, 16), 11);
  EXPECT_EQ(boxes[3].SrcX, 4 + 18 * 2);
  EXPECT_EQ(boxes[3].SrcY, 50);
  EXPECT_EQ(boxes[1].W, 11 * 18 / 11);
  // Style 2's cell.
  const GridCell s2 = Style2DigitCell(GridCell{0, 0, 900, 380});
  EXPECT_EQ(s2.Left, 200);
  EXPECT_EQ(s2.Top, 120 + 84);
  EXPECT_EQ(s2.Right - s2.Left, 500);
  EXPECT_EQ(s2.Bottom - s2.Top, 211);
}

TEST_F(ChannelDisplayTest, NeedleGeometry) {
  const GridCell cell{0, 0, 318, 190};
  EXPECT_DOUBLE_EQ(NeedleAngle(0), 135);
  EXPECT_DOUBLE_EQ(NeedleAngle(0.5), 90);
  EXPECT_DOUBLE_EQ(NeedleAngle(1), 45);
  EXPECT_DOUBLE_EQ(NeedleAngle(PointerFraction(kPointerBelow)), 140);
  EXPECT_DOUBLE_EQ(NeedleAngle(PointerFraction(kPointerAbove)), 40);
  const PixelPoint top = NeedlePoint(cell, 0.5, 171);
  EXPECT_EQ(top.X, 159);
  EXPECT_EQ(top.Y, 220 - 171);
  const PixelPoint left = NeedlePoint(cell, 0, 100);
  EXPECT_EQ(left.X, 159 - 70);  // trunc(-70.71 + 0.5)
  EXPECT_EQ(left.Y, 220 - 71);
  EXPECT_EQ(ArcLabelFont(0), 0);
  EXPECT_EQ(ArcLabelFont(0.5), 10);
  EXPECT_EQ(ArcLabelFont(1), 20);
}

// The needle's pivot lies 30 grid rows below the window's bottom: a point at
// radius 30 is clipped away but at mid-scale, while radii 60 and 100 lie
// inside the window at every angle. The points of a window of another size
// are the same on every build (x87 or SSE arithmetic alike).
TEST_F(ChannelDisplayTest, NeedlePointsOfAScaledWindow) {
  const GridCell cell{10, 20, 432, 278};
  struct Case {
    double v, r;
    int x, y;
  };
  const Case cases[] = {
      {0, 30, 194, 289},    {0, 60, 166, 260},    {0, 100, 128, 222},   {0.25, 100, 171, 193},
      {0.5, 30, 221, 277},  {0.5, 100, 221, 182}, {0.75, 60, 251, 243}, {1, 30, 249, 289},
      {1, 100, 315, 222},   {-1, 60, 161, 266},   {2, 100, 323, 231},
  };
  for (const Case& c : cases) {
    const PixelPoint p = NeedlePoint(cell, c.v, c.r);
    EXPECT_EQ(p.X, c.x) << "v " << c.v << " r " << c.r;
    EXPECT_EQ(p.Y, c.y) << "v " << c.v << " r " << c.r;
    if (c.r >= 60) {
      EXPECT_LT(p.Y, cell.Bottom) << "v " << c.v << " r " << c.r;
    }
  }
}

TEST_F(ChannelDisplayTest, RefreshDrawsOnlyWhatChanged) {
  ChannelRecord& p = ChannelModel().Channels->Published(0);
  p.Slots[kSlotDisplay] = p.Slots[kSlotNewest] = Value(" 12.000", kVoltsAc, 2, 12000);
  p.Slots[kSlotMin] = Value(" 11.000", kVoltsAc, 2, 11000);
  p.ChangeWord = kChangeNew | kChangeLine1;
  ChannelRefresh r = RefreshChannel(0, 0, 100);
  EXPECT_TRUE(r.valueLines);
  EXPECT_TRUE(r.digits);
  EXPECT_TRUE(r.scaleChanged);
  EXPECT_TRUE(r.movePointer);
  EXPECT_EQ(r.oldPos, kPointerNone);
  const ChannelDisplayRecord& rec = DisplayRecord(0);
  EXPECT_EQ(rec.PointerPos, 55 + 12 * 7);
  EXPECT_EQ(rec.ValueLines[0].Value.Value, 11000);
  char value[64], time[64];
  FormatValueLine(0, 0, value, sizeof value, time, sizeof time);
  EXPECT_STREQ(value, " 11.000  V");
  EXPECT_NE(time[0], 0);
  // The same value again: nothing to draw.
  p.ChangeWord = kChangeNew;
  r = RefreshChannel(0, 0, 101);
  EXPECT_FALSE(r.valueLines);
  EXPECT_FALSE(r.digits);
  EXPECT_FALSE(r.scaleChanged);
  EXPECT_FALSE(r.movePointer);
  // A new value moves the pointer from its old place.
  p.Slots[kSlotDisplay] = p.Slots[kSlotNewest] = Value(" 13.000", kVoltsAc, 2, 13000);
  r = RefreshChannel(0, 0, 102);
  EXPECT_TRUE(r.digits);
  EXPECT_TRUE(r.movePointer);
  EXPECT_EQ(r.oldPos, 139);
  EXPECT_EQ(DisplayRecord(0).PointerPos, 146);
  // No change flags: only the value lines are looked at.
  p.ChangeWord = 0;
  r = RefreshChannel(0, 0, 103);
  EXPECT_FALSE(r.digits || r.movePointer || r.valueLines);
}

// The automatic scale of a signed range keeps its side from one refresh to
// the next: a reading just below zero leaves it on the positive side, only
// one below a sixth of full scale turns it to 0 ... -30 V, and it turns back
// only above a sixth of full scale. The labels never simply take the sign of
// the reading in hand.
TEST_F(ChannelDisplayTest, SignedScaleTurnsSidesWithHysteresis) {
  constexpr int kVoltsDc = 4;  // family I " V", signed
  ChannelRecord& p = ChannelModel().Channels->Published(0);
  const struct Step {
    const char* text;
    double value;
    const char* middle;
    const char* end;
  } steps[] = {{" 12.000", 12000, "10", "30 V"},   {"-03.000", -3000, "10", "30 V"},
               {"-06.000", -6000, "-10", "-30 V"}, {" 04.000", 4000, "-10", "-30 V"},
               {" 05.000", 5000, "-10", "-30 V"},  {" 06.000", 6000, "10", "30 V"}};
  for (const Step& s : steps) {
    p.Slots[kSlotDisplay] = p.Slots[kSlotNewest] = Value(s.text, kVoltsDc, 2, s.value);
    p.ChangeWord = kChangeNew;
    RefreshChannel(0, 0, 100);
    const AnalogScale& scale = DisplayRecord(0).Scale;
    ASSERT_EQ(scale.LabelCount, 4) << s.text;
    EXPECT_STREQ(scale.Labels[0].Text, "0") << s.text;
    EXPECT_STREQ(scale.Labels[1].Text, s.middle) << s.text;
    EXPECT_STREQ(scale.Labels[3].Text, s.end) << s.text;
  }
}

// A font that measures a fixed amount larger than asked: never fits a tiny cell.
bool StubbornFont(void* calls, FontSize size, int* w, int* h) {
  ++*static_cast<int*>(calls);
  *w = size.Width + 3;
  *h = size.Height + 5;
  return true;
}
bool ProportionalFont(void*, FontSize size, int* w, int* h) {
  *w = size.Width * 2;
  *h = size.Height;
  return true;
}

TEST_F(ChannelDisplayTest, ScaleFontFittingStaysPositive) {
  int calls = 0;
  FontSize s = FitScaleFont(FontSize{35, 14}, 1, 1, StubbornFont, &calls);
  EXPECT_GE(s.Height, 1);
  EXPECT_GE(s.Width, 1);
  EXPECT_LE(calls, 10);
  // A window so small that the grid gives 0 starts at 1.
  s = FitScaleFont(FontSize{0, 0}, 0, 0, StubbornFont, &calls);
  EXPECT_EQ(s.Height, 1);
  EXPECT_EQ(s.Width, 1);
  // An ordinary fit: the digit twice as wide as asked halves the width.
  s = FitScaleFont(FontSize{35, 14}, 14, 35, ProportionalFont, nullptr);
  EXPECT_EQ(s.Width, 7);
  EXPECT_EQ(s.Height, 18);
}

}  // namespace

namespace {

// The bar labels of a calculated channel read with an SI prefix and the
// channel's unit: "100E3 V" becomes "100 kV"; a label without an exponent
// keeps its number.
TEST(CalcScaleLabels, ExponentBecomesPrefix) {
  ClearCalcChannels();
  ASSERT_EQ(AllocCalcTokens(1), 1);
  const int before = CalcSiPrefixes();
  SetCalcSiPrefixes(1);
  ASSERT_EQ(PutCalcDefinition(0, "P", "1", "V", nullptr, 0), 0);
  char text[48];
  const struct {
    const char* label;
    const char* want;
  } cases[] = {{"100E3 V", "100 kV"}, {"-2.5E-3", "-2.5 mV"}, {"0", "0 V"}, {"12 V", "12 V"}};
  for (const auto& c : cases) {
    CalcScaleLabelText(0, c.label, text, sizeof text);
    EXPECT_STREQ(text, c.want) << c.label;
  }
  SetCalcSiPrefixes(before);
  ClearCalcChannels();
}

// A value line's time is never cut: it keeps its usual place where it fits,
// moves left up to a blank after the value where not, shows the time of day
// alone where even that leaves no room, and nothing where that too is cut.
// Pixels: the value at 100 in a box of 120, blanks of 4, the right end 330;
// the date-time 110 wide, the time of day 50.
TEST(ValueLineTimes, NeverCutOff) {
  struct Case {
    const char* what;
    int valueText, right, time;
    int left, width;
    bool timeOfDay;
  } cases[] = {
      {"fits at its usual place", 60, 400, 110, 224, 176, false},
      {"fits there exactly", 60, 334, 110, 224, 110, false},
      {"the default width: moved left", 60, 330, 110, 220, 110, false},
      {"moved up to a blank after the value", 116, 330, 110, 220, 110, false},
      {"the value too wide for the date", 117, 330, 110, 280, 50, true},
      {"a narrow window: the time of day", 40, 250, 110, 200, 50, true},
      {"no room even for the time of day", 60, 200, 110, 0, 0, false},
      {"no time to show", 60, 330, 0, 224, 106, false},
  };
  for (const auto& c : cases) {
    const LineTimePlace p = PlaceLineTime(100, 120, c.valueText, 4, c.right, c.time, c.time ? 50 : 0);
    EXPECT_EQ(p.width, c.width) << c.what;
    if (c.width) {
      EXPECT_EQ(p.left, c.left) << c.what;
      EXPECT_EQ(p.timeOfDayOnly, c.timeOfDay) << c.what;
      // Whatever is shown fits between the value and the right end.
      EXPECT_GE(p.left, 100 + c.valueText + 4) << c.what;
      EXPECT_LE(p.left + (c.timeOfDay ? 50 : c.time), c.right) << c.what;
    }
  }
}

// In a low window the value lines would stand on one another (each clears
// its line's box as it is drawn) or on the meter frame: only lines with room
// of their own are shown. Rows worked out from the grid (row * height / 190).
TEST(ChannelWindowValueLines, OnlyLinesWithRoomOfTheirOwn) {
  struct Case {
    const char* what;
    int height, lineHeight, shown;
  } cases[] = {
      {"default size: tops 12, 36, 61, frame at 84", 260, 13, 7},
      {"the last line ends on the frame's row", 150, 13, 7},
      {"the last line would reach into the frame", 140, 13, 3},
      {"the second line would start on the first", 120, 13, 1},
      {"the smallest main window: the first line alone", 100, 13, 1},
      {"not even the first line fits above the frame", 40, 13, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueLinesShown(c.height, c.lineHeight), c.shown) << c.what;
}

// The top of a window: buttons only with their captions whole, the title
// before them or, without them, before the value lines; a title that cannot
// stand whole is left out rather than drawn under the buttons; the label
// takes the room the buttons leave. Title 35
// pixels ("Kan  1"), widest caption 21 ("Letz"), check box 19, line 13.
// Grid: x 12, 70, 130 and button width 50 of 318; button height 16 of 190.
TEST(ChannelWindowTop, ButtonsAndTitleShownWholeOrNotAtAll) {
  struct Case {
    const char* what;
    int width, height;
    bool withButtons;
    int titleWidth;
    bool buttons, title;
    int labelRight;
  } cases[] = {
      {"default size: buttons 50 wide at 71, title ends at 47", 324, 260, true, 35, true, true, 62},
      {"buttons 40 wide: the captions just fit", 255, 260, true, 35, true, true, 62},
      {"buttons 39 wide: captions would be cut", 254, 260, true, 35, false, true, 130},
      {"buttons 12 high: the caption's line is cut", 324, 150, true, 35, false, true, 130},
      {"buttons fit but the title would reach them at 66", 300, 260, true, 56, false, true, 130},
      {"smallest main window: title to the values at 80", 198, 120, true, 35, false, true, 130},
      {"title reaches the values at 32: left out", 80, 120, true, 35, false, false, 130},
      {"no buttons in the pointer styles: the whole width", 60, 120, false, 35, false, true, 312},
      {"pointer style, no wider than the title", 36, 120, false, 35, false, false, 312},
  };
  for (const Case& c : cases) {
    const ChannelTopParts top = ChannelTopShown(c.width, c.height, c.withButtons, c.titleWidth, 21, 19, 13);
    EXPECT_EQ(top.buttons, c.buttons) << c.what;
    EXPECT_EQ(top.title, c.title) << c.what;
    EXPECT_EQ(top.labelRight, c.labelRight) << c.what;
  }
}

// A label that does not fit keeps the channel's name whole, not a cut
// "Kanal1: Ra"; a name too long on its own is left out, not cut to "Kan".
int SevenPixelsEach(void*, const char*, int n) { return 7 * n; }

TEST(ChannelWindowLabel, NameAloneRatherThanACutLabel) {
  struct Case {
    const char* full;
    const char* name;
    int room;
    const char* shown;
  } cases[] = {
      {"Channel1: Ramp", "Ramp", 14 * 7, "Channel1: Ramp"},  // fits whole
      {"Kanal1: Ramp", "Ramp", 11 * 7, "Ramp"},              // one character short: the name
      {"Kanal1: Ramp", "Ramp", 4 * 7, "Ramp"},
      {"Kanal1: Ramp", "Ramp", 3 * 7, ""},  // the name is not cut either
      {"Kanal1", "", 6 * 7, "Kanal1"},      // no name of its own
      {"Kanal1", "", 5 * 7, ""},
      {"Kanal1: Ramp", "Ramp", 0, ""},
  };
  for (const Case& c : cases) {
    int n = -1;
    const char* text = ChannelLabelToShow(c.full, c.name, c.room, SevenPixelsEach, nullptr, &n);
    EXPECT_EQ(std::string(text, n), c.shown) << c.full << " in " << c.room;
  }
}

// The bar scale's labels in a window 318 pixels wide (one pixel per grid
// unit): the box's frame lines at x 5 and 312, the labels' line from y 141
// on, 13 high, above the bottom line at 173; a blank is 4 pixels.
TEST(ChannelBarLabels, WholeInsideTheBoxAndApart) {
  struct Case {
    const char* what;
    int centres[3], widths[3];
    int boxRight, lineHeight;
    int left[3];
    bool shown[3];
  } cases[] = {
      {"centred on their places", {55, 160, 265}, {30, 10, 40}, 312, 13, {40, 155, 245}, {true, true, true}},
      // The high end ends a pixel before the frame, the low end starts a
      // pixel after it.
      {"high end moved left", {55, 0, 300}, {30, 0, 40}, 312, 13, {40, 0, 271}, {true, false, true}},
      {"low end moved right", {10, 0, 265}, {30, 0, 40}, 312, 13, {6, 0, 245}, {true, false, true}},
      // A narrow window: "-30 mA" from 6 to 36, "30 mA" moved to 29.
      {"ends overlap: the high end goes", {20, 0, 50}, {30, 0, 30}, 60, 13, {6, 0, 29}, {true, false, false}},
      {"the middle one touches an end", {20, 40, 90}, {30, 8, 30}, 120, 13, {6, 36, 75}, {true, false, true}},
      {"a label wider than the box", {55, 0, 265}, {400, 0, 40}, 312, 13, {6, 0, 245}, {false, false, true}},
      // The line of 33 would reach the bottom line at 173; 32 ends above it.
      {"the line too high", {55, 160, 265}, {30, 10, 40}, 312, 33, {40, 155, 245}, {false, false, false}},
      {"the line just fits", {55, 160, 265}, {30, 10, 40}, 312, 32, {40, 155, 245}, {true, true, true}},
  };
  for (const Case& c : cases) {
    RowText out[3];
    PlaceBarLabels(c.centres, c.widths, 5, c.boxRight, 141, 173, c.lineHeight, 4, out);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(out[i].Shown, c.shown[i]) << c.what << ", label " << i;
      if (c.shown[i]) {
        EXPECT_EQ(out[i].Left, c.left[i]) << c.what << ", label " << i;
      }
    }
  }
}

// Ticks rise from the box's bottom line (173) and stop below a label in
// their way: in a low window the tallest ones would run through it.
TEST(ChannelBarLabels, TicksStopBelowTheLabels) {
  const TextBox labels[] = {{40, 141, 70, 154}, {200, 141, 240, 173}};
  struct Case {
    const char* what;
    int x0, top, expected;
  } cases[] = {
      {"a tick that ends below the label", 49, 158, 158},
      {"a tall tick under the label", 49, 150, 155},
      {"the label's last column", 67, 140, 155},
      {"a column right of the label", 70, 140, 140},
      {"a label down to the bottom line leaves no tick", 210, 160, 173},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickTopBelowLabels(c.x0, c.x0 + 3, c.top, 173, labels, 2), c.expected) << c.what;
}

// The unit in the digits' area: a box 48 wide and 30 high above the
// digits' bottom; the UI font's letters 13 high.
TEST(ChannelUnitText, OwnFontWhileLegibleElseTheUiFontElseNone) {
  struct Case {
    const char* what;
    int ownWidth, ownHeight, uiWidth, boxWidth, boxHeight;
    int font;
  } cases[] = {
      {"the default size: its own large font", 40, 28, 30, 48, 30, kUnitOwnFont},
      {"its own font as high and as wide as the UI font's", 30, 13, 30, 48, 30, kUnitOwnFont},
      {"as high but squeezed narrower", 20, 14, 30, 48, 30, kUnitUiFont},
      {"letters lower than the UI font's: \"Vdio\" in the UI font", 12, 6, 30, 48, 30, kUnitUiFont},
      {"its own font too wide for the box", 50, 28, 30, 48, 30, kUnitUiFont},
      {"not whole in the UI font either", 12, 6, 49, 48, 30, kUnitLeftOut},
      {"the UI font's line higher than the room", 12, 6, 30, 48, 12, kUnitLeftOut},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnitTextFont(c.ownWidth, c.ownHeight, c.uiWidth, 13, c.boxWidth, c.boxHeight), c.font)
        << c.what;
}

// The letters of the coupling, mode and event cells are drawn down to two
// thirds of their size: 40 grid units 27 pixels wide and 30 units 20 pixels
// high (a cell of 215 x 127 pixels). One of four windows in a main window of
// 420 x 340 is 205 x 100; the small digits' cell of style 2 in one of four
// windows of the default main window 247 x 145.
TEST(ChannelGlyphCells, DrawnOnlyWhileLegible) {
  struct Case {
    int width, height;
    bool legible;
  } cases[] = {
      {318, 190, true},  {215, 127, true},  {214, 127, false},
      {215, 126, false}, {205, 100, false}, {247, 145, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlyphCellsLegible(GridCell{0, 0, c.width, c.height}), c.legible)
        << c.width << " x " << c.height;
}

// Where the mode cell carries the unit but cannot be read, the unit is
// written as text: the function's own; a unit of its own stays.
TEST_F(ChannelDisplayTest, UnitAsTextWhereTheModeCellCannotBeRead) {
  ChannelDisplayRecord rec = {};
  rec.RangeIndex = kVoltsAc;
  rec.Digital.ModeGlyph = 2;
  EXPECT_STREQ(DigitUnitText(rec, true), "");
  EXPECT_STREQ(DigitUnitText(rec, false), FunctionRow(kVoltsAc)->Unit);
  EXPECT_NE(FunctionRow(kVoltsAc)->Unit[0], 0);
  std::snprintf(rec.Digital.UnitText, sizeof rec.Digital.UnitText, "bar");
  EXPECT_STREQ(DigitUnitText(rec, false), "bar");
  rec.Digital.UnitText[0] = 0;
  rec.Digital.ModeGlyph = 0;  // no unit in the mode cell: nothing to write
  EXPECT_STREQ(DigitUnitText(rec, false), "");
}

}  // namespace
