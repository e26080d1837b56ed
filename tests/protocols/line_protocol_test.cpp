/*
 * Checks the line protocol from single answer lines up to whole memory images. Most tests put
 * meters into the simulator, call the project's functions on the scripted link, and compare both
 * the result and the commands the meters received. The answer-reading tests queue raw bytes on a
 * link instead, and the value-text test needs no link traffic. Settings kept outside the fixture
 * are reset before each test, since they would otherwise carry over.
 */
#include "protocols/line_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/protocols/bus_sim.h"

namespace {

class LineProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetLineState();
    sim.Attach(link);
    // A fixed local time, because the memory image stores it: the 74C test looks for hour 9 and
    // for 650 ms as 65 hundredths.
    link.localTime.Hour = 9;
    link.localTime.Minute = 8;
    link.localTime.Second = 7;
    link.localTime.Millisecond = 650;
  }
  ScriptedLink link;
  BusSim sim;
};

// A positive size asks for text, a negative one for that many binary bytes. Two bytes where 12
// were asked for are an error, while a full 12 are data even with "rror" among them.
TEST_F(LineProtocol, AnswerKinds) {
  struct Case {
    const char* name;
    std::string answer;
    int size;
    int want;
    const char* text;
  };
  const Case cases[] = {
      {"ok", "OK\r\n", 50, kAnswerOk, "OK"},
      {"ok lower case", "ok\r\n", 50, kAnswerOk, "ok"},
      {"number with dollar", "12.5$\r\n", 50, kAnswerData, "12.5"},
      {"error", "Syntax Error\r\n", 50, kAnswerError, nullptr},
      {"error lower case", "syntax error\r\n", 50, kAnswerError, nullptr},
      {"nothing", "", 50, kAnswerNone, nullptr},
      {"binary", std::string("\x01\x02\x03\r\n", 5), -3, kAnswerData, nullptr},
      {"binary short", std::string("\x01\x02\n", 3), -12, kAnswerError, nullptr},
      {"binary text error", "Error\r\n", -5, kAnswerError, nullptr},
      // A full block of data that contains the letters by chance is data.
      {"binary data with rror", std::string("\x01\x02rror\x03\x04\x05\x06\x07\x08\r\n", 14), -12, kAnswerData, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link for each case, so bytes left unread by one cannot be taken as the answer to the
    // next.
    ScriptedLink l;
    l.Answer(std::vector<uint8_t>(c.answer.begin(), c.answer.end()), 30);
    char buffer[64];
    EXPECT_EQ(ReadAnswerLine(&l, buffer, c.size), c.want);
    if (c.text) {
      EXPECT_STREQ(buffer, c.text);
    }
  }
  // A missing link is reported as an error, with no buffer needed.
  EXPECT_EQ(ReadAnswerLine(nullptr, nullptr, 0), kAnswerError);
}

// The buffer has room for the 12 bytes alone, so a terminator written after binary data would
// overrun it. The surplus has to be taken off the line, or the next answer would start with it.
TEST_F(LineProtocol, BinaryAnswersReadOnToTheLineEnd) {
  std::vector<uint8_t> a(20, 0x41);
  a.push_back('\n');
  link.Answer(a);
  char buffer[12];
  EXPECT_EQ(ReadAnswerLine(&link, buffer, -12), kAnswerData);
  EXPECT_TRUE(link.rx.empty());  // the bytes beyond 12 were taken and dropped
}

// No line end ever comes, and at half a millisecond a byte the stream would last 100000 ms. The
// bound is on the link's own clock; the result does not matter here.
TEST_F(LineProtocol, AStreamThatNeverPausesEndsInBoundedTime) {
  std::vector<uint8_t> garbage(200000, 'x');
  link.byteMs = 0.5;
  link.Answer(garbage);
  char buffer[50];
  const uint32_t start = link.now;
  ReadAnswerLine(&link, buffer, 50);
  EXPECT_LE(link.now - start, 10100u);
}

TEST_F(LineProtocol, SelectionAndModels) {
  struct Case {
    const char* idn;
    int want;
  };
  // A 74C gives 1 and a 73 its version times ten, so 4.2 gives 42. Version 1.5 gives 100 instead
  // of 15, a version mark without digits 2, and an unknown or unversioned text 0.
  const Case cases[] = {{"QVL 74C V1.2", 1}, {"QVL 73 SW:4.2", 42}, {"QVL 73 SW:4.3", 43},
                        {"QVL 73 SW:1.5", 100}, {"QVL 73 SW:", 2},    {"QVL 73", 0}, {"OTHER", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idn);
    // The cases share address 4, so anything remembered about the previous meter must go first.
    ResetLineState();
    sim.lineMeters.clear();
    sim.lineMeters[4].idn = c.idn;
    EXPECT_EQ(SelectAsciiDevice(&link, 4), c.want);
  }
  // Naming the entry creates a default meter at 15. Device 10 is expected to be addressed as 15 on
  // the line.
  sim.lineMeters[15];
  link.writes.clear();
  EXPECT_EQ(SelectAsciiDevice(&link, 10), 1);
  EXPECT_EQ(std::string(link.writes[0].begin(), link.writes[0].end()), "ADDR 15\r\n");
  // The meter at 15 is still there, so the 0 comes from the connection type alone.
  link.connectionType = 1;
  EXPECT_EQ(SelectAsciiDevice(&link, 10), 0);
}

// Version 4.2 is cleared by a debug write and a reset, 4.3 and the 74C by DEL:MEM. The simulator
// does not reply to the debug write, so RST must follow even without an answer.
TEST_F(LineProtocol, ClearingFollowsTheVersion) {
  sim.lineMeters[2].idn = "QVL 73 SW:4.2";
  sim.lineMeters[3].idn = "QVL 73 SW:4.3";
  sim.lineMeters[4].idn = "QVL 74C";
  ClearAsciiMemories(&link);
  EXPECT_EQ(sim.lineMeters[2].commands, (std::vector<std::string>{"IDN?", "DEB:WFL 0x30C,1,0xFF", "RST"}));
  EXPECT_EQ(sim.lineMeters[3].commands, (std::vector<std::string>{"IDN?", "DEL:MEM"}));
  EXPECT_EQ(sim.lineMeters[4].commands, (std::vector<std::string>{"IDN?", "DEL:MEM"}));
}

// The expected texts show rounding to five decimals first and cutting afterwards: 4.56789 with
// limit 3 has too high a leading digit, moves to 0.456789 and is cut to 0.45678E1. Likewise
// 0.001234567 is raised to the row's lowest power, -1, and ends in 01234, not 01235.
TEST_F(LineProtocol, ValueTexts) {
  struct Case {
    const char* text;
    int row, selector, limit;
    const char* want;
  };
  const Case cases[] = {
      {"0.320000E+38", 0, -1, 0, "OL"},
      {"-0.320000E+38", 0, -1, 0, "-OL"},
      {"0.000000E+00", 0, -1, 0, ""},
      {"  ", 0, -1, 0, ""},
      {"abc", 0, -1, 0, ""},
      {"0.001234567", 0, -1, 0, "0.01234E-1"},
      {"12.34567", 0, -1, 0, "1.23457E1"},
      {"-12.34567", 0, -1, 0, "-1.23457E1"},
      {"4.56789", 0, -1, 3, "0.45678E1"},
      {"4.56789", 0, -1, 6, "4.56789E0"},
      {"2.5E6", 6, -1, 0, "2.50000E12"},  // RMega: power offset 6
      {"1.5", 7, 12, 0, "1.50000E0"},     // short table row 7, lowest power -1
      {"1.5", 7, -1, 0, "0.01500E2"},     // line table row 7, lowest power 2
      // A number that is no finite reading is none.
      {"nan", 0, -1, 0, ""},
      {"-inf", 0, -1, 0, ""},
      {"1e999", 0, -1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The limit is shared state, so it is set for every case, including those that want 0.
    LineState().LeadingDigitLimit = c.limit;
    char text[32], out[32];
    strcpy(text, c.text);
    FormatAsciiValue(text, out, c.row, c.selector);
    EXPECT_STREQ(out, c.want);
  }
}

TEST_F(LineProtocol, LiveReading) {
  SimLineMeter& m = sim.lineMeters[5];
  m.setAnswer = "TEMP";
  m.tempUnit = "F";
  m.value = "71.5";
  // One state serves all the calls, so each check also shows that the new function replaces the
  // one before.
  LiveReadingState state;
  char out[32];
  EXPECT_EQ(ReadAsciiValue(&link, 5, out, &state), 1);
  EXPECT_EQ(state.Function, 36);
  EXPECT_STREQ(out, "0.07150E3");  // temperatures start at 10^3
  m.tempUnit = "f";  // only an exact "F" counts
  EXPECT_EQ(ReadAsciiValue(&link, 5, out, &state), 1);
  EXPECT_EQ(state.Function, 35);
  // Function names are accepted in lower case, unlike the temperature unit.
  m.setAnswer = "vdc";
  m.value = "1.0";
  EXPECT_EQ(ReadAsciiValue(&link, 5, out, &state), 1);
  EXPECT_EQ(state.Function, 1);
  m.setAnswer = "XYZ";
  EXPECT_EQ(ReadAsciiValue(&link, 5, out, &state), 0);
  EXPECT_EQ(ReadAsciiValue(&link, 6, out, &state), 0);  // nobody there
}

// Bytes rise by 3 and wrap at 256, so a chunk put in the wrong place shows up in the comparison.
std::vector<uint8_t> Record(int n, int seed) {
  std::vector<uint8_t> r(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 3);
  return r;
}

// Picks the low length byte from each read command, at the same offsets the simulator uses.
std::vector<int> ChunkSizes(const SimLineMeter& m) {
  std::vector<int> sizes;
  for (auto& c : m.commands)
    if (c.rfind("RMEM ", 0) == 0) sizes.push_back(static_cast<uint8_t>(c[9]));
    else if (c.rfind("RFL ", 0) == 0) sizes.push_back(static_cast<uint8_t>(c[8]));
  return sizes;
}

TEST_F(LineProtocol, MemoryOfA74CMeter) {
  SimLineMeter& m = sim.lineMeters[3];
  m.records = {Record(300, 1), Record(10, 7)};
  int32_t size = 0;
  EXPECT_EQ(ReadAsciiMemSize(&link, 3, &size), 1);
  EXPECT_EQ(size, 310);
  m.commands.clear();
  std::vector<uint8_t> image;
  int calls = 0;
  // The progress callback captures nothing, so it can reach this variable only because it is
  // static.
  static double last;
  last = 0;
  EXPECT_EQ(ReadAsciiMemory(&link, 3, &image, [](int, double f) {
              last = f;
              return 0;
            }),
            1);
  (void)calls;
  EXPECT_EQ(last, 1.0);
  // Chunks stop at the end of a record: 300 is read as 128 + 128 + 44, and the 10 bytes of the
  // next record are not joined to the 44.
  EXPECT_EQ(ChunkSizes(m), (std::vector<int>{128, 128, 44, 10}));
  const std::string idn = m.idn;
  ASSERT_EQ(image.size(), 44 + idn.size() + 1 + 310);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 6), "K74C01");
  // The length covers the whole image: 44 + 12 + 1 + 310 = 367, stored low byte first as 111, 1,
  // 0.
  EXPECT_EQ(image[6] | (image[7] << 8) | (image[8] << 16), static_cast<int>(image.size()));
  EXPECT_EQ(image[10], 9);
  EXPECT_EQ(image[13], 65);  // hundredths
  // Meter clock 10:20:30 on 26.12.12 (year.month.day).
  const uint8_t digits[14] = {0, 0, 0, 3, 0, 2, 0, 1, 2, 1, 2, 1, 6, 2};
  // Digits come in pairs, units first: 0, 3 is 30 seconds and 6, 2 is year 26.
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 18, image.begin() + 32), std::vector<uint8_t>(digits, digits + 14));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + 44), idn);
  auto all = m.records[0];
  all.insert(all.end(), m.records[1].begin(), m.records[1].end());
  EXPECT_EQ(std::vector<uint8_t>(image.end() - 310, image.end()), all);
}

