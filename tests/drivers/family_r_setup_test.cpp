// Family R set-up: set-up files, the dialog's enabling and clamp-factor
// rules, number texts and entries, and the accelerating spin controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "drivers/family_r/vxl_setup_file.h"
#include "drivers/family_r/vxl_setup_rules.h"
#include "tests/drivers/fake_vxl_setup.h"
#include "tests/test_support.h"

namespace {

// Set-up files are written to a temporary folder, saved and loaded through the set-up code, and
// the outcome is read back from the settings model that VxlSettingsModel hands out by reference.
// The dialog and link states are shared in the same way: a test writes their fields, runs a rule
// and reads what it decided. Keys are looked up for the model now in the settings, so Model has to
// be set before Value is used. The number and spin tests work on a parameter's descriptor and a
// local value instead.
int32_t& Value(const char* key) {
  static int32_t none = 0;
  int index = VxlParamIndex(key, VxlSettingsModel().Model);
  EXPECT_GE(index, 0) << key;
  return index >= 0 ? VxlSettingsModel().Values[index] : none;
}

// Takes the model as an argument, so it does not depend on the settings. The key must exist for
// that model, because the index goes on unchecked.
const ParamDescriptor& Param(const char* key, int model) { return VxlParam(VxlParamIndex(key, model)); }

// The lines of a profile file without blank lines and line ends, as both the
// native writer and the Windows profile functions leave them.
std::vector<std::string> ProfileLines(const std::string& bytes) {
  // Order is kept, so comparing two results also compares the order of sections and keys.
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // getline cuts at the line feed only; the carriage return goes first, so that a blank CR LF
    // line counts as empty in the next test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Gives the saving and loading tests a known model 11. The old settings are replaced whole, and
// Model is set before the reset and before the table below, since both the reset and the key
// lookup depend on the model.
void ModelElevenSettings() {
  VxlSettings& s = VxlSettingsModel();
  s = VxlSettings();
  s.Model = 11;
  ResetSettingsModel();
  struct Set {
    const char* key;
    int32_t value;
  } values[] = {{"Rate", 10},   {"ClipF", 0},    {"CableC", 61},  {"DBref", 1001}, {"SHlim", 0},    {"Sensor", 1},
                {"Unit", 0},    {"Lead R", 15},  {"EStore", 2},   {"EDtime", 4},   {"MFreq", 0},    {"MRang", 2},
                {"MLov", 207},  {"MHiv", 253},   {"MDip", 195},   {"MSwel", 265},  {"MPeak", 400},  {"MTrans", 250},
                {"HFreq", 1},   {"HVrng", 0},    {"HArng", 5},    {"Thyst", 5},    {"Tmode", 0},    {"TLlev", -100},
                {"THlev", 100}, {"Tstore", 3600}, {"TeLlev", -50}, {"TeHlev", 50}};
  // The numbers are stored units, not shown ones: Lead R 15 reads as 1.5 and DBref 1001 as 1.001.
  for (const Set& v : values) Value(v.key) = v.value;
  SetSettingsMode(0);
  // Ranges are indexed by mode and then by first or second range. Mode 33 gets two different
  // values, so swapped ranges would show up after loading.
  s.Ranges[0][0] = 2;
  s.Ranges[33][0] = 4, s.Ranges[33][1] = 5;
}

class VxlSetupFileTest : public vt_test::VxlSetupFixture {
 protected:
  // Writes the text byte for byte, so the CR LF pairs in the tests reach the loader as they stand,
  // and returns the full path.
  std::string File(const std::string& name, const std::string& text) {
    std::string path = dir_.File(name);
    vt_test::WriteBytes(path, text);
    return path;
  }
  vt_test::TempDir dir_;
};

TEST_F(VxlSetupFileTest, SavedFileHoldsEveryKeyOfTheModel) {
  ModelElevenSettings();
  std::string path = dir_.File("a.vmv");
  // An older file of another model: none of its keys stay.
  vt_test::WriteBytes(path, "[VXL Parameters]\r\nModel=3\r\nStale=1\r\n[Other]\r\nx=1\r\n");
  // The blank middle line of the comment must survive both saving and loading.
  ASSERT_EQ(SaveSetupFile(path.c_str(), "Hall 3, feeder A\r\n\r\nchecked"), 1);
  const std::string golden = vt_test::ReadBytes(
      (std::filesystem::path(VT_SOURCE_ROOT) / "tests" / "fixtures" / "family_r" / "model11.vmv").string());
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ProfileLines(vt_test::ReadBytes(path)), ProfileLines(golden));
  // Read back into fresh settings it is the same model again.
  VxlSettings saved = VxlSettingsModel();
  // The copy above is taken first; after this line the shared model holds nothing of the saved
  // settings, so any match below comes from the file.
  VxlSettingsModel() = VxlSettings();
  char comment[kVxlCommentSize];
  // The 1 asks for a reset of what the file lacks, and -1 stands for no particular device model,
  // so a file of model 11 is accepted.
  ASSERT_EQ(LoadSetupFile(path.c_str(), 1, comment, -1), 1);
  EXPECT_STREQ(comment, "Hall 3, feeder A\r\n\r\nchecked");
  const VxlSettings& loaded = VxlSettingsModel();
  EXPECT_EQ(loaded.Model, 11);
  EXPECT_EQ(loaded.Mode, 0);
  // Parameters that model 11 does not have are left out, as the file holds nothing for them.
  for (int i = 0; i < kVxlParamCount; ++i)
    if (VxlParamExists(i, 11)) {
      EXPECT_EQ(loaded.Values[i], saved.Values[i]) << VxlParam(i).Key;
    }
  for (int mode = 0; mode < kVxlModeCount; ++mode)
    for (int k = 0; k < 2; ++k) EXPECT_EQ(loaded.Ranges[mode][k], saved.Ranges[mode][k]) << mode;
}

TEST_F(VxlSetupFileTest, CommentsKeepFiveLinesAndFourHundredCharacters) {
  ModelElevenSettings();
  std::string path = dir_.File("b.vmv");
  // Seven lines go in; the sixth and seventh must not reach the file.
  ASSERT_EQ(SaveSetupFile(path.c_str(), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"), 1);
  std::vector<std::string> lines = ProfileLines(vt_test::ReadBytes(path));
  // Six lines from the end are the section name and five comment lines. A sixth comment line in
  // the file would push the section name out of this window.
  std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"[QXGeneral]", "CommentLine1=1", "CommentLine2=2", "CommentLine3=3",
                                            "CommentLine4=4", "CommentLine5=5"}));
  // Two lines of 300 characters pass the limit together: 300 for the first, 2 for CR LF and 98 of
  // the second make 400.
  const std::string long1(300, 'a'), long2(300, 'b');
  struct Case {
    std::string lines;  // the [QXGeneral] section's body
    std::string comment;
  } cases[] = {
      {"CommentLine1=a\r\nCommentLine3=c\r\n", "a\r\n\r\nc"},
      {"CommentLine2=b\r\nCommentLine6=f\r\nCommentLine7=g\r\n", "\r\nb"},
      {"CommentLine1=" + long1 + "\r\nCommentLine2=" + long2 + "\r\n", long1 + "\r\n" + std::string(98, 'b')},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string file = File("c.vmv", "[VXL Parameters]\r\nModel=11\r\n[QXGeneral]\r\n" + c.lines);
    // The buffer starts with old text, so the row with an empty section proves that loading
    // overwrites it.
    char comment[kVxlCommentSize] = "old";
    ASSERT_EQ(LoadSetupFile(file.c_str(), 1, comment, -1), 1);
    EXPECT_EQ(comment, c.comment) << c.lines.substr(0, 40);
  }
}

