/*
 * Compares small printing rules with worked results: progress lines and bars, dates read from
 * typed or event text, the choice of events within a time range, and print titles. Dates and
 * events meet in the program-wide event list: with no text given, the date parser takes an index
 * into that list, so the tests using it clear it first. The title tests work on one shared title
 * state, which a continuous print-out fills and the next title dialog reads. They set that state
 * before each step and reset it at the end, so no result depends on what ran before.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/model/civil_date.h"
#include "views/print/event_list.h"
#include "views/print/print_progress.h"
#include "views/print/print_range.h"
#include "views/print/print_title.h"

namespace {

// Expected times count seconds from the start of 1990, so 01.01.1990 00:00:00 is 0. The arguments
// run year, month, day, while the parsed texts run day, month, year.
double ProgramTime(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<double>(CivilToSeconds(y, mo, d, h, mi, s) - kEpoch1990Seconds);
}

// The value picks the line before the kind does: -1 gives the finishing text even for a page kind
// such as 13, and 250 is held at 100. A kind above the page base adds its distance from the base
// as a page number, so 12 prints page 2, while the base itself prints no page.
TEST(PrintProgress, LineByKindAndValue) {
  const ProgressTexts texts{"Picture %d %%", "List %d %%", "Finishing", "Page"};
  struct Case {
    int kind, value;
    const char* line;
  } cases[] = {
      {kProgressPicture, 40, "Picture 40 %"}, {kProgressListing, 70, "List 70 %"},
      {kProgressListing, 250, "List 100 %"},  {kProgressPicture, -1, "Finishing"},
      {12, 30, "Picture 30 % Page 2"},        {kProgressPageBase, 30, "Picture 30 %"},
      {13, -1, "Finishing"},
  };
  for (const Case& c : cases) {
    char line[101];
    FormatProgressLine(texts, c.kind, c.value, line, sizeof line);
    EXPECT_STREQ(c.line, line) << c.kind << " " << c.value;
  }
}

// The word is shortened rather than the end of the line, so that the page number survives. The
// result has 93 characters and stays within the 100 that the buffer holds beside its terminator.
TEST(PrintProgress, LongPageWordIsCutToTheLine) {
  std::string word(200, 'w');
  const ProgressTexts texts{"%d", "%d", "", word.c_str()};
  char line[101];
  FormatProgressLine(texts, 11, 5, line, sizeof line);
  // "5" + blank + 89 letters + " 1".
  EXPECT_EQ(1u + 1u + 89u + 2u, std::string(line).size());
}

// Fill is position by page length, scaled to the bar width and held between 0 and that width.
// Markers scale alike: 200 of 1000 on 100 pixels is 20, while 1000 of 1000 would be 100, one past
// the last pixel. With both marker positions 0 there is no marker, shown as -1. The next page's
// bar starts after one full page: 1250 leaves 250, which is 25 pixels.
TEST(PrintProgress, ContinuousBars) {
  ProgressBarFill bar = PageBarFill(500, 1000, 101, 0, 0);
  EXPECT_EQ(51, bar.fill);  // 50.5 rounds up
  EXPECT_EQ(-1, bar.marker[0]);
  EXPECT_EQ(0, PageBarFill(-20, 1000, 100, 0, 0).fill);
  EXPECT_EQ(100, PageBarFill(1500, 1000, 100, 0, 0).fill);
  bar = PageBarFill(300, 1000, 100, 200, 1000);
  EXPECT_EQ(20, bar.marker[0]);
  EXPECT_EQ(99, bar.marker[1]);  // at most w - 1
  EXPECT_EQ(0, NextPageBarFill(800, 1000, 100));
  EXPECT_EQ(25, NextPageBarFill(1250, 1000, 100));
  EXPECT_EQ(100, NextPageBarFill(2500, 1000, 100));
}

// A refused text gives -1, which no accepted time can equal since they start at 0. One-digit days,
// months and hours are read, but the seconds must be present. The day is tested against 31
// whatever the month: February 2003 has 28 days, so its day 31 becomes 3 March.
TEST(PrintDateTime, TextsAndRanges) {
  struct Case {
    const char* text;
    double time;
  } cases[] = {
      {"01.01.1990 00:00:00", 0},
      {"13.12.2026 17:05:09", ProgramTime(2026, 12, 13, 17, 5, 9)},
      {"5.3.2003 7:08:09", ProgramTime(2003, 3, 5, 7, 8, 9)},
      // Day 31 of February passes and carries into March.
      {"31.02.2003 10:00:00", ProgramTime(2003, 3, 3, 10, 0, 0)},
      {"32.13.2003 10:00:00", -1},
      {"32.12.2003 10:00:00", -1},
      {"", -1},
      {"01.01.1989 00:00:00", -1},
      {"01.01.2031 00:00:00", -1},
      {"01.01.2003 24:00:00", -1},
      {"01.01.2003 10:60:00", -1},
      {"01.01.2003 10:00:60", -1},
      {"01.01.2003 10:00", -1},
      {"kein Datum", -1},
  };
  // Index -1 makes the parser read the given text instead of an event.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.time, ParsePrintDateTime(-1, c.text)) << c.text;
}

// A null text makes the index choose an event. The date may stand anywhere in the first part of
// the text, and a false start such as "1.2.3 at" must not end the search.
TEST(PrintDateTime, FoundInEventTexts) {
  ClearEventList();
  // The date takes 19 characters, so 112 before it end it at 131, where it is still found. One
  // more character in front and the event counts as having no date.
  const std::string at112 = std::string(112, 'x') + "02.03.2004 05:06:07";  // ends at 131
  const std::string at113 = std::string(113, 'x') + "02.03.2004 05:06:07";
  ASSERT_TRUE(AddEventText("03.04.2005 06:07:08 Dip L1 0.02 s"));
  ASSERT_TRUE(AddEventText("Event 7: 1.2.3 at 03.04.2005 06:07:09"));
  ASSERT_TRUE(AddEventText(at112.c_str()));
  ASSERT_TRUE(AddEventText(at113.c_str()));
  ASSERT_TRUE(AddEventText("no date here"));
  EXPECT_DOUBLE_EQ(ProgramTime(2005, 4, 3, 6, 7, 8), ParsePrintDateTime(0, nullptr));
  EXPECT_DOUBLE_EQ(ProgramTime(2005, 4, 3, 6, 7, 9), ParsePrintDateTime(1, nullptr));
  EXPECT_DOUBLE_EQ(ProgramTime(2004, 3, 2, 5, 6, 7), ParsePrintDateTime(2, nullptr));
  EXPECT_EQ(-1, ParsePrintDateTime(3, nullptr));
  EXPECT_EQ(-1, ParsePrintDateTime(4, nullptr));
  EXPECT_EQ(-1, ParsePrintDateTime(5, nullptr));  // no such event
  ClearEventList();
  EXPECT_EQ(0, ProgramEventList().count);
}

// An overlong text is shortened and still accepted, so adding it returns true. It sits in the
// middle of 200 entries to show that the list grows and keeps it at its own index.
TEST(EventList, KeepsManyLongTexts) {
  ClearEventList();
  std::string longText(700, 'e');
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(AddEventText(i == 150 ? longText.c_str() : "x"));
  EXPECT_EQ(200, ProgramEventList().count);
  EXPECT_EQ(511u, std::string(ProgramEventList().texts[150]).size());
  ClearEventList();
}

// Kinds run in groups of three, one for each digit 1 to 3: 2435 is three past the first kind and
// so opens the second group. Numbers on either side of the table give an empty name, not null.
TEST(EventList, KindNames) {
  EXPECT_STREQ("", EventKindName(2431));
  EXPECT_STREQ("DIP1", EventKindName(2432));
  EXPECT_STREQ("DIP3", EventKindName(2434));
  EXPECT_STREQ("SWL1", EventKindName(2435));
  EXPECT_STREQ("PLT3", EventKindName(2479));
  EXPECT_STREQ("", EventKindName(2480));
}

// Both limits are inclusive and may come in either order; -1 leaves a side open. A limit a tiny
// bit past an event still takes it in, as 200 + 5e-8 does with the event at 200. A range that
// falls between two events, such as 210 to 290, selects nothing and returns 0.
TEST(EventRange, SelectsEventsWithinTheRange) {
  const double t[] = {100, 200, 300, 400};
  int first = -1, last = -1;
  struct Case {
    double from, to;
    int ok, first, last;
  } cases[] = {
      {-1, -1, 1, 0, 3},         {150, 350, 1, 1, 2},        {350, 150, 1, 1, 2},
      {200, 200, 1, 1, 1},       {200 + 5e-8, -1, 1, 1, 3},  {500, 600, 0, 0, 0},
      {10, 50, 0, 0, 0},         {210, 290, 0, 0, 0},
      // A missing end is the last event, then the two swap.
      {500, -1, 1, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, SelectEventRange(t, 4, c.from, c.to, &first, &last)) << c.from << ".." << c.to;
    // The indices count only when a range was found; otherwise the variables may still hold an
    // earlier case's result.
    if (c.ok) {
      EXPECT_EQ(c.first, first);
      EXPECT_EQ(c.last, last);
    }
  }
}

// The name fills a fixed field: short names are padded with blanks, long ones lose their end, and
// an empty one becomes eight blanks. The buffer needs one more character for the terminator.
TEST(PrintTitle, ConversionNameIsEightCharacters) {
  char name[kConversionNameLength + 1];
  FitConversionName("abc", name);
  EXPECT_STREQ("abc     ", name);
  FitConversionName("abcdefghijk", name);
  EXPECT_STREQ("abcdefgh", name);
  FitConversionName("", name);
  EXPECT_STREQ("        ", name);
}

// The directory is dropped from the path, and an empty path drops the "File:" part as well. The
// date, the word and the blanks take 27 characters, which leaves 71 of the 98 for the name. The
// name is cut at its start so that its ending and extension stay readable.
TEST(PrintTitle, ContinuousTitleNamesTheShownFile) {
  const std::string longName = std::string(100, 'x') + "END.MDF";
  struct Case {
    const char* path;
    std::string title;
  } cases[] = {
      {"", "14.12.2026 21:50:00"},
      {"C:\\data\\STRIP.MDF", "14.12.2026 21:50:00  File: STRIP.MDF"},
      {"STRIP.MDF", "14.12.2026 21:50:00  File: STRIP.MDF"},
      // The start of a long name gives way: the title keeps 98 characters.
      {longName.c_str(), "14.12.2026 21:50:00  File: " + longName.substr(longName.size() - 71)},
  };
  for (const Case& c : cases) {
    char title[kPrintTitleSize];
    ContPrintDefaultTitle("14.12.2026 21:50:00", "File:", c.path, title);
    EXPECT_EQ(c.title, title) << c.path;
  }
  char title[kPrintTitleSize];
  ContPrintDefaultTitle("14.12.2026 21:50:00", "File:", longName.c_str(), title);
  EXPECT_EQ(98u, std::string(title).size());
}

// The title the next title dialog offers after each step: a continuous
// print-out's unchanged proposal names the recording printed then and gives
// way to the date; a title the user typed, there or in a title dialog, stays.
TEST(PrintTitle, OtherPrintOutsDoNotKeepTheContinuousProposal) {
  const char* proposal = "2026.12.15  File: LONG.MDF";
  struct Step {
    const char* what;
    const char* kept;     // typed in the continuous print-out's dialog; null: a title dialog's OK
    const char* offered;  // what the next title dialog offers
  } steps[] = {
      {"no title yet", nullptr, "2026.12.16"},
      {"the proposal kept", proposal, "2026.12.16"},
      {"the proposal changed", "Bench LONG.MDF", "Bench LONG.MDF"},
      {"an empty title", "", "2026.12.16"},
  };
  for (const Step& step : steps) {
    // The state is shared by all print-outs, so each step starts from an empty title that is not a
    // proposal.
    PrintTitleState& s = PrintTitle();
    s.title[0] = 0;
    s.titleIsProposal = false;
    if (step.kept) KeepContPrintTitle(step.kept, proposal);
    EXPECT_STREQ(OfferPrintTitle("2026.12.16"), step.offered) << step.what;
    // The offer also stores what it returns, which is why a second offer with another date changes
    // nothing.
    EXPECT_STREQ(s.title, step.offered) << step.what;
    // Once offered, the title is the dialog's: the next offer keeps it.
    EXPECT_STREQ(OfferPrintTitle("2026.12.17"), step.offered) << step.what;
  }
  // The continuous print-out itself prints its title, proposal or not.
  KeepContPrintTitle(proposal, proposal);
  EXPECT_STREQ(PrintTitle().title, proposal);
  // A typed title of more than 98 characters is cut.
  const std::string longTitle(120, 'T');
  KeepContPrintTitle(longTitle.c_str(), proposal);
  EXPECT_EQ(std::string(PrintTitle().title), longTitle.substr(0, 98));
  // Leaves the shared state as a fresh one for whatever test runs next.
  PrintTitle() = PrintTitleState();
}

}  // namespace