TEST_F(LineProtocol, MemoryOfA73MeterCountsItsMarker) {
  SimLineMeter& m = sim.lineMeters[2];
  m.idn = "QVL 73 SW:4.5";
  m.records = {Record(200, 3)};
  std::vector<uint8_t> image;
  EXPECT_EQ(ReadAsciiMemory(&link, 2, &image, nullptr), 1);
  EXPECT_EQ(ChunkSizes(m), (std::vector<int>{105, 95}));
  const size_t head = 44 + m.idn.size() + 1;
  // The 9 are the marker line "RECK73:" with CR LF, which the length field must include: 44 + 13 +
  // 1 + 9 + 200 = 267.
  ASSERT_EQ(image.size(), head + 9 + 200);
  const uint32_t length = image[6] | (image[7] << 8) | (image[8] << 16) | (static_cast<uint32_t>(image[9]) << 24);
  EXPECT_EQ(length, image.size());
  EXPECT_EQ(std::string(image.begin() + static_cast<long>(head), image.begin() + static_cast<long>(head) + 9), "RECK73:\r\n");
  EXPECT_EQ(std::vector<uint8_t>(image.end() - 200, image.end()), m.records[0]);
}

TEST_F(LineProtocol, MeterDatesWithTheirCentury) {
  // The year of the date answer must be at most 30 or at least 90; a meter
  // that gives four digits is read like one that gives two.
  SimLineMeter& m = sim.lineMeters[3];
  m.records = {Record(20, 1)};
  struct Case {
    const char* date;
    int result;
    uint8_t yearUnits, yearTens;
  } cases[] = {
      {"2026.12.12", 1, 6, 2}, {"1995.12.12", 1, 5, 9}, {"26.12.12", 1, 6, 2},
      {"45.12.12", 0, 0, 0},   {"2026.13.12", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    m.date = c.date;
    std::vector<uint8_t> image;
    ASSERT_EQ(ReadAsciiMemory(&link, 3, &image, nullptr), c.result);
    // A refused date leaves no clock digits to compare.
    if (c.result != 1) continue;
    ASSERT_GE(image.size(), 32u);
    // The year is the last pair of the 14 clock digits that start at byte 18.
    EXPECT_EQ(image[30], c.yearUnits);
    EXPECT_EQ(image[31], c.yearTens);
  }
}

TEST_F(LineProtocol, MemoryReadFailures) {
  SimLineMeter& m = sim.lineMeters[3];
  m.records = {Record(300, 1)};
  std::vector<uint8_t> image;
  // Cancel from the progress callback.
  EXPECT_EQ(ReadAsciiMemory(&link, 3, &image, [](int, double) { return 1; }), 0);
  EXPECT_TRUE(image.empty());
  // A date out of range.
  m.date = "45.12.12";
  EXPECT_EQ(ReadAsciiMemory(&link, 3, &image, nullptr), 0);
  m.date = "26.12.12";
  // An empty memory is read as no image.
  m.records.clear();
  // Success with an empty image: callers must look at the image too, since the result alone does
  // not tell that there was nothing to read.
  EXPECT_EQ(ReadAsciiMemory(&link, 3, &image, nullptr), 1);
  EXPECT_TRUE(image.empty());
  // The memory is still empty, which gave 1 just above, so the 0 is due to the connection type.
  link.connectionType = 1;
  EXPECT_EQ(ReadAsciiMemory(&link, 3, &image, nullptr), 0);
}

}  // namespace