TEST_F(VxlSetupFileTest, UnknownAndForeignModelsAreRefused) {
  // With deviceModel -1 any known model passes; otherwise the file's model must equal the
  // device's, so 11 is refused for a device of model 3. The eleven-digit number does not fit 32
  // bits and must not wrap round to a valid model.
  struct Case {
    const char* model;
    int deviceModel;
    int result;
  } cases[] = {{"14", -1, 0}, {"-1", -1, 0}, {"11", 3, 0}, {"3", 3, 1}, {"8", -1, 1}, {"99999999999", -1, 0},
               // Without the key the file is one of model 0.
               {nullptr, -1, 1}, {nullptr, 3, 0}};
  for (const Case& c : cases) {
    // The message list is shared by the rows, so it is emptied to count the boxes of this row
    // alone.
    host.boxes.clear();
    std::string text = "[VXL Parameters]\r\n";
    if (c.model) text += std::string("Model=") + c.model + "\r\n";
    std::string path = File("m.qfc", text);
    char comment[kVxlCommentSize];
    EXPECT_EQ(LoadSetupFile(path.c_str(), 1, comment, c.deviceModel), c.result) << (c.model ? c.model : "none");
    // A refusal tells the user exactly once, and a successful load shows no box.
    EXPECT_EQ(host.boxes.size(), c.result ? 0u : 1u);
    if (!c.result && !host.boxes.empty()) {
      EXPECT_EQ(host.boxes[0], "T20323|T20254");
    }
  }
  // A file of model 8 loads, but the model cannot be set up.
  EXPECT_EQ(VxlSettingsModel().Model, 0);
  std::string path = File("m8.vxl", "[VXL Parameters]\r\nModel=8\r\n");
  char comment[kVxlCommentSize];
  ASSERT_EQ(LoadSetupFile(path.c_str(), 1, comment, -1), 1);
  EXPECT_EQ(VxlSettingsModel().Model, 8);
  EXPECT_FALSE(VxlModelCanBeSetUp(VxlSettingsModel().Model));
}

