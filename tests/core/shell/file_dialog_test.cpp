// Start paths, filters, extensions and comments of the file dialogs.
#include "core/shell/file_dialog.h"

#include <gtest/gtest.h>

#include "common/text_ids.h"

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
      {"", 0, ""},                                      // an empty name field stays empty
      {"C:\\data\\", 0, "C:\\data\\"},                  // a folder gets no name ".MDF"
  };
  for (const Case& c : cases) {
    char path[kDialogPath];
    strcpy(path, c.path);
    FitExtension(path, table, c.filter);
    EXPECT_STREQ(path, c.want) << c.path << " filter " << c.filter;
  }
}

// Every filter is named, from the caller's id or by its file type, and the
// list ends with "All files", in the program's dialogs and in the drivers'.
TEST(FileDialogFilters, EveryFilterIsNamedAndAllFilesEnds) {
  FilterEntry filters[kMaxFilters];
  const char program[1][8] = {".MDF"};
  const int none[1] = {0};
  ASSERT_EQ(DialogFilters(program, 1, none, filters), 2);
  EXPECT_EQ(filters[0].textId, text_id::kFilterDataFiles);
  EXPECT_STREQ(filters[0].extension, ".MDF");
  EXPECT_EQ(filters[1].textId, text_id::kFilterAllFiles);
  EXPECT_STREQ(filters[1].extension, ".*");

  const int given[1] = {4711};
  DialogFilters(program, 1, given, filters);
  EXPECT_EQ(filters[0].textId, 4711);

  char drivers[kMaxFilters][8];
  ASSERT_EQ(ParseExtensionList("vxl|scn", drivers), 2);
  ASSERT_EQ(DialogFilters(drivers, 2, nullptr, filters), 3);
  EXPECT_EQ(filters[0].textId, text_id::kFilterSetupRV210);
  EXPECT_EQ(filters[1].textId, text_id::kFilterSetupFiles);
  EXPECT_EQ(filters[2].textId, text_id::kFilterAllFiles);

  // Twenty extensions of a driver leave room for "All files" in the 19 the
  // filter string holds.
  std::string many;
  for (int i = 0; i < 20; ++i) many += (i ? "|" : "") + std::string("f.e") + std::to_string(i);
  ASSERT_EQ(ParseExtensionList(many.c_str(), drivers), 20);
  ASSERT_EQ(DialogFilters(drivers, 20, nullptr, filters), kDefaultExtEntries);
  EXPECT_EQ(filters[kDefaultExtEntries - 1].textId, text_id::kFilterAllFiles);

  struct Type {
    const char* extension;
    int textId;
  } types[] = {{".mdf", text_id::kFilterDataFiles},   {".MDC", text_id::kFilterCalcChannels},
               {".MDV", text_id::kFilterMemoryFiles}, {"mdn", text_id::kFilterMemoryFiles},
               {".DBF", text_id::kFilterDbfTables},   {".k74", text_id::kFilterSetupFiles},
               {"", text_id::kFilterSetupFiles}};
  for (const Type& t : types) EXPECT_EQ(FileTypeTextId(t.extension), t.textId) << t.extension;
}

// The family R set-up's load dialog without a meter offers the set-up files
// of every model: each filter names its model's files; only the two models
// that share a name share it.
TEST(FileDialogFilters, FamilyRSetupFilesAreNamedByModel) {
  char extensions[kMaxFilters][8];
  ASSERT_EQ(ParseExtensionList("vxl|qfa|qfb|qfc|qfd|qfe|qff|qfg|vqk|vmv|vmp|vql", extensions), 12);
  FilterEntry filters[kMaxFilters];
  ASSERT_EQ(DialogFilters(extensions, 12, nullptr, filters), 13);
  const int want[12] = {
      text_id::kFilterSetupRV210,      text_id::kFilterSetupRV220, text_id::kFilterSetupRV230RV240,
      text_id::kFilterSetupRV230RV240, text_id::kFilterSetupRV310, text_id::kFilterSetupRV320,
      text_id::kFilterSetupRV330,      text_id::kFilterSetupRV340, text_id::kFilterSetupRV510,
      text_id::kFilterSetupRV610,      text_id::kFilterSetupRV620, text_id::kFilterSetupRV350};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(filters[i].textId, want[i]) << extensions[i];
  EXPECT_EQ(filters[12].textId, text_id::kFilterAllFiles);
  // The same in capitals and with the dot, as a file name gives it.
  EXPECT_EQ(FileTypeTextId(".VMV"), text_id::kFilterSetupRV610);
}

// The name field of a dialog opened with no name: the all-files entry keeps
// whatever is typed, an empty field stays empty.
TEST(FileDialogFilters, AllFilesKeepsTheTypedName) {
  FilterEntry filters[kMaxFilters];
  const char program[1][8] = {".MDF"};
  const int n = DialogFilters(program, 1, nullptr, filters);
  char out[200];
  DefaultExtTable table;
  BuildFilterString(filters, n, Lookup, out, sizeof out, &table);
  char path[kDialogPath] = "C:\\data\\notes.txt";
  FitExtension(path, table, 1);
  EXPECT_STREQ(path, "C:\\data\\notes.txt");
  FitExtension(path, table, 0);
  EXPECT_STREQ(path, "C:\\data\\notes.MDF");
  char empty[kDialogPath] = "";
  FitExtension(empty, table, 0);
  EXPECT_STREQ(empty, "");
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
