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
#include "protocols/dump_file.h"
#include "readout/text_image.h"
#include "tests/readout/adapter_mda_builder.h"
#include "tests/readout/text_image_encoder.h"

namespace {

using Enc = AdapterStreamEncoder;

// Stands in for the program's window side: every message is kept as "id:number" or
// "id:number:text", so that a test can compare the whole exchange as strings, and a question gets
// the reply the test put in `answer`.
class ListHost : public MultiDeviceHost {
 public:
  int Message(void*, unsigned type, int textId, int number, const char* text) override {
    // A null text adds no second colon, so a bare warning reads "7425:9".
    messages.push_back(std::to_string(textId) + ":" + std::to_string(number) +
                       (text ? std::string(":") + text : std::string()));
    // The whole mask is compared, so other bits in the type do not hide a yes/no question. Unless
    // a test changes `answer`, the reply is No.
    return (type & kMbYesNo) == kMbYesNo ? answer : kIdOk;
  }
  void LoadText(int id, char* out, int size) override {
    // These are the words the expected rows are made of; an id not listed here gives an empty
    // string.
    const char* text = id == 7424   ? "Rec."
                       : id == 7426 ? "Adp "
                       : id == 7485 ? "Mem:"
                       : id == 7427 ? "Bus"
                       : id == 7428 ? "Scan"
                       : id == 6110 ? "Drop"
                                    : "";
    std::snprintf(out, size_t(size), "%s", text);
  }
  void SetWaitCursor(int on) override { waitCursor = on; }
  int MakeTempFileName(const char* prefix, char* out) override {
    // The counter outlives the single call and the single host, so two listings in one run never
    // get the same temporary name. The dump test compares the names of two listings and needs
    // this.
    static int n = 0;
    std::snprintf(out, kMaxPath, "%s%s%d.TMP", testing::TempDir().c_str(), prefix, ++n);
    return 1;
  }
  // Family I needs the driver's scanner exports; no entry here is a scanner.
  class NoScanner : public ScannerExports {
   public:
    int Start(const uint8_t*, size_t, int32_t, uint8_t*, int) override { return -2; }
    void Select(int) override {}
    int Next(char*, double*, ScanWorkRecord*) override { return 5; }
    void Close() override {}
  };
  std::unique_ptr<ScannerExports> BindScanner() override {
    return std::unique_ptr<ScannerExports>(new NoScanner);
  }
  std::vector<std::string> messages;
  int answer = kIdNo;
  int waitCursor = 0;
};

class Rows : public RecordingListView {
 public:
  // Also gives the list its size: AddLine indexes without a check, so a listing has to clear the
  // rows before it adds a line.
  void ClearRows() override { lines.assign(kSourceSlots, {}); }
  void AddLine(int row, const char* line) override { lines[size_t(row)].push_back(line); }
  std::vector<std::vector<std::string>> lines;
};

// Installs the recording host and empties the shared file list before each test, then undoes both
// the host and the files written. The tests put files in the list, call List() and look at the
// rows, the messages and the global slots.
class AdapterListing : public testing::Test {
 protected:
  void SetUp() override {
    // The former host is kept, because `host` dies with the fixture and the global pointer must
    // not outlast it.
    previous_ = SetMultiDeviceHost(&host);
    ASSERT_EQ(AllocAkkuWindows(), 1);
    // The file list is global and AddImageFileToList appends at Count; without the reset a test
    // would also list the files of the one before.
    ImageFileList().Count = 0;
  }
  void TearDown() override {
    SetMultiDeviceHost(previous_);
    for (const std::string& p : paths_) std::remove(p.c_str());
    // A global switch that one test turns on; left on, it would make later tests ask instead of
    // warn.
    AskOnDecodeError() = false;
  }
  void AddFile(const std::vector<uint8_t>& bytes) {
    const std::string path = AddImageFileToList(bytes, testing::TempDir(), "listing");
    ASSERT_FALSE(path.empty());
    paths_.push_back(path);
  }
  int List(int family = kFamilyA) {
    RecordingListOptions options;
    options.Window = &rows;
    options.Family = family;
    // A fixed time keeps the dates worked out from week numbers the same on whatever day the test
    // runs.
    options.Now = 1797163200;  // 2026-12-13 12:00: week 180 is 2026-11-15 on
    return FillRecordingList(rows, options);
  }

  ListHost host;
  Rows rows;