TEST_F(VxlSetupFileTest, ValuesOutsideTheirLimitsAreClampedAndStepped) {
  // One file breaks many limits at once and still loads: bad values are put right one by one and
  // do not refuse the file.
  std::string path = File("bad.vmv",
                          "[VXL Parameters]\r\nModel=11\r\nRate=99\r\nClipF=7\r\nMMode=-5\r\nDBref=0\r\nCableC=abc\r\n"
                          "SHlim=257\r\nRange0=99\r\nRangeAdd7=-2\r\nRange25=3\r\nRange28=4\r\n"
                          "[VXL Sensor]\r\nSensor=5\r\nLead R=15.5\r\n"
                          "[VXL Mains]\r\nMTrans=257\r\nMLov=-3\r\nMPeak=100001\r\n"
                          "[VXL TrigHyst]\r\nThyst=99999\r\nTLlev=-999999\r\nTstore=400000\r\nTmode=3\r\n");
  char comment[kVxlCommentSize];
  // With the reset asked for, keys that are absent, such as MFreq, have a known value to compare
  // with.
  ASSERT_EQ(LoadSetupFile(path.c_str(), 1, comment, -1), 1);
  const VxlSettings& s = VxlSettingsModel();
  struct Expect {
    const char* key;
    // Too large becomes the maximum (Rate 99 to 33), too small the minimum (DBref 0 to 1), and a
    // value between steps goes down (MTrans 257 to 250). Text that is no whole number does not
    // stop the load: abc leaves CableC at 10 and 15.5 leaves Lead R at 0.
    int32_t value;
  } expected[] = {
      {"Rate", 33},    {"ClipF", 7},  {"MMode", 0},    {"DBref", 1},   {"CableC", 10},  {"SHlim", 250},
      {"Sensor", 1},   {"Lead R", 0}, {"MTrans", 250}, {"MLov", 0},    {"MPeak", 100000}, {"Thyst", 10000},
      {"TLlev", -300000}, {"Tstore", 360000}, {"Tmode", 2}, {"MFreq", 0},
  };
  for (const Expect& e : expected) EXPECT_EQ(Value(e.key), e.value) << e.key;
  EXPECT_EQ(s.Mode, 0);
  // Range index 99 becomes 5, the last one of mode 0, while the valid 3 of mode 25 below is kept.
  EXPECT_EQ(s.Ranges[0][0], 5);
  // RangeAdd7 fills the second range of mode 7, and its -2 becomes 0.
  EXPECT_EQ(s.Ranges[7][1], 0);
  EXPECT_EQ(s.Ranges[25][0], 3);
  EXPECT_EQ(s.Ranges[28][0], 0);  // MAINS has no range
  // On a model without the option's nine clamp factors the fifth is the last.
  std::string three = File("three.qfc", "[VXL Parameters]\r\nModel=3\r\nClipF=7\r\nMMode=10\r\n");
  ASSERT_EQ(LoadSetupFile(three.c_str(), 1, comment, -1), 1);
  // The same ClipF=7 that model 11 kept above becomes 4 here, so the limit depends on the model in
  // the file.
  EXPECT_EQ(Value("ClipF"), 4);
  EXPECT_EQ(s.Mode, 10);  // duty cycle, the 11th mode of model 3
}

