/*
 * Checks the text-command side of family_i by scripting the instrument's replies and comparing the
 * lines sent, the return codes and the outputs. Each test sets a handler in the LineBus, which
 * cuts the link's writes into lines, records them with their tick and lets the handler queue a
 * reply. Besides the link, the functions under test depend on the state behind LineLink(), above
 * all its model number, which selects the vocabulary and the reply layout. That state outlives a
 * test, so the fixture resets it, and a test that depends on the model sets it before its calls.
 */
#include "drivers/family_i/portable/line_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/protocols/scripted_link.h"

namespace {

// Text instruments on a scripted line: every line written (up to CR LF) is
// answered by the test's handler.
struct LineBus {
  std::vector<std::string> lines;
  std::vector<uint32_t> times;  // the tick at which each line was written
  // May be left unset: lines are then still recorded, but the instrument stays silent.
  std::function<void(ScriptedLink&, const std::string&)> answer;
  // Bytes received after the last CR LF. They stay here between writes, so a line split over
  // several writes is still recognised.
  std::string pending;
  void Attach(ScriptedLink& link) {
    // The callback keeps a pointer to this LineBus, so the bus must stay in place for as long as
    // the link may deliver writes.
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      pending.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
      size_t end;
      // A loop, because one write may complete several lines, or none.
      while ((end = pending.find("\r\n")) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        lines.push_back(line);
        times.push_back(l.now);
        // Calling an empty std::function throws, hence the check. The line is recorded first, so
        // it counts even when nothing answers it.
        if (answer) answer(l, line);
      }
    };
  }
};

// Takes the whole string, but a literal with a zero byte would already be cut there when it
// becomes a std::string. Binary replies are therefore given as byte lists, as in StatusAndChoices.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class LineCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest builds a new link and bus for each test, but not the state behind LineLink().
    // Without the reset, a model or busy handler set by one test would carry over into the next.
    family_i::ResetLineLink();
    bus.Attach(link);
  }
  ScriptedLink link;
  LineBus bus;
};

// Silence and a refusal each allow one more send, and the result is that of the last try: -1 for
// silence, -3 for a refusal. A busy reply ends the command at once with -4. In "silence, then ok"
// the first line gets nothing, the second gets OK, so the result is 0 with two lines recorded.
TEST_F(LineCommands, AcknowledgementRules) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // per send; "" is silence
    int result;
    size_t sends;
  } cases[] = {
      {"ok", {"OK\r\n"}, 0, 1},
      {"ok after blanks", {" \tOK\r\n"}, 0, 1},
      {"silence, then ok", {"", "OK\r\n"}, 0, 2},
      {"refused twice", {"ERROR\r\n", "ERROR\r\n"}, -3, 2},
      {"silence twice", {"", ""}, -1, 2},
      {"busy", {"MEASUREMENT IN PROGRESS\r\n"}, -4, 1},
  };
  int busy = 0;
  static int* busyCount = &busy;
  family_i::LineLink().busyWarning = [] { ++*busyCount; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus.lines.clear();
    size_t n = 0;
    bus.answer = [&](ScriptedLink& l, const std::string&) {
      // An empty entry, or a send beyond the list, stays unanswered, so a surplus send shows up in
      // the line count instead of reading past the vector.
      if (n < c.answers.size() && !c.answers[n].empty()) l.Answer(Bytes(c.answers[n]), 20);
      ++n;
    };
    EXPECT_EQ(c.result, family_i::SendCommandLine(link, "SET:DEF"));
    EXPECT_EQ(c.sends, bus.lines.size());
  }
  // The counter runs over all the cases, so 1 means that only the busy reply raised the warning;
  // refusals and silence did not.
  EXPECT_EQ(1, busy);
}

TEST_F(LineCommands, AddressLinesWaitOnly200msForTheFirstByte) {
  // An answer 250 ms after each send: an address line has stopped waiting.
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("OK\r\n"), 250); };
  const uint32_t start = link.now;
  family_i::SendCommandLine(link, "addr 3");
  // The limit is chosen for each line: 200 for the address line, even in lower case, and 500 again
  // for the next command. The same 250 ms reply is thus too late for the first and in time for the
  // second.
  EXPECT_EQ(200u, family_i::LineLink().firstByteLimit);
  EXPECT_EQ(2u, bus.lines.size());  // the first answer came too late
  bus.lines.clear();
  EXPECT_EQ(0, family_i::SendCommandLine(link, "DEL:MEM"));
  EXPECT_EQ(500u, family_i::LineLink().firstByteLimit);
  EXPECT_EQ(1u, bus.lines.size());
  EXPECT_GT(link.now - start, 450u);
}

