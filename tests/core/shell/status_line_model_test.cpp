/*
 * Exercises the texts of the status line: a StatusLineInput goes into BuildStatusLine with a
 * function that turns text ids into words, and a StatusLineTexts comes out. Its text[0] is the
 * trigger row, text[1] the channel list, and text[2] and text[3] are the two right rows. Whole
 * rows are compared, blanks included, because padding and positions belong to the result. The part
 * ends recorded for the right rows then go to StatusWholeParts, which decides how much of a row a
 * given width may show.
 */
#include "core/shell/status_line_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/model/interval_text.h"
#include "core/model/time_base.h"

namespace {

// Status texts as short words, so that the expected rows stay readable.
const char* Label(int id) {
  switch (id) {
    case 6013: return "Instr:";
    case 6014: return "Since";
    case 6015: return "File";
    case 6016: return "Live";
    case 6017: return "File:";
    case 6018: return "Stored";
    case 6020: return "State:";
    case 6021: return "Ch:";
    case 6022: return "Rec:";
    case 6023: return "Data";
    case 6024: return "Int:";
    case 6025: return "every";
    case 6057: return "Trig:";
    case 6058: return "off";
    case 6064: return "H";
    case 6092: return "Inside";
    case 6093: return "Outside";
    case 6128: return "Harmonics";
  }
  return "?";
}

double At(int year, int month, int day, int hour, int minute, int second) {
  return MakeTimeOf(year, month, day, hour, minute, second);
}

// The tests share this input setup. GoogleTest makes a new fixture for each test, but within a
// test the loops reuse one input, so a field that a case does not set keeps its value from the
// case before. A new column in a case table therefore needs its assignment in the loop.
class StatusLineModelTest : public ::testing::Test {
 protected:
  // Time format and decimal separator are global settings; they are set here so that texts such as
  // 1.0 do not depend on the tests that ran earlier.
  void SetUp() override {
    TimeDisplayMode() = 0;
    DecimalSeparator() = '.';
    in.familyName = "Bus loggers";
    in.ringSize = 10000;
    in.interval = 1.0;
    in.liveMask = 0x7;
  }
  // The result is returned by value, so a text pointer taken from a temporary Build() is valid
  // only within that statement. Keep the whole result in a variable when several fields are
  // checked.
  StatusLineTexts Build() {
    StatusLineTexts t;
    BuildStatusLine(in, Label, &t);
    return t;
  }
  StatusLineInput in;
};

TEST_F(StatusLineModelTest, RightRowsFollowTheProgramState) {
  const double start = At(2024, 3, 5, 6, 7, 8);
  struct Case {
    const char* what;
    int state, recording, storedView;
    // The sign tells whether the data has been saved: negative means saved, and the rows show the
    // absolute value. In the stored view it also picks the source: 25 gives "Stored" with the live
    // interval 1.0, while -25 gives the file name and the file's 120 s as 02:00.
    long records;
    // A fileCount of -3 reads "(3)" in the idle row. With numberReduced set, the recording row
    // shows "(<4 !)" instead, one more than the count, and the red flag is raised.
    int autoNaming, fileCount, numberReduced;
    const char* row1;
    const char* row2;
    int red;
  } cases[] = {
      {"idle", 0, 0, 0, 0, 0, 0, 0, "State:   Instr:   Bus loggers   ", "Rec: 10000   every 1.0   ", 0},
      {"idle with a file series", 0, 0, 0, 0, 1, -3, 0, "State:   Instr:   Bus loggers   ",
       "Rec: 10000   every 1.0   File 007 (3)   ", 0},
      {"live, nothing written", 2, 0, 0, 0, 0, 0, 0, "State: Live   ", "Int: 1.0   ", 0},
      {"live after a recording", 2, 0, 0, 25, 0, 0, 0, "State: Live   ", "Rec: 25   every 1.0   ", 0},
      {"live after saving", 2, 0, 0, -25, 0, 0, 0, "State: Live   ", "Rec: 25   every 1.0   ", 0},
      {"stored view, unsaved", 2, 0, 1, 25, 0, 0, 0, "State:   Stored   ", "Rec: 25   every 1.0   ", 0},
      {"stored view, nothing recorded", 2, 0, 1, 0, 0, 0, 0, "State:   Stored   ", "", 0},
      {"stored view, saved", 2, 0, 1, -25, 0, 0, 0, "State:   File: RUN.MDF   ",
       "Data   Rec: 25   every 02:00   ", 0},
      {"file open", 1, 0, 1, 30, 0, 0, 0, "State:   File: RUN.MDF   ", "Data   Rec: 30   every 02:00   ", 0},
      {"recording", 2, 1, 0, 12, 0, 0, 0, "Since 2024.03.05 06:07:08", "Rec: 12   every 1.0   ", 0},
      {"recording a series", 2, 1, 0, 12, 1, -3, 0, "File 007:  2024.03.05 06:07:08",
       "Rec: 12   every 1.0   ", 0},
      {"series with too few names", 2, 1, 0, 12, 1, -3, 1, "File 007 (<4 !):  2024.03.05 06:07:08",
       "Rec: 12   every 1.0   ", 1},
  };
  for (const Case& c : cases) {
    in.state = c.state;
    in.recording = c.recording;
    in.storedDataView = c.storedView;
    in.recordCount = c.records;
    in.autoNaming = c.autoNaming;
    in.fileCount = c.fileCount;
    in.fileNumber = 7;
    in.numberReduced = c.numberReduced;
    in.recordingStart = start;
    in.filePath = "C:\\DATA\\RUN.MDF";
    in.fileInterval = 120;
    StatusLineTexts t = Build();
    EXPECT_STREQ(t.text[2], c.row1) << c.what;
    EXPECT_STREQ(t.text[3], c.row2) << c.what;
    EXPECT_EQ(t.red, c.red) << c.what;
  }
}

TEST_F(StatusLineModelTest, LiveHarmonicsAndHysteresis) {
  in.state = 2;
  in.liveHarmonics = 1;
  // Bits 1 and 2 are channels 2 and 3; the list names the lower one.
  in.harmonicsMask = 0x6;
  StatusLineTexts t = Build();
  EXPECT_STREQ(t.text[2], "Harmonics");
  EXPECT_STREQ(t.text[3], "");
  EXPECT_STREQ(t.text[1] + t.listStart, "2");  // only the first harmonics channel

  in.liveHarmonics = 0;
  in.thresholdOn = 1;
  in.threshold = 15;
  in.recordCount = 4;
  EXPECT_STREQ(Build().text[3], "Rec: 4   every 1.0   H15   ");
  in.recordCount = 0;
  // An interval of 0 has no number to show and becomes tildes. With no records in the live state
  // the row also changes its wording, from "Rec:" and "every" to "Int:".
  in.interval = 0;
  EXPECT_STREQ(Build().text[3], "Int: ~~~   H15   ");
}

TEST_F(StatusLineModelTest, FileWithoutIntervalShowsTildes) {
  in.state = 1;
  in.recordCount = 3;
  in.filePath = "RUN.MDF";
  // The fixture's live interval is still 1.0 here, so the tildes also show that an open file does
  // not fall back on it.
  in.fileInterval = 0;
  EXPECT_STREQ(Build().text[3], "Data   Rec: 3   every ~~~   ");
}

// A logger's daily data points: the interval in minutes and seconds, as
// every interval text of the program (minutes are not cut to two digits).
TEST_F(StatusLineModelTest, FileOfADailyInterval) {
  in.state = 1;
  in.recordCount = 30;
  in.filePath = "DAY.MDF";
  in.fileInterval = 86400;
  EXPECT_STREQ(Build().text[3], "Data   Rec: 30   every 1440:00   ");
  in.fileInterval = 3600;
  EXPECT_STREQ(Build().text[3], "Data   Rec: 30   every 60:00   ");
}

// The shown name starts after the last backslash or drive colon, and a longer one keeps its last
// 32 characters, so the extension survives. The 40-character name loses its first 8 and begins
// with I; the one of exactly 32 stays whole.
TEST_F(StatusLineModelTest, DataFileShownName) {
  struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"C:\\DATA\\RUN.MDF", "RUN.MDF"},
      {"D:RUN.MDF", "RUN.MDF"},
      {"RUN.MDF", "RUN.MDF"},
      {"C:\\DATA\\", ""},
      {"", ""},
      {"C:\\X\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.MDF", "IJKLMNOPQRSTUVWXYZ0123456789.MDF"},
      {"C:\\X\\ABCDEFGHIJKLMNOPQRSTUVWXYZ01.MDF", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01.MDF"},
  };
  for (const Case& c : cases) EXPECT_STREQ(DataFileShownName(c.path), c.shown) << c.path;
  EXPECT_EQ(strlen(DataFileShownName("C:\\X\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.MDF")), 32u);
}

