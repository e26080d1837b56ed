// The read-from date, per-device memory file names and export names of the
// family K and O read-out.
#include "readout/mem_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/model/time_base.h"

namespace {

// Checks the date parser and the file name builders on plain strings, with results written into
// buffers the caller owns and sizes. The date test passes its own "now", so its outcome does not
// depend on the clock. The per-device test runs in two steps, a split into base and extension and
// then a numbered name built from both, while the export tests go from chosen name to final name
// in one call.
TEST(ReadFromDate, AcceptsShortYearsAndRefusesBadOrFutureTimes) {
  const double now = MakeTimeOf(2026, 12, 13, 12, 0, 0);
  double t = 0;
  char text[32];
  // The text is day.month.year: surrounding blanks are dropped, year 5 becomes 2005, and a missing
  // time means 00:00. The text handed back is the padded form, not the input.
  ASSERT_EQ(ParseReadFromDate(" 3.5.5 ", now, &t, text, sizeof text), 1);
  EXPECT_STREQ(text, "03.05.2005 00:00");
  EXPECT_DOUBLE_EQ(t, MakeTimeOf(2005, 5, 3, 0, 0, 0));
  ASSERT_EQ(ParseReadFromDate("1.12.2026 7:05", now, &t, text, sizeof text), 1);
  EXPECT_STREQ(text, "01.12.2026 07:05");
  ASSERT_EQ(ParseReadFromDate("1.1.99", now, &t, text, sizeof text), 1);
  EXPECT_STREQ(text, "01.01.1999 00:00");
  // Years up to 2099 are dates like any other (this one lies in the future).
  const double later = MakeTimeOf(2099, 12, 31, 23, 59, 0);
  EXPECT_EQ(ParseReadFromDate("1.1.2040", later, &t, text, sizeof text), 1);
  // "13.12.2026 12:00" equals now exactly and is refused, so a date must lie before now. "1.1.2020
  // 10" fails because an hour needs its minutes.
  for (const char* bad : {"3.5.1998 10:00", "31.2.2020", "29.2.2023", "1.13.2020", "0.1.2020", "1.1.2020 24:00",
                          "1.1.2020 10", "x", "", "1.1.2100", "14.12.2026", "13.12.2026 12:00"})
    EXPECT_EQ(ParseReadFromDate(bad, now, &t, text, sizeof text), 0) << bad;
  EXPECT_EQ(ParseReadFromDate("29.2.2024", now, &t, text, sizeof text), 1);
}

TEST(PerDeviceNames, NumberedFromOneWithTheExtensionKept) {
  char base[300], ext[8], out[300];
  ASSERT_EQ(SplitPerDeviceName("C:\\data\\name.MDV", base, sizeof base, ext, sizeof ext), 1);
  EXPECT_STREQ(base, "C:\\data\\name");
  EXPECT_STREQ(ext, ".MDV");
  PerDeviceFileName(base, ext, 0, out, sizeof out);
  EXPECT_STREQ(out, "C:\\data\\name01.MDV");
  PerDeviceFileName(base, ext, 1, out, sizeof out);
  EXPECT_STREQ(out, "C:\\data\\name02.MDV");
  // The 26-letter name is refused, not shortened.
  EXPECT_EQ(SplitPerDeviceName("C:\\d.x\\abcdefghijklmnopqrstuvwxyz.MDV", base, sizeof base, ext, sizeof ext), 0);
  // The dot in the folder "d.x" must not count as the start of an extension.
  ASSERT_EQ(SplitPerDeviceName("C:\\d.x\\plain", base, sizeof base, ext, sizeof ext), 1);
  EXPECT_STREQ(ext, "");
}

TEST(ExportNames, KindLetterLeadsDbaseNamesAndTextNamesGetHue) {
  const struct {
    const char* chosen;
    int kind;
    const char* expected;
  } cases[] = {
      {"C:\\out\\report.dbf", 1, "C:\\out\\Ereport.DBF"},
      {"C:\\out\\Evts.dbf", 1, "C:\\out\\Evts.DBF"},
      {"C:\\out\\data.dbf", 0, "C:\\out\\Sdata.DBF"},
      {"C:\\out\\sdata", 0, "C:\\out\\Sdata.DBF"},
      {"C:\\out\\abcdefghijklmnopqrstuvwxyz0123.dbf", 0, "C:\\out\\Sabcdefghijklmnopqrstuvwxy.DBF"},
      {"C:\\out\\events", 2, "C:\\out\\events.HUE"},
      {"C:\\out\\events.hue", 2, "C:\\out\\events.hue"},
  };
  // A name that already begins with its kind letter gets no second one, and a small letter is
  // raised: "sdata" becomes "Sdata". The long name is cut to 26 characters, the letter included.
  for (const auto& c : cases) {
    char out[300];
    ExportFileName(c.chosen, c.kind, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.chosen;
  }
}

TEST(ExportNames, AutomaticModeNamesBothTablesByKind) {
  char out[300];
  ASSERT_EQ(AutoExportFileName("C:\\out\\run", 1, 1, out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\out\\Erun.DBF");
  ASSERT_EQ(AutoExportFileName("C:\\out\\run", 0, 1, out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\out\\Srun.DBF");
  // With the third argument 0 no kind letter is put in front.
  ASSERT_EQ(AutoExportFileName("C:\\out\\run", 1, 0, out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\out\\run.DBF");
  // A name without a folder, a folder without a name and a 27-character name are refused;
  // ExportFileName would cut the last one.
  EXPECT_EQ(AutoExportFileName("run", 1, 1, out, sizeof out), 0);
  EXPECT_EQ(AutoExportFileName("C:\\out\\", 1, 1, out, sizeof out), 0);
  EXPECT_EQ(AutoExportFileName("C:\\out\\abcdefghijklmnopqrstuvwxyz0", 1, 1, out, sizeof out), 0);
}

}  // namespace