TEST_F(LineCommands, ALineEndsWithSilenceNotWithItsLineFeed) {
  bus.answer = [](ScriptedLink& l, const std::string&) {
    l.Answer(Bytes("Val 1\r\n"), 10);
    l.Answer(Bytes("Next\r\n"), 60);
  };
  char reply[64];
  ASSERT_EQ(0, family_i::QueryLine(link, "VAL?", reply, sizeof reply));
  // The two parts come back as one reply: lower-cased, with the inner CR LF kept and the final one
  // removed.
  EXPECT_STREQ("val 1\r\nnext", reply);
  // Six bytes would hold "val 1" and its terminator, but not the 11 characters of the joined
  // reply, so the result is -3.
  char small[6];
  EXPECT_EQ(-3, family_i::QueryLine(link, "VAL?", small, sizeof small));
}

TEST_F(LineCommands, GarbledRepliesAreAskedForAgainTwice) {
  int sends = 0;
  bus.answer = [&](ScriptedLink& l, const std::string&) {
    ++sends;
    // Both texts begin with a control character. The first two replies cause a new send; the third
    // is handed over with result 0 although it is no better, so a result of 0 does not prove a
    // clean reply.
    l.Answer(Bytes(sends < 3 ? "\x01garbage" : "\x02still"), 10);
  };
  char reply[64];
  EXPECT_EQ(0, family_i::QueryLine(link, "SET?", reply, sizeof reply));
  EXPECT_EQ(3, sends);
  EXPECT_STREQ("\x02still", reply);
}

TEST_F(LineCommands, SearchFindsTheSelectedModel) {
  int selected = 0;
  bus.answer = [&](ScriptedLink& l, const std::string& line) {
    if (line.rfind("ADDR ", 0) == 0) {
      // "IDN?" carries no address, so the handler has to remember which one was selected last. It
      // does so even for addresses that do not acknowledge.
      selected = std::stoi(line.substr(5));
      if (selected == 0 || selected == 2 || selected == 5 || selected == 9) l.Answer(Bytes("OK\r\n"), 5);
    } else if (line == "IDN?") {
      if (selected == 2) l.Answer(Bytes("Maker,QVL 74C,123\r\n"), 5);
      if (selected == 5) l.Answer(Bytes("Maker,QVL 73I,9\r\n"), 5);
      if (selected == 9) l.Answer(Bytes("Maker,qvl 74c,7\r\n"), 5);
    }
  };
  uint8_t list[15];
  family_i::LineLink().model = 0;
  // Addresses 2, 5 and 9 identify themselves, but only 2 and 9 carry the name that model 0 looks
  // for, and 9 shows that case is ignored. With model 1 the same bus yields only address 5.
  ASSERT_EQ(2, family_i::SearchAsciiDevices(link, list));
  EXPECT_EQ(2, list[0]);
  EXPECT_EQ(9, list[1]);
  EXPECT_EQ("ADDR 0", bus.lines.front());
  EXPECT_EQ("ADDR 0", bus.lines.back());
  family_i::LineLink().model = 1;
  ASSERT_EQ(1, family_i::SearchAsciiDevices(link, list));
  EXPECT_EQ(5, list[0]);
}

TEST_F(LineCommands, TheSecondsPauseAfterADeselectionAndASourceIsKept) {
  // After the search's "ADDR 0" and after a source value the instruments
  // need more than a second: the next line leaves 1100 ms after the last
  // activity or later.
  bus.answer = [](ScriptedLink& l, const std::string& line) {
    if (line == "ADDR 0" || line.rfind("SOUR:", 0) == 0) l.Answer(Bytes("OK\r\n"), 5);
  };
  uint8_t list[15];
  family_i::SearchAsciiDevices(link, list);
  ASSERT_GE(bus.lines.size(), 2u);
  EXPECT_EQ("ADDR 1", bus.lines[1]);
  // Counted from the sending of "ADDR 0". Its OK arrives later still, so a pause of 1100 ms after
  // the last activity always meets this bound.
  EXPECT_GE(bus.times[1] - bus.times[0], 1100u) << "after the first ADDR 0";
  // Lines and times are cleared together, because they are matched by index.
  bus.lines.clear();
  bus.times.clear();
  family_i::SetSource(link, 0, 0, 1.5);
  family_i::SelectAddress(link, 0);
  ASSERT_EQ(bus.lines.size(), 2u);
  EXPECT_GE(bus.times[1] - bus.times[0], 1100u) << "after the source value";
}

