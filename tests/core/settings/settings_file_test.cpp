// The settings file and the text part of data and set-up files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/text_ids.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/shell/menu_state.h"
#include "core/formula/calc_channels.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "drivers/frame/core/demo_settings.h"
#include "tests/core/settings/settings_test_support.h"
#include "tests/test_support.h"

namespace {

class FileHost : public DefaultSettingsHost {
 public:
  int FamilyEnabled(int family) override {
    if (allFamilies && (family == kFamilyO || family == kFamilyR)) return 1;
    return family == kFamilyA || family == kFamilyI || family == kFamilyK;
  }
  void SwitchFamily(int family) override {
    switches.push_back(family);
    if (switchWorks) ChannelModel().Family = family;
  }
  void ShowFamilyNotAvailable(int family) override { refused.push_back(family); }
  int64_t CalendarTime() override { return 1000000000; }
  int OpenSettingsFileDialog(char* path) override { return Choose(path); }
  // Two keys of the modem section, as the program's modem link writes them.
  void WriteModemIni(const char* path) override {
    if (!modem) return;
    ProfileWriteString("Mult_Modem", "COMExt", "3", path);
    ProfileWriteString("Mult_Modem", "LastPhone", "0123", path);
  }
  int SaveSettingsFileDialog(char* path) override { return Choose(path); }
  int MakeTempSettingsName(char* path) override { return Choose(path); }
  void RereadDataSet() override { ++rereads; }

  int Choose(char* path) {
    if (chosen.empty()) return 0;
    CopyBounded(path, chosen.c_str(), kMaxPath);
    return 1;
  }
  std::vector<int> switches, refused;
  bool switchWorks = true;
  bool allFamilies = false;  // families O and R enabled too
  bool modem = false;        // the modem section is written
  std::string chosen;
  int rereads = 0;
};

// The message boxes shown, each as its text (the default data-file host
// shows a message's text id).
std::vector<std::string> g_boxes;
int NoteBox(const char* text, const char*, unsigned) {
  g_boxes.push_back(text);
  return kIdOk;
}

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    vt_test::ResetSettingsModel(&host, 3);
    SettingsFiles() = SettingsFileState{};
    ResetRightMenuItems();
    CopyBounded(savedIniPath, SettingsFilePath(), kMaxPath);
    CopyBounded(SettingsFilePath(), dir.File("VELTRANO.INI").c_str(), kMaxPath);
    g_boxes.clear();
    oldBoxHook = SetMessageBoxHook(&NoteBox);
  }
  void TearDown() override {
    SetMessageBoxHook(oldBoxHook);
    SetSettingsHost(nullptr);
    LanguageStore().current = 0;
    ResetRightMenuItems();
    host.ClearCalcChannels();
    CopyBounded(SettingsFilePath(), savedIniPath, kMaxPath);
  }

  // A state that touches every key the text part carries.
  void FillState() {
    SettingsState& s = Settings();
    ParseCommentValue("Test run\tsecond line");
    ParseChanValue("Voltage", 0);
    ParseChanValue("Current L1", 49);
    ParseAlarmValue("1.500 2", 0, 0);
    ParseAlarmValue("2.500 100", 0, 1);
    ParseAlarmValue("50 0", 9, 1);
    ParseScaleValue("1 0 V 10 V 2 V 8 V", 1);
    vt_test::WriteBytes(dir.File("pt100.mdl"), "0 0\r\n");
    ParseLutValue(("1 [Pt100] " + dir.File("pt100.mdl")).c_str(), 5);
    ParseColorsValue("1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4 5", 1);
    ApplyRateValue("0.5", 0);
    ParseHystValue("1 25");
    ParseSizeValue("5000");
    ParseXysizeValue("500");
    ParseXydrawValue("1081");
    ParseTrigValue("2 30 5 1");
    ParseAutonameValue("run");
    ParseAutodirValue("c:\\data\\");
    ParseRlabelValue("F1 10 1 2 3 4 label one");
    ParseRlabelValue("T2 1.5 1 0 1 0 label two");
    ParseXlabelValue("F1 1 2 1 4 1 xy label");
    host.ParseCalcLine("\"Power\" CH1*CH2 W");
    host.ParseCalcLine("\"Sum\" CH1+CH2");
    host.ParseCalcLine("\"Diff\" CH1-CH2 V");
    ParseVarscaleValue("1 0 100", 10);
    ParseLogSetValue("1000 1101 1201", 0);
    ParseLogSetValue("1010 1011", 1);
    ParseRecSetValue("1000 1001", 0);
    ParseRecSetValue("1010", 1);
    ParseXyrSetValue("1000 1001", 0);
    ParseXyrSetValue("1011 1012", 1);
    ParseMulSetValue("1001", 0);
    ParseMulSetValue("1012", 1);
    ParseCalmodeValue("1 1");
    ParsePrcochValue("1 2 Volt 0..10 V", 0);
    ParsePrcoinfValue("1.0000e+00 1 0 1 0 3");
    ParseFfttabValue("4 1 0");
    ParseFftlimValue("3.5", 2);
    ApplySettingValue(kKeyDevadr, 0, "5", 1);
    ApplySettingValue(kKeyDevadr, 1, "7", 1);
    ApplySettingValue(kKeyDevbd, 0, "4 3 2 3", 1);
    ApplySettingValue(kKeyAdvimul, 3, "2", 1);
    ApplySettingValue(kKeyAdviakku, 1, "10", 1);
    ApplySettingValue(kKeyAdvimem, 0, "1 3", 1);
    ApplySettingValue(kKeyVintlim, 0, "95", 1);
    ParseFchinxValue("9 8 7 6 5 4 3 2 1 0");
    ParseChannelMapValue("3 2 1 0 4 5 6 7 8 9", ChannelModel().ChannelSourceMap[kMapFamilyI], 40);
    ParseChannelMapValue("272 1 2 3 4 5 6 7 8 9", ChannelModel().ChannelSourceMap[kMapFamilyK], 546);
    ParseFileValue("0/2000 First~Voltage");
    ParseFileValue("2000/0 Second");
    // Settings-file only keys.
    ParseViewValue("2 1 1");
    ParseTimemodeValue("1");
    ParseIcadrValue("10.0.0.2");
    ParseIcpassValue("secret");
    ParseIcportValue("8000");
    ParseChannelsValue("3 3 2 1 1 1 1 2");
    ParseScreenValue("1 0");
    ParseFftsposValue("1 0 5 6 7 8 9 10");
    ParseExtsetValue("free one", 0);
    ParseUpdateValue("604800,999");
    ApplySettingValue(kKeyRmenu, 0, "0101", 0);
    ApplySettingValue(kKeyLanguage, 0, "GER", 0);
    s.MultiPort.On = 1;
    s.MultiPort.Ports[2] = 7;
  }

  // Writes the text part and a header line behind it.
  std::string WriteDataFile(const std::string& name, int* textLength = nullptr) {
    std::string path = dir.File(name);
    int end = WriteFileSettings(path.c_str());
    EXPECT_GT(end, 0);
    if (textLength) *textLength = end;
    std::string bytes = vt_test::ReadBytes(path);
    vt_test::WriteBytes(path, bytes + "K74F110 header\r\nbinary\x01\x02\r\n");
    return path;
  }

  void ResetAll() {
    ResetSettingsState();
    host.ClearCalcChannels();
    ChannelModel().ViewSets = {};
    Recording() = RecordingInfo{};
    for (int& c : ChannelColors()) c = 0;
  }

  vt_test::TempDir dir;
  FileHost host;
  char savedIniPath[kMaxPath];
  MessageBoxHook oldBoxHook = nullptr;
};

