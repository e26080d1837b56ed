// The temporary files of data done with that cannot be deleted: noted in
// the settings file by their full path, said truly, and deleted at a later
// start only while they are the program's own files as noted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_leftover.h"
#include "core/datafile/mdf_temp_files.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;
using mdf_test::TestHost;

// The test host with a temporary folder that can be moved, and files that
// cannot be deleted one by one.
class NotingHost : public TestHost {
 public:
  using TestHost::TestHost;
  int TempFolder(char* out) override {
    if (tempFolder.empty()) return TestHost::TempFolder(out);
    std::snprintf(out, kMaxPath, "%s", tempFolder.c_str());
    return 1;
  }
  int DeleteTempFile(const char* path) override {
    if (!undeletable.count(path)) return TestHost::DeleteTempFile(path);
    NoteFileError(30);
    return 0;
  }
  std::string tempFolder;
  std::set<std::string> undeletable;
};

// A name in a folder, with the platform's separator.
std::string InFolder(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

// Fails every open while armed: the file's drive went away.
bool g_opensFail = false;
unsigned long FailOpens(FileCall call) { return g_opensFail && call == FileCall::kOpen ? 21 : 0; }

// The current folder, put back when the test ends.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : was_(std::filesystem::current_path()) { Go(folder); }
  ~CurrentFolder() { std::filesystem::current_path(was_); }
  void Go(const std::string& folder) { std::filesystem::current_path(folder); }

 private:
  std::filesystem::path was_;
};

class MdfTempFilesTest : public MdfFixture {
 protected:
  void SetUp() override {
    MdfFixture::SetUp();
    auto noting = std::make_unique<NotingHost>(dir.Path());
    noting_ = noting.get();
    host = std::move(noting);
    SetDataFileHost(host.get());
    ini_ = SettingsFilePath();
    std::snprintf(SettingsFilePath(), kMaxPath, "%s", dir.File("VELTRANO.INI").c_str());
    recording_ = RecordingBytes();
    host->formats[text_id::kMsgSavedTempStays] = "%s|%s";
    host->formats[text_id::kMsgDroppedTempStays] = "%s|%s";
    host->formats[text_id::kMsgSavedTempLeft] = "%s|%s";
    host->formats[text_id::kMsgDroppedTempLeft] = "%s|%s";
    host->formats[text_id::kMsgTempNoLongerNoted] = "%s";
  }
  void TearDown() override {
    std::snprintf(SettingsFilePath(), kMaxPath, "%s", ini_.c_str());
    MdfFixture::TearDown();
  }

  // The bytes of a finished recording's temporary file.
  std::string RecordingBytes() {
    FreshRecording();
    Record(100, 50);
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    const std::string path = Recording().fullPath;
    const std::string bytes = vt_test::ReadBytes(path);
    std::filesystem::remove(path);
    FreshRecording();
    return bytes;
  }

  // The data of the temporary file `path` (full) are done with while it
  // cannot be deleted: the message shown, formatted.
  int Done(const std::string& path, bool saved) {
    noting_->undeletable.insert(path);
    host->messages.clear();
    host->texts.clear();
    DeleteDoneTempFile(path.c_str(), saved);
    noting_->undeletable.erase(path);
    EXPECT_EQ(host->messages.size(), 1u);
    return host->messages.empty() ? 0 : host->messages.back();
  }

  // The settings file's lines of notes.
  std::vector<std::string> Notes() {
    std::vector<std::string> lines;
    const std::string text = vt_test::ReadBytes(dir.File("VELTRANO.INI"));
    size_t at = 0;
    while ((at = text.find("tmpdone", at)) != std::string::npos) {
      const size_t end = text.find_first_of("\r\n", at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end;
    }
    return lines;
  }

  // A note of `path` as a hand might write it, for the file `like` as it is
  // now: its length, its time and the sum of its first 512 bytes.
  void WriteNote(const std::string& path, const std::string& like) {
    int64_t size = 0, changed = 0;
    ASSERT_TRUE(PlatformFileStamp(like.c_str(), &size, &changed));
    const std::string bytes = vt_test::ReadBytes(like).substr(0, 512);
    uint32_t sum = 2166136261u;
    for (unsigned char c : bytes) sum = (sum ^ c) * 16777619u;
    char value[kMaxPath + 64];
    std::snprintf(value, sizeof value, "%lld %lld %08x %s", static_cast<long long>(size),
                  static_cast<long long>(changed), sum, path.c_str());
    ASSERT_EQ(PutIniString("tmpdone0", value, SettingsFilePath()), 1);
  }

  NotingHost* noting_ = nullptr;
  std::string ini_;
  std::string recording_;
};

// What the message of a file that stays promises is what happens: a file
// noted is deleted at the next start that can; one that cannot be read, or
// that holds no recording (the later start would not delete it), is not
// noted, and its message says that it stays.
TEST_F(MdfTempFilesTest, TheMessageSaysWhatBecomesOfTheFile) {
  const std::string path = dir.File("MUL2A.TMP");
  char reason[160];
  PlatformErrorText(30, reason, sizeof reason);
  enum File { kRecording, kUnreadable, kNoRecording };
  struct Case {
    const char* what;
    bool saved;
    File file;
    int message;
  } const cases[] = {
      {"saved", true, kRecording, text_id::kMsgSavedTempStays},
      {"discarded", false, kRecording, text_id::kMsgDroppedTempStays},
      {"saved, unreadable", true, kUnreadable, text_id::kMsgSavedTempLeft},
      {"discarded, unreadable", false, kUnreadable, text_id::kMsgDroppedTempLeft},
      {"saved, readable, no recording", true, kNoRecording, text_id::kMsgSavedTempLeft},
  };
  const FileFaultHook old = SetFileFaultHook(&FailOpens);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::WriteBytes(path, c.file == kNoRecording ? std::string(600, 'x') : recording_);
    const bool noted = c.file == kRecording;
    g_opensFail = c.file == kUnreadable;
    EXPECT_EQ(Done(path, c.saved), c.message);
    g_opensFail = false;
    EXPECT_EQ(host->texts.back(), path + "|" + reason);
    EXPECT_EQ(Notes().size(), noted ? 1u : 0u);
    EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::exists(path), !noted) << "deleted by the start after";
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    std::filesystem::remove(path);
  }
  SetFileFaultHook(old);
}

