/*
 * Checks the text labels of the recorder plot from creation to deletion. Labels enter a shared
 * list through the dialog function or a parsed settings line, and drawing then gives them their
 * boxes. Selecting, hit testing and moving work on those boxes, so the tests lay the labels out
 * before using them. The fixture plots ten records and serves one fixed-width canvas both as
 * drawing surface and as the window to be redrawn, which makes pixel positions predictable.
 */
#include "views/yt/yt_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/datafile/mdf_format.h"
#include "core/settings/settings_keywords.h"
#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;
using yt_test::Valid;

// Every character 6 pixels wide, lines 10 pixels high; records what the
// window would redraw.
struct FixedCanvas : YtLabelCanvas, YtLabelWindow {
  int TextWidth(const char* text) override { return 6 * static_cast<int>(std::strlen(text)); }
  int TextHeight() override { return 10; }
  void Text(int x, int, int, const char* text, bool selected) override {
    texts.push_back(text);
    lastX = x;
    if (selected) ++selectedDrawn;
  }
  void Invalidate(const int32_t*) override { ++invalidated; }
  std::vector<std::string> texts;
  int lastX = 0, selectedDrawn = 0, invalidated = 0;
};

// Ten records one second apart, plotted over the fixture's plot
// (PlotLeft 50, PlotRight 451, rows 12..212).
class YtLabelsTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    Recording().selectedDataSet = 0;
    ClearRecLabels();
    SetYtLabelWindow(&canvas);
    host.Fill(10, 1.0, [](int k) { return Valid(k); });
    Open();
    BuildYtPlot();
    ASSERT_EQ(RowCursor().LastIndex, 9);
  }
  void TearDown() override {
    // The canvas dies with the fixture, so it is taken out as label window first.
    SetYtLabelWindow(nullptr);
    RecorderTest::TearDown();
  }
  RecLabel& Label(int i) { return RecLabels().Rec[i]; }
  int32_t X(int p) { return YtBuffers().YtPoints[0][0][p].x; }
  void Layout() {
    // Dropping the old places first makes the drawing compute each box anew from the label's
    // anchor.
    UnplaceRecLabels();
    DrawRecLabels(canvas, -1);
  }
  FixedCanvas canvas;
};

TEST_F(YtLabelsTest, NewLabelsTakeTheCursorsTimeRecordOrPosition) {
  RowCursor().Index = 3;
  RowCursor().RecordOffset = 3;
  // Index -1 adds a label, an existing index changes that one. The three switches are attached,
  // framed and in front, in this order.
  ASSERT_EQ(ApplyRecLabelDialog(-1, "at three", true, false, true), 0);
  // On an attached label, -1 means that Time holds its place; 0 or more is a record number.
  EXPECT_EQ(Label(0).Anchor, -1);
  EXPECT_DOUBLE_EQ(Label(0).Time, 3.0);
  EXPECT_EQ(Label(0).VPos, 2500);
  EXPECT_EQ(Label(0).Flags & ~kLabelPlaced, kLabelAttached | kLabelInFront);
  char line[300];
  ASSERT_EQ(FormatRlabelLine(0, line, sizeof line), 1);
  // The stored line holds T for a time or F for a record or fixed place, joined to the data set,
  // then the place, the height, the framed, attached and in-front switches and the text.
  EXPECT_STREQ(line, "T0 3.000000000 2500 0 1 1 at three");

  // A point without a time: attached by its record.
  YtBuffers().YtPointTime[3] = kYtNoTime;
  ASSERT_EQ(ApplyRecLabelDialog(-1, "by record", true, true, false), 0);
  EXPECT_EQ(Label(1).Anchor, 3);
  ASSERT_EQ(FormatRlabelLine(1, line, sizeof line), 1);
  EXPECT_STREQ(line, "F0 3 2500 1 1 0 by record");

  ASSERT_EQ(ApplyRecLabelDialog(-1, "fixed", false, false, false), 0);
  // A fixed place counts ten-thousandths of the 401 pixels between the borders, cut to a whole
  // number: 160 pixels from the left border give 3990.
  EXPECT_EQ(Label(2).Anchor, (X(3) - 50) * 10000 / 401);
  EXPECT_TRUE(Recording().dataModified);
}

