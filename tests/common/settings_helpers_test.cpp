/*
 * Runs the settings functions against small INI files in temporary folders and checks what comes
 * back for present, empty, missing, repeated and overlong keys. The demo state, the locale value
 * and the decimal separator are global, so the tests that change them put them back on their last
 * lines. Those tests use EXPECT, which goes on after a failure, so that the reset is still
 * reached.
 */
#include "common/settings_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(SettingsHelpers, GetIniStringTrimsAndGetIniIntParsesLikeScanf) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  // [Other] comes first with its own rate, so a lookup that ignored sections would give 99 instead
  // of 12.
  vt_test::WriteBytes(ini,
                      "[Other]\r\nrate=99\r\n[Veltrano]\r\nname=  some text \r\nrate=12abc\r\n"
                      "empty=\r\nword=abc\r\nneg= -7\r\n");
  EXPECT_STREQ(GetIniString("name", ini.c_str()), "some text");
  EXPECT_STREQ(GetIniString("NAME", ini.c_str()), "some text");
  EXPECT_STREQ(GetIniString("missing", ini.c_str()), "");
  struct {
    const char* key;
    // The default of 5 comes back for a missing key, an empty value and text without leading
    // digits; "12abc" gives the number it starts with.
    int expected;
  } cases[] = {{"rate", 12}, {"empty", 5}, {"word", 5}, {"neg", -7}, {"missing", 5}};
  for (const auto& c : cases) EXPECT_EQ(GetIniInt(c.key, ini.c_str(), 5), c.expected) << c.key;
}

TEST(SettingsHelpers, PutIniStringTrimsTheCallersValue) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  // The value is trimmed in the caller's own buffer, so it has to be a writable array and not a
  // literal.
  char value[] = "  kept  ";
  EXPECT_NE(PutIniString("alpha", value, ini.c_str()), 0);
  EXPECT_STREQ(value, "kept");
  char second[] = "2";
  PutIniString("beta", second, ini.c_str());
  char again[] = "new";
  PutIniString("alpha", again, ini.c_str());
  EXPECT_STREQ(GetIniString("alpha", ini.c_str()), "new");
  EXPECT_STREQ(GetIniString("beta", ini.c_str()), "2");
}

TEST(SettingsHelpers, LongValuesAreCutAt520Characters) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  vt_test::WriteBytes(ini, "[Veltrano]\r\nlong=" + std::string(600, 'v') + "\r\n");
  EXPECT_EQ(std::string(GetIniString("long", ini.c_str())), std::string(520, 'v'));
}

// A run of reads from the section read at once gives what reading each key
// from the file gives, and a write in between goes back to the file.
TEST(SettingsHelpers, ReadScopeAnswersAsTheFileDoes) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  // These are the cases where reading a whole section could differ from asking for one key:
  // another case of the section name, a key given twice, paired, unclosed and mixed quotes, a line
  // without an equals sign, values past 520 characters, and a key that stands only in another
  // section.
  vt_test::WriteBytes(ini,
                      "[Other]\r\nrate=99\r\n[veltrano]\r\n  Name =  some text \r\nrate=12\r\n"
                      "rate=13\r\nquoted=\"a b\"\r\nsingle='x'\r\nhalf=\"open\r\nlone=\"\r\n"
                      "mixed=\"a'\r\nempty=\r\nnoequals\r\nlong=" + std::string(600, 'v') + "\r\n"
                      "longquoted=\"" + std::string(600, 'q') + "\"\r\n[Other]\r\nextra=1\r\n");
  const char* keys[] = {"name", "NAME", "rate", "quoted", "single", "half", "lone", "mixed", "empty",
                        "noequals", "long", "longquoted", "extra", "missing"};
  std::vector<std::string> fromFile;
  for (const char* key : keys) fromFile.push_back(GetIniString(key, ini.c_str()));
  // Two values are pinned outright, because the comparison below would also pass if both ways of
  // reading gave empty strings.
  EXPECT_EQ(fromFile[0], "some text");
  EXPECT_EQ(fromFile[3], "a b");
  {
    IniReadScope once(ini.c_str());
    for (size_t i = 0; i < fromFile.size(); ++i) EXPECT_EQ(GetIniString(keys[i], ini.c_str()), fromFile[i]) << keys[i];
    std::string other = dir.File("OTHER.INI");
    vt_test::WriteBytes(other, "[Veltrano]\r\nrate=7\r\n");
    EXPECT_STREQ(GetIniString("rate", other.c_str()), "7");  // another file: read from it
    {
      // A second scope on the same file may open and close inside the first. Of the two rate lines
      // the first counts, hence 12 and not 13.
      IniReadScope nested(ini.c_str());
      EXPECT_STREQ(GetIniString("rate", ini.c_str()), "12");
    }
    char value[] = "21";
    PutIniString("rate", value, ini.c_str());
    EXPECT_STREQ(GetIniString("rate", ini.c_str()), "21");
  }
  std::string missing = dir.File("NONE.INI");
  // A scope on a file that does not exist is allowed, and its keys read as empty.
  IniReadScope none(missing.c_str());
  EXPECT_STREQ(GetIniString("rate", missing.c_str()), "");
}

