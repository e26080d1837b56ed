#include "views/logger/logger_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/datafile/mdf_format.h"
#include "core/datafile/sample_codec.h"
#include "core/formula/calc_channels.h"
#include "tests/views/logger/logger_fake_host.h"
#include "views/common/view_state.h"

namespace logger_test {
namespace {

// ---- Columns and layout ----

TEST_F(LoggerTest, NoColumnLeftTakesTheFirstInputOfTheMask) {
  EXPECT_EQ(SetLoggerColumns(nullptr, 0, 0x0C), 1);
  EXPECT_EQ(Logger().Columns[0].Channel, 2);
  EXPECT_EQ(Logger().Columns[0].SubValue, 1);
  EXPECT_EQ(Logger().Columns[0].Enabled, 1);
  EXPECT_EQ(SetLoggerColumns(nullptr, 0, 0), 0);  // no input: no window
}

TEST_F(LoggerTest, LayoutOfColumnsAndRows) {
  // time column 60 + 24 = 84, base column 80 + 6 = 86; rows 12 pixels apart
  // below a 2-pixel gap
  struct Case {
    int columns, width, height;
    int visible, spread, rows;
  };
  const Case cases[] = {
      {12, 2000, 2002, 12, 18, 160},  // wide: all twelve, spread clamped to 18; rows at most 160
      {12, 84 + 6 + 3 * 86, 122, 3, 2, 10},  // exactly three fit, spread (264 / 3 - 86) = 2
      {12, 84 + 3 * 90, 73, 3, 4, 5},        // three, spread (270 / 3 - 86) = 4; a row does not fit whole
      {2, 2000, 62, 2, 18, 5},               // at most the column count
      {12, 120, 30, 1, 0, 2},                // narrower than time column + one column: one column
      {12, 10, 5, 1, 0, 1},                  // smaller than everything: one column, one row
      {12, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Logger() = LoggerLayout();
    std::vector<ViewChannelSlot> slots;
    for (int i = 0; i < c.columns; ++i) slots.push_back({i % 2, 1, 1});
    SetLoggerColumns(slots.data(), c.columns, 0x3);
    LayoutLogger({c.width, c.height, 60, 80, 10});
    const LoggerLayout& L = Logger();
    SCOPED_TRACE(c.width);
    EXPECT_EQ(L.VisibleColumns, c.visible);
    EXPECT_EQ(L.Spread, c.spread);
    EXPECT_EQ(L.ColumnWidth, 86 + c.spread);
    EXPECT_EQ(L.BaseColumnWidth, 86);
    EXPECT_EQ(L.TimeColumnWidth, 84);
    EXPECT_EQ(L.Rows, c.rows);
    EXPECT_EQ(L.HorzPos, 0);
  }
}

// Every row's frame lines (the white frame that erases the cursor and the
// cursor's dotted frame) lie outside the text of every row, whatever the
// font: over the text's lowest lines they cut a comma's tail off, and a
// decimal comma read as a point.
TEST_F(LoggerTest, RowFramesLeaveTheTextWhole) {
  Columns({{0, 1, 1}});
  for (int lineHeight : {1, 2, 8, 13, 16, 31}) {
    SCOPED_TRACE(lineHeight);
    LayoutLogger({2000, 20 * (lineHeight + 2) + 2, 60, 80, lineHeight});
    const int rows = Logger().Rows;
    std::vector<bool> text(static_cast<size_t>(LoggerRowTop(rows) + lineHeight), false);
    for (int r = 0; r < rows; ++r) {
      for (int y = LoggerRowTop(r); y < LoggerRowTop(r) + lineHeight; ++y) {
        EXPECT_FALSE(text[static_cast<size_t>(y)]) << "rows overlap at y " << y;
        text[static_cast<size_t>(y)] = true;
      }
      EXPECT_EQ(LoggerFrameTop(r), LoggerRowTop(r) - 1);  // the line above the text
      EXPECT_EQ(LoggerFrameBottom(r), LoggerRowTop(r) + lineHeight);  // the line below it
    }
    for (int r = 0; r < rows; ++r)
      for (int y : {LoggerFrameTop(r), LoggerFrameBottom(r)}) EXPECT_FALSE(text[static_cast<size_t>(y)]) << "row " << r;
  }
  // A line height of 13: row 1's text on lines 17 to 29, its frame on 16 and 30.
  LayoutLogger({2000, 302, 60, 80, 13});
  EXPECT_EQ(Logger().RowHeight, 15);
  EXPECT_EQ(LoggerRowTop(1), 17);
  EXPECT_EQ(LoggerFrameTop(1), 16);
  EXPECT_EQ(LoggerFrameBottom(1), 30);
}

// ---- Page placement and vertical scrolling ----

TEST_F(LoggerTest, FewerRecordsThanRowsHaveNoScrollBar) {
  host.Fill(5);
  Columns({{0, 1, 1}});
  Layout(10);
  EXPECT_EQ(PlaceLoggerPage(), 0);
  EXPECT_EQ(Logger().ScrollMax, 0);
  EXPECT_EQ(RowCursor().Placed, 1);
  EXPECT_EQ(RowCursor().OwnerView, kOwnerLogger);
  for (int code : {kLogLineDown, kLogPageDown, kLogBottom, kLogThumb}) EXPECT_FALSE(ScrollLoggerRows(code, 5));
  EXPECT_EQ(ViewPosition(), 0);
  // The cursor cannot pass the last record.
  LoggerPage page;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(RowCursor().LastIndex, 4);
  EXPECT_EQ(LoggerRowAt(2 + 8 * kRowPitch), 4);
  RowCursor().Index = 8;
  EXPECT_EQ(ClampCursorRow(), 4);
  EXPECT_EQ(RowCursor().RecordOffset, 4);
  EXPECT_DOUBLE_EQ(Logger().CursorTime, 4.0);
}

TEST_F(LoggerTest, LongRecordingScalesTheScrollBarBothWays) {
  host.Fill(0);
  host.countOverride = -70010;  // a recording not saved yet counts negatively
  Columns({{0, 1, 1}});
  Layout(10);
  PlaceLoggerPage();
  EXPECT_EQ(Logger().ScrollMax, 1000);
  // 70000 positions on 1000 steps: thumb 1 is position 70, 999 is 69930.
  EXPECT_TRUE(ScrollLoggerRows(kLogThumb, 1));
  EXPECT_EQ(ViewPosition(), 70);
  EXPECT_EQ(LoggerScrollPos(), 1);
  ViewPosition() = 34;  // 34 / 70000 x 1000 = 0.49 rounds to 0, 35 to 0.5 rounds up
  EXPECT_EQ(LoggerScrollPos(), 0);
  ViewPosition() = 35;
  EXPECT_EQ(LoggerScrollPos(), 1);
  // End shows the last page.
  EXPECT_TRUE(ScrollLoggerRows(kLogBottom, 0));
  EXPECT_EQ(ViewPosition(), 70000);
  EXPECT_EQ(LoggerScrollPos(), 1000);
  EXPECT_FALSE(ScrollLoggerRows(kLogLineDown, 0));
  EXPECT_FALSE(ScrollLoggerRows(kLogPageDown, 0));
}

TEST_F(LoggerTest, VerticalScrollSteps) {
  host.Fill(100);
  Columns({{0, 1, 1}});
  Layout(10);
  PlaceLoggerPage();
  ASSERT_EQ(Logger().ScrollMax, 90);
  struct Case {
    int32_t from;
    int code;
    int32_t to;
  };
  const Case cases[] = {
      {0, kLogLineUp, 0},    {5, kLogLineUp, 4},    {89, kLogLineDown, 90}, {90, kLogLineDown, 90},
      {5, kLogPageUp, 0},    {25, kLogPageUp, 15},  {71, kLogPageDown, 81}, {81, kLogPageDown, 90},
      {40, kLogTop, 0},      {40, kLogBottom, 90},
  };
  for (const Case& c : cases) {
    ViewPosition() = c.from;
    ScrollLoggerRows(c.code, 0);
    EXPECT_EQ(ViewPosition(), c.to) << c.from << " code " << c.code;
  }
}

TEST_F(LoggerTest, CursorKeepsItsRecordWhileItStaysOnThePage) {
  host.Fill(100);
  Columns({{0, 1, 1}});
  Layout(10);
  PlaceLoggerPage();
  struct Case {
    int32_t from, index;
    int code;
    int32_t index_after;
  };
  const Case cases[] = {
      {20, 5, kLogLineDown, 4},  // record 25 stays on the page one row higher
      {20, 0, kLogLineDown, 0},  // record 20 leaves the page: the cursor keeps its row
      {20, 5, kLogLineUp, 6},
      {20, 9, kLogLineUp, 9},    // record 29 would fall below the page
      {20, 5, kLogPageDown, 5},  // d = 10 > index
  };
  for (const Case& c : cases) {
    ViewPosition() = c.from;
    RowCursor().Index = RowCursor().RecordOffset = c.index;
    ASSERT_TRUE(ScrollLoggerRows(c.code, 0));
    EXPECT_EQ(RowCursor().Index, c.index_after) << c.from << " " << c.index << " " << c.code;
    EXPECT_EQ(RowCursor().RecordOffset, RowCursor().Index);
  }
  // A key that scrolls places the cursor itself.
  ViewPosition() = 20;
  RowCursor().Index = 5;
  Logger().KeyScrolling = 1;
  ASSERT_TRUE(ScrollLoggerRows(kLogLineDown, 0));
  EXPECT_EQ(RowCursor().Index, 5);
}

TEST_F(LoggerTest, SwitchingFromTheRecorderCentresThePageOnItsCursor) {
  host.Fill(1000);
  Columns({{0, 1, 1}});
  Layout(10);
  struct Case {
    int32_t record;
    int32_t first, row;
  };
  const Case cases[] = {{500, 495, 5}, {3, 0, 3}, {998, 990, 8}};
  for (const Case& c : cases) {
    RowCursor().OwnerView = kOwnerYtRecorder;
    ViewPosition() = c.record - 100;
    RowCursor().RecordOffset = 100;
    PlaceLoggerPage();
    EXPECT_EQ(ViewPosition(), c.first) << c.record;
    EXPECT_EQ(RowCursor().Index, c.row);
    EXPECT_EQ(ViewPosition() + RowCursor().RecordOffset, c.record);
  }
  // The logger's own cursor is left where it is.
  ViewPosition() = 400;
  RowCursor().Index = RowCursor().RecordOffset = 7;
  PlaceLoggerPage();
  EXPECT_EQ(ViewPosition(), 400);
  EXPECT_EQ(RowCursor().Index, 7);
}

TEST_F(LoggerTest, LiveModeHasNoScrollBarAndAFreeCursor) {
  host.fileMode = 0;
  Columns({{0, 1, 1}});
  Layout(10);
  RowCursor().Placed = 1;
  EXPECT_EQ(PlaceLoggerPage(), 0);
  EXPECT_EQ(RowCursor().Placed, 0);
  EXPECT_EQ(Logger().ScrollMax, 0);
  EXPECT_FALSE(ScrollLoggerRows(kLogLineDown, 0));
}

// ---- Horizontal scrolling, wheel ----

TEST_F(LoggerTest, HorizontalScrollReachesEveryColumn) {
  std::vector<ViewChannelSlot> slots;
  for (int i = 0; i < 12; ++i) slots.push_back({i % 2, i % 3, 1});
  SetLoggerColumns(slots.data(), 12, 0x3);
  LayoutLogger({84 + 6 + 4 * 86, 102, 60, 80, 10});
  ASSERT_EQ(Logger().VisibleColumns, 4);
  EXPECT_FALSE(ScrollLoggerColumns(kLogLineUp, 0));
  EXPECT_TRUE(ScrollLoggerColumns(kLogLineDown, 0));
  EXPECT_EQ(Logger().HorzPos, 1);
  EXPECT_TRUE(ScrollLoggerColumns(kLogPageDown, 0));
  EXPECT_EQ(Logger().HorzPos, 8);
  EXPECT_FALSE(ScrollLoggerColumns(kLogLineDown, 0));
  EXPECT_FALSE(ScrollLoggerColumns(kLogThumb, 9));  // outside 0 .. 8: ignored
  EXPECT_TRUE(ScrollLoggerColumns(kLogThumb, 3));
  EXPECT_EQ(Logger().HorzPos, 3);
  EXPECT_TRUE(ScrollLoggerColumns(kLogPageUp, 0));
  EXPECT_EQ(Logger().HorzPos, 0);
}

TEST_F(LoggerTest, WheelMovesAtMostThreeLines) {
  const int cases[][2] = {{120, 1}, {240, 2}, {1200, 3}, {-120, -1}, {-9600, -3}, {60, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(WheelLines(c[0]), c[1]) << c[0];
}

// ---- Selection ----

TEST_F(LoggerTest, SelectionRepaintsOnlyTheRowsThatChange) {
  host.Fill(100);
  Columns({{0, 1, 1}});
  Layout(10);
  ViewPosition() = 10;
  RowCursor().LastIndex = 9;
  RowBand b[2];
  // From nothing to records 13..15: rows 0..3 and 0..6 (the -1 end clamps to row 0).
  ASSERT_EQ(SetRowSelection(13, 15, b), 2);
  EXPECT_EQ(b[0].first, 0);
  EXPECT_EQ(b[0].end, 3);
  EXPECT_EQ(b[1].first, 0);
  EXPECT_EQ(b[1].end, 6);
  // Extending the end to 17 (start after end is allowed): rows 6 and 7 only.
  ASSERT_EQ(SetRowSelection(13, 17, b), 1);
  EXPECT_EQ(b[0].first, 6);
  EXPECT_EQ(b[0].end, 8);
  EXPECT_EQ(SetRowSelection(13, 17, b), 0);  // unchanged
  // Dragging upwards past the start: 13..11 selects rows 1..3, unselects 4..7.
  ASSERT_EQ(SetRowSelection(13, 11, b), 2);
  EXPECT_EQ(b[0].first, 1);
  EXPECT_EQ(b[0].end, 3);
  EXPECT_EQ(b[1].first, 4);
  EXPECT_EQ(b[1].end, 8);
  // Ends far off the page clamp to the page.
  ASSERT_EQ(SetRowSelection(0, 5000, b), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(b[i].first, 0);
    EXPECT_LE(b[i].end, 10);
  }
  Logger().SelMode = kSelectDragging;
  SetRowSelection(12, 14, b);
  EXPECT_FALSE(RowSelected(1));
  EXPECT_TRUE(RowSelected(2));
  EXPECT_TRUE(RowSelected(4));
  EXPECT_FALSE(RowSelected(5));
  Logger().SelMode = kSelectNone;
  EXPECT_FALSE(RowSelected(3));
}

TEST_F(LoggerTest, ColumnsForTheListPrint) {
  Columns({{0, 2, 1}, {11, 0, 1}, {1, 0, 1}});
  ViewChannelSlot out[kLoggerMaxColumns];
  ASSERT_EQ(GetLoggerColumns(out), 3);
  EXPECT_EQ(out[0].SubValue, 2);
  EXPECT_EQ(out[1].Channel, 11);
  EXPECT_EQ(out[1].SubValue, 1);  // calculated channels have one value
  EXPECT_EQ(out[2].SubValue, 0);
}

// ---- Texts ----

TEST_F(LoggerTest, TimeFormOfAPage) {
  struct Case {
    const char* text;
    int mode;
    int form;
  };
  const Case cases[] = {
      {"00:00:01", 0, 1},
      {"00:00:01.5", 0, 2},
      {"00:00:01.123", 0, 2},
      {"00:00:01.1234", 0, 3},
      {"00:00:01.123456", 0, 3},
      {"03 - 00:00:01", 0, 1},  // the days do not count
      {"03 - 00:00:01.25", 0, 2},
      {"2024.03.05 06:07:08", 1, 1},
      {"2024.03.05 06:07:08.25", 1, 2},
      {"2024.03.05 06:07:08.2501", 1, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeFormOf(c.text, c.mode), c.form) << c.text;
}

TEST_F(LoggerTest, CursorTimeSplitsIntoDateAndTime) {
  struct Case {
    const char* text;
    int mode;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"00:00:01.5", 0, "", "00:00:01.5"},
      {"12 - 01:00:00", 0, "12", "01:00:00"},
      {"2024.03.05 06:07:08.25", 1, "2024.03.05", "06:07:08.25"},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    char date[16], time[20];
    SplitCursorTime(c.text, c.mode, date, sizeof date, time, sizeof time);
    EXPECT_STREQ(date, c.date) << c.text;
    EXPECT_STREQ(time, c.time) << c.text;
  }
}

TEST_F(LoggerTest, DecimalSeparator) {
  const char* cases[][3] = {
      {" 12.345", ",", " 12,345"}, {"1.2.3", ",", "1,2.3"}, {"1,5", ";", "1;5"}, {"15", ",", "15"}};
  for (const auto& c : cases) {
    char text[16];
    std::strcpy(text, c[0]);
    ApplyDecimalSeparator(text, c[1][0]);
    EXPECT_STREQ(text, c[2]);
  }
}

TEST_F(LoggerTest, TableCells) {
  const int w = ChannelModel().TextWidth;
  char out[kLoggerCellSize];
  FileCellText(Reading(0, 3, kStateEmpty), 5, w, '.', out, sizeof out);
  EXPECT_STREQ(out, "");
  FileCellText(Reading(0, 3, kStateNoValue), 5, w, '.', out, sizeof out);
  EXPECT_STREQ(out, " ---");
  FileCellText(Reading(12.345, 3), 5, w, '.', out, sizeof out);
  EXPECT_EQ(std::string(out).substr(w), " m");  // padded value, blank, prefix
  EXPECT_NE(std::strstr(out, "12.34"), nullptr);
  FileCellText(Reading(12.345, 3), 5, w, ',', out, sizeof out);
  EXPECT_NE(std::strstr(out, "12,34"), nullptr);
  const int lut = FunctionEntryCount() - 1;
  FileCellText(Reading(1.5, lut), 5, w, '.', out, sizeof out);
  EXPECT_EQ(std::strchr(out, 'm'), nullptr);
  EXPECT_EQ(out[std::strlen(out) - 1] == ' ', false);  // no prefix column

  LiveCellText(" 12.500", 3, 3, ',', out, sizeof out);
  EXPECT_STREQ(out, " 12,500 m");
  LiveCellText(" 12.500", 3, 4, '.', out, sizeof out);
  EXPECT_STREQ(out, " 12.500m");  // four columns: no blank before the prefix

  SetCalcSiPrefixes(1);
  CalcCellText("12.34567E-3", out, sizeof out);
  EXPECT_STREQ(out, "12.34567 m");
  CalcCellText("1.5", out, sizeof out);
  EXPECT_STREQ(out, "1.5");
  SetCalcSiPrefixes(0);
  CalcCellText("12.34567E-3", out, sizeof out);
  EXPECT_STREQ(out, "12.34567E-3");
}

// Family O keeps seven digits: a reading stored with all seven before the
// point (9.99999E+06 V in the V range, mantissa 9999990 at decimal position
// 0), which the file's decoder takes as valid, shows as its digits, not as
// an overload; so does the largest mantissa the decoder takes.
TEST_F(LoggerTest, FamilyOCellsShowSevenIntegerDigits) {
  ChannelModel().Family = kFamilyO;
  M_Init();
  const int w = ChannelModel().TextWidth;
  struct Case {
    const char* stored;
    int decPos;
    const char* cell;
  };
  const Case cases[] = {
      {" 9999990", 0, " 9999990"},
      {" 9999999", 0, " 9999999"},
      {"-9999990", 0, "-9999990"},
      {" 0099999", 0, " 0099999"},
      {" 31000.50", 5, " 31000.50"},
  };
  const int voltsDc = 4;
  for (const Case& c : cases) {
    SampleValue stored = {};
    std::snprintf(stored.Text, sizeof stored.Text, "%s", c.stored);
    stored.Range = voltsDc;
    stored.DecPos = c.decPos;
    stored.State = kStateValid;
    uint8_t field[kSampleFieldBuffer] = {};
    PackReadingText(field, stored);
    SampleValue v = {};
    ASSERT_EQ(DecodeSampleField(&v, field, kPackedSampleField, CurrentCodecFamily()), 0) << c.stored;
    ASSERT_EQ(v.State, kStateValid) << c.stored;
    char out[kLoggerCellSize];
    FileCellText(v, 7, w, '.', out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(c.cell) + std::string(w - std::strlen(c.cell), ' ') + "  ")
        << c.stored;
  }
}

TEST_F(LoggerTest, UnitsOfTheHeader) {
  char out[kLoggerCellSize];
  const int lut = FunctionEntryCount() - 1;
  struct Case {
    SampleValue reading;
    int function;
    const char* unit;
  };
  const Case cases[] = {
      {Reading(1, 3, kStateValid, 'D'), -1, "V DC"},
      {Reading(1, 1, kStateValid, 'A'), -1, "V AC"},
      {Reading(1, 5, kStateValid, 'C'), -1, "V AD"},
      {Reading(1, 3, kStateValid, ' '), -1, "V"},
      {Reading(1, 3, kStateValid, 'D'), 14, "Hz DC"},  // the function last shown wins
      {Reading(1, 3, kStateValid, ' '), lut, "bar"},
      {Reading(1, 3, kStateEmpty, 'D'), -1, ""},
      {Reading(1, 3, kStateNoValue, 'D'), -1, "V DC"},
  };
  for (const Case& c : cases) {
    InputUnitText(c.reading, c.function, "bar", out, sizeof out);
    EXPECT_STREQ(out, c.unit) << c.function;
  }
}

TEST_F(LoggerTest, HeaderGroupsJoinColumnsOfOneChannel) {
  Columns({{0, 0, 1}, {0, 2, 1}, {1, 1, 1}, {10, 1, 1}, {0, 1, 1}});
  Layout(5);
  HeaderGroup g[kLoggerMaxColumns];
  ASSERT_EQ(HeaderGroups(g, kLoggerMaxColumns), 4);
  EXPECT_EQ(g[0].first, 0);
  EXPECT_EQ(g[0].last, 1);
  EXPECT_EQ(g[1].channel, 1);
  EXPECT_EQ(g[2].channel, 10);
  EXPECT_EQ(g[3].first, 4);
  EXPECT_EQ(g[3].channel, 0);
}

// A channel's head: its label with the number where it fits the group's
// room, else its name alone (a label cut to the room would keep "Channel1:"
// and lose the name); a channel without a name keeps its label, cut when
// drawn. Six pixels a character.
TEST_F(LoggerTest, InputHeadShowsTheNameAloneWhereTheLabelDoesNotFit) {
  struct Case {
    const char* label;
    const char* name;
    int room;
    const char* head;
  } cases[] = {
      {"Channel1: Adapter 2", "Adapter 2", 19 * 6, "Channel1: Adapter 2"},  // just fits
      {"Channel1: Adapter 2", "Adapter 2", 19 * 6 - 1, "Adapter 2"},
      {"Channel2: Bus1-V", "Bus1-V", 40, "Bus1-V"},  // the name is cut in its turn
      {"Channel3", "", 30, "Channel3"},
  };
  const auto width = [](void*, const char*, int n) { return n * 6; };
  for (const Case& c : cases) {
    host.label = c.label;
    host.name = c.name;
    char out[kLoggerCellSize * 2] = "";
    InputHeadLabel(0, c.room, width, nullptr, out, sizeof out);
    EXPECT_STREQ(out, c.head) << c.label << " in " << c.room;
  }
}

TEST_F(LoggerTest, HintPositions) {
  host.Fill(3);
  Columns({{0, 1, 1}, {1, 1, 1}});
  Layout(10);
  LoggerPage page;
  BuildLoggerPage(&page);
  EXPECT_EQ(Logger().HintCount, 3);
  EXPECT_STREQ(Logger().Hints[2], "00:00:02");
  EXPECT_EQ(HintRowAt(1), -1);
  EXPECT_EQ(HintRowAt(2), 0);
  EXPECT_EQ(HintRowAt(2 + 3 * kRowPitch - 1), 2);
  EXPECT_EQ(HintRowAt(2 + 3 * kRowPitch), -1);  // below the last row with data
  const int left = Logger().TimeColumnWidth + Logger().Spread;
  EXPECT_EQ(HintColumnAt(left - 1), -1);
  EXPECT_EQ(HintColumnAt(left), 0);
  EXPECT_EQ(HintColumnAt(left + Logger().ColumnWidth), 1);
  EXPECT_EQ(HintColumnAt(left + 2 * Logger().ColumnWidth), -1);
}

// ---- The page ----

TEST_F(LoggerTest, PageOfWholeSecondsAndOneFraction) {
  host.Fill(20);
  Columns({{0, 1, 1}});
  Layout(10);
  LoggerPage page;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(page.Form, 1);
  EXPECT_STREQ(page.Rows[3].TimeText, "00:00:03");
  host.records[5].time = 5.25;  // one row with two fraction digits
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(page.Form, 2);
  EXPECT_STREQ(page.Rows[3].TimeText, "00:03.000");
  host.records[6].time = 6.0001;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(page.Form, 3);
}

TEST_F(LoggerTest, PageCellsTriggerRowAndBlanks) {
  host.Fill(20);
  host.records[4].values[1][1] = Reading(0, 4, kStateNoValue);
  host.records[4].values[0][1] = Reading(0, 3, kStateEmpty);
  host.trigger = 12;
  Columns({{0, 1, 1}, {1, 1, 1}, {10, 1, 1}, {11, 1, 1}});
  Layout(10);
  ViewPosition() = 3;
  LoggerPage page;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(Logger().TriggerRow, 9);
  EXPECT_EQ(RowCursor().LastIndex, 9);
  EXPECT_STREQ(page.Rows[1].Cells[0], "");      // empty field: blank cell
  EXPECT_STREQ(page.Rows[1].Cells[1], " ---");  // no value
  EXPECT_STREQ(page.Rows[1].Cells[2], " ---");  // the sum has no input
  EXPECT_NE(std::strstr(page.Rows[0].Cells[0], "15.34"), nullptr);
  // DT: the running state before record 3 gives the time of record 2.
  ASSERT_EQ(host.stateCalls.size(), 1u);
  EXPECT_EQ(host.stateCalls[0], 3);
  EXPECT_STREQ(page.Rows[0].Cells[3], "1.000");
  EXPECT_DOUBLE_EQ(Logger().RowTimes[2], 5.0);
}

TEST_F(LoggerTest, PagePastTheEndAndReadErrors) {
  host.Fill(5);
  Columns({{0, 1, 1}});
  Layout(10);
  LoggerPage page;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(page.Rows[4].HasTime, 1);
  EXPECT_EQ(page.Rows[5].HasTime, 0);
  EXPECT_DOUBLE_EQ(Logger().RowTimes[5], -1.0);
  host.failing.insert(2);
  EXPECT_EQ(BuildLoggerPage(&page), kPageReadError);
  EXPECT_GE(host.closePosts, 1);
  EXPECT_EQ(RowCursor().LastIndex, 1);
  // A running state that cannot be had paints nothing.
  host.failing.clear();
  host.calcFails = true;
  Columns({{0, 1, 1}, {11, 1, 1}});
  Layout(10);
  EXPECT_EQ(BuildLoggerPage(&page), kPageNotPainted);
}

TEST_F(LoggerTest, LiveRowsFillFromTheTopAndTheCursorFollows) {
  host.fileMode = 0;
  host.liveTimes = {0, 1, 2, 3};
  host.liveTrigger = 2;
  host.trigger = 0;
  Columns({{0, 1, 1}, {10, 1, 1}});
  Layout(10);
  PlaceLoggerPage();
  LoggerPage page;
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_EQ(RowCursor().LastIndex, 3);
  EXPECT_EQ(page.Rows[4].HasTime, 0);
  EXPECT_EQ(Logger().TriggerRow, 2);
  EXPECT_STREQ(page.Rows[1].Cells[0], "  0.500 m");
  FollowNewestRow();
  EXPECT_EQ(RowCursor().Index, 3);
  // More samples than rows: the newest rows show.
  host.liveTimes.clear();
  for (int i = 0; i < 30; ++i) host.liveTimes.push_back(i);
  ASSERT_EQ(BuildLoggerPage(&page), kPageOk);
  EXPECT_STREQ(page.Rows[0].TimeText, "00:00:20");
  EXPECT_STREQ(page.Rows[9].TimeText, "00:00:29");
  // Once the user places the cursor it stays.
  RowCursor().Placed = 1;
  RowCursor().Index = 2;
  FollowNewestRow();
  EXPECT_EQ(RowCursor().Index, 2);
}

}  // namespace
}  // namespace logger_test
