// Family R settings model: mode patterns, number texts, mode commands, reading
// a meter's settings and sending them back, and the single device commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drivers/family_r/vxl_device_commands.h"
#include "drivers/family_r/vxl_settings.h"
#include "tests/drivers/fake_vxl_setup.h"

using vt_test::SettingsMeter;

namespace {

// A missing key is recorded as a failure, and the fallback to descriptor 0 keeps the returned
// reference valid, so the remaining rows of a table still run.
const ParamDescriptor& Param(const char* key, int model) {
  int index = VxlParamIndex(key, model);
  EXPECT_GE(index, 0) << key << " on model " << model;
  return VxlParam(index >= 0 ? index : 0);
}

// The index depends on the model now in the shared settings, so Model has to be set before this is
// called. An unknown key gives a static dummy: writing to it changes no setting, and it keeps the
// written number for the next unknown key.
int32_t& Value(const char* key) {
  static int32_t none = 0;
  int index = VxlParamIndex(key, VxlSettingsModel().Model);
  return index >= 0 ? VxlSettingsModel().Values[index] : none;
}

std::string SetText(const char* key, int model, int32_t value) {
  char out[64];
  FormatSetValue(Param(key, model), value, out, sizeof out);
  return out;
}

// What a model-11 meter answers to the questions of the six groups.
std::map<std::string, std::string> Model11Answers() {
  // The map is returned by value, so a test can change or erase answers in its meter's store
  // without touching those of another. Some texts are off the parameter's grid on purpose of the
  // checks below: 257 for MAINS:TRANS:LIMIT? is read as 250.
  return {{"SET?", "VAC,0.6000E1"},
          {"RATE?", "00:01"},
          {"CLIP?", "OFF"},
          {"CAPM?", "0.61E-10"},
          {"DB:REF?", "1.001"},
          {"BPL?", "1"},
          {"TEMP:UNIT?", "C"},
          {"TEMP:R_L?", "1.5"},
          {"ENER:STORE?", "ALL"},
          {"DTIME?", "00:15"},
          {"MAINS:FREQ?", "0.5E+2"},
          {"MAINS:RANG?", "0.6E+3"},
          {"MAINS:LOVOLT:LIMIT?", "207"},
          {"MAINS:HIVOLT:LIMIT?", "253"},
          {"MAINS:DIP:LIMIT?", "195"},
          {"MAINS:SWELL:LIMIT?", "265"},
          {"MAINS:PEAK:LIMIT?", "400"},
          {"MAINS:TRANS:LIMIT?", "257"},
          {"HARM:FREQ?", "50"},
          {"HARM:U:RANG?", "AUTO"},
          {"HARM:I:RANG?", "0.6E+1"},
          {"HYST?", "5"},
          {"TRIG?", "OFF"},
          {"TRIG:LEVEL:L?", "-100"},
          {"TRIG:LEVEL:H?", "100"},
          {"TSTORE?", "01:00:00"},
          {"EVENTS:TRIG:LO?", "-50"},
          {"EVENTS:TRIG:HI?", "50"}};
}

// meter_ is one object used for one meter at a time. A test that loops over several meters calls
// meter_.Reset() and ports.Meters.clear() after each round, so that the next Scan() starts from a
// fresh meter and an empty port list.
class VxlSettingsTest : public vt_test::VxlSetupFixture {
 protected:
  // One meter of the model on COM1, chosen as the dialog device.
  SettingsMeter& Meter(int model, const char* identity) {
    // Identity and address must be in place before Scan(), which fills VxlLink().Devices from
    // them. The model check after the scan catches an identity text that leads to another model,
    // and the dialog device can be chosen only once the device list exists.
    meter_.meter.Identity = identity;
    meter_.meter.Address = 5;
    EXPECT_EQ(Scan({&meter_.meter}), 1);
    EXPECT_EQ(VxlLink().Devices[0].Model, model);
    ChooseDialogDevice(0);
    return meter_;
  }
  SettingsMeter& Model11() {
    SettingsMeter& m = Meter(11, "MAKER,ENERGY LOGGER E,RV610 SN 5,SW: 1.20");
    // The answers are filled in after the scan, which gets by with the identity and the address.
    m.store = Model11Answers();
    return m;
  }
  SettingsMeter meter_;
};

TEST(VxlModes, EveryReplyFormFindsItsMode) {
  struct Case {
    const char* token;
    int model;
    int mode;
  } cases[] = {
      {"VAC", 3, 0},          {"VAC_F", 3, 1},         {"VDC", 3, 2},           {"VACDC", 3, 3},
      {"IAC", 3, 4},          {"IDC", 3, 5},           {"IACDC", 3, 6},         {"FREQ_VAC", 3, 7},
      {"FREQ_IAC", 3, 8},     {"FREQ_TTL", 4, 9},      {"DUTY", 4, 10},         {"DUTY_VAC", 3, 10},
      {"RES", 3, 11},         {"BUZ", 3, 12},          {"TEMP_C", 3, 13},       {"TEMP_F", 3, 13},
      {"DIO", 3, 14},         {"CAP", 3, 15},          {"RSL", 1, 16},          {"LEN", 1, 17},
      {"RISO", 3, 18},        {"VISO", 3, 19},         {"CLIP_AC", 3, 20},      {"CLIP_AC_X", 3, 20},
      {"CLIP_DC", 3, 21},     {"CLIP_ACDC", 3, 22},    {"CLIP_ACDC_X", 3, 22},  {"FREQ_CLIP", 3, 23},
      {"FREQ_CLIP_AC", 3, 23}, {"DB", 4, 24},          {"DB_VAC", 12, 24},      {"ICLIP_AC", 11, 25},
      {"ICLIP_DC", 11, 26},   {"ICLIP_ACDC", 11, 27},  {"MAINS", 11, 28},       {"HARM_VOLT", 11, 29},
      {"HARM_CURR", 11, 30},  {"HARM_CLIP", 11, 31},   {"HARM_ICLIP", 11, 32},  {"PWR", 11, 33},
      {"PWR_ICLIP", 11, 34},  {"COND", 11, 35},        {"EVENTS_DC", 11, 36},   {"EVENTS_AC", 11, 37},
      {"VACDC_F", 12, 38},    {"FREQ_VACDC", 12, 39},  {"FREQ_IACDC", 12, 40},  {"FREQ_CLIP_ACDC", 12, 41},
      {"FREQ_ICLIP_AC", 12, 42}, {"FREQ_ICLIP_ACDC", 12, 43}, {"DB_VACDC", 12, 44},
      // Model 10 names its modes its own way.
      {"VAC", 10, 0},         {"R", 10, 11},           {"D", 10, 14},           {"SHORT", 10, 12},
      {"FREQ_VAC50", 10, 7},  {"TEMP", 10, 13},        {"RES", 10, -1},         {"TEMP_C", 10, -1},
      // Unknown forms.
      {"VA", 3, -1},          {"", 3, -1},             {"vac", 3, -1},          {"CLIP", 3, -1},
  };
  // Several tokens can share a mode: TEMP_C and TEMP_F both give 13, so the unit cannot be told
  // from the mode. The lookup is case sensitive and needs a complete form: "VA" and "CLIP" begin
  // valid tokens but give -1. The same token may be valid on one model and unknown on another, as
  // "RES" is on 3 and 10.
  for (const Case& c : cases) EXPECT_EQ(VxlModeOfReply(c.token, c.model), c.mode) << c.token << " " << c.model;
}

TEST(VxlNumbers, SetValuesAndMantissaTexts) {
  struct Case {
    const char* key;
    int model;
    int32_t value;
    const char* text;
  } cases[] = {
      {"DBref", 11, 1500, "0.15E+1"},        // 1.5 with 3 decimals
      {"DBref", 11, 1001, "0.1001E+1"},
      {"DBref", 11, 99999, "0.99999E+2"},
      {"DBref", 11, 1, "0.1E-2"},
      {"Lead R", 3, 125, "0.125E+2"},        // 12.5 with 1 decimal
      {"Lead R", 3, 0, "0.0E+0"},
      {"CableC", 11, 61, "0.61E-10"},        // picofarads sent as farads
      {"CableC", 11, 500, "0.5E-9"},
      {"SHlim", 11, 0, "1"},                 // the text sent at the minimum
      {"SHlim", 11, 250, "250"},
      {"MTrans", 11, 1000, "1000"},
      {"TLlev", 11, -300000, "-300000"},
      {"Tstore", 11, 0, "00:00:00"},
      {"Tstore", 11, 3725, "01:02:05"},
      {"Tstore", 11, 360000, "ON"},          // the text sent at the maximum
  };
  // Settings are integers with implied decimals: 1500 with three decimals is 1.5, written as
  // 0.15E+1. Cable capacitance is scaled too: 61 pF is 61 x 10^-12 F, or 0.61E-10. Times are
  // seconds: 3725 = 3600 + 2 x 60 + 5 gives 01:02:05. The maximum of 360000 would be 100 hours,
  // which a two-digit hour cannot show, and is sent as ON.
  for (const Case& c : cases) EXPECT_EQ(SetText(c.key, c.model, c.value), c.text) << c.key << " " << c.value;
  struct Mantissa {
    double value;
    int decimals;
    const char* text;
  } mantissas[] = {{12.5, 2, "0.125E+2"}, {0.3, 2, "0.3E+0"},   {600, 2, "0.6E+3"},   {1000, 2, "0.1E+4"},
                   {0.0006, 2, "0.6E-3"}, {3e9, 2, "0.3E+10"},  {-2.5, 2, "-0.25E+1"}, {0.001, 2, "0.1E-2"},
                   {99.999, 3, "0.99999E+2"}, {0.1, 0, "0.1E+0"}, {123456, 0, "0.123456E+6"}};
  // The mantissa is shifted until it starts right after the decimal point, so 600 becomes 0.6E+3
  // and 0.001 becomes 0.1E-2. The number of decimals does not cut small values off: 0.0006 with 2
  // decimals still gives 0.6E-3 and not zero.
  for (const Mantissa& m : mantissas) {
    char out[40];
    VxlMantissaText(m.value, m.decimals, out, sizeof out);
    EXPECT_STREQ(out, m.text) << m.value;
  }
}

TEST(VxlNumbers, RepliesAreScaledRoundedClampedAndStepped) {
  struct Case {
    const char* key;
    const char* reply;
    bool ok;
    int32_t value;
  } cases[] = {
      {"DBref", "1.001", true, 1001},        // 1000.9999... after scaling: rounded, not cut
      {"DBref", " 0.5E+1 ", true, 5000},
      {"DBref", "500", true, 99999},         // clamped to 99.999
      {"CableC", "0.61E-10", true, 61},      // farads to picofarads
      {"CableC", "0.1E-12", true, 10},
      {"MTrans", "257", true, 250},          // rounded down to the step
      {"MTrans", "100", true, 200},
      {"SHlim", "1", true, 0},               // the text sent at the minimum
      {"SHlim", "255", true, 250},
      {"Tstore", "ON", true, 360000},
      {"Tstore", "01:00:00", true, 3600},
      {"Tstore", "1:99:00", false, 0},
      {"Thyst", "99999", true, 10000},
      {"TLlev", "-1e9", true, -300000},
      {"Thyst", "abc", false, 0},
      {"Thyst", "", false, 0},
      {"Thyst", "12abc", false, 0},
      {"Thyst", "1e999", false, 0},
  };
  // The steps build on each other: parse, scale, round, clamp to the limits, then go down to the
  // step. "500" for DBref is 500000 after scaling and ends at the maximum of 99999; "100" for
  // MTrans is raised to the minimum of 200. Special texts such as "ON" bypass the arithmetic. A
  // number with trailing letters or an overflow like "1e999" is refused and not clamped.
  for (const Case& c : cases) {
    // No row expects -7, so a reply that is accepted without storing a value fails the comparison.
    // For refused replies the value is not checked.
    int32_t value = -7;
    EXPECT_EQ(VxlValueOfReply(Param(c.key, 11), c.reply, &value), c.ok) << c.key << " " << c.reply;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.key << " " << c.reply;
    }
  }
}

