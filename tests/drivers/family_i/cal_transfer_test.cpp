/*
 * Drives the read-in and the sending of a calibrator's setup over a scripted line and checks both
 * the tables and the exact lines sent. LineInstruments plays the far end: it gathers the driver's
 * bytes into lines, keeps track of the selected address and answers for the instrument there, or
 * stays silent. A read-in turns replies into table entries; a send turns entries into commands.
 * The driver's state is global, so the fixture resets link, tables and dialog before each test,
 * and a change of model has to reach the setup, the tables and the link alike.
 */
#include "drivers/family_i/portable/cal_transfer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drivers/family_i/portable/cal_tables.h"
#include "drivers/family_i/portable/line_commands.h"
#include "tests/drivers/family_i/fake_setup_meter.h"
#include "tests/protocols/scripted_link.h"

namespace {

using namespace family_i;

// Text instruments on a scripted line, written from the line protocol:
// "ADDR n" selects one (it answers "OK"), a query gets its reply line, a
// command "OK". The 74C answers "STAT?" with four raw bytes.
struct LineInstrument {
  // A query without an entry is answered with commandAnswer, so silence needs an entry with an
  // empty text.
  std::map<std::string, std::string> replies;  // query -> reply line ("" silence)
  std::string status;                          // raw STAT? answer of a 74C
  std::string commandAnswer = "OK";
};

struct LineInstruments {
  std::map<int, LineInstrument> at;
  std::vector<std::string> lines;
  int selected = 0;
  std::string pending;
  void Attach(ScriptedLink& link) {
    // The callback keeps this object's address, so the object must stay in place as long as the
    // link is used.
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      pending.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
      size_t end;
      // Bytes may arrive in pieces or as several lines at once: complete lines are taken out one
      // by one, and an unfinished rest waits in pending for the next call.
      while ((end = pending.find("\r\n")) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        lines.push_back(line);
        Answer(l, line);
      }
    };
  }
  void Answer(ScriptedLink& l, const std::string& line) {
    auto say = [&l](const std::string& text) { l.Answer(std::vector<uint8_t>(text.begin(), text.end()), 5); };
    if (line.rfind("ADDR ", 0) == 0) {
      // The address is noted even when nothing answers there, so the lines that follow meet
      // silence too, until another "ADDR".
      selected = std::stoi(line.substr(5));
      if (at.count(selected)) say("OK\r\n");
      return;
    }
    const auto it = at.find(selected);
    if (it == at.end()) return;
    LineInstrument& in = it->second;
    // Only an instrument with a raw status takes this way; a 73I leaves status empty and has its
    // "STAT?" answered as text from replies.
    if (line == "STAT?" && !in.status.empty()) {
      say(in.status + "\r\n");
      return;
    }
    const auto reply = in.replies.find(line);
    if (reply != in.replies.end()) {
      if (!reply->second.empty()) say(reply->second + "\r\n");
      return;
    }
    say(in.commandAnswer + "\r\n");
  }
  // The lines after the last "ADDR" selection of an address, without the
  // clock and battery queries.
  std::vector<std::string> Sent() const {
    // Just "ADDR 0" is left out; the selections of other addresses stay, so the expected lists
    // begin with a line such as "ADDR 6".
    std::vector<std::string> out;
    for (const std::string& s : lines)
      if (s != "ADDR 0") out.push_back(s);
    return out;
  }
};

LineInstrument A74C() {
  LineInstrument in;
  // The length is given because the status contains zero bytes; built from the literal alone, the
  // string would end after two bytes.
  in.status = std::string("\x01\x03\x00\x00", 4);  // zero on, dual display
  in.replies = {{"RATE?", "00:00:05"},
                {"WIRE?", "4"},
                {"TEMP:COMP?", "EXT"},
                {"TEMP:UNIT?", "F"},
                {"TEMP:R_L?", "0.123E+2"},
                {"TEMP:EREF?", "0.68E+2"},
                {"SET?", "R 25 ISINK"},
                {"READ:RAMP", "ISINK 0-24, 0.4E+1, 0.2E+2, 5, 10, 0.15E+2, REP"},
                {"READ:INT", "TEMPERATURE K, -0.1E+3, 0.5E+3, 0.5E+1, 0.3E+1, AUTO"},
                {"OUT?", "0.012"},
                {"BATT?", "0.75E+1"},
                {"TIME?", "12:34:56"},
                {"DATE?", "3.3.5"},
                {"IDN?", "QVL 74C calibrator,SW:1.20"}};
  return in;
}