TEST_F(StatusLineModelTest, TriggerText) {
  const double fired = At(2024, 3, 5, 6, 7, 8);
  // Kind 0 reads "off" even with the fired flag set. Kinds 1, 2 and 5 show triggerOption as a
  // percentage before firing, and kind 1 shows triggerTime afterwards. Kinds 3 and 4 show just a
  // word, without option or time.
  struct Case {
    int kind, fired;
    const char* text;
  } cases[] = {
      {0, 0, "Trig: off"}, {0, 1, "Trig: off"},
      {1, 0, "Trig: 25%"}, {2, 0, "Trig: 25%"},
      {5, 0, "Trig: 25%"}, {1, 1, "Trig: 2024.03.05 0"},  // date and time, the whole cut to 18 characters
      {3, 1, "Outside"},   {4, 0, "Inside"},
  };
  for (const Case& c : cases) {
    in.triggerKind = c.kind;
    in.triggerFired = c.fired;
    in.triggerOption = 25;
    in.triggerTime = fired;
    char text[40];
    StatusTimeText(in, Label, text, sizeof text);
    EXPECT_STREQ(text, c.text) << "kind " << c.kind << " fired " << c.fired;
    // Row 1 left pads it to the label column.
    std::string row = Build().text[0];
    // At most 18 characters of text and at least one blank make 19, the same column at which the
    // channel list starts in text[1].
    EXPECT_EQ(row.size(), 19u);
    EXPECT_EQ(row.substr(0, strlen(c.text)), c.text);
  }
}

