// Recording, reading back, saving and cutting data files.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/platform.h"
#include "common/text_ids.h"
#include "core/datafile/dbase_file.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/datafile/sample_codec.h"
#include "core/settings/settings_state.h"
#include "tests/core/datafile/mdf_test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

using mdf_test::MdfFixture;
using mdf_test::TestHost;

class MdfRecordingTest : public MdfFixture {
 protected:
  std::string Saved(const char* name) {
    const std::string path = dir.File(name);
    host->saveNames = {path};
    return path;
  }
  int64_t FileSize(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }
  // Records mixed readings, saves them as `name` and checks every field.
  void CheckMixedRecording(const char* name);

  // A recording of 30 records saved whole; the same recorded again and cut to
  // records 0 to 19 with no failure: the file the cut leaves and the part
  // saved from it. `log`, when given, takes the file operations of the cut.
  struct CutReference {
    std::string whole, cutFile, part;
  };
  CutReference CleanCut(std::vector<FileCall>* log = nullptr);
  // The disk back, a cut of the recording to records 0 to 19 stands: its
  // file `temp` holds the cut, and the part is saved.
  void ExpectCutStands(const std::string& temp, const CutReference& ref);

  // Makes the writes to the temporary file fail: a file size limit below
  // the ring (a short write, as on a full disk; SIGXFSZ ignored), or a
  // folder in the file's place, so that it cannot be opened.
  void FailWrites(bool sizeLimit, const std::string& temp) {
#ifndef _WIN32
    if (sizeLimit) {
      getrlimit(RLIMIT_FSIZE, &savedLimit_);
      previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = savedLimit_;
      limit.rlim_cur = 10000;
      setrlimit(RLIMIT_FSIZE, &limit);
      return;
    }
#endif
    std::filesystem::rename(temp, temp + ".away");
    std::filesystem::create_directory(temp);
  }
  void RestoreWrites(bool sizeLimit, const std::string& temp) {
#ifndef _WIN32
    if (sizeLimit) {
      setrlimit(RLIMIT_FSIZE, &savedLimit_);
      std::signal(SIGXFSZ, previousSignal_);
      return;
    }
#endif
    std::filesystem::remove(temp);
    std::filesystem::rename(temp + ".away", temp);
  }
#ifndef _WIN32
  rlimit savedLimit_ = {};
  void (*previousSignal_)(int) = SIG_DFL;
#endif
};

TEST_F(MdfRecordingTest, CreationReservesTheWholeRing) {
  host->ringSize = 1000;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  EXPECT_EQ(Recording().recordSize, 54);
  EXPECT_EQ(FileSize(Recording().fullPath), 157 + 1001 * 54);
  EXPECT_EQ(RecordingWriter().firstRecordPos, 157 + 54);
#ifndef _WIN32
  // The size takes room on the disk: a file only made longer would be a
  // hole, and the recording would meet a full disk later.
  struct stat st = {};
  ASSERT_EQ(stat(Recording().fullPath, &st), 0);
  EXPECT_GE(static_cast<int64_t>(st.st_blocks) * 512, 157 + 1001 * 54);
#endif
}

// What a kill leaves: the file as it lies after each write step. Each block
// written brings the header's count (and the format record) up to date, so
// that the file opens as a data file with every record written so far; the
// records still in memory are those of the last few seconds only.
TEST_F(MdfRecordingTest, EveryBlockWrittenReadsBackAfterAKill) {
  host->ringSize = 1000;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  Recording().recordingFlag = 1;
  const std::string temp = Recording().fullPath;
  std::vector<std::string> left;  // the file after 100, 200, ... 1200 samples
  for (int step = 0; step < 12; ++step) {
    host->Queue(100);
    ASSERT_EQ(WriteRecordingRecords(100), 0);
    host->Drain();
    left.push_back(vt_test::ReadBytes(temp));
  }
  // 370 records of 54 bytes fill a block; the ring of 1000 wraps at the
  // third block, whose last 110 records lie in slots 0 to 109.
  struct Case {
    int samples;
    int records;  // in the file
  } const cases[] = {{100, 0}, {300, 0}, {400, 370}, {700, 370}, {800, 740}, {1200, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples");
    const std::string killed = dir.File("killed.mdf");
    vt_test::WriteBytes(killed, left[c.samples / 100 - 1]);
    Recording() = RecordingInfo{};
    host->messages.clear();
    if (c.records == 0) {
      EXPECT_FALSE(Open(killed));
      EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgNotDataFile});
      continue;
    }
    ASSERT_TRUE(Open(killed));
    ASSERT_EQ(Recording().recordCount, c.records);
    // Read in the order of the file's slots; the ring's order is restored
    // when a recording left behind is saved.
    for (int n : {0, c.records / 2, c.records - 1}) {
      const int sample = c.samples > 1000 && n < 110 ? n + 1000 : n;
      EXPECT_EQ(MainValue(n, 2), Expected(sample, 2)) << "record " << n;
      EXPECT_DOUBLE_EQ(TimeOf(n), sample * 0.5) << "record " << n;
    }
    // The format record carries each channel's digits.
    EXPECT_EQ(ChannelModel().DisplayDigits[0], 6);
  }
}

// Records wait in memory only until the newest record in the file came
// kPendingMilliseconds ago (or the file was made that long ago): a write
// step, or a step without samples (a pause), then writes them, so that the
// file is never older than that whatever the interval; with an interval of
// that length or more every step writes.
TEST_F(MdfRecordingTest, PendingRecordsAreWrittenWithinTheirTime) {
  static uint32_t now;
  now = 1000;
  const TickCountHook old = SetTickCountHook([]() -> uint32_t { return now; });
  host->ringSize = 1000;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  Recording().recordingFlag = 1;
  const std::string temp = Recording().fullPath;
  auto inFile = [&]() {
    const std::string bytes = vt_test::ReadBytes(temp);
    return std::stoi(bytes.substr(bytes.find("NRec = ") + 7, 8));
  };
  // At the tick (ms after the file was made), n samples or a step without
  // samples (0); then the records the file holds. The block written at 10 s
  // holds records that came at 5.5 s: the three samples at 12 s find the
  // newest record in the file 6.5 s old and go at once.
  struct Step {
    uint32_t at;
    int samples;
    int records;
  } const steps[] = {{0, 10, 0},     {4999, 10, 0},  {5000, 1, 21},  {5500, 5, 21},  {9999, 0, 21},
                     {10000, 0, 26}, {10600, 0, 26}, {12000, 3, 29}, {16999, 2, 29}, {17000, 0, 31}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "at " << step.at << " ms");
    now = 1000 + step.at;
    if (step.samples > 0) {
      host->Queue(step.samples);
      ASSERT_EQ(WriteRecordingRecords(step.samples), 0);
      host->Drain();
    } else {
      ASSERT_EQ(WriteDueRecords(), 0);
    }
    EXPECT_EQ(inFile(), step.records);
  }
  // A sampling interval of 9 s or more: each step writes its records.
  Recording().fileInterval = 10;
  host->Queue(1);
  ASSERT_EQ(WriteRecordingRecords(1), 0);
  host->Drain();
  EXPECT_EQ(inFile(), 32);
  SetTickCountHook(old);
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(MdfRecordingTest, RecordingTooLargeIsRefused) {
  host->ringSize = 10000000;
  SetLiveMask(0x3FF);  // 8 + 150 + 1 = 159 bytes a record
  Recording().state = 2;
  Recording().recordingFlag = 1;
  EXPECT_EQ(WriteRecordingRecords(0), -1);
  EXPECT_EQ(Recording().recordSize, 159);
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0], text_id::kMsgFileTooLarge);
  EXPECT_EQ(Recording().recordingFlag, 0);
  EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
}

// Ring sizes whose bytes pass 4 GiB must not wrap to a size that fits.
TEST_F(MdfRecordingTest, RingBeyondFourGiBIsRefused) {
  SetLiveMask(0x3FF);
  // 28,000,000 x 159 bytes is 4,452,000,000: 157,032,704 once cut to 32 bits.
  host->ringSize = 28000000;
  Recording().state = 2;
  EXPECT_EQ(WriteRecordingRecords(0), -1);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgFileTooLarge});
  EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
}

// A disk that cannot take the whole ring refuses the recording at its start,
// before any sample is taken.
TEST_F(MdfRecordingTest, FullDiskAtCreationIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "file size limits are a POSIX facility";
#else
  host->ringSize = 1000;  // 157 + 1001 x 54 bytes, above the 10000 allowed
  Recording().state = 2;
  FailWrites(true, "");
  const int result = WriteRecordingRecords(0);
  RestoreWrites(true, "");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgFileTooLarge});
  EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
  EXPECT_EQ(Recording().recordCount, 0);
#endif
}

TEST_F(MdfRecordingTest, ShortRecordingKeepsItsOrder) {
  Record(1000, 7);
  EXPECT_EQ(Recording().ringStart, 0);
  EXPECT_EQ(Recording().ringFill, 7);
  const std::string temp = vt_test::ReadBytes(Recording().fullPath);
  EXPECT_EQ(temp.substr(temp.find("NRec = ") + 7, 8), "00000007");
  ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(MainValue(n, 2), Expected(n, 2));
    EXPECT_DOUBLE_EQ(TimeOf(n), n * 0.5);
  }
  uint8_t record[kMaxRecordBytes];
  EXPECT_EQ(GetDataRecord(7, record, 1), 0);
}