LineInstrument A73I(const std::string& idn) {
  LineInstrument in;
  in.replies = {{"STAT?", "001000"}, {"RATE?", "SAMPL"},    {"TEMP:UNIT?", "C"},
                {"TEMP:R_L?", "0"},  {"SET?", "RMili 0.25E+0 250V VDC"}, {"IDN?", idn}};
  return in;
}

class CalTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLineLink();
    RestoreCalibratorTables();
    SelectCalModel(kModel74C);
    ResetCalibratorSetup();
    CalDialog() = CalDialogModel();
    CalibratorSetup().ui = &ui;
    line.Attach(link);
    bus.link = &link;
  }
  void TearDown() override { CalibratorSetup().ui = nullptr; }
  void Model(int model) {
    CalibratorSetup().model = model;
    SelectCalModel(model);
    LineLink().model = model;
    ResetCalibratorSetup();
  }
  // Fills the dialog as a search would. selected is an index into the addresses, not an address;
  // one past the found addresses means no selection.
  void Found(std::vector<int> addresses, int selected = 0) {
    CalDialogModel& m = CalDialog();
    m.count = 0;
    for (int a : addresses) m.addresses[m.count++] = static_cast<uint8_t>(a);
    m.selected = selected;
  }
  CalParamEntry& Main(int e) { return CalEntry(kCalMainTable, e); }
  CalParamEntry& Sensor(int e) { return CalEntry(kCalSensorTable, e); }
  CalParamEntry& Ramp(int e) { return CalEntry(kCalRampTable, e); }
  CalParamEntry& Interval(int e) { return CalEntry(kCalIntTable, e); }

  RecordingUi ui;
  ScriptedLink link;
  LineInstruments line;
  CalBus bus;
};

TEST_F(CalTransfer, ReadInOfA74C) {
  line.at[4] = A74C();
  Found({4});
  ASSERT_EQ(1, ReadCalibratorSetup(bus));
  EXPECT_EQ(1, Main(k74Zero).value);
  EXPECT_EQ(2, Main(k74SDMode).value);
  EXPECT_EQ(3, Main(k74Rate).value);
  EXPECT_EQ(1, Main(k74WMode).value);
  EXPECT_EQ(1, Sensor(k74ReferenceMode).value);
  EXPECT_EQ(1, Sensor(k74Unit).value);
  EXPECT_EQ(123, Sensor(k74LeadResistance).value);
  EXPECT_EQ(680, Sensor(k74ExternalReference).value);
  // The 68.0 came in degrees F, so heldUnit has to follow the instrument's unit; otherwise the
  // next planning would convert a value that is already right.
  EXPECT_EQ(1, CalibratorSetup().heldUnit);  // the instrument's unit
  EXPECT_EQ(2, Main(k74MMode).value);
  EXPECT_EQ(1, CalRanges(1).selected);       // 25 ohms: the 300 ohm range
  EXPECT_EQ(3, Main(k74OMMode).value);
  EXPECT_EQ(1200, Main(k74OValue).value);    // 0.012 A as 12.00 mA
  EXPECT_EQ(3, Ramp(kRampMMode).value);
  EXPECT_EQ(1, Ramp(kRampRep).value);
  EXPECT_EQ(400, Ramp(kRampBegin).value);
  EXPECT_EQ(2000, Ramp(kRampEnd).value);
  EXPECT_EQ(5, Ramp(kRampTime1).value);
  EXPECT_EQ(10, Ramp(kRampTime2).value);
  EXPECT_EQ(15, Ramp(kRampTime3).value);
  EXPECT_EQ(2, Interval(kIntMMode).value);
  EXPECT_EQ(7, Interval(kIntSensor).value);
  EXPECT_EQ(1, Interval(kIntAM).value);
  // -0.1E+3 is -100 degrees, held in hundredths, while the steps are held in tenths: 0.5E+1 gives
  // 50.
  EXPECT_EQ(-10000, Interval(kIntBegin).value);
  EXPECT_EQ(50000, Interval(kIntEnd).value);
  EXPECT_EQ(50, Interval(kIntSteps).value);
  EXPECT_EQ(3, Interval(kIntStepTime).value);
  EXPECT_EQ("7.5 V", ReadBatteryText(bus));
  EXPECT_EQ("12:34:56, T24012", ReadCalibratorClockText(bus, 0));
}

