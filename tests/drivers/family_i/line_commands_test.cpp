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
  std::function<void(ScriptedLink&, const std::string&)> answer;
  std::string pending;
  void Attach(ScriptedLink& link) {
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      pending.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
      size_t end;
      while ((end = pending.find("\r\n")) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        lines.push_back(line);
        if (answer) answer(l, line);
      }
    };
  }
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class LineCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    family_i::ResetLineLink();
    bus.Attach(link);
  }
  ScriptedLink link;
  LineBus bus;
};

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
      if (n < c.answers.size() && !c.answers[n].empty()) l.Answer(Bytes(c.answers[n]), 20);
      ++n;
    };
    EXPECT_EQ(c.result, family_i::SendCommandLine(link, "SET:DEF"));
    EXPECT_EQ(c.sends, bus.lines.size());
  }
  EXPECT_EQ(1, busy);
}

TEST_F(LineCommands, AddressLinesWaitOnly200msForTheFirstByte) {
  // An answer 250 ms after each send: an address line has stopped waiting.
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("OK\r\n"), 250); };
  const uint32_t start = link.now;
  family_i::SendCommandLine(link, "addr 3");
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
  EXPECT_STREQ("val 1\r\nnext", reply);
  char small[6];
  EXPECT_EQ(-3, family_i::QueryLine(link, "VAL?", small, sizeof small));
}

TEST_F(LineCommands, GarbledRepliesAreAskedForAgainTwice) {
  int sends = 0;
  bus.answer = [&](ScriptedLink& l, const std::string&) {
    ++sends;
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
  ASSERT_EQ(2, family_i::SearchAsciiDevices(link, list));
  EXPECT_EQ(2, list[0]);
  EXPECT_EQ(9, list[1]);
  EXPECT_EQ("ADDR 0", bus.lines.front());
  EXPECT_EQ("ADDR 0", bus.lines.back());
  family_i::LineLink().model = 1;
  ASSERT_EQ(1, family_i::SearchAsciiDevices(link, list));
  EXPECT_EQ(5, list[0]);
}

TEST_F(LineCommands, CommandLines) {
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("OK\r\n"), 5); };
  family_i::LineLink().model = 1;
  EXPECT_EQ(1, family_i::SendSensFunction(link, 4, 2, 0));
  EXPECT_EQ(1, family_i::SendSensFunction(link, 6, 2, 2));
  EXPECT_EQ(1, family_i::SendSensFunction(link, 0, -1, 0));
  EXPECT_EQ(1, family_i::SendSensRangeHv(link, 1, 3));
  EXPECT_EQ(1, family_i::SendTempSensor(link, 1));
  EXPECT_EQ(1, family_i::SendTempSensor(link, 7));
  EXPECT_EQ(1, family_i::SetClockLine(link, {2026, 3, 4, 5, 6, 7}));
  EXPECT_EQ((std::vector<std::string>{"SENS:TERMOC:Range 2", "SENS:RES:Range 2,TERMOC", "SENS:RES:HVOLT 250V",
                                      "SENS:Volt:DC:AUTO", "SENS:Volt:AC:Range 3, VOLT:RANG 0.3E+3",
                                      "SENS:TEMP:RTD PT1000", "SENS:TEMP:TC K", "SET:TIME 05:06:07",
                                      "SET:DATE 04.03.26"}),
            bus.lines);
}

TEST_F(LineCommands, ClocksOfEveryInstrumentFromTheWallClock) {
  link.localTime.Year = 2027;
  link.localTime.Month = 12;
  link.localTime.Day = 31;
  link.localTime.Hour = 23;
  link.localTime.Minute = 59;
  link.localTime.Second = 58;
  bus.answer = [](ScriptedLink& l, const std::string& line) {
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
    if (line == "STAT?") l.Answer({0x81, 0x00, 0x7F, 0x0D}, 5);
    if (line == "TEMP:UNIT?") l.Answer(Bytes("F,\r\n"), 5);
  };
  uint8_t status[4] = {};
  family_i::LineLink().model = 0;
  ASSERT_EQ(1, family_i::ReadStatus(link, status));
  EXPECT_EQ((std::vector<uint8_t>{0x81, 0x00, 0x7F, 0x0D}), std::vector<uint8_t>(status, status + 4));
  const char* const units[] = {"C", "F"};
  int index = -1;
  EXPECT_EQ(1, family_i::QueryTextChoice(link, "TEMP:UNIT?", units, 2, &index));
  EXPECT_EQ(1, index);
  const char* const wires[] = {"2", "4"};
  EXPECT_EQ(0, family_i::QueryTextChoice(link, "TEMP:UNIT?", wires, 2, &index));
  EXPECT_EQ(-1, index);
  bus.answer = [](ScriptedLink& l, const std::string&) { l.Answer(Bytes("0aF3c1\r\n"), 5); };
  family_i::LineLink().model = 1;
  ASSERT_EQ(1, family_i::ReadStatus(link, status));
  EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xF3, 0xC1}), std::vector<uint8_t>(status, status + 3));
}

}  // namespace