// ---------------------------------------------------------------------------
// Text part

TEST_F(SettingsFileTest, TextPartRoundTripsByteForByte) {
  FillState();
  int length = 0;
  std::string path = WriteDataFile("a.mdf", &length);
  std::string first = vt_test::ReadBytes(path).substr(0, static_cast<size_t>(length));

  ResetAll();
  EXPECT_EQ(ReadFileSettings(path.c_str()), length);
  EXPECT_EQ(Recording().type, 26);
  std::string again = dir.File("b.mdf");
  ASSERT_EQ(WriteFileSettings(again.c_str()), length);
  EXPECT_EQ(vt_test::ReadBytes(again), first);

  // A few lines as they are in the file.
  for (const char* line : {"comment Test run\tsecond line\r\n",
                           "chan 1 Voltage\r\n",
                           "chan 2 \r\n",
                           "lalarm 1  1.500 2\r\n",
                           "halarm 1  2.500 100\r\n",
                           "lalarm 2\r\n",
                           "halarm 10  50 0\r\n",
                           "scale 2 1 0 V 10 V 2 V 8 V\r\n",
                           "rate 5.00e-01\r\n",
                           "hyst 1 25\r\n",
                           "trig 2 30 5 1\r\n",
                           "rlabel T2 1.500000000 1 0 1 0 label two\r\n",
                           "vardef 1 \"Power\" CH1*CH2 W\r\n",
                           "vardef 4 \r\n",
                           "varscale 1 1 0 100  \r\n",
                           "varscale 4 \r\n",
                           "loginp 1000 1101 1201 101 ",
                           "fftlim 2 3.500000\r\n",
                           "devadr 1 7\r\n",
                           "devbd 4 3 2 3\r\n",
                           "fchinx 9 8 7 6 5 4 3 2 1 0 \r\n",
                           "chK74 3 2 1 0 4 5 6 7 8 9\r\n",
                           "file 2000/0 Second\r\n"})
    EXPECT_NE(first.find(line), std::string::npos) << line;
  // Keys of the program, not of a recording, are not written.
  for (const char* key : {"\r\nview", "\r\nchannels", "\r\nupdate", "\r\nicadr", "\r\nprogmode"})
    EXPECT_EQ(first.find(key), std::string::npos) << key;
}

TEST_F(SettingsFileTest, ReadRefusesFilesWithoutUsableSignature) {
  EXPECT_EQ(ReadFileSettings(dir.File("missing.mdf").c_str()), -1);

  std::string keywordsOnly = dir.File("k.mdf");
  vt_test::WriteBytes(keywordsOnly, "chan 1 A\r\nrate 1.00e+00\r\n");
  EXPECT_EQ(ReadFileSettings(keywordsOnly.c_str()), -2);

  std::string noFamily = dir.File("n.mdf");
  vt_test::WriteBytes(noFamily, "chan 1 A\r\nTGDF110 header\r\n");
  EXPECT_EQ(ReadFileSettings(noFamily.c_str()), -3);
  EXPECT_TRUE(host.switches.empty());
  EXPECT_TRUE(host.refused.empty());

  std::string disabled = dir.File("d.mdf");
  vt_test::WriteBytes(disabled, "chan 1 A\r\nVXLF110 header\r\n");
  EXPECT_EQ(ReadFileSettings(disabled.c_str()), -3);
  EXPECT_EQ(host.refused, std::vector<int>{kFamilyR});
  EXPECT_TRUE(host.switches.empty());
  EXPECT_STREQ(Settings().Names.Names[0], "");
}

TEST_F(SettingsFileTest, ReadSwitchesTheFamilyOnlyWhenItDiffers) {
  std::string same = dir.File("same.mdf");
  vt_test::WriteBytes(same, "chan 1 A\r\nk74f110 header\r\n");
  EXPECT_EQ(ReadFileSettings(same.c_str()), 10);
  EXPECT_TRUE(host.switches.empty());

  std::string other = dir.File("other.mdf");
  vt_test::WriteBytes(other, "chan 1 B\r\nTSLF110 header\r\n");
  EXPECT_EQ(ReadFileSettings(other.c_str()), 10);
  EXPECT_EQ(host.switches, std::vector<int>{kFamilyK});
  EXPECT_STREQ(Settings().Names.Names[0], "B");

  host.switchWorks = false;
  std::string back = dir.File("back.mdf");
  vt_test::WriteBytes(back, "chan 1 C\r\nHRBF110 header\r\n");
  EXPECT_EQ(ReadFileSettings(back.c_str()), -3);
  EXPECT_STREQ(Settings().Names.Names[0], "B");
}