TEST_F(CalTransfer, RangesFromReportedFullScales) {
  line.at[4] = A74C();
  Found({4});
  // The second word of the "SET?" reply picks the range: 2500 ohms lie above range 1's 300 and
  // give range 2, and 3 V gives range 2 of table 0. 1e400 overflows and falls back to the
  // automatic range, like a word that is no number.
  struct Case {
    const char* settings;
    int function, table, range;
  } cases[] = {
      {"R 2500 VDC", 2, 1, 2},
      {"VDC 0.3E+1 VDC", 0, 0, 2},
      {"VDC ZZZ VDC", 0, 0, 0},       // no number: the automatic range
      {"FREQ 1e400 VDC", 7, 5, 0},
      {"NOPE 25 VDC", 0, 0, 3},       // an unknown word counts as function 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    line.at[4].replies["SET?"] = c.settings;
    ASSERT_EQ(1, ReadCalibratorSetup(bus));
    EXPECT_EQ(c.function, Main(k74MMode).value);
    EXPECT_EQ(c.range, CalRanges(c.table).selected);
  }
}

TEST_F(CalTransfer, BadRepliesFailTheReadIn) {
  struct Case {
    const char* query;
    std::string reply;
  } cases[] = {
      {"RATE?", "00:00:03"},                 // no word of the list
      {"TEMP:R_L?", "nan"},
      {"TEMP:R_L?", ""},                     // silence
      {"SET?", ""},
      {"READ:RAMP", "ISINK 0-24, 0.4E+1, 0.2E+2, 5, 10, 0.15E+2, TWICE"},
      {"READ:RAMP", "VOLTS 0.4E+1"},
      {"READ:INT", "U 0-15, 1, 2, 3"},
      {"RATE?", std::string(500, 'x')},      // longer than a reply line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + std::string(" ") + c.reply.substr(0, 20));
    line.at[4] = A74C();
    line.at[4].replies[c.query] = c.reply;
    Found({4});
    // The fake clock bounds the wait: silence or an overlong reply must end the read-in within
    // 20000 ticks instead of hanging it.
    const uint32_t start = link.now;
    EXPECT_EQ(0, ReadCalibratorSetup(bus));
    EXPECT_LT(link.now - start, 20000u);
  }
  // "OUT?" that is not a number reads as 0 without failing.
  line.at[4] = A74C();
  line.at[4].replies["OUT?"] = "---";
  EXPECT_EQ(1, ReadCalibratorSetup(bus));
  EXPECT_EQ(0, Main(k74OValue).value);
  // A number beyond its limits is not taken, and fails nothing.
  line.at[4].replies["TEMP:R_L?"] = "0.5E+3";
  EXPECT_EQ(1, ReadCalibratorSetup(bus));
  // The read before this one stored 123 here, so the 0 shows that a refused number does not leave
  // the earlier value standing.
  EXPECT_EQ(0, Sensor(k74LeadResistance).value);
}

TEST_F(CalTransfer, SendTo74CInItsOrder) {
  line.at[6] = A74C();
  Main(k74Rate).value = 12;
  Main(k74SDMode).value = 2;
  Main(k74Zero).value = 1;
  Main(k74WMode).value = 1;
  Main(k74MMode).value = 0;
  CalRanges(0).selected = 3;  // 30 V: dual display possible
  Main(k74OMMode).value = 3;
  PlanCalControls(kCalMainTable);
  StoreCalNumber(Main(k74OValue), 12);
  Ramp(kRampMMode).value = 2;
  Ramp(kRampSensor).value = 7;
  Ramp(kRampRep).value = 1;
  Ramp(kRampTime1).value = 5;
  // The limits of sensor K have to be in force before 100 is stored; function 0 would allow no
  // more than 15.
  PlanCalControls(kCalRampTable);
  StoreCalNumber(Ramp(kRampBegin), 20);
  StoreCalNumber(Ramp(kRampEnd), 100);
  Interval(kIntAM).value = 1;
  StoreCalNumber(Interval(kIntSteps), 5);
  StoreCalNumber(Interval(kIntEnd), 1.5);
  Sensor(k74ReferenceMode).value = 1;
  StoreCalNumber(Sensor(k74LeadResistance), 12.3);
  StoreCalNumber(Sensor(k74ExternalReference), -5);
  ASSERT_EQ(1, SendCalibratorSetup(bus, 6));
  // The two programs go first, then mode and source, the measuring range, and the remaining
  // settings. Numbers are written as a mantissa below 1 with an exponent, and zero as a plain 0.
  // The output of 12.00 mA goes out in amperes as 0.12E-1.
  EXPECT_EQ((std::vector<std::string>{
                "ADDR 6",
                "SET:RAMP:FUNC T, TYPE K, START 0.2E+2, END 0.1E+3, T1 0.5E+1, T2 0, T3 0,REPT",
                "SET:INT:FUNC U,RANG 0.15E+2, START 0, END 0.15E+1, NUMS 0.5E+1, T1 0.1E+1,AUTO",
                "MODE:DUAL",
                "SOUR:CURR:ISINK,RANG 0-24,VAL 0.12E-1",
                "SENS:Volt:DC:Range 0.3E+2",
                "SET:RATE SAMPL",
                "MODE:DUAL",
                "ZERO:ON",
                "SET:WIRE 4",
                "SET:TEMP:COMP EXT",
                "SET:TEMP:UNIT C",
                "SET:TEMP:R_L 0.123E+2",
                "SET:TEMP:EREF -0.5E+1",
            }),
            line.Sent());
}

