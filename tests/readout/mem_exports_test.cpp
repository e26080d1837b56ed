// Family K records handed to the driver's exports through a fake driver.
#include "readout/mem_exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/readout/fake_mem_driver.h"
#include "tests/test_support.h"

namespace {

class ExportDriver : public FakeMemDriver {
 public:
  struct Call {
    std::string path;
    int append;
    std::string title;
    int kind;
  };
  std::vector<Call> calls;
  int warning = 0;
  bool fail = false;
  size_t failOnCall = 0;  // 1..n: that call writes part of its rows, then fails as on a full disk
  int XtractToDbf(MemHandle, const char* path, int append, const char* title, int kind, int32_t* w,
                  int) override {
    calls.push_back({path, append, title, kind});
    *w = warning;
    std::ofstream(path, append ? std::ios::app | std::ios::binary : std::ios::binary) << "rows of " << title;
    if (calls.size() == failOnCall) return 0;
    return fail ? 0 : 1;
  }
  int XtractToSpa(MemHandle, const char* path, const char* title, int) override {
    calls.push_back({path, 0, title, 2});
    return fail ? 0 : 1;
  }
};

class ExportUi : public MemExportUi {
 public:
  std::vector<int> messages;
  std::vector<std::string> names;
  std::string title;
  int letter = 0, subStep = 0, bits = 0;
  bool cancelTitle = false;
  std::string result;
  int Message(void*, unsigned, int id, const char*, const char*) override {
    messages.push_back(id);
    return id == 7221 ? kIdOk : kIdYes;
  }
  int MakeTempFileName(const char*, char*) override { return 0; }
  int SaveFileDialog(const char*, const char*, char* out) override {
    if (names.empty()) return 0;
    std::snprintf(out, 300, "%s", names.front().c_str());
    names.erase(names.begin());
    return 1;
  }
  int TitleDialog(char* t) override {
    title = t;
    return cancelTitle ? 0 : 1;
  }
  bool FileExists(const char* p) override { return std::filesystem::exists(p); }
  int AutoLetter() override { return letter; }
  const char* AutoResultName() override { return result.c_str(); }
  int AutoSubStep() override { return subStep; }
  void SetAutoStatusBit(int bit) override { bits |= 1 << bit; }
};

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMemReadout();
    std::vector<FakeRecord> records(3);
    for (int i = 0; i < 3; ++i) records[i].header[kMemDirRecordNumber] = static_cast<uint8_t>(i + 1);
    driver.files["k.MDV"] = records;
    MemReadoutState& s = MemReadout();
    std::snprintf(s.Path[0], kMemPathSize, "k.MDV");
    s.MemFileCount = 1;
    FakeMemUi memUi;
    ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
    for (int d = 0; d < 3; ++d) {
      s.Dir[d].HasEvents = 0;
      s.Dir[d].ItemSelected[0] = 1;
    }
  }
  // Windows paths keep their backslashes; the tests write under the folder.
  // Natively such a name is a file beside the folder, so what the test wrote
  // there goes when it ends, and a later run starts without it.
  std::string Out(const std::string& name) { return dir.Path() + "\\" + name; }
  void TearDown() override {
    const std::filesystem::path folder(dir.Path());
    const std::string prefix = folder.filename().string() + "\\";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path(), ignored))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ignored);
  }
  vt_test::TempDir dir;
  ExportDriver driver;
  ExportUi ui;
};

TEST_F(ExportTest, ThreeRecordsMakeOneTableFirstCreatedThenAppended) {
  ui.names = {Out("report.dbf")};
  ASSERT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEvents), 1);
  ASSERT_EQ(driver.calls.size(), 3u);
  EXPECT_EQ(driver.calls[0].path, Out("Ereport.DBF"));
  EXPECT_EQ(driver.calls[0].append, 0);
  EXPECT_EQ(driver.calls[1].append, 1);
  EXPECT_EQ(driver.calls[2].append, 1);
  EXPECT_EQ(driver.calls[1].title, "2/ ");
  EXPECT_EQ(ui.messages, (std::vector<int>{7221, 6143}));
}