TEST_F(SettingsFileTest, ReadPassesOverBadAndForeignLines) {
  std::string longLine = "chan 4 " + std::string(800, 'x');
  const char kGarbage[] = "\x01\xff\x7f zz \x00\x02 chan 6 x";
  std::string garbage(kGarbage, sizeof kGarbage - 1);
  std::string text =
      "chan 51 skipped\r\n"
      "chan 50 Last slot\r\n"
      "chan 3\r\n"
      "chan x Bad number\r\n"
      "CHAN 2 Upper case key\r\n"
      "unknown 1 2 3\r\n"
      "\r\n"
      "   \r\n"
      "view 4 1 1\r\n"
      "channels 5 3 1 1 1 1 1 1\r\n"
      "size\r\n"
      "trig 99999999999999999999 1\r\n"
      "hyst 1\r\n"
      "lalarm 1 9999999999999999999999 2\r\n"
      "scale 1 1 " +
      std::string(300, '9') + " V 1 V\r\n" + longLine + "\r\n" + garbage + "\r\n" + "comment" +
      std::string(300, ' ') +
      "too far\r\n"
      "fchinx 1 2 3\r\n"
      "K74F110 header\r\n"
      "chan 5 after the header\r\n";
  strcpy(Settings().Names.Names[2], "old name");
  std::string path = dir.File("bad.mdf");
  vt_test::WriteBytes(path, text);
  EXPECT_EQ(ReadFileSettings(path.c_str()), static_cast<int>(text.find("K74F110")));
  const SettingsState& s = Settings();
  EXPECT_STREQ(s.Names.Names[49], "Last slot");
  EXPECT_STREQ(s.Names.Names[2], "");  // "chan 3" with nothing after the number
  EXPECT_STREQ(s.Names.Names[1], "Upper case key");
  EXPECT_STREQ(s.Names.Names[4], "");
  EXPECT_EQ(s.View.ViewMode, 1);  // view is not read from files
  EXPECT_EQ(ChannelModel().ActiveChannelMask, 3u);
  EXPECT_EQ(s.Recording.RecordCount, 10000);
  EXPECT_EQ(s.Recording.TriggerMode, 0);
  EXPECT_EQ(s.Alarms.Low[0].State, kStateEmpty);
  EXPECT_STREQ(s.Recording.Comment, "");
  EXPECT_EQ(s.Names.Fchinx[1], 1);
}

TEST_F(SettingsFileTest, RandomBytesNeverStopTheReader) {
  std::string bytes;
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>((seed >> 16) & 0xff);
    if (i % 97 == 0) bytes += "\r\nchan 2 ";
    if (i % 131 == 0) bytes += "\r\nloginp ";
  }
  std::string path = dir.File("random.mdf");
  vt_test::WriteBytes(path, bytes + "\r\nK74F110 x\r\n");
  EXPECT_GT(ReadFileSettings(path.c_str()), 0);
  EXPECT_LE(strlen(Settings().Names.Names[1]), 30u);
}

TEST_F(SettingsFileTest, FirstVardefLineEmptiesTheCalculatedChannels) {
  host.ParseCalcLine("\"Old\" CH1");
  std::string path = dir.File("calc.mdf");
  vt_test::WriteBytes(path, "vardef 1 \"New\" CH2\r\nvardef 2 \"Next\" CH3\r\nvardef 3 \r\nK74F110 h\r\n");
  ReadFileSettings(path.c_str());
  ASSERT_EQ(host.CalcChannelCount(), 2);
  char line[100];
  host.FormatCalcLine(line, sizeof line, 0);
  EXPECT_STREQ(line, "\"New\" CH2");

  std::string none = dir.File("nocalc.mdf");
  vt_test::WriteBytes(none, "chan 1 A\r\nK74F110 h\r\n");
  ReadFileSettings(none.c_str());
  EXPECT_EQ(host.CalcChannelCount(), 2);  // a file without vardef lines keeps them
}

TEST_F(SettingsFileTest, TinyIntervalSwitchesTheThresholdOff) {
  std::string path = dir.File("t.mdf");
  vt_test::WriteBytes(path, "hyst 1 20\r\nrate 0\r\nK74F110 h\r\n");
  ReadFileSettings(path.c_str());
  EXPECT_EQ(Settings().Recording.ThresholdOn, 0);
  EXPECT_EQ(Settings().Recording.Threshold, 20);
  vt_test::WriteBytes(path, "hyst 1 20\r\nrate 1.00e+00\r\nK74F110 h\r\n");
  ReadFileSettings(path.c_str());
  EXPECT_EQ(Settings().Recording.ThresholdOn, 1);
}

TEST_F(SettingsFileTest, WriteFailsWhenTheFileCannotBeCreated) {
  EXPECT_EQ(WriteFileSettings(dir.File("no/such/folder/x.mdf").c_str()), -1);
}