TEST(VxlNumbers, TimesAndDates) {
  int h, m, s, y, mo, d;
  EXPECT_EQ(ParseTime("23:59:58", &h, &m, &s), 1);
  // The three parts are packed into one number to compare them at once: 23 x 10000 + 59 x 100 + 58
  // = 235958.
  EXPECT_EQ(h * 10000 + m * 100 + s, 235958);
  for (const char* bad : {"24:00:00", "12:60:00", "12:00", "", "a:b:c", "12:00:00x", "-1:00:00"})
    EXPECT_EQ(ParseTime(bad, &h, &m, &s), 0) << bad;
  struct Date {
    const char* text;
    int year, month, day;
  } dates[] = {{"26.03.09", 2026, 3, 9}, {"89/12/31", 2089, 12, 31}, {"90.1.1", 1990, 1, 1},
               {"2003.7.4", 2003, 7, 4}, {"99.12.31", 1999, 12, 31}};
  // Two-digit years turn at 90: 90 to 99 belong to the 1900s and 00 to 89 to the 2000s. Four-digit
  // years are held to the same span, 1990 to 2089, which is why 1989 and 2090 are among the
  // refused dates below.
  for (const Date& date : dates) {
    ASSERT_EQ(ParseDate(date.text, &y, &mo, &d), 1) << date.text;
    EXPECT_EQ(y * 10000 + mo * 100 + d, date.year * 10000 + date.month * 100 + date.day) << date.text;
  }
  for (const char* bad : {"26.13.01", "26.00.01", "26.01.32", "2090.1.1", "1989.1.1", "26-01-01", ""})
    EXPECT_EQ(ParseDate(bad, &y, &mo, &d), 0) << bad;
}

