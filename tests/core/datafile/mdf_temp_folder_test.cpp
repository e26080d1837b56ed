// The temporary files of the default host, which asks the system: the
// recording's temporary file in a temporary folder whose name is not ASCII
// ("C:\users\Jürgen\Temp"), where the folder reaches the file calls with the
// bytes the system gave, the recording is written there, and a recording
// left there by a kill is found again; a temporary folder that does not
// exist; and the deletion of a temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/folder_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_leftover.h"
#include "core/datafile/mdf_writer.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;
using mdf_test::TestHost;

// The test host with the default host's temporary folder, temporary names
// and free-space query, which ask the system.
class SystemTempHost : public TestHost {
 public:
  using TestHost::TestHost;
  int TempFolder(char* out) override { return DataFileHost::TempFolder(out); }
  int MakeTempFileName(const char* prefix, char* out) override {
    return DataFileHost::MakeTempFileName(prefix, out);
  }
  int64_t FreeDiskBytes(const char* path) override { return DataFileHost::FreeDiskBytes(path); }
};

class MdfTempFolderTest : public MdfFixture {
 protected:
  void SetUp() override {
    MdfFixture::SetUp();
    host = std::make_unique<SystemTempHost>(dir.Path());
    SetDataFileHost(host.get());
  }
};

TEST_F(MdfTempFolderTest, ARecordingInAFolderOutsideAscii) {
  const std::string sep(1, kPathSeparator);
  // "Jürgen", "Temp äöß" in the ANSI code page.
  const std::string temp = dir.Path() + sep + "J\xFCrgen" + sep + "Temp \xE4\xF6\xDF";
  ASSERT_EQ(MakeFolderPath(temp.c_str()), 1);
  vt_test::TempVariable variable(temp);

  char folder[kMaxPath];
  ASSERT_EQ(FileHost().TempFolder(folder), 1);
  EXPECT_EQ(std::string(folder), temp + sep);
  EXPECT_GT(FileHost().FreeDiskBytes((temp + sep + "SER001.MDF").c_str()), 0);

  // Recorded there: 400 samples in write steps of 100, then killed (the
  // recording is never finished).
  FreshRecording();
  host->ringSize = 1000;
  Recording().state = 2;
  ASSERT_EQ(WriteRecordingRecords(0), 0);
  EXPECT_TRUE(host->messages.empty());
  const std::string path = Recording().fullPath;
  EXPECT_EQ(path.substr(0, temp.size() + 4), temp + sep + "MUL") << path;
  Recording().recordingFlag = 1;
  for (int done = 0; done < 400; done += 100) {
    host->Queue(100);
    ASSERT_EQ(WriteRecordingRecords(100), 0);
    host->Drain();
  }
  EXPECT_TRUE(host->messages.empty());
  Recording() = RecordingInfo{};

  // The next start finds it with its records.
  const std::vector<std::string> found = FindLeftoverRecordings();
  ASSERT_EQ(found, std::vector<std::string>{path});
  LeftoverRecording left;
  ASSERT_TRUE(ExamineLeftoverRecording(path.c_str(), &left));
  EXPECT_EQ(left.count, 370);

  // The other temporary files (the settings snapshot, the read-outs'
  // conversions) come from the same folder.
  char snapshot[kMaxPath + 1];
  ASSERT_GT(FileHost().MakeTempFileName("INI", snapshot), 0);
  EXPECT_EQ(std::string(snapshot).substr(0, temp.size() + 4), temp + sep + "INI");
  EXPECT_EQ(FolderFileNames(temp.c_str()).size(), 2u);
}

// A temporary folder that does not exist: the recording cannot start, and
// the message names the recordings' temporary names there with the
// system's reason.
TEST_F(MdfTempFolderTest, ATemporaryFolderThatDoesNotExistIsNamedWithTheSystemsReason) {
  const std::string sep(1, kPathSeparator);
  const std::string temp = dir.Path() + sep + "nope_tmp";
  vt_test::TempVariable variable(temp);
  host->formats[text_id::kMsgCannotCreateCause] = "%s|%s";
  // An earlier failure of another file is not the reason.
  NoteFileError(5);
  FreshRecording();
  host->ringSize = 100;
  Recording().state = 2;
  EXPECT_EQ(WriteRecordingRecords(0), -1);
#ifdef _WIN32
  const unsigned long kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
#else
  const unsigned long kPathNotFound = 2;  // ENOENT
#endif
  char reason[160];
  PlatformErrorText(kPathNotFound, reason, sizeof reason);
  ASSERT_EQ(host->messages, std::vector<int>{text_id::kMsgCannotCreateCause});
  EXPECT_EQ(host->texts[0], temp + sep + "MUL????.TMP|" + reason);
  EXPECT_FALSE(FolderExists(temp.c_str())) << "no folder is made";
}

// File operations as a failing disk meets them: the hook answers a delete
// and an open with the codes given.
struct DeleteFaults {
  static unsigned long atDelete, atOpen;
  static unsigned long Hook(FileCall op) {
    if (op == FileCall::kDelete) return atDelete;
    if (op == FileCall::kOpen) return atOpen;
    return 0;
  }
};
unsigned long DeleteFaults::atDelete = 0, DeleteFaults::atOpen = 0;

// Deleting a temporary file of the program's own: done only when the file
// is gone. A deletion the system reports done whose file stays (Wine's
// answer on a drive that refuses it) fails with the reason why the file
// cannot be written, or none when it can; a deletion that fails gives the
// system's reason.
TEST_F(MdfTempFolderTest, ATemporaryFileIsDeletedOnlyWhenItIsGone) {
  struct Case {
    const char* what;
    unsigned long atDelete, atOpen;
    int result;
    unsigned long reason;  // 0: none
  } const cases[] = {
      {"deleted", 0, 0, 1, 0},
      {"the deletion fails", 5, 0, 0, 5},
      {"reported done, the file stays and cannot be written", kDeleteNotDone, 13, 0, 13},
      {"reported done, the file stays and can be written", kDeleteNotDone, 0, 0, 0},
  };
  const std::string path = dir.File("MUL1.TMP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::WriteBytes(path, "header");
    NoteFileError(6);  // an earlier failure is not the reason
    DeleteFaults::atDelete = c.atDelete;
    DeleteFaults::atOpen = c.atOpen;
    const FileFaultHook old = SetFileFaultHook(&DeleteFaults::Hook);
    const int result = FileHost().DeleteTempFile(path.c_str());
    SetFileFaultHook(old);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::filesystem::exists(path), c.result == 0);
    if (c.result) continue;
    char expected[160] = "", got[160];
    if (c.reason) PlatformErrorText(c.reason, expected, sizeof expected);
    FileErrorText(got, sizeof got);
    EXPECT_STREQ(got, expected);
  }
}

}  // namespace