TEST_F(StatusLineModelTest, FiredTriggerBlinksWhileRecording) {
  in.state = 2;
  in.recording = 1;
  in.triggerKind = 1;
  in.triggerFired = 1;
  in.triggerTime = At(2024, 3, 5, 6, 7, 8);
  in.blink = 1;
  EXPECT_STREQ(Build().text[0], "Trig: 2024.03.05 0 ");
  in.blink = 0;
  // The dark phase drops the time but keeps the label, and the padding holds the row at 19
  // characters, so nothing moves while it blinks.
  EXPECT_STREQ(Build().text[0], "Trig:              ");
  // Not while idle, and not for the record-while kinds.
  in.recording = 0;
  // The blink phase is still 0, so the full text shows that the phase is ignored when nothing is
  // being recorded.
  EXPECT_STREQ(Build().text[0], "Trig: 2024.03.05 0 ");
  in.recording = 1;
  in.triggerKind = 3;
  EXPECT_STREQ(Build().text[0], "Outside            ");
}

TEST_F(StatusLineModelTest, ChannelList) {
  struct Case {
    const char* what;
    int state, recording, fileChannels, blink;
    // Bit 0 is channel 1, and channel 10 is written as the single digit 0: mask 0x201 has bits 0
    // and 9 and gives "10", meaning channels 1 and 10. In the lit phase a channel without data
    // turns blank and one with a unit change turns into a star. With 0x1F live, 0x2 and 0x8 give
    // "1 3*5"; in the other phase all five digits are back.
    uint32_t live, file, noData, unitChange;
    const char* list;
    // The warning hint stays in both blink phases, so it does not flicker with the list. A warning
    // bit beyond channel 10, such as 0x800, leaves the normal hint.
    int hint;
  } cases[] = {
      {"idle: the live mask", 0, 0, 0, 1, 0x201, 0x3, 0, 0, "10", text_id::kHintChannels},
      {"file: its mask", 1, 0, 3, 1, 0x201, 0x7, 0, 0, "123", text_id::kHintChannelsFile},
      {"file of many channels", 1, 0, 24, 1, 0x1, 0x3FF, 0, 0, "1-24", text_id::kHintChannelsFile},
      {"recording, warnings shown", 2, 1, 0, 1, 0x1F, 0, 0x2, 0x8, "1 3*5", text_id::kHintChannelsWarning},
      {"recording, other phase", 2, 1, 0, 0, 0x1F, 0, 0x2, 0x8, "12345", text_id::kHintChannelsWarning},
      {"no data wins over the unit", 2, 1, 0, 1, 0x3, 0, 0x1, 0x1, " 2", text_id::kHintChannelsWarning},
      {"warning outside channels 1-10", 2, 0, 0, 1, 0x3, 0, 0x800, 0, "12", text_id::kHintChannels},
  };
  for (const Case& c : cases) {
    in.state = c.state;
    in.recording = c.recording;
    in.fileChannels = c.fileChannels;
    in.blink = c.blink;
    in.liveMask = c.live;
    in.fileMask = c.file;
    in.noDataWarning = c.noData;
    in.unitChangeWarning = c.unitChange;
    StatusLineTexts t = Build();
    EXPECT_EQ(t.listStart, 19) << c.what;
    EXPECT_EQ(std::string(t.text[1], 19), "Ch:                ") << c.what;
    EXPECT_STREQ(t.text[1] + t.listStart, c.list) << c.what;
    EXPECT_EQ(t.listLength, static_cast<int>(strlen(c.list))) << c.what;
    EXPECT_EQ(t.channelsHint, c.hint) << c.what;
  }
}