TEST_F(VxlSetupFileTest, LoadingKeepsWhatTheFileLacksUnlessAskedToReset) {
  ModelElevenSettings();
  std::string path = File("part.vmv", "[VXL Parameters]\r\nModel=11\r\nRate=3\r\n");
  char comment[kVxlCommentSize] = "kept";
  // With 0 as the second argument the settings are the starting point: only Rate changes, and MLov
  // keeps its 207.
  ASSERT_EQ(LoadSetupFile(path.c_str(), 0, comment, 11), 1);
  EXPECT_EQ(Value("Rate"), 3);
  EXPECT_EQ(Value("MLov"), 207);
  // The comment is not kept in this way: a file without comment lines empties the buffer even when
  // settings are retained.
  EXPECT_STREQ(comment, "");
  // The same file with a reset: MLov and the others go to their reset values, which are not always
  // 0, as MTrans and DBref show.
  ASSERT_EQ(LoadSetupFile(path.c_str(), 1, comment, 11), 1);
  EXPECT_EQ(Value("MLov"), 0);
  EXPECT_EQ(Value("MTrans"), 200);  // reset to the minimum
  EXPECT_EQ(Value("DBref"), 1);
}

TEST_F(VxlSetupFileTest, EnablingRules) {
  // The device list: addresses 3 (model 11) and 5 (model 8).
  VxlLink().DeviceCount = 2;
  VxlLink().Devices[0].Model = 11, VxlLink().Devices[0].Address = 3;
  VxlLink().Devices[1].Model = 8, VxlLink().Devices[1].Address = 5;
  struct Case {
    // The device is an index into the list above, or -1 for none. The rows use state 0 for
    // settings not read, 1 for settings from a file and 2 for settings read from the device.
    const char* what;
    int device, state, fileModel, mode, store, relative;
    const char* enabled;  // the enabled controls, by name
  } cases[] = {
      {"nothing yet", -1, 0, 0, -1, 0, 0, "load"},
      {"device, not read", 0, 0, 11, -1, 0, 0, "list read all-clocks load"},
      {"read, voltage", 0, 2, 11, 0, 0, 0,
       "list read clock all-clocks send reset defaults clear load save energy mains harmonics trigger rel-on store-on "
       "personal"},
      {"read, storing, relative", 0, 2, 11, 25, 1, 1,
       "list read clock all-clocks send reset defaults load save clip energy mains harmonics trigger rel-off store-off"},
      {"read, temperature", 0, 2, 11, 13, 0, 0,
       "list read clock all-clocks send reset defaults clear load save sensor energy mains harmonics trigger rel-on "
       "store-on personal"},
      {"model 8 device", 1, 0, 8, -1, 0, 0, "list read"},
      {"file of model 11", -1, 1, 11, 0, 0, 0, "load save energy mains harmonics trigger"},
      {"file of model 8", -1, 1, 8, 0, 0, 0, "load trigger"},
      {"file of model 3", -1, 1, 3, 20, 0, 0, "load save clip trigger"},
      {"model 5 has no store", -1, 1, 5, 0, 0, 0, "load save trigger"},
  };
  for (const Case& c : cases) {
    VxlDialogState& d = VxlDialog();
    // The device is chosen before the other fields are written, so the row's own values are the
    // ones the rules see.
    ChooseDialogDevice(c.device);
    d.SettingsState = c.state;
    d.StoreFlag = c.store, d.RelativeFlag = c.relative;
    VxlSettingsModel().Model = c.fileModel;
    VxlSettingsModel().Mode = c.mode;
    const VxlSetupEnables e = VxlSetupControlRules();
    // The names stand in the order used by the expected strings; the result is built in this
    // order, so a new control needs its place in both.
    const std::pair<const char*, bool> named[] = {
        {"list", e.DeviceList},    {"read", e.Read},           {"clock", e.SetClock},    {"all-clocks", e.SetAllClocks},
        {"send", e.Send},          {"reset", e.Reset},         {"defaults", e.Defaults}, {"clear", e.ClearMemory},
        {"load", e.Load},          {"save", e.Save},           {"sensor", e.Sensor},     {"clip", e.ClampFactor},
        {"energy", e.Energy},      {"mains", e.Mains},         {"harmonics", e.Harmonics}, {"trigger", e.Trigger},
        {"rel-on", e.RelativeOn},  {"rel-off", e.RelativeOff}, {"store-on", e.StoreOn},  {"store-off", e.StoreOff},
        {"personal", e.Personalize}};
    // Comparing one string shows every wrongly enabled or disabled control in a single failure
    // message.
    std::string got;
    for (const auto& [name, on] : named)
      if (on) got += (got.empty() ? "" : " ") + std::string(name);
    EXPECT_EQ(got, c.enabled) << c.what;
    // The storing notice follows the store flag alone, whatever the device, state or mode of the
    // row.
    EXPECT_EQ(e.StoringShown, c.store != 0) << c.what;
  }
}