TEST_F(LineCommands, CommandLines) {
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("OK\r\n"), 5); };
  family_i::LineLink().model = 1;
  // Ranges go out as the full scale's number text.
  EXPECT_EQ(1, family_i::SendSensFunction(link, 4, 30, 0));
  // One call, two lines: the last argument, 2, adds the "HVOLT 250V" line after the range line. It
  // is the same number that ReadSettings reports for "250V".
  EXPECT_EQ(1, family_i::SendSensFunction(link, 6, 0, 2));
  // A range of -1 asks for AUTO instead of a number.
  EXPECT_EQ(1, family_i::SendSensFunction(link, 0, -1, 0));
  EXPECT_EQ(1, family_i::SendSensRangeHv(link, 1, 300));
  EXPECT_EQ(1, family_i::SendTempSensor(link, 1));
  EXPECT_EQ(1, family_i::SendTempSensor(link, 7));
  // Also two lines, the time before the date. The date goes out as day, month and two-digit year,
  // so 4 March 2026 becomes 04.03.26, whereas ReadClockLine expects the year first.
  EXPECT_EQ(1, family_i::SetClockLine(link, {2026, 3, 4, 5, 6, 7}));
  EXPECT_EQ(1, family_i::SendTextPair(link, "SET:TEMP:UNIT ", "F"));
  EXPECT_EQ((std::vector<std::string>{"SENS:TERMOC:Range 0.3E+2", "SENS:RES:Range 0.3E+2,TERMOC",
                                      "SENS:RES:HVOLT 250V", "SENS:Volt:DC:AUTO",
                                      "SENS:Volt:AC:Range 0.3E+3, VOLT:RANG 0.3E+3",
                                      "SENS:TEMP:RTD PT1000", "SENS:TEMP:TC K", "SET:TIME 05:06:07",
                                      "SET:DATE 04.03.26", "SET:TEMP:UNIT F"}),
            bus.lines);
}

TEST_F(LineCommands, NumberLines) {
  bus.answer = [](ScriptedLink& l, const std::string& line) {
    l.Answer(Bytes(line == "OUT?" ? "-0.125E+1 V\r\n" : "OK\r\n"), 5);
  };
  family_i::LineLink().model = 0;
  EXPECT_EQ(1, family_i::SetSource(link, 2, 7, 15));
  EXPECT_EQ(1, family_i::SetSource(link, 0, 0, 1.5));
  // The arguments are function, sensor, mode, T1 to T3, start and end, while the line puts start
  // and end before the times. Sensor -1 goes out as PT100, mode 1 as REPT, and zero as a plain 0
  // without exponent.
  EXPECT_EQ(1, family_i::SetRamp(link, 2, -1, 1, 10, 20, 30, 0, 100));
  // After the mode come T1, the number of steps, start and end: 5, 4, 1 and 2 here. The line has
  // them in the order start, end, NUMS, T1.
  EXPECT_EQ(1, family_i::SetInterval(link, 0, 0, 0, 5, 4, 1, 2));
  EXPECT_EQ(1, family_i::SendTextValue(link, "SET:TEMP:R_L ", 0.5));
  EXPECT_EQ((std::vector<std::string>{
                "SOUR:TEMP:TC K::VAL 0.15E+2",
                "SOUR:VOLT:RANG 0.15E+2,VAL 0.15E+1",
                "SET:RAMP:FUNC T, TYPE PT100, START 0, END 0.1E+3, T1 0.1E+2, T2 0.2E+2, T3 0.3E+2,REPT",
                "SET:INT:FUNC U,RANG 0.15E+2, START 0.1E+1, END 0.2E+1, NUMS 0.4E+1, T1 0.5E+1,MAN",
                "SET:TEMP:R_L 0.5E+0"}),
            bus.lines);
  double out = 0;
  EXPECT_EQ(1, family_i::ReadOutput(link, &out));
  // The unit after the number is ignored: "-0.125E+1 V" gives -1.25.
  EXPECT_DOUBLE_EQ(-1.25, out);
}