TEST_F(MdfRecordingTest, WrappedRingIsSavedOldestFirst) {
  Record(1000, 1005, 149);
  EXPECT_EQ(Recording().recordCount, 1000);
  EXPECT_EQ(Recording().ringStart, 5);
  EXPECT_EQ(RecordingWriter().warningWord, static_cast<uint32_t>(kRecordingWarning));
  const std::string temp = Recording().fullPath;
  const std::string path = Saved("wrapped.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(Recording().ringStart, 0);
  EXPECT_STREQ(Recording().fileName, path.c_str());

  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 1000);
  EXPECT_EQ(MainValue(0, 0), Expected(5, 0));
  EXPECT_EQ(MainValue(999, 2), Expected(1004, 2));
  EXPECT_DOUBLE_EQ(TimeOf(0), 2.5);
  // The format record gave every channel its statistics and digits.
  EXPECT_EQ(ChannelModel().DisplayDigits[0], 6);
}

TEST_F(MdfRecordingTest, FlushOfMoreRecordsThanTheRingWritesTheNewest) {
  SetLiveMask(0x1);
  Record(500, 900, 149);
  EXPECT_EQ(Recording().recordSize, 24);
  // The first flush of 833 records skipped the 333 oldest: ring start 567 mod 500.
  EXPECT_EQ(Recording().ringStart, 67);
  const std::string path = Saved("ring500.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 500);
  EXPECT_EQ(MainValue(0, 0), Expected(400, 0));
  EXPECT_EQ(MainValue(499, 0), Expected(899, 0));
}

TEST_F(MdfRecordingTest, TriggerCountdownStopsTheRecording) {
  host->trigger.Countdown = 3;
  host->ringSize = 100;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  host->Queue(10);
  ASSERT_EQ(WriteRecordingRecords(10), 0);
  EXPECT_EQ(Recording().recordCount, 3);
  EXPECT_EQ(host->tail, 2);  // the queue ends before the last recorded sample
}

TEST_F(MdfRecordingTest, AutomaticSeriesChecksTheDisk) {
  host->autoSetup.AutoNaming = 1;
  host->autoSetup.FilesToWrite = 5;
  host->autoSetup.AskBeforeReducing = 1;
  std::snprintf(host->autoSetup.Folder, sizeof host->autoSetup.Folder, "%s/", dir.Path().c_str());
  std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "SERIES");
  host->ringSize = 1000;
  host->freeBytes = 2 * (157 + 1000 * 54) + 10;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0], text_id::kMsgRoomForFewerFiles);
  EXPECT_EQ(host->autoSetup.FilesToWrite, -2);
  EXPECT_EQ(host->autoSetup.NumberReduced, 1);
  EXPECT_EQ(host->autoSetup.AskBeforeReducing, 0);
  EXPECT_EQ(std::string(RecordingWriter().autoFileName), dir.Path() + "/SERIES000.MDF");

  // Cancel deletes the temporary file; no room at all is refused.
  host->autoSetup.FilesToWrite = 5;
  host->autoSetup.AskBeforeReducing = 1;
  host->answer = kIdCancel;
  ASSERT_EQ(WriteRecordingRecords(0), -1);
  EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
  host->freeBytes = 100;
  ASSERT_EQ(WriteRecordingRecords(0), -1);
  EXPECT_EQ(host->messages.back(), text_id::kMsgNoRoomForAutoFile);
}

// The series' folder, relative or not, names where the files go: a relative
// one lies beside the program, not in the current folder.
TEST_F(MdfRecordingTest, AutomaticNamesTakeARelativeFolderBesideTheProgram) {
  host->autoSetup.FileNumber = 7;
  std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "SER");
  const struct {
    std::string folder, name;
  } cases[] = {
      {"data", dir.Path() + "/data\\SER007.MDF"},
      {"data/", dir.Path() + "/data/SER007.MDF"},
      {dir.Path() + "/abs/", dir.Path() + "/abs/SER007.MDF"},
  };
  for (const auto& c : cases) {
    std::snprintf(host->autoSetup.Folder, sizeof host->autoSetup.Folder, "%s", c.folder.c_str());
    ASSERT_EQ(MakeAutoFileName(), 1) << c.folder;
    EXPECT_EQ(std::string(RecordingWriter().autoFileName), c.name);
    EXPECT_EQ(std::string(RecordingWriter().tableName), c.name.substr(0, c.name.size() - 7) + ".DBF");
  }
}

TEST_F(MdfRecordingTest, ReadErrorWhileSavingKeepsTheRecording) {
  Record(1000, 50);
  const std::string temp = Recording().fullPath;
  // The temporary file loses its last records (a failing disk).
  std::filesystem::resize_file(temp, 157 + 54 * 20);
  const std::string path = Saved("lost.mdf");
  EXPECT_EQ(SaveRecording(nullptr, 0), kSaveFailed);
  EXPECT_EQ(host->messages.back(), text_id::kMsgReadError);
  EXPECT_TRUE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(dir.File("lost.~$~")));
  EXPECT_EQ(Recording().recordCount, 50);

  // A file of the chosen name stays as it was.
  vt_test::WriteBytes(path, "an older file of this name");
  EXPECT_EQ(SaveRecording(nullptr, 0), kSaveFailed);
  EXPECT_EQ(vt_test::ReadBytes(path), "an older file of this name");
  EXPECT_FALSE(std::filesystem::exists(dir.File("lost.~$~")));
  EXPECT_TRUE(std::filesystem::exists(temp));
}

// No temporary name can be made: the message names the names tried, in
// the temporary folder, or, when the system names no temporary folder, in
// the current folder, and says so; never an empty name. A system that gives
// no reason for it gives none: an earlier failure is not the reason.
TEST_F(MdfRecordingTest, ATemporaryFolderThatTakesNoFileIsNamed) {
  struct Case {
    bool folderKnown;
    int message;
    std::string shown;
  } const cases[] = {
      {true, text_id::kMsgCannotCreate, dir.File("MUL????.TMP")},
      {false, text_id::kMsgNoTempFolder, (std::filesystem::current_path() / "MUL????.TMP").string()}};
  host->formats[text_id::kMsgCannotCreate] = "%s";
  host->formats[text_id::kMsgNoTempFolder] = "%s";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderKnown ? "a temporary folder" : "no temporary folder");
    FreshRecording();
    host->tempNamesFail = true;
    host->noTempFolder = !c.folderKnown;
    Recording().state = 2;
    NoteFileError(5);
    EXPECT_EQ(WriteRecordingRecords(0), -1);
    host->tempNamesFail = host->noTempFolder = false;
    ASSERT_EQ(host->messages, std::vector<int>{c.message});
    EXPECT_EQ(host->texts[0], c.shown);
    EXPECT_EQ(Recording().fileName[0], 0);
  }
}

// A numbered file that cannot be made or written (its folder gone, its disk
// full) names the system's reason; the recording stays for another save.
TEST_F(MdfRecordingTest, NumberedFileThatCannotBeSavedNamesTheCause) {
  struct Case {
    const char* what;
    bool sizeLimit;  // the new file cannot grow (else its folder is not there)
    int message;
  } const cases[] = {{"folder gone", false, text_id::kMsgCannotCreateCause},
                     {"disk full", true, text_id::kMsgWriteErrorCause}};
  host->formats[text_id::kMsgCannotCreateCause] = "%s|%s";
  host->formats[text_id::kMsgWriteErrorCause] = "%s|%s";
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.sizeLimit) continue;
#endif
    SCOPED_TRACE(c.what);
    FreshRecording();
    Record(1000, 300);
    const std::string temp = Recording().fullPath;
    host->autoSetup.AutoNaming = 1;
    host->autoSetup.FileNumber = 7;
    std::snprintf(host->autoSetup.Folder, sizeof host->autoSetup.Folder, "%s/",
                  c.sizeLimit ? dir.Path().c_str() : dir.File("gone").c_str());
    std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "SERIES");
    if (c.sizeLimit) FailWrites(true, temp);
    const int result = SaveRecording(nullptr, 2);
    if (c.sizeLimit) RestoreWrites(true, temp);
    EXPECT_EQ(result, kSaveFailed);
    ASSERT_EQ(host->messages, std::vector<int>{c.message});
    const std::string text = host->texts[0];
    EXPECT_NE(text.find("SERIES007.MDF|"), std::string::npos) << text;
    EXPECT_GT(text.size(), text.find('|') + 1) << "the system's reason";
    EXPECT_TRUE(std::filesystem::exists(temp));
    EXPECT_EQ(Recording().recordCount, 300);
  }
  host->autoSetup = AutoRecordSetup{};
}