TEST_F(VxlSetupFileTest, ClampFactorFollowsTheMode) {
  struct Case {
    // The clamp factor is an index: 0 is OFF, 1 is 1:1, and the last valid index is one less than
    // the number of choices.
    int model, mode, clip, option;
    int after, choices;
  } cases[] = {
      {5, 0, 0, 0, 1, 5},    // model 5 never measures without a factor
      {5, 20, 3, 0, 3, 5},
      {4, 20, 0, 0, 1, 5},   // a clamp mode turns OFF into 1:1
      {4, 20, 3, 0, 3, 5},
      {4, 0, 3, 0, 0, 5},    // any other mode turns the factor off
      {3, 0, 3, 0, 3, 5},    // model 3 keeps what it has
      {11, 25, 8, 1, 8, 9},  // the option's nine in its clamp modes
      {11, 25, 8, 0, 4, 5},  // without the option the last of five
      {11, 20, 8, 1, 4, 5},  // a clamp mode outside the option's
  };
  for (const Case& c : cases) {
    // Model and mode are set before the factor, because the key is looked up for the model and the
    // row's factor must be the one the rules start from.
    VxlSettingsModel().Model = c.model;
    SetSettingsMode(c.mode);
    Value("ClipF") = c.clip;
    VxlLink().Model11Option = c.option;
    // The count comes before the rule: for model 11 in mode 25 without the option it gives 5
    // choices, and factor 8 ends as 4, the last of them.
    ApplyClipChoiceCount();
    ApplyClampFactorRule();
    EXPECT_EQ(Value("ClipF"), c.after) << c.model << " " << c.mode << " " << c.clip;
    EXPECT_EQ(VxlSettingsModel().ClipChoices, c.choices) << c.model << " " << c.mode;
  }
  // The option cuts the clamp-current ranges; an index beyond becomes the last.
  VxlSettingsModel().Model = 11;
  SetSettingsMode(25);
  VxlSettingsModel().Ranges[25][0] = 4;
  VxlLink().Model11Option = 1;
  ApplyClipChoiceCount();
  ClampRangeIndexes(25);
  // Index 4 ends as 1, so two ranges, 0 and 1, are left in mode 25 with the option.
  EXPECT_EQ(VxlSettingsModel().Ranges[25][0], 1);
  // Coupled power ranges are automatic together and fixed together.
  SetSettingsMode(33);
  // Index 0 is the automatic range. Fixing the first range at 3 takes the second out of automatic
  // to 1; setting the second back to 0 below takes the first along.
  SetRangeIndex(33, 0, 3);
  EXPECT_EQ(VxlSettingsModel().Ranges[33][1], 1);
  SetRangeIndex(33, 1, 0);
  EXPECT_EQ(VxlSettingsModel().Ranges[33][0], 0);
  SetRangeIndex(33, 1, 99);  // not a range of the list: nothing changes
  EXPECT_EQ(VxlSettingsModel().Ranges[33][1], 0);
}