TEST_F(SettingsFileTest, FftLimitsAreWrittenOnlyForTheUserLimitSet) {
  ParseFfttabValue("2 0 0");
  std::string path = dir.File("f.mdf");
  WriteFileSettings(path.c_str());
  EXPECT_EQ(vt_test::ReadBytes(path).find("fftlim"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Settings file

TEST_F(SettingsFileTest, SettingsFileRoundTripsByteForByte) {
  FillState();
  ParseFchinxValue("0 1 2 3 4 5 6 7 8 9");  // read only while a data file is open
  SaveIniSettings(0);
  std::string first = vt_test::ReadBytes(SettingsFilePath());
  ASSERT_FALSE(first.empty());

  ResetAll();
  LoadIniSettings(0, 0);
  LoadIniSettings(1, 0);
  EXPECT_EQ(SettingsFiles().SecondPassDone, 1);
  EXPECT_EQ(Settings().View.ViewMode, 2);
  EXPECT_STREQ(Settings().Link.NetBoxAddress, "10.0.0.2");
  EXPECT_EQ(Settings().MultiPort.Ports[2], 7);
  EXPECT_EQ(Settings().Alarms.High[0].Range, 100);
  std::string copy = dir.File("copy.ini");
  CopyBounded(SettingsFilePath(), copy.c_str(), kMaxPath);
  SaveIniSettings(0);
  EXPECT_EQ(vt_test::ReadBytes(copy), first);
}

// The settings written as the program wrote them before: key by key
// through the system's profile functions, in the order of the save list,
// the modem section before the key "extset", the multi-port list last.
void WriteKeyByKey(SettingsHost& host, const char* path) {
  for (int step = 1; step <= kMaxSettingsStep; ++step) {
    std::vector<int> keys;
    for (int key = 0; key < kSettingsKeyCount; ++key)
      if (SettingsKeyRowOf(key).IniSaveStep == step) keys.push_back(key);
    if (keys.empty()) continue;
    if (keys[0] == kKeyExtset) host.WriteModemIni(path);
    int low = 0, high = 0;
    const bool indexed = KeyIndexRange(keys[0], &low, &high);
    for (int n = indexed ? low : 0; n <= (indexed ? high : 0); ++n)
      for (int key : keys) {
        std::string name = GetSettingsKeywords()[key];
        if (indexed) name += std::to_string(n);
        char value[600];
        if (!FormatSettingValue(key, n, value, sizeof value)) value[0] = 0;
        ProfileWriteString("Veltrano", name.c_str(), TrimBlanks(value), path);
      }
  }
  const MultiPortList& list = Settings().MultiPort;
  ProfileWriteString("Veltrano", "SELCOM_ON", list.On ? "1" : "0", path);
  for (int i = 0; i < 10; ++i) {
    const std::string port = list.Ports[i] > 0 ? std::to_string(list.Ports[i]) : "";
    ProfileWriteString("Veltrano", ("SELCOM_" + std::to_string(i)).c_str(), port.c_str(), path);
  }
}

// What the settings file held before the save: nothing, a file of the
// program's keys, and files written by hand with comments,
// other sections and keys the program does not know, which the save keeps
// where they are.
TEST_F(SettingsFileTest, SaveWritesTheFileAsKeyByKeyWritesMadeIt) {
  struct Before {
    const char* what;
    bool exists;
    std::string bytes;
  };
  std::vector<Before> befores = {
      {"no file", false, ""},
      {"keys of the program only", true, ""},
      {"comments, sections and unknown keys", true,
       "; bench PC in room 4\r\n[Other]\r\nx=1\r\n[veltrano]\r\nsize=99\r\n;kept by hand\r\nchan3=Old\r\n"
       "unknown=7\r\nlanguage=ENG\r\n[Mult_Modem]\r\nCOMExt=1\r\n[Tail]\r\ny=2\r\n"},
      {"the modem section first", true, "[Mult_Modem]\r\nCOMExt=1\r\n[Veltrano]\r\nprogmode=0 0\r\n"},
  };
  host.modem = true;
  // The program's keys as an earlier run with other settings left them.
  const std::string earlier = dir.File("earlier.ini");
  WriteKeyByKey(host, earlier.c_str());
  befores[1].bytes = vt_test::ReadBytes(earlier);
  ASSERT_FALSE(befores[1].bytes.empty());

  FillState();
  const std::string reference = dir.File("reference.ini");
  for (const Before& b : befores) {
    std::filesystem::remove(SettingsFilePath());
    std::filesystem::remove(reference);
    if (b.exists) {
      vt_test::WriteBytes(SettingsFilePath(), b.bytes);
      vt_test::WriteBytes(reference, b.bytes);
    }
    EXPECT_EQ(SaveIniSettings(0), 1) << b.what;
    WriteKeyByKey(host, reference.c_str());
    const std::string saved = vt_test::ReadBytes(SettingsFilePath());
    EXPECT_EQ(saved, vt_test::ReadBytes(reference)) << b.what;
    EXPECT_NE(saved.find("chan1=Voltage\r\n"), std::string::npos) << b.what;
    // The copy it was written into took the file's name.
    EXPECT_FALSE(std::filesystem::exists(dir.File("VELTRANO.IN~"))) << b.what;
  }
}

// Every key that a save writes into the program's section, as the save
// list gives it: its name and its value.
std::vector<std::pair<std::string, std::string>> SavedKeys() {
  std::vector<std::pair<std::string, std::string>> keys;
  for (int key = 0; key < kSettingsKeyCount; ++key) {
    if (!SettingsKeyRowOf(key).IniSaveStep) continue;
    int low = 0, high = 0;
    const bool indexed = KeyIndexRange(key, &low, &high);
    for (int n = low; n <= high; ++n) {
      char value[600];
      if (!FormatSettingValue(key, n, value, sizeof value)) value[0] = 0;
      keys.emplace_back(GetSettingsKeywords()[key] + (indexed ? std::to_string(n) : ""), TrimBlanks(value));
    }
  }
  const MultiPortList& list = Settings().MultiPort;
  keys.emplace_back("SELCOM_ON", list.On ? "1" : "0");
  for (int i = 0; i < 10; ++i)
    keys.emplace_back("SELCOM_" + std::to_string(i), list.Ports[i] > 0 ? std::to_string(list.Ports[i]) : "");
  return keys;
}

// A text as Notepad saves it "Unicode": UTF-16, little-endian, with its mark.
std::string Utf16File(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Settings files as editors leave them. The start reads the first section
// of the program's name (the blanks in its brackets aside, after a byte-order
// mark) and in it the first line of a key: the save writes into that one,
// so that the next start reads back every key that the save wrote, in the
// file's encoding. The system's profile functions are the reference.
TEST_F(SettingsFileTest, NextStartReadsEveryKeyThatTheSaveWroteIntoAnEditedFile) {
  struct Edited {
    const char* what;
    std::string bytes;
    const char* otherX;  // the key x of the other section, nullptr: none
  };
  const Edited files[] = {
      {"a UTF-8 mark, as Notepad saves the file",
       "\xEF\xBB\xBF[Veltrano]\r\nlanguage=ENG\r\nchan3=\xC3\x84lter\r\n[Other]\r\nx=\xC3\xA4\r\n", "\xE4"},
      {"blanks in the brackets", "[ Veltrano ]\r\nlanguage=ENG\r\n[Other]\r\nx=1\r\n", "1"},
      {"a blank before the closing bracket", "[Veltrano ]\r\nlanguage=ENG\r\n", nullptr},
      {"the section twice", "[Veltrano]\r\nlanguage=ENG\r\n[Other]\r\nx=1\r\n[Veltrano]\r\nsize=7\r\n", "1"},
      {"a key twice", "[Veltrano]\r\nsize=7\r\nsize=8\r\nlanguage=ENG\r\nlanguage=FRE\r\n", nullptr},
      {"CR-only lines", "[Veltrano]\rlanguage=ENG\rsize=7\r[Other]\rx=1\r", "1"},
      {"CR-only lines among CR LF ones", "[Veltrano]\rlanguage=ENG\r\nsize=7\rchan1=A\n", nullptr},
      {"no end to the last line", "[Veltrano]\r\nlanguage=ENG", nullptr},
      {"UTF-16 with its mark", Utf16File("[ Veltrano ]\r\nlanguage=ENG\r\n[Other]\r\nx=1\r\n"), "1"},
  };
  host.modem = true;
  FillState();
  ParseChanValue("\xC4nderung \x80", 2);  // the system's code page, as the program keeps its texts
  const auto saved = SavedKeys();
  for (const Edited& file : files) {
    SCOPED_TRACE(file.what);
    vt_test::WriteBytes(SettingsFilePath(), file.bytes);
    ASSERT_EQ(SaveIniSettings(0), 1);
    // The keys read back otherwise than written, each with what was read.
    std::string system, start;
    char value[600];
    for (const auto& key : saved) {
      ProfileReadString(kSettingsSection, key.first.c_str(), "(none)", value, sizeof value, SettingsFilePath());
      if (key.second != value) system += key.first + "=" + value + " ";
    }
    {
      const IniReadScope once(SettingsFilePath());
      for (const auto& key : saved) {
        const std::string read = GetIniString(key.first.c_str(), SettingsFilePath());
        if (key.second != read) start += key.first + "=" + read + " ";
      }
    }
    EXPECT_EQ(system, "") << "through the profile functions";
    EXPECT_EQ(start, "") << "as the start reads them";
    ProfileReadString("Mult_Modem", "LastPhone", "", value, sizeof value, SettingsFilePath());
    EXPECT_STREQ(value, "0123");
    // The other section stays.
    if (file.otherX) {
      ProfileReadString("Other", "x", "", value, sizeof value, SettingsFilePath());
      EXPECT_STREQ(value, file.otherX) << "the other section";
    }
  }
}

unsigned long FailWrites(FileCall call) { return call == FileCall::kWrite ? 112 : 0; }  // disk full

// The file is written whole beside and only then put in place: a save that
// cannot write its copy leaves the file as it was and no copy behind, and
// says so once, with the system's reason.
TEST_F(SettingsFileTest, SaveThatCannotWriteLeavesTheFileAsItWas) {
  const std::string before = "; mine\r\n[Veltrano]\r\nprogmode=10 0\r\nlanguage=GER\r\n[Other]\r\nx=1\r\n";
  vt_test::WriteBytes(SettingsFilePath(), before);
  FillState();
  const FileFaultHook old = SetFileFaultHook(&FailWrites);
  EXPECT_EQ(SaveIniSettings(0), 0);
  SetFileFaultHook(old);
  EXPECT_EQ(vt_test::ReadBytes(SettingsFilePath()), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("VELTRANO.IN~")));
  EXPECT_EQ(g_boxes, std::vector<std::string>{std::to_string(text_id::kSettingsNotSavedCause)});

  // Once it can, the same save keeps the comment and the other section.
  EXPECT_EQ(SaveIniSettings(0), 1);
  const std::string saved = vt_test::ReadBytes(SettingsFilePath());
  EXPECT_EQ(saved.rfind("; mine\r\n[Veltrano]\r\nprogmode=", 0), 0u);
  EXPECT_NE(saved.find("\r\nlanguage=GER\r\nchan1=Voltage\r\n"), std::string::npos);
  EXPECT_EQ(saved.substr(saved.size() - 14), "[Other]\r\nx=1\r\n");
}

// Values edited by hand: one that the program cannot read takes the key's
// default and is written back as it, so that the file says what the program
// uses; a name too long keeps the 30 characters of its slot.
TEST_F(SettingsFileTest, HandEditedValuesAreWrittenBackAsTheProgramTookThem) {
  std::string name = "Pressure of the cooling circuit";
  while (name.size() < 3000) name += " and more";
  vt_test::WriteBytes(SettingsFilePath(), "[Veltrano]\r\nrate=banana\r\nchan1=" + name + "\r\nchan2=Flow\r\n");
  ChannelHost().SetSamplingInterval(0.5);
  LoadIniSettings(1, 0);
  EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), 1.0);
  ASSERT_EQ(SaveIniSettings(0), 1);
  char value[600];
  ProfileReadString(kSettingsSection, "rate", "", value, sizeof value, SettingsFilePath());
  EXPECT_STREQ(value, "1.00e+00");
  ProfileReadString(kSettingsSection, "chan1", "", value, sizeof value, SettingsFilePath());
  EXPECT_EQ(std::string(value), name.substr(0, 30));
  ProfileReadString(kSettingsSection, "chan2", "", value, sizeof value, SettingsFilePath());
  EXPECT_STREQ(value, "Flow");
}

// A file marked read-only (its mode here, its attribute under Windows)
// stays as it is, mark and all: a save that needs to change it says so once,
// one that changes nothing says nothing.
TEST_F(SettingsFileTest, ReadOnlyFileStaysAsItIs) {
  namespace fs = std::filesystem;
  FillState();
  vt_test::WriteBytes(SettingsFilePath(), "[Other]\r\nx=1\r\n");
  ASSERT_EQ(SaveIniSettings(0), 1);
  const std::string saved = vt_test::ReadBytes(SettingsFilePath());
  fs::permissions(SettingsFilePath(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(SaveIniSettings(0), 1) << "nothing to change";
  EXPECT_TRUE(g_boxes.empty());

  ParseChanValue("Changed", 0);
  EXPECT_EQ(SaveIniSettings(0), 0);
  EXPECT_EQ(vt_test::ReadBytes(SettingsFilePath()), saved);
  EXPECT_EQ(fs::status(SettingsFilePath()).permissions() & fs::perms::owner_write, fs::perms::none)
      << "the file is still read-only";
  EXPECT_FALSE(fs::exists(dir.File("VELTRANO.IN~")));
  EXPECT_EQ(g_boxes, std::vector<std::string>{std::to_string(text_id::kSettingsReadOnly)});
  fs::permissions(SettingsFilePath(), fs::perms::owner_write, fs::perm_options::add);
}

// The first open of a file fails (another program holds it); the later
// ones go ahead.
int g_opens = 0;
unsigned long FailFirstOpen(FileCall call) { return call == FileCall::kOpen && g_opens++ == 0 ? 32 : 0; }

// A settings file that is there but cannot be read is not taken as empty:
// the save would write the settings alone over its other sections. It stays
// as it is, and the save says so once. A file that could not be read when
// the settings were loaded from it (they took their defaults) is not saved
// over either, until it has been read.
TEST_F(SettingsFileTest, UnreadableFileIsNotSavedOver) {
  const std::string before = "[Veltrano]\r\nchan1=Mine\r\nlanguage=GER\r\n[Other]\r\nx=1\r\n";
  vt_test::WriteBytes(SettingsFilePath(), before);
  FillState();
  g_opens = 0;
  FileFaultHook old = SetFileFaultHook(&FailFirstOpen);
  EXPECT_EQ(SaveIniSettings(0), 0);
  SetFileFaultHook(old);
  EXPECT_EQ(vt_test::ReadBytes(SettingsFilePath()), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("VELTRANO.IN~")));
  EXPECT_EQ(g_boxes, std::vector<std::string>{std::to_string(text_id::kSettingsUnreadable)});

  g_boxes.clear();
  g_opens = 0;
  old = SetFileFaultHook(&FailFirstOpen);
  LoadIniSettings(1, 0);
  SetFileFaultHook(old);
  EXPECT_EQ(SaveIniSettings(0), 0);
  EXPECT_EQ(vt_test::ReadBytes(SettingsFilePath()), before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{std::to_string(text_id::kSettingsUnreadable)});

  LoadIniSettings(1, 0);  // read now: saved again
  EXPECT_EQ(SaveIniSettings(0), 1);
  EXPECT_NE(vt_test::ReadBytes(SettingsFilePath()).find("[Other]\r\nx=1\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, StartUpPassReadsFamilyAndLanguageOnly) {
  vt_test::WriteBytes(SettingsFilePath(), "[Veltrano]\r\nprogmode=10 0\r\nlanguage=GER\r\nchan1=Name\r\n");
  LoadIniSettings(0, 0);
  EXPECT_EQ(ChannelModel().Family, kFamilyK);
  EXPECT_EQ(LanguageStore().current, 1);
  EXPECT_STREQ(Settings().Names.Names[0], "");

  vt_test::WriteBytes(SettingsFilePath(), "[Veltrano]\r\nprogmode=17 0\r\n");
  LoadIniSettings(0, 0);
  EXPECT_EQ(ChannelModel().Family, kFamilyA);  // switched off: the first enabled family
}

TEST_F(SettingsFileTest, OpenDataFileKeepsRunSettingsButTakesNamesAndScales) {
  vt_test::WriteBytes(SettingsFilePath(),
                      "[Veltrano]\r\nrate=2.00e+00\r\nsize=99\r\nchannels=1 2 5 0 0 0 0 0\r\n"
                      "fchinx=1 2 3 4 5 6 7 8 9 0 \r\nchan1=From file\r\n"
                      "scale1=1 0 V 5 V 0 V 5 V\r\nview=3 0 0\r\n");
  Recording().state = 1;
  LoadIniSettings(1, 0);
  EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), 1.0);
  EXPECT_EQ(Settings().Recording.RecordCount, 10000);
  EXPECT_EQ(Settings().Link.PortIndex, 0);
  EXPECT_EQ(Settings().View.ViewMode, 1);
  EXPECT_STREQ(Settings().Names.Names[0], "From file");
  EXPECT_EQ(Settings().ScaleDefs.Entries[0].Mode, 1);
  EXPECT_EQ(Settings().Names.Fchinx[0], 1);
  EXPECT_EQ(host.rereads, 1);
  LoadIniSettings(1, 0);  // the same numbers again: no new read
  EXPECT_EQ(host.rereads, 1);

  Recording().state = 0;
  LoadIniSettings(1, 0);
  EXPECT_DOUBLE_EQ(ChannelHost().SamplingInterval(), 2.0);
  EXPECT_EQ(Settings().Recording.RecordCount, 99);
  EXPECT_EQ(Settings().Link.PortIndex, 5);
  EXPECT_EQ(Settings().View.ViewMode, 3);
}

TEST_F(SettingsFileTest, MultiPortEntriesOutsideTheRangeBecomeZero) {
  vt_test::WriteBytes(SettingsFilePath(),
                      "[Veltrano]\r\nSELCOM_ON=1\r\nSELCOM_0=300\r\nSELCOM_1=255\r\nSELCOM_2=0\r\n"
                      "SELCOM_3=-4\r\nSELCOM_4=x\r\n");
  LoadIniSettings(1, 0);
  const MultiPortList& list = Settings().MultiPort;
  EXPECT_EQ(list.On, 1);
  int expect[10] = {0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list.Ports[i], expect[i]) << i;
}

TEST_F(SettingsFileTest, ChosenSettingsFileAndCancelledChoice) {
  FillState();
  host.chosen = dir.File("other.ini");
  SaveIniSettings(1);
  EXPECT_NE(vt_test::ReadBytes(host.chosen).find("chan1=Voltage"), std::string::npos);
  EXPECT_TRUE(vt_test::ReadBytes(SettingsFilePath()).empty());

  ResetAll();
  host.chosen.clear();
  LoadIniSettings(1, 1);  // cancelled: nothing changes
  EXPECT_STREQ(Settings().Names.Names[0], "");
  EXPECT_EQ(SettingsFiles().SecondPassDone, 0);

  host.chosen = dir.File("other.ini");
  LoadIniSettings(1, 1);
  EXPECT_STREQ(Settings().Names.Names[0], "Voltage");
  EXPECT_EQ(ResolveSettingsPath(""), 0);
}

TEST_F(SettingsFileTest, SnapshotBringsTheSettingsBack) {
  FillState();
  host.chosen = dir.File("INI1.TMP");
  TakeIniSnapshot();
  EXPECT_FALSE(vt_test::ReadBytes(host.chosen).empty());
  EXPECT_STREQ(SettingsFilePath(), dir.File("VELTRANO.INI").c_str());

  ParseChanValue("Demo name", 0);
  ParseSizeValue("77");
  RestoreIniSnapshot();
  EXPECT_STREQ(Settings().Names.Names[0], "Voltage");
  EXPECT_EQ(Settings().Recording.RecordCount, 5000);
  EXPECT_STREQ(SettingsFiles().SnapshotPath, "");
  EXPECT_TRUE(vt_test::ReadBytes(host.chosen).empty());  // deleted
  RestoreIniSnapshot();                                  // nothing to restore
}

TEST_F(SettingsFileTest, GarbageSettingsFileKeepsDefaults) {
  std::string bytes = "[Veltrano]\r\n";
  unsigned seed = 99;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>((seed >> 16) & 0xff);
    bytes += c == 0 ? 'x' : c;
    if (i % 50 == 0) bytes += "\r\nsize=";
    if (i % 77 == 0) bytes += "\r\nchan1=";
  }
  vt_test::WriteBytes(SettingsFilePath(), bytes);
  LoadIniSettings(1, 0);
  EXPECT_LE(strlen(Settings().Names.Names[0]), 30u);
  long count = Settings().Recording.RecordCount;
  EXPECT_TRUE(count >= 1 && count <= 10000000);
}

}  // namespace