TEST_F(MdfRecordingTest, AskBeforeSaving) {
  Record(100, 5);
  const std::string temp = Recording().fullPath;
  host->answer = kIdCancel;
  EXPECT_EQ(SaveRecording(nullptr, 1), kSaveCancelled);
  EXPECT_TRUE(std::filesystem::exists(temp));
  host->answer = kIdNo;
  EXPECT_EQ(SaveRecording(nullptr, 1), kSaveFailed);
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(MdfRecordingTest, CutFrontOfAnOpenFile) {
  Record(1000, 100);
  const std::string path = Saved("cut.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  host->saveNames = {path};
  CutRecords(-10);
  EXPECT_EQ(Recording().recordCount, 90);
  EXPECT_FALSE(std::filesystem::exists(dir.File("cut.~$~")));
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 90);
  EXPECT_EQ(MainValue(0, 1), Expected(10, 1));
  EXPECT_EQ(MainValue(89, 1), Expected(99, 1));
}

// The views follow a cut only when it was made: they move behind the dropped
// records before they are made again, and a cut whose save was cancelled
// leaves the file and the views as they were.
TEST_F(MdfRecordingTest, ViewsFollowOnlyACutThatWasMade) {
  Record(1000, 100);
  const std::string path = Saved("follow.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  const std::string before = vt_test::ReadBytes(path);
  const double time10 = TimeOf(10);
  host->saveNames.clear();  // the save dialog is cancelled
  host->viewCalls.clear();
  CutRecords(-10);
  EXPECT_EQ(Recording().recordCount, 100);
  EXPECT_EQ(vt_test::ReadBytes(path), before);
  EXPECT_EQ(host->viewCalls, (std::vector<std::string>{"axis", "views"}));

  host->saveNames = {path};
  host->viewCalls.clear();
  CutRecords(-10);
  EXPECT_EQ(Recording().recordCount, 90);
  EXPECT_DOUBLE_EQ(TimeOf(0), time10);
  EXPECT_EQ(host->viewCalls, (std::vector<std::string>{"axis", "move -10", "views"}));
}

TEST_F(MdfRecordingTest, CutBackOfARecordingInTheRing) {
  Record(1000, 30);
  ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
  CutRecords(-5);
  EXPECT_EQ(Recording().recordCount, 25);
  EXPECT_EQ(MainValue(0, 0), Expected(5, 0));
  CutRecords(9);  // keeps records 0 to 9
  EXPECT_EQ(Recording().recordCount, 10);
  EXPECT_EQ(MainValue(9, 0), Expected(14, 0));
  const std::string path = Saved("ringcut.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 10);
  EXPECT_EQ(MainValue(0, 0), Expected(5, 0));
  EXPECT_EQ(MainValue(9, 0), Expected(14, 0));
}

// A cut whose header cannot be written is undone: the recording keeps its
// records and closing offers to save them.
TEST_F(MdfRecordingTest, FailedCutOfARecordingKeepsItsRecords) {
  Record(1000, 30);
  ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
  const std::string temp = Recording().fullPath;
  host->messages.clear();
  FailWrites(false, temp);
  CutRecords(-5);
  RestoreWrites(false, temp);
  // (The reopening after the cut cannot open the file either: 6001.)
  ASSERT_FALSE(host->messages.empty());
  EXPECT_EQ(host->messages[0], text_id::kMsgWriteErrorCause);
  EXPECT_EQ(host->posted, std::vector<int>{1004});
  EXPECT_EQ(Recording().recordCount, 30);
  EXPECT_EQ(Recording().ringStart, 0);
  const std::string path = Saved("uncut.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 30);
  EXPECT_EQ(MainValue(0, 0), Expected(0, 0));
  EXPECT_EQ(MainValue(29, 0), Expected(29, 0));
}

// File operations as a failing disk meets them: every operation is noted
// in order, and from the chosen one of a kind on (its ordinal among those of
// that kind) `fails` operations of that kind fail with code 5 (on Windows
// "access denied", elsewhere an input/output error).
struct FileFaults {
  static FileCall kind;
  static int ordinal, fails, seen;
  static std::vector<FileCall> log;
  static unsigned long Hook(FileCall op) {
    log.push_back(op);
    if (op != kind || seen++ < ordinal || fails <= 0) return 0;
    --fails;
    return 5;
  }
  static void Arm(FileCall k, int n, int count) {
    kind = k;
    ordinal = n;
    fails = count;
    seen = 0;
    log.clear();
  }
};
FileCall FileFaults::kind = FileCall::kOpen;
int FileFaults::ordinal = 0, FileFaults::fails = 0, FileFaults::seen = 0;
std::vector<FileCall> FileFaults::log;

// Bytes alike, or where they part (rather than both files in full).
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure() << got.size() << " bytes, expected " << want.size()
                                     << "; they differ from byte " << at << " on";
}

MdfRecordingTest::CutReference MdfRecordingTest::CleanCut(std::vector<FileCall>* log) {
  CutReference ref;
  Record(1000, 30);
  host->saveNames = {dir.File("whole.mdf")};
  EXPECT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ref.whole = vt_test::ReadBytes(dir.File("whole.mdf"));
  FreshRecording();
  Record(1000, 30);
  const FileFaultHook old = SetFileFaultHook(&FileFaults::Hook);
  FileFaults::Arm(FileCall::kOpen, 0, 0);
  CutRecords(19);
  SetFileFaultHook(old);
  if (log) *log = FileFaults::log;
  EXPECT_EQ(host->messages, std::vector<int>{});
  EXPECT_EQ(Recording().recordCount, 20);
  ref.cutFile = vt_test::ReadBytes(Recording().fullPath);
  host->saveNames = {dir.File("part.mdf")};
  EXPECT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ref.part = vt_test::ReadBytes(dir.File("part.mdf"));
  return ref;
}

void MdfRecordingTest::ExpectCutStands(const std::string& temp, const CutReference& ref) {
  host->messages.clear();
  CutRecords(19);
  EXPECT_EQ(host->messages, std::vector<int>{});
  EXPECT_EQ(Recording().recordCount, 20);
  EXPECT_TRUE(SameBytes(vt_test::ReadBytes(temp), ref.cutFile));
  host->saveNames = {dir.File("again.mdf")};
  EXPECT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  EXPECT_TRUE(SameBytes(vt_test::ReadBytes(dir.File("again.mdf")), ref.part));
  std::filesystem::remove(dir.File("again.mdf"));
}

// A cut of a finished recording that fails at any of its steps leaves the
// file exactly as it was, the recording whole in memory (saved, it is the
// whole recording with its own statistics) and says so with the system's
// reason; one that succeeds stands in the file. A back cut is made in the
// file (its header and format record, then the slot after the records
// kept, then the close); a front cut writes a new file, and the old one
// stays until the new one is complete. A disk that refuses every write
// from the slot on keeps the bytes that could not be put back in memory:
// the recording is whole all the same, and a cut once the disk is back
// stands.
TEST_F(MdfRecordingTest, ACutThatFailsAtAnyStepLeavesTheRecordingWhole) {
  const auto countOf = [](const std::string& bytes) {
    return std::stoi(bytes.substr(bytes.find("NRec = ") + 7, 8));
  };
  const auto temporaryFiles = [this] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) n += e.path().extension() == ".TMP";
    return n;
  };
  host->formats[text_id::kMsgWriteErrorCause] = "%s|%s";
  char reason[160];
  PlatformErrorText(5, reason, sizeof reason);

  // The whole recording saved, and one cut to records 0 to 19 with no
  // failure; the file operations of that cut.
  std::vector<FileCall> clean;
  const CutReference ref = CleanCut(&clean);
  EXPECT_EQ(countOf(ref.cutFile), 20);
  EXPECT_EQ(countOf(ref.part), 20);
  const FileFaultHook old = SetFileFaultHook(&FileFaults::Hook);

  // The ordinals of the cut's steps among the operations of their kind:
  // the writes of the header and of the slot, and the close after them.
  int writes = 0, closes = 0, closeAfter = -1;
  for (FileCall op : clean) {
    if (op == FileCall::kWrite) ++writes;
    if (op == FileCall::kClose && writes == 2 && closeAfter < 0) closeAfter = closes;
    if (op == FileCall::kClose) ++closes;
  }
  ASSERT_EQ(writes, 2);
  ASSERT_GE(closeAfter, 0);

  struct Case {
    const char* what;
    int32_t n;  // the cut
    FileCall kind;
    int ordinal, fails;
    bool fileAsBefore;
  } const cases[] = {
      {"the file cannot be opened", 19, FileCall::kOpen, 0, 1, true},
      {"the records kept cannot be read", 19, FileCall::kRead, 1, 1, true},
      {"the header cannot be written", 19, FileCall::kWrite, 0, 1, true},
      {"the slot after the records cannot be cleared", 19, FileCall::kWrite, 1, 1, true},
      {"the close fails", 19, FileCall::kClose, closeAfter, 1, true},
      {"the disk refuses every write from the slot on", 19, FileCall::kWrite, 1, 1000, false},
      {"the new file of a front cut cannot be written", -5, FileCall::kWrite, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileFaults::Arm(FileCall::kOpen, 0, 0);
    FreshRecording();
    host->posted.clear();
    Record(1000, 30);
    const std::string temp = Recording().fullPath;
    const std::string before = vt_test::ReadBytes(temp);
    const int files = temporaryFiles();
    FileFaults::Arm(c.kind, c.ordinal, c.fails);
    CutRecords(c.n);
    FileFaults::Arm(FileCall::kOpen, 0, 0);
    EXPECT_EQ(Recording().recordCount, 30);
    EXPECT_EQ(Recording().ringStart, 0);
    EXPECT_STREQ(Recording().fullPath, temp.c_str());
    ASSERT_FALSE(host->messages.empty());
    EXPECT_EQ(host->messages[0], text_id::kMsgWriteErrorCause);
    EXPECT_EQ(host->texts[0], std::string(Recording().fileName) + "|" + reason);
    EXPECT_EQ(host->posted, std::vector<int>{1004});
    EXPECT_EQ(temporaryFiles(), files) << "a new file stays";
    if (c.fileAsBefore) {
      EXPECT_TRUE(SameBytes(vt_test::ReadBytes(temp), before)) << "what a kill leaves";
    }
    EXPECT_EQ(HeldBytesActive(), !c.fileAsBefore);
    if (!c.fileAsBefore) {
      ExpectCutStands(temp, ref);
      continue;
    }
    host->saveNames = {dir.File("kept.mdf")};
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    EXPECT_TRUE(SameBytes(vt_test::ReadBytes(dir.File("kept.mdf")), ref.whole)) << "saved";
  }
  SetFileFaultHook(old);
}

// File operations where the close after the cut's two writes fails, and
// the open that follows it (the put back's) finds what `atReopen` left
// under the name; the other operations go through.
struct CloseFailsBeforeReopen {
  static int writes;
  static bool closeFailed;
  static std::function<void()> atReopen;
  static unsigned long Hook(FileCall op) {
    if (op == FileCall::kWrite) ++writes;
    if (op == FileCall::kClose && writes >= 2 && !closeFailed) {
      closeFailed = true;
      return 5;
    }
    if (op == FileCall::kOpen && closeFailed && atReopen) {
      const std::function<void()> change = atReopen;
      atReopen = nullptr;
      change();
    }
    return 0;
  }
};
int CloseFailsBeforeReopen::writes = 0;
bool CloseFailsBeforeReopen::closeFailed = false;
std::function<void()> CloseFailsBeforeReopen::atReopen;

// A cut in place whose close fails puts the bytes from before it back only
// into the recording's own file: also when the close lost the cut's bytes
// (the file holds the header from before the cut), never into another file
// that took the name meanwhile, which stays as it is; the bytes that could
// not be put back are held.
TEST_F(MdfRecordingTest, AFailedCutPutsBackOnlyIntoTheRecordingsOwnFile) {
  struct Case {
    const char* what;
    bool ownFile;  // the file under the name is still the recording's
    std::function<std::string(const std::string& before)> underTheName;
  } const cases[] = {
      {"the close lost the cut's bytes", true, [](const std::string& before) { return before; }},
      {"another file of the same length", false,
       [](const std::string& before) { return std::string(before.size(), 'x'); }},
      {"another, shorter file", false, [](const std::string&) { return std::string("not a recording\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRecording();
    host->posted.clear();
    Record(1000, 30);
    const std::string temp = Recording().fullPath;
    const std::string before = vt_test::ReadBytes(temp);
    const std::string other = c.underTheName(before);
    CloseFailsBeforeReopen::writes = 0;
    CloseFailsBeforeReopen::closeFailed = false;
    CloseFailsBeforeReopen::atReopen = [&] {
      if (!c.ownFile) std::filesystem::rename(temp, temp + ".moved");
      vt_test::WriteBytes(temp, other);
    };
    const FileFaultHook old = SetFileFaultHook(&CloseFailsBeforeReopen::Hook);
    CutRecords(19);
    SetFileFaultHook(old);
    EXPECT_TRUE(CloseFailsBeforeReopen::closeFailed);
    EXPECT_EQ(CloseFailsBeforeReopen::atReopen, nullptr) << "no reopening";
    ASSERT_FALSE(host->messages.empty());
    EXPECT_EQ(host->messages[0], text_id::kMsgWriteErrorCause);
    EXPECT_EQ(host->posted, std::vector<int>{1004});
    EXPECT_EQ(vt_test::ReadBytes(temp), c.ownFile ? before : other);
    EXPECT_EQ(HeldBytesActive(), !c.ownFile);
    // The recording is whole; another file under its name is what the
    // recording reads from now on (and the save refuses it).
    if (c.ownFile) {
      EXPECT_EQ(Recording().recordCount, 30);
    }
    if (!c.ownFile) {
      EXPECT_EQ(vt_test::ReadBytes(temp + ".moved").size(), before.size());
      std::filesystem::remove(temp + ".moved");
    }
  }
}

// A drive that fails a cut in place twice: the closes after the cut's
// writes fail (the first `closes` of them), a close that fails may have
// lost what was written since the open before it (`lostTo[k]`, when not
// empty, is what the file holds after failed close k, in place by the next
// open), and the first open after the first failed close (the put-back's
// reopen) may fail too, the drive away for a moment.
struct TwiceFailedCut {
  static int writes, closes, failedCloses;
  static bool reopenFails;
  static std::string path, lostTo[2];
  static int lossDue;  // failed close whose loss the next open puts in place
  static unsigned long Hook(FileCall op) {
    if (op == FileCall::kWrite) ++writes;
    if (op == FileCall::kClose && writes >= 2 && failedCloses < closes) {
      lossDue = ++failedCloses;
      return 5;
    }
    if (op != FileCall::kOpen || lossDue == 0) return 0;
    const int due = lossDue;
    lossDue = 0;
    if (!lostTo[due - 1].empty()) vt_test::WriteBytes(path, lostTo[due - 1]);
    return due == 1 && reopenFails ? 5 : 0;
  }
};
int TwiceFailedCut::writes = 0, TwiceFailedCut::closes = 0, TwiceFailedCut::failedCloses = 0;
int TwiceFailedCut::lossDue = 0;
bool TwiceFailedCut::reopenFails = false;
std::string TwiceFailedCut::path, TwiceFailedCut::lostTo[2];

// A cut in place that fails, whose put-back fails too, leaves a file that is
// the recording's own, with its header from before the cut or the cut's:
// the close of the cut lost the cut's bytes and the put-back could not
// reopen the file; or the put-back wrote the bytes from before the cut and
// its close lost them. Once the drive is back, the recording is saved with
// every record; or a cut, which first puts the held bytes into the file,
// stands, and the part is saved.
TEST_F(MdfRecordingTest, ACutWhosePutBackFailsLeavesTheRecordingsOwnFile) {
  const CutReference ref = CleanCut();

  enum Holds { kBeforeTheCut, kTheCut };
  struct Case {
    const char* what;
    int closes;
    bool reopenFails;
    Holds lost[2];  // what the file holds after each failed close
  } const cases[] = {
      {"the cut's close lost its bytes, the reopen failed", 1, true, {kBeforeTheCut}},
      {"the put-back's close lost its bytes", 2, false, {kTheCut, kTheCut}},
  };
  for (const Case& c : cases) {
    for (const bool cutAgain : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (cutAgain ? ", then cut again" : ", then saved"));
      FreshRecording();
      host->posted.clear();
      Record(1000, 30);
      const std::string temp = Recording().fullPath;
      const std::string before = vt_test::ReadBytes(temp);
      TwiceFailedCut::writes = TwiceFailedCut::failedCloses = TwiceFailedCut::lossDue = 0;
      TwiceFailedCut::closes = c.closes;
      TwiceFailedCut::reopenFails = c.reopenFails;
      TwiceFailedCut::path = temp;
      for (int k = 0; k < 2; ++k)
        TwiceFailedCut::lostTo[k] = k >= c.closes ? "" : c.lost[k] == kTheCut ? ref.cutFile : before;
      const FileFaultHook old = SetFileFaultHook(&TwiceFailedCut::Hook);
      CutRecords(19);
      SetFileFaultHook(old);
      ASSERT_EQ(TwiceFailedCut::failedCloses, c.closes);
      ASSERT_FALSE(host->messages.empty());
      EXPECT_EQ(host->messages[0], text_id::kMsgWriteErrorCause);
      EXPECT_EQ(host->posted, std::vector<int>{1004});
      EXPECT_EQ(Recording().recordCount, 30);
      EXPECT_TRUE(
          SameBytes(vt_test::ReadBytes(temp), c.lost[c.closes - 1] == kTheCut ? ref.cutFile : before));
      EXPECT_TRUE(HeldBytesActive()) << "the bytes from before the cut are held";
      if (cutAgain) {
        ExpectCutStands(temp, ref);
        continue;
      }
      host->messages.clear();
      host->saveNames = {dir.File("saved.mdf")};
      EXPECT_EQ(SaveRecording(nullptr, 0), kSaveDone);
      EXPECT_EQ(host->messages, std::vector<int>{});
      EXPECT_TRUE(SameBytes(vt_test::ReadBytes(dir.File("saved.mdf")), ref.whole));
      std::filesystem::remove(dir.File("saved.mdf"));
    }
  }
}

TEST_F(MdfRecordingTest, SavingAWholeDataSetCopiesItsBytes) {
  Record(1000, 40);
  const std::string first = Saved("first.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(first));
  const std::string copy = dir.File("copy.mdf");
  vt_test::WriteBytes(copy, "an older file of this name");
  host->saveNames = {copy};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 0, 40), kSaveDone);
  const std::string a = vt_test::ReadBytes(first), b = vt_test::ReadBytes(copy);
  const size_t at = a.find("K74F110"), bt = b.find("K74F110");
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(bt, std::string::npos);
  EXPECT_EQ(a.substr(at), b.substr(bt));
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.~$~")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.~$o")));

  // A part of it is rewritten with its own header.
  host->saveNames = {dir.File("part.mdf")};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 10, 5), kSaveDone);
  EXPECT_EQ(Recording().recordCount, 5);
  EXPECT_EQ(MainValue(0, 0), Expected(10, 0));
  EXPECT_EQ(FileSize(dir.File("part.mdf")), Recording().dataPosition + 157 + 6 * 54);
}

