// Start paths, filters, extensions and comments of the file dialogs.
#include "core/shell/file_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

bool NoFolders(const char*) { return false; }
bool AllFolders(const char*) { return true; }

TEST(FileDialogPaths, StartPath) {
  char out[300];
  NormaliseStartPath("C:\\gone\\run.MDF", NoFolders, out, sizeof out);
  EXPECT_STREQ(out, "run.MDF");  // the current folder with the old name
  NormaliseStartPath("C:\\data\\run.MDF", AllFolders, out, sizeof out);
  EXPECT_STREQ(out, "C:\\data\\run.MDF");
  NormaliseStartPath("run.MDF", AllFolders, out, sizeof out);
  EXPECT_STREQ(out, "run.MDF");
  std::string longName = "C:\\d\\" + std::string(255, 'x');
  NormaliseStartPath(longName.c_str(), AllFolders, out, sizeof out);
  EXPECT_STREQ(out, "C:\\d\\*.*");
}

void Lookup(int id, char* out, int size) { snprintf(out, size, "Text%d", id); }

TEST(FileDialogFilters, FilterStringAndDefaultExtensions) {
  FilterEntry filters[] = {{7, nullptr, ".MDF"}, {0, "Tables", ".DBF"}, {0, nullptr, ""}};
  char out[200];
  DefaultExtTable table;
  int n = BuildFilterString(filters, 3, Lookup, out, sizeof out, &table);
  const char expected[] = "Text7, *.MDF\0*.MDF\0Tables, *.DBF\0*.DBF\0*\0*\0";
  ASSERT_EQ(n, static_cast<int>(sizeof expected));
  EXPECT_EQ(std::memcmp(out, expected, n), 0);
  EXPECT_STREQ(table.entries[0], ".MDF");
  EXPECT_STREQ(table.entries[1], ".DBF");
  EXPECT_STREQ(table.entries[2], ".");
  EXPECT_STREQ(table.entries[3], "");
}

TEST(FileDialogFilters, FitExtension) {
  DefaultExtTable table = {};
  strcpy(table.entries[0], ".MDF");
  strcpy(table.entries[1], ".TXT;.CSV");
  strcpy(table.entries[2], ".*");
  struct Case {
    const char* path;
    int filter;
    const char* want;
  } cases[] = {
      {"C:\\data\\run", 0, "C:\\data\\run.MDF"},      // typed without extension
      {"C:\\data\\run.mdf", 0, "C:\\data\\run.MDF"},  // its own extension, in upper case
      {"C:\\data\\run.abc", 0, "C:\\data\\run.MDF"},  // another one is replaced
      {"C:\\data\\run.csv", 1, "C:\\data\\run.CSV"},  // the second of the filter
      {"C:\\data\\run.xyz", 1, "C:\\data\\run.TXT"},
      {"C:\\dot.dir\\run", 0, "C:\\dot.dir\\run.MDF"},  // a dot in the folder is no extension
      {"C:\\data\\run.abc", 2, "C:\\data\\run.abc"},    // a wildcard filter changes nothing
      {"C:\\data\\run", 5, "C:\\data\\run"},            // past the table's end
  };
  for (const Case& c : cases) {
    char path[kDialogPath];
    strcpy(path, c.path);
    FitExtension(path, table, c.filter);
    EXPECT_STREQ(path, c.want) << c.path << " filter " << c.filter;
  }
}

TEST(FileDialogComments, TypedCommentIsStoredOnOneLine) {
  char out[kDialogComment + 1];
  StoreTypedComment("  first\r\nsecond  ", out);
  EXPECT_STREQ(out, "first\tsecond");
  std::string longText(250, 'c');
  StoreTypedComment(longText.c_str(), out);
  EXPECT_EQ(strlen(out), 200u);
  char shown[300];
  CommentForDisplay("first\tsecond", shown, sizeof shown);
  EXPECT_STREQ(shown, "first\r\nsecond");
}

TEST(FileDialogComments, CommentOfDataFile) {
  char comment[kDialogComment + 1] = "old";
  const char head[] = "comment  Test run\twith two lines \r\nrate 1.0\r\n";
  EXPECT_EQ(CommentOfDataFile(head, sizeof head - 1, comment), 1);
  EXPECT_STREQ(comment, "Test run\twith two lines");
  const char other[] = "rate 1.0\r\ncomment x\r\n";
  strcpy(comment, "old");
  EXPECT_EQ(CommentOfDataFile(other, sizeof other - 1, comment), 0);
  EXPECT_STREQ(comment, "old");
  const char upper[] = "COMMENT x\r\n";  // the keyword is compared with case
  EXPECT_EQ(CommentOfDataFile(upper, sizeof upper - 1, comment), 0);
  std::string big = "comment " + std::string(400, 'z');
  EXPECT_EQ(CommentOfDataFile(big.c_str(), static_cast<int>(big.size()), comment), 1);
  EXPECT_EQ(strlen(comment), 200u);
}

TEST(FileDialogComments, DriverCommentLines) {
  char lines[5][401] = {"one", "", "", "", ""};
  char out[2100];
  JoinCommentLines(lines, out, sizeof out);
  EXPECT_STREQ(out, "one");
  strcpy(lines[2], "three");
  JoinCommentLines(lines, out, sizeof out);
  EXPECT_STREQ(out, "one\r\n\r\nthree");
}

TEST(FileDialogDrivers, ExtensionList) {
  char ext[kMaxFilters][8];
  EXPECT_EQ(ParseExtensionList("", ext), 0);
  EXPECT_EQ(ParseExtensionList("a.xk2||b", ext), 0);
  ASSERT_EQ(ParseExtensionList("setup.xk2|*.TXTX|dat", ext), 3);
  EXPECT_STREQ(ext[0], ".xk2");
  EXPECT_STREQ(ext[1], ".TXT");
  EXPECT_STREQ(ext[2], ".dat");
  std::string many;
  for (int i = 0; i < 25; ++i) many += (i ? "|" : "") + std::string("f.e") + std::to_string(i);
  EXPECT_EQ(ParseExtensionList(many.c_str(), ext), 20);
}

}  // namespace
