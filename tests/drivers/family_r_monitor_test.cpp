// Family R live reading: function table, ranges, value strings, MONITOR.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/family_r/vxl_monitor.h"
#include "tests/drivers/fake_vxl_meter.h"

using vt_test::FakeMeter;

namespace {

// MonitorDevices writes its results into these member arrays: values has ten slots of 20
// characters, one per request, and the other arrays carry the channels. Monitor() refills just
// values before a call. The rest keeps what an earlier call left, so look at entries that the
// latest call is known to write.
class VxlMonitorTest : public vt_test::VxlFixture {
 protected:
  char values[10][20];
  int32_t available[10][32];
  int32_t codes[10];
  char names[10][32][32];
  double numbers[32];
  int32_t kinds[32];

  // devices and subs are read in pairs, and just the size of devices is passed on, so both lists
  // need the same length. The 'Q' fill tells a slot that was never touched ('Q') from one that was
  // set to an empty string.
  int Monitor(std::vector<int32_t> devices, std::vector<int32_t> subs) {
    memset(values, 'Q', sizeof values);
    return MonitorDevices(static_cast<int>(devices.size()), devices.data(), subs.data(), &values[0][0],
                          &available[0][0], codes, &names[0][0][0], numbers, kinds);
  }
};

// The order of the function table matters: "VAC" is also a prefix of "VACDC", so the longer name
// has to be tried first to get 1 and not 2. The match is case sensitive, which is why "vdc" gives
// -1.
TEST(VxlFunctions, FirstPrefixWinsAndRangesFollowTheThreshold) {
  EXPECT_EQ(FindMeasFunction("VACDC,6.000E0"), 1);
  EXPECT_EQ(FindMeasFunction("VAC,6.000E0"), 2);
  EXPECT_EQ(FindMeasFunction("TEMP_F"), 11);
  EXPECT_EQ(FindMeasFunction("vdc"), -1);
  struct Case {
    const char* text;
    int model;
    int range;
  } cases[] = {
      {"VAC,0.3000E1", 3, 1},  // 10 x 0.31 = 3.1 is not below 3.0
      {"VAC,0.3200E1", 3, 2},  // 3.2 is above 3.1
      {"VAC,0.3200E1", 4, 1},  // 6.1 for the wider models
      {"0.125000E2", 3, 2},
      {"dB,6.0E0", 3, 2},      // "dB," always range 2 (2 + 0.31 x 100 > 6)
      {"-0.5E-1", 3, 0},       // the magnitude counts
      {"VAC,3.0", 3, 1000},    // no exponent
      {"VAC,3.0E", 3, 1000},
      {"VAC,3.0E+x", 3, 1000},
      {"VAC,3.0E99", 3, 1000},
  };
  // The range is the exponent, plus one when the magnitude is not below the threshold. For
  // "-0.5E-1" on model 3 the threshold is 0.1 x 0.31 = 0.031; 0.05 lies above it, so -1 becomes 0.
  // A text without a usable exponent gives 1000.
  for (const Case& c : cases) EXPECT_EQ(GetRange(c.text, c.model), c.range) << c.text << " " << c.model;
}

TEST(VxlValueStrings, MantissaExponentAndCodes) {
  const MeasFunction& vac = MeasFunctionAt(2);
  char out[kValueStringSize];
  // The three letters after '#' are codes: '@' plus function 2 is B, 'A' plus model 3 is D, 'd'
  // plus range 1 is e. Negative ranges go down from d, so -1 is c.
  FormValueString("0.2500E+01", 1, 1, 3, vac, out);
  EXPECT_STREQ(out, "0.2500E01#BDe");
  FormValueString("-1.5E-1", 1, -1, 3, vac, out);
  EXPECT_STREQ(out, "-1.5E-1#BDc");
  FormValueString("1.5E3", 1, 1, 3, vac, out);  // the range follows a larger exponent
  EXPECT_STREQ(out, "1.5E03#BDg");
  // An exponent this large is not clamped: the whole string becomes empty, codes included, just as
  // for empty input. "OL" differs, as it loses its number but keeps the codes.
  FormValueString("1.5E60", 1, 1, 3, vac, out);
  EXPECT_STREQ(out, "");
  FormValueString("", 1, 1, 3, vac, out);
  EXPECT_STREQ(out, "");
  FormValueString("OL", 1, 1, 3, vac, out);
  EXPECT_STREQ(out, "#BDe");
  FormValueString("1.2E-12", 9, 1, 3, MeasFunctionAt(10), out);  // capacitance: exponent + 9
  EXPECT_STREQ(out, "1.2E-3#JDe");
  FormValueString("123456789012345E1", 1, 1, 3, vac, out);  // cut to 19 characters
  EXPECT_EQ(strlen(out), 4u + 10u);
  char field[20] = "12.5";
  // The field is rewritten in place and can grow: "-0.00125" has 8 characters and becomes 12, so
  // the buffer must have room for the normalized form. Text that is no number stays as it is.
  NormalizeField(field, sizeof field);
  EXPECT_STREQ(field, "0.125000E2");
  strcpy(field, "-0.00125");
  NormalizeField(field, sizeof field);
  EXPECT_STREQ(field, "-0.125000E-2");
  strcpy(field, "OL");
  NormalizeField(field, sizeof field);
  EXPECT_STREQ(field, "OL");
}

TEST_F(VxlMonitorTest, DemonstrationModeDeliversFiveFixedValues) {
  VxlLink().PortCode = -1;
  ScanDevicePorts();
  EXPECT_EQ(MonitorDevices(0, nullptr, nullptr, nullptr, &available[0][0], codes, &names[0][0][0], numbers, kinds),
            5);
  // A code is 32 x device + sub-channel, so sub-channel 0 of devices 0 to 4 gives 0, 32, 64, 96
  // and 128.
  EXPECT_EQ(std::vector<int>(codes, codes + 5), std::vector<int>({0, 32, 64, 96, 128}));
  EXPECT_EQ(available[4][0], 1);
  EXPECT_EQ(available[5][0], 0);
  EXPECT_STREQ(names[0][0], "#1");
  // Device 6 is inside the ten device rows but not present, so its slot is emptied. An index
  // outside the arrays, such as 12 in the next test, leaves the slot untouched instead.
  EXPECT_EQ(Monitor({1, 0, 6}, {0, 0, 0}), 2);
  // The ranges are those the meter's own rule gives for these values (10.1
  // is above 0.61 x 10, 0.102 above 0.61 x 0.1), so that both read as
  // values, not as overloads.
  EXPECT_STREQ(values[0], "-1.02E-1#DEd");
  EXPECT_STREQ(values[1], "1.01E1#AEf");
  EXPECT_STREQ(values[2], "");
}

TEST_F(VxlMonitorTest, SingleValueReadingAndIgnoredRequests) {
  FakeMeter meter;
  meter.Answers["CLIP?"] = "1:1";
  meter.Answers["SET?"] = "VAC,0.3000E1";
  meter.Answers["VAL?"] = "0.2500E+01";
  ASSERT_EQ(Scan({&meter}), 1);
  EXPECT_EQ(Monitor({0, 12, 0, -1, 0}, {0, 0, 40, 0, -3}), 1);
  EXPECT_STREQ(values[0], "0.2500E01#BDe");
  // Requests for device 12, sub-channel 40 and negative indexes leave their
  // slots as they were.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(values[i][0], 'Q') << i;
  EXPECT_EQ(available[0][0], 1);
  EXPECT_STREQ(names[0][0], "U AC");
  EXPECT_DOUBLE_EQ(numbers[0], 2.5);
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(kinds[1], 48);
  // More than ten requests: the first ten count.
  std::vector<int32_t> many(40, 0), subs(40, 0);
  // The result counts delivered channels, not requests: forty requests for the same sub-channel
  // still give 1. Without the cut to ten, the call would write past the ten slots of values.
  EXPECT_EQ(Monitor(many, subs), 1);
  // A question that fails ends the call with 0.
  meter.Silent = true;
  EXPECT_EQ(Monitor({0}, {0}), 0);
}

TEST_F(VxlMonitorTest, ValueAndFunctionInOneReplyClampOnlyWithARangePair) {
  // Model 9 reads "VAL:F?". Functions whose range pair is 0, 0 (conductance,
  // mains, power ...) keep the range of the value; voltage keeps -2..4.
  FakeMeter meter;
  meter.Identity = "MAKER,RV,RV420,SW: 1.00";
  ASSERT_EQ(Scan({&meter}), 1);
  struct Case {
    const char* reply;
    const char* want;
  } cases[] = {
      {"0.5000E-01,COND", "0.5000E-1#ZJc"},
      {"0.2300E+03,MAINS", "0.2300E03#[Jg"},
      {"0.5000E-03,VDC", "0.5000E-3#AJb"},  // range -3 clamped to -2
  };
  // Range -1 of 0.05 gives c and the clamped -2 gives b. Function letters run on past Z: 27 is
  // '['.
  for (const Case& c : cases) {
    meter.Answers["VAL:F?"] = c.reply;
    EXPECT_EQ(Monitor({0}, {0}), 1) << c.reply;
    EXPECT_STREQ(values[0], c.want) << c.reply;
  }
}

TEST_F(VxlMonitorTest, TemperatureUnitAndUnknownFunction) {
  FakeMeter meter;
  meter.Answers["CLIP?"] = "1:1";
  meter.Answers["SET?"] = "TEMP,1.0E2";
  meter.Answers["TEMP:UNIT?"] = "F";
  meter.Answers["VAL?"] = "0.7210E+02";
  ASSERT_EQ(Scan({&meter}), 1);
  EXPECT_EQ(Monitor({0}, {0}), 1);
  EXPECT_STREQ(values[0], "0.7210E02#LDg");
  meter.Answers["TEMP:UNIT?"] = "K";
  EXPECT_EQ(Monitor({0}, {0}), 0);
  // A reading that fails after the request was accepted clears the slot, so no old value remains
  // in it.
  EXPECT_STREQ(values[0], "");
  meter.Answers["SET?"] = "XYZ";
  EXPECT_EQ(Monitor({0}, {0}), 0);
}

TEST_F(VxlMonitorTest, EnergyLoggerPowerAndHarmonics) {
  FakeMeter meter;
  meter.Identity = "MAKER,LOGGER,RV610,SW: 2.05";
  meter.Answers["CLIP?"] = "1:1";
  meter.Answers["SET?"] = "PWR,1.0E3";
  meter.Answers["VAL:PWR?"] = "125.5,130,20,0.95,230.1,0.545";
  meter.Answers["VAL:E?"] = "1000,1100,50";
  ASSERT_EQ(Scan({&meter}), 1);
  // The six numbers of VAL:PWR? become sub-channels 0 to 5 and the three of VAL:E? follow as 6 to
  // 8, which makes 9. Sub-channel 3 is therefore 0.95 and 8 is 50.
  EXPECT_EQ(Monitor({0, 0, 0}, {0, 3, 8}), 9);
  EXPECT_STREQ(values[0], "0.125500E03#\\Lg");
  EXPECT_STREQ(values[1], "0.950000E00#gLe");  // PF, range clamped to 1
  EXPECT_STREQ(values[2], "0.500000E02#jLf");
  EXPECT_STREQ(names[0][5], "I");
  EXPECT_EQ(kinds[5], 5);

  std::string dist, eff;
  for (int i = 0; i < 16; ++i) {
    dist += (i ? "," : "") + std::to_string(i + 1) + ".5";
    eff += (i ? "," : "") + std::to_string(100 + i);
  }
  meter.Answers["SET?"] = "HARM_VOLT,1.0E2";
  meter.Answers["VAL:HARM:DIST?"] = dist;
  meter.Answers["VAL:HARM:EFF?"] = eff;
  // The distortion list fills entries 0 to 15 and the effective values 16 to 31, so numbers[31] is
  // 100 + 15. The two lists share no number, so a swap would show.
  ASSERT_EQ(MonitorFft(0, numbers, kinds), 1);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(kinds[k], k < 16 ? 33 : 29) << k;
  EXPECT_DOUBLE_EQ(numbers[3], 4.5);
  EXPECT_DOUBLE_EQ(numbers[31], 115);
  EXPECT_EQ(MonitorFft(1, numbers, kinds), 0);
  EXPECT_EQ(MonitorFft(-1, numbers, kinds), 0);
  // Sub-channel 0 and the odd ones below 16 count.
  EXPECT_EQ(Monitor({0}, {17}), 9);
  EXPECT_STREQ(names[0][0], "U%-THD");
  EXPECT_STREQ(names[0][17], "U-H01");
  EXPECT_EQ(codes[8], 15);
}

TEST_F(VxlMonitorTest, TwoValueReadingsOfTheLoggers) {
  FakeMeter meter;
  meter.Identity = "MAKER,LOGGER 2,RV620,SW: 1.00";
  meter.Answers["CLIP?"] = "1:1";
  meter.Answers["SET?"] = "FREQ_AC,1.0E3";
  meter.Answers["VAL:L?"] = "50.01, 230.5, FREQ_V, 1000";
  ASSERT_EQ(Scan({&meter}), 1);
  EXPECT_EQ(Monitor({0, 0}, {0, 1}), 2);
  EXPECT_STREQ(names[0][1], "Freq U AC");
  EXPECT_EQ(kinds[1], 1);
  // The h stands for range 4, which follows from the 1000 range: 1000 is above 0.61 x 1000. The
  // value 50.01 alone would give range 2, an f.
  EXPECT_STREQ(values[0], "0.500100E02#GMh");
  EXPECT_STREQ(values[1], "0.230500E03#BMg");
  // The third field names the function of the second value. An unknown name there fails the whole
  // reading, even though the first value is good; an empty field, as with VAC below, is accepted.
  meter.Answers["VAL:L?"] = "50.01, 230.5, FREQ_X, 1000";
  EXPECT_EQ(Monitor({0}, {0}), 0);
  meter.Answers["SET?"] = "VAC,3.0E2";
  meter.Answers["VAL:L?"] = "230.5, 50.0, , 300";
  EXPECT_EQ(Monitor({0, 0}, {0, 1}), 2);
  EXPECT_STREQ(names[0][1], "U AC Hz");
  EXPECT_EQ(kinds[1], 6);
  // Model 12's dB reading names its voltage by the coupling.
  meter.Answers["SET?"] = "DB_ACDC,1.0E1";
  meter.Answers["VAL:L?"] = "-3.5, 0.5, , 0";
  EXPECT_EQ(Monitor({0, 0}, {0, 1}), 2);
  EXPECT_STREQ(names[0][1], "dB U ACDC");
  EXPECT_EQ(kinds[1], 2);
}

TEST_F(VxlMonitorTest, DetectNumbersTheMeters) {
  FakeMeter a, b;
  b.Address = 4;
  ASSERT_EQ(Scan({&a, &b}), 2);
  uint8_t out[10] = {};
  EXPECT_EQ(DetectDevices(out), 2);
  // The numbers count the meters from 1 and are not bus addresses: b answers at address 4 but is
  // reported as 2.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

}  // namespace