// A data set's title names the stored channels after its "~" marks; the
// names land in the channel name table, where the channel labels find them.
TEST_F(MdfRecordingTest, DataSetTitleNamesTheStoredChannels) {
  Record(1000, 10);
  const std::string one = Saved("one.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  const std::string bytes = vt_test::ReadBytes(one);
  const size_t line = bytes.find("\r\nK74F110");
  ASSERT_NE(line, std::string::npos);
  const size_t data = line + 2;
  const std::string lines =
      "file 0/" + std::to_string(bytes.size() - data) + " Morning~Supply voltage~~Motor current\r\n";
  const std::string sets = dir.File("sets.mdf");
  vt_test::WriteBytes(sets, bytes.substr(0, data) + lines + bytes.substr(data));
  ChannelNameTable& table = Settings().Names;
  const ChannelNameTable saved = table;

  ASSERT_TRUE(Open(sets));
  EXPECT_EQ(Recording().dataSetCount, 1);
  EXPECT_STREQ(table.Names[0], "Supply voltage");
  EXPECT_STREQ(table.Names[1], "");
  EXPECT_STREQ(table.Names[2], "Motor current");
  table = saved;
}

// A copy that cannot take the chosen name leaves that name and the open
// data as they were, and no stray copy.
TEST_F(MdfRecordingTest, FailedMoveLeavesEverythingInPlace) {
  Record(1000, 30);
  const std::string path = Saved("kept.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  const std::string before = vt_test::ReadBytes(path);
  const std::string blocked = dir.File("blocked.mdf");
  std::filesystem::create_directory(blocked);
  vt_test::WriteBytes(dir.File("blocked.mdf") + "/inside", "x");
  host->saveNames = {blocked};
  host->messages.clear();
  EXPECT_EQ(SaveDataAs(nullptr, 0, 5, 10), kSaveFailed);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgWriteError});
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_FALSE(std::filesystem::exists(dir.File("blocked.~$~")));
  EXPECT_EQ(vt_test::ReadBytes(path), before);
  EXPECT_EQ(Recording().recordCount, 30);
  EXPECT_EQ(MainValue(29, 1), Expected(29, 1));

  // Cutting the open file replaces it through the copy; the old bytes go
  // only once the new file holds the name.
  host->saveNames = {path};
  CutRecords(9);
  EXPECT_EQ(Recording().recordCount, 10);
  EXPECT_FALSE(std::filesystem::exists(dir.File("kept.~$~")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("kept.~$o")));
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().recordCount, 10);
  EXPECT_EQ(MainValue(9, 1), Expected(9, 1));
}