TEST_F(LineCommands, ClocksOfEveryInstrumentFromTheWallClock) {
  link.localTime.Year = 2027;
  link.localTime.Month = 12;
  link.localTime.Day = 31;
  link.localTime.Hour = 23;
  link.localTime.Minute = 59;
  link.localTime.Second = 58;
  bus.answer = [](ScriptedLink& l, const std::string& line) {
    // SET lines are acknowledged whatever address is selected. Two pairs in the result therefore
    // show that clocks are set only at the addresses that answered, 1 and 4.
    if (line == "ADDR 1" || line == "ADDR 4" || line == "ADDR 0" || line.rfind("SET:", 0) == 0)
      l.Answer(Bytes("OK\r\n"), 5);
  };
  EXPECT_EQ(1, family_i::SetAllClocksLine(link));
  std::vector<std::string> sets;
  for (const std::string& s : bus.lines)
    if (s.rfind("SET:", 0) == 0) sets.push_back(s);
  EXPECT_EQ((std::vector<std::string>{"SET:TIME 23:59:58", "SET:DATE 31.12.27", "SET:TIME 23:59:58",
                                      "SET:DATE 31.12.27"}),
            sets);
}

TEST_F(LineCommands, StatusAndChoices) {
  bus.answer = [](ScriptedLink& l, const std::string& line) {
    // Model 0 answers with four raw bytes. The zero and the 0x0D among them must arrive as data
    // and not end the reply.
    if (line == "STAT?") l.Answer({0x81, 0x00, 0x7F, 0x0D}, 5);
    if (line == "TEMP:UNIT?") l.Answer(Bytes("F,\r\n"), 5);
  };
  uint8_t status[4] = {};
  family_i::LineLink().model = 0;
  ASSERT_EQ(1, family_i::ReadStatus(link, status));
  EXPECT_EQ((std::vector<uint8_t>{0x81, 0x00, 0x7F, 0x0D}), std::vector<uint8_t>(status, status + 4));
  const char* const units[] = {"C", "F"};
  int index = -1;
  // The comma after "F" does not prevent the match. A reply that is not in the list gives 0 and
  // sets the index to -1, as the next query shows.
  EXPECT_EQ(1, family_i::QueryTextChoice(link, "TEMP:UNIT?", units, 2, &index));
  EXPECT_EQ(1, index);
  const char* const wires[] = {"2", "4"};
  EXPECT_EQ(0, family_i::QueryTextChoice(link, "TEMP:UNIT?", wires, 2, &index));
  EXPECT_EQ(-1, index);
  // Model 1 sends the status as hex digits in either case, two to a byte: "0aF3c1" becomes 0A F3
  // C1.
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("0aF3c1\r\n"), 5); };
  family_i::LineLink().model = 1;
  ASSERT_EQ(1, family_i::ReadStatus(link, status));
  EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xF3, 0xC1}), std::vector<uint8_t>(status, status + 3));
}

// Replies by query; a query missing from the map is not answered.
void AnswerQueries(LineBus& bus, std::map<std::string, std::string> replies) {
  // The map is captured by value, since the handler runs long after this function has returned.
  // Each call replaces the previous handler.
  bus.answer = [replies](ScriptedLink& l, const std::string& line) {
    const auto it = replies.find(line);
    if (it != replies.end()) l.Answer(Bytes(it->second + "\r\n"), 5);
  };
}