TEST_F(CalTransfer, WhatEachFunctionSends) {
  // sdMode 0 only measures and sends no "SOUR:" line; 1 only supplies. Range 0 gives AUTO for AC
  // voltage, whose table has an automatic range; range 6 of the resistance table is 30 megohms,
  // sent as 0.3E+8.
  struct Case {
    int sdMode, function, table, range;
    const char* sens;  // the measuring line, "" none
  } cases[] = {
      {0, 1, 0, 0, "SENS:Volt:AC:AUTO"},
      {0, 2, 1, 6, "SENS:RES:Range 0.3E+8"},
      {0, 4, 3, 0, "SENS:SHORT"},
      {0, 5, 6, 1, "SENS:DIODE:Range 0.15E+2"},
      {0, 7, 5, 2, "SENS:FREQ:Range 0.3E+4, VOLT:RANG 0.3E+3"},
      {0, 8, 7, 0, "SENS:TEMP:RTD PT100"},
      {0, 10, 8, 1, "SENS:Curr:AC:Range 0.3E-2"},
      {1, 0, 0, 0, ""},  // a source alone measures nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    line.at[6] = A74C();
    line.lines.clear();
    Main(k74SDMode).value = c.sdMode;
    Main(k74MMode).value = c.function;
    CalRanges(c.table).selected = static_cast<int16_t>(c.range);
    ASSERT_EQ(1, SendCalibratorSetup(bus, 6));
    std::string sens;
    for (const std::string& s : line.lines)
      if (s.rfind("SENS:", 0) == 0) sens = s;
    EXPECT_EQ(c.sens, sens);
    bool source = false;
    for (const std::string& s : line.lines) source = source || s.rfind("SOUR:", 0) == 0;
    EXPECT_EQ(c.sdMode != 0, source);
  }
}

TEST_F(CalTransfer, DualDisplayNeedsItsRanges) {
  line.at[6] = A74C();
  Main(k74SDMode).value = 2;
  Main(k74MMode).value = 2;
  // The result is 1 although nothing was sent: a function that does not allow the dual display
  // ends with a warning, not with a failure. A caller cannot take 1 as proof that the instrument
  // was set.
  EXPECT_EQ(1, SendCalibratorSetup(bus, 6));
  EXPECT_TRUE(line.lines.empty());
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("T24515", ui.warnings[0]);
  EXPECT_EQ(24506, ui.captions[0]);
  // DC current in its range 2 is fine.
  Main(k74MMode).value = 9;
  CalRanges(8).selected = 2;
  EXPECT_EQ(1, SendCalibratorSetup(bus, 6));
  EXPECT_FALSE(line.lines.empty());
}