// The mode command of every mode on every model that can be set up, at the
// first and at the last entries of its ranges (the temperature mode: the
// first and last sensor), worked out in the golden file.
TEST(VxlModeCommands, EveryModeOnEveryModel) {
  std::ifstream in(std::filesystem::path(VT_SOURCE_ROOT) / "tests" / "fixtures" / "family_r" / "mode_commands.txt");
  ASSERT_TRUE(in) << "golden file";
  std::string line;
  int checked = 0;
  std::map<int, int> modesSeen;
  // The columns are separated by tabs: model, mode, first index, second index, mode command,
  // separate command. When the last column is missing, getline leaves the string empty, so the row
  // then expects that no separate command is built.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string model, mode, first, second, command, separate;
    std::getline(fields, model, '\t');
    std::getline(fields, mode, '\t');
    std::getline(fields, first, '\t');
    std::getline(fields, second, '\t');
    std::getline(fields, command, '\t');
    std::getline(fields, separate, '\t');
    VxlSettings& s = VxlSettingsModel();
    // The settings are one shared object, so they are reset for each row to keep ranges of the
    // previous one out. Model comes next, because Value("Sensor") below looks its index up by the
    // model.
    s = VxlSettings();
    s.Model = std::stoi(model);
    const int m = std::stoi(mode);
    SetSettingsMode(m);
    // The temperature mode has a sensor where other modes have ranges, so the first column is then
    // the index of the sensor and the second is not used.
    if (m == kVxlModeTemperature)
      Value("Sensor") = std::stoi(first);
    else
      s.Ranges[m][0] = std::stoi(first), s.Ranges[m][1] = std::stoi(second);
    char built[200], separately[200];
    BuildModeCommand(m, built, sizeof built, separately, sizeof separately);
    EXPECT_EQ(built, command) << line;
    EXPECT_EQ(separately, separate) << line;
    ++checked;
    ++modesSeen[s.Model];
  }
  // Every model that can be set up, every mode of its list, twice.
  for (int model = 0; model < 14; ++model) {
    int count = 0;
    VxlModelModes(model, &count);
    EXPECT_EQ(modesSeen[model], VxlModelCanBeSetUp(model) ? 2 * count : 0) << model;
  }
  // These tests have no fixture that restores the shared settings, so they are put back to their
  // defaults by hand.
  VxlSettingsModel() = VxlSettings();
}