TEST_F(StatusLineModelTest, TriggerFrame) {
  struct Case {
    const char* what;
    // The trigger channel counts from 0, and the frame counts characters of the list. Mask 0x15
    // lists "135", so channel index 2 is the digit 3 at position 1. Index 1 is channel 2, which is
    // not listed and gets no frame; -1 frames all three digits. A range such as "1-24" has no
    // digit per channel and gets none either.
    int fired, channel, fileChannels;
    uint32_t live;
    int first, count;
  } cases[] = {
      {"not fired", 0, 2, 0, 0x7, 0, 0},
      {"channel 3 of 1,3,5", 1, 2, 0, 0x15, 1, 1},
      {"channel not listed", 1, 1, 0, 0x15, 0, 0},
      {"start time: whole list", 1, -1, 0, 0x15, 0, 3},
      {"many-channel file", 1, -1, 24, 0x15, 0, 0},
  };
  for (const Case& c : cases) {
    in.triggerKind = 1;
    in.triggerFired = c.fired;
    in.triggerChannel = c.channel;
    in.fileChannels = c.fileChannels;
    in.liveMask = c.live;
    StatusLineTexts t = Build();
    EXPECT_EQ(t.frameCount, c.count) << c.what;
    // Without a frame only the count of 0 is promised, so the first position is left unchecked.
    if (c.count) {
      EXPECT_EQ(t.frameFirst, c.first) << c.what;
    }
  }
}

TEST_F(StatusLineModelTest, LongTextsStayInside) {
  std::string path(300, 'A');
  in.state = 1;
  in.filePath = path.c_str();
  in.thresholdOn = 1;
  in.recordCount = 2000000000;
  in.fileInterval = 1e300;
  static char longLabel[200];
  // The last byte keeps the zero of static storage and ends the string, which makes every label
  // 199 characters long.
  memset(longLabel, 'x', sizeof longLabel - 1);
  StatusLineTexts t;
  BuildStatusLine(
      in, [](int) -> const char* { return longLabel; }, &t);
  for (int i = 0; i < 4; ++i) EXPECT_LE(strlen(t.text[i]), 199u) << i;
}

}  // namespace