TEST_F(CalTransfer, The73IByItsFirmware) {
  Model(kModel73I);
  // A reply without a numeric version, or from a 74C, fails the send. Rate and zero go out to 4.2
  // but not to 4.1, and 4.199 has to count as new enough although it is smaller than 4.2 as a
  // decimal fraction.
  struct Case {
    std::string idn;
    int result;
    bool rateAndZero;
  } cases[] = {
      {"QVL 73I multimeter,SW:4.1", 1, false},
      {"QVL 73I multimeter,SW:4.2", 1, true},
      {"QVL 73I multimeter,SW:4.199", 1, true},
      {"QVL 73I multimeter", 0, false},
      {"QVL 73I multimeter,SW:beta", 0, false},
      {"QVL 74C calibrator,SW:4.2", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idn);
    line.at[2] = A73I(c.idn);
    line.lines.clear();
    EXPECT_EQ(c.result, SendCalibratorSetup(bus, 2));
    bool rate = false, zero = false;
    for (const std::string& s : line.lines) {
      rate = rate || s.rfind("SET:RATE ", 0) == 0;
      zero = zero || s.rfind("ZERO:", 0) == 0;
    }
    EXPECT_EQ(c.rateAndZero, rate);
    EXPECT_EQ(c.rateAndZero, zero);
  }
  // The 4.2 firmware's lines in order; a refused zero line is no failure.
  line.at[2] = A73I("QVL 73I,SW:4.2");
  // The refused line is sent a second time, which is why "ZERO:OFF" stands twice in the expected
  // list, and the send goes on after it.
  line.at[2].replies["ZERO:OFF"] = "ERROR";
  line.lines.clear();
  Main(k73Rate).value = 2;
  EXPECT_EQ(1, SendCalibratorSetup(bus, 2));
  EXPECT_EQ((std::vector<std::string>{"ADDR 2", "IDN?", "SENS:Volt:DC:AUTO", "SET:RATE 00:00:02", "ZERO:OFF",
                                      "ZERO:OFF", "SET:TEMP:UNIT C", "SET:TEMP:R_L 0"}),
            line.Sent());
}

TEST_F(CalTransfer, The73IHighResistanceFunctions) {
  Model(kModel73I);
  line.at[2] = A73I("qvl 73m meter,sw:4.3");
  // Function 6 needs the "qvl 73i".
  Main(k73MMode).value = 6;
  EXPECT_EQ(0, SendCalibratorSetup(bus, 2));
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("T24517", ui.warnings[0]);
  ui.texts[24517] = "The meter at address %d is no 73I.";
  SendCalibratorSetup(bus, 2);
  EXPECT_EQ("The meter at address 2 is no 73I.", ui.warnings[1]);
  for (const std::string& s : line.lines) EXPECT_NE(0u, s.rfind("SENS:", 0)) << s;
  // Functions 2, 4 and 6 ask first; No sends nothing further.
  line.at[2] = A73I("QVL 73I meter,SW:4.3");
  Main(k73RHVolt).value = 2;
  ui.answer = false;
  line.lines.clear();
  EXPECT_EQ(0, SendCalibratorSetup(bus, 2));
  EXPECT_EQ((std::vector<std::string>{"T24516"}), ui.questions);
  // The meter is identified before the user is asked, so these two lines are on the wire even
  // after a No.
  EXPECT_EQ((std::vector<std::string>{"ADDR 2", "IDN?"}), line.Sent());
  ui.answer = true;
  line.lines.clear();
  EXPECT_EQ(1, SendCalibratorSetup(bus, 2));
  EXPECT_EQ("SENS:RES:HVOLT 250V", line.Sent()[2]);
  // Function 4 switches the terminals first.
  Main(k73MMode).value = 4;
  CalRanges(3).selected = 1;
  line.lines.clear();
  EXPECT_EQ(1, SendCalibratorSetup(bus, 2));
  EXPECT_EQ("SENS:TERMOC:Range 0.3E+0", line.Sent()[2]);
  EXPECT_EQ("SENS:RES:Range 0.3E+0,TERMOC", line.Sent()[3]);
}

TEST_F(CalTransfer, ReadInOfA73I) {
  Model(kModel73I);
  line.at[2] = A73I("QVL 73I,SW:4.3");
  Found({2});
  ASSERT_EQ(1, ReadCalibratorSetup(bus));
  EXPECT_EQ(12, Main(k73Rate).value);
  EXPECT_EQ(0, Main(k73Zero).value);
  // "RMili" is function 3; status bit 4 of the second byte makes it 4.
  EXPECT_EQ(4, Main(k73MMode).value);
  EXPECT_EQ(2, Main(k73RHVolt).value);
  EXPECT_EQ(1, CalRanges(3).selected);
  // "001000" reads as the bytes 00 10 00, and hexadecimal 10 is bit 4. With all zeros the same
  // "RMili" stays function 3.
  line.at[2].replies["STAT?"] = "000000";
  ASSERT_EQ(1, ReadCalibratorSetup(bus));
  EXPECT_EQ(3, Main(k73MMode).value);
  line.at[2].replies["STAT?"] = "0X";  // too short
  EXPECT_EQ(0, ReadCalibratorSetup(bus));
}

