/*
 * Checks the setup's decisions as plain functions, without windows or files: the choice of
 * language, the components to offer, the layout of each page, and the splitting and joining of
 * paths. What would come from outside is passed in by the test, such as a set of names in place of
 * a folder and a function that turns a text id into "<id>". Most tests walk a table of inputs and
 * expected results.
 */
#include "setup/setup_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SetupLanguageTest, ChoiceFollowsTheSettingThenEnglishThenTheLast) {
  struct Case {
    const char* wanted;
    // Indexed like the language codes: ENG is 0, GER 1, FRE 2, SPA 4 and CZE 5. With nothing
    // available the choice is -1, which callers must not use as an index.
    int available[kSetupLanguageCount];
    int chosen;
  } cases[] = {
      {"GER", {1, 1, 0, 0, 0, 0}, 1},
      {"ger", {1, 1, 0, 0, 0, 0}, 1},  // the code without regard to case
      {"GER", {1, 0, 1, 0, 0, 0}, 0},  // German missing: English
      {"GER", {0, 0, 1, 0, 0, 0}, 2},  // only French: French
      {"", {0, 0, 1, 0, 1, 0}, 4},     // no setting, no English: the last available
      {"CZE", {1, 0, 0, 0, 0, 1}, 5},
      {"GERMAN", {1, 1, 0, 0, 0, 0}, 0},  // a longer text is another code
      {"ENG", {0, 0, 0, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseSetupLanguage(c.wanted, c.available), c.chosen) << c.wanted;
  EXPECT_STREQ(SetupLanguageCode(0), "ENG");
  EXPECT_STREQ(SetupLanguageCode(5), "CZE");
  EXPECT_EQ(SetupLanguageCode(6), nullptr);
  EXPECT_EQ(SetupLanguageCode(-1), nullptr);
}

TEST(SetupComponentTest, OfferedOnlyWithBothPackages) {
  // a: both; k: only its program package; o: only its data package; s (18): both.
  const std::set<std::string> files = {"veltd_a.zip", "veltd_ad.zip", "veltd_k.zip", "veltd_od.zip",
                                       "veltd_s.zip", "veltd_sd.zip"};
  int offered[kSetupComponentCount];
  // The return value is the number of components offered. Letters count from a = 0, so s is 18,
  // and a data package has a d after the letter.
  EXPECT_EQ(OfferComponents([&](const std::string& n) { return files.count(n) > 0; }, offered), 2);
  for (int i = 0; i < kSetupComponentCount; ++i) EXPECT_EQ(offered[i], i == 0 || i == 18) << i;
  EXPECT_EQ(ComponentProgramPackage(10), "veltd_k.zip");
  EXPECT_EQ(ComponentDataPackage(17), "veltd_rd.zip");
}

TEST(SetupPageTest, EachPageShowsItsControlsAndTexts) {
  // Letters of the shown controls: T title and frame, S last-page text, L
  // languages, C components, X text, E edit, W browse, B back, N next, Q cancel.
  struct Row {
    const char* shown;
    int next, cancel, title, hint1, hint2, last;
  } rows[kSetupPageCount] = {
      {"TLNQ", 20002, 20000, 20008, 20009, 20010, 0},
      {"TXBNQ", 20005, 20006, 20011, 20012, 20013, 0},
      {"TCBNQ", 20002, 20000, 20014, 20015, 20010, 0},
      {"TEWBNQ", 20002, 20000, 20016, 20017, 20010, 0},
      {"TEBNQ", 20002, 20000, 20018, 20019, 20010, 0},
      {"TXBNQ", 20007, 20000, 20020, 20021, 0, 0},
      {"TXQ", 20007, 20000, 20022, 20023, 0, 0},
      {"SN", 20003, 20000, 0, 20025, 0, 20024},
  };
  for (int page = 0; page < kSetupPageCount; ++page) {
    const SetupPageLayout p = SetupPage(page);
    const Row& r = rows[page];
    std::string shown;
    if (p.title && p.frame) shown += 'T';
    // No row contains a question mark, so a page that shows only one of title and frame fails. The
    // letters are added in a fixed order, which the rows must follow.
    if (p.title != p.frame) shown += '?';
    if (p.lastText) shown += 'S';
    if (p.languages) shown += 'L';
    if (p.components) shown += 'C';
    if (p.text) shown += 'X';
    if (p.edit) shown += 'E';
    if (p.browse) shown += 'W';
    if (p.back) shown += 'B';
    if (p.next) shown += 'N';
    if (p.cancel) shown += 'Q';
    EXPECT_EQ(shown, r.shown) << page;
    EXPECT_EQ(p.nextText, r.next) << page;
    EXPECT_EQ(p.cancelText, r.cancel) << page;
    EXPECT_EQ(p.titleText, r.title) << page;
    EXPECT_EQ(p.hint1, r.hint1) << page;
    EXPECT_EQ(p.hint2, r.hint2) << page;
    EXPECT_EQ(p.lastTextId, r.last) << page;
  }
}

std::string Text(int id) { return "<" + std::to_string(id) + ">"; }

TEST(SetupPageTest, HintsJoinWithOneLineFeed) {
  // Page 0 has two hints. Page 5 has 0 as its second hint, which must leave no line feed behind.
  EXPECT_EQ(SetupHintText(SetupPage(0), Text), "<20009>\n<20010>");
  EXPECT_EQ(SetupHintText(SetupPage(5), Text), "<20021>");
}

TEST(SetupPageTest, SummaryListsFolderGroupAndChosenComponents) {
  int selected[kSetupComponentCount] = {};
  // A component's text id is 20033 plus its index, so 0, 10 and 17 give 20033, 20043 and 20050.
  // Components not selected add no line.
  selected[0] = selected[10] = selected[17] = 1;
  EXPECT_EQ(SetupSummaryText(Text, "C:\\P\\Z", "G\\Z 10", selected),
            "<20103>\r\n\r\n<20104>\r\n   C:\\P\\Z\r\n<20105>\r\n   G\\Z 10\r\n<20106>"
            "\r\n   <20033>\r\n   <20043>\r\n   <20050>");
}

TEST(SetupPathTest, TargetSplitsAtItsLastBackslash) {
  // Without a backslash the cut falls after the drive's colon, and without either the parent is
  // empty. A trailing backslash leaves the last part empty.
  struct Case {
    const char* target;
    const char* parent;
    const char* last;
  } cases[] = {
      {"C:\\PROGRAMME\\Pelvik-Dransholm\\Zentavis10", "C:\\PROGRAMME\\Pelvik-Dransholm", "Zentavis10"},
      {"C:\\Zentavis10", "C:", "Zentavis10"},
      {"C:Zentavis10", "C:", "Zentavis10"},
      {"Zentavis10", "", "Zentavis10"},
      {"\\\\server\\share\\Z", "\\\\server\\share", "Z"},
      {"D:\\a\\", "D:\\a", ""},
  };
  for (const Case& c : cases) {
    std::string parent, last;
    SplitTargetFolder(c.target, parent, last);
    EXPECT_EQ(parent, c.parent) << c.target;
    EXPECT_EQ(last, c.last) << c.target;
  }
  EXPECT_EQ(JoinTargetFolder("D:\\Apps", "Zentavis10"), "D:\\Apps\\Zentavis10");
  EXPECT_EQ(JoinTargetFolder("D:\\", "Zentavis10"), "D:\\Zentavis10");  // a chosen drive root
  // The backslash must be added here: "C:Zentavis10" would mean a folder relative to the drive's
  // current one. After "D:\" no second one is added.
  EXPECT_EQ(JoinTargetFolder("C:", "Zentavis10"), "C:\\Zentavis10");
  EXPECT_EQ(JoinTargetFolder("", "Zentavis10"), "Zentavis10");
}

TEST(SetupPathTest, FolderLevelsBelowTheRoot) {
  using L = std::vector<std::string>;
  // Levels come outermost first, each as a full path. A drive or a \\server\share root is not a
  // level, a trailing backslash adds none, and a doubled one stays in the text without making an
  // empty level.
  struct Case {
    const char* path;
    L levels;
  } cases[] = {
      {"C:\\a\\b\\c", {"C:\\a", "C:\\a\\b", "C:\\a\\b\\c"}},
      {"C:\\a\\b\\", {"C:\\a", "C:\\a\\b"}},
      {"C:\\", {}},
      {"C:", {}},
      {"C:\\a\\\\b", {"C:\\a", "C:\\a\\\\b"}},
      {"\\\\srv\\share\\x\\y", {"\\\\srv\\share\\x", "\\\\srv\\share\\x\\y"}},
      {"\\\\srv\\share", {}},
      {"rel\\x", {"rel", "rel\\x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderPathLevels(c.path), c.levels) << c.path;
  EXPECT_EQ(JoinWindowsPath("C:\\T", "uninst.exe"), "C:\\T\\uninst.exe");
  EXPECT_EQ(JoinWindowsPath("C:\\", "uninst.exe"), "C:\\uninst.exe");
}

}  // namespace