// The date is read year first, with dots or slashes, and two-digit years count from 2000. "12"
// with "89.2.28" is 28 February 2089, 00:00:12, or 3760387212 seconds since 1970, which no longer
// fits a signed 32-bit number.
TEST_F(LineCommands, ClockReplies) {
  struct Case {
    const char* time;
    const char* date;  // nullptr: no answer
    int result;
    int64_t seconds;
  } cases[] = {
      {"05:06:07", "26.03.04", 1, 1772600767},
      {" 23:59:59", "1995/12/31", 1, 820454399},
      {"12", "89.2.28", 1, 3760387212},  // one number is seconds
      {"24:00:00", "26.03.04", 0, 0},
      {"05:61:00", "26.03.04", 0, 0},
      {"05:06:07x", "26.03.04", 0, 0},
      {"05:06:07", "26.13.04", 0, 0},
      {"05:06:07", "26-03-04", 0, 0},
      {"05:06:07", "190.03.04", 0, 0},
      {"05:06:07", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time + std::string(" / ") + (c.date ? c.date : "silence"));
    std::map<std::string, std::string> replies{{"TIME?", c.time}};
    if (c.date) replies["DATE?"] = c.date;
    AnswerQueries(bus, replies);
    bus.lines.clear();
    // Starts at -1 so that the rejected cases prove that a failure stores 0.
    int64_t t = -1;
    EXPECT_EQ(c.result, family_i::ReadClockLine(link, &t));
    EXPECT_EQ(c.seconds, t);
    EXPECT_EQ("TIME?", bus.lines.front());
  }
  // No time, no question for the date.
  AnswerQueries(bus, {});
  bus.lines.clear();
  int64_t t = 0;
  EXPECT_EQ(0, family_i::ReadClockLine(link, &t));
  // The single entry also shows that an unanswered query is not sent again.
  EXPECT_EQ((std::vector<std::string>{"TIME?"}), bus.lines);
}