TEST_F(VxlSetupFileTest, NumbersShownAndEntered) {
  // Shown texts cover three cases: end values with a word of their own, such as Tstore 0 and
  // 360000; durations, where 3725 is 3600 + 2 * 60 + 5 and so 01:02:05; and numbers scaled by
  // their decimals, where DBref 1500 is 1,500.
  struct Shown {
    const char* key;
    int32_t value;
    char decimal;
    const char* text;
  } shown[] = {{"SHlim", 0, '.', "T20267"},   {"SHlim", 500, '.', "500"},     {"Tstore", 0, '.', "T20293"},
               {"Tstore", 360000, ',', "T20294"}, {"Tstore", 3725, '.', "01:02:05"}, {"DBref", 1500, ',', "1,500"},
               {"Lead R", 15, '.', "1.5"},     {"CableC", 61, ',', "61"},     {"TLlev", -300000, '.', "-300000"}};
  for (const Shown& s : shown) {
    char text[64];
    VxlNumberText(Param(s.key, 11), s.value, s.decimal, text, sizeof text);
    EXPECT_STREQ(text, s.text) << s.key << " " << s.value;
  }
  // Special texts match in either letter case and with blanks around them. Numbers take a point or
  // a comma, and surplus decimals are cut, not rounded: 1.23456 gives 1234. Numbers out of range
  // are clamped, so 200:00:00 becomes 360000, but 99:99:99 is refused for its minutes and seconds.
  // A blank ends a number, a letter directly after it spoils it.
  struct Entered {
    const char* key;
    const char* text;
    int ok;
    int32_t value;
  } entered[] = {
      {"SHlim", "t20267", 1, 0},      {"Tstore", " T20294 ", 1, 360000}, {"Tstore", "1:30:00", 1, 5400},
      {"Tstore", "99:99:99", 0, 77},  {"Tstore", "200:00:00", 1, 360000}, {"Thyst", "1e999", 0, 77},
      {"Thyst", "", 0, 77},           {"Thyst", "abc", 0, 77},        {"Thyst", "-5", 1, 0},
      {"Thyst", "12 34", 1, 12},      {"Thyst", "12x", 0, 77},        {"MTrans", "257", 1, 250},
      {"DBref", "1,5", 1, 1500},      {"DBref", "1.23456", 1, 1234},  {"DBref", "  2 ", 1, 2000},
      {"DBref", "5e-1", 1, 500},      {"CableC", "61", 1, 61},        {"CableC", "1e6", 1, 500},
  };
  for (const Entered& e : entered) {
    // 77 is a marker: a refused entry must leave the caller's value untouched, so the rows with
    // result 0 expect it back.
    int32_t value = 77;
    EXPECT_EQ(VxlEnterNumber(Param(e.key, 11), e.text, &value), e.ok) << e.key << " '" << e.text << "'";
    EXPECT_EQ(value, e.value) << e.key << " '" << e.text << "'";
  }
}

// A maximum text of one character is typed too easily to count.
TEST(VxlNumberEntry, OneCharacterMaximumTextIsNoEntry) {
  // Only the maximum text is cut to one letter; the other texts keep the usual form.
  struct OneLetter : vt_test::ScriptedHost {
    void Text(int id, char* out, int size) override { snprintf(out, size, id == 20294 ? "X" : "T%d", id); }
  } host;
  VxlSetupHost* old = SetVxlSetupHost(&host);
  int32_t value = 5;
  // Entries match without regard to case, so x would equal X and set 360000 if the length did not
  // rule it out; as a number it is invalid.
  EXPECT_EQ(VxlEnterNumber(Param("Tstore", 11), "x", &value), 0);
  EXPECT_EQ(value, 5);
  // The host is a local object, so the earlier one must be back before this test returns.
  SetVxlSetupHost(old);
}