// A file of three data sets, each a recording of its own (5, 30 and 7
// records of three channels, 54 bytes a record, from samples 0, 100 and 500
// on), listed by "file" lines of their offsets and lengths; the middle one
// is selected. Records 10 to 20 of it (samples 110 to 120) saved as a part.
class MdfDataSetPartTest : public MdfRecordingTest {
 protected:
  static constexpr int kHeader = 157, kGroup = 54, kFirst = 10, kCount = 11;
  void SetUp() override {
    MdfRecordingTest::SetUp();
    const struct {
      const char* name;
      long firstSample;
      int count;
    } recordings[] = {{"a.mdf", 0, 5}, {"b.mdf", 100, 30}, {"c.mdf", 500, 7}};
    std::string textPart;
    for (const auto& rec : recordings) {
      FreshRecording();
      host->sampleNumber = rec.firstSample;
      Record(1000, rec.count);
      host->saveNames = {dir.File(rec.name)};
      ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone) << rec.name;
      const std::string bytes = vt_test::ReadBytes(dir.File(rec.name));
      const size_t data = bytes.find("\r\nK74F110") + 2;
      ASSERT_EQ(bytes.size(), data + kHeader + (rec.count + 1) * kGroup) << rec.name;
      textPart = bytes.substr(0, data);
      sets.push_back(bytes.substr(data));
    }
    const std::string lines = "file 0/" + Len(0) + " Morning\r\nfile " + Len(0) + "/" + Len(1) +
                              " Noon\r\nfile " + std::to_string(sets[0].size() + sets[1].size()) + "/" +
                              Len(2) + " Evening\r\n";
    source = dir.File("sets.mdf");
    vt_test::WriteBytes(source, textPart + lines + sets[0] + sets[1] + sets[2]);
    ASSERT_TRUE(Open(source));
    ASSERT_EQ(Recording().dataSetCount, 3);
    Recording().selectedDataSet = 1;
    ASSERT_EQ(GetDataRecord(-2, nullptr, 0), 0);
    ASSERT_EQ(Recording().recordCount, 30);
    ASSERT_EQ(MainValue(0, 1), Expected(100, 1));
  }
  std::string Len(int set) const { return std::to_string(sets[static_cast<size_t>(set)].size()); }
  // What the part's file holds from its first data set on: the sets before
  // and after as they were; between them a header that differs from the
  // set's own in its count only, the set's format record with the part's
  // statistics, and the part's records as they were. The records rise with
  // the sample, so each channel's smallest minimum (line 0) is that of the
  // part's first record, its largest maximum (line 2) that of its last, and
  // the mean of its samples (line 1) that of its middle record (sample 115),
  // in the samples' form; the check byte makes the record sum to 0.
  std::string ExpectedData() const {
    const std::string& set = sets[1];
    std::string header = set.substr(0, kHeader);
    const size_t count = header.find("NRec = ") + 7;
    header.replace(count, 8, "00000011");
    const auto group = [&](int record) { return set.substr(kHeader + (record + 1) * kGroup, kGroup); };
    std::string format = set.substr(kHeader, kGroup);
    for (int c = 0; c < 3; ++c) {
      for (int line = 0; line < 3; ++line) {
        const int from = line == 0 ? kFirst : line == 1 ? kFirst + kCount / 2 : kFirst + kCount - 1;
        const size_t at = 8 + (c * 3 + line) * 5;
        format.replace(at, 5, group(from).substr(at, 5));
      }
    }
    unsigned sum = 0;
    for (int i = 0; i < kGroup - 1; ++i) sum += static_cast<uint8_t>(format[i]);
    format[kGroup - 1] = static_cast<char>(-sum & 0xFF);
    std::string records;
    for (int k = 0; k < kCount; ++k) records += group(kFirst + k);
    return sets[0] + header + format + records + sets[2];
  }
  std::string source;
  std::vector<std::string> sets;
};

// The part replaces the selected set; the list of the new file's text part
// gives its new length and the later set's new offset.
TEST_F(MdfDataSetPartTest, APartOfTheSelectedSetReplacesIt) {
  const std::string part = dir.File("part.mdf");
  host->saveNames = {part};
  ASSERT_EQ(SaveDataAs(nullptr, 0, kFirst, kCount), kSaveDone);
  EXPECT_EQ(host->messages, std::vector<int>{});
  const std::string bytes = vt_test::ReadBytes(part);
  const size_t line = bytes.find("\r\nK74F110");
  ASSERT_NE(line, std::string::npos);
  const size_t data = line + 2;
  const std::string length = std::to_string(kHeader + (kCount + 1) * kGroup);
  const std::string lines = "file 0/" + Len(0) + " Morning\r\nfile " + Len(0) + "/" + length +
                            " Noon\r\nfile " + std::to_string(sets[0].size() + std::stoul(length)) + "/" +
                            Len(2) + " Evening\r\n";
  EXPECT_NE(bytes.substr(0, data).find(lines), std::string::npos) << bytes.substr(0, data);
  EXPECT_TRUE(bytes.substr(data) == ExpectedData()) << "the data sets";
  EXPECT_EQ(Recording().recordCount, kCount);
  EXPECT_EQ(MainValue(0, 1), Expected(110, 1));
  EXPECT_EQ(MainValue(kCount - 1, 2), Expected(120, 2));
}

// A save that fails at any of its writes (a full disk, say) reports it and
// loses nothing: the file that had the chosen name, the open data and its
// file stay as they were, and no half-written file is left. The writes run
// from the text part over the records and the format record's statistics
// to the set after the part; the first save that gets through all of them
// writes the part in full.
TEST_F(MdfDataSetPartTest, APartThatFailsAtAnyWriteLosesNothing) {
  const std::string part = dir.File("part.mdf");
  const std::string older = "an older file of this name";
  const std::string before = vt_test::ReadBytes(source);
  const FileFaultHook old = SetFileFaultHook(&FileFaults::Hook);
  int ordinal = 0;
  for (;; ++ordinal) {
    SCOPED_TRACE(testing::Message() << "write " << ordinal << " fails");
    ASSERT_LT(ordinal, 1000);
    vt_test::WriteBytes(part, older);
    host->saveNames = {part};
    host->saveDialogs = 1;  // a file that cannot be created asks for another name: cancelled
    host->messages.clear();
    FileFaults::Arm(FileCall::kWrite, ordinal, 1);
    const int result = SaveDataAs(nullptr, 0, kFirst, kCount);
    const bool failed = FileFaults::fails == 0;
    FileFaults::Arm(FileCall::kOpen, 0, 0);
    if (!failed) {
      ASSERT_EQ(result, kSaveDone) << testing::PrintToString(host->messages);
      break;
    }
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_TRUE((result == kSaveFailed && host->messages[0] == text_id::kMsgWriteError) ||
                (result == kSaveCancelled && host->messages[0] == text_id::kMsgCannotCreate))
        << result << " " << host->messages[0];
    EXPECT_EQ(vt_test::ReadBytes(part), older);
    EXPECT_FALSE(std::filesystem::exists(dir.File("part.~$~")));
    EXPECT_EQ(vt_test::ReadBytes(source), before);
    EXPECT_STREQ(Recording().fullPath, source.c_str());
    EXPECT_EQ(Recording().recordCount, 30);
    EXPECT_EQ(DataSets()[1].length, static_cast<int32_t>(sets[1].size()));
    EXPECT_EQ(DataSets()[2].offset, static_cast<int32_t>(sets[0].size() + sets[1].size()));
    EXPECT_EQ(MainValue(29, 1), Expected(129, 1));
  }
  SetFileFaultHook(old);
  const std::string bytes = vt_test::ReadBytes(part);
  EXPECT_TRUE(bytes.substr(bytes.find("\r\nK74F110") + 2) == ExpectedData());
}