// The keys of the program's section, with a value or empty, in order;
// none of another section.
TEST(SettingsHelpers, KeyNamesAreThoseOfTheProgramsSection) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  vt_test::WriteBytes(ini,
                      "[Other]\r\nrate=99\r\n[veltrano]\r\n  Name =  some text \r\nempty=\r\nrate=12\r\n"
                      "[Other]\r\nextra=1\r\n");
  // Names keep the case and order of the file but lose the blanks before them; a missing file
  // gives an empty list.
  EXPECT_EQ(IniKeyNames(ini.c_str()), (std::vector<std::string>{"Name", "empty", "rate"}));
  EXPECT_EQ(IniKeyNames(dir.File("NONE.INI").c_str()), std::vector<std::string>{});
}

TEST(SettingsHelpers, DemoShowAsksTheDriverForValues) {
  vt_test::TempDir dir;
  std::string ini = dir.File("VELTRANO.INI");
  vt_test::WriteBytes(ini, "[Veltrano]\r\nkey=file\r\n");
  DemoSettings().demoMode = 1;
  EXPECT_STREQ(GetIniString("key", ini.c_str()), "file");  // outside the show's load
  // Both flags are needed before the file is passed over: with demoMode alone the key still read
  // "file".
  DemoSettings().loadingShow = 1;
  EXPECT_STREQ(GetIniString("key", ini.c_str()), "");  // no driver: empty
  // The answer is padded with blanks on purpose: "demo-key" below shows that a driver's value is
  // trimmed like one from a file.
  DemoSettings().source = [](const char* key, char* value, int size) {
    snprintf(value, static_cast<size_t>(size), " demo-%s ", key);
    return 1;
  };
  EXPECT_STREQ(GetIniString("key", ini.c_str()), "demo-key");
  DemoSettings() = DemoSettingsState();
}

TEST(SettingsHelpers, DecimalSeparatorFromLocale) {
  struct {
    const char* value;
    // Of these values only the comma replaces the dot; a semicolon, an empty text and a missing
    // entry fall back to it.
    char expected;
  } cases[] = {{",", ','}, {".", '.'}, {";", '.'}, {"", '.'}, {nullptr, '.'}};
  for (const auto& c : cases) {
    SetUserProfileValue("intl", "sDecimal", c.value);
    ReadDecimalSeparator();
    EXPECT_EQ(DecimalSeparator(), c.expected) << (c.value ? c.value : "(missing)");
  }
  SetUserProfileValue("intl", "sDecimal", nullptr);
  DecimalSeparator() = '.';
}

TEST(SettingsHelpers, MakeIniPathUsesTheProgramFolder) {
  MakeIniPath();
  std::string path = SettingsFilePath();
  // The name has 12 characters and the separator before it makes 13. This is an ASSERT because the
  // indexing below would leave the string if the path were shorter.
  ASSERT_GE(path.size(), 13u);
  EXPECT_EQ(path.substr(path.size() - 12), "VELTRANO.INI");
  char sep = path[path.size() - 13];
  EXPECT_TRUE(sep == '\\' || sep == '/' || sep == ':');
}

}  // namespace