TEST(VxlSpin, StepsGrowByTenAndShrinkNearTheLimits) {
  const ParamDescriptor& thyst = Param("Thyst", 11);
  VxlSpinState spin;
  int32_t value = 0;
  uint32_t now = 1000;
  std::vector<int32_t> seen;
  for (int i = 0; i < 50; ++i) {
    // Each step is exactly 500 ms after the last, the shortest gap at which a held control moves
    // again.
    now += 500;
    if (VxlSpinStep(spin, 1111, thyst, &value, +1, now)) seen.push_back(value);
  }
  ASSERT_EQ(seen.size(), 50u);
  // The step grows when the value reaches a power of ten: ten steps of 1 lead to 10, nine of 10 to
  // 100, then 100 at a time.
  const std::vector<int32_t> start(seen.begin(), seen.begin() + 21);
  EXPECT_EQ(start, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300}));
  // From 8000 a step of 1000 is still allowed, as 8000 + 1500 stays below 10000.
  EXPECT_EQ(seen[35], 9000);
  EXPECT_EQ(seen[36], 9100);  // 1.5 steps of 1000 would pass 10000
  EXPECT_EQ(seen[44], 9900);
  // At 9900 one and a half steps of 100 would give 10050, so the step falls to 10.
  EXPECT_EQ(seen[45], 9910);
  EXPECT_EQ(seen[49], 9950);
  // At the maximum nothing moves.
  value = 10000;
  // The value was changed from outside, so the running spin is ended to drop the step it had grown
  // to.
  VxlSpinEnd(spin);
  EXPECT_FALSE(VxlSpinStep(spin, 1111, thyst, &value, +1, now += 500));
  EXPECT_EQ(value, 10000);
  // Held down: at most one step in 500 ms; released, the next press moves at
  // once and starts from the base step again.
  value = 0;
  VxlSpinEnd(spin);
  EXPECT_TRUE(VxlSpinStep(spin, 1111, thyst, &value, +1, now += 10));
  // 499 ms after the last step is too soon; the next call adds the missing millisecond and moves.
  EXPECT_FALSE(VxlSpinStep(spin, 1111, thyst, &value, +1, now += 499));
  EXPECT_TRUE(VxlSpinStep(spin, 1111, thyst, &value, +1, now += 1));
  EXPECT_EQ(value, 2);
  VxlSpinEnd(spin);
  // Only 1 ms has passed, so it is the end of the spin that lets this press through.
  EXPECT_TRUE(VxlSpinStep(spin, 1111, thyst, &value, -1, now += 1));
  EXPECT_EQ(value, 1);
  // Another spin control starts with its own base step.
  const ParamDescriptor& trans = Param("MTrans", 11);
  int32_t limit = 257;
  // No VxlSpinEnd is needed before this: the different control number alone starts the step
  // afresh. 257 + 10 is 267, which goes down to 260.
  EXPECT_TRUE(VxlSpinStep(spin, 1116, trans, &limit, +1, now += 500));
  EXPECT_EQ(limit, 260);  // moved by 10, then rounded down to the step
  limit = 200;
  // 200 is the minimum of MTrans, so a step down reports no movement.
  EXPECT_FALSE(VxlSpinStep(spin, 1116, trans, &limit, -1, now += 500));
  // Durations grow through 10 s, 1 min, 10 min, 1 h and 10 h.
  const ParamDescriptor& store = Param("Tstore", 11);
  int32_t seconds = 0;
  VxlSpinEnd(spin);
  std::vector<int32_t> marks;
  for (int i = 0; i < 60; ++i) {
    now += 500;
    if (VxlSpinStep(spin, 1114, store, &seconds, +1, now)) marks.push_back(seconds);
  }
  // An entry's index is its press number less one: ten presses of 1 s give 10, five of 10 s reach
  // 60, and nine of 1 min reach 600.
  EXPECT_EQ(marks[9], 10);
  EXPECT_EQ(marks[10], 20);
  EXPECT_EQ(marks[14], 60);
  EXPECT_EQ(marks[15], 120);
  EXPECT_EQ(marks[23], 600);
  EXPECT_EQ(marks[24], 1200);
  EXPECT_EQ(marks[28], 3600);
  EXPECT_EQ(marks[29], 7200);
  EXPECT_EQ(marks[37], 36000);
  EXPECT_EQ(marks[38], 72000);
  EXPECT_EQ(marks[45], 324000);
  // From 90 h a step of 10 h counts as 15 h and would give 105 h, so the step falls to 1 h: 324000
  // + 3600.
  EXPECT_EQ(marks[46], 327600);  // 1.5 steps of 10 h would pass 100 h
}

}  // namespace