TEST_F(YtLabelsTest, DialogTextLosesControlCharactersAndMustNotBeEmpty) {
  // A line break would split the stored line; it is taken out on OK.
  ASSERT_EQ(ApplyRecLabelDialog(-1, "first\r\nsecond\tthird  \x01", true, false, false), 0);
  // Control characters vanish without a blank in their place. The two blanks before the last one
  // go too, so the end is trimmed with the control characters already discounted.
  EXPECT_STREQ(Label(0).Text, "firstsecondthird");
  char line[300];
  ASSERT_EQ(FormatRlabelLine(0, line, sizeof line), 1);
  // Emptying the list lets the parsed line land in entry 0 again, which proves that the cleaned
  // text survives storing and reading.
  Settings().Labels.RecCount = 0;
  ASSERT_EQ(ParseRlabelValue(line), 1);
  EXPECT_STREQ(Label(0).Text, "firstsecondthird");

  // Nothing is left after cleaning, so the text counts as empty and no label is added.
  EXPECT_EQ(ApplyRecLabelDialog(-1, "  \r\n ", true, false, false), kLabelEmpty);
  EXPECT_EQ(ApplyRecLabelDialog(-1, "", true, false, false), kLabelEmpty);
  EXPECT_EQ(RecLabels().RecCount, 1);
  const std::string longText(250, 'x');
  ASSERT_EQ(ApplyRecLabelDialog(-1, longText.c_str(), true, false, false), 0);
  // Text that is too long is cut to 200 characters, not refused.
  EXPECT_EQ(std::strlen(Label(1).Text), 200u);
  while (RecLabels().RecCount < kMaxRecLabels) ASSERT_EQ(ApplyRecLabelDialog(-1, "more", true, false, false), 0);
  EXPECT_EQ(ApplyRecLabelDialog(-1, "one too many", true, false, false), kLabelTooMany);
}

TEST_F(YtLabelsTest, AttachedLabelsFollowTheirTimeOrRecord) {
  RecLabel l = {};
  l.Flags = kLabelAttached;
  l.Anchor = -1;
  l.Time = 2.5;
  // Half way between points 2 and 3, with the half pixel rounded up: columns 41 apart give an
  // offset of 21.
  EXPECT_EQ(LabelX(l), X(2) + (X(3) - X(2) + 1) / 2);
  l.Time = 20;  // after the last point
  EXPECT_EQ(LabelX(l), -1);
  // Time is still 20, beyond the data, so a column here shows that a record number takes
  // precedence over the time.
  l.Anchor = 4;
  EXPECT_EQ(LabelX(l), X(4));
  l.Anchor = 10;
  // The records are 0 to 9; a label on record 10 has no column.
  EXPECT_EQ(LabelX(l), -1);

  // Anchoring at a column prefers the time and resets the record number to -1.
  AnchorLabelAtX(l, X(6));
  EXPECT_EQ(l.Anchor, -1);
  EXPECT_DOUBLE_EQ(l.Time, 6.0);
  // Between points without times: the record of the point at or left of x.
  for (int p = 0; p < 10; ++p) YtBuffers().YtPointTime[p] = kYtNoTime;
  AnchorLabelAtX(l, X(6) + 1);
  EXPECT_EQ(l.Anchor, 6);
}

TEST_F(YtLabelsTest, OldAndRecordLinesDrawAtTheirPlaces) {
  ASSERT_EQ(ParseRlabelValue("F0 5 2500 1 1 0 two words"), 1);
  ASSERT_EQ(ParseRlabelValue("4000 0 0 0 0 old"), 1);  // old form: data set 0
  ASSERT_EQ(ParseRlabelValue("F1 5 2500 0 1 0 other set"), 1);
  EXPECT_STREQ(Label(0).Text, "two words");
  EXPECT_EQ(Label(0).Flags, kLabelFramed | kLabelAttached);
  EXPECT_EQ(Label(1).DataSet, 0);
  UnplaceRecLabels();
  DrawRecLabels(canvas, 0);
  ASSERT_EQ(canvas.texts.size(), 2u);  // the label of data set 1 is not shown
  // An attached label starts at its point's column, whereas a fixed one is centred on its place.
  EXPECT_EQ(Label(0).Box[0], X(5));
  // 4000 x 401 / 10000 is cut to 160, and half of the 18 pixel wide text is 9, so the text starts
  // at column 201.
  EXPECT_EQ(canvas.lastX, 50 + 160 - 9);  // "old" centred at 40 % of the plot
  EXPECT_FALSE(Label(2).Flags & kLabelPlaced);
  canvas.texts.clear();
  DrawRecLabels(canvas, 1);  // none in front
  EXPECT_TRUE(canvas.texts.empty());
  EXPECT_EQ(FindRecLabelAt(X(5) + 1, Label(0).Box[1] + 1), 0);
  EXPECT_EQ(FindRecLabelAt(0, 0), -1);
}

TEST_F(YtLabelsTest, AFixedLabelDraggedLeftOfThePlotKeepsItsPlace) {
  ASSERT_EQ(ParseRlabelValue("F0 1000 5000 0 0 0 drag"), 1);
  Layout();
  ASSERT_EQ(SelectRecLabel(0), 0);
  const int32_t middle = (Label(0).Box[0] + Label(0).Box[2]) / 2;
  // A drag moves the label by the distance from this point to the given position, here 70 pixels
  // left and none down.
  RecLabels().LabelDragPoint[0] = middle;
  RecLabels().LabelDragPoint[1] = 100;
  ASSERT_EQ(MoveRecLabel(canvas, 0, middle - 70, 100), 1);
  // The label starts around column 90 and ends left of the border at 50; such a place is stored as
  // a number above 10000.
  EXPECT_GT(Label(0).Anchor, 10000);
  const int32_t boxMiddle = (Label(0).Box[0] + Label(0).Box[2]) / 2;
  EXPECT_LT(boxMiddle, 50);
  Layout();
  EXPECT_EQ((Label(0).Box[0] + Label(0).Box[2]) / 2, boxMiddle);  // stays on a new layout
  EXPECT_GT(canvas.invalidated, 0);
}

