// Recordings left behind by runs that did not end normally: found in the
// temporary folder, their records located, offered at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_leftover.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_temp_files.h"
#include "core/datafile/mdf_writer.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;
using mdf_test::TestHost;

class MdfLeftoverTest : public MdfFixture {
 protected:
  // The settings file, which notes the temporary files that could not be
  // deleted, is the test's.
  void SetUp() override {
    MdfFixture::SetUp();
    ini_ = SettingsFilePath();
    std::snprintf(SettingsFilePath(), kMaxPath, "%s", dir.File("VELTRANO.INI").c_str());
  }
  void TearDown() override {
    std::snprintf(SettingsFilePath(), kMaxPath, "%s", ini_.c_str());
    MdfFixture::TearDown();
  }
  // A start of the program: the question of each recording left behind is
  // answered Cancel. The questions asked.
  std::vector<int> Start() {
    Recording() = RecordingInfo{};
    host->messages.clear();
    host->texts.clear();
    host->answers.clear();
    host->answer = kIdCancel;
    OfferLeftoverRecordings(nullptr);
    return host->messages;
  }
  // The temporary file of a recording of `count` samples in write steps of
  // 100 with a ring of `ring` records, as a kill leaves it (the recording is
  // not finished); the writer's own file is gone afterwards.
  std::string Killed(int ring, int count) {
    FreshRecording();
    host->ringSize = ring;
    Recording().state = 2;
    EXPECT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    for (int done = 0; done < count; done += 100) {
      host->Queue(100);
      EXPECT_EQ(WriteRecordingRecords(100), 0);
      host->Drain();
    }
    const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
    std::filesystem::remove(Recording().fullPath);
    Recording() = RecordingInfo{};
    return bytes;
  }
  std::string ini_;

  static std::string WithCount(std::string bytes, int count) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", count);
    bytes.replace(bytes.find("NRec = ") + 7, 8, digits);
    return bytes;
  }
  // The first record made the empty first sample: all its bytes zero.
  static std::string WithEmptyFirst(std::string bytes) {
    bytes.replace(157 + 54, 54, std::string(54, '\0'));
    return bytes;
  }
};