// The parts of the right rows: a label goes with its value, and a narrow
// main window shows a row's leading parts whole. The texts a row may end
// with, by the state.
TEST_F(StatusLineModelTest, RightRowsEndAfterWholeParts) {
  struct Case {
    const char* what;
    int state, recording, storedView, harmonics;
    long records;
    int autoNaming, thresholdOn;
    // The beginnings of each row that stop at a part end, shortest first. The ends leave out the
    // blanks that follow a part: "Rec: 12   every 1.0   " has its ends at 7 and 19, not at 22. An
    // empty list means that the row has no part to show.
    std::vector<std::string> row1, row2;
  } cases[] = {
      {"recording", 2, 1, 0, 0, 12, 0, 0, {"Since 2024.03.05 06:07:08"}, {"Rec: 12", "Rec: 12   every 1.0"}},
      {"recording with hysteresis",
       2,
       1,
       0,
       0,
       12,
       0,
       1,
       {"Since 2024.03.05 06:07:08"},
       {"Rec: 12", "Rec: 12   every 1.0", "Rec: 12   every 1.0   H15"}},
      {"file open: its content label goes with the count",
       1,
       0,
       1,
       0,
       30,
       0,
       0,
       {"State:   File: RUN.MDF"},
       {"Data   Rec: 30", "Data   Rec: 30   every 02:00"}},
      {"live, nothing written", 2, 0, 0, 0, 0, 0, 1, {"State: Live"}, {"Int: 1.0", "Int: 1.0   H15"}},
      {"stored view, nothing recorded", 2, 0, 1, 0, 0, 0, 0, {"State:   Stored"}, {}},
      {"idle with a file series",
       0,
       0,
       0,
       0,
       0,
       1,
       0,
       {"State:   Instr:   Bus loggers"},
       {"Rec: 10000", "Rec: 10000   every 1.0", "Rec: 10000   every 1.0   File 007 (3)"}},
      {"live harmonics", 2, 0, 0, 1, 0, 0, 0, {"Harmonics"}, {}},
  };
  for (const Case& c : cases) {
    in = StatusLineInput();
    // The assignment above also wipes the fixture's defaults, so SetUp runs again by hand; without
    // it the family name, ring size and interval that the expected rows contain would be missing.
    SetUp();
    in.state = c.state;
    in.recording = c.recording;
    in.storedDataView = c.storedView;
    in.liveHarmonics = c.harmonics;
    in.recordCount = c.records;
    in.autoNaming = c.autoNaming;
    in.fileCount = -3;
    in.fileNumber = 7;
    in.thresholdOn = c.thresholdOn;
    in.threshold = 15;
    in.recordingStart = At(2024, 3, 5, 6, 7, 8);
    in.filePath = "C:\\DATA\\RUN.MDF";
    in.fileInterval = 120;
    const StatusLineTexts t = Build();
    for (int row = 0; row < 2; ++row) {
      std::vector<std::string> ends;
      for (int i = 0; i < t.partCount[row]; ++i) ends.emplace_back(t.text[2 + row], t.partEnds[row][i]);
      EXPECT_EQ(ends, row == 0 ? c.row1 : c.row2) << c.what << ", row " << row + 1;
    }
  }
}

// A right row in a narrow main window: its leading parts that fit whole.
// Every character is 7 pixels wide here.
int SevenEach(void*, const char*, int n) { return 7 * n; }

TEST(StatusWholeParts, PartsThatFitWhole) {
  const int records[] = {11, 23, 31};  // "Records: 15", "   every 1.0", "   Hyst.5"
  const int since[] = {35};
  struct Case {
    const char* what;
    const char* text;
    const int* ends;
    // The room is in pixels, the result in characters. A part counts when 7 times its end fits:
    // the end at 23 needs 161 pixels, so 160 falls back to 11, and 76 is one short of the 77 that
    // 11 needs, which leaves 0.
    int count, room, shown;
  } cases[] = {
      {"fits whole", "Records: 15   every 1.0   Hyst.5   ", records, 3, 217, 31},
      {"the last part dropped", "Records: 15   every 1.0   Hyst.5   ", records, 3, 216, 23},
      {"the first part alone", "Records: 15   every 1.0   Hyst.5   ", records, 3, 160, 11},
      {"the label without its number is no part", "Records: 15   every 1.0", records, 2, 76, 0},
      {"the time goes with its label", "Recording since 2026.12.15 23:15:21", since, 1, 244, 0},
      {"the whole line", "Recording since 2026.12.15 23:15:21", since, 1, 245, 35},
      {"German: not the label alone", "Aufzeichn. seit 2026.12.15 23:15:21", since, 1, 200, 0},
      {"no room", "Records: 15", records, 1, 0, 0},
      {"no parts", "", records, 0, 100, 0},
      {"an end beyond the text is none", "Records: 15", records, 3, 500, 11},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusWholeParts(c.text, c.ends, c.count, c.room, SevenEach, nullptr), c.shown) << c.what;
}

