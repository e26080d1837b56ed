// Lines of the adapter recording list.
#include "readout/recording_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(RecordingList, SizeParts) {
  const struct {
    int bytes;
    const char* text;
  } cases[] = {{0, "0.1"},     {102, "0.1"},  {103, "0.1"},   {1024 + 206, "1.2"},
               {10239, "9.9"}, {10240, "10"}, {131072, "128"}};
  for (const auto& c : cases) {
    char text[16];
    FormatAdapterSize(c.bytes, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(RecordingList, StartDayFromWeekAndWeekday) {
  int y, m, d;
  // Day 0 is 1994-01-01; day 365 below is the next New Year, as 1994 is no leap year.
  AdapterDayDate(0, &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19940101);
  // Week 1, weekday 0 is day 1; a week number that wrapped past 255 is
  // counted on from the current week.
  EXPECT_EQ(AdapterStartDay(1, 0, kAdapterDayOrigin), 1);
  const int64_t now = kAdapterDayOrigin + int64_t(7 * 300) * 86400;  // week 300
  // The week arrives as its low byte, 300 - 256 = 44, and the current time settles which multiple
  // of 256 was lost. The day is weekday + 7 * week - 6, here 2097.
  EXPECT_EQ(AdapterStartDay(300 - 256, 3, now), 3 + 7 * 300 - 6);
  AdapterDayDate(365, &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19950101);
}

TEST(RecordingList, AdapterLines) {
  // One decimal digit per element, in the order HHMMSS: 09:35:07.
  const int32_t digits[6] = {0, 9, 3, 5, 0, 7};
  AdapterLineInput in{nullptr, "Recording", 3, false, "ABCDE", 0, 20480, 0, 2026, 12, 13, digits, 12};
  char line[200];
  FormatAdapterLine(in, line, sizeof line);
  // The literal is split after \xB0 because C is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_STREQ(line,
               "Recording 3 (20kB)  ~2026-12-13 09:35:07  [\xB0"
               "C]");
  // With the settings below, only the prefix's first word is shown, the label appears reversed in
  // quotes, and a blank replaces the "~" before the date.
  in.familyPrefix = "Adapter: long prefix";
  in.extended = true;
  in.labelFlag = 1;
  in.headerFlag = 1;
  in.function = 1;
  FormatAdapterLine(in, line, sizeof line);
  EXPECT_STREQ(line, "Adapter: 3 'EDCBA' (20kB)   2026-12-13 09:35:07  [V DC]");
}

}  // namespace

TEST(DeviceLines, BusMeterScannerAndTextImageLines) {
  // A function table of our own: rows of codes 1 (V, DC), 2 (V, AC+DC),
  // 3 (A, AC), 13 and 23 (V, DC, but no coupling is shown for them).
  static FunctionEntry table[110] = {};
  // Rows not set below keep a blank coupling and an empty unit.
  for (FunctionEntry& f : table) f.DefCoupling = ' ';
  auto set = [](int row, const char* unit, char coupling) {
    std::snprintf(table[row].Unit, sizeof table[row].Unit, "%s", unit);
    table[row].DefCoupling = coupling;
  };
  set(4, "V", 'D');   // code 1
  set(6, "V", 'C');   // code 2
  set(2, "A", 'A');   // code 3
  set(31, "W", 'D');  // code 13
  set(35, "V", 'D');  // code 23
  MeterSampleInfo info{};
  std::snprintf(info.Units[0], 5, "V");
  std::snprintf(info.Units[1], 5, "A");
  std::snprintf(info.Units[2], 5, "W");
  info.StartYear = 24;
  // Month and day count from zero, so 1 and 0 print as 02-01.
  info.StartMonth = 1;
  info.StartDay = 0;
  info.StartHour = 10;
  info.StartMinute = 0;
  info.StartSeconds = 5.99999995;  // cut after adding 1e-7: 6
  const int32_t codes[4] = {1, 23, 3, 2};
  // The mask picks scanner channels by bit: 5 takes channels 0 and 2, whose codes 1 and 3 give "V
  // D,A A". Two-digit years from 70 belong to the 1900s, lower ones to the 2000s: 69 prints as
  // 2069, 70 as 1970.
  struct Case {
    int subtype;
    int type;
    int mask;
    int year;
    const char* expected;
  } cases[] = {
      {kSubtypeBusMeter, 1, 15, 24, "BusRec. 3  2024-02-01 10:00:06  [V DC]"},
      {kSubtypeBusMeter, 2, 15, 99, "BusRec. 3  1999-02-01 10:00:06  [V DCAC]"},
      {kSubtypeBusMeter, 3, 15, 69, "BusRec. 3  2069-02-01 10:00:06  [V AC]"},
      {kSubtypeBusMeter, 13, 15, 24, "BusRec. 3  2024-02-01 10:00:06  [V,A,W]"},
      {kSubtypeBusMeter, 23, 15, 24, "BusRec. 3  2024-02-01 10:00:06  [V Drop]"},
      {kSubtypeScanner, 0, 5, 24, "BusRec. 3  2024-02-01 10:00:06  [V D,A A]"},
      {kSubtypeScanner, 0, 2, 24, "BusRec. 3  2024-02-01 10:00:06  [V Drop]"},
      {kSubtypeTextImage, 59, 15, 70, "BusRec. 3 LOG1 1970-02-01 10:00:06  [HARM V]"},
      {kSubtypeTextImage, 61, 15, 24, "BusRec. 3 LOG1 2024-02-01 10:00:06  [HARM A]"},
      {kSubtypeTextImage, 46, 15, 24, "BusRec. 3 LOG1 2024-02-01 10:00:06  [MAINS ACDC]"},
      {kSubtypeTextImage, 2, 15, 24, "BusRec. 3 LOG1 2024-02-01 10:00:06  [V]"},
  };
  for (const Case& c : cases) {
    info.Type = int16_t(c.type);
    info.StartYear = int16_t(c.year);
    DeviceLineInput in{};
    in.subtype = c.subtype;
    in.prefix = "Bus";
    in.recordingText = "Rec.";
    in.number = 3;
    in.info = &info;
    // Set for every case, but it shows only in the text-image lines.
    in.recordingName = "LOG1";
    in.channelMask = c.mask;
    in.scannerCodes = codes;
    in.dropText = "Drop";
    in.functions = table;
    // One less than the array's 110 entries, that is, the index of the last row.
    in.functionCount = 109;
    char line[200];
    FormatDeviceLine(in, line, sizeof line);
    EXPECT_STREQ(line, c.expected) << c.type;
  }
  // The prefix and the recording text together stay under 70 characters.
  const std::string prefix(67, 'P');
  DeviceLineInput in{};
  in.subtype = kSubtypeBusMeter;
  in.prefix = prefix.c_str();
  in.recordingText = "Rec.";
  in.number = 1;
  info.Type = 0;
  in.info = &info;
  in.dropText = "";
  char line[200];
  FormatDeviceLine(in, line, sizeof line);
  // 67 prefix characters leave room for "Re" only, 69 in total; the blank and the number follow
  // uncut, which makes the 71 characters compared.
  EXPECT_EQ(std::string(line).substr(0, 71), prefix + "Re 1");
}