namespace {

TEST_F(SettingsFileTest, BadSettingsFileValuesKeepDefaultsOrPreviousValues) {
  // Previous values that a bad line must not disturb where the key keeps them.
  ParseXydrawValue("1081");
  ParseHystValue("1 25");
  ParseTimemodeValue("1");
  ParseScreenValue("1 0");
  ParseSizeValue("5000");
  ParseXysizeValue("500");
  ParseTrigValue("2 30 5 1");

  const std::string longName(31, 'n');
  const std::string huge = "1" + std::string(1000, '0');
  std::string ini = "[Veltrano]\r\n";
  ini += "rate=9999999\r\n";            // above an hour: 1 s
  ini += "size=" + huge + "\r\n";       // out of range: 10000
  ini += "xysize=5\r\n";                // out of range: 1000
  ini += "xydraw=999\r\n";              // unchanged
  ini += "hyst=1\r\n";                  // one number: unchanged
  ini += "trig=7 5\r\n";                // mode out of range: 0 0
  ini += "timemode=7\r\n";              // anything but 1: 0
  ini += "screen=1\r\n";                // incomplete: 0 and 1
  ini += "icport=70000\r\n";            // out of range: 0
  ini += "chan1=" + longName + "\r\n";  // too long: cut to its slot
  ini += "chan2=" + std::string(3000, 'x') + "\r\n";
  ini += "chan3=\r\n";                                  // missing: empty
  ini += "autodir=" + std::string(2000, 'd') + "\r\n";  // cut to 260
  ini += "colors=3 99 -4\r\n";                          // clamped, the rest from the defaults
  ini += "update=86400,5\r\n";                          // too short a period
  ini += "lalarm1=1.5 999\r\n";                         // row outside the table: not set
  ini += "halarm1=" + std::string(40, '7') + " 2\r\n";  // value too long: not set
  ini += "calmode=\x01\x02\x7f\xff\r\n";                // binary garbage: 0 0
  vt_test::WriteBytes(SettingsFilePath(), ini);

  LoadIniSettings(1, 0);
  const SettingsState& s = Settings();
  EXPECT_NEAR(ChannelHost().SamplingInterval(), 1.0, 1e-9);
  EXPECT_EQ(s.Recording.RecordCount, 10000);
  EXPECT_EQ(s.XyRecorder.PointCount, 1000);
  EXPECT_EQ(s.XyRecorder.DrawStyle, 1081);
  EXPECT_EQ(s.Recording.ThresholdOn, 1);
  EXPECT_EQ(s.Recording.Threshold, 25);
  EXPECT_EQ(s.Recording.TriggerMode, 0);
  EXPECT_EQ(s.Recording.TriggerOption, 0);
  EXPECT_EQ(s.View.TimeMode, 0);
  EXPECT_EQ(s.View.ScreenFlags[0], 0);
  EXPECT_EQ(s.View.ScreenFlags[1], 1);
  EXPECT_EQ(s.Link.NetBoxPort, 0);
  EXPECT_EQ(s.Names.Names[0], std::string(30, 'n'));
  EXPECT_EQ(s.Names.Names[1], std::string(30, 'x'));
  EXPECT_STREQ(s.Names.Names[2], "");
  EXPECT_EQ(strlen(s.Recording.AutoDir), 260u);
  EXPECT_EQ(ChannelColors()[0], 3);
  EXPECT_EQ(ChannelColors()[1], 14);
  EXPECT_EQ(ChannelColors()[2], 0);
  EXPECT_EQ(ChannelColors()[3], 13);  // the default list from the fourth channel on
  EXPECT_EQ(ChannelColors()[19], 12);
  EXPECT_EQ(s.Update.Period, 604800);
  EXPECT_EQ(s.Update.LastCheck, 1000000000);
  EXPECT_EQ(s.Alarms.Low[0].State, kStateEmpty);
  EXPECT_EQ(s.Alarms.High[0].State, kStateEmpty);
  EXPECT_EQ(s.View.CalcDisplayMode, 0);
  EXPECT_EQ(CalcSiPrefixes(), 0);
}

}  // namespace

