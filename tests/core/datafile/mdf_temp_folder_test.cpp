// The recording's temporary file in a temporary folder whose name is not
// ASCII ("C:\users\Jürgen\Temp"): the folder reaches the file calls with the
// bytes the system gave, the recording is written there, and a recording
// left there by a kill is found again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/folder_helpers.h"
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

}  // namespace