TEST(VxlModeCommands, ModelElevenOptionCutsTheClampCurrentRanges) {
  // The third argument selects the clamp option, which leaves two entries out of five. Indexes
  // stored for one table therefore do not fit the other: index 3 is valid in plain and past the
  // end in option.
  VxlModeRanges plain = VxlModeRangeTable(25, 11, false);
  VxlModeRanges option = VxlModeRangeTable(25, 11, true);
  ASSERT_EQ(plain.First.Count, 5);
  EXPECT_STREQ(plain.First.Names[1], "60 mA");
  ASSERT_EQ(option.First.Count, 2);
  EXPECT_EQ(option.First.Values[0], -1);
  EXPECT_DOUBLE_EQ(option.First.Values[1], 0.0006);
  // Range values read from a meter become indexes: the first range that is
  // not below the value, the last when none is, automatic for 0 and less.
  struct Case {
    double value;
    int index;
  } cases[] = {{-1, 0}, {0, 0}, {0.06, 1}, {0.05, 1}, {0.061, 2}, {6, 3}, {10, 4}, {99, 4}};
  // 0.05 and 0.06 both select entry 1, the 60 mA range, while 0.061 is just above it and moves on
  // to entry 2. 99 is above the largest range and stays at the last index, 4.
  for (const Case& c : cases) EXPECT_EQ(VxlRangeIndexOf(plain.First, c.value), c.index) << c.value;
  // Without an automatic entry the first range is index 0.
  VxlModeRanges freq = VxlModeRangeTable(7, 4);
  EXPECT_EQ(VxlRangeIndexOf(freq.Second, 6), 1);
  EXPECT_EQ(VxlRangeIndexOf(freq.Second, -1), 0);
}

// Reads the answers of Model11Answers() and compares the stored integers. Version "1.20" is kept
// as 120 and "1.5" ohms with one decimal as 15. Parameters with a list of choices hold an index,
// not the number in the reply: "0.6E+1" for HArng gives 5.
TEST_F(VxlSettingsTest, ReadsEveryParameterOfAModel11Meter) {
  Model11();
  ASSERT_EQ(ReadDeviceSettings(0), 1);
  const VxlSettings& s = VxlSettingsModel();
  EXPECT_EQ(s.Model, 11);
  EXPECT_EQ(s.Version, 120);
  EXPECT_EQ(s.Mode, 0);
  EXPECT_EQ(Value("MMode"), 0);
  EXPECT_EQ(s.Ranges[0][0], 2);  // 6 V
  struct Expect {
    const char* key;
    int32_t value;
  } expected[] = {{"Rate", 10},   {"ClipF", 0},    {"CableC", 61},  {"DBref", 1001},  {"SHlim", 0},
                  {"Unit", 0},    {"Lead R", 15},  {"EStore", 2},   {"EDtime", 4},    {"MFreq", 0},
                  {"MRang", 2},   {"MLov", 207},   {"MHiv", 253},   {"MDip", 195},    {"MSwel", 265},
                  {"MPeak", 400}, {"MTrans", 250}, {"HFreq", 1},    {"HVrng", 0},     {"HArng", 5},
                  {"Thyst", 5},   {"Tmode", 0},    {"TLlev", -100}, {"THlev", 100},   {"Tstore", 3600},
                  {"TeLlev", -50}, {"TeHlev", 50}};
  for (const Expect& e : expected) EXPECT_EQ(Value(e.key), e.value) << e.key;
}

TEST_F(VxlSettingsTest, ReadingRangesSensorsAndCoupledModes) {
  struct Case {
    const char* reply;
    const char* second;  // answer to a separately kept second setting
    int mode;
    int first, secondIndex, sensor;
  } cases[] = {
      {"VAC,AUTO", nullptr, 0, 0, 0, -1},
      {"vdc 0.6e+2", nullptr, 2, 3, 0, -1},              // lower case, blank-separated
      {"VAC,0.5", nullptr, 0, 1, 0, -1},                 // the first range not below it
      {"VAC,5000", nullptr, 0, 5, 0, -1},                // above all: the last
      {"FREQ_VAC,0.6E+2", nullptr, 7, 0, 2, -1},         // the voltage of a frequency reading
      {"PWR,0.6E+3,AUTO", nullptr, 33, 0, 0, -1},        // coupled: automatic together
      {"PWR,0.6E+3,0.6E+1", nullptr, 33, 4, 5, -1},
      {"EVENTS_DC,0.6E+2", "0.5", 36, 3, 1, -1},         // the rate is asked separately
      {"TEMP_C,K", nullptr, 13, 0, 0, 1},
      {"TEMP_F,PT100", nullptr, 13, 0, 0, 0},
  };
  // A sensor of -1 marks a row that is checked by its two range indexes; other rows are checked by
  // the sensor. For FREQ_VAC the range in the reply belongs to the second setting and the first
  // stays 0. For PWR one AUTO makes both ranges automatic, so the 0.6E+3 beside it is dropped.
  for (const Case& c : cases) {
    SettingsMeter& m = Model11();
    m.store["SET?"] = c.reply;
    if (c.second) m.store["EVENTS:DC:RATE?"] = c.second;
    ASSERT_EQ(ReadDeviceSettings(0), 1) << c.reply;
    const VxlSettings& s = VxlSettingsModel();
    EXPECT_EQ(s.Mode, c.mode) << c.reply;
    // Mode is the number shared by the models, while MMode is the position of that mode in the
    // list of this model. The two have to be kept in step, and they can differ.
    EXPECT_EQ(Value("MMode"), VxlModePosition(11, c.mode)) << c.reply;
    if (c.sensor >= 0) {
      EXPECT_EQ(Value("Sensor"), c.sensor) << c.reply;
    } else {
      EXPECT_EQ(s.Ranges[c.mode][0], c.first) << c.reply;
      EXPECT_EQ(s.Ranges[c.mode][1], c.secondIndex) << c.reply;
    }
    meter_.Reset();
    ports.Meters.clear();
  }
}