// The notes are full: the files noted are tried once more before a new
// note takes the oldest one's place, and the one that still stays is named.
TEST_F(MdfTempFilesTest, NoNotedFileIsDroppedWithoutAWord) {
  std::vector<std::string> files;
  for (int k = 1; k <= 17; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "MUL%X.TMP", k);
    files.push_back(dir.File(name));
    vt_test::WriteBytes(files.back(), recording_);
  }
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Done(files[k], true), text_id::kMsgSavedTempStays);
  ASSERT_EQ(Notes().size(), 16u);

  // All of them still stay: the oldest loses its note, with a word.
  for (int k = 0; k < 16; ++k) noting_->undeletable.insert(files[k]);
  noting_->undeletable.insert(files[16]);
  host->messages.clear();
  host->texts.clear();
  DeleteDoneTempFile(files[16].c_str(), false);
  EXPECT_EQ(host->messages,
            (std::vector<int>{text_id::kMsgTempNoLongerNoted, text_id::kMsgDroppedTempStays}));
  EXPECT_EQ(host->texts.front(), files[0]);
  EXPECT_EQ(Notes().size(), 16u);
  noting_->undeletable.clear();
  const std::vector<std::string> stay = SweepDoneTempFiles();
  EXPECT_TRUE(stay.empty());
  EXPECT_TRUE(std::filesystem::exists(files[0])) << "no longer noted";
  for (int k = 1; k < 17; ++k) EXPECT_FALSE(std::filesystem::exists(files[k])) << k;
  EXPECT_EQ(Notes(), std::vector<std::string>{});

  // Those that can be deleted now go, and make room without a word.
  for (int k = 1; k < 17; ++k) vt_test::WriteBytes(files[k], recording_);
  for (int k = 1; k < 17; ++k) EXPECT_EQ(Done(files[k], true), text_id::kMsgSavedTempStays);
  EXPECT_EQ(Done(files[0], true), text_id::kMsgSavedTempStays);
  for (int k = 1; k < 17; ++k) EXPECT_FALSE(std::filesystem::exists(files[k])) << k;
  EXPECT_EQ(Notes().size(), 1u);
}

// A start deletes a noted file only while it is the file noted, named as
// the program names its temporary files, in the folder where it makes them,
// holding a recording's header. Any other file named by a note loses its
// note and stays.
TEST_F(MdfTempFilesTest, AStartDeletesOnlyTheProgramsOwnFiles) {
  const std::string other = dir.File("other");
  std::filesystem::create_directory(other);
  std::string changed = recording_;
  changed[changed.find("/Date = ") + 10] ^= 1;  // the same length, another begin
  std::string random(recording_.size(), 0);
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char* what;
    std::string file;   // what the note names
    std::string bytes;  // what that file holds
    std::string noted;  // what it held when noted ("" as now)
    bool older;         // its time is not the time noted
    bool deleted;
  } const cases[] = {
      {"the program's own file", dir.File("MUL5.TMP"), recording_, "", false, true},
      {"a saved recording", dir.File("kept.MDF"), recording_, "", false, false},
      {"another name", dir.File("MULX5.TMP"), recording_, "", false, false},
      {"a text file", dir.File("MUL6.TMP"), std::string(600, 'x'), "", false, false},
      {"random bytes", dir.File("MUL7.TMP"), random, "", false, false},
      {"another folder", InFolder(other, "MUL5.TMP"), recording_, "", false, false},
      {"the same length, other bytes", dir.File("MUL8.TMP"), changed, recording_, false, false},
      {"the same bytes, another time", dir.File("MUL9.TMP"), recording_, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::WriteBytes(c.file, c.noted.empty() ? c.bytes : c.noted);
    WriteNote(c.file, c.file);
    // Its time as noted, unless the case says otherwise (the time is set
    // only then: set, it may lose the parts of a second the note holds).
    const auto time = std::filesystem::last_write_time(c.file);
    if (!c.noted.empty()) {
      vt_test::WriteBytes(c.file, c.bytes);
      std::filesystem::last_write_time(c.file, time);
    }
    if (c.older) std::filesystem::last_write_time(c.file, time - std::chrono::hours(1));
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::exists(c.file), !c.deleted);
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << "the note is forgotten";
    std::filesystem::remove(c.file);
  }
}