// The header counts the records up to its last write; records written after
// it are found by their check bytes and rising times; once the ring went
// round, the oldest record is the first one older than slot 0.
TEST_F(MdfLeftoverTest, RecordsOfAKilledRunAreLocated) {
  // 370 records of 54 bytes a block: flushes after 400, 800 and 1200 samples
  // leave 370, 740 and 1110 records.
  const std::string after400 = Killed(1000, 400);
  const std::string wrapped = Killed(500, 1200);  // slots 0..109: 1000..1109, 110..499: 610..999
  struct Case {
    const char* what;
    std::string bytes;
    int32_t count, ringStart;
  } const cases[] = {
      {"header up to date", after400, 370, 0},
      {"killed between the records and the header", WithCount(after400, 0), 370, 0},
      {"records only in memory", Killed(1000, 300), 0, 0},
      {"an empty first sample, killed before the header", WithEmptyFirst(WithCount(after400, 0)), 370, 0},
      {"an empty first sample alone", WithEmptyFirst(Killed(1000, 300)), 0, 0},
      {"a ring that went round", wrapped, 500, 110},
      {"a ring that went round after the header", WithCount(wrapped, 370), 500, 110},
      {"a header that counts more than the file holds", WithCount(after400, 99999), 370, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("MUL77.TMP");
    vt_test::WriteBytes(path, c.bytes);
    LeftoverRecording left;
    ASSERT_TRUE(ExamineLeftoverRecording(path.c_str(), &left));
    EXPECT_EQ(left.count, c.count);
    EXPECT_EQ(left.ringStart, c.ringStart);
    EXPECT_EQ(left.mask, 0x7u);
    EXPECT_EQ(left.recordSize, 54);
    EXPECT_EQ(left.headerLength, 157);
    EXPECT_EQ(std::string(left.begun).substr(0, 5), "2021.");
  }
  // Examining leaves the program's file state alone.
  EXPECT_EQ(Recording().headerLength, 0);
}

TEST_F(MdfLeftoverTest, OnlyRecordingsOfThisProgramAreFound) {
  const std::string good = Killed(1000, 400);
  vt_test::WriteBytes(dir.File("MUL1A.TMP"), good);
  vt_test::WriteBytes(dir.File("mul2b.tmp"), good);
  vt_test::WriteBytes(dir.File("MEM1.TMP"), good);   // another prefix
  vt_test::WriteBytes(dir.File("MUL3.MDF"), good);   // another extension
  vt_test::WriteBytes(dir.File("MUL4.TMP"), "");     // made, nothing written
  vt_test::WriteBytes(dir.File("MUL5.TMP"), "comment a text part only\r\n");
  vt_test::WriteBytes(dir.File("MUL6.TMP"), good.substr(0, 100));               // cut in the header
  vt_test::WriteBytes(dir.File("MUL7.TMP"), "N46F110" + good.substr(7));         // a type of no family
  vt_test::WriteBytes(dir.File("MUL8.TMP"), "comment x\r\n" + good);              // a saved file
  std::filesystem::create_directory(dir.File("MUL9.TMP"));
  std::vector<std::string> recordings;
  for (const std::string& path : FindLeftoverRecordings()) {
    LeftoverRecording left;
    if (ExamineLeftoverRecording(path.c_str(), &left))
      recordings.push_back(std::filesystem::path(path).filename().string());
  }
  EXPECT_EQ(recordings, (std::vector<std::string>{"MUL1A.TMP", "mul2b.tmp"}));
}

// One question each: Yes saves the recording oldest first under the name of
// the save dialog, No deletes it, Cancel (or a cancelled dialog) keeps it;
// one without records is only offered for deletion. The program's state is
// as before.
TEST_F(MdfLeftoverTest, LeftoversAreOfferedAtTheStart) {
  const std::string wrapped = Killed(500, 1200);
  const std::string shortOne = Killed(1000, 400);
  const std::string empty = Killed(1000, 200);
  vt_test::WriteBytes(dir.File("MUL10.TMP"), wrapped);
  vt_test::WriteBytes(dir.File("MUL11.TMP"), shortOne);
  vt_test::WriteBytes(dir.File("MUL12.TMP"), empty);
  vt_test::WriteBytes(dir.File("MUL13.TMP"), shortOne);
  vt_test::WriteBytes(dir.File("MUL14.TMP"), empty);
  vt_test::WriteBytes(dir.File("MUL15.TMP"), shortOne);
  const std::string saved = dir.File("rescued.mdf");
  host->saveNames = {saved};
  host->saveDialogs = 1;  // the second dialog is cancelled
  host->formats[text_id::kMsgLeftoverRecording] = "%s|%s|%ld";
  host->formats[text_id::kMsgLeftoverEmpty] = "%s|%s";
  // In name order: 10 Yes (saved), 11 No, 12 Yes (deleted), 13 Cancel, 14 No (kept), 15 Yes but the
  // dialog is cancelled.
  host->answers = {kIdYes, kIdNo, kIdYes, kIdCancel, kIdNo, kIdYes};
  Recording().state = 0;
  EXPECT_EQ(OfferLeftoverRecordings(nullptr), 6);
  EXPECT_EQ(host->messages,
            (std::vector<int>{text_id::kMsgLeftoverRecording, text_id::kMsgLeftoverRecording,
                              text_id::kMsgLeftoverEmpty, text_id::kMsgLeftoverRecording,
                              text_id::kMsgLeftoverEmpty, text_id::kMsgLeftoverRecording}));
  EXPECT_EQ(host->texts[0].substr(host->texts[0].rfind('|')), "|500");
  EXPECT_EQ(host->texts[1].substr(0, host->texts[1].find('|')), dir.File("MUL11.TMP"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("MUL10.TMP")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("MUL11.TMP")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("MUL12.TMP")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("MUL13.TMP")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("MUL14.TMP")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("MUL15.TMP")));
  EXPECT_EQ(Recording().state, 0);
  EXPECT_EQ(Recording().fileName[0], 0);

  ASSERT_TRUE(Open(saved));
  ASSERT_EQ(Recording().recordCount, 500);
  for (int n : {0, 389, 390, 499}) EXPECT_EQ(MainValue(n, 1), Expected(610 + n, 1)) << "record " << n;
}

// A recording cut after it stopped and then left behind by a run cut short
// is offered as the user kept it: its file holds the records kept and
// nothing a reader could take for more, also when the ring went round.
TEST_F(MdfLeftoverTest, ACutRecordingIsLeftBehindAsCut) {
  struct Case {
    const char* what;
    int ring, samples;
    std::vector<int32_t> cuts;  // as CutRecords takes them, in order
    int32_t count;              // records offered
    long first;                 // the sample of the first of them
  } const cases[] = {
      {"the back cut off", 1000, 300, {199}, 200, 0},
      {"the front cut off", 1000, 300, {-100}, 200, 100},
      {"front and back cut off", 1000, 300, {-50, 149}, 150, 50},
      {"a ring that went round, its back cut off", 500, 1200, {299}, 300, 700},
      {"a ring that went round, its front cut off", 500, 1200, {-250}, 250, 950},
  };
  host->formats[text_id::kMsgLeftoverRecording] = "%s|%s|%ld";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRecording();
    Record(c.ring, c.samples);
    ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
    for (int32_t cut : c.cuts) CutRecords(cut);
    ASSERT_EQ(Recording().recordCount, c.count);
    // The run ends here: the file as it lies is all that is left.
    const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
    RecordSource(-1, 0, 0, 0);
    std::filesystem::remove(Recording().fullPath);
    Recording() = RecordingInfo{};
    const std::string left = dir.File("MUL77.TMP");
    vt_test::WriteBytes(left, bytes);
    LeftoverRecording found;
    ASSERT_TRUE(ExamineLeftoverRecording(left.c_str(), &found));
    EXPECT_EQ(found.count, c.count);

    const std::string saved = dir.File("rescued.mdf");
    host->saveNames = {saved};
    host->answers = {kIdYes};
    host->messages.clear();
    host->texts.clear();
    Recording().state = 0;
    EXPECT_EQ(OfferLeftoverRecordings(nullptr), 1);
    ASSERT_EQ(host->texts.size(), 1u);
    EXPECT_EQ(host->texts[0].substr(host->texts[0].rfind('|')), "|" + std::to_string(c.count));
    ASSERT_TRUE(Open(saved));
    ASSERT_EQ(Recording().recordCount, c.count);
    for (int n : {0, c.count / 2, c.count - 1}) {
      EXPECT_EQ(MainValue(n, 1), Expected(c.first + n, 1)) << "record " << n;
      EXPECT_DOUBLE_EQ(TimeOf(n), (c.first + n) * 0.5) << "record " << n;
    }
    // Its format record carries the statistics of the records kept: the
    // smallest interval minimum, the mean of the samples and the largest
    // interval maximum (the readings of one range and decimal position:
    // their mantissas order as their values).
    int32_t low = INT32_MAX, high = INT32_MIN;
    double sum = 0;
    for (long k = c.first; k < c.first + c.count; ++k) {
      low = std::min(low, TestHost::Sample(k, 1, 0).Mantissa);
      high = std::max(high, TestHost::Sample(k, 1, 2).Mantissa);
      sum += TestHost::Sample(k, 1, 1).Mantissa;
    }
    const ChannelRecord& channel = ChannelModel().Channels->Published(1);
    EXPECT_EQ(channel.Slots[0].Mantissa, low);
    EXPECT_NEAR(channel.Slots[1].Mantissa, sum / c.count, 0.5);
    EXPECT_EQ(channel.Slots[2].Mantissa, high);
    RecordSource(-1, 0, 0, 0);
    std::filesystem::remove(saved);
  }
}