TEST_F(VxlSettingsTest, BadRepliesFailTheReadingWithoutCrashing) {
  struct Case {
    const char* question;
    const char* reply;  // nullptr: no answer at all
  } cases[] = {
      {"SET?", "MAINS,0"},       // a mode that the model-3 meter does not offer
      {"SET?", "XYZ,1"},
      {"SET?", ""},
      {"SET?", "\x01\x02\xff,,,"},
      {"SET?", "Err 4 busy"},
      {"SET?", nullptr},
      {"RATE?", "00:07"},        // no such rate
      {"TEMP:R_L?", "abc"},
      {"TEMP:R_L?", nullptr},
      {"CLIP?", "1:3"},
  };
  for (const Case& c : cases) {
    SettingsMeter& m = Meter(3, "MAKER,VXL 240,RV240 SN 5,SW: 1.15");
    m.store = {{"SET?", "VDC,0.3E+1"}, {"RATE?", "00:01"}, {"CLIP?", "OFF"}, {"TEMP:UNIT?", "C"}, {"TEMP:R_L?", "0"}};
    // The entry is removed first, so a null reply leaves the question without an answer. An empty
    // reply is a different case, a line that arrives without text, and is set through
    // meter.Answers. Both must fail the reading, as must well-formed texts that are not among the
    // choices, such as "00:07" and "1:3".
    m.store.erase(c.question);
    if (c.reply && c.reply[0])
      m.store[c.question] = c.reply;
    else if (c.reply)
      m.meter.Answers[c.question] = "";  // an empty line
    EXPECT_EQ(ReadDeviceSettings(0), 0) << c.question << " " << (c.reply ? c.reply : "(silent)");
    meter_.Reset();
    ports.Meters.clear();
  }
}

TEST_F(VxlSettingsTest, ClampFactorsOfTheOptionAreReadAsTheLastOfFive) {
  SettingsMeter& m = Model11();
  m.store["CLIP?"] = "1:100000";
  ASSERT_EQ(ReadDeviceSettings(0), 1);
  // The same text "1:100000" gives index 4 here and 6 below, since the list of factors depends on
  // the software version and the mode. An index is meaningful only together with ClipChoices.
  EXPECT_EQ(Value("ClipF"), 4);
  // With the option ("SW: 2") in an option clamp mode all nine count.
  meter_.Reset();
  ports.Meters.clear();
  SettingsMeter& option = Meter(11, "MAKER,ENERGY LOGGER E,RV610 SN 5,SW: 2.01");
  option.store = Model11Answers();
  option.store["SET?"] = "ICLIP_AC,AUTO";
  option.store["CLIP?"] = "1:100000";
  ASSERT_EQ(ReadDeviceSettings(0), 1);
  EXPECT_EQ(VxlSettingsModel().ClipChoices, 9);
  EXPECT_EQ(Value("ClipF"), 6);
}