TEST_F(MdfRecordingTest, WideCacheIsCentredOnTheRecord) {
  Record(1000, 1000, 149);
  const std::string path = Saved("wide.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  // Record 500 fills the cache from 315 to 684; these all come from it.
  EXPECT_EQ(MainValue(500, 0), Expected(500, 0));
  std::filesystem::resize_file(path, Recording().dataPosition + 157);
  EXPECT_EQ(MainValue(315, 0), Expected(315, 0));
  EXPECT_EQ(MainValue(684, 0), Expected(684, 0));
  // Record 999 is read from the cut file (the cache around it starts at 814,
  // beyond the bytes read ahead with the cache from 315 on).
  uint8_t record[kMaxRecordBytes];
  EXPECT_EQ(GetDataRecord(999, record, 1), -1);
  EXPECT_EQ(host->messages.back(), text_id::kMsgReadError);
  EXPECT_EQ(Recording().recordCount, 0);
}

// A file cut short after it was opened (as the print-outs reopen it, without
// the size check): every record before the cut is read, also those that
// share the cache's window with records past the cut; the first record past
// the cut gives the read error, reported once, and empties the data.
TEST_F(MdfRecordingTest, RecordsBeforeACutAreRead) {
  Record(1000, 1000, 149);
  const std::string path = Saved("cut.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(kMaxRecordBytes / Recording().recordSize, 370);
  const int32_t records = Recording().recordCount;
  // Group 0 is the format record; record 600 is cut inside.
  std::filesystem::resize_file(
      path, Recording().dataPosition + Recording().headerLength + 601 * Recording().recordSize + 30);
  struct Case {
    const char* what;
    int first, last;  // read in order, each one there
    int failing;      // then this one fails
  } cases[] = {
      {"reading on through the cut (window 370..739)", 0, 599, 600},
      {"starting in the window round the cut (315..684)", 500, 599, 600},
      {"starting past the cut", 0, -1, 650},
  };
  for (const Case& c : cases) {
    Recording().recordCount = records;
    ASSERT_EQ(GetDataRecord(-4, RecordBuffer(), 0), 0) << c.what;
    host->messages.clear();
    for (int n = c.first; n <= c.last; ++n) ASSERT_EQ(MainValue(n, 1), Expected(n, 1)) << c.what << " " << n;
    EXPECT_TRUE(host->messages.empty()) << c.what;
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(c.failing, record, 1), -1) << c.what;
    EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgReadError}) << c.what;
    EXPECT_EQ(Recording().recordCount, 0) << c.what;
  }
  // A run from the window round the cut ends before it.
  Recording().recordCount = records;
  ASSERT_EQ(GetDataRecord(-4, RecordBuffer(), 0), 0);
  int32_t count = 1000;
  ASSERT_NE(GetDataRecordRun(500, &count), nullptr);
  EXPECT_EQ(count, 100);
}

// Runs of records straight from the cache are the records GetDataRecord
// copies, cut at the end of the cache and of its slots.
TEST_F(MdfRecordingTest, RecordRunsComeFromTheCache) {
  Record(1000, 1000, 149);
  const std::string path = Saved("runs.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(path));
  const int size = Recording().recordSize;
  ASSERT_EQ(kMaxRecordBytes / size, 370);
  struct RunCase {
    int32_t n, want, count;
  } cases[] = {
      {500, 1000, 185},  // fills the cache 315..684: slot 130 up to its last record
      {600, 10, 10},     // as many as asked
      {340, 1000, 30},   // up to the last slot; 370 lies in slot 0
      {370, 1000, 315},
      {999, 5, 1},       // refills around the last record
      {1000, 5, 0},      // past the end
      {-1, 5, 0},
      {5, 0, 0},
  };
  for (const RunCase& c : cases) {
    int32_t count = c.want;
    const uint8_t* run = GetDataRecordRun(c.n, &count);
    ASSERT_EQ(count, c.count) << c.n;
    EXPECT_EQ(run == nullptr, count == 0) << c.n;
    for (int32_t i = 0; i < count; ++i) {
      // The copy writes the record's bytes and nothing after them.
      uint8_t record[kMaxRecordBytes];
      std::memset(record, 0xA5, sizeof record);
      ASSERT_EQ(GetDataRecord(c.n + i, record, 1), 1);
      EXPECT_EQ(std::memcmp(run + static_cast<size_t>(i) * size, record, size), 0) << c.n + i;
      EXPECT_EQ(record[size], 0xA5);
      EXPECT_EQ(record[size + 15], 0xA5);
    }
  }
  // A refill that cannot read reports it as GetDataRecord does.
  int32_t count = 10;
  ASSERT_NE(GetDataRecordRun(500, &count), nullptr);
  std::filesystem::resize_file(path, Recording().dataPosition + 157);
  count = 10;
  EXPECT_EQ(GetDataRecordRun(100, &count), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(host->messages.back(), text_id::kMsgReadError);
}

// Damaged files give the message of their defect and nothing else.
TEST_F(MdfRecordingTest, DamagedFilesAreRefused) {
  Record(1000, 20);
  const std::string path = Saved("good.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  const std::string good = vt_test::ReadBytes(path);
  const size_t header = good.find("K74F110 DATA FILE");
  std::string moreRecords = good;
  moreRecords.replace(moreRecords.find("NRec = ") + 7, 8, "00000021");
  std::string badSignature = good;
  badSignature.replace(header, 7, "XYZF110");
  std::string badHeader = good;
  badHeader[header + 20] = 'x';
  // 79,536,432 groups of 54 bytes are 4 GiB and 32 bytes: a count whose
  // bytes would seem to fit if they were counted in 32 bits.
  std::string wrappingCount = good;
  wrappingCount.replace(wrappingCount.find("NRec = ") + 7, 8, "79536431");
  std::string noDigits = good;
  noDigits.replace(noDigits.find("NRec = ") + 7, 8, "--------");

  struct Case {
    const char* what;
    std::string bytes;
    int message;
  } cases[] = {
      {"empty", "", text_id::kMsgNotDataFile},
      {"text part only", good.substr(0, header), text_id::kMsgNotDataFile},
      {"cut in the header", good.substr(0, header + 50), text_id::kMsgNotDataFile},
      {"one group short", good.substr(0, good.size() - 54), text_id::kMsgNotDataFile},
      {"cut inside a record", good.substr(0, good.size() - 30), text_id::kMsgNotDataFile},
      {"more records than the file", moreRecords, text_id::kMsgNotDataFile},
      {"record bytes beyond 4 GiB", wrappingCount, text_id::kMsgNotDataFile},
      {"record count without digits", noDigits, text_id::kMsgNotDataFile},
      {"header line only", good.substr(0, header + 157), text_id::kMsgNotDataFile},
      {"unknown signature", badSignature, text_id::kMsgNotDataFile},
      {"damaged header", badHeader, text_id::kMsgNotDataFile},
  };
  for (const Case& c : cases) {
    const std::string bad = dir.File("bad.mdf");
    vt_test::WriteBytes(bad, c.bytes);
    host->messages.clear();
    EXPECT_FALSE(Open(bad)) << c.what;
    ASSERT_EQ(host->messages.size(), 1u) << c.what;
    EXPECT_EQ(host->messages[0], c.message) << c.what;
  }
  host->messages.clear();
  EXPECT_FALSE(Open(dir.File("none.mdf")));
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgCannotOpen});
  ASSERT_TRUE(Open(path));
}

// The file helpers reach 2 GiB; a larger file is refused with its own
// message instead of being read at wrapped positions.
TEST_F(MdfRecordingTest, FilesOfTwoGiBAndMoreAreRefused) {
  Record(1000, 20);
  const std::string path = Saved("huge.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  std::filesystem::resize_file(path, 0x80000000LL + 54);  // sparse: takes no room
  host->messages.clear();
  EXPECT_FALSE(Open(path));
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgBeyond2GiB});
  EXPECT_EQ(Recording().recordCount, 0);
  std::filesystem::resize_file(path, 0);
}

// Records with damaged bytes (the format record and record 0 intact, so
// that the file opens) read, decode, export and shift without harm.
TEST_F(MdfRecordingTest, DamagedRecordsAreReadWithoutHarm) {
  Record(1000, 60);
  const std::string path = Saved("damaged.mdf");
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  const std::string good = vt_test::ReadBytes(path);
  const size_t records = good.find("K74F110") + 157 + 2 * 54;  // record 1 on

  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(seed >> 16);
  };
  struct Case {
    const char* what;
    char fill;          // 0: pseudo-random bytes
    bool formatRecord;  // its codes and statistics damaged too
  } cases[] = {{"all bits set", '\xFF', false},
               {"zeros", '\0', false},
               {"random", 0, false},
               {"random with the format record", 0, true}};
  for (const Case& c : cases) {
    std::string bytes = good;
    for (size_t i = records; i < bytes.size(); ++i) bytes[i] = c.fill ? c.fill : next();
    if (c.formatRecord)
      for (size_t i = records - 2 * 54; i < records - 54 - 1; ++i) bytes[i] = next();
    // Among them times of every kind: not a number, infinite, huge, negative.
    const double times[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -5.0, 3e9};
    for (int k = 0; k < 6; ++k) {
      uint8_t prefix[8];
      PutDoubleLE(prefix, times[k]);
      bytes.replace(records + (3 + k) * 54, 8, reinterpret_cast<const char*>(prefix), 8);
    }
    vt_test::WriteBytes(path, bytes);
    host->messages.clear();
    ASSERT_TRUE(Open(path)) << c.what;
    uint8_t record[kMaxRecordBytes];
    for (int n = 0; n < 60; ++n) {
      ASSERT_EQ(GetDataRecord(n, record, 1), 1) << c.what << " record " << n;
      const double t = GetRecordTime(record);
      EXPECT_TRUE(std::isfinite(t)) << c.what << " record " << n;
      for (int ch = 0; ch < 3; ++ch)
        for (int line = 0; line < 3; ++line) {
          SampleValue v = {};
          DecodeSampleField(&v, record + Recording().fieldOffsets[ch] + line * Recording().fieldLength);
        }
    }
    EXPECT_EQ(DbfExportRecording(dir.File("damaged.dbf").c_str(), 0), 1) << c.what;
    Recording().channelTimeOffsets[1] = 0.25;
    EXPECT_EQ(GetDataRecord(-3, RecordBuffer(), 0), 0) << c.what;
    EXPECT_GE(Recording().recordCount, 60) << c.what;
    for (int n = 0; n < Recording().recordCount; ++n) ASSERT_EQ(GetDataRecord(n, record, 1), 1) << c.what;
    EXPECT_TRUE(host->messages.empty()) << c.what;
    std::filesystem::remove(dir.File("damaged.dbf"));
  }
}