namespace {

TEST_F(SettingsFileTest, TextPartOfEveryFamilyRoundTripsWithItsHighestRows) {
  host.allFamilies = true;
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR}) {
    SCOPED_TRACE(family);
    ResetAll();
    ChannelModel().Family = family;
    M_Init();
    // The last regular row sits just before "LUT" and "CAL".
    const int top = FunctionEntryCount() - 2;
    ParseAlarmValue(("1.5 " + std::to_string(top)).c_str(), 0, 0);
    ParseAlarmValue(("-2.25 " + std::to_string(top)).c_str(), 0, 1);
    ParseAlarmValue("1.5 1", 9, 1);
    ParseChanValue("Family channel", 0);
    ASSERT_EQ(Settings().Alarms.Low[0].State, kStateValid);

    const std::string path = dir.File("family.mdf");
    const int length = WriteFileSettings(path.c_str());
    ASSERT_GT(length, 0);
    const std::string first = vt_test::ReadBytes(path);
    vt_test::WriteBytes(path, first + MdfType(MdfFamilyType(family)).Signature + " header\r\n");

    ResetAll();
    EXPECT_EQ(ReadFileSettings(path.c_str()), length);
    EXPECT_EQ(ChannelModel().Family, family);
    EXPECT_EQ(Settings().Alarms.Low[0].State, kStateValid);
    EXPECT_EQ(Settings().Alarms.Low[0].Range, top);
    EXPECT_EQ(Settings().Alarms.High[0].Range, top);
    EXPECT_EQ(Settings().Alarms.High[9].Range, 1);
    const std::string again = dir.File("again.mdf");
    ASSERT_EQ(WriteFileSettings(again.c_str()), length);
    EXPECT_EQ(vt_test::ReadBytes(again), first);
  }
  EXPECT_TRUE(host.switches.empty());
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Channel source maps: each key carries its own family's map