TEST_F(VxlSettingsTest, SendsPhaseOneThePauseTheModeAndPhaseTwo) {
  SettingsMeter& m = Model11();
  // Reading first fills the shared settings with what the meter reported, so the send below
  // returns the same values in their sent form. "1.001" comes back as 0.1001E+1, and 257 as the
  // stepped 250.
  ASSERT_EQ(ReadDeviceSettings(0), 1);
  VxlSettingsModel().Ranges[0][0] = 2;
  m.log.clear();
  // The argument is the bus address 5, whereas ReadDeviceSettings() takes the index in the device
  // list, here 0.
  ASSERT_EQ(SendDeviceSettings(5), 1);
  // The order is part of the check: the clamp factor goes first, then the mode command, then the
  // other parameters. The two blanks after OFF belong to the line and must match as well.
  const std::vector<std::string> expected = {
      "SET:CLIP OFF  ",
      "SENS:VOLT:AC:RANG 0.6E+1",
      "SET:RATE 00:01",
      "SET:CAPM 0.61E-10",
      "SET:DB:REF 0.1001E+1",
      "SET:BPL 1",
      "SET:TEMP:UNIT C",
      "SET:TEMP:R_L 0.15E+1",
      "SET:ENER:STORE ALL",
      "SET:DTIME 00:15",
      "SET:MAINS:FREQ 0.5E+2",
      "SET:MAINS:RANG 0.6E+3",
      "SET:MAINS:LOVOLT:LIMIT 207",
      "SET:MAINS:HIVOLT:LIMIT 253",
      "SET:MAINS:DIP:LIMIT 195",
      "SET:MAINS:SWELL:LIMIT 265",
      "SET:MAINS:PEAK:LIMIT 400",
      "SET:MAINS:TRANS:LIMIT 250",
      "SET:HARM:FREQ 50",
      "SET:HARM:U:RANG AUTO",
      "SET:HARM:I:RANG 0.6E+1",
      "SET:HYST 5",
      "SET:TRIG OFF",
      "SET:TRIG:LEVEL:L -100",
      "SET:TRIG:LEVEL:H 100",
      "SET:TSTORE 01:00:00",
      "SET:EVENTS:TRIG:LO -50",
      "SET:EVENTS:TRIG:HI 50",
  };
  EXPECT_EQ(m.Settings(), expected);
  // The meter gets a second between the clamp factor and the mode.
  EXPECT_GE(m.TickOf("SENS:VOLT:AC:RANG 0.6E+1") - m.TickOf("SET:CLIP OFF  "), 1000u);
  EXPECT_EQ(m.log.front().text, "ADDR?");  // selected by its bus address
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(VxlSettingsTest, SeparateSettingsGoBeforeOrAfterTheModeCommand) {
  struct Case {
    int model;
    const char* identity;
    int mode;
    std::vector<std::string> expected;
  } cases[] = {
      {3, "MAKER,VXL 240,RV240 SN 5,SW: 1.15", 18, {"SET:UISO 0.5E+3", "SENS:RISO:RANG 0.3E+9"}},
      {11, "MAKER,ENERGY LOGGER E,RV610 SN 5,SW: 1.20", 36, {"SENS:EVENTS:DC:RANG 0.6E+2", "SET:EVENTS:DC:RATE 0.5E+0"}},
  };
  // The second setting of a mode has a line of its own, and its place depends on the mode: for
  // mode 18 the test voltage goes before the range, for mode 36 the rate goes after it.
  for (const Case& c : cases) {
    SettingsMeter& m = Meter(c.model, c.identity);
    // The switch position has to suit the mode, or the send would stop at a message box before any
    // setting went out.
    m.position = 5;
    VxlSettingsModel().Model = c.model;
    SetSettingsMode(c.mode);
    VxlSettingsModel().Ranges[c.mode][0] = c.mode == 18 ? 2 : 3;
    VxlSettingsModel().Ranges[c.mode][1] = c.mode == 18 ? 3 : 1;
    ASSERT_EQ(SendDeviceSettings(5), 1) << c.mode;
    std::vector<std::string> sent = m.Settings();
    // Other settings surround the pair, so the first line is searched and the second has to follow
    // it directly. The check for at + 1 keeps the comparison from reading past the end.
    auto at = std::find(sent.begin(), sent.end(), c.expected[0]);
    ASSERT_NE(at, sent.end()) << c.mode;
    ASSERT_NE(at + 1, sent.end());
    EXPECT_EQ(*(at + 1), c.expected[1]) << c.mode;
    meter_.Reset();
    ports.Meters.clear();
  }
}

TEST_F(VxlSettingsTest, CableCapacitanceOnlyForModelOneSoftwareAbove100) {
  for (const char* sw : {"1.00", "1.01"}) {
    SettingsMeter& m = Meter(1, (std::string("MAKER,VXL 220,RV220 SN 5,SW: ") + sw).c_str());
    m.position = 2;
    VxlSettingsModel().Model = 1;
    // The version found by the scan decides whether the capacitance is sent: "1.00" is 100 and
    // leaves it out, "1.01" is 101 and sends it. CableCLocked() follows the same limit, so the
    // field is locked exactly when the value would not be sent.
    VxlSettingsModel().Version = VxlLink().Devices[0].Version;
    SetSettingsMode(2);
    Value("CableC") = 61;
    ASSERT_EQ(SendDeviceSettings(5), 1) << sw;
    std::vector<std::string> sent = m.Settings();
    const bool hasCapm = std::find(sent.begin(), sent.end(), "SET:CAPM 0.61E-10") != sent.end();
    EXPECT_EQ(hasCapm, std::string(sw) == "1.01") << sw;
    EXPECT_EQ(CableCLocked(), std::string(sw) == "1.00") << sw;
    meter_.Reset();
    ports.Meters.clear();
  }
}

TEST_F(VxlSettingsTest, TheSwitchIsAskedForUntilItFitsOrTheUserCancels) {
  SettingsMeter& m = Meter(3, "MAKER,VXL 240,RV240 SN 5,SW: 1.15");
  VxlSettingsModel().Model = 3;
  SetSettingsMode(3);  // V AC+DC: positions 1 to 2
  m.position = 4;
  // The answers are used up in order, one per box. The position is asked before each box, so OK
  // leads to a second question and a second box, and Cancel ends the send without a third
  // question.
  host.answers = {kIdOk, kIdCancel};
  EXPECT_EQ(SendDeviceSettings(5), 0);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0], "T20248|T20338 T20194  T20172  T20195");
  EXPECT_TRUE(m.Settings().empty());  // nothing was sent
  int questions = 0;
  for (const auto& line : m.log) questions += line.text == "POS?";
  EXPECT_EQ(questions, 2);
  // Turned to V~ after the first question: the send goes on.
  host.boxes.clear();
  m.log.clear();
  SetSettingsMode(0);  // V AC: position 1 only
  host.answers = {kIdOk};
  m.position = 2;
  m.errors.clear();
  // This handler answers POS? with the old position and then changes it, so the first question
  // gets 2, which does not fit mode 0, and the second gets 1. It logs just the SET: and SENS:
  // lines, so a log that is not empty at the end means that settings were sent.
  meter_.meter.Respond = [&](const std::string& line) {
    if (line == "POS?") {
      int now = m.position;
      m.position = 1;  // the user turns the switch while the box is open
      return std::to_string(now);
    }
    if (line.compare(0, 4, "SET:") == 0 || line.compare(0, 5, "SENS:") == 0) {
      m.log.push_back({vt_test::FakeNow(), line});
      return std::string("OK");
    }
    return std::string();
  };
  EXPECT_EQ(SendDeviceSettings(5), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "T20248|T20338 T20194");
  EXPECT_FALSE(m.log.empty());
}