// Without a temporary folder the files are made in the current folder: the
// note holds the full path, and a start from another current folder
// deletes nothing there.
TEST_F(MdfTempFilesTest, ANoteHoldsTheFullPath) {
  const std::string other = dir.File("other");
  std::filesystem::create_directory(other);
  noting_->noTempFolder = true;
  CurrentFolder current(dir.Path());
  vt_test::WriteBytes(dir.File("MUL5.TMP"), recording_);
  noting_->undeletable.insert("MUL5.TMP");
  host->messages.clear();
  DeleteDoneTempFile("MUL5.TMP", true);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgSavedTempStays});
  const std::vector<std::string> notes = Notes();
  ASSERT_EQ(notes.size(), 1u);
  const std::string full = InFolder(std::filesystem::current_path().string(), "MUL5.TMP");
  EXPECT_EQ(notes[0].substr(notes[0].size() - full.size()), full);

  // The same file in another current folder.
  vt_test::WriteBytes(InFolder(other, "MUL5.TMP"), recording_);
  std::filesystem::last_write_time(InFolder(other, "MUL5.TMP"),
                                   std::filesystem::last_write_time(dir.File("MUL5.TMP")));
  current.Go(other);
  EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(InFolder(other, "MUL5.TMP")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("MUL5.TMP"))) << "not where the program makes them now";
  EXPECT_EQ(Notes(), std::vector<std::string>{});
}

// A note whose file is gone from its folder is forgotten; one whose
// temporary folder is away (its drive not mounted) stays noted, and its file
// is no recording to offer, until the folder is back.
TEST_F(MdfTempFilesTest, ANoteWaitsForItsFolder) {
  const std::string drive = dir.File("drive");
  std::filesystem::create_directory(drive);
  noting_->tempFolder = drive;
  const std::string path = InFolder(drive, "MUL78.TMP");
  vt_test::WriteBytes(path, recording_);
  EXPECT_EQ(Done(path, false), text_id::kMsgDroppedTempStays);
  std::filesystem::rename(drive, drive + "_away");
  EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{path}) << "its folder away";
  EXPECT_EQ(Notes().size(), 1u);
  std::filesystem::rename(drive + "_away", drive);
  EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{}) << "its folder back";
  EXPECT_FALSE(std::filesystem::exists(path));

  vt_test::WriteBytes(path, recording_);
  EXPECT_EQ(Done(path, false), text_id::kMsgDroppedTempStays);
  std::filesystem::remove(path);
  EXPECT_EQ(SweepDoneTempFiles(), std::vector<std::string>{}) << "a note of a file gone is forgotten";
  EXPECT_EQ(Notes(), std::vector<std::string>{});
}

// Lines under the notes' keys that hold no note the program can read (a
// settings file edited by hand, or cut short) are removed by a start, also
// when no note is forgotten; a note that can be read stays among them, for
// a file that is to stay noted, and moves to the first key.
TEST_F(MdfTempFilesTest, AStartRemovesWhatIsNoReadableNote) {
  const std::string away = dir.File("away");  // a temporary folder whose drive is away
  noting_->tempFolder = away;
  const std::string staying = InFolder(away, "MUL5.TMP");
  const std::string note = "600 1 0badf00d " + staying;
  struct Case {
    const char* what;
    std::string lines;  // of the settings file
    std::vector<std::string> notes;
  } const cases[] = {
      {"words", "tmpdone0=garbage values here\r\n", {}},
      {"no number", "tmpdone0=-1 zz 12345678\r\n", {}},
      {"empty", "tmpdone13=\r\n", {}},
      {"no path", "tmpdone2=600 1 0badf00d\r\n", {}},
      {"beyond the notes kept", "tmpdone16=" + note + "\r\n", {}},
      {"among a note that stays",
       "tmpdone0=garbage values here\r\ntmpdone1=" + note + "\r\ntmpdone13=\r\ntmpdone16=" + note + "\r\n",
       {"tmpdone0=" + note}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::WriteBytes(dir.File("VELTRANO.INI"), "[Veltrano]\r\nKeep=1\r\n" + c.lines);
    const std::vector<std::string> stay = SweepDoneTempFiles();
    EXPECT_EQ(stay, c.notes.empty() ? std::vector<std::string>{} : std::vector<std::string>{staying});
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(GetIniString("Keep", SettingsFilePath()), std::string("1"));
  }
}

}  // namespace