// Four leading bus addresses, so that the maps counted per address reach
// items of the fourth instrument.
void FourBusAddresses() {
  for (int slot = 0; slot < 4; ++slot)
    ApplySettingValue(kKeyDevadr, slot, std::to_string(slot + 2).c_str(), 0);
  ApplySettingValue(kKeyDevadr, 4, "", 0);
}

struct MapCase {
  int key;
  int map;
  const char* line;  // the key's value
  int32_t values[kInputChannels];
};
// Items on several instruments of each family: family I device 9, family R
// meter 9, family K logger 4 (3 x 273 + 5), family 12 device 4, ...
const MapCase kMapCases[] = {
    {kKeyChK74, kMapFamilyI, "0 4 8 12 16 20 24 28 32 39", {0, 4, 8, 12, 16, 20, 24, 28, 32, 39}},
    {kKeyChVXL,
     kMapFamilyR,
     "0 32 64 96 128 160 192 224 256 319",
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 319}},
    {kKeyChtsl, kMapFamilyK, "30 303 576 824 1 2 3 4 5 1091", {30, 303, 576, 824, 1, 2, 3, 4, 5, 1091}},
    {kKeyChP83, kMapFamily12, "0 138 276 414 551 5 6 7 8 9", {0, 138, 276, 414, 551, 5, 6, 7, 8, 9}},
    {kKeyChDWQ, kMapDwq, "0 110 220 330 439 5 6 7 8 9", {0, 110, 220, 330, 439, 5, 6, 7, 8, 9}},
    {kKeyChRZN, kMapFamily13, "35 34 33 32 31 30 29 28 27 26", {35, 34, 33, 32, 31, 30, 29, 28, 27, 26}},
    {kKeyChWBT, kMapWbt, "3 2 1 0 3 2 1 0 3 2", {3, 2, 1, 0, 3, 2, 1, 0, 3, 2}},
};

