/*
 * Checks the table that gives each dialog template its caption and control texts. An independent
 * copy of the table's shape, kShapes, pins the row order, caption ids and pair counts, so a change
 * to the table has to be made here too. Further tests walk the rows to check the numbering and
 * uniqueness of the ids, and look up single controls through FindDialogTextRow. The last test
 * reads the language sources from the source tree and needs a non-empty text for each id in
 * English and German.
 */
#include "core/shell/language_dialog_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The range is closed at both ends and holds 323 ids. Texts added at the end of the table need
// kLastText raised, or the numbering test fails.
constexpr int kFirstText = 23001;
constexpr int kLastText = 23323;

// A captionId of 0 stands for a dialog without a caption text.
struct RowShape {
  int templateId;
  int captionId;
  int pairs;
};

// Every dialog of the table in table order: template, caption text, pairs.
const RowShape kShapes[] = {
    {3001, 0, 2},      {3006, 0, 2},      {3420, 23003, 13}, {3009, 23017, 2},  {3007, 23019, 33},
    {3037, 23044, 32}, {11400, 23026, 3}, {3726, 23046, 7},  {4000, 23049, 11}, {5300, 23059, 21},
    {3030, 23078, 2},  {3033, 23079, 1},  {3200, 23080, 9},  {3300, 23086, 5},  {3400, 23088, 5},
    {3401, 23088, 5},  {3402, 23094, 3},  {3100, 23096, 8},  {3101, 23096, 6},  {3102, 23096, 7},
    {3103, 23096, 9},  {3104, 23096, 6},  {3105, 23096, 5},  {3031, 0, 2},      {3032, 0, 3},
    {3036, 0, 2},      {3820, 23108, 9},  {3830, 23108, 7},  {4100, 23116, 14}, {31303, 23129, 21},
    {5202, 23150, 26}, {4201, 23173, 29}, {4202, 23173, 4},  {3730, 23173, 5},  {4203, 23204, 12},
    {6113, 23214, 13}, {4290, 23220, 8},  {4300, 23214, 10}, {4311, 23214, 19}, {4312, 23214, 12},
    {4276, 23232, 1},  {4291, 23232, 3},  {4010, 23235, 11}, {6071, 23243, 5},  {5100, 23245, 11},
    {10000, 0, 11},    {10100, 0, 24},    {10101, 23284, 3}, {10020, 0, 6},     {3900, 0, 15},
    {3970, 23302, 7},  {3980, 23308, 4},  {31420, 23311, 7}, {31425, 23318, 2}, {31306, 23129, 3},
    {3450, 0, 2},      {4420, 23078, 4},  {4414, 0, 0},      {4415, 0, 2},
};

// Copies only the row structs; their pairs pointers still lead into the table itself.
std::vector<DialogTextRow> Rows() {
  const DialogTextRow* rows = nullptr;
  const int count = DialogTextRows(&rows);
  return std::vector<DialogTextRow>(rows, rows + count);
}

TEST(DialogTextTable, RowsFollowTheTableOrderWithTheirCaptionsAndPairCounts) {
  const std::vector<DialogTextRow> rows = Rows();
  // Has to stop the test on a mismatch, because the loop indexes kShapes by the table's row
  // number.
  ASSERT_EQ(rows.size(), std::size(kShapes));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ", template " + std::to_string(kShapes[i].templateId));
    EXPECT_EQ(rows[i].templateId, kShapes[i].templateId);
    EXPECT_EQ(rows[i].captionId, kShapes[i].captionId);
    EXPECT_EQ(rows[i].count, kShapes[i].pairs);
    // The pointer is null exactly when there are no pairs, as in the row of template 4414.
    EXPECT_EQ(rows[i].pairs == nullptr, rows[i].count == 0);
  }
}

// Walks caption first, then pairs, row by row. An id not met before must be the next free number,
// while a repeated one is only range-checked: 3400 and 3401 share caption 23088, so the second
// visit moves nothing.
TEST(DialogTextTable, TextIdsAreNumberedByFirstAppearance) {
  int next = kFirstText;
  std::set<int> seen;
  // The ASSERTs in here leave only the lambda, so the walk carries on with the next id.
  auto visit = [&](int id, const std::string& where) {
    if (id == 0) return;
    ASSERT_GE(id, kFirstText) << where;
    ASSERT_LE(id, kLastText) << where;
    if (seen.insert(id).second) {
      EXPECT_EQ(id, next) << where << ": first appearance out of order";
      // Continues from the id found, not from the expected one, so a single gap is reported once
      // and not again for each later id.
      next = id + 1;
    }
  };
  for (const DialogTextRow& row : Rows()) {
    const std::string name = "template " + std::to_string(row.templateId);
    visit(row.captionId, name + " caption");
    for (int k = 0; k < row.count; ++k) visit(row.pairs[k].textId, name + " pair " + std::to_string(k));
  }
  // Catches ids missing at the end of the range, which the walk alone would not notice.
  EXPECT_EQ(next, kLastText + 1);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kLastText - kFirstText + 1));
}

