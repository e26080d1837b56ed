// The X-Y labels: their "xlabel" lines, the layout over the plot and the
// margin, moving, selection by data set and the dialog's OK.
#include <cstring>
#include <string>

#include "core/datafile/mdf_format.h"
#include "core/settings/settings_keywords.h"
#include "tests/views/xy/xy_fake_host.h"
#include "views/xy/xy_labels.h"

namespace xy_test {
namespace {

// Six pixels per character, ten pixels high.
class FixedCanvas : public XyLabelCanvas {
 public:
  // A fixed character width makes each box computable by hand: "Peak" is 24 pixels wide.
  int TextWidth(const char* text) override { return 6 * static_cast<int>(std::strlen(text)); }
  int TextHeight() override { return 10; }
  void Text(int, int, int width, const char*, bool) override { lastWidth = width; }
  int lastWidth = 0;
};

// Labels and the selected data set are program-wide, so they are cleared after the base fixture
// has set the plot to 50..250 by 10..210.
class XyLabelsTest : public XyTest {
 protected:
  void SetUp() override {
    XyTest::SetUp();
    ClearXyrLabels();
    Recording().selectedDataSet = 0;
  }
  // Returns a reference into the settings, so a later change or clear shows through it. Copy the
  // label to compare it with an earlier state.
  const XyLabel& Label(int i) { return Settings().Labels.Xy[i]; }
  // Boxes come from drawing, so a test must lay out again after a change before it reads Box or
  // searches by position.
  void Layout() {
    UnshowXyLabels();
    DrawXyLabels(canvas, -1);
  }
  FixedCanvas canvas;
};

// A line holds an optional data set, the horizontal and vertical position, the frame flag, a
// reserved number, the front flag and the text. Positions reach 20000 across and 10000 down; the
// flags must be 0 or 1, while the reserved number may be anything. The 40-bit number is 2 to the
// power of 40: cut to 32 bits it would be 0 and wrongly pass as a position.
TEST_F(XyLabelsTest, XlabelLines) {
  struct Case {
    const char* line;
    int accepted;
  } cases[] = {
      {"F2 5000 2500 1 0 1 Peak A", 1},
      {"5000 2500 1 0 1 Peak A", 1},
      {"F2 5000 10001 1 0 1 refused", 0},
      {"F2 5000 2500 1 7 1 reserved seven", 1},
      {"F2 20001 2500 1 0 1 too far left", 0},
      {"F2 5000 2500 2 0 1 framed two", 0},
      {"F2 5000 2500 1 0 2 front two", 0},
      {"F2 5000 2500 1 0", 0},               // truncated
      {"F2 5000 2500 1 0 1", 0},             // no text
      {"F2 5000 2500 1 0 1    ", 0},         // blanks only
      {"F2 1099511627776 2500 1 0 1 x", 0},  // a 40-bit number
      {"F2 -1 2500 1 0 1 x", 0},
      {"\x01\x02 F0 10 20 0 0 0 lead", 1},
  };
  for (const Case& c : cases) {
    ClearXyrLabels();
    EXPECT_EQ(ParseXlabelValue(c.line), c.accepted) << c.line;
  }
  ClearXyrLabels();
  ASSERT_EQ(ParseXlabelValue("F2 5000 2500 1 0 1 Peak A"), 1);
  // Without the leading "F2" the label belongs to data set 0, and the blanks after the text are
  // dropped.
  ASSERT_EQ(ParseXlabelValue("5000 2500 1 0 1 Peak A  "), 1);
  EXPECT_STREQ(Label(0).Text, "Peak A");
  EXPECT_EQ(Label(0).DataSet, 2);
  EXPECT_EQ(Label(0).Flags, kLabelFramed | kLabelInFront);
  EXPECT_EQ(Label(0).HPos, 5000u);
  EXPECT_EQ(Label(0).VPos, 2500u);
  EXPECT_EQ(Label(1).DataSet, 0);
  EXPECT_STREQ(Label(1).Text, "Peak A");
  char out[400];
  ASSERT_EQ(FormatXlabelLine(0, out, sizeof out), 1);
  EXPECT_STREQ(out, "F2 5000 2500 1 0 1 Peak A");
}

TEST_F(XyLabelsTest, LongTextsAreCutAndControlCharactersLeftOutOfTheLine) {
  const std::string line = "F0 1 2 0 0 0 " + std::string(300, 'x');
  ASSERT_EQ(ParseXlabelValue(line.c_str()), 1);
  EXPECT_EQ(std::strlen(Label(0).Text), 200u);
  // The literal is split because the hex escape would otherwise take in the letter b that follows
  // it.
  ASSERT_EQ(ParseXlabelValue("F0 1 2 0 0 0 a\x01\x7F"
                             "b\xB5"),
            1);
  char out[400];
  ASSERT_EQ(FormatXlabelLine(1, out, sizeof out), 1);
  EXPECT_STREQ(out, "F0 1 2 0 0 0 ab\xB5");
  // Two labels are stored already, so eight of these twelve fit and the rest are refused.
  for (int i = 0; i < 12; ++i) ParseXlabelValue("F0 1 2 0 0 0 more");
  EXPECT_EQ(Settings().Labels.XyCount, kMaxXyLabels);  // no eleventh
  EXPECT_EQ(XyNewLabelAllowed(), kXyLabelTooMany);
}

// Values up to 10000 span the plot from left to right, here 50 units per pixel. Values above it
// run leftwards from the plot's left edge to the window's edge, 200 units per pixel: 10200 is one
// pixel left of 50, and pixel 30 gives 10000 + 20 x 200 = 14000.
TEST_F(XyLabelsTest, HorizontalPositions) {
  EXPECT_EQ(XyLabelCentre(20000), 0);
  EXPECT_EQ(XyLabelCentre(10000), 250);
  EXPECT_EQ(XyLabelCentre(10001), 50);
  EXPECT_EQ(XyLabelCentre(10200), 49);
  EXPECT_EQ(XyLabelCentre(0), 50);
  EXPECT_EQ(XyLabelHPosAt(0), 20000u);
  EXPECT_EQ(XyLabelHPosAt(250), 10000u);
  EXPECT_EQ(XyLabelHPosAt(30), 14000u);
  // Laid out, the boxes stay inside the window.
  ParseXlabelValue("F0 20000 0 0 0 0 left");
  ParseXlabelValue("F0 10000 10000 0 0 0 right");
  Layout();
  EXPECT_EQ(Label(0).Box[0], 0);
  EXPECT_EQ(Label(0).Box[1], 10);  // PlotTop + 5 - 5
  EXPECT_LE(Label(1).Box[2], 250);
  EXPECT_EQ(Label(1).Box[3], 211);  // text bottom at PlotBottom - 5
}

// Sixty characters need 360 pixels, but the plot is 200 wide. The box becomes 2 x 96 + 1 = 193
// pixels, and the canvas is told to keep the text within 182.
TEST_F(XyLabelsTest, ALabelWiderThanThePlotIsCut) {
  ParseXlabelValue(("F0 5000 2500 1 0 0 " + std::string(60, 'w')).c_str());
  UnshowXyLabels();
  DrawXyLabels(canvas, 0);
  EXPECT_EQ(Label(0).Box[2] - Label(0).Box[0], 190 + 3);  // plot width less 10, hw = 96
  EXPECT_GE(Label(0).Box[0], 0);
  EXPECT_EQ(canvas.lastWidth, 2 * 90 + 2);
}

// Index -1 makes a new label, and the line break at the end of its text is dropped.
TEST_F(XyLabelsTest, ALabelDraggedIntoTheMarginIsWrittenAndReadBackInPlace) {
  ASSERT_EQ(ApplyXyLabelDialog(-1, "Peak\r\n", false, true), 0);
  EXPECT_STREQ(Label(0).Text, "Peak");
  Layout();
  ASSERT_EQ(SelectXyLabel(0), 0);
  const int32_t left = Label(0).Box[0];
  // A drag is measured from this point: going from 150 to 30 moves the label 120 pixels left, out
  // of the plot and into the margin.
  Settings().Labels.LabelDragPoint[0] = 150;
  Settings().Labels.LabelDragPoint[1] = 60;
  ASSERT_EQ(MoveXyLabel(0, 30, 60), 1);
  Layout();
  EXPECT_EQ(Label(0).HPos, 14000u);
  EXPECT_EQ(Label(0).Box[0], left - 120);
  char out[400];
  ASSERT_EQ(FormatXlabelLine(0, out, sizeof out), 1);
  // A copy is needed because the label itself is cleared and read back next.
  const XyLabel before = Label(0);
  ClearXyrLabels();
  ASSERT_EQ(ParseXlabelValue(out), 1);
  Layout();
  EXPECT_EQ(std::memcmp(Label(0).Box, before.Box, sizeof before.Box), 0);
}

TEST_F(XyLabelsTest, ArrowKeysMoveTenPixelsWithinTheLimits) {
  ApplyXyLabelDialog(-1, "k", false, false);
  Layout();
  SelectXyLabel(0);
  const uint32_t v = Label(0).VPos;
  // 0x28 is the down arrow and 0x25 the left one. Ten of the plot's 200 pixels are 500 of the
  // 10000 vertical units.
  ASSERT_EQ(MoveXyLabel(0x28, 0, 0), 1);
  EXPECT_EQ(Label(0).VPos, v + 500);
  // Forty steps would be 400 pixels, more than the label has on its left, so it must stop at the
  // window's edge.
  for (int i = 0; i < 40; ++i) {
    MoveXyLabel(0x25, 0, 0);
    Layout();
  }
  EXPECT_EQ(Label(0).Box[0], 0);
  EXPECT_EQ(MoveXyLabel(0x41, 0, 0), 1);  // not an arrow: selected, not moved
  SelectXyLabel(-1);
  EXPECT_EQ(MoveXyLabel(0x25, 0, 0), 0);
}

// Labels 0 and 1 share one position, so the hit test must pass over label 1 by its data set.
// Stepping through the selection skips it too, then ends with nothing selected.
TEST_F(XyLabelsTest, LabelsOfAnotherDataSetAreNotDrawnOrFound) {
  ParseXlabelValue("F0 5000 2500 0 0 0 zero");
  ParseXlabelValue("F1 5000 2500 0 0 0 one");
  ParseXlabelValue("F0 2000 5000 0 0 0 zero b");
  Layout();
  EXPECT_FALSE(Label(1).Flags & kLabelPlaced);
  EXPECT_EQ(FindXyLabel(150, 65), 0);
  SelectNextXyLabel();
  EXPECT_EQ(Settings().Labels.XySelected, 0);
  SelectNextXyLabel();
  EXPECT_EQ(Settings().Labels.XySelected, 2);
  SelectNextXyLabel();
  EXPECT_EQ(Settings().Labels.XySelected, -1);
}

TEST_F(XyLabelsTest, DialogOkAndDelete) {
  EXPECT_EQ(ApplyXyLabelDialog(-1, " \t ", true, true), kXyLabelEmpty);
  EXPECT_EQ(Settings().Labels.XyCount, 0);
  // Cleared first, so that the 1 below can come only from the dialog's OK.
  Recording().dataModified = 0;
  ASSERT_EQ(ApplyXyLabelDialog(-1, "a", true, false), 0);
  ASSERT_EQ(ApplyXyLabelDialog(-1, "b", false, true), 0);
  EXPECT_EQ(Label(0).Flags, kLabelFramed);
  EXPECT_EQ(Label(1).Flags, kLabelInFront);
  EXPECT_EQ(Recording().dataModified, 1);
  // Editing replaces the flags instead of adding to them: the frame goes and the front flag comes.
  ASSERT_EQ(ApplyXyLabelDialog(0, "a2", false, true), 0);
  EXPECT_EQ(Label(0).Flags, kLabelInFront);
  Layout();
  SelectXyLabel(0);
  // The labels behind the deleted one move up, so "b" becomes label 0. The selection is dropped,
  // since its index would now mean another label.
  DeleteXyLabel();
  EXPECT_EQ(Settings().Labels.XyCount, 1);
  EXPECT_STREQ(Label(0).Text, "b");
  EXPECT_EQ(Settings().Labels.XySelected, -1);
}

TEST_F(XyLabelsTest, APlotBelowTwoPixelsLaysOutNothing) {
  ParseXlabelValue("F0 5000 2500 0 0 0 tiny");
  XyState().PlotRight = XyState().PlotLeft + 1;
  Layout();
  EXPECT_FALSE(Label(0).Flags & kLabelPlaced);
}

}  // namespace
}  // namespace xy_test