// A write step that cannot write its records ends the recording with the
// system's reason in the message. Every sample measured stays: the step's
// samples after the failure too, and the records that could not reach the
// file are held in memory at their places, where the readers (and saving)
// find them. Finishing tries them once more: a disk that takes writes again
// gets them; otherwise the recording is saved elsewhere from the file and
// the memory.
TEST_F(MdfRecordingTest, FailedWriteStepKeepsTheRecords) {
  struct Case {
    const char* what;
    bool sizeLimit;       // writes fail for the file size limit (else the file cannot be opened)
    bool backForFinish;   // the file takes writes again before the recording is finished
  } cases[] = {{"temporary file cannot be opened, back for finishing", false, true},
               {"temporary file cannot be opened until saved elsewhere", false, false},
               {"disk full, back for finishing", true, true},
               {"disk full until saved elsewhere", true, false}};
  host->formats[text_id::kMsgRecordingWriteFailed] = "%s|%s";
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.sizeLimit) continue;
#endif
    SCOPED_TRACE(c.what);
    FreshRecording();
    host->ringSize = 1000;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    // 300 records wait in the pending block (370 fit).
    for (int step = 0; step < 3; ++step) {
      host->Queue(100);
      ASSERT_EQ(WriteRecordingRecords(100), 0);
      host->Drain();
    }
    const std::string temp = Recording().fullPath, name = Recording().fileName;
    host->Queue(100);
    FailWrites(c.sizeLimit, temp);
    const int result = WriteRecordingRecords(100);
    host->Drain();
    EXPECT_EQ(result, -1);
    ASSERT_EQ(host->messages, std::vector<int>{text_id::kMsgRecordingWriteFailed});
    // The name and the system's text for the error, whatever its wording.
    const std::string text = host->texts[0];
    EXPECT_EQ(text.substr(0, text.find('|')), name);
    EXPECT_GT(text.size(), name.size() + 1);
    EXPECT_EQ(Recording().recordCount, 400);

    if (c.backForFinish) RestoreWrites(c.sizeLimit, temp);
    EXPECT_EQ(WriteRecordingRecords(-1), 0);
    if (!c.backForFinish) RestoreWrites(c.sizeLimit, temp);
    EXPECT_EQ(host->messages.size(), 1u) << "the failure is reported once";
    EXPECT_EQ(Recording().recordCount, 400);
    // Nothing reached the file while it failed: its own header counts what
    // it holds; the records are held until it is saved.
    const std::string onDisk = vt_test::ReadBytes(temp);
    EXPECT_EQ(onDisk.substr(onDisk.find("NRec = ") + 7, 8), c.backForFinish ? "00000400" : "00000000");
    EXPECT_EQ(HeldBytesActive(), !c.backForFinish);

    ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
    EXPECT_EQ(MainValue(399, 1), Expected(399, 1));
    const std::string path = Saved("kept.mdf");
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    EXPECT_FALSE(HeldBytesActive());
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(Recording().recordCount, 400);
    for (int n : {0, 181, 182, 369, 370, 399}) {
      EXPECT_EQ(MainValue(n, 1), Expected(n, 1)) << "record " << n;
      EXPECT_DOUBLE_EQ(TimeOf(n), n * 0.5);
    }
  }
}

// A cut of a recording whose last records could not be written (held in
// memory): the header of its file never counts more records than the file
// holds. While the file takes no writes the cut is not made (and closing is
// asked for, so that the recording is saved elsewhere); once it takes them
// again, the held records reach it before the header counts them. The file
// then reads as a data file with every record kept, and saved it holds them.
TEST_F(MdfRecordingTest, CutAfterAFailedWriteCountsOnlyWhatTheFileHolds) {
  static uint32_t now;
  const TickCountHook old = SetTickCountHook([]() -> uint32_t { return now; });
  struct Case {
    const char* what;
    int32_t n;       // the cut
    bool back;       // the file takes writes again before the cut
    int32_t kept;    // records after the cut (150: not cut)
    int32_t first;   // the sample of the first record kept
    int32_t onDisk;  // the count of the file's header after the cut
  } const cases[] = {
      {"back cut while the file takes no writes", 139, false, 150, 0, 100},
      {"back cut once the file is back", 139, true, 140, 0, 140},
      {"front cut once the file is back", -10, true, 140, 10, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = 1000;
    FreshRecording();
    host->ringSize = 1000;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    const std::string temp = Recording().fullPath;
    // 100 records reach the file; the next 50 cannot.
    host->Queue(100);
    ASSERT_EQ(WriteRecordingRecords(100), 0);
    host->Drain();
    now += 6000;
    ASSERT_EQ(WriteDueRecords(), 0);
    // The newest record in the file came 6 s ago: the next samples are due at once.
    FailWrites(false, temp);
    host->Queue(50);
    EXPECT_EQ(WriteRecordingRecords(50), -1);
    host->Drain();
    Recording().recordingFlag = 0;
    EXPECT_EQ(WriteRecordingRecords(-1), 0);
    if (c.back) RestoreWrites(false, temp);
    host->messages.clear();
    host->posted.clear();
    CutRecords(c.n);
    if (!c.back) RestoreWrites(false, temp);
    EXPECT_EQ(Recording().recordCount, c.kept);
    EXPECT_EQ(host->posted, c.kept == 150 ? std::vector<int>{1004} : std::vector<int>{});
    // The file as it lies counts no more records than it holds, each with
    // its time.
    const std::string onDisk = vt_test::ReadBytes(Recording().fullPath);
    EXPECT_EQ(std::stoi(onDisk.substr(onDisk.find("NRec = ") + 7, 8)), c.onDisk);
    const std::string copy = dir.File("asfound.mdf");
    vt_test::WriteBytes(copy, onDisk);
    const RecordingInfo recording = Recording();
    ASSERT_TRUE(Open(copy));
    ASSERT_EQ(Recording().recordCount, c.onDisk);
    const int32_t from = c.onDisk == c.kept ? c.first : 0;
    for (int n : {0, 99, c.onDisk - 1}) {
      EXPECT_DOUBLE_EQ(TimeOf(n), (from + n) * 0.5) << "record " << n;
      EXPECT_EQ(MainValue(n, 1), Expected(from + n, 1)) << "record " << n;
    }
    Recording() = recording;
    RecordSource(-1, 0, 0, 0);
    DropRecordCache();
    const std::string path = Saved("cutkept.mdf");
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    EXPECT_FALSE(HeldBytesActive());
    EXPECT_FALSE(std::filesystem::exists(temp));
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(Recording().recordCount, c.kept);
    for (int n : {0, 99, 100, c.kept - 1}) {
      EXPECT_DOUBLE_EQ(TimeOf(n), (c.first + n) * 0.5) << "record " << n;
      EXPECT_EQ(MainValue(n, 1), Expected(c.first + n, 1)) << "record " << n;
    }
  }
  SetTickCountHook(old);
}

// A write step writes into the file the recording made and into no other:
// a file that is gone (its drive taken away) is not made anew, and another
// file under its name (the drive unmounted and a file of that name made in
// the folder left behind; another recording; a copy of the file, with the
// writer's header, at another length) is not written into. Either stops
// the recording with a message that names the file. Saving meanwhile gives
// one message and leaves everything as it is; the own file once back takes
// the records held, and the saved recording holds every record; another
// file is never written, saved as the recording or deleted.
TEST_F(MdfRecordingTest, AWriteStepWritesOnlyIntoItsOwnFile) {
  static uint32_t now;
  const TickCountHook old = SetTickCountHook([]() -> uint32_t { return now; });
  enum Change { kGone, kOtherFile, kOtherHeader, kOtherLength };
  struct Case {
    const char* what;
    Change change;
    int stopped, saving;  // the messages
  } const cases[] = {
      {"the file gone", kGone, text_id::kMsgRecordingWriteFailed, text_id::kMsgRecordingFileAway},
      {"another file of its name", kOtherFile, text_id::kMsgRecordingFileReplaced,
       text_id::kMsgRecordingFileLost},
      {"another recording of its name and length", kOtherHeader, text_id::kMsgRecordingFileReplaced,
       text_id::kMsgRecordingFileLost},
      {"a file with its header at another length", kOtherLength, text_id::kMsgRecordingFileReplaced,
       text_id::kMsgRecordingFileLost},
  };
  host->formats[text_id::kMsgRecordingWriteFailed] = "%s|%s";
  host->formats[text_id::kMsgRecordingFileAway] = "%s|%s";
  host->formats[text_id::kMsgRecordingFileReplaced] = "%s";
  host->formats[text_id::kMsgRecordingFileLost] = "%s";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = 1000;
    FreshRecording();
    host->ringSize = 1000;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    const std::string temp = Recording().fullPath, name = Recording().fileName;
    // 400 samples: 370 fill the first block, 30 wait.
    for (int step = 0; step < 4; ++step) {
      host->Queue(100);
      ASSERT_EQ(WriteRecordingRecords(100), 0);
      host->Drain();
    }
    const std::string own = vt_test::ReadBytes(temp);
    std::filesystem::rename(temp, temp + ".away");
    std::string other;
    if (c.change == kOtherFile) other = "another file";
    if (c.change == kOtherHeader) {
      other = own;
      other.replace(other.find("Date = ") + 7, 4, "2030");
    }
    // A copy of the recording's file that stops short of its ring.
    if (c.change == kOtherLength) other = own.substr(0, own.size() - 54);
    if (c.change != kGone) vt_test::WriteBytes(temp, other);
    // 100 more samples, 6 s later: the block is due.
    now += 6000;
    host->Queue(100);
    EXPECT_EQ(WriteRecordingRecords(100), -1);
    host->Drain();
    ASSERT_EQ(host->messages, std::vector<int>{c.stopped});
    EXPECT_EQ(host->texts[0].substr(0, host->texts[0].find('|')), name);
    if (c.change == kGone) {
      EXPECT_FALSE(std::filesystem::exists(temp)) << "a new file was made";
      // The views, reopening the stopped recording, repeat no message.
      EXPECT_EQ(GetDataRecord(-1, RecordBuffer(), 0), -1);
      EXPECT_EQ(host->messages.size(), 1u);
    } else {
      EXPECT_EQ(vt_test::ReadBytes(temp), other);
    }
    EXPECT_EQ(Recording().recordCount, 500);

    // Finishing writes nothing into another file; saving gives one message
    // and no copy.
    EXPECT_EQ(WriteRecordingRecords(-1), 0);
    const std::string path = Saved("elsewhere.mdf");
    std::filesystem::remove(path);
    EXPECT_EQ(SaveRecording(nullptr, 0), kSaveFailed);
    ASSERT_EQ(host->messages, (std::vector<int>{c.stopped, c.saving}));
    EXPECT_EQ(host->texts[1].substr(0, host->texts[1].find('|')), name);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere.~$~")));
    EXPECT_EQ(Recording().recordCount, 500);

    if (c.change != kGone) {
      // Discarding the recording leaves the other file alone.
      EXPECT_EQ(vt_test::ReadBytes(temp), other);
      host->answer = kIdNo;
      EXPECT_EQ(SaveRecording(nullptr, 1), kSaveFailed);
      host->answer = kIdOk;
      EXPECT_EQ(vt_test::ReadBytes(temp), other);
      std::filesystem::remove(temp);
      std::filesystem::remove(temp + ".away");
      continue;
    }
    // The file back: saved, it holds every record measured.
    std::filesystem::rename(temp + ".away", temp);
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    EXPECT_FALSE(std::filesystem::exists(temp));
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(Recording().recordCount, 500);
    for (int n : {0, 369, 370, 399, 400, 499}) {
      EXPECT_EQ(MainValue(n, 1), Expected(n, 1)) << "record " << n;
      EXPECT_DOUBLE_EQ(TimeOf(n), n * 0.5);
    }
  }
  SetTickCountHook(old);
}

}  // namespace