TEST_F(VxlSettingsTest, FailuresInTheMiddleOfASendShowTheMetersError) {
  struct Case {
    const char* errorAt;   // the line answered with an error
    const char* silentAt;  // the line after which the meter falls silent
    int mode;
    int result;
    size_t boxes;
    const char* lastSent;
  } cases[] = {
      {"SENS:", nullptr, 0, 0, 1, "SENS:VOLT:AC:RANG 0.6E+1"},
      {"SET:HYST", nullptr, 0, 0, 1, "SET:HYST 5"},
      {nullptr, "SENS:", 0, 0, 0, "SENS:VOLT:AC:RANG 0.6E+1"},
      // The current clamp mode is refused by a meter without its input: the
      // error is shown and the rest is sent.
      {"SENS:ICLIP", nullptr, 25, 1, 1, "SET:EVENTS:TRIG:HI 50"},
  };
  // An error reply opens a box with the meter's text; a silent meter gives none, so that row fails
  // with no box. The last line in the log shows where the send stopped: at the failing line in the
  // first three rows, and at the final setting in the fourth, where the refused mode does not end
  // it.
  for (const Case& c : cases) {
    SettingsMeter& m = Model11();
    ASSERT_EQ(ReadDeviceSettings(0), 1);
    SetSettingsMode(c.mode);
    m.log.clear();
    if (c.errorAt) m.errors[c.errorAt] = "Err 12 not possible";
    if (c.silentAt) m.silentAfter = c.silentAt;
    host.boxes.clear();
    EXPECT_EQ(SendDeviceSettings(5), c.result) << (c.errorAt ? c.errorAt : c.silentAt);
    ASSERT_EQ(host.boxes.size(), c.boxes) << (c.errorAt ? c.errorAt : c.silentAt);
    if (c.boxes) {
      EXPECT_EQ(host.boxes[0], "T20248|T20356 Err 12 not possible [e=-2]");
    }
    EXPECT_EQ(m.log.back().text, c.lastSent);
    meter_.Reset();
    ports.Meters.clear();
  }
}

TEST_F(VxlSettingsTest, OnlyMetersOfTheSettingsModelTakeThem) {
  SettingsMeter eleven, three;
  eleven.meter.Identity = "MAKER,ENERGY LOGGER E,RV610 SN 7,SW: 1.20";
  eleven.meter.Address = 7;
  eleven.store = Model11Answers();
  three.meter.Identity = "MAKER,VXL 240,RV240 SN 2,SW: 1.15";
  three.meter.Address = 2;
  meter_.meter.Identity = "MAKER,ENERGY LOGGER E,RV610 SN 5,SW: 1.20";
  meter_.meter.Address = 5;
  meter_.store = Model11Answers();
  // The list is ordered by bus address and not by the order of the scan: 5, 2 and 7 become 2, 5
  // and 7. Index 1 is therefore the meter at address 5.
  ASSERT_EQ(Scan({&meter_.meter, &three.meter, &eleven.meter}), 3);
  ChooseDialogDevice(1);  // address 5
  ASSERT_EQ(ReadDeviceSettings(1), 1);
  meter_.log.clear();
  // The settings go to both model-11 meters and must be the same line for line. The model-3 meter
  // between them in the list is passed over and does not end the loop.
  EXPECT_EQ(SendSettingsToModel(1), 1);
  EXPECT_FALSE(meter_.Settings().empty());
  EXPECT_EQ(meter_.Settings(), eleven.Settings());
  EXPECT_TRUE(three.Settings().empty());
  // A typed bus address of a meter of another model is refused.
  EXPECT_EQ(SendDeviceSettings(2), 0);
  EXPECT_TRUE(three.Settings().empty());
}

TEST_F(VxlSettingsTest, ModelsEightAndNineCannotBeSetUp) {
  SettingsMeter& m = Meter(8, "MAKER,VXL 410,RV410 SN 1,SW: 1.00");
  m.store = {{"SET?", "VDC,0.3E+1"}};
  VxlSettingsModel().Model = 8;
  SetSettingsMode(2);
  // The meter is present, its model matches and the mode is set, so the refusal comes from the
  // model alone and before a setting is sent. VxlSetupExtension() gives null for such a model, so
  // a caller has to test the pointer.
  EXPECT_EQ(SendDeviceSettings(1), 0);
  EXPECT_TRUE(m.Settings().empty());
  EXPECT_FALSE(VxlModelCanBeSetUp(8));
  EXPECT_FALSE(VxlModelCanBeSetUp(9));
  EXPECT_EQ(VxlSetupExtension(9), nullptr);
}