// Commas, blanks and tabs separate the fields, and a run of them counts as one. The second field
// is a sensor after TEMP and a range otherwise; the third is the source for model 0 and the
// voltage class for model 1. "TEMP PT1000 TEMP" thus gives function 8, sensor 1, no range (-1) and
// source 2. An unknown or missing field only sets its own output to -1 or 0, and the call still
// returns 1.
TEST_F(LineCommands, SettingsReplies) {
  struct Case {
    int model;
    const char* reply;
    int function, sensor;
    double range;
    int source, voltageClass;
  } cases[] = {
      {0, "R 0.25E+2, ISINK", 2, -1, 25, 3, 0},
      {0, "Rmili,\t2500,,ISOURCE", 3, -1, 2500, 4, 0},
      {0, "TEMP PT1000 TEMP", 8, 1, -1, 2, 0},
      {0, "TEMP,Q,VDC", 8, -1, -1, 0, 0},  // unknown sensor
      {0, "VDC,AUTO,R", 0, -1, -1, 1, 0},  // range not a number
      {0, "IAC", 10, -1, -1, 0, 0},        // fields missing
      {0, "VOLT,3,R", -1, -1, 3, 1, 0},    // unknown setting word
      {0, "RM,3,R", -1, -1, 3, 1, 0},      // a word's beginning is not the word
      {1, "RMili@1A,300,250V", 2, -1, 300, 0, 2},
      {1, "TEMP,K,500V", 10, 7, -1, 0, 3},
      {1, "R,3E3,1000V", 5, -1, 3000, 0, 0},  // unknown class
      {1, "---,1,50V", 4, -1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    family_i::LineLink().model = c.model;
    AnswerQueries(bus, {{"SET?", c.reply}});
    // No case expects 99, so an output left unwritten fails the comparison.
    int function = 99, sensor = 99, source = 99, voltageClass = 99;
    double range = 99;
    ASSERT_EQ(1, family_i::ReadSettings(link, &function, &sensor, &range, &source, &voltageClass));
    EXPECT_EQ(c.function, function);
    EXPECT_EQ(c.sensor, sensor);
    EXPECT_DOUBLE_EQ(c.range, range);
    EXPECT_EQ(c.source, source);
    EXPECT_EQ(c.voltageClass, voltageClass);
  }
  AnswerQueries(bus, {});
  int function = 99, sensor = 99, source = 99, voltageClass = 99;
  double range = 99;
  EXPECT_EQ(0, family_i::ReadSettings(link, &function, &sensor, &range, &source, &voltageClass));
  EXPECT_EQ(-1, function);
}

// After the function comes a sensor for TEMPERATURE, a range that is skipped for U and ISOUR, and
// nothing for R. Start, end, three times and the repetition word follow. Values are stored as they
// are read, until the first bad one: "U,15,1,2,x3,4,5,ONCE" leaves start 1 and end 2, the times at
// 0 and the result 0.
TEST_F(LineCommands, RampReplies) {
  struct Case {
    const char* reply;
    int result, function, sensor, mode;
    double start, end, t1, t2, t3;
  } cases[] = {
      {"TEMPERATURE, PT100, 0, 0.1E+3, 10, 20, 30, REP", 1, 2, 0, 1, 0, 100, 10, 20, 30},
      {"TEMPERATURE,K,-5,5,1,2,3,ONCE", 1, 2, 7, 0, -5, 5, 1, 2, 3},
      {"U,0.15E+2,1,2,3,4,5,ONCE", 1, 0, -1, 0, 1, 2, 3, 4, 5},
      {"R 100 2000 1 2 3 REP", 1, 1, -1, 1, 100, 2000, 1, 2, 3},  // no range field
      {"ISOUR,0-24,4,20,1,1,1,REP", 1, 4, -1, 1, 4, 20, 1, 1, 1},
      {"T,PT100,0,1,2,3,4,ONCE", 0, -1, -1, -1, 0, 0, 0, 0, 0},  // the sent word, not the reply word
      {"U,15,1,2,3,4,5,REPT", 0, 0, -1, -1, 1, 2, 3, 4, 5},    // unknown repetition
      {"U,15,1,2,3,4,ONCE", 0, 0, -1, -1, 1, 2, 3, 4, 0},      // a number missing
      {"U,15,1,2,x3,4,5,ONCE", 0, 0, -1, -1, 1, 2, 0, 0, 0},
      {"U,15,1,2,3,4,1E999,ONCE", 0, 0, -1, -1, 1, 2, 3, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    AnswerQueries(bus, {{"READ:RAMP", c.reply}});
    int function = 99, sensor = 99, mode = -1;
    double start = 0, end = 0, t1 = 0, t2 = 0, t3 = 0;
    // The times come before start and end in the arguments, but after them in the reply. All are
    // double pointers, so the compiler would not notice a swap.
    EXPECT_EQ(c.result, family_i::ReadRamp(link, &function, &sensor, &mode, &t1, &t2, &t3, &start, &end));
    EXPECT_EQ(c.function, function);
    EXPECT_EQ(c.sensor, sensor);
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ((std::vector<double>{c.start, c.end, c.t1, c.t2, c.t3}), (std::vector<double>{start, end, t1, t2, t3}));
  }
}

// The reply holds start, end, count, time and stepping word after the function and its range or
// sensor. A count of 4.9 is cut to 4, while 1E12, too large for an int, gives -1 and result 0.
// Unlike the ramp's repetition word, an unknown or missing stepping word is accepted and read as
// MAN.
TEST_F(LineCommands, IntervalReplies) {
  struct Case {
    const char* reply;
    int result, function, sensor, mode, count;
    double start, end, t1;
  } cases[] = {
      {"ISINK,0-24,4,20,5,1.5,AUTO", 1, 3, -1, 1, 5, 4, 20, 1.5},
      {"TEMPERATURE NI1000 0 50 4.9 2 MAN", 1, 2, 3, 0, 4, 0, 50, 2},  // steps truncated
      {"U,15,0,1,3,2,STEP", 1, 0, -1, 0, 3, 0, 1, 2},                  // unknown stepping: MAN
      {"U,15,0,1,3,2", 1, 0, -1, 0, 3, 0, 1, 2},                       // none: MAN
      {"VOLT,15,0,1,3,2,AUTO", 0, -1, -1, -1, -1, 0, 0, 0},
      {"U,15,0,1,3", 0, 0, -1, -1, 3, 0, 1, 0},
      {"U,15,0,1,1E12,2,AUTO", 0, 0, -1, -1, -1, 0, 1, 0},  // no whole count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    AnswerQueries(bus, {{"READ:INT", c.reply}});
    int function = 99, sensor = 99, mode = -1, count = -1;
    double start = 0, end = 0, t1 = 0;
    EXPECT_EQ(c.result, family_i::ReadInterval(link, &function, &sensor, &mode, &t1, &count, &start, &end));
    EXPECT_EQ(c.function, function);
    EXPECT_EQ(c.sensor, sensor);
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ(c.count, count);
    EXPECT_EQ((std::vector<double>{c.start, c.end, c.t1}), (std::vector<double>{start, end, t1}));
  }
  AnswerQueries(bus, {});
  int function = 0, sensor = 0, mode = 0, count = 0;
  double start = 0, end = 0, t1 = 0;
  EXPECT_EQ(0, family_i::ReadInterval(link, &function, &sensor, &mode, &t1, &count, &start, &end));
}

}  // namespace