// In every room, in English and in German, a right row shows no label whose
// value is left out: what it shows never ends with a label.
TEST(StatusWholeParts, NoLabelWithoutItsValue) {
  // The labels; the states' own words (live values, stored values) are
  // values and stand alone.
  static const std::map<int, std::string> kEnglish = {{6013, "Instrument:"}, {6014, "Recording since"},
                                                      {6015, "File"},        {6017, "File:"},
                                                      {6020, "State:"},      {6022, "Records:"},
                                                      {6023, "Content:"},    {6024, "Interval:"},
                                                      {6025, "every"},       {6064, "Hyst."}};
  // The escape \xE4 is one byte, as in Windows-1252, so one byte stays one character when
  // SevenEach turns lengths into pixels.
  static const std::map<int, std::string> kGerman = {{6013, "Ger\xE4t:"}, {6014, "Aufzeichn. seit"},
                                                     {6015, "Datei"},     {6017, "Datei:"},
                                                     {6020, "Zustand:"},  {6022, "Datens.:"},
                                                     {6023, "Inhalt:"},   {6024, "Intervall:"},
                                                     {6025, "alle"},      {6064, "Hyst."}};
  // Static, so that the lambda can read it without a capture while the loop switches languages. It
  // is null until then and must be set before BuildStatusLine calls the lambda.
  static const std::map<int, std::string>* labels = nullptr;
  StatusLabelFn label = [](int id) -> const char* {
    static const std::map<int, std::string> kValues = {
        {6016, "Live values"}, {6018, "Stored values"}, {6128, "Live harmonics"}};
    auto it = labels->find(id);
    if (it != labels->end()) return it->second.c_str();
    it = kValues.find(id);
    return it == kValues.end() ? "" : it->second.c_str();
  };
  const int states[][4] = {
      // state, recording, stored view, records
      {0, 0, 0, 0}, {1, 0, 1, 30}, {2, 0, 0, 0}, {2, 0, 0, 25}, {2, 0, 1, 25}, {2, 1, 0, 12}};
  for (const auto* language : {&kEnglish, &kGerman}) {
    labels = language;
    for (const auto& s : states) {
      StatusLineInput in;
      in.state = s[0];
      in.recording = s[1];
      in.storedDataView = s[2];
      in.recordCount = s[3];
      in.interval = 1;
      in.thresholdOn = 1;
      in.threshold = 5;
      in.familyName = "Bus data loggers";
      in.filePath = "RUN.MDF";
      in.fileInterval = 2;
      StatusLineTexts t;
      BuildStatusLine(in, label, &t);
      // Every width is tried pixel by pixel, so the rooms just below and exactly at a part's end
      // are covered as well as no room at all.
      for (int row = 0; row < 2; ++row)
        for (int room = 0; room <= 7 * kStatusTextSize; ++room) {
          const char* text = t.text[2 + row];
          const std::string shown(
              text, StatusWholeParts(text, t.partEnds[row], t.partCount[row], room, SevenEach, nullptr));
          EXPECT_LE(7 * static_cast<int>(shown.size()), room);
          for (const auto& l : *language) {
            const std::string& word = l.second;
            // The length is compared first because the subtraction is unsigned: for an empty text
            // and a five-letter label it would wrap around, and compare would throw out_of_range.
            const bool endsWithLabel = shown.size() >= word.size() &&
                                       shown.compare(shown.size() - word.size(), word.size(), word) == 0;
            EXPECT_FALSE(endsWithLabel) << "'" << shown << "' in " << room << " pixels";
          }
        }
    }
  }
}