void ExpectMaps(const char* where) {
  for (const MapCase& c : kMapCases)
    for (int i = 0; i < kInputChannels; ++i)
      EXPECT_EQ(ChannelModel().ChannelSourceMap[c.map][i], c.values[i])
          << where << ": " << GetSettingsKeywords()[c.key] << " entry " << i;
}

void FillMapsByFamily() {
  for (const MapCase& c : kMapCases)
    for (int i = 0; i < kInputChannels; ++i) ChannelModel().ChannelSourceMap[c.map][i] = c.values[i];
}

void IdentityMaps() {
  for (auto& map : ChannelModel().ChannelSourceMap)
    for (int i = 0; i < kInputChannels; ++i) map[i] = i;
}

TEST_F(SettingsFileTest, EachFamilyMapKeyCarriesItsOwnFamilysMap) {
  FourBusAddresses();
  FillMapsByFamily();

  // Settings file: saved under each family's key and read back into it.
  SaveIniSettings(0);
  const std::string ini = vt_test::ReadBytes(SettingsFilePath());
  for (const MapCase& c : kMapCases)
    EXPECT_NE(ini.find(std::string(GetSettingsKeywords()[c.key]) + "=" + c.line + "\r\n"), std::string::npos)
        << GetSettingsKeywords()[c.key];
  IdentityMaps();
  LoadIniSettings(1, 0);
  ExpectMaps("settings file");

  // Text part of a data file: the same.
  int length = 0;
  const std::string path = WriteDataFile("maps.mdf", &length);
  const std::string text = vt_test::ReadBytes(path).substr(0, static_cast<size_t>(length));
  for (const MapCase& c : kMapCases)
    EXPECT_NE(text.find(std::string(GetSettingsKeywords()[c.key]) + " " + c.line + "\r\n"), std::string::npos)
        << GetSettingsKeywords()[c.key];
  IdentityMaps();
  ASSERT_EQ(ReadFileSettings(path.c_str()), length);
  ExpectMaps("data file");

  // A settings file written by hand: every key lands in its own map only.
  std::string written = "[Veltrano]\r\n";
  for (int slot = 0; slot < 4; ++slot)
    written += "devadr" + std::to_string(slot) + "=" + std::to_string(slot + 2) + "\r\n";
  for (const MapCase& c : kMapCases)
    written += std::string(GetSettingsKeywords()[c.key]) + "=" + c.line + "\r\n";
  vt_test::WriteBytes(SettingsFilePath(), written);
  IdentityMaps();
  LoadIniSettings(1, 0);
  ExpectMaps("written by hand");
}

TEST_F(SettingsFileTest, CheckChannelMapsRepairsTheFamilyKAnd12Maps) {
  // Two bus addresses: family K has 546 items, family 12 276.
  ApplySettingValue(kKeyDevadr, 0, "2", 0);
  ApplySettingValue(kKeyDevadr, 1, "3", 0);
  ApplySettingValue(kKeyDevadr, 2, "", 0);
  int32_t(&maps)[kChannelMapCount][kInputChannels] = ChannelModel().ChannelSourceMap;
  maps[kMapFamilyK][0] = 600;  // beyond 546: back to its slot
  maps[kMapFamilyK][1] = 545;
  maps[kMapFamily12][2] = 300;  // beyond 276
  maps[kMapFamily12][3] = 275;
  maps[kMapFamilyR][4] = 300;  // family R is not repaired here
  maps[kMapFamilyI][5] = 300;
  CheckChannelMaps();
  EXPECT_EQ(maps[kMapFamilyK][0], 0);
  EXPECT_EQ(maps[kMapFamilyK][1], 545);
  EXPECT_EQ(maps[kMapFamily12][2], 2);
  EXPECT_EQ(maps[kMapFamily12][3], 275);
  EXPECT_EQ(maps[kMapFamilyR][4], 300);
  EXPECT_EQ(maps[kMapFamilyI][5], 300);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The demonstration show's settings

char g_showFamily = 'I';
int AskShowTable(const char* key, char* value, int size) {
  DemoSetupLookup(g_showFamily, key, value, size);
  return 0;
}

// The settings file's section as key and value lines, in its order.
std::string SectionOf(const std::string& path) {
  std::string lines;
  const std::vector<char> entries = ProfileReadSection(kSettingsSection, path.c_str());
  for (const char* entry = entries.data(); *entry; entry += strlen(entry) + 1) lines += std::string(entry) + "\n";
  return lines;
}

// A show takes the user's settings aside, loads the driver's table of
// demonstration settings and brings the user's back when it ends: with the
// drivers' own tables, every key of the settings file is the same after the
// show as before (a pen without a channel and a channel without a scale,
// which the tables set, among them).
TEST_F(SettingsFileTest, DemonstrationShowGivesEveryKeyOfTheUsersFileBack) {
  host.allFamilies = true;
  const struct {
    char letter;
    int family;
  } shows[] = {{'A', kFamilyA}, {'I', kFamilyI}, {'K', kFamilyK}, {'R', kFamilyR}};
  for (const auto& show : shows) {
    SCOPED_TRACE(std::string("family ") + show.letter);
    ResetAll();
    ChannelModel().Family = show.family;
    M_Init();
    FillState();
    Settings().ContPrint.Pens[0] = ContPrintPen{};
    ASSERT_EQ(Settings().ScaleDefs.Entries[3].UnitText[0], 0) << "channel 4 has no scale";
    ASSERT_EQ(SaveIniSettings(0), 1);
    const std::string before = SectionOf(SettingsFilePath());
    LoadIniSettings(1, 0);
    ASSERT_EQ(SaveIniSettings(0), 1);
    ASSERT_EQ(SectionOf(SettingsFilePath()), before) << "the file read and saved again";

    host.chosen = dir.File("INI1.TMP");
    TakeIniSnapshot();
    g_showFamily = show.letter;
    DemoSettings().demoMode = 1;
    DemoSettings().source = AskShowTable;
    DemoSettings().loadingShow = 1;
    LoadIniSettings(1, 0);
    DemoSettings() = DemoSettingsState{};
    EXPECT_EQ(Settings().ContPrint.Pens[0].Channel, 0) << "the show's first pen";

    RestoreIniSnapshot();
    ASSERT_EQ(SaveIniSettings(0), 1);
    EXPECT_EQ(SectionOf(SettingsFilePath()), before);
  }
}

}  // namespace
