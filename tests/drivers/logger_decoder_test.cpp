// The logger image decoders: value texts, record types, queues, events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "drivers/family_r/logger_decoder.h"
#include "tests/drivers/logger_image_encoder.h"
#include "tests/test_support.h"

using vt_test::LoggerImage;
using vt_test::LoggerStamp;
using Body = vt_test::LoggerImage::Body;

namespace {

std::string Decode(LoggerKind kind, const LoggerImage& image) {
  return DecodeLoggerData(kind, image.Bytes.data(), static_cast<int>(image.Bytes.size()));
}
std::string Energy(const LoggerImage& image) { return Decode(LoggerKind::Energy, image); }
std::string Ultra(const LoggerImage& image) { return Decode(LoggerKind::Ultra, image); }

// Comes out as 12.12.26 10:00:00,0000; the expected times below count from it.
const LoggerStamp kStart{26, 12, 12, 10, 0, 0, 0};

// The flag keeps only three digits of the value. 1e39 is above the largest float, about 3.4E+38,
// and gives dashes just as NaN and infinity do.
TEST(LoggerTexts, ValueTimeAndRate) {
  struct Case {
    double value;
    bool three;
    const char* text;
  } cases[] = {
      {1.2345, false, "0.123450E+01"}, {1.2345, true, "0.123000E+01"}, {-0.5, false, "-0.500000E+00"},
      {0.0, false, "0"},               {1e39, false, "---"},
      {std::numeric_limits<double>::quiet_NaN(), false, "---"},
      {std::numeric_limits<double>::infinity(), false, "---"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoggerValueText(c.value, c.three), c.text) << c.value;
  // The second field counts ten-thousandths of a second, so adding 0.0002 to 59,9999 carries into
  // the next minute.
  DecoderTime t{SecondsOfCivil(2026, 12, 12, 10, 0, 59), 9999};
  EXPECT_EQ(TimeText(t), "12.12.26 10:00:59,9999");
  EXPECT_EQ(TimeText(AddSeconds(t, 0.0002)), "12.12.26 10:01:00,0001");
  EXPECT_EQ(TimeText(AddSeconds(t, -60.5)), "12.12.26 09:59:59,4999");
  // Month 13 of 1999 rolls over into January 2000.
  EXPECT_EQ(TimeText({SecondsOfCivil(1999, 13, 1, 0, 0, 0), 0}), "01.01.00 00:00:00,0000");
  EXPECT_DOUBLE_EQ(LoggerFindRate("0:01:00"), 60.0);
  // The seconds need two digits; otherwise the rate is 0.
  EXPECT_DOUBLE_EQ(LoggerFindRate("0:01:0"), 0.0);
  EXPECT_DOUBLE_EQ(LoggerFindRate("0.0001"), 0.0001);
}

TEST(EnergyDecoder, EndMarkHeadersAndMainsRate) {
  EXPECT_EQ(Energy(LoggerImage().End()), "\n");
  LoggerImage two;
  // Only the second header shows up in the text: a header followed directly by another one leaves
  // nothing behind.
  two.Header(0, 1, 10, kStart).Header(1, 2, 13, kStart, 5, 1).Value(0, 1.5f).End();
  EXPECT_EQ(Energy(two),
            "\nSE: 0:00:10\nH: 5\nCLIP: 1:10\nVAC 0.6E+1                            S\n"
            "12.12.26 10:00:00,0000 00 0.150000E+01\n\n");
  LoggerImage mains;
  // Function 19 is the mains frequency here, and its rate line says 0.0001 instead of the 00:01.0
  // that code 10 gives elsewhere.
  mains.Header(19, 3, 10, kStart).End();
  EXPECT_EQ(Energy(mains), "\nSE: 0.0001\nMAINS 0.6E+2                          S\n\n");
  // The second logger names the rate of its own code, function 19 or not.
  EXPECT_EQ(Ultra(mains), "\nSE: 00:01.0\nFREQ_CLIP_AC 0.3E+6                   S\n\n");
}

TEST(EnergyDecoder, IntervalRecordsComeOutInTimeOrder) {
  LoggerImage image;
  LoggerStamp at15 = kStart;
  at15.Second = 15;
  // Interval6 counts its seconds from the header's start, while Interval3 brings its own stamp and
  // puts its first value on channel 06. The lines of both must still merge by time.
  image.PowerHeader(15, 100, 10, kStart).Interval6(10, 1).Interval3(at15, 7).Interval6(20, 11).Interval6(20, 21);
  image.End();
  std::string text = Energy(image);
  size_t t10 = text.find("10:00:10,0000 00 0.100000E+01");
  size_t t15 = text.find("10:00:15,0000 06 0.700000E+01");
  size_t t20 = text.find("10:00:20,0000 00 0.110000E+02");
  ASSERT_NE(t10, std::string::npos) << text;
  ASSERT_NE(t15, std::string::npos) << text;
  ASSERT_NE(t20, std::string::npos) << text;
  EXPECT_LT(t10, t15);
  EXPECT_LT(t15, t20);
  // The record at 20 s that is not later than the one before is dropped.
  EXPECT_EQ(text.find("0.210000E+02"), std::string::npos);
  EXPECT_NE(text.find("PWR AUTO"), std::string::npos);
}

TEST(EnergyDecoder, PowerHeadersNameTheirOwnRateAndDroppedIntervalsEndTheirLine) {
  // A power recording header names the rate of its own code, mains or not.
  LoggerImage mains;
  mains.PowerHeader(19, 100, 10, kStart).End();
  // The first 13 characters are exactly the line feed and the rate line. A plain header with the
  // same function and code gives 0.0001 instead.
  EXPECT_EQ(Energy(mains).substr(0, 13), "\nSE: 00:01.0\n") << Energy(mains);
  // The second interval record at 20 s is not later than the first: it is
  // dropped, and its line feed is written all the same.
  LoggerImage image;
  image.PowerHeader(15, 100, 10, kStart).Interval6(20, 11).Interval6(20, 21).End();
  // The last line feed here belongs to the dropped record and stands before the interval lines,
  // which are still pending at that point.
  std::string want = "\nSE: 00:01.0\nPWR AUTO" + std::string(30, ' ') + "S\n\n";
  for (int channel = 0; channel < 6; ++channel) {
    char line[64];
    // Channel n holds 11 + n, so channel 0 reads 0.110000E+02 and channel 5 reads 0.160000E+02.
    // The feed goes before each line but the first, so the last one is ended by the end mark.
    snprintf(line, sizeof line, "%s12.12.26 10:00:20,0000 %02d 0.%d0000E+02", channel ? "\n" : "", channel,
             11 + channel);
    want += line;
  }
  want += "\n";
  EXPECT_EQ(Energy(image), want);
}

TEST(EnergyDecoder, PendingIntervalLinesEndBeforeTheNextRecordsLine) {
  LoggerImage image;
  image.PowerHeader(15, 100, 10, kStart).Interval6(1, 1).Value(2, 9).End();
  // Channel 05 holds 1 + 5 = 6 and its line has no feed of its own yet. Without one added before
  // the next record, the value at 2 s would run on in the same line.
  EXPECT_NE(Energy(image).find("10:00:01,0000 05 0.600000E+01\n12.12.26 10:00:02,0000 00 0.900000E+01\n"),
            std::string::npos)
      << Energy(image);
}

TEST(EnergyDecoder, ALaterImageKeepsItsIntervalRecords) {
  LoggerImage first, second;
  LoggerStamp late = kStart;
  // The first image lies a year after the second. If the last interval time outlived a call, the
  // second image's record would count as not later and be dropped.
  late.Year = 27;
  first.Record(16, Body().U8(0).Stamp7(late).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6)).End();
  second.Record(16, Body().U8(0).Stamp7(kStart).F32(9).F32(2).F32(3).F32(4).F32(5).F32(6)).End();
  // Its text does not matter; the call is there only for what it might leave behind.
  Energy(first);
  EXPECT_NE(Energy(second).find("12.12.26 10:00:00,0000 00 0.900000E+01"), std::string::npos);
}

TEST(EnergyDecoder, WaveformSamplesAndEventMarks) {
  LoggerImage image;
  image.Header(1, 1, 10, kStart);
  image.Record(3, Body().F32(0.5f).F32(2).F32(0.25f));  // calibration A: v = raw x 0.5 + 0.5
  // Opens event 7, whose samples follow in the records below.
  image.Record(4, Body().U16(7).U8(5).U16(0).Stamp6(kStart).F32(0));
  // Four records of 12 samples each, with raw values running from 0 to 47 across them.
  for (int part = 0; part < 4; ++part) {
    Body body;
    body.U16(7).U8(5).U8(part);
    for (int k = 0; k < 12; ++k) body.U16(part * 12 + k);
    image.Record(7, body);
  }
  image.End();
  std::string text = Energy(image);
  int lines = 0;
  // The blanks around 02 keep the search from matching digits inside a date or a value.
  for (size_t at = text.find(" 02 "); at != std::string::npos; at = text.find(" 02 ", at + 1)) ++lines;
  // 48 samples and a closing line of dashes.
  EXPECT_EQ(lines, 49) << text;
  // Sample 0 at -0.016 s, sample 12 at 12/1200 s later.
  EXPECT_NE(text.find("12.12.26 09:59:59,9840 02 0.500000E+00"), std::string::npos) << text;
  // Raw value 12 gives 12 x 0.5 + 0.5 = 6.5.
  EXPECT_NE(text.find("12.12.26 09:59:59,9940 02 0.650000E+01"), std::string::npos) << text;
  EXPECT_NE(text.find(" 02 ---"), std::string::npos);
}

TEST(EnergyDecoder, ShortEventMarkOfKind7ReadsNothingBehindItsBody) {
  LoggerImage shortMark, longMark;
  // Ends with the float, with no sample behind it, so only line feeds may come out.
  shortMark.Record(23, Body().U16(1).U8(7).U16(0).Stamp6(kStart).F32(1)).End();
  EXPECT_EQ(Energy(shortMark), "\n\n");
  longMark.Record(3, Body().F32(1).F32(1).F32(1));
  // The same mark with one raw sample added: 3 x 1 + 1 = 4 is the first value expected.
  longMark.Record(23, Body().U16(1).U8(7).U16(0).Stamp6(kStart).F32(1).U16(3)).End();
  EXPECT_EQ(Energy(longMark),
            "12.12.26 10:00:00,0000 03 0.400000E+01\n12.12.26 10:00:00,0001 03 0.500000E+01\n"
            "12.12.26 10:00:00,0002 03 ---\n\n");
}

TEST(LoggerDecoders, DamagedImagesNeverStopTheDecoding) {
  LoggerImage image;
  image.Header(1, 1, 10, kStart).Value(1, std::numeric_limits<float>::quiet_NaN());
  // Infinity is still a value record and gives dashes, whereas a record of the wrong length or of
  // an unknown type must not disturb the lines around it.
  image.Value(2, std::numeric_limits<float>::infinity()).Record(2, Body().U16(3));  // wrong length
  image.Record(200, Body().Zeros(3));
  std::string text = Energy(image);
  EXPECT_NE(text.find("10:00:01,0000 00 ---"), std::string::npos) << text;
  EXPECT_NE(text.find("10:00:02,0000 00 ---"), std::string::npos) << text;
  // Cut anywhere, with lengths that run past the end.
  for (size_t cut = 0; cut <= image.Bytes.size(); ++cut) {
    Decode(LoggerKind::Energy, LoggerImage{std::vector<uint8_t>(image.Bytes.begin(), image.Bytes.begin() + cut)});
    Decode(LoggerKind::Ultra, LoggerImage{std::vector<uint8_t>(image.Bytes.begin(), image.Bytes.begin() + cut)});
  }
}

TEST(UltraDecoder, OwnRecordsAndSecondValueFunctions) {
  LoggerImage image;
  // The second logger takes no values from Interval6, which leaves only the blank line after the
  // header. TwoValues fills channels 00 and 01, but TwoValuesAt shows just its first value here.
  // The last line is earlier than the two before it, so these records keep the image's order.
  image.Header(2, 1, 10, kStart).Interval6(1, 1).TwoValues(1, 1, 2).TwoValuesAt(kStart, 3, 4).End();
  EXPECT_EQ(Ultra(image),
            "\nSE: 00:01.0\nVAC_F 0.3E+0                          S\n\n"
            "12.12.26 10:00:01,0000 00 0.100000E+01\n12.12.26 10:00:01,0000 01 0.200000E+01\n"
            "12.12.26 10:00:00,0000 00 0.300000E+01\n\n");
}

TEST(LoggerDecoders, FilesAndTheirErrors) {
  vt_test::TempDir dir;
  LoggerImage image;
  // Set before the records are added, since they append behind these bytes.
  image.Bytes = {'H', 'D', 'R'};
  image.Header(0, 0, 10, kStart).Value(0, 2).End();
  std::string path = dir.File("out.txt");
  // The 3 is where the image starts: the bytes before it go to the file unchanged, and the decoded
  // text follows them.
  ASSERT_EQ(DecodeLoggerImage(LoggerKind::Energy, path.c_str(), image.Bytes.data(), 3,
                              static_cast<int>(image.Bytes.size())),
            1);
  EXPECT_EQ(vt_test::ReadBytes(path),
            "HDR\nSE: 00:01.0\nVDC 0.6E-1                            S\n12.12.26 10:00:00,0000 00 0.200000E+01\n\n");
  EXPECT_EQ(DecodeLoggerImage(LoggerKind::Ultra, dir.File("no/such/dir/x").c_str(), image.Bytes.data(), 3, 3), -1);
  // The path worked above, so the -2 comes from the start offset of 0, while -1 stands for a file
  // that cannot be created.
  EXPECT_EQ(DecodeLoggerImage(LoggerKind::Ultra, path.c_str(), image.Bytes.data(), 0, 3), -2);
}

}  // namespace