TEST_F(ExportTest, TextExportWritesOnlyTheFirstSelectedRecord) {
  ui.names = {Out("events")};
  ASSERT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEventText), 1);
  ASSERT_EQ(driver.calls.size(), 1u);
  EXPECT_EQ(driver.calls[0].path, Out("events.HUE"));
  EXPECT_EQ(ui.title, "1/      ");
}

TEST_F(ExportTest, AutomaticBothExportsNameTablesByKindAndSetStatusBits) {
  ui.letter = 'X';
  ui.subStep = 1;
  ui.result = Out("run");
  ASSERT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEvents), 1);
  EXPECT_EQ(driver.calls[0].path, Out("Erun.DBF"));
  EXPECT_EQ(ui.bits, 2);
  EXPECT_TRUE(ui.messages.empty());
  // Nothing selected in the automatic mode: message 7414, still done.
  for (int d = 0; d < 3; ++d) MemReadout().Dir[d].ItemSelected[0] = 0;
  EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEvents), 1);
  EXPECT_EQ(ui.messages, std::vector<int>{7414});
}

TEST_F(ExportTest, MissingExportOrFailingDriverSaySo) {
  driver.missing.insert("XTRACTTODBF");
  EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, kExportDataPoints), 0);
  EXPECT_EQ(ui.messages, std::vector<int>{6101});
  driver.missing.clear();
  ui.messages.clear();
  driver.fail = true;
  ui.names = {Out("Evts.dbf")};
  EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEventText), 0);
  EXPECT_EQ(ui.messages, std::vector<int>{6002});
  EXPECT_FALSE(std::filesystem::exists(Out("Evts.dbf")));
}

// The driver's table write fails in the second record (a full disk): the
// export says it could not write the table, and the table, cut short and
// never given its final header, is gone. A record without the block to
// export is the record's fault and leaves the rows written before.
TEST_F(ExportTest, AFailedTableWriteRemovesTheTableAndSaysSo) {
  for (int d = 0; d < 3; ++d) MemReadout().Dir[d].HasEvents = 1;
  driver.failOnCall = 2;
  ui.names = {Out("Evts.dbf")};
  EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEvents), 0);
  EXPECT_EQ(driver.calls.size(), 2u);
  EXPECT_EQ(ui.messages, std::vector<int>{6004});
  EXPECT_FALSE(std::filesystem::exists(Out("Evts.DBF")));

  MemReadout().Dir[1].HasEvents = 0;
  driver.calls.clear();
  ui.messages.clear();
  ui.names = {Out("Evts.dbf")};
  EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, kExportEvents), 0);
  EXPECT_EQ(ui.messages, std::vector<int>{6002});
  EXPECT_TRUE(std::filesystem::exists(Out("Evts.DBF")));
}

// An export that ends before the driver wrote anything leaves no file
// behind: neither the title dialog's cancel nor a first record that cannot
// be loaded, in either export form or in the automatic mode.
TEST_F(ExportTest, AnExportEndedBeforeAnyRecordLeavesNoFile) {
  struct Case {
    const char* what;
    int kind;
    bool cancelTitle;
    int letter;
    const char* chosen;
    const char* file;
    std::vector<int> messages;
  } cases[] = {
      {"text export, title cancelled", kExportEventText, true, 0, "events.HUE", "events.HUE", {}},
      {"text export, record not loaded", kExportEventText, false, 0, "events.HUE", "events.HUE", {6002}},
      {"table, record not loaded", kExportEvents, false, 0, "Eevents.dbf", "Eevents.DBF", {6002}},
      {"automatic table, record not loaded", kExportEvents, false, 'E', "", "run.DBF", {6002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    driver.calls.clear();
    ui.messages.clear();
    ui.names = {Out(c.chosen)};
    ui.cancelTitle = c.cancelTitle;
    ui.letter = c.letter;
    ui.result = Out("run");
    // The records are listed, but their memory file is gone.
    if (!c.cancelTitle) std::snprintf(MemReadout().Path[0], kMemPathSize, "gone.MDV");
    EXPECT_EQ(ExportMemRecords(driver, ui, nullptr, c.kind), 0);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_FALSE(std::filesystem::exists(Out(c.file)));
  }
}

}  // namespace