TEST(DialogTextTable, ControlsAreDistinctWithinARowAndTemplatesAcrossRows) {
  std::set<int> templates;
  for (const DialogTextRow& row : Rows()) {
    EXPECT_TRUE(templates.insert(row.templateId).second) << row.templateId;
    EXPECT_LE(row.count, 99);
    std::set<int> controls;
    for (int k = 0; k < row.count; ++k) {
      // Unlike a caption, a pair may not have text 0; the numbering test would skip it silently.
      EXPECT_NE(row.pairs[k].textId, 0) << row.templateId;
      // The lookup in KnownControlTexts keeps the last match, so a control listed twice would hide
      // its first text.
      EXPECT_TRUE(controls.insert(row.pairs[k].controlId).second)
          << "template " << row.templateId << " names control " << row.pairs[k].controlId << " twice";
    }
  }
}

// Control texts whose numbers the dialogs' own code relies on.
TEST(DialogTextTable, KnownControlTexts) {
  struct Case {
    int templateId;
    int controlId;
    int textId;
  };
  const Case cases[] = {
      {3001, 3038, 23001},  {3006, 3035, 23002},  {3030, 1, 23004},     {3030, 2, 23018},
      {3007, 5209, 23020},  {3007, 11203, 23034}, {3007, 11301, 23033}, {3007, 3900, 23043},
      {3037, 4102, 23039},  {3200, 3203, 23083},  {3200, 31254, 23085}, {3300, 3041, 23072},
      {3300, 31255, 23087}, {3401, 31277, 23093}, {3402, 31279, 23095}, {3031, 1, 23104},
      {3032, 7102, 23105},  {3032, 31235, 23106}, {3830, 31240, 23115}, {5202, 5208, 23151},
      {5202, 3662, 23163},  {5202, 5207, 23172},  {4201, 31110, 23174}, {4201, 4285, 23199},
      {4201, 4007, 23057},  {4201, 2, 23117},     {3730, 3729, 23030},  {4203, 4221, 23205},
      {6113, 4221, 23215},  {6113, 4289, 23219},  {4311, 4296, 23094},  {4311, 4295, 23231},
      {4291, 2, 23018},     {5100, 31275, 23089}, {5100, 5155, 23253},  {3980, 3984, 23310},
      {4420, 31280, 23323}, {3450, 2, 23018},
  };
  for (const Case& c : cases) {
    const DialogTextRow* row = FindDialogTextRow(c.templateId);
    ASSERT_NE(row, nullptr) << c.templateId;
    // Stays 0 if the row does not name the control, which can't equal an expected text id.
    int found = 0;
    for (int k = 0; k < row->count; ++k)
      if (row->pairs[k].controlId == c.controlId) found = row->pairs[k].textId;
    EXPECT_EQ(found, c.textId) << "template " << c.templateId << ", control " << c.controlId;
  }
  // Template 3005 is not in the table, and the lookup answers null instead of a neighbouring row.
  EXPECT_EQ(FindDialogTextRow(3005), nullptr);
}

// Reads every "id<TAB>text" line of the language sources of one language.
std::map<int, std::string> LanguageTexts(const char* code) {
  const std::filesystem::path folder =
      std::filesystem::path(VT_SOURCE_ROOT) / "lang" / code;
  std::map<int, std::string> texts;
  // The order of the files is unspecified, so if two of them gave the same id, which text stays in
  // the map would be open.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      // Splits at the first tab only, so later tabs stay in the text. A line with a tab but no
      // leading number makes stoi throw, which fails the test.
      texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
  }
  return texts;
}

TEST(DialogTextTable, EveryTextExistsInBothLanguages) {
  for (const char* code : {"en", "de"}) {
    const std::map<int, std::string> texts = LanguageTexts(code);
    // Stops here when nothing was read, instead of reporting all 323 ids as missing.
    ASSERT_FALSE(texts.empty()) << code;
    for (int id = kFirstText; id <= kLastText; ++id) {
      const auto it = texts.find(id);
      EXPECT_TRUE(it != texts.end() && !it->second.empty()) << code << ": no text for " << id;
    }
  }
}

}  // namespace
