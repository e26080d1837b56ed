// The recording list of adapter image files: one row per unit, one line per
// recording, and the common report of bad memory data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/platform.h"
#include "core/model/reading_types.h"
#include "readout/adapter_files.h"
#include "readout/multi_device.h"
#include "tests/readout/adapter_mda_builder.h"

namespace {

using Enc = AdapterStreamEncoder;

class ListHost : public MultiDeviceHost {
 public:
  int Message(void*, unsigned type, int textId, int number, const char* text) override {
    messages.push_back(std::to_string(textId) + ":" + std::to_string(number) +
                       (text ? std::string(":") + text : std::string()));
    return (type & kMbYesNo) == kMbYesNo ? answer : kIdOk;
  }
  void LoadText(int id, char* out, int size) override {
    std::snprintf(out, size_t(size), "%s", id == 7424 ? "Rec." : id == 7426 ? "Adp " : "");
  }
  void SetWaitCursor(int on) override { waitCursor = on; }
  std::vector<std::string> messages;
  int answer = kIdNo;
  int waitCursor = 0;
};

class Rows : public RecordingListView {
 public:
  void ClearRows() override { lines.assign(kSourceSlots, {}); }
  void AddLine(int row, const char* line) override { lines[size_t(row)].push_back(line); }
  std::vector<std::vector<std::string>> lines;
};

class AdapterListing : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMultiDeviceHost(&host);
    ASSERT_EQ(AllocAkkuWindows(), 1);
    ImageFileList().Count = 0;
  }
  void TearDown() override {
    SetMultiDeviceHost(previous_);
    for (const std::string& p : paths_) std::remove(p.c_str());
    AskOnDecodeError() = false;
  }
  void AddFile(const std::vector<uint8_t>& bytes) {
    ImageFileListState& list = ImageFileList();
    const std::string path = testing::TempDir() + "listing" + std::to_string(list.Count) + ".MDA";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::snprintf(list.Path[list.Count++], kImagePathSize, "%s", path.c_str());
    paths_.push_back(path);
  }
  int List() {
    RecordingListOptions options;
    options.Window = &rows;
    options.Family = kFamilyA;
    options.Now = 1797163200;  // 2026-12-13 12:00: week 180 is 2026-11-15 on
    return FillRecordingList(rows, options);
  }

  ListHost host;
  Rows rows;

 private:
  MultiDeviceHost* previous_ = nullptr;
  std::vector<std::string> paths_;
};

Enc::Header Week180(int block, int function, int flag) {
  Enc::Header h;
  h.block = block;
  h.function = function;
  h.week = 180;
  h.weekday = 2;
  h.flag = flag;
  return h;
}

TEST_F(AdapterListing, OneLinePerRecordingWithSizeDateTimeAndFunction) {
  Enc first(false);
  first.BlockHeader(Week180(0, 1, 1));
  first.Stamp(10, 20, 30, 0);
  first.Mode(2, false);
  first.Value(12345);
  Enc::Header h = Week180(1, 12, 0);
  h.weekday = 4;
  first.BlockHeader(h);
  first.Stamp(7, 5, 9, 0);
  first.Mode(0, false);
  // 260 bytes in all for the second recording: "0.2" KB.
  while (first.Nibbles().size() - first.Blocks()[1] < 520) first.Value(100);
  AddFile(MdaFileOf(first));
  ASSERT_EQ(List(), 1);
  EXPECT_EQ(ImageFileList().UnitCount, 1);
  // 14 + 8 + 4 + 5 = 31 nibbles: 16 bytes, the last shared with the next
  // header.
  const std::vector<std::string> expected = {
      "Rec. 1 (0.1kB)   2026-11-17 10:20:30  [V DC]",
      "Rec. 2 (0.2kB)  ~2026-11-19 07:05:09  [\xB0"
      "C]",
  };
  EXPECT_EQ(rows.lines[0], expected);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.waitCursor, 0);
}

TEST_F(AdapterListing, DamagedFilesListNothing) {
  std::vector<uint8_t> bytes = {'M', 'D', 'A', 'X', 16, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0};
  AddFile(bytes);
  EXPECT_EQ(List(), 0);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0].substr(0, 5), "6006:");
  EXPECT_NE(host.messages[0].find(".MDA"), std::string::npos);
}

TEST_F(AdapterListing, ARecordingThatCannotBePositionedEndsTheListing) {
  Enc enc(false);
  enc.MarkBlock();
  enc.Put({Enc::F, Enc::D, 0, 0, 0, 0, 4, 0, 1, 1, 2, 5, 0, 1});  // no block header
  enc.Put({Enc::E, 0, 0, 3, 0, 2, 0, 1, 5});
  AddFile(MdaFileOf(enc));
  EXPECT_EQ(List(), -1);
  EXPECT_EQ(host.messages, std::vector<std::string>{"7425:9"});
}

TEST_F(AdapterListing, BadDataAsksDuringAConversionAndDeletesTheOutputOnNo) {
  const std::string out = testing::TempDir() + "listing_out.MDF";
  FILE* f = std::fopen(out.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ConversionOutputState& o = ConversionOutput();
  char full[kMaxPath];
  o.Handle = FileOpenRW(out.c_str(), full, 0);
  ASSERT_NE(o.Handle, kNoFile);
  std::snprintf(o.Path, sizeof o.Path, "%s", out.c_str());
  AskOnDecodeError() = true;
  host.answer = kIdYes;
  EXPECT_EQ(ReportDecodeError(&rows, 18), 0);
  EXPECT_EQ(host.waitCursor, 1);
  EXPECT_NE(o.Handle, kNoFile);
  host.answer = kIdNo;
  EXPECT_EQ(ReportDecodeError(&rows, 18), -1);
  EXPECT_EQ(o.Handle, kNoFile);
  EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"7413:18", "7413:18"}));
  // Without questions: the warning with the code, or nothing without owner.
  AskOnDecodeError() = false;
  EXPECT_EQ(ReportDecodeError(&rows, 7), -1);
  EXPECT_EQ(ReportDecodeError(nullptr, 7), -1);
  EXPECT_EQ(host.messages.back(), "7425:7");
  EXPECT_EQ(host.messages.size(), 3u);
}

}  // namespace