// The demonstration's three meters have no port: reading gives the reset
// settings, sending and the meter's commands succeed without a line.
TEST_F(VxlSettingsTest, DemonstrationMetersTakeEverything) {
  // A port code of -1 makes the scan create the demonstration meters. It has to be set before
  // ScanDevicePorts(), or the scan would look for real ports.
  VxlLink().PortCode = -1;
  ScanDevicePorts();
  ASSERT_EQ(VxlLink().DeviceCount, 3);
  ChooseDialogDevice(1);
  ASSERT_EQ(ReadDeviceSettings(1), 1);
  EXPECT_EQ(VxlSettingsModel().Model, 1);
  EXPECT_EQ(VxlSettingsModel().Mode, 0);
  EXPECT_EQ(SendDeviceSettings(-1), 1);
  EXPECT_EQ(SendSettingsToModel(1), 1);
  EXPECT_EQ(SetDeviceClock(7), 1);
  EXPECT_EQ(VxlDeviceCommand("RST"), 1);
  EXPECT_EQ(SendPersonalText("AbC1"), 1);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(VxlSettingsTest, ClockStatusBatterySoftwareAndMemory) {
  SettingsMeter& m = Model11();
  m.store["TIME?"] = "23:59:58";
  m.store["DATE?"] = "26.03.09";
  m.store["BATT?"] = "4.86";
  m.store["OCC:MEM?"] = "12.34";
  m.store["STAT?"] = "44 00 00 00";
  int64_t seconds = 0;
  // The readers below take no device argument: they talk to the meter selected here, so
  // OpenPortSel() has to succeed first. It returns the model number, 11.
  ASSERT_EQ(OpenPortSel(0), 11);
  ASSERT_EQ(ReadDeviceClock(&seconds), 1);
  // The number of seconds since 1970 is formed from the meter's date and time as they stand, with
  // no time zone shift: 1773014400 for the start of the day plus 86398.
  EXPECT_EQ(seconds, 1773100798);  // 2026-03-09 23:59:58
  char text[64];
  ASSERT_EQ(ReadBatteryText(text, sizeof text), 1);
  EXPECT_STREQ(text, "4.9 V");
  ASSERT_EQ(ReadSoftwareText(text, sizeof text), 1);
  EXPECT_STREQ(text, "1.20");
  ASSERT_EQ(ReadMemoryText(text, sizeof text), 1);
  EXPECT_STREQ(text, "12.3 %");
  int store = -1, relative = -1;
  // The first byte "44" holds both flags: 40 is the store flag and 04 the relative flag, in
  // hexadecimal.
  ASSERT_EQ(ReadStatusFlags(11, &store, &relative), 1);
  EXPECT_EQ(store, 1);
  EXPECT_EQ(relative, 1);
  m.store["TIME?"] = "25:00:00";
  EXPECT_EQ(ReadDeviceClock(&seconds), 0);
  m.store["BATT?"] = "low";
  EXPECT_EQ(ReadBatteryText(text, sizeof text), 0);
  // The clock is set right after the wall clock began a new second.
  m.log.clear();
  // At 5400 ms the wall clock is 400 ms into second 5. The command waits for tick 6000 and then
  // sends 10:00:06, so the meter does not start with the fraction of a second as an error.
  vt_test::FakeNow() = 5400;  // 10:00:05.400
  ASSERT_EQ(SetDeviceClock(5), 1);
  std::vector<std::string> sent = m.Settings();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "SET:TIME 10:00:06");
  EXPECT_EQ(sent[1], "SET:DATE 26.03.09");
  EXPECT_GE(m.TickOf("SET:TIME 10:00:06"), 6000u);
  EXPECT_EQ(SetDeviceClock(16), 1);  // no such address: nothing to do
  EXPECT_EQ(m.Settings().size(), 2u);
}

TEST(VxlStatus, FlagsOfTheStatusReply) {
  struct Case {
    const char* reply;
    int model;
    int ok, store, relative;
  } cases[] = {
      {"44 00 00 00", 3, 1, 1, 1},   {"40,0,0,0", 3, 1, 1, 0},     {"04000000", 3, 1, 0, 1},
      {"00 00 00 44 00", 10, 1, 1, 1}, {"44 00 00 00", 10, 0, 0, 0}, {"44 00 00", 3, 0, 0, 0},
      {"", 3, 0, 0, 0},              {"xyz", 3, 0, 0, 0},          {"444", 3, 0, 0, 0},
  };
  // Blanks, commas or no separators at all are accepted between the bytes. Model 10 sends five
  // bytes with the flags in the fourth, so the four-byte reply that is good for model 3 fails
  // there. The flags are compared only after success.
  for (const Case& c : cases) {
    int store = 0, relative = 0;
    EXPECT_EQ(ParseStatusFlags(c.reply, c.model, &store, &relative), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(store, c.store) << c.reply;
      EXPECT_EQ(relative, c.relative) << c.reply;
    }
  }
}

TEST_F(VxlSettingsTest, PersonalTextAsTheDisplayShowsIt) {
  struct Case {
    const char* typed;
    int caret;
    const char* shown;
    int newCaret;
  } cases[] = {
      {"abc1", 4, "AbC1", 4},     {"AB", 2, "Ab", 2},        {" ab", 3, "Ab", 2},      {"q-x z9", 6, "- 9", 3},
      {"Hello!", 6, "HELLO", 5},  {"rstuvwy", 7, "rStUVWy", 7}, {"d n p", 2, "d n P", 2}, {"", 0, "", 0},
  };
  // Characters the display cannot show are dropped and letters take the one case it has for them.
  // The caret moves back by the characters dropped before it: in "q-x z9" the q, x and z go, so 6
  // becomes 3. A leading blank goes too, which moves the caret in " ab" from 3 to 2.
  for (const Case& c : cases) {
    char out[16];
    int caret = -1;
    PersonalizeFilter(c.typed, c.caret, out, sizeof out, &caret);
    EXPECT_STREQ(out, c.shown) << c.typed;
    EXPECT_EQ(caret, c.newCaret) << c.typed;
  }
  SettingsMeter& m = Model11();
  ASSERT_EQ(OpenPortSel(0), 11);
  ASSERT_EQ(SendPersonalText("AbC1"), 1);
  // The text is padded with blanks to six characters. The switch-off text must be stored before
  // IR:ON and OFF, since OFF ends the sequence.
  EXPECT_EQ(m.Settings(), (std::vector<std::string>{"SET:TOFF AbC1  ", "IR:ON", "OFF"}));
}

}  // namespace