 private:
  MultiDeviceHost* previous_ = nullptr;
  std::vector<std::string> paths_;
};

// A header whose date can be told in advance: week 180 starts on 2026-11-15, so weekday 2 gives
// 2026-11-17 and weekday 4 gives 2026-11-19. With flag 0 the listed date is preceded by "~".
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
  // The first value after a mode block is absolute and takes five digits, which makes 14 + 8 + 4 +
  // 5 = 31 nibbles. Each repeat of 100 is a zero difference of one nibble, so 489 repeats end the
  // loop at exactly 520.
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
  // The degree sign ends its own literal in the expected text, since "\xB0C" would be read as a
  // single hex escape.
  EXPECT_EQ(rows.lines[0], expected);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.waitCursor, 0);
}

TEST_F(AdapterListing, DumpFilesListTheirDevicesThenTheirAdapterUnits) {
  // Entry 0: an adapter unit (address 1, header value 0); entry 1: the text
  // memory of a line-protocol meter (address 101).
  Enc enc(false);
  enc.BlockHeader(Week180(0, 1, 1));
  enc.Stamp(10, 20, 30, 0);
  enc.Mode(2, false);
  enc.Value(12345);
  const std::vector<uint8_t> memory = enc.Bytes();
  AkkuUnit unit{};
  unit.Source = 1;
  unit.Unit = 1;
  unit.PcDay = 1;
  unit.PcYear = 126;
  // The 31 nibbles fill 15 bytes and half of a sixteenth: the flag is 1 and MemoryEnd is 16 - 1 =
  // 15, so the end counts whole bytes and the flag stands for the half.
  unit.MemoryFlag = enc.HalfByteAtEnd() ? 1 : 0;
  unit.MemoryEnd = int32_t(memory.size()) - unit.MemoryFlag;
  // The extra 4 bytes hold the one block-table entry.
  std::vector<uint8_t> image(kEmptyImageLength + memory.size() + 4);
  BuildAdapterImage(unit, memory.data(), memory.size(), enc.Blocks().data(), 1, 0, image.data(),
                    image.size());
  // Loading puts the entry's length before its data: an adapter entry holds
  // its image (whose own first word is that length), a text image entry its
  // image after the leading length.
  const std::vector<uint8_t>& adapter = image;
  const std::vector<uint8_t> text =
      MakeTextImage("RECK73:\r\nVDC\r\n01.02.24 10:00:00 1.000\r\n01.02.24 10:00:01 1.001\r\n");
  const std::string dump = testing::TempDir() + "listing_dump.MDM";
  std::remove(dump.c_str());
  ASSERT_EQ(WriteDumpEntry(dump.c_str(), {1, int32_t(adapter.size()), adapter.data()}, 0), 1);
  ASSERT_EQ(WriteDumpEntry(dump.c_str(), {101, int32_t(text.size() - 4), text.data() + 4}, 1), 1);
  // The list is filled by hand because AddFile writes ".MDA" files; the dump is therefore not in
  // `paths_` and the test removes it itself.
  ImageFileList().Count = 1;
  std::snprintf(ImageFileList().Path[0], kImagePathSize, "%s", dump.c_str());

  // The expected name comes from the text reader itself. The recording is selected before its name
  // is asked for, and the name is copied into a string before the context is freed.
  TextReadingContext* c = nullptr;
  ASSERT_EQ(OpenTextImage(text.data(), text.size(), &c, nullptr), 1);
  SelectTextRecording(0, c);
  const std::string name = TextRecordingName(c);
  FreeTextContext(c);

  ASSERT_EQ(List(kFamilyI), 1) << testing::PrintToString(host.messages) << TempImageList().Name[0];
  EXPECT_EQ(ImageFileList().UnitCount, 2);
  // The meter comes first although it is entry 1 of the dump; the adapter unit of entry 0 follows
  // in the next row.
  EXPECT_EQ(rows.lines[0], std::vector<std::string>{"Mem:Rec. 1 " + name + " 2024-02-01 10:00:00  [V DC]"});
  EXPECT_EQ(rows.lines[1], std::vector<std::string>{"Adp Rec. 1 (0.1kB)   2026-11-17 10:20:30  [V DC]"});
  EXPECT_EQ(SourceSlots()[0].Kind, kSourceWorkStream);
  EXPECT_EQ(SourceSlots()[0].SourceSubtype, kSubtypeTextImage);
  EXPECT_EQ(SourceSlots()[0].ImagePresent, 1);
  EXPECT_EQ(SourceSlots()[1].Kind, kSourceAdapterImage);
  EXPECT_TRUE(host.messages.empty());
  // The temporary image file is deleted by the next listing.
  const std::string temporary = TempImageList().Name[0];
  ASSERT_FALSE(temporary.empty());
  ASSERT_EQ(List(kFamilyI), 1);
  EXPECT_NE(TempImageList().Name[0], temporary);
  FILE* old = std::fopen(temporary.c_str(), "rb");
  EXPECT_EQ(old, nullptr);
  if (old) std::fclose(old);
  // No further listing follows to delete the second temporary file.
  std::remove(TempImageList().Name[0]);
  std::remove(dump.c_str());
}