// Data saved or discarded whose temporary file cannot be deleted then (its
// drive turned read-only): said once, with the file and the system's reason,
// never offered as a recording left behind, and deleted at the first start
// at which that can be done.
TEST_F(MdfLeftoverTest, DataDoneWithWhoseFileStaysAreNotOfferedAgain) {
  const unsigned long kError = 30;
  char reason[160];
  PlatformErrorText(kError, reason, sizeof reason);
  ASSERT_NE(reason[0], 0);
  const std::string killed = Killed(1000, 400);
  const std::string left = dir.File("MUL77.TMP");
  const std::string saved = dir.File("saved.mdf");
  struct Case {
    const char* what;
    std::function<void()> done;  // saves or discards the data
    std::vector<int> messages;   // shown meanwhile
  } const cases[] = {
      {"a recording saved",
       [&] {
         host->saveNames = {saved};
         EXPECT_EQ(SaveRecording(nullptr, 0), kSaveDone);
       },
       {text_id::kMsgSavedTempStays}},
      {"a recording discarded",
       [&] {
         host->answers = {kIdNo};
         EXPECT_EQ(SaveRecording(nullptr, 1), kSaveFailed);
       },
       {text_id::kMsgSaveRecording, text_id::kMsgDroppedTempStays}},
      {"a recording left behind, saved",
       [&] {
         host->saveNames = {saved};
         host->answers = {kIdYes};
         Recording().state = 0;
         EXPECT_EQ(OfferLeftoverRecordings(nullptr), 1);
       },
       {text_id::kMsgLeftoverRecording, text_id::kMsgSavedTempStays}},
      {"a recording left behind, discarded",
       [&] {
         host->answers = {kIdNo};
         Recording().state = 0;
         EXPECT_EQ(OfferLeftoverRecordings(nullptr), 1);
       },
       {text_id::kMsgLeftoverRecording, text_id::kMsgDroppedTempStays}},
  };
  host->formats[text_id::kMsgSavedTempStays] = "%s|%s";
  host->formats[text_id::kMsgDroppedTempStays] = "%s|%s";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRecording();
    std::string temp = left;
    if (c.messages[0] == text_id::kMsgLeftoverRecording)
      vt_test::WriteBytes(left, killed);
    else {
      Record(1000, 300);
      temp = Recording().fullPath;
    }
    host->deleteError = kError;
    host->messages.clear();
    host->texts.clear();
    c.done();
    EXPECT_EQ(host->messages, c.messages);
    EXPECT_EQ(host->texts.empty() ? "" : host->texts.back(), temp + "|" + reason);
    RecordSource(-1, 0, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(temp));
    // The next start while the file still cannot be deleted asks nothing;
    // the start after, when it can, deletes it without a word.
    EXPECT_EQ(Start(), std::vector<int>{});
    EXPECT_TRUE(std::filesystem::exists(temp));
    host->deleteError = 0;
    EXPECT_EQ(Start(), std::vector<int>{});
    EXPECT_FALSE(std::filesystem::exists(temp));
    std::filesystem::remove(saved);
  }
}

// A noted file goes only while it is the file noted: another recording
// that took its name is offered as any recording left behind.
TEST_F(MdfLeftoverTest, NotedFilesGoOnlyWhileTheyAreTheFilesNoted) {
  const std::string first = Killed(1000, 400);
  const std::string other = Killed(500, 1200);
  const std::string path = dir.File("MUL77.TMP");
  vt_test::WriteBytes(path, first);
  host->deleteError = 30;
  EXPECT_FALSE(DeleteDoneTempFile(path.c_str(), true));
  host->deleteError = 0;

  vt_test::WriteBytes(path, other);
  EXPECT_EQ(Start(), std::vector<int>{text_id::kMsgLeftoverRecording}) << "another file took its name";
  EXPECT_EQ(Start(), std::vector<int>{text_id::kMsgLeftoverRecording}) << "and is not noted";
  std::filesystem::remove(path);
}

// A recording saved under the name of its own temporary file keeps it.
TEST_F(MdfLeftoverTest, ARecordingSavedOverItsTemporaryFileKeepsIt) {
  FreshRecording();
  Record(1000, 300);
  const std::string temp = Recording().fullPath;
  host->saveNames = {temp};
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(temp));
  EXPECT_EQ(Recording().recordCount, 300);
}

}  // namespace