TEST_F(YtLabelsTest, ArrowKeysMoveByTenPixelsAndStayInThePlot) {
  ASSERT_EQ(ParseRlabelValue("F0 5000 5000 0 0 0 keys"), 1);
  Layout();
  SelectRecLabel(0);
  const int32_t left = Label(0).Box[0], top = Label(0).Box[1];
  // The codes are the Windows virtual keys: 0x25 left, 0x26 up, 0x27 right, 0x28 down. Code 0
  // above is the mouse drag.
  ASSERT_EQ(MoveRecLabel(canvas, 0x27, 0, 0), 1);
  EXPECT_EQ(Label(0).Box[0], left + 10);
  ASSERT_EQ(MoveRecLabel(canvas, 0x28, 0, 0), 1);
  EXPECT_EQ(Label(0).Box[1], top + 10);
  // A hundred steps of 10 pixels exceed the plot in both directions, so the limits must stop the
  // label.
  for (int i = 0; i < 100; ++i) {
    MoveRecLabel(canvas, 0x26, 0, 0);
    MoveRecLabel(canvas, 0x25, 0, 0);
  }
  EXPECT_GE(Label(0).Box[1], 12);
  // To the left the limit checked is the window edge, not the plot border at 50.
  EXPECT_GE(Label(0).Box[0], 0);
  for (int i = 0; i < 100; ++i) {
    MoveRecLabel(canvas, 0x28, 0, 0);
    MoveRecLabel(canvas, 0x27, 0, 0);
  }
  EXPECT_LE(Label(0).Box[3], 212);
  EXPECT_LE(Label(0).Box[2], 451);
  EXPECT_GE(Label(0).VPos, 0);
  EXPECT_LE(Label(0).VPos, 10000);
  // Without a selection nothing moves.
  SelectRecLabel(-1);
  EXPECT_EQ(MoveRecLabel(canvas, 0x27, 0, 0), 0);
}

TEST_F(YtLabelsTest, SelectionStepsAndDeletionKeepOrder) {
  for (const char* line : {"F0 1000 1000 0 0 0 one", "F0 3000 3000 0 0 0 two", "F0 5000 5000 0 0 0 three",
                           "F0 7000 7000 0 0 0 four"})
    ASSERT_EQ(ParseRlabelValue(line), 1);
  // A label without a box cannot be selected, and the call returns -1.
  EXPECT_EQ(SelectRecLabel(0), -1);  // not placed yet
  Layout();
  SelectNextRecLabel();
  EXPECT_EQ(RecLabels().SelectedLabel, 0);
  SelectNextRecLabel();
  EXPECT_EQ(RecLabels().SelectedLabel, 1);
  DeleteRecLabel();
  // Deleting clears the selection, and the later labels move down one entry without changing their
  // order.
  EXPECT_EQ(RecLabels().SelectedLabel, -1);
  ASSERT_EQ(RecLabels().RecCount, 3);
  EXPECT_STREQ(Label(1).Text, "three");
  EXPECT_STREQ(Label(2).Text, "four");
  SelectRecLabel(2);
  SelectNextRecLabel();
  // Stepping beyond the last label selects none; it does not wrap to the first.
  EXPECT_EQ(RecLabels().SelectedLabel, -1);  // past the last one
  // The selected label is drawn inverted.
  SelectRecLabel(1);
  canvas.texts.clear();
  UnplaceRecLabels();
  DrawRecLabels(canvas, 0);
  EXPECT_EQ(canvas.selectedDrawn, 1);
}

TEST_F(YtLabelsTest, ChangingAttachmentKeepsThePosition) {
  ASSERT_EQ(ParseRlabelValue("T0 4.000000000 5000 0 1 0 switch"), 1);
  Layout();
  const int32_t x = LabelX(Label(0));
  ASSERT_EQ(ApplyRecLabelDialog(0, "switch", false, false, false), 0);
  // Detaching turns the column the label had into a fixed place, so it stays where it was on the
  // screen.
  EXPECT_EQ(Label(0).Anchor, (x - 50) * 10000 / 401);
  Layout();
  ASSERT_EQ(ApplyRecLabelDialog(0, "switch", true, false, false), 0);
  EXPECT_EQ(Label(0).Anchor, -1);
  // The way through whole pixels and ten-thousandths loses a little, so the time returns only
  // approximately.
  EXPECT_NEAR(Label(0).Time, 4.0, 0.1);
}

}  // namespace
