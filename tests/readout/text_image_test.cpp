/*
 * Builds memory text images with MakeTextImage and checks what the reader makes of them: the
 * number of recordings, the sample times, functions, rates and value texts. The path is the same
 * throughout: OpenTextImage returns the count and a context, SelectTextRecording picks a
 * recording, NextTextSample is called until it returns 4, and FreeTextContext releases the
 * context. Two pieces of global state affect the results, the channel model and the text image
 * host, so tests that change them put them back. The small text and time helpers are tested
 * directly, and a random round trip checks the reader against generated recordings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "readout/text_image.h"
#include "tests/readout/text_image_encoder.h"

namespace {

// The family whose display the value texts are made for, for one test: its
// leading-digit limit takes a digit from a value's six.
class SelectedFamily {
 public:
  // The whole model is copied before the body changes it, so the destructor also undoes whatever
  // SelectFunctionTables wrote into it.
  explicit SelectedFamily(int family) : saved_(ChannelModel()) {
    // The family is set first because SelectFunctionTables takes no argument and has to find it in
    // the model.
    ChannelModel().Family = family;
    SelectFunctionTables();
  }
  ~SelectedFamily() { ChannelModel() = saved_; }

 private:
  ChannelModelState saved_;
};

// The outcome of one NextTextSample call. In these tests result 1 is a sample with a value word, 3
// a sample without one and 4 the end of the recording.
struct Read {
  int result;
  double time;
  std::string text;
  MeterSampleInfo info;
};

// Opens the image afresh, reads recording n to its end and frees the context. The end result 4 is
// stored as well, so a recording of three samples gives four entries. The list is empty if the
// image does not open or recording n cannot be selected.
std::vector<Read> ReadRecording(const std::vector<uint8_t>& image, int n, int* count = nullptr) {
  TextReadingContext* c = nullptr;
  const int found = OpenTextImage(image.data(), image.size(), &c, nullptr);
  // Stored before the early return, so a caller also gets the count of an image that did not open.
  if (count) *count = found;
  std::vector<Read> out;
  if (!c) return out;
  if (SelectTextRecording(n, c) == 1) {
    // The bound keeps a reader that never reports the end from hanging the test.
    for (int i = 0; i < 1000; ++i) {
      Read r = {};
      char text[30];
      r.result = NextTextSample(text, &r.time, &r.info, c);
      r.text = text;
      out.push_back(r);
      if (r.result == 4) break;
    }
  }
  FreeTextContext(c);
  return out;
}

// Stands in for the PC's clock and rate table, so that results depending on them are the same on
// every run. The time is 12 December 2026, 09:08:07, more than 360 days after the samples dated
// 2024.
class FixedClock : public TextImageHost {
 public:
  void LocalTime(SystemTimeParts* now) override { *now = {2026, 12, 0, 12, 9, 8, 7, 0}; }
  int FindRate(int model, const char* word, double* seconds) override {
    // Only model 13 has named rates here; for other models the word counts as not found and
    // seconds stays untouched.
    if (model != 13) return 0;
    *seconds = std::string(word) == "FAST" ? 0.0001 : 60;
    return 1;
  }
};

TEST(TextImage, BadImagesOpenWithoutRecordings) {
  const std::string text = "RECK73:\r\nVDC\r\n01.02.24 10:00:00 1.0\r\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"lengths disagree", MakeTextImage(text, 100, 101)},
      {"52 bytes", MakeTextImage("RECK")},
      // The text would run four bytes past the image: L = size.
      {"text beyond the image",
       MakeTextImage(text, static_cast<int32_t>(text.size()) + 48, static_cast<int32_t>(text.size()) + 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value, never dereferenced, shows that a failed open itself clears the
    // caller's pointer.
    TextReadingContext* ctx = reinterpret_cast<TextReadingContext*>(1);
    EXPECT_EQ(OpenTextImage(c.image.data(), c.image.size(), &ctx, nullptr), 0);
    EXPECT_EQ(ctx, nullptr);
  }
  std::vector<uint8_t> wrongTag = MakeTextImage(text);
  // Offset 4 is the first byte of the tag; the lengths and the text stay valid, so the tag alone
  // causes the refusal.
  wrongTag[4] = 'X';
  TextReadingContext* ctx = nullptr;
  EXPECT_EQ(OpenTextImage(wrongTag.data(), wrongTag.size(), &ctx, nullptr), 0);
}

TEST(TextImage, RecordingsOfALineProtocolMeter) {
  SelectedFamily family(kFamilyI);
  const std::string text =
      "RECK73:\r\n"
      "VDC\r\n"
      "01.02.24 10:00:00 1.000\r\n"
      "01.02.24 10:00:01 1.001\r\n"
      "VDC\r\n"  // the same function continues
      "01.02.24 10:00:02 1.002\r\n"
      "VAC\r\n"  // another function: a second recording
      "01.02.24 11:00:00 0.5\r\n" +
      KeywordLine("VAC", 32) +  // start flag: a third one
      "01.02.24 12:00:00,25 0.6\r\n"
      "01.02.24 12:00:01 \r\n";
  const std::vector<uint8_t> image = MakeTextImage(text);
  uint8_t time34[34];
  TextReadingContext* c = nullptr;
  ASSERT_EQ(OpenTextImage(image.data(), image.size(), &c, time34), 3);
  // The 34 time bytes are copied out in order: MakeTextImage numbers them 1 to 34 from offset 14.
  EXPECT_EQ(time34[0], 1);
  EXPECT_EQ(time34[33], 34);
  FreeTextContext(c);

  int count = 0;
  std::vector<Read> r = ReadRecording(image, 0, &count);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].text, "1.00000E0");
  EXPECT_EQ(r[2].text, "1.00200E0");
  EXPECT_DOUBLE_EQ(r[2].time, 2);
  EXPECT_EQ(r[0].info.Type, 1);
  // There is no SE: line in this text; 9 is the rate code that results without one.
  EXPECT_EQ(r[0].info.RateCode, 9);
  // Day and month count from zero: 01.02.24 gives day 0 and month 1, while the year stays 24.
  EXPECT_EQ(r[0].info.StartDay, 0);
  EXPECT_EQ(r[0].info.StartMonth, 1);
  EXPECT_EQ(r[0].info.StartYear, 24);
  EXPECT_EQ(r[0].info.StartHour, 10);
  EXPECT_STREQ(r[0].info.Units[0], "V DC");
  EXPECT_EQ(r[0].info.Model, 1);
  EXPECT_EQ(r[0].info.Tail.Text.Model, 1);
  EXPECT_EQ(r[3].result, 4);

  r = ReadRecording(image, 2);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "0.60000E0");  // family I shows no sixth digit after a 3
  // The recording starts at 12:00:00,25, but the quarter second does not appear in StartSeconds.
  EXPECT_DOUBLE_EQ(r[0].info.StartSeconds, 0);
  EXPECT_EQ(r[1].result, 3);         // a sample without a value
  EXPECT_DOUBLE_EQ(r[1].time, 1.0);  // 0.75 s rounded to the 0.5 s grid
  // Three recordings have the indexes 0 to 2, so index 3 selects nothing.
  EXPECT_TRUE(ReadRecording(image, 3).empty());
}

TEST(TextImage, KeywordsRatesAndImplausibleDates) {
  SelectedFamily family(kFamilyR);
  FixedClock clock;
  SetTextImageHost(&clock);
  const std::string text = std::string("RECVXL:\r\n") +
                           "SE: 0.5\r\n"
                           "TEMP in F\r\n"
                           "01.02.24 10:00:00 20.5\r\n"
                           "01.02.45 10:00:07 21.0\r\n"        // the year 45: the PC's time
                           "01.02.24 10:00:01,5E+38 21.5\r\n"  // seconds beyond any minute: the PC's time too
                           "SE: 700\r\n"
                           "VDC\r\n"
                           "01.02.24 10:00:00,5 1\r\n"
                           "01.02.24 10:00:07,25 1\r\n";
  const std::vector<uint8_t> image = MakeTextImage(text);
  int count = 0;
  std::vector<Read> r = ReadRecording(image, 0, &count);
  EXPECT_EQ(count, 2);
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].info.Type, 36);  // "TEMP" with " F" is the Fahrenheit row
  EXPECT_EQ(r[0].info.RateCode, 9);
  EXPECT_EQ(r[0].info.Model, 2);
  // The PC's time replaces the implausible date: far from the first sample,
  // beyond 360 days, so the time is 0.
  EXPECT_DOUBLE_EQ(r[1].time, 0);
  ASSERT_GE(r.size(), 3u);
  // Only the time of this sample is replaced; its value 21.5 is still read.
  EXPECT_EQ(r[2].text, "2.15000E1");
  EXPECT_DOUBLE_EQ(r[2].time, 0);
  r = ReadRecording(image, 1);
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].info.RateCode, 10);  // 700 s is above every table interval
  EXPECT_DOUBLE_EQ(r[1].time, 7);     // 6.75 s rounded to 1 s
  // The clock is a local object, so the host must let go of it before the test returns.
  SetTextImageHost(nullptr);
}

// A memory's overloads as the meters write them: the negative one keeps its
// sign, as the live line protocol shows it.
TEST(TextImage, OverloadsKeepTheirSign) {
  SelectedFamily family(kFamilyR);
  const std::string text =
      "RECVXL:\r\n"
      "VDC\r\n"
      "01.02.24 10:00:00 0.320000E+38\r\n"
      "01.02.24 10:00:01 -0.320000E+38\r\n"
      "01.02.24 10:00:02 -0.150000E+01\r\n";
  const std::vector<Read> r = ReadRecording(MakeTextImage(text), 0);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].text, "OL");
  EXPECT_EQ(r[1].text, "-OL");
  EXPECT_EQ(r[2].text, "-1.50000E0");
}

// A memory's value words as the display shows them: six significant digits
// without the loggers' leading zero ("0.151234E+02" is 1.51234E1), one less
// from the family's leading digits 6 and 00001 on; a zero as a zero; tiny
// values within the exponents of a value text; overloads with their sign;
// a word that is no number as it is, which reads as no value.
TEST(TextImage, ValueWordsAsTheDisplayShowsThem) {
  SelectedFamily family(kFamilyR);
  const struct {
    const char* word;
    const char* text;
  } cases[] = {
      {"0.151234E+02", "1.51234E1"}, {"-0.123456E+00", "-1.23456E-1"}, {"0.179995E+06", "1.79995E5"},
      {"0.600000E+01", "6.00000E0"}, {"0.612345E+01", "0.61234E1"},    {"0", "0.00000E-1"},
      {"0.000000E+00", "0.00000E-1"}, {"0.1E-30", "0.00000E-24"},     {"0.32E+38", "OL"},
      {"-0.320000E+38", "-OL"},       {"---", "---"},                  {"nan", "nan"},
  };
  std::string text = "RECVXL:\r\nVDC\r\n";
  // All samples carry the same time, and each must still come out as a sample of its own.
  for (const auto& c : cases) text += std::string("01.02.24 10:00:00 ") + c.word + "\r\n";
  const std::vector<Read> r = ReadRecording(MakeTextImage(text), 0);
  ASSERT_EQ(r.size(), std::size(cases) + 1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    // Even "---" and "nan" give result 1, because a word is present; result 3 is for a line with
    // no word after the time.
    EXPECT_EQ(r[k].result, 1) << cases[k].word;
    EXPECT_EQ(r[k].text, cases[k].text) << cases[k].word;
  }
}

TEST(TextImage, LoggerSubChannelsAndRates) {
  FixedClock clock;
  SetTextImageHost(&clock);
  const std::string text =
      "RECVMV:\r\n"
      "REC: LOG123456\r\n"
      "SE: FAST\r\n" +
      KeywordLine("VACDC", 38) +
      "01.02.24 10:00:00 3 230.1\r\n"
      "01.02.24 10:00:00 40 230.1\r\n";
  const std::vector<uint8_t> image = MakeTextImage(text);
  TextReadingContext* c = nullptr;
  ASSERT_EQ(OpenTextImage(image.data(), image.size(), &c, nullptr), 1);
  ASSERT_EQ(SelectTextRecording(0, c), 1);
  // The name is cut to six characters: LOG123456 becomes LOG123.
  EXPECT_STREQ(TextRecordingName(c), "LOG123");
  char t[30];
  double time;
  MeterSampleInfo info;
  EXPECT_EQ(NextTextSample(t, &time, &info, c), 1);
  // The number between the time and the value is the sub-channel, here 3.
  EXPECT_EQ(info.SubChannel, 3);
  EXPECT_EQ(info.RateCode, 23);
  EXPECT_EQ(info.Type, 2);
  EXPECT_STREQ(info.Units[0], "V acdc");
  EXPECT_EQ(NextTextSample(t, &time, &info, c), 4);  // sub-channel 40 ends it
  // The end is lasting: a further call returns 4 again and does not go on to later lines.
  EXPECT_EQ(NextTextSample(t, &time, &info, c), 4);
  EXPECT_EQ(NextTextSample(t, &time, &info, nullptr), 6);
  FreeTextContext(c);
  SetTextImageHost(nullptr);
}

TEST(TextImage, Helpers) {
  char out[8];
  // The return value is the number of characters consumed, including the whole run of line ends: 3
  // for "abc" and 4 for the two CR LF pairs, so blank lines are skipped.
  EXPECT_EQ(CutLine("abc\r\n\r\ndef", 10, out, sizeof(out)), 7u);
  EXPECT_STREQ(out, "abc");
  // The full 12 characters are consumed although the 8-byte buffer keeps only 7 and the
  // terminator, so the caller still lands on the next line.
  EXPECT_EQ(CutLine("0123456789\r\n", 12, out, sizeof(out)), 12u);
  EXPECT_STREQ(out, "0123456");
  // Spaces on both sides of the word are consumed, 2 + 2 + 2, which leaves the caller at "cd".
  EXPECT_EQ(CutWord("  ab  cd", out, sizeof(out)), 6u);
  EXPECT_STREQ(out, "ab");
  const char* block = "xxREC:";
  // A match may end exactly at the block's end, 2 + 4 = 6; one character less in the block and
  // there is no match.
  EXPECT_EQ(FindTextInBlock(block, "REC:", 6), block + 2);
  EXPECT_EQ(FindTextInBlock("xxREC", "REC:", 5), nullptr);
  EXPECT_EQ(FindTextInBlock("abc", "", 3), nullptr);
  const SystemTimeParts a = {2024, 2, 0, 28, 23, 59, 59, 0};
  const SystemTimeParts b = {2024, 2, 0, 29, 0, 0, 1, 0};
  // 2024 is a leap year, so 28 February 23:59:59 is followed by the 29th, two seconds before
  // 00:00:01.
  EXPECT_NEAR(SystemTimeDiff(a, b), 2.0, 1e-6);
  const SystemTimeParts bad = {2023, 2, 0, 29, 0, 0, 1, 0};
  // 29 February 2023 does not exist, and an invalid date gives a difference of 0.
  EXPECT_EQ(SystemTimeDiff(a, bad), 0);
  const SystemTimeParts far = {2026, 3, 0, 1, 0, 0, 1, 0};
  // About two years apart, but the difference is capped at 360 days: 360 * 86400 = 31104000
  // seconds.
  EXPECT_EQ(SystemTimeDiff(a, far), 31104000);
  EXPECT_STREQ(TextModelMarker(TextModelOfIndex(11)), "RECVMV:");
  EXPECT_STREQ(TextModelMarker(TextModelOfIndex(12)), "RECVMP:");
}

}  // namespace

namespace {

// Without a model marker such as "RECK73:", each REC: line here starts and names a recording, and
// the M: line gives its function.
TEST(TextImage, PlainRecordsWithMLines) {
  SelectedFamily family(kFamilyR);
  const std::string text =
      "REC: FIRST\r\n"
      "M: VDC\r\n"
      "01.02.24 10:00:00 1.5\r\n"
      "REC: NEXT\r\n"
      "M: IDC\r\n"
      "01.02.24 11:00:00 0.25\r\n";
  const std::vector<uint8_t> image = MakeTextImage(text);
  TextReadingContext* c = nullptr;
  ASSERT_EQ(OpenTextImage(image.data(), image.size(), &c, nullptr), 2);
  ASSERT_EQ(SelectTextRecording(1, c), 1);
  EXPECT_STREQ(TextRecordingName(c), "NEXT");
  char t[30];
  double time;
  MeterSampleInfo info;
  EXPECT_EQ(NextTextSample(t, &time, &info, c), 1);
  EXPECT_STREQ(t, "2.50000E-1");
  EXPECT_EQ(info.Type, 4);
  EXPECT_EQ(info.RateCode, 9);
  EXPECT_EQ(NextTextSample(t, &time, &info, c), 4);
  FreeTextContext(c);
}

TEST(TextImage, RoundTripOfRandomRecordings) {
  std::mt19937 rng(1212);
  const char* const keywords[] = {"VDC", "VAC", "IDC", "FREQ", "CAP"};
  // The expected Type for the keyword at the same index, so both arrays must be kept in step.
  const int codes[] = {1, 3, 4, 12, 9};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string text = "RECK73:\r\n";
    struct Expected {
      int code;
      std::vector<std::pair<double, std::string>> samples;
    };
    std::vector<Expected> recordings;
    int previous = -1;
    const int count = 1 + rng() % 5;
    for (int r = 0; r < count; ++r) {
      int k = rng() % 5;
      // Without the flag a repeated keyword would continue the recording before it, and the image
      // would hold fewer recordings than count.
      const bool flag = k == previous;  // the same function again needs the start flag
      text += KeywordLine(keywords[k], flag ? 32 : -1);
      previous = k;
      Expected e{codes[k], {}};
      // Starts on a full hour from 0 to 19; at most 29 steps of up to 3 seconds follow, so the
      // times never pass midnight.
      int seconds = 3600 * (rng() % 20);
      const int n = 1 + rng() % 30;
      for (int i = 0; i < n; ++i) {
        char line[64], value[16];
        // Values run from 0.000 to 99.999, at most five significant digits, so a display that
        // drops the sixth digit loses nothing and the numbers can be compared exactly.
        std::snprintf(value, sizeof(value), "%d.%03d", static_cast<int>(rng() % 100),
                      static_cast<int>(rng() % 1000));
        std::snprintf(line, sizeof(line), "07.08.25 %02d:%02d:%02d %s\r\n", seconds / 3600, seconds / 60 % 60,
                      seconds % 60, value);
        text += line;
        e.samples.push_back({static_cast<double>(seconds), value});
        seconds += 1 + rng() % 3;
      }
      recordings.push_back(e);
    }
    const std::vector<uint8_t> image = MakeTextImage(text);
    int found = 0;
    for (int r = 0; r < count; ++r) {
      const std::vector<Read> got = ReadRecording(image, r, &found);
      ASSERT_EQ(found, count);
      ASSERT_EQ(got.size(), recordings[r].samples.size() + 1);
      // Sample times count from the recording's first sample, while the expected ones are seconds
      // of the day.
      const double first = recordings[r].samples[0].first;
      for (size_t i = 0; i < recordings[r].samples.size(); ++i) {
        EXPECT_EQ(got[i].result, 1);
        // The text as the display shows it ("65.600" as "0.65600E2" in
        // family I): the same number.
        EXPECT_EQ(std::strtod(got[i].text.c_str(), nullptr),
                  std::strtod(recordings[r].samples[i].second.c_str(), nullptr))
            << got[i].text << " for " << recordings[r].samples[i].second;
        EXPECT_DOUBLE_EQ(got[i].time, recordings[r].samples[i].first - first);
        EXPECT_EQ(got[i].info.Type, recordings[r].code);
      }
      EXPECT_EQ(got.back().result, 4);
    }
  }
}

}  // namespace