namespace {

// A reading that repeats the one before in the same channel and line gives
// the field of that one: every field of a recording of mixed, repeating and
// changing readings is the reading packed on its own as the file keeps it
// (fitted to its range's field), across the write steps and the pending
// blocks.
// Both with the lines of a channel given one by one and side by side.
TEST_F(MdfRecordingTest, EveryFieldIsItsReadingPacked) {
  for (bool sideBySide : {false, true}) {
    SCOPED_TRACE(sideBySide ? "lines side by side" : "lines one by one");
    host->linesSideBySide = sideBySide;
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    DropRecordCache();
    Recording() = RecordingInfo{};
    host->messages.clear();
    CheckMixedRecording(sideBySide ? "mixed_side.mdf" : "mixed.mdf");
  }
}

// The same with the lines taken from the host's table of the queue, once a
// write step, as the program's host gives them.
TEST_F(MdfRecordingTest, EveryFieldIsItsReadingPackedFromTheQueueTable) {
  host->linesInTable = true;
  CheckMixedRecording("mixed_table.mdf");
  host->linesInTable = false;
}

// The writer keeps the fields of each channel's last readings from one
// recording to the next. The same readings recorded under families of other
// digit counts and field lengths are packed for the family of each recording,
// not copied from the one before: family I (six digits, 5-byte fields), R
// (six digits and as many rows, but twice the display count), K (five
// digits, 4-byte fields), O (seven digits, 5-byte fields) and I again.
// With the lines from the queue table and side by side.
TEST_F(MdfRecordingTest, RepeatedReadingsArePackedForEachFamily) {
  struct Case {
    int family;
    int fieldLength;
  } const cases[] = {{kFamilyI, 5}, {kFamilyR, 5}, {kFamilyK, 4}, {kFamilyO, 5}, {kFamilyI, 5}};
  // Seven digits and a separator, so that each digit count keeps other ones;
  // a negative reading and an overload. One reading of five integer digits,
  // whose field has four: fitted, it has more counts than family I shows
  // (an overload there), but not family R.
  auto reading = [](int channel, int line) {
    SampleValue v = {};
    v.State = line == 2 && channel == 4 ? kStateOverload : kStateValid;
    v.Range = 4;
    v.Coupling = 'D';
    v.DecPos = 3;
    std::snprintf(v.Text, sizeof v.Text, "%c%03d.%04d", channel % 2 ? '-' : ' ', 100 + channel * 10 + line,
                  9876 - channel);
    if (channel == 9 && line == 1) {
      v.DecPos = 5;
      std::snprintf(v.Text, sizeof v.Text, " 03100.1");
    }
    return v;
  };
  SetLiveMask(0x3FF);
  for (bool table : {true, false}) {
    host->linesInTable = table;
    host->linesSideBySide = !table;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (table ? "table" : "side by side") << ", family " << c.family);
      ChannelModel().Family = c.family;
      M_Init();
      Recording() = RecordingInfo{};
      RecordingWriter().pendingCount = 0;
      host->ringSize = 10;
      host->head = host->tail = 0;
      Recording().state = 2;
      ASSERT_EQ(WriteRecordingRecords(0), 0);
      host->Queue(3);
      for (int slot = 0; slot < 3; ++slot)
        for (int ch = 0; ch < 10; ++ch)
          for (int line = 0; line < 3; ++line) host->lines[ch][slot][line] = reading(ch, line);
      ASSERT_EQ(WriteRecordingRecords(3), 0);
      host->Drain();
      ASSERT_EQ(WriteRecordingRecords(-1), 0);
      const RecordingInfo& r = Recording();
      ASSERT_EQ(r.fieldLength, c.fieldLength);
      const std::string bytes = vt_test::ReadBytes(r.fullPath);
      const size_t first = static_cast<size_t>(RecordingWriter().firstRecordPos);
      ASSERT_GE(bytes.size(), first + 3 * static_cast<size_t>(r.recordSize));
      for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 10; ++ch)
          for (int line = 0; line < 3; ++line) {
            uint8_t field[kSampleFieldBuffer];
            PackFittedReading(field, reading(ch, line), CurrentCodecFamily());
            const size_t at = first + static_cast<size_t>(k) * r.recordSize + r.fieldOffsets[ch] +
                              static_cast<size_t>(line) * r.fieldLength;
            ASSERT_EQ(bytes.substr(at, static_cast<size_t>(r.fieldLength)),
                      std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(r.fieldLength)))
                << "record " << k << " channel " << ch << " line " << line;
          }
      // 3100.10 V, which only family R shows.
      if (c.family == kFamilyI || c.family == kFamilyR) {
        SampleValue v = {};
        const size_t at = first + static_cast<size_t>(r.fieldOffsets[9] + r.fieldLength);
        ASSERT_EQ(DecodeSampleField(&v, reinterpret_cast<const uint8_t*>(bytes.data()) + at), 0);
        EXPECT_EQ(v.State, c.family == kFamilyR ? kStateValid : kStateOverload);
      }
      FileDelete(r.fullPath);
    }
  }
  host->linesInTable = false;
  host->linesSideBySide = false;
  ChannelModel().Family = kFamilyI;
  M_Init();
}

void MdfRecordingTest::CheckMixedRecording(const char* name) {
  constexpr int kRecords = 700;
  SetLiveMask(0x3FF);
  std::vector<SampleValue> samples;
  RecordMixed(kRecords, &samples);
  ASSERT_EQ(samples.size(), static_cast<size_t>(kRecords) * 30);
  const std::string saved = dir.File(name);
  host->saveNames = {saved};
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(saved));
  const RecordingInfo& r = Recording();
  uint8_t record[kMaxRecordBytes];
  for (int k = 0; k < kRecords; ++k) {
    ASSERT_EQ(GetDataRecord(k, record, 1), 1);
    for (int c = 0; c < 10; ++c)
      for (int line = 0; line < 3; ++line) {
        uint8_t field[kSampleFieldBuffer];
        PackFittedReading(field, samples[(static_cast<size_t>(k) * 10 + c) * 3 + line], CurrentCodecFamily());
        ASSERT_EQ(std::memcmp(record + r.fieldOffsets[c] + line * r.fieldLength, field,
                              static_cast<size_t>(r.fieldLength)),
                  0)
            << "record " << k << " channel " << c << " line " << line;
      }
  }
  // In the file, whose last bytes are the records, each record's check byte
  // makes its bytes sum to a multiple of 256.
  const std::string bytes = vt_test::ReadBytes(saved);
  const size_t recordBytes = static_cast<size_t>(kRecords) * r.physLength;
  ASSERT_GT(bytes.size(), recordBytes);
  for (int k = 0; k < kRecords; ++k) {
    unsigned sum = 0;
    for (int i = 0; i < r.physLength; ++i)
      sum += static_cast<uint8_t>(bytes[bytes.size() - recordBytes + static_cast<size_t>(k) * r.physLength + i]);
    ASSERT_EQ(sum & 0xFF, 0u) << "record " << k;
  }
}

}  // namespace