TEST_F(CalTransfer, BatteryTexts) {
  line.at[4] = A74C();
  Found({4});
  // Readings are held within 0 to 20 and rounded to one decimal, so 9.96 shows 10.0. An
  // overflowing number counts as very large and shows 20.0, while a reply that is no number, or
  // none at all, shows dashes.
  struct Case {
    const char* reply;
    const char* shown;
  } cases[] = {{"25", "20.0 V"}, {"-3", "0.0 V"},       {"abc", "- - - -"}, {"nan", "- - - -"},
               {"1e400", "20.0 V"}, {"", "- - - -"},    {"9.96", "10.0 V"}};
  for (const Case& c : cases) {
    line.at[4].replies["BATT?"] = c.reply;
    EXPECT_EQ(c.shown, ReadBatteryText(bus)) << c.reply;
  }
  CalBus demo;
  demo.demonstration = true;
  EXPECT_EQ("- - - -", ReadBatteryText(demo));
}

TEST_F(CalTransfer, ServicesOfTheWindow) {
  line.at[4] = A74C();
  Found({4});
  // 5 March 2003 goes out as day, month and two-digit year.
  link.localTime = {2003, 3, 5, 14, 7, 9, 0, 3, 0};
  EXPECT_EQ(1, SetCalibratorClock(bus));
  EXPECT_EQ(1, ClearCalibratorMemory(bus));
  EXPECT_EQ(1, StartStopProgram(bus, 2));
  // 6 is no program: the call fails before it selects the instrument and leaves no line in the
  // list below.
  EXPECT_EQ(0, StartStopProgram(bus, 6));
  EXPECT_EQ((std::vector<std::string>{"ADDR 4", "SET:TIME 14:07:09", "SET:DATE 05.03.03", "ADDR 4", "DEL:MEM",
                                      "ADDR 4", "STRT:INT"}),
            line.Sent());
  // A busy instrument ends an operation with its warning.
  int busy = 0;
  // The lambda captures nothing, so it reaches the local counter through a static pointer. The
  // warning is taken out again below, before the counter goes out of scope.
  static int* count = &busy;
  LineLink().busyWarning = [] { ++*count; };
  line.at[4].commandAnswer = "measurement in progress";
  EXPECT_EQ(0, ClearCalibratorMemory(bus));
  EXPECT_EQ(1, busy);
  LineLink().busyWarning = nullptr;
  // Demonstration mode and no selection: no traffic.
  line.lines.clear();
  CalBus demo;
  demo.demonstration = true;
  EXPECT_EQ(1, SetCalibratorClock(demo));
  EXPECT_EQ(0, ClearCalibratorMemory(demo));
  EXPECT_EQ(0, StartStopProgram(demo, 0));
  EXPECT_EQ(1, SendCalibratorSetup(demo, 3));
  EXPECT_EQ(1, ReadCalibratorSetup(demo));
  // One address was found, so index 3 selects nothing. Setting the clock then still returns 1, but
  // clearing the memory returns 0.
  CalDialog().selected = 3;
  EXPECT_EQ(1, SetCalibratorClock(bus));
  EXPECT_EQ(0, ClearCalibratorMemory(bus));
  EXPECT_TRUE(line.lines.empty());
  ASSERT_EQ(2, FindCalibrators(demo));
  EXPECT_EQ(3, CalDialog().addresses[0]);
  EXPECT_EQ(7, CalDialog().addresses[1]);
}

TEST_F(CalTransfer, SendToAllAndTheWindowsStates) {
  line.at[3] = A74C();
  line.at[9] = A74C();
  Found({3, 5, 9});
  // Nothing answers at address 5, so the whole run reports 0, yet address 9 after it must still be
  // served.
  EXPECT_EQ(0, SendCalibratorSetupToAll(bus));
  int selections = 0;
  for (const std::string& s : line.lines) selections += s == "ADDR 9";
  EXPECT_EQ(1, selections);
  // The selection 7 is past the three entries, so the box falls back to the last one, index 2.
  CalDialog().selected = 7;
  const CalAddressBox box = FillCalAddressBox();
  EXPECT_EQ((std::vector<std::string>{"3", "5", "9"}), box.entries);
  EXPECT_EQ(2, box.selected);
  std::map<int, bool> states;
  CalDialog().state = kCalShowsFile;
  for (const auto& s : CalControlStates()) states[s.first] = s.second;
  EXPECT_TRUE(states[1602]);
  EXPECT_FALSE(states[1603]);
  EXPECT_FALSE(states[1604]);
  EXPECT_TRUE(states[1605]);
  EXPECT_TRUE(states[1614]);
  EXPECT_TRUE(states[1620]);
}

}  // namespace