// A dump of meters without any adapter unit (the read-out of bus meters
// whose memory units are not listed as adapters) still lists its meters.
TEST_F(AdapterListing, ADumpWithoutAdapterUnitsListsItsDevices) {
  const std::vector<uint8_t> text =
      MakeTextImage("RECK73:\r\nVDC\r\n01.02.24 10:00:00 1.000\r\n01.02.24 10:00:01 1.001\r\n");
  const std::string dump = testing::TempDir() + "listing_meters.MDM";
  std::remove(dump.c_str());
  ASSERT_EQ(WriteDumpEntry(dump.c_str(), {101, int32_t(text.size() - 4), text.data() + 4}, 0), 1);
  ImageFileList().Count = 1;
  std::snprintf(ImageFileList().Path[0], kImagePathSize, "%s", dump.c_str());
  ASSERT_EQ(List(kFamilyI), 1) << testing::PrintToString(host.messages);
  EXPECT_EQ(ImageFileList().UnitCount, 1);
  ASSERT_EQ(rows.lines[0].size(), 1u);
  // rfind with position 0 tests only the start of the line, so the recording's name need not be
  // known here.
  EXPECT_EQ(rows.lines[0][0].rfind("Mem:Rec. 1 ", 0), 0u) << rows.lines[0][0];
  EXPECT_EQ(SourceSlots()[0].SourceSubtype, kSubtypeTextImage);
  // With no adapter unit in the dump, no temporary image file is named.
  EXPECT_TRUE(TempImageList().Name[0][0] == 0);
  EXPECT_TRUE(host.messages.empty());
  std::remove(dump.c_str());
}

TEST_F(AdapterListing, DamagedFilesListNothing) {
  // Set out like the header MdaFileOf writes, but with "MDAX" for "MDAF", and with an image offset
  // of 16 in a file of 16 bytes, so that no image follows.
  std::vector<uint8_t> bytes = {'M', 'D', 'A', 'X', 16, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0};
  AddFile(bytes);
  EXPECT_EQ(List(), 0);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0].substr(0, 5), "6006:");
  EXPECT_NE(host.messages[0].find(".MDA"), std::string::npos);
}

TEST_F(AdapterListing, ARecordingThatCannotBePositionedEndsTheListing) {
  Enc enc(false);
  // The block table points at nibble 0, where the codes F, D follow instead of the F, E that opens
  // a block header. Unlike the damaged file, which lists 0, this ends with -1 and a single
  // warning.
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
  // The report finds the output through this shared state: the handle to close and the path to
  // delete.
  std::snprintf(o.Path, sizeof o.Path, "%s", out.c_str());
  AskOnDecodeError() = true;
  host.answer = kIdYes;
  // Yes means carry on: the result is 0, the wait cursor is on again and the output stays open.
  EXPECT_EQ(ReportDecodeError(&rows, 18), 0);
  EXPECT_EQ(host.waitCursor, 1);
  EXPECT_NE(o.Handle, kNoFile);
  host.answer = kIdNo;
  // No gives up the conversion: the result is -1, the handle is closed and reset, and the file is
  // gone from the disk.
  EXPECT_EQ(ReportDecodeError(&rows, 18), -1);
  EXPECT_EQ(o.Handle, kNoFile);
  EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"7413:18", "7413:18"}));
  // Without questions: the warning with the code, or nothing without owner.
  AskOnDecodeError() = false;
  EXPECT_EQ(ReportDecodeError(&rows, 7), -1);
  EXPECT_EQ(ReportDecodeError(nullptr, 7), -1);
  EXPECT_EQ(host.messages.back(), "7425:7");
  // Two questions and one warning; the call without an owner added nothing.
  EXPECT_EQ(host.messages.size(), 3u);
}

}  // namespace
